#include "app/Simulator.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <optional>
#include <sstream>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "engine/UITextField.h"

namespace app {

static bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

namespace {

constexpr const char* kFieldKeys = "Left, Right, Home, End, Backspace, Delete, SelectAll, Enter or Escape";

std::optional<engine::UITextField::Key> fieldKey(const std::string& name) {
  using K = engine::UITextField::Key;
  static const std::pair<const char*, K> kNames[] = {
      {"Left", K::Left}, {"Right", K::Right}, {"Home", K::Home}, {"End", K::End}, {"Backspace", K::Backspace},
      {"Delete", K::Delete}, {"SelectAll", K::SelectAll}, {"Enter", K::Enter}, {"Escape", K::Escape}};
  for (const auto& [n, k] : kNames)
    if (name == n) return k;
  return std::nullopt;
}

}  // namespace

bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& err) {
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    if (auto h = line.find('#'); h != std::string::npos) line = line.substr(0, h);
    std::istringstream ss(line);
    std::vector<std::string> w;
    for (std::string t; ss >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      err = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (w[0] != "at" || w.size() < 3) return fail("expected \"at FRAME COMMAND ...\"");
    long frame = 0;
    try {
      size_t pos = 0;
      frame = std::stol(w[1], &pos);
      if (pos != w[1].size() || frame < 0) return fail("frame must be a non-negative integer, got \"" + w[1] + "\"");
    } catch (const std::exception&) {
      return fail("frame must be a non-negative integer, got \"" + w[1] + "\"");
    }
    ScriptCommand c;
    c.frame = frame;
    c.verb = w[2];
    c.args.assign(w.begin() + 3, w.end());
    c.line = lineNo;
    c.text = line;
    const auto& a = c.args;
    const std::string& v = c.verb;
    if (v == "press") {
      if (a.size() != 1 || (a[0] != "Right" && a[0] != "Left" && a[0] != "Jump" && a[0] != "Down" && a[0] != "Punch"))
        return fail("press expects Right, Left, Jump, Down or Punch");
    } else if (v == "back") {
      if (!a.empty()) return fail("back takes no arguments");
    } else if (v == "swipe") {
      if (a.size() != 1 || (a[0] != "up" && a[0] != "down" && a[0] != "left" && a[0] != "right"))
        return fail("swipe expects up, down, left or right");
    } else if (v == "touch") {
      if (a.size() != 3 || !isNumber(a[0]) || !isNumber(a[1]) || (a[2] != "began" && a[2] != "moved" && a[2] != "ended"))
        return fail("touch expects X Y began|moved|ended");
    } else if (v == "tilt") {
      if (a.size() != 3 || !isNumber(a[0]) || !isNumber(a[1]) || !isNumber(a[2])) return fail("tilt expects X Y Z");
    } else if (v == "click") {
      if (a.size() != 1) return fail("click expects an object name");
    } else if (v == "set") {
      if (a.size() != 2) return fail("set expects Class.field VALUE");
      if (!engine::Registry::fields().count(a[0])) return fail("unknown field \"" + a[0] + "\"");
    } else if (v == "call") {
      if (a.size() != 1) return fail("call expects Class.operation");
      if (!engine::Registry::operations().count(a[0])) return fail("unknown operation \"" + a[0] + "\"");
    } else if (v == "focus") {
      if (a.size() != 1 || (a[0] != "lost" && a[0] != "gained")) return fail("focus expects lost or gained");
    } else if (v == "wallclock") {
      if (a.size() != 1 || a[0].empty() || a[0][0] != '+' || !isNumber(a[0].substr(1)))
        return fail("wallclock expects +SECONDS");
    } else if (v == "type") {
      if (a.empty()) return fail("type expects the text to type");
    } else if (v == "key") {
      if (a.size() != 1 || !fieldKey(a[0])) return fail("key expects " + std::string(kFieldKeys));
    } else {
      return fail("unknown command \"" + v + "\"");
    }
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptCommand& x, const ScriptCommand& y) { return x.frame < y.frame; });
  return true;
}

