#pragma once
// Pictures from the network: PNG or JPEG only. Their size is read from the header and held
// against a budget that fits what the picture is drawn at before anything is decoded, so that
// a small file cannot claim hundreds of megabytes of pixels. Decoding itself takes a worker
// thread: a frame never waits for it (a 4096 x 4096 picture once held one for half a second).
// Runs that must come out the same every time (the simulator, screenshots) decode in line.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Picture.h"

namespace platform {

// The largest picture taken for a use, in pixels a side: what it is drawn at, with room for a
// sharp picture on a large window, and no more.
struct PictureBudget {
  int maxWidth, maxHeight;
  const char* use;  // for messages
};
constexpr PictureBudget kBannerPicture{1280, 320, "banner"};  // drawn at 320 x 50
// Interstitial, rewarded video and the promotion page: drawn over the whole window.
constexpr PictureBudget kScreenPicture{2048, 2048, "full-screen picture"};

// Null with a reason in err when the bytes are not a picture we take, or exceed the budget.
engine::PicturePtr decodePicture(const std::vector<uint8_t>& bytes, std::string& err,
                                 PictureBudget budget = kScreenPicture);

// A decode under way. picture and error may be read once done() is true.
class PictureJob {
 public:
  bool done() const { return done_.load(std::memory_order_acquire); }
  engine::PicturePtr picture;
  std::string error;

 private:
  friend class PictureWorker;
  friend std::shared_ptr<PictureJob> decodeLater(std::vector<uint8_t>, PictureBudget, bool);
  void finish() { done_.store(true, std::memory_order_release); }
  std::vector<uint8_t> bytes_;
  std::atomic<bool> done_{false};
};

// Checks the header at once (a refusal is a job already done) and decodes on the worker
// thread, or here when inLine. A job dropped by its caller is finished and freed by the worker.
std::shared_ptr<PictureJob> decodeLater(std::vector<uint8_t> bytes, PictureBudget budget, bool inLine);

}  // namespace platform
