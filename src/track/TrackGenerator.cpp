// The "trackPieces" generator: {"generate": {"kind": "trackPieces", "files": [...]}} builds every
// piece of the listed piece files under the entry's object, checks each piece and reports its
// problems as load errors (file: piece: reason).
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/Animation.h"
#include "engine/DataLimits.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/TextFile.h"
#include "track/CheckedPieces.h"
#include "track/TrackPieces.h"

namespace velmora::track {
namespace {

using engine::Json;

// Checking a piece runs a search over the character's moves; the result depends only on the
// file's text and the character's clips, so it is kept for the life of the program (tests and
// tools load the level many times).
std::string rulesKey(const Rules& r) {
  std::ostringstream s;
  for (double v : r.jumpLow) s << v << ',';
  s << '|';
  for (double v : r.jumpHigh) s << v << ',';
  s << '|' << r.rollFrames << '|' << r.punchFrames << '|' << checkerBuild();
  return s.str();
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>>& checkCache() {
  static std::map<std::string, std::vector<std::pair<std::string, std::string>>> c;
  return c;
}

// Components of the objects that ride on the pieces, attached when their types exist.
void attachComponents(Json& piece) {
  const auto& types = engine::Registry::components();
  const auto& rigs = engine::ClipLibrary::rigs();
  static const std::set<std::string> kDriving = {"truckJump", "truckSlide", "car", "bus", "NewsVan", "auto"};
  for (Json& c : piece["children"]) {
    const std::string name = c["name"].get<std::string>();
    Json comps = Json::array();
    if (kDriving.count(name) && types.count("ObstacleScript")) {
      comps.push_back({{"type", "ObstacleScript"}});
    } else if (name == "AttackingEnemy") {
      c["rotation"] = {0, 180, 0};  // faces the oncoming character
      if (rigs.count("goon")) c["rig"] = "goon";
      if (types.count("AttackingEnemyAI")) comps.push_back({{"type", "AttackingEnemyAI"}});
    } else if (name == "Helicopter") {
      c["rotation"] = {0, 180, 0};
      if (rigs.count("copter")) c["rig"] = "copter";
      if (types.count("CopterController")) comps.push_back({{"type", "CopterController"}});
    } else if (name == "Coin" && types.count("CollectiblesScript")) {
      comps.push_back({{"type", "CollectiblesScript"}, {"collectibleType", "Coin"}});
    }
    if (!comps.empty()) c["components"] = comps;
  }
}

void generate(engine::LoadContext& ctx, engine::GameObject& parent, const Json& desc, const std::string& file,
              const std::string& entry) {
  for (auto it = desc.begin(); it != desc.end(); ++it)
    if (it.key() != "kind" && it.key() != "files" && it.key() != "outOfScreen" && it.key() != "comment")
      ctx.errors.add(file, entry, "generate: unknown key \"" + it.key() + "\"");
  if (!desc.contains("files") || !desc["files"].is_array() || desc["files"].empty()) {
    ctx.errors.add(file, entry, "generate: \"files\" lists the piece files");
    return;
  }
  engine::Vec3 outOfScreen{0, 0, -15000};
  if (desc.contains("outOfScreen")) {
    const Json& o = desc["outOfScreen"];
    if (o.is_array() && o.size() == 3 && o[0].is_number() && o[1].is_number() && o[2].is_number())
      outOfScreen = engine::Vec3(o[0].get<double>(), o[1].get<double>(), o[2].get<double>());
    else
      ctx.errors.add(file, entry, "generate: outOfScreen: expected [x, y, z]");
  }
  const Rules rules = Rules::fromClips();
  const std::string rkey = rulesKey(rules);
  std::set<std::string> names;
  for (const Json& f : desc["files"]) {
    if (!f.is_string()) {
      ctx.errors.add(file, entry, "generate: files: expected file names");
      continue;
    }
    const std::string pf = f.get<std::string>();
    std::string text, why;
    if (engine::readTextFile(engine::Level::dataDir() + "/" + pf, text, why) != engine::ReadResult::Ok) {
      ctx.errors.add(pf, "(file)", why.rfind("cannot be read", 0) == 0 ? "cannot be read" : why);
      continue;
    }
    Json j;
    if (!engine::parseJson(text, j, why)) {
      ctx.errors.add(pf, "(file)", why);
      continue;
    }
    if (!engine::checkDataNumbers(j, pf, ctx.errors)) continue;
    std::vector<std::string> problems;
    std::vector<Piece> pieces = parsePieces(j, problems);
    for (const std::string& pr : problems) {
      size_t c = pr.find(": ");
      ctx.errors.add(pf, pr.substr(0, c), c == std::string::npos ? pr : pr.substr(c + 2));
    }
    auto& cache = checkCache();
    const std::string ckey = rkey + '\n' + text;
    auto hit = cache.find(ckey);
    if (hit == cache.end()) {
      std::vector<std::pair<std::string, std::string>> found;
      if (!CheckedPieces::passed(ckey)) {
        for (const Piece& p : pieces)
          for (const std::string& why : validatePiece(p, rules)) found.emplace_back(p.name, why);
        if (found.empty() && problems.empty()) CheckedPieces::remember(ckey);
      }
      hit = cache.emplace(ckey, std::move(found)).first;
    }
    for (const auto& [piece, why] : hit->second) ctx.errors.add(pf, piece, why);
    for (const Piece& p : pieces) {
      if (!names.insert(p.name).second) {
        ctx.errors.add(pf, p.name, "a piece of that name already exists");
        continue;
      }
      // The loader keeps pointers into the description until the components are configured.
      ctx.keep.push_back(pieceObject(p, rules, outOfScreen));
      attachComponents(ctx.keep.back());
      ctx.build(ctx.keep.back(), &parent, pf, entry + "/" + p.name);
    }
  }
}

const bool kRegistered = [] {
  engine::Level::registerGenerator("trackPieces", generate);
  return true;
}();

}  // namespace
}  // namespace velmora::track