bool parseTraceFields(const std::string& csv, std::vector<std::string>& out, std::string& err) {
  std::stringstream ss(csv);
  for (std::string f; std::getline(ss, f, ',');) {
    if (f.empty()) continue;
    if (!engine::Registry::fields().count(f)) {
      err = "unknown trace field \"" + f + "\"; known fields:";
      for (const auto& [name, acc] : engine::Registry::fields()) err += " " + name;
      return false;
    }
    out.push_back(f);
  }
  return true;
}

bool ScriptPlayer::apply(long frame, engine::Engine& eng, platform::ScriptedWallClock* clock, std::string& err,
                         std::vector<std::string>* recorded) {
  using engine::Input;
  using engine::TouchPhase;
  // Touch steps of earlier swipes that fall on this frame.
  for (auto it = touches_.begin(); it != touches_.end();) {
    if (it->frame == frame) {
      auto& ts = Input::mutableTouches();
      ts.clear();
      ts.push_back(engine::Touch{0, it->pos, it->phase});
      it = touches_.erase(it);
    } else {
      ++it;
    }
  }
  for (const ScriptCommand& c : cmds_) {
    if (c.frame != frame) continue;
    const auto& a = c.args;
    // Everything a script applies is kept, so that a replay of the record is exact.
    if (recorded) recorded->push_back(c.text);
    if (c.verb == "press") {
      std::string why;
      // The punch key presses the punch button, and does nothing while it cannot be pressed.
      if (a[0] == "Punch") engine::UI::clickByName(eng.scene(), "PunchButton", why);
      else Input::pressButton(a[0]);
    } else if (c.verb == "back") {
      Input::pressBack();
    } else if (c.verb == "swipe") {
      // A real began / moved / ended sequence from the middle of the screen.
      engine::Vec2 mid(Input::screenWidth() * 0.5f, Input::screenHeight() * 0.5f);
      engine::Vec2 d(0, 0);
      if (a[0] == "up") d = {0, 120};
      else if (a[0] == "down") d = {0, -120};
      else if (a[0] == "left") d = {-120, 0};
      else d = {120, 0};
      auto& ts = Input::mutableTouches();
      ts.clear();
      ts.push_back(engine::Touch{0, mid, TouchPhase::Began});
      touches_.push_back(PendingTouch{frame + 1, mid + d, TouchPhase::Moved});
      touches_.push_back(PendingTouch{frame + 2, mid + d, TouchPhase::Ended});
    } else if (c.verb == "touch") {
      engine::Vec2 p(std::stof(a[0]), std::stof(a[1]));
      TouchPhase ph = a[2] == "began" ? TouchPhase::Began : a[2] == "moved" ? TouchPhase::Moved : TouchPhase::Ended;
      auto& ts = Input::mutableTouches();
      ts.clear();
      ts.push_back(engine::Touch{0, p, ph});
    } else if (c.verb == "tilt") {
      Input::setAcceleration(engine::Vec3(std::stod(a[0]), std::stod(a[1]), std::stod(a[2])));
    } else if (c.verb == "click") {
      std::string why;
      if (!engine::UI::clickByName(eng.scene(), a[0], why)) {
        err = "line " + std::to_string(c.line) + ": " + why;
        return false;
      }
    } else if (c.verb == "set") {
      std::string why;
      if (!engine::Registry::fields()[a[0]].set(a[1], why)) {
        err = "line " + std::to_string(c.line) + ": cannot set " + a[0] + " to \"" + a[1] + "\": " + why;
        return false;
      }
    } else if (c.verb == "call") {
      engine::Registry::operations()[a[0]]();
    } else if (c.verb == "focus") {
      eng.focusChanged(a[0] == "gained");
    } else if (c.verb == "type" || c.verb == "key") {
      // Typing goes to the focused text field, as the keyboard does; without one it is lost.
      if (engine::UITextField* field = engine::UITextField::focusedField()) {
        if (c.verb == "key") {
          field->key(*fieldKey(a[0]));
        } else {
          std::string t;
          for (const auto& w : a) t += (t.empty() ? "" : " ") + w;
          field->insert(t);
        }
      }
    } else if (c.verb == "wallclock") {
      if (clock) clock->advance(std::stod(a[0].substr(1)));
    }
  }
  return true;
}

