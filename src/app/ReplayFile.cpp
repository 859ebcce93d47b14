/*
 * Turns a replay into bytes and back, as a magic and a version followed by checksummed pieces. On
 * the way out encode joins the header, the inputs, the run's start and its end. On the way in read
 * tests each piece's length and checksum before looking at its payload, rewrites the inputs as
 * script lines and has parseScript judge them at the end, so a file with a damaged tail can still
 * give the inputs before the damage. Frames are stored as differences, so both sides carry the
 * last frame from one inputs piece to the next. dataDigest stands apart and hashes the data
 * folder.
 */
#include "app/ReplayFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace app::replay {

namespace {

// Piece kinds. Each piece is: kind (1 byte), payload length (4 bytes), payload, CRC-32 of the
// kind, length and payload (4 bytes); all numbers little-endian.
enum Piece : uint8_t { kHeader = 'H', kInputs = 'I', kRunStart = 'S', kEnd = 'E' };
// A piece with an empty payload takes these 9 bytes; read() uses the figure as the least that must
// be left before it looks at a length.
constexpr size_t kPieceOverhead = 1 + 4 + 4;
constexpr size_t kMaxText = 200;          // a name, a field, a value, typed text
constexpr size_t kMaxProfileEntries = 512;
constexpr size_t kMaxVersionText = 32;

// Input codes; the argument layout follows each.
enum Op : uint8_t {
  // These values are written to files and also index kVerbs. A new input goes just before OpCount
  // with its verb at the same place in kVerbs; moving an entry would change the meaning of replays
  // already saved.
  OpPress,      // u8 button
  OpBack,       //
  OpSwipe,      // u8 direction
  OpTouch,      // f32 x, f32 y, u8 phase
  OpTilt,       // f64 x, y, z
  OpClick,      // text object
  OpSet,        // text field, text value
  OpCall,       // text operation
  OpFocus,      // u8 gained
  OpWallclock,  // f64 seconds
  OpType,       // text
  OpKey,        // u8 key
  OpSeed,       // u64 seed
  OpCount
};
const char* const kVerbs[OpCount] = {"press", "back", "swipe", "touch", "tilt", "click", "set",
                                     "call", "focus", "wallclock", "type", "key", "seed"};
// In this list and the four below, a name's position is the byte stored in the file ("Jump" is 2),
// so names may be added at the end but not reordered.
const std::vector<std::string> kButtons = {"Right", "Left", "Jump", "Down", "Punch", "Select"};
const std::vector<std::string> kDirections = {"up", "down", "left", "right"};
const std::vector<std::string> kPhases = {"began", "moved", "ended"};
const std::vector<std::string> kFocus = {"lost", "gained"};
const std::vector<std::string> kKeys = {"Left", "Right", "Home", "End", "Backspace", "Delete", "SelectAll", "Enter", "Escape"};

// ---- Writing ----------------------------------------------------------------------------------

struct Writer {
  std::string b;
  void u8(uint8_t v) { b.push_back(static_cast<char>(v)); }
  // Lowest byte first, whatever the machine's own order: fixed(0x0102, 2) writes 02, then 01.
  void fixed(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Seven bits a byte, lowest first, with the top bit set on every byte but the last. 300 becomes
  // AC 02: its low seven bits are 2C, marked with 80, and 2 is left. Zero still takes one byte.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  // Folds the sign into the lowest bit, so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3. Written directly, -1 would have all 64 bits set and take ten bytes.
  void svarint(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  // The bit pattern is stored, not a decimal form, so the value comes back exactly.
  void f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    fixed(u, 4);
  }
  void f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    fixed(u, 8);
  }
  void text(const std::string& s) {
    const std::string t = s.substr(0, kMaxText);
    varint(t.size());
    b += t;
  }
};

std::string piece(uint8_t kind, const std::string& payload) {
  Writer w;
  w.u8(kind);
  w.fixed(payload.size(), 4);
  w.b += payload;
  // Taken while the buffer holds kind, length and payload, so a damaged length is caught as well
  // as damaged content.
  w.fixed(crc32(reinterpret_cast<const uint8_t*>(w.b.data()), w.b.size()), 4);
  return w.b;
}

uint8_t indexOf(const std::vector<std::string>& names, const std::string& s) {
  auto it = std::find(names.begin(), names.end(), s);
  return static_cast<uint8_t>(it == names.end() ? 0 : it - names.begin());
}

double number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

std::string joined(const std::vector<std::string>& words) {
  std::string t;
  for (const auto& w : words) t += (t.empty() ? "" : " ") + w;
  return t;
}

// ---- Reading ----------------------------------------------------------------------------------

// Reads from a span, every step checked against what is left; a failed step leaves `ok` false
// and every later step fails too, so a piece's reader checks once at its end.
struct Reader {
  // The bytes are borrowed and must outlive the Reader.
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  std::string why;
  // Keeps the first reason only, since later failures merely follow from it. The false it returns
  // lets a caller fail and return in one statement; functions of another type use the comma
  // operator to return their own empty value.
  bool fail(const std::string& w) {
    if (ok) why = w;
    ok = false;
    return false;
  }
  size_t left() const { return n - at; }
  // Compares with what is left instead of adding k to the position, so a huge length from the file
  // cannot wrap around. `at` never passes n, so left() cannot wrap either.
  bool need(size_t k, const char* what) { return left() >= k || fail(std::string("cut short in ") + what); }
  uint8_t u8(const char* what) {
    if (!ok || !need(1, what)) return 0;
    return p[at++];
  }
  uint64_t fixed(int bytes, const char* what) {
    if (!ok || !need(static_cast<size_t>(bytes), what)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[at + static_cast<size_t>(i)]) << (8 * i);
    at += static_cast<size_t>(bytes);
    return v;
  }
  uint64_t varint(const char* what) {
    uint64_t v = 0;
    for (int shift = 0; ok; shift += 7) {
      // Shifts run 0, 7 and so on up to 63, which allows ten bytes; an eleventh would shift a
      // 64-bit number by 70, which C++ leaves undefined. A cut-short read yields byte 0 and so
      // ends the loop, with `ok` already false.
      if (shift > 63) return fail(std::string("number too long in ") + what), 0;
      const uint8_t byte = u8(what);
      v |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return v;
    }
    return 0;
  }
  int64_t svarint(const char* what) {
    const uint64_t u = varint(what);
    // Undoes the writer's folding: 3 gives 1 ^ -1, which is -2.
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  int32_t i32(const char* what) {
    const int64_t v = svarint(what);
    if (v < INT32_MIN || v > INT32_MAX) return fail(std::string(what) + " out of range"), 0;
    return static_cast<int32_t>(v);
  }
  float f32(const char* what) {
    const auto u = static_cast<uint32_t>(fixed(4, what));
    float v;
    std::memcpy(&v, &u, 4);
    // A NaN would slip through later range checks such as the one on dpi, because every comparison
    // with it is false.
    if (!std::isfinite(v)) return fail(std::string(what) + " is not a finite number"), 0.0f;
    return v;
  }
  double f64(const char* what) {
    const uint64_t u = fixed(8, what);
    double v;
    std::memcpy(&v, &u, 8);
    if (!std::isfinite(v)) return fail(std::string(what) + " is not a finite number"), 0.0;
    return v;
  }
  std::string text(const char* what, size_t max = kMaxText) {
    const uint64_t len = varint(what);
    if (!ok) return {};
    // Tested before the string is made, so a false length cannot ask for a large allocation.
    if (len > max) return fail(std::string(what) + " longer than " + std::to_string(max) + " bytes"), std::string();
    if (!need(len, what)) return {};
    std::string s(reinterpret_cast<const char*>(p + at), len);
    at += len;
    // Text goes into a script line: it may not break the line or hide a comment.
    if (s.find_first_of(std::string("\n\r#\0", 4)) != std::string::npos)
      return fail(std::string(what) + " holds a line break, '#' or a zero byte"), std::string();
    return s;
  }
  std::string name(const std::vector<std::string>& names, const char* what) {
    const uint8_t i = u8(what);
    // Must come before the lookup below, as the index is a raw byte from the file.
    if (ok && i >= names.size()) return fail(std::string("unknown ") + what + " " + std::to_string(i)), std::string();
    return ok ? names[i] : std::string();
  }
};

std::string fmt(const char* f, double v) {
  char b[40];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The fields carry no tags, so this order has to match encodeStart's exactly; a change on either
// side needs the other and a new format version.
bool readHeader(Reader& r, Header& h) {
  h.gameVersion = r.text("the game version", kMaxVersionText);
  h.dataDigest = r.fixed(8, "the data digest");
  h.bootLevel = r.u8("the level");
  if (r.ok && h.bootLevel > 1) return r.fail("level " + std::to_string(h.bootLevel) + " does not exist");
  h.seed = r.fixed(8, "the seed");
  h.screenWidth = static_cast<uint16_t>(r.fixed(2, "the screen width"));
  h.screenHeight = static_cast<uint16_t>(r.fixed(2, "the screen height"));
  if (r.ok && (h.screenWidth < 64 || h.screenHeight < 64 || h.screenWidth > 8192 || h.screenHeight > 8192))
    return r.fail("screen size " + std::to_string(h.screenWidth) + "x" + std::to_string(h.screenHeight) + " out of range");
  h.dpi = r.f32("the screen's dots per inch");
  if (r.ok && (h.dpi < 0 || h.dpi > 10000)) return r.fail("dots per inch out of range");
  h.wallClockStart = r.f64("the wall clock");
  if (r.ok && (h.wallClockStart < 0 || h.wallClockStart >= 86400)) return r.fail("the wall clock is not a time of day");
  const uint64_t count = r.varint("the profile");
  if (r.ok && count > kMaxProfileEntries) return r.fail("more than " + std::to_string(kMaxProfileEntries) + " profile values");
  h.profile.clear();
  // Testing r.ok on each round ends the loop at the first value that is missing, however many the
  // count promises.
  for (uint64_t i = 0; r.ok && i < count; ++i) {
    platform::ProfileStore::Entry e;
    e.key = r.text("a profile key", 64);
    // The type byte decides how the value is stored: 0 for a signed number, 1 for text.
    const uint8_t type = r.u8("a profile value");
    if (type == 0) {
      e.isInt = true;
      e.intValue = r.i32("a profile value");
    } else if (type == 1) {
      e.isInt = false;
      e.stringValue = r.text("a profile value");
    } else if (r.ok) {
      return r.fail("profile value of unknown type " + std::to_string(type));
    }
    h.profile.push_back(std::move(e));
  }
  return r.ok;
}

// One input as a script line; false (with the reason in r) when it is malformed.
bool readInput(Reader& r, long frame, std::string& line) {
  const uint8_t op = r.u8("an input");
  if (!r.ok) return false;
  if (op >= OpCount) return r.fail("unknown input code " + std::to_string(op));
  // For frame 120 the bytes 0 and 2 give "at 120 press Jump".
  line = "at " + std::to_string(frame) + " " + kVerbs[op];
  auto add = [&line](const std::string& w) { line += " " + w; };
  switch (op) {
    case OpPress: add(r.name(kButtons, "button")); break;
    case OpBack: break;
    case OpSwipe: add(r.name(kDirections, "swipe direction")); break;
    case OpTouch: {
      const float x = r.f32("a touch"), y = r.f32("a touch");
      // Nine significant digits tell every float from its neighbours, and the 17 used for the tilt
      // do the same for a double, so the trip through text loses nothing.
      add(fmt("%.9g", x));
      add(fmt("%.9g", y));
      add(r.name(kPhases, "touch phase"));
      break;
    }
    case OpTilt:
      for (int i = 0; i < 3; ++i) add(fmt("%.17g", r.f64("a tilt")));
      break;
    case OpClick:
    case OpCall: {
      const std::string s = r.text("a name");
      // The script splits its words at spaces, so a space here would turn one argument into two.
      if (r.ok && (s.empty() || s.find(' ') != std::string::npos)) return r.fail("a name that is empty or has spaces");
      add(s);
      break;
    }
    case OpSet: {
      const std::string f = r.text("a field"), v = r.text("a value");
      if (r.ok && (f.empty() || v.empty() || f.find(' ') != std::string::npos || v.find(' ') != std::string::npos))
        return r.fail("a field or value that is empty or has spaces");
      add(f);
      add(v);
      break;
    }
    case OpFocus: add(r.name(kFocus, "focus")); break;
    // encodeInputs drops the first character of this argument, the '+', so it is put back here.
    case OpWallclock: add("+" + fmt("%.17g", r.f64("a wall clock step"))); break;
    case OpType: {
      const std::string t = r.text("typed text");
      if (r.ok && t.find_first_not_of(' ') == std::string::npos) return r.fail("empty typed text");
      add(t);
      break;
    }
    case OpKey: add(r.name(kKeys, "key")); break;
    // Clearing the top bit keeps the printed seed within a signed 64-bit number,
    // 9223372036854775807 at most.
    case OpSeed: add(std::to_string(r.fixed(8, "a seed") & 0x7fffffffffffffffull)); break;
  }
  return r.ok;
}

// For a bad piece `at` is the piece's first byte, so bytesRead counts just the sound part before
// it.
ReadResult failed(ReadError e, size_t at, const std::string& why) {
  ReadResult res;
  res.ok = false;
  res.bytesRead = at;
  res.error = e;
  res.reason = why;
  return res;
}

}  // namespace

const char* errorName(ReadError e) {
  switch (e) {
    case ReadError::None: return "none";
    case ReadError::NotAReplay: return "not a replay";
    case ReadError::Version: return "version";
    case ReadError::Truncated: return "truncated";
    case ReadError::Damaged: return "damaged";
    case ReadError::TooLarge: return "too large";
  }
  return "?";
}

// The inversions at the start and the end cancel out between calls, so an earlier result passed as
// `crc` goes on with the same checksum over the next block.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc) {
  // Built once, at the first call. Each entry holds the effect of eight single-bit steps, so the
  // loop below needs one lookup a byte.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

std::string encodeStart(const Header& h) {
  Writer w;
  // The magic and the version stand outside the pieces, so that a reader can refuse another format
  // before relying on this one's layout.
  w.b.append(kMagic, sizeof kMagic);
  w.fixed(kFormatVersion, 2);
  Writer p;
  p.text(h.gameVersion);
  p.fixed(h.dataDigest, 8);
  p.u8(h.bootLevel);
  p.fixed(h.seed, 8);
  p.fixed(h.screenWidth, 2);
  p.fixed(h.screenHeight, 2);
  p.f32(h.dpi);
  p.f64(h.wallClockStart);
  p.varint(h.profile.size());
  for (const auto& e : h.profile) {
    p.text(e.key);
    p.u8(e.isInt ? 0 : 1);
    if (e.isInt) p.svarint(e.intValue);
    else p.text(e.stringValue);
  }
  return w.b + piece(kHeader, p.b);
}

// `lastFrame` goes in and out: start it at 0 and pass the same variable for every later piece of
// the replay. From 0, frames 10, 10 and 25 are stored as 10, 0 and 15, and it ends at 25.
std::string encodeInputs(const std::vector<ScriptCommand>& cmds, long& lastFrame) {
  Writer p;
  p.varint(cmds.size());
  for (const ScriptCommand& c : cmds) {
    // The arguments below are indexed without a test, so each command must carry the full set for
    // its verb.
    const auto& a = c.args;
    const auto op = static_cast<uint8_t>(std::find(kVerbs, kVerbs + OpCount, c.verb) - kVerbs);
    // Differences are unsigned, so a command earlier than the last one is stored as 0 and reads
    // back on the last one's frame: 20 after 25 becomes 25.
    p.varint(static_cast<uint64_t>(std::max(0L, c.frame - lastFrame)));
    lastFrame = std::max(lastFrame, c.frame);
    p.u8(op);
    switch (op) {
      case OpPress: p.u8(indexOf(kButtons, a[0])); break;
      case OpSwipe: p.u8(indexOf(kDirections, a[0])); break;
      case OpTouch:
        p.f32(static_cast<float>(number(a[0])));
        p.f32(static_cast<float>(number(a[1])));
        p.u8(indexOf(kPhases, a[2]));
        break;
      case OpTilt:
        for (int i = 0; i < 3; ++i) p.f64(number(a[static_cast<size_t>(i)]));
        break;
      case OpClick:
      case OpCall: p.text(a[0]); break;
      case OpSet:
        p.text(a[0]);
        p.text(a[1]);
        break;
      case OpFocus: p.u8(indexOf(kFocus, a[0])); break;
      case OpWallclock: p.f64(number(a[0].substr(1))); break;
      // The script had split the typed text into words; they are stored as one text with single
      // spaces between them.
      case OpType: p.text(joined(a)); break;
      case OpKey: p.u8(indexOf(kKeys, a[0])); break;
      case OpSeed: p.fixed(std::strtoull(a[0].c_str(), nullptr, 10), 8); break;
      default: break;  // OpBack has no arguments
    }
  }
  return piece(kInputs, p.b);
}

std::string encodeRunStart(uint32_t frame) {
  Writer p;
  p.varint(frame);
  return piece(kRunStart, p.b);
}

std::string encodeEnd(const RunEnd& e) {
  Writer p;
  p.varint(e.runStart);
  p.varint(e.endFrame);
  p.u8(static_cast<uint8_t>(e.how));
  // These may be negative, hence the signed form; read() takes them in this same order.
  for (int32_t v : {e.score, e.total, e.coins, e.diamonds, e.distance}) p.svarint(v);
  return piece(kEnd, p.b);
}

std::string encode(const Replay& r) {
  long last = 0;
  std::string s = encodeStart(r.header);
  std::vector<ScriptCommand> before, after;
  // An input on the run's first frame belongs to the run: with a start at 300, frame 299 goes
  // before and 300 after. The start piece in between does not move `last`, nor does it move the
  // reader's counter.
  for (const auto& c : r.inputs) (r.runStart && c.frame >= static_cast<long>(*r.runStart) ? after : before).push_back(c);
  s += encodeInputs(before, last);
  if (r.runStart) s += encodeRunStart(*r.runStart);
  if (!after.empty()) s += encodeInputs(after, last);
  if (r.end) s += encodeEnd(*r.end);
  return s;
}

ReadResult read(const uint8_t* data, size_t size, Replay& out, const Limits& limits) {
  out = Replay{};
  if (size > limits.maxBytes)
    return failed(ReadError::TooLarge, 0, std::to_string(size) + " bytes, more than " + std::to_string(limits.maxBytes));
  if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return failed(ReadError::NotAReplay, 0, "the file does not begin as a replay does");
  if (size < sizeof kMagic + 2) return failed(ReadError::Truncated, sizeof kMagic, "cut short in the format version");
  // Bytes 8 and 9 follow the magic, so these indexes hold as long as it is eight bytes long.
  const unsigned version = data[8] | (data[9] << 8);
  if (version != kFormatVersion)
    return failed(ReadError::Version, 8, "replay format " + std::to_string(version) + ", this game reads " +
                                             std::to_string(kFormatVersion));
  size_t at = sizeof kMagic + 2;
  bool haveHeader = false;
  long lastFrame = 0;
  std::string script;  // the inputs as script lines, parsed (and so checked) as the simulator does
  size_t commands = 0;
  std::vector<uint32_t> perSecond;  // inputs in each second, for the rate cap
  // The exits below this point go through here, so that the inputs gathered so far reach `out`
  // even on a failure. If the script does not parse, the inputs are left empty, and an error found
  // earlier is kept in preference to the script's.
  auto finish = [&](ReadResult res) {
    res.header = haveHeader;
    std::istringstream in(script);
    std::string err;
    std::vector<ScriptCommand> cmds;
    if (!parseScript(in, cmds, err)) {
      out.inputs.clear();
      if (res.ok) return failed(ReadError::Damaged, at, "an input the game does not take: " + err);
      return res;
    }
    out.inputs = std::move(cmds);
    return res;
  };
  while (at < size) {
    const size_t start = at;
    if (size - at < kPieceOverhead) return finish(failed(ReadError::Truncated, start, "the last piece is cut short"));
    const uint8_t kind = data[at];
    // The top byte is widened to unsigned before its shift; as an int, a value of 0x80 or more
    // would run into the sign bit.
    const uint32_t len = static_cast<uint32_t>(data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16)) |
                         (static_cast<uint32_t>(data[at + 4]) << 24);
    // The check above makes this subtraction safe from wrapping. With 20 bytes left, a payload may
    // be 11 long at most.
    if (len > size - at - kPieceOverhead)
      return finish(failed(ReadError::Truncated, start, "the last piece is cut short"));
    const uint32_t want = crc32(data + at, 5 + len);
    const uint8_t* c = data + at + 5 + len;
    const uint32_t got = static_cast<uint32_t>(c[0] | (c[1] << 8) | (c[2] << 16)) | (static_cast<uint32_t>(c[3]) << 24);
    if (want != got) return finish(failed(ReadError::Damaged, start, "a piece's checksum does not match (at byte " +
                                                                          std::to_string(start) + ")"));
    // Bounded to the payload, so that no field can run on into the checksum or the next piece.
    Reader r{data + at + 5, len};
    if (!haveHeader && kind != kHeader) return finish(failed(ReadError::Damaged, start, "the header is missing"));
    if (out.end) return finish(failed(ReadError::Damaged, start, "a piece after the run's end"));
    switch (kind) {
      case kHeader:
        if (haveHeader) return finish(failed(ReadError::Damaged, start, "a second header"));
        // A header counts only when its payload is used up; bytes left over are reported by the
        // common test after the switch.
        haveHeader = readHeader(r, out.header) && r.left() == 0;
        break;
      case kInputs: {
        const uint64_t count = r.varint("an input count");
        // Every input takes at least two bytes: a count larger than that is a lie.
        if (r.ok && count > r.left() / 2) r.fail("an input count larger than its piece");
        if (r.ok && commands + count > limits.maxCommands)
          return finish(failed(ReadError::TooLarge, start, "more than " + std::to_string(limits.maxCommands) + " inputs"));
        for (uint64_t i = 0; r.ok && i < count; ++i) {
          const uint64_t delta = r.varint("an input's frame");
          if (!r.ok) break;
          // The difference is tested alone first, so that the sum cannot wrap around.
          if (delta > limits.maxFrames || static_cast<uint64_t>(lastFrame) + delta > limits.maxFrames)
            return finish(failed(ReadError::TooLarge, start, "an input past frame " + std::to_string(limits.maxFrames)));
          lastFrame += static_cast<long>(delta);
          // Sixty frames count as a second: frame 59 falls in second 0 and frame 60 in second 1.
          // The frame limit just tested also bounds how far perSecond can grow.
          const size_t second = static_cast<size_t>(lastFrame / 60);
          if (perSecond.size() <= second) perSecond.resize(second + 1, 0);
          if (++perSecond[second] > limits.maxPerSecond)
            return finish(failed(ReadError::TooLarge, start, "more than " + std::to_string(limits.maxPerSecond) +
                                                                 " inputs in second " + std::to_string(second)));
          std::string line;
          if (readInput(r, lastFrame, line)) script += line + "\n";
        }
        commands += count;
        break;
      }
      case kRunStart: {
        const uint64_t f = r.varint("the run's start");
        // The start may share the frame of the last input read, but not lie before it.
        if (r.ok && (f > limits.maxFrames || static_cast<long>(f) < lastFrame)) r.fail("the run's start is out of order");
        if (r.ok) out.runStart = static_cast<uint32_t>(f);
        break;
      }
      case kEnd: {
        RunEnd e;
        const uint64_t s = r.varint("the run's start"), f = r.varint("the run's end");
        const uint8_t how = r.u8("how the run ended");
        e.score = r.i32("the score");
        e.total = r.i32("the total");
        e.coins = r.i32("the coins");
        e.diamonds = r.i32("the diamonds");
        e.distance = r.i32("the distance");
        if (r.ok && (f > limits.maxFrames || s > f)) r.fail("the run's start or end is out of range");
        if (r.ok && how > 1) r.fail("unknown way for a run to end");
        e.runStart = static_cast<uint32_t>(s);
        e.endFrame = static_cast<uint32_t>(f);
        e.how = static_cast<RunEnd::How>(how);
        // Kept only once every check has passed; from then on any further piece is refused.
        if (r.ok) out.end = e;
        break;
      }
      default: r.fail("unknown piece '" + std::string(1, static_cast<char>(kind)) + "'"); break;
    }
    if (r.ok && r.left() != 0) r.fail("unread bytes in a piece");
    if (!r.ok) return finish(failed(ReadError::Damaged, start, r.why));
    at += kPieceOverhead + len;
  }
  // Reached by a file that stops right after its version.
  if (!haveHeader) return finish(failed(ReadError::Truncated, at, "the header is missing"));
  ReadResult ok;
  ok.ok = true;
  ok.bytesRead = at;
  return finish(ok);
}

ReadResult readFile(const std::string& path, Replay& out, const Limits& limits) {
  out = Replay{};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return failed(ReadError::NotAReplay, 0, path + " is not a file");
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return failed(ReadError::NotAReplay, 0, "cannot read " + path);
  // Tested before the buffer is made, so an oversized file is never loaded.
  if (size > limits.maxBytes)
    return failed(ReadError::TooLarge, 0, std::to_string(size) + " bytes, more than " + std::to_string(limits.maxBytes));
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    return failed(ReadError::NotAReplay, 0, "cannot read " + path);
  return read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, limits);
}

uint64_t dataDigest(const std::string& dataDir) {
  namespace fs = std::filesystem;
  // The server's own folder decides nothing of a run.
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dataDir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), dataDir, ec);
    // Only the first part of the path counts: "server" at the top is left out, while a folder of
    // that name deeper down is still hashed.
    if (!rel.empty() && *rel.begin() == "server") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) files.push_back(rel);
  }
  // Directory order differs between systems and the hash depends on order, so the files are sorted
  // first.
  std::sort(files.begin(), files.end());
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  auto mix = [&h](const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 0x100000001b3ull;
  };
  for (const auto& rel : files) {
    const std::string name = rel.generic_string();
    // The name's closing zero byte is hashed too, which marks where the name ends and the content
    // begins.
    mix(name.c_str(), name.size() + 1);
    std::ifstream in(fs::path(dataDir) / rel, std::ios::binary);
    // The last block is usually short: read() then fails, but gcount() still tells how many bytes
    // arrived, so they are hashed before the loop ends.
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) mix(buf, static_cast<size_t>(in.gcount()));
  }
  return h;
}

}  // namespace app::replay
