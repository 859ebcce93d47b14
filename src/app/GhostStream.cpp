#include "app/GhostStream.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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

bool finiteNumber(std::string_view w, double lo, double hi, double& out) {
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return !w.empty() && ec == std::errc() && end == w.data() + w.size() && std::isfinite(out) && out >= lo && out <= hi;
}

// Splits a line at its blanks into `words` without copying; the count stops one past `max`, so
// a line with more words than any kind has is told apart from one with exactly enough.
template <size_t N>
size_t splitWords(std::string_view text, std::array<std::string_view, N>& words) {
  size_t n = 0, i = 0;
  while (n < N) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    words[n++] = text.substr(start, i - start);
  }
  return n;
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
  // Read in the window's frame while a ghost races: words are views into the line, no copies.
  std::array<std::string_view, 19> w;
  const size_t words = splitWords(text, w);
  if (words == 0) return false;
  if (w[0] == "e") {
    out.kind = LineKind::End;
    return words == 1;
  }
  if (w[0] == "g") {
    if (words != 3 || w[1] != "1" || w[2].empty() || w[2].size() > 19 ||
        w[2].find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    out.kind = LineKind::Hello;
    return std::from_chars(w[2].data(), w[2].data() + w[2].size(), out.seed).ec == std::errc();
  }
  if (w[0] != "s" || words != 18) return false;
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
  s.model.assign(w[10] == "-" ? std::string_view() : w[10]);
  s.clip.assign(w[11] == "-" ? std::string_view() : w[11]);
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