std::string traceLine(long frame, const std::vector<std::string>& fields) {
  engine::Json j = engine::Json::object();
  j["frame"] = frame;
  auto& all = engine::Registry::fields();
  for (const auto& f : fields) j[f] = all[f].get();
  // Field order in the line follows the --trace list after "frame".
  std::string s = "{\"frame\":" + std::to_string(frame);
  for (const auto& f : fields) s += ",\"" + f + "\":" + j[f].dump();
  return s + "}";
}

int runHeadless(const Options& o, std::ostream& out, std::ostream& err) {
  std::vector<ScriptCommand> cmds;
  std::string perr;
  if (!o.scriptFile.empty()) {
    std::ifstream in(o.scriptFile);
    if (!in) {
      err << "velmora: cannot read script " << o.scriptFile << "\n";
      return 2;
    }
    if (!parseScript(in, cmds, perr)) {
      err << "velmora: " << o.scriptFile << ": " << perr << "\n";
      return 2;
    }
  }
  std::vector<std::string> fields;
  if (!parseTraceFields(o.traceFields, fields, perr)) {
    err << "velmora: " << perr << "\n";
    return 2;
  }
  std::FILE* logf = nullptr;
  if (!o.logFile.empty()) {
    logf = std::fopen(o.logFile.c_str(), "w");
    if (!logf) {
      err << "velmora: cannot write log " << o.logFile << "\n";
      return 2;
    }
  }
  engine::Log::clear();
  engine::Log::setSink(logf);
  Runtime rt;
  if (!rt.init(o, perr)) {
    err << "velmora: " << perr << "\n";
    if (logf) std::fclose(logf);
    engine::Log::setSink(nullptr);
    return 1;
  }
  engine::LoadErrors errors;
  engine::Input::setScreen(540, 960, 0);
  if (!rt.engine().boot(o.level, errors)) {
    err << "velmora: the game data has problems:\n" << errors.joined();
    if (logf) std::fclose(logf);
    engine::Log::setSink(nullptr);
    return 1;
  }
  // Boot restored the input statics; the headless screen is the portrait reference size.
  engine::Input::setScreen(540, 960, 0);
  ScriptPlayer player(std::move(cmds));
  std::vector<std::string> recorded;
  long frames = o.frames >= 0 ? o.frames : 600;
  int rc = 0;
  for (long f = 1; f <= frames; ++f) {
    engine::Input::beginFrame();
    if (f == 1 && !player.apply(0, rt.engine(), rt.scriptedClock(), perr, o.recordFile.empty() ? nullptr : &recorded)) {
      err << "velmora: " << o.scriptFile << ": " << perr << "\n";
      rc = 2;
      break;
    }
    if (!player.apply(f, rt.engine(), rt.scriptedClock(), perr, o.recordFile.empty() ? nullptr : &recorded)) {
      err << "velmora: " << o.scriptFile << ": " << perr << "\n";
      rc = 2;
      break;
    }
    rt.engine().frame();
    rt.scriptedClock()->advance(1.0 / 60.0);
    if (!fields.empty()) out << traceLine(f, fields) << "\n";
    if (rt.engine().quitRequested()) {
      if (!rt.engine().fatalError().empty()) {
        err << "velmora: " << rt.engine().fatalError() << "\n";
        rc = 1;
      }
      break;
    }
  }
  out.flush();
  if (!o.recordFile.empty()) {
    std::ofstream rec(o.recordFile);
    for (const auto& l : recorded) rec << l << "\n";
  }
  engine::Log::setSink(nullptr);
  if (logf) std::fclose(logf);
  return rc;
}

}  // namespace app
