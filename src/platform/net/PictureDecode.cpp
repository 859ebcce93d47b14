/*
 * Turns downloaded PNG or JPEG bytes into RGBA pictures, either at once or on a single worker
 * thread. Both routes check the header against the budget on the caller's thread before any pixels
 * are allocated. A queued job then belongs to the worker until finish() publishes its result,
 * which the caller sees through done().
 */
#include "platform/net/PictureDecode.h"

#include <stb/stb_image.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The header's verdict: true when the bytes are a PNG or JPEG within the budget.
bool checkHeader(const std::vector<uint8_t>& bytes, PictureBudget budget, std::string& err) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const bool png = bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0;
  const bool jpeg = bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0;
  if (!png && !jpeg) {
    err = "not a PNG or JPEG picture";
    return false;
  }
  // stb_image takes the length as an int, so this must come before the casts below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    err = "picture too large";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  // stb_image keeps its failure reason per thread: the worker's decodes do not disturb it.
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
    err = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable header");
    return false;
  }
  // Each side is held to its own limit: for kScreenPicture 2048 x 2048 passes, at 16 MiB of RGBA,
  // while 2049 x 1 is refused.
  if (w <= 0 || h <= 0 || w > budget.maxWidth || h > budget.maxHeight) {
    err = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused (a " + budget.use +
          " is at most " + std::to_string(budget.maxWidth) + " x " + std::to_string(budget.maxHeight) + ")";
    return false;
  }
  return true;
}

engine::PicturePtr decodeChecked(const std::vector<uint8_t>& bytes, std::string& err) {
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, so the copy below takes w * h * 4 bytes and
  // ignores channels.
  unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!px) {
    err = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
    return nullptr;
  }
  auto pic = std::make_shared<engine::Picture>();
  pic->width = w;
  pic->height = h;
  pic->rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return pic;
}

}  // namespace

engine::PicturePtr decodePicture(const std::vector<uint8_t>& bytes, std::string& err, PictureBudget budget) {
  if (!checkHeader(bytes, budget, err)) return nullptr;
  return decodeChecked(bytes, err);
}

// One thread, started at the first picture, decoding in the order asked; stopped at exit
// (a decode under way ends first: the budget bounds it to a few tens of milliseconds).
class PictureWorker {
 public:
  static PictureWorker& instance() {
    static PictureWorker w;
    return w;
  }
  void add(std::shared_ptr<PictureJob> job) {
    {
      std::lock_guard lock(mutex_);
      // Started under the lock, so two callers cannot both start it; the new thread waits for the
      // mutex until the job is queued.
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  ~PictureWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    for (;;) {
      std::shared_ptr<PictureJob> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Tested before the queue, so jobs still waiting at exit are dropped and their done()
        // stays false.
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs without the lock, so add() does not wait for a decode.
      job->picture = decodeChecked(job->bytes_, job->error);
      job->bytes_ = {};
      // Must come last: its release store makes picture and error visible to a thread that sees
      // done() true.
      job->finish();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PictureJob>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

std::shared_ptr<PictureJob> decodeLater(std::vector<uint8_t> bytes, PictureBudget budget, bool inLine) {
  auto job = std::make_shared<PictureJob>();
  if (!checkHeader(bytes, budget, job->error)) {
    job->finish();
  } else if (inLine) {
    job->picture = decodeChecked(bytes, job->error);
    job->finish();
  } else {
    // Filled before add(), since the worker may take the job at once.
    job->bytes_ = std::move(bytes);
    PictureWorker::instance().add(job);
  }
  return job;
}

}  // namespace platform
