#pragma once
// What the server serves from its data folder, read once at start-up and checked: the ad
// network per placement, the promotion, the house-ad creatives and the update notice. Pictures
// are held in memory by name, so no request ever reaches the file system.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server {

struct Picture {
  std::string contentType;  // image/png or image/jpeg
  std::string bytes;
};

struct Promotion {
  std::string id, title, picture, text, link, app;  // picture: a file name in promo/
};

struct HouseAd {
  std::string id, format, image, link;  // image: a file name in creatives/
  int seconds = 0;                      // rewarded only
};

struct VersionNotice {
  std::string latest, minimum, message;  // older than `minimum` must update
};

struct SiteData {
  std::map<int, int> adNetworkByEid;  // getAdv answers
  bool hasPromotion = false;
  Promotion promotion;
  std::vector<HouseAd> houseAds;
  VersionNotice version;
  std::map<std::string, Picture> promoPictures;  // by file name
  std::map<std::string, Picture> creatives;      // by file name

  // Reads DIR; false with a message naming the file and entry at the first problem.
  static bool load(const std::string& dir, SiteData& out, std::string& error);
};

// The ad network answered for each placement's e_id when the data folder says nothing.
const std::map<int, int>& defaultAdNetworks();

// Compares dotted versions by their numbers ("1.10" > "1.9"); parts past the numbers are ignored.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace server
