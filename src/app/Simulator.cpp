/*
 * Reads input scripts, applies them to the game step by step, and runs whole sessions without a
 * window. parseScript checks the commands as far as it can before anything runs and sorts them by
 * frame; ScriptPlayer then applies those of one frame to the input state, the UI, the registry or
 * the clock. runHeadless ties this together: it takes commands from a script or a replay, boots
 * the runtime, and per step applies inputs, advances the game and a scripted clock, records, and
 * writes a trace line. Lines the session itself queues pass through one buffer, fresh, into the
 * recorder, so the order of calls within a step decides which step an input belongs to.
 */
#include "app/Simulator.h"

#include "app/OutputFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/GhostRace.h"
#include "app/ReplayPlay.h"
#include "app/ReplayRecorder.h"
#include "engine/Input.h"
#include "runner/PlayerController.h"
#include "services/DailyRun.h"
#include "engine/Log.h"
#include "engine/TextFile.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"
#include "engine/Engine.h"
#include "engine/UITextField.h"

namespace app {

namespace {

// Longest script line read; a longer one is refused before it is held whole.
constexpr size_t kMaxLine = 1000;
// Longest piece of a line quoted back in a message.
constexpr size_t kMaxQuoted = 40;

// The range of every number a script gives, so that a typo cannot overflow what it feeds.
constexpr long kMaxFrame = 1000000000;
constexpr double kMaxTouch = 100000;     // pixels either side of the screen
constexpr double kMaxTilt = 100;         // g
constexpr double kMaxWallclock = 1e6;    // seconds a line moves the wall clock

// Cuts what a message quotes to 40 characters and gives the full length, so a huge word cannot
// flood the error output.
std::string shown(const std::string& s) {
  if (s.size() <= kMaxQuoted) return "\"" + s + "\"";
  return "\"" + s.substr(0, kMaxQuoted) + "...\" (" + std::to_string(s.size()) + " characters)";
}

// A finite decimal within [lo, hi], the whole word.
bool number(const std::string& s, double lo, double hi, double* out = nullptr) {
  // Needed because strtod on an empty string returns 0 with end at the terminator, which the test
  // below would accept as a whole number word.
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // A character left over refuses words like "12px"; isfinite refuses "nan" and "inf", which
  // strtod reads, and NaN would pass both range comparisons.
  if (!end || *end != 0 || !std::isfinite(v) || v < lo || v > hi) return false;
  if (out) *out = v;
  return true;
}

// Does no checking of its own: it is for words that parseScript has already passed through number.
double numberOf(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// One line of at most kMaxLine characters; false at the end of the input or when the line is
// longer (`tooLong` set, the rest of the input unread).
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  for (int ch; (ch = in.get()) != std::char_traits<char>::eof();) {
    if (ch == '\n') return true;
    // Tested before adding, so a line of exactly 1000 characters is accepted and the 1001st
    // character ends the reading.
    if (line.size() >= kMaxLine) {
      tooLong = true;
      return false;
    }
    line.push_back(static_cast<char>(ch));
  }
  // A last line without a newline still counts as a line; an empty remainder is the end of the
  // input.
  return !line.empty();
}

// The names listed here must match kNames in fieldKey, since this text is what a refused key
// command shows.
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

// Stops at the first bad line with its number in err; out then still holds the commands of the
// lines before it, unsorted. Fields, operations and key names are looked up here, so apply can use
// them without looking for unknown names.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& err) {
  std::string raw;
  int lineNo = 0;
  bool tooLong = false;
  // An overlong line makes readLine return false, so tooLong is tested as well to enter the body
  // once more and report it instead of ending as if the input were finished.
  while (readLine(in, raw, tooLong) || tooLong) {
    ++lineNo;
    auto fail = [&](const std::string& why) {
      err = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (tooLong) return fail("longer than " + std::to_string(kMaxLine) + " characters");
    std::string line = raw;
    // A # starts a comment wherever it stands, even inside the words of type or click, so neither
    // can contain one.
    if (auto h = line.find('#'); h != std::string::npos) line = line.substr(0, h);
    std::istringstream ss(line);
    std::vector<std::string> w;
    for (std::string t; ss >> t;) w.push_back(t);
    if (w.empty()) continue;
    if (w[0] != "at" || w.size() < 3) return fail("expected \"at FRAME COMMAND ...\"");
    double frameNumber = 0;
    // The digit test comes first because number alone would also take "1e3", "0x10" or "2.5".
    if (w[1].find_first_not_of("0123456789") != std::string::npos || !number(w[1], 0, kMaxFrame, &frameNumber))
      return fail("frame must be a non-negative integer up to " + std::to_string(kMaxFrame) + ", got " + shown(w[1]));
    ScriptCommand c;
    c.frame = static_cast<long>(frameNumber);
    c.verb = w[2];
    c.args.assign(w.begin() + 3, w.end());
    c.line = lineNo;
    // Kept without its comment: this is the text apply hands to the recorder, which parses it
    // again.
    c.text = line;
    const auto& a = c.args;
    const std::string& v = c.verb;
    auto touchCoordinate = [](const std::string& s) { return number(s, -kMaxTouch, kMaxTouch); };
    auto tiltComponent = [](const std::string& s) { return number(s, -kMaxTilt, kMaxTilt); };
    if (v == "press") {
      if (a.size() != 1 || (a[0] != "Right" && a[0] != "Left" && a[0] != "Jump" && a[0] != "Down" && a[0] != "Punch" &&
                            a[0] != "Select"))
        return fail("press expects Right, Left, Jump, Down, Punch or Select");
    } else if (v == "back") {
      if (!a.empty()) return fail("back takes no arguments");
    } else if (v == "swipe") {
      if (a.size() != 1 || (a[0] != "up" && a[0] != "down" && a[0] != "left" && a[0] != "right"))
        return fail("swipe expects up, down, left or right");
    } else if (v == "touch") {
      if (a.size() != 3 || (a[2] != "began" && a[2] != "moved" && a[2] != "ended"))
        return fail("touch expects X Y began|moved|ended");
      for (int i = 0; i < 2; ++i)
        if (!touchCoordinate(a[i]))
          return fail("touch " + std::string(i == 0 ? "X" : "Y") + " must be a number from -100000 to 100000, got " +
                      shown(a[i]));
    } else if (v == "tilt") {
      if (a.size() != 3) return fail("tilt expects X Y Z");
      for (int i = 0; i < 3; ++i)
        if (!tiltComponent(a[i]))
          return fail("tilt " + std::string(1, "XYZ"[i]) + " must be a number from -100 to 100, got " + shown(a[i]));
    } else if (v == "click") {
      if (a.size() != 1) return fail("click expects an object name");
    } else if (v == "set") {
      if (a.size() != 2) return fail("set expects Class.field VALUE");
      auto f = engine::Registry::fields().find(a[0]);
      if (f == engine::Registry::fields().end()) return fail("unknown field " + shown(a[0]));
      std::string why;
      // The check is optional. A field without one takes the value here, and a bad value shows up
      // only when apply sets it.
      if (f->second.check && !f->second.check(a[1], why))
        return fail("cannot set " + a[0] + " to " + shown(a[1]) + ": " + why);
    } else if (v == "call") {
      if (a.size() != 1) return fail("call expects Class.operation");
      if (!engine::Registry::operations().count(a[0])) return fail("unknown operation " + shown(a[0]));
    } else if (v == "focus") {
      if (a.size() != 1 || (a[0] != "lost" && a[0] != "gained")) return fail("focus expects lost or gained");
    } else if (v == "wallclock") {
      if (a.size() != 1 || a[0].empty() || a[0][0] != '+') return fail("wallclock expects +SECONDS");
      // The sign is cut off before the range test, so "+30" is tested as 30 and "+-5" as -5, which
      // is refused: a script cannot turn the clock back.
      if (!number(a[0].substr(1), 0, kMaxWallclock))
        return fail("wallclock seconds must be a number from 0 to 1000000, got " + shown(a[0]));
    } else if (v == "type") {
      if (a.empty()) return fail("type expects the text to type");
    } else if (v == "key") {
      if (a.size() != 1 || !fieldKey(a[0])) return fail("key expects " + std::string(kFieldKeys));
    } else if (v == "seed") {
      // The largest allowed seed, 9223372036854775807, has 19 digits. The length limit keeps
      // strtoull from overflowing, and the comparison refuses the larger 19-digit values.
      if (a.size() != 1 || a[0].empty() || a[0].size() > 19 || a[0].find_first_not_of("0123456789") != std::string::npos ||
          std::strtoull(a[0].c_str(), nullptr, 10) > 0x7fffffffffffffffull)
        return fail("seed expects a non-negative integer below 2^63");
    } else {
      return fail("unknown command " + shown(v));
    }
    out.push_back(std::move(c));
  }
  // Stable, so commands of the same frame keep the order of their lines; a touch and a click at
  // one frame happen as written.
  std::stable_sort(out.begin(), out.end(), [](const ScriptCommand& x, const ScriptCommand& y) { return x.frame < y.frame; });
  return true;
}

// Puts the path in front of the parser's message, which knows only the line number.
bool loadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& err) {
  std::string text, why;
  if (engine::readTextFile(path, text, why) != engine::ReadResult::Ok) {
    err = "the script " + path + " " + why;
    return false;
  }
  std::istringstream in(text);
  if (parseScript(in, out, why)) return true;
  err = path + ": " + why;
  return false;
}

// Empty names are skipped, so "a,,b" gives two fields and an empty list gives none. An unknown
// name fails with the known ones listed.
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

// Call it once per frame in rising order: commands and pending touches are matched by equal frame,
// so those of a skipped frame are not applied. A failing command stops the rest of its frame, but
// the ones before it have already taken effect.
bool ScriptPlayer::apply(long frame, engine::Engine& eng, platform::ScriptedWallClock* clock, std::string& err,
                         std::vector<std::string>* recorded) {
  using engine::Input;
  using engine::TouchPhase;
  // Touch steps of earlier swipes that fall on this frame.
  for (auto it = touches_.begin(); it != touches_.end();) {
    // Runs before the frame's own commands, so a touch command on the same frame replaces the
    // swipe's step instead of adding a second finger.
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
      if (a[0] == "Punch") {
        engine::UI::clickByName(eng.scene(), "PunchButton", why);
      } else if (a[0] == "Select") {
        engine::UIFocus::key(eng.scene(), engine::NavKey::Select);  // Enter / Space / A on a menu
      } else {
        // On a menu page the direction keys move the button focus, as the window's keys do.
        engine::NavKey k = a[0] == "Right" ? engine::NavKey::Right
                           : a[0] == "Left" ? engine::NavKey::Left
                           : a[0] == "Jump" ? engine::NavKey::Up
                                            : engine::NavKey::Down;
        // The game button is pressed only when the UI did not take the key; otherwise one press
        // would move the focus and also steer the player.
        if (!engine::UIFocus::key(eng.scene(), k)) Input::pressButton(a[0]);
      }
    } else if (c.verb == "back") {
      Input::pressBack();
    } else if (c.verb == "swipe") {
      engine::UIFocus::hide();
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
      // Spread over three frames so that the game sees each phase in its own step. On a 540 by 960
      // screen, "swipe up" at frame 10 begins at (270, 480), moves to (270, 600) at 11 and ends
      // there at 12.
      touches_.push_back(PendingTouch{frame + 1, mid + d, TouchPhase::Moved});
      touches_.push_back(PendingTouch{frame + 2, mid + d, TouchPhase::Ended});
    } else if (c.verb == "touch") {
      engine::UIFocus::hide();  // the pointer is in use
      engine::Vec2 p(static_cast<float>(numberOf(a[0])), static_cast<float>(numberOf(a[1])));
      TouchPhase ph = a[2] == "began" ? TouchPhase::Began : a[2] == "moved" ? TouchPhase::Moved : TouchPhase::Ended;
      auto& ts = Input::mutableTouches();
      ts.clear();
      ts.push_back(engine::Touch{0, p, ph});
    } else if (c.verb == "tilt") {
      Input::setAcceleration(engine::Vec3(numberOf(a[0]), numberOf(a[1]), numberOf(a[2])));
    } else if (c.verb == "click") {
      std::string why;
      if (!engine::UI::clickByName(eng.scene(), a[0], why)) {
        err = "line " + std::to_string(c.line) + ": " + why;
        return false;
      }
    } else if (c.verb == "set") {
      std::string why;
      // The value passed any check at parse time, yet set can still refuse it while the game runs,
      // so the result is tested again.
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
          // The optional holds a key here, because parseScript refuses names fieldKey does not
          // know.
          field->key(*fieldKey(a[0]));
        } else {
          std::string t;
          // The words were split at blanks when parsed, so several spaces between them come out as
          // one, and leading or trailing ones are lost.
          for (const auto& w : a) t += (t.empty() ? "" : " ") + w;
          field->insert(t);
        }
      }
    } else if (c.verb == "wallclock") {
      if (clock) clock->advance(numberOf(a[0].substr(1)));
    } else if (c.verb == "seed") {
      engine::Engine::queueRunSeed(std::strtoull(a[0].c_str(), nullptr, 10));
    }
  }
  return true;
}

