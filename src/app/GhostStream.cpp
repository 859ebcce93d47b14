#include "app/GhostStream.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "track/GameScript.h"
#include "profile/ResultScreenManager.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"

namespace app::ghost {

namespace {

// A name on the wire: letters, digits and _ only, at most 40 of them ("-" for none).
std::string wireName(const std::string& s) {
  if (s.empty() || s.size() > 40) return "-";
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "-";
  return s;
}

bool finiteNumber(const std::string& w, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(w.c_str(), &end);
  return !w.empty() && end && *end == 0 && std::isfinite(out) && out >= lo && out <= hi;
}

}  // namespace

std::string encodeSample(const Sample& s) {
  char b[kMaxLine];
  const int n = std::snprintf(b, sizeof b, "s %ld %d %.10g %.10g %.10g %.7g %.7g %.7g %.7g %s %s %.6g %.6g %d %.4g %.4g %.4g\n",
                              s.step, s.distance, s.position.x, s.position.y, s.position.z, s.rotation.w, s.rotation.x,
                              s.rotation.y, s.rotation.z, wireName(s.model).c_str(), wireName(s.clip).c_str(),
                              static_cast<double>(s.clipTime), static_cast<double>(s.clipLength), s.shown ? 1 : 0,
                              static_cast<double>(s.r), static_cast<double>(s.g), static_cast<double>(s.b));
  return n > 0 && static_cast<size_t>(n) < sizeof b ? std::string(b, static_cast<size_t>(n)) : std::string(kEndLine);
}

std::string encodeHello(uint64_t seed) { return "g 1 " + std::to_string(seed) + "\n"; }

bool parseLine(const std::string& text, Line& out) {
  if (text.size() >= kMaxLine) return false;
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string t; in >> t && w.size() < 20;) w.push_back(t);
  if (w.empty()) return false;
  if (w[0] == "e") {
    out.kind = LineKind::End;
    return w.size() == 1;
  }
  if (w[0] == "g") {
    if (w.size() != 3 || w[1] != "1" || w[2].empty() || w[2].size() > 19 ||
        w[2].find_first_not_of("0123456789") != std::string::npos)
      return false;
    out.kind = LineKind::Hello;
    out.seed = std::strtoull(w[2].c_str(), nullptr, 10);
    return true;
  }
  if (w[0] != "s" || w.size() != 18) return false;
  double v[18] = {};
  // Which words are numbers, and their ranges: steps and metres are whole, the world is
  // bounded far beyond any run, a rotation is a unit quaternion.
  static constexpr struct {
    int i;
    double lo, hi;
  } kNumbers[] = {{1, 0, 1e9},   {2, -1e9, 1e9}, {3, -1e7, 1e7}, {4, -1e7, 1e7}, {5, -1e7, 1e7}, {6, -1.01, 1.01},
                  {7, -1.01, 1.01}, {8, -1.01, 1.01}, {9, -1.01, 1.01}, {12, 0, 1e6},  {13, 0, 1e6},   {14, 0, 1},
                  {15, 0, 1},    {16, 0, 1},     {17, 0, 1}};
  for (const auto& k : kNumbers)
    if (!finiteNumber(w[static_cast<size_t>(k.i)], k.lo, k.hi, v[k.i])) return false;
  if (v[1] != std::floor(v[1]) || v[2] != std::floor(v[2]) || (v[14] != 0 && v[14] != 1)) return false;
  Sample& s = out.sample;
  s.step = static_cast<long>(v[1]);
  s.distance = static_cast<int>(v[2]);
  s.position = engine::Vec3(v[3], v[4], v[5]);
  s.rotation = engine::Quat(v[6], v[7], v[8], v[9]);
  s.model = w[10] == "-" ? std::string() : w[10];
  s.clip = w[11] == "-" ? std::string() : w[11];
  s.clipTime = static_cast<float>(v[12]);
  s.clipLength = static_cast<float>(v[13]);
  s.shown = v[14] == 1;
  s.r = static_cast<float>(v[15]);
  s.g = static_cast<float>(v[16]);
  s.b = static_cast<float>(v[17]);
  out.kind = LineKind::Sample;
  return true;
}

const engine::GameObject* runnerModel() {
  const velmora::GameScript* g = velmora::GameScript::gameScript;
  if (!g) return nullptr;
  for (const engine::GameObject* o : {g->TovanPlayer, g->LiselPlayer})
    if (o && o->activeInHierarchy()) return o;
  return g->TovanPlayer;
}

void RunSteps::reset() {
  starts_ = velmora::PlayerController::runsStarted;
  finishes_ = velmora::ResultScreenManager::runsFinished;
  inRun_ = started_ = ended_ = false;
}

bool RunSteps::afterFrame() {
  using velmora::UIManagerScript;
  started_ = ended_ = false;
  if (velmora::ResultScreenManager::runsFinished != finishes_) {
    finishes_ = velmora::ResultScreenManager::runsFinished;
    if (inRun_) ended_ = true;
    inRun_ = false;
  }
  if (velmora::PlayerController::runsStarted != starts_) {
    starts_ = velmora::PlayerController::runsStarted;
    if (inRun_) ended_ = true;  // left for a new run (restarted from the pause page)
    inRun_ = started_ = true;
    step_ = 0;
    return true;
  }
  if (!inRun_ || engine::Time::deltaTime() <= 0 || UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME)
    return false;
  ++step_;
  return true;
}

}  // namespace app::ghost