// Looks the names up once, so that writing a line per step needs no search. The names must have
// passed parseTraceFields: the [] lookup would add an unknown one to the registry. The result
// points into the registry.
std::vector<TraceField> traceFields(const std::vector<std::string>& names) {
  std::vector<TraceField> out;
  auto& all = engine::Registry::fields();
  for (const auto& n : names) out.push_back(TraceField{n, &all[n]});
  return out;
}

void appendTraceLine(std::string& out, long frame, const std::vector<TraceField>& fields) {
  // Field order in the line follows the --trace list after "frame".
  out += "{\"frame\":";
  char b[24];
  // 24 characters hold any 64-bit number with its sign, at most 20, so the conversion cannot run
  // out of room.
  out.append(b, std::to_chars(b, b + sizeof b, frame).ptr);
  for (const TraceField& f : fields) {
    out += ",\"";
    out += f.name;
    out += "\":";
    f.access->appendTo(out);
  }
  out += '}';
}

// Resolves the names on each call; the session loop uses appendTraceLine with fields resolved
// once.
std::string traceLine(long frame, const std::vector<std::string>& fields) {
  std::string s;
  appendTraceLine(s, frame, traceFields(fields));
  return s;
}

// Returns 2 when what was given cannot be used (replay, script, trace list, output files, or a
// command that fails while playing), 1 when the game cannot start, stops with a fatal error or
// cannot save its results, else 0.
int runHeadless(const Options& given, std::ostream& out, std::ostream& err) {
  std::vector<ScriptCommand> cmds;
  std::string perr;
  Options o = given;
  replay::Replay playing;
  const bool replaying = !o.replayFile.empty();
  if (replaying) {
    if (!replay::loadForPlay(o.replayFile, o.dataDir, playing, perr)) {
      err << "velmora: " << perr << "\n";
      return 2;
    }
    replay::playbackOptions(playing, o);
    cmds = playing.inputs;
    // A frame count given in the options wins; otherwise the replay sets the length.
    if (o.frames < 0) o.frames = replay::framesOf(playing);
  } else if (!o.scriptFile.empty() && !loadScript(o.scriptFile, cmds, perr)) {
    err << "velmora: " << perr << "\n";
    return 2;
  }
  std::vector<std::string> fields;
  if (!parseTraceFields(o.traceFields, fields, perr)) {
    err << "velmora: " << perr << "\n";
    return 2;
  }
  engine::Log::clear();
  SessionOutputs outputs;
  // Outputs are opened or probed before the runtime exists, so a path that cannot be written is
  // reported before the session is played and not after.
  if (!outputs.open(o.logFile, o.recordFile, perr) ||
      (!o.saveReplay.empty() && !probeOutput(o.saveReplay, "replay", perr))) {
    err << "velmora: " << perr << "\n";
    return 2;
  }
  Runtime rt;
  if (!rt.init(o, perr)) {
    err << "velmora: " << perr << "\n";
    return 1;
  }
  if (replaying) replay::applyHeader(playing, rt);
  replay::Recorder recorder(replay::keptRunsDir(o));
  // Done before this session's first run opens a file, since recovery does not skip files carrying
  // this process's own pid.
  if (!replaying) replay::Recorder::recoverUnfinished(replay::keptRunsDir(o));
  engine::LoadErrors errors;
  engine::Input::setScreen(540, 960, 0);
  if (!rt.engine().boot(o.level, errors)) {
    err << "velmora: the game data has problems:\n" << errors.joined();
    return 1;
  }
  // Boot restored the input statics; the headless screen is the portrait reference size (a
  // replay's is the screen it was played on).
  if (replaying) engine::Input::setScreen(playing.header.screenWidth, playing.header.screenHeight, playing.header.dpi);
  else engine::Input::setScreen(540, 960, 0);
  // Must follow both boot and setScreen, because the header takes its screen size and dpi from
  // Input as they stand now.
  if (!replaying)
    recorder.begin(replay::sessionHeader(o.dataDir, o.level, o.seed, engine::Input::screenWidth(),
                                         engine::Input::screenHeight(), engine::Input::dpi(), rt.scriptedClock()->total()));
  ScriptPlayer player(std::move(cmds));
  std::vector<std::string> recorded, fresh;
  // Null during a replay, which turns off everything below that gathers new inputs: its commands
  // already are the record.
  std::vector<std::string>* rec = replaying ? nullptr : &fresh;
  if (rec) replay::queueDailyStreet(o, fresh);
  // A ghost's samples are waited for, so that a trace does not depend on how fast its world runs.
  constexpr double kGhostWait = 10.0;
  std::optional<ghost::Race> race;
  if (rec) {
    race.emplace(o, kGhostWait, replay::keptRunsDir(o));
    race->booted();
  }
  // The race gives bare commands; the "at FRAME" prefix makes them lines the recorder can parse.
  // The race's list is cleared so that none is kept twice.
  auto takeGhostLines = [&](long frame) {
    if (!race) return;
    for (const auto& l : race->lines()) fresh.push_back("at " + std::to_string(frame) + " " + l);
    race->lines().clear();
  };
  takeGhostLines(0);
  int runsSeen = 0;
  // Without a count a script session plays 600 steps, ten seconds at 60 steps a second.
  long frames = o.frames >= 0 ? o.frames : 600;
  int rc = 0;
  // Trace lines gather in one buffer that is written out in large pieces.
  const std::vector<TraceField> traced = traceFields(fields);
  std::string traceBuf;
  // Twice the 64 KiB at which the loop writes it out, so appending a line normally does not
  // reallocate.
  traceBuf.reserve(1 << 17);
  auto flushTrace = [&] {
    out.write(traceBuf.data(), static_cast<std::streamsize>(traceBuf.size()));
    traceBuf.clear();
  };
  for (long f = 1; f <= frames; ++f) {
    engine::Input::beginFrame();
    // Steps count from 1, so commands at frame 0 are applied just before those of frame 1, within
    // the same step.
    if ((f == 1 && !player.apply(0, rt.engine(), rt.scriptedClock(), perr, rec)) ||
        !player.apply(f, rt.engine(), rt.scriptedClock(), perr, rec)) {
      err << "velmora: " << (replaying ? o.replayFile : o.scriptFile) << ": " << perr << "\n";
      rc = 2;
      break;
    }
    rt.engine().frame();
    rt.settleProfile();
    // The game's wall clock moves by a fixed 1/60 second per step, however long the step really
    // took, so a session gives the same times on a fast and a slow machine.
    rt.scriptedClock()->advance(1.0 / 60.0);
    // The street the daily page chose is kept as an input after the press, so that the
    // replay plays it whatever day it is played on.
    if (uint64_t chosen = 0; velmora::DailyRun::takeChosenStreet(chosen) && rec)
      fresh.push_back("at " + std::to_string(f) + " seed " + std::to_string(chosen));
    if (rec) {
      // Copied before take, which empties fresh. The recorder then needs the inputs of step f
      // before afterFrame, since a run starting or ending there writes them to its file.
      if (outputs.recording()) recorded.insert(recorded.end(), fresh.begin(), fresh.end());
      recorder.take(fresh, f);
      recorder.afterFrame(f);
      recorder.publish();
      // Comes after take, so the lines queued here stay in fresh and are kept with the next step.
      if (velmora::PlayerController::runsStarted != runsSeen) {
        runsSeen = velmora::PlayerController::runsStarted;
        replay::queueDailyStreet(o, fresh);  // for the session's next run
      }
    }
    // After the step's inputs are kept: what it queues is an input of the next step.
    if (race) {
      race->afterFrame();
      takeGhostLines(f);
    }
    if (!traced.empty()) {
      appendTraceLine(traceBuf, f, traced);
      traceBuf += '\n';
      if (traceBuf.size() > (1 << 16)) flushTrace();
    }
    // Tested after the trace, so the last step has its line too. A quit without a fatal error
    // leaves rc at 0.
    if (rt.engine().quitRequested()) {
      if (!rt.engine().fatalError().empty()) {
        err << "velmora: " << rt.engine().fatalError() << "\n";
        rc = 1;
      }
      break;
    }
  }
  // Writes the lines still below the size limit, also when the loop was left early by an error or
  // a quit.
  flushTrace();
  out.flush();
  if (race) race->stop();
  rt.finishAnalytics();
  // A run that ends with changes it could not save has failed, whatever else it did.
  if (std::string unsaved; !rt.finishProfile(unsaved)) {
    err << "velmora: " << unsaved << "\n";
    // The first failure keeps its exit code: a command error's 2 is not overwritten by the 1 of a
    // failed save, though both messages are printed.
    if (rc == 0) rc = 1;
  }
  if (std::string lost; !outputs.finish(recorded, lost)) {
    err << "velmora: " << lost << "\n";
    if (rc == 0) rc = 1;
  }
  // Closes the run's file but leaves the session in memory, so the whole of it can still be
  // encoded below.
  recorder.close();
  if (std::string why; !o.saveReplay.empty() &&
                       !writeOutput(o.saveReplay, "replay", replay::encode(recorder.session()), why)) {
    err << "velmora: " << why << "\n";
    if (rc == 0) rc = 1;
  }
  // Trouble with the kept run files is reported but does not change the exit code, unlike the
  // outputs asked for by option.
  if (!recorder.problem().empty()) err << "velmora: " << recorder.problem() << "\n";
  return rc;
}

}  // namespace app
