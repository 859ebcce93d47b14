/*
 * Turns a sound's name into mono samples and finds which names the level files use. `synthesize`
 * lowers the name and tests it for keywords in a fixed order, the first match choosing a recipe. A
 * recipe creates a `Track`, mixes overlapping tones and filtered noise into its buffer, may shape
 * the whole with a swell, and ends with `done`, which scales the buffer and gives it away.
 * Separately, `soundNamesInData` parses each level's JSON and lets `collect` walk it for strings
 * under sound-like keys.
 */
#include "platform/desktop/SoundSynth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/DataLimits.h"

namespace desktop {

namespace {

constexpr float kTwoPi = 6.28318530718f;

std::string lower(std::string_view s) {
  std::string out(s);
  // `std::tolower` is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }

// Note 69 is 440 Hz and 12 steps double the frequency, so 57 gives 220 Hz and 81 gives 880 Hz.
float midi(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// A xorshift generator giving values from -1 to 1. The state must not be 0, since the shifts and
// xors would then yield 0 for ever; from any other start it never reaches 0.
struct Noise {
  uint32_t s = 0x12345678u;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

enum class Wave { Sine, Square, Triangle, Saw };

float wave(Wave w, float phase) {  // phase in cycles
  // Keeps only the fraction of a cycle, so a phase of 2.25 reads the shape at 0.25 and callers may
  // let the phase grow without limit.
  float p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine: return std::sin(kTwoPi * p);
    case Wave::Square: return p < 0.5f ? 0.6f : -0.6f;
    case Wave::Triangle: return 4 * std::fabs(p - 0.5f) - 1;
    case Wave::Saw: return 2 * p - 1;
  }
  return 0;
}

// Linear attack, exponential decay (none when decay is 0), and a short fade so that no sound
// ends with a click.
float envelope(float t, float dur, float attack, float decay) {
  // Attack and decay both run from t = 0 and multiply, so the decay already lowers the level
  // during the attack. After `decay` seconds the exponential is down to about 37%.
  float env = std::min(1.0f, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0f);
  // Falls to 0 over the last 10 ms: a 0.04 s sound begins to fade at 0.03 s.
  env *= std::min(1.0f, (dur - t) / 0.01f);
  return env;
}

// A mixing buffer: sounds are added on top of each other and may exceed 1 until `done` rescales
// them. Call `swell` after the sounds it should shape, and `done` last.
class Track {
 public:
  Track(int rate, float seconds, bool wrap) : rate_(rate), wrap_(wrap), s_(static_cast<size_t>(rate * seconds), 0.0f) {}
  // A note with a linear frequency glide, attack and exponential decay.
  void tone(float start, float dur, float f0, float f1, Wave w, float vol, float attack = 0.005f, float decay = 0) {
    size_t n = static_cast<size_t>(dur * rate_);
    size_t o = static_cast<size_t>(start * rate_);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / rate_;
      float f = f0 + (f1 - f0) * (t / dur);
      // Adding up f / rate sample by sample keeps the wave continuous while the pitch glides;
      // multiplying the current frequency by t instead would overshoot the glide. At 44100 samples
      // a second, 440 Hz adds about 0.01 cycle each time.
      phase += f / rate_;
      add(o + i, wave(w, static_cast<float>(phase)) * envelope(t, dur, attack, decay) * vol);
    }
  }
  // Noise through a one-pole low-pass whose cut-off glides from c0 to c1 (0..1).
  void noise(float start, float dur, float vol, float c0, float c1, float attack, float decay, float seed = 1) {
    Noise nz;
    // Each call starts a fresh generator, so equal seeds repeat the same noise exactly. The seed
    // must not be negative, as converting a negative float to unsigned is undefined.
    nz.s += static_cast<uint32_t>(seed * 7919);
    size_t n = static_cast<size_t>(dur * rate_);
    size_t o = static_cast<size_t>(start * rate_);
    float y = 0;
    for (size_t i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / rate_;
      float c = c0 + (c1 - c0) * (t / dur);
      // Moves y the fraction c of the way to the next noise value: at 1 the noise passes
      // unfiltered, at 0.05 only slow changes remain. Within 0..1, y cannot leave the noise's own
      // range.
      y += c * (nz.next() - y);
      add(o + i, y * envelope(t, dur, attack, decay) * vol);
    }
  }
  // Swelling and fading envelope over the whole track (passes, whooshes).
  void swell(float peakAt) {
    for (size_t i = 0; i < s_.size(); ++i) {
      float t = static_cast<float>(i) / s_.size();
      // Two straight ramps meeting at 1. With `peakAt` 0.45 the gain is 0.5 both at t = 0.225 and
      // at t = 0.725.
      s_[i] *= t < peakAt ? t / peakAt : (1 - t) / (1 - peakAt);
    }
  }
  std::vector<float> done(float peak = 0.85f) {
    float m = 0;
    for (float v : s_) m = std::max(m, std::fabs(v));
    // Scales the loudest sample to exactly `peak`, up or down: a mix reaching 1.7 is halved for
    // 0.85. The `vol` arguments therefore only set the balance within a track. A silent track is
    // left alone, avoiding a division by 0.
    if (m > 0)
      for (float& v : s_) v *= peak / m;
    // A member is not moved implicitly on return; the explicit move avoids copying the buffer, and
    // the track must not be used afterwards.
    return std::move(s_);
  }

 private:
  void add(size_t i, float v) {
    // A looping track folds what runs past its end back onto its start; otherwise the check below
    // drops it.
    if (wrap_) i %= s_.size();
    if (i < s_.size()) s_[i] += v;
  }
  int rate_;
  bool wrap_;
  std::vector<float> s_;
};

std::vector<float> music(int rate) {
  // Eight bars at 128 beats a minute in A minor (Am F C G twice); tails wrap round so it loops.
  const float beat = 60.0f / 128.0f, bar = beat * 4;
  // A beat is 0.46875 s and a bar 1.875 s, so the loop lasts 15 s. The last arpeggio note starts
  // at about 14.883 s and lasts 0.141 s, so roughly 0.023 s of it lands on the start.
  Track t(rate, bar * 8, true);
  // Indexed by the same `c` as `chords`, so the two tables must keep the same order.
  const float roots[4] = {45, 41, 48, 43};
  const float chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
  for (int b = 0; b < 8; ++b) {
    float t0 = b * bar;
    int c = b % 4;
    for (int k = 0; k < 4; ++k) {
      float bt = t0 + k * beat;
      t.tone(bt, 0.18f, 110, 42, Wave::Sine, 0.9f, 0.002f, 0.07f);  // kick
      // Beats 2 and 4 of each bar; the seed differs for each hit, so no two share the same noise.
      if (k % 2 == 1) t.noise(bt, 0.16f, 0.35f, 0.9f, 0.5f, 0.002f, 0.05f, static_cast<float>(b * 4 + k));
      for (int h = 0; h < 2; ++h) t.noise(bt + h * beat * 0.5f, 0.04f, 0.12f, 1.0f, 1.0f, 0.001f, 0.012f, 3.0f + h);
    }
    for (int e = 0; e < 8; ++e) {
      // Every second eighth is an octave up: root 45 alternates 110 Hz with 220 Hz.
      float note = roots[c] + (e % 2 ? 12 : 0);
      t.tone(t0 + e * beat * 0.5f, beat * 0.45f, midi(note), midi(note), Wave::Square, 0.22f, 0.004f, 0.12f);
    }
    for (int s = 0; s < 16; ++s) {
      static const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
      // The pattern picks chord notes by index. In every second bar, its latter half plays an
      // octave higher.
      float note = chords[c][pattern[s % 8]] + (s >= 8 && b % 2 ? 12 : 0);
      t.tone(t0 + s * beat * 0.25f, beat * 0.3f, midi(note), midi(note), Wave::Triangle, 0.18f, 0.003f, 0.09f);
    }
  }
  return t.done(0.8f);
}

// Larger variants are longer, brighter and higher: 0 lasts 1.0 s with a hum falling from 60.5 to
// 44 Hz, 3 lasts 1.6 s around 91 Hz. Neither layer decays by itself; `swell` gives the rise and
// fall.
std::vector<float> pass(int rate, int variant) {
  float dur = 1.0f + 0.2f * variant;
  Track t(rate, dur, false);
  t.noise(0, dur, 0.9f, 0.05f + 0.03f * variant, 0.02f, 0.01f, 0, static_cast<float>(variant));
  float hum = 55.0f + 12.0f * variant;
  t.tone(0, dur, hum * 1.1f, hum * 0.8f, Wave::Saw, 0.25f, 0.01f);  // pitch falls as it passes
  t.swell(0.45f);
  return t.done(0.7f);
}

}  // namespace

// Keywords match anywhere in the name, so the order of the tests is part of the behaviour: "wind"
// must come before "win", which it contains, and a name with both "mega" and "coin" gets the
// "mega" recipe.
std::vector<float> synthesize(std::string_view nameIn, int rate) {
  const std::string n = lower(nameIn);
  if (has(n, "music") || has(n, "theme") || has(n, "bgm") || has(n, "song")) return music(rate);
  if (has(n, "pass")) {
    int v = 0;
    // The last digit from 1 to 9 counts: "pass3" gives variant 2, "pass5" wraps round to 0, and no
    // digit gives 0.
    for (char c : n)
      if (c >= '1' && c <= '9') v = c - '1';
    return pass(rate, v % 4);
  }
  if (has(n, "bus")) return pass(rate, 0);
  if (has(n, "truck")) return pass(rate, 1);
  if (has(n, "car") || has(n, "van") || has(n, "auto")) return pass(rate, 2);
  if (has(n, "mega")) {
    Track t(rate, 0.6f, false);
    const float notes[4] = {84, 88, 91, 96};
    for (int i = 0; i < 4; ++i) t.tone(i * 0.06f, 0.35f, midi(notes[i]), midi(notes[i]), Wave::Square, 0.4f, 0.002f, 0.12f);
    return t.done(0.7f);
  }
  if (has(n, "coin")) {
    Track t(rate, 0.35f, false);
    t.tone(0, 0.08f, 987.8f, 987.8f, Wave::Square, 0.5f, 0.002f);
    // Starts 0.01 s before the first tone ends, overlapping its fade, and runs right to the end of
    // the track.
    t.tone(0.07f, 0.28f, 1318.5f, 1318.5f, Wave::Square, 0.5f, 0.002f, 0.09f);
    return t.done(0.6f);
  }
  if (has(n, "diamond") || has(n, "gem")) {
    Track t(rate, 0.8f, false);
    const float notes[6] = {88, 91, 95, 100, 95, 100};
    for (int i = 0; i < 6; ++i) t.tone(i * 0.07f, 0.3f, midi(notes[i]), midi(notes[i]), Wave::Triangle, 0.5f, 0.002f, 0.1f);
    return t.done(0.65f);
  }
  if (has(n, "magnet")) {
    Track t(rate, 0.7f, false);
    for (int i = 0; i < 7; ++i) t.tone(i * 0.09f, 0.12f, 300.0f + i * 90, 420.0f + i * 90, Wave::Sine, 0.6f, 0.005f, 0.06f);
    return t.done(0.65f);
  }
  if (has(n, "skate")) {
    Track t(rate, 0.7f, false);
    t.tone(0, 0.7f, 200, 650, Wave::Saw, 0.3f, 0.01f, 0.4f);
    t.noise(0, 0.7f, 0.3f, 0.3f, 0.6f, 0.01f, 0.3f);
    return t.done(0.6f);
  }
  if (has(n, "glider") || has(n, "wind")) {
    Track t(rate, 1.4f, false);
    t.noise(0, 1.4f, 1.0f, 0.02f, 0.08f, 0.3f, 0);
    t.swell(0.5f);
    return t.done(0.6f);
  }
  if (has(n, "copter") || has(n, "helicopter") || has(n, "rotor")) {
    Track t(rate, 2.0f, true);
    // Twelve beats a second; the last starts one twelfth before the end, so the rhythm stays even
    // across the loop.
    for (int i = 0; i < 24; ++i) t.noise(i / 12.0f, 0.06f, 0.8f, 0.15f, 0.05f, 0.002f, 0.02f, static_cast<float>(i));
    t.tone(0, 2.0f, 70, 70, Wave::Saw, 0.15f, 0.05f);
    return t.done(0.6f);
  }
  if (has(n, "punch") || has(n, "hit") || has(n, "hurt") || has(n, "thud") || has(n, "stumble") || has(n, "knock")) {
    Track t(rate, 0.25f, false);
    t.tone(0, 0.25f, 140, 45, Wave::Sine, 1.0f, 0.001f, 0.07f);
    t.noise(0, 0.05f, 0.6f, 0.7f, 0.3f, 0.001f, 0.015f);
    return t.done(0.8f);
  }
  if (has(n, "crash") || has(n, "fall") || has(n, "collide") || has(n, "smash")) {
    Track t(rate, 0.7f, false);
    t.noise(0, 0.7f, 1.0f, 0.5f, 0.05f, 0.002f, 0.2f);
    t.tone(0, 0.3f, 110, 40, Wave::Sine, 0.9f, 0.001f, 0.1f);
    return t.done(0.8f);
  }
  if (has(n, "jump")) {
    Track t(rate, 0.18f, false);
    t.tone(0, 0.18f, 300, 750, Wave::Square, 0.4f, 0.003f, 0.1f);
    return t.done(0.5f);
  }
  if (has(n, "roll") || has(n, "slide") || has(n, "swoosh") || has(n, "whoosh")) {
    Track t(rate, 0.35f, false);
    t.noise(0, 0.35f, 1.0f, 0.4f, 0.05f, 0.03f, 0.12f);
    return t.done(0.55f);
  }
  if (has(n, "click") || has(n, "button") || has(n, "tap") || has(n, "menu") || has(n, "select")) {
    Track t(rate, 0.05f, false);
    t.tone(0, 0.05f, 1500, 1200, Wave::Square, 0.4f, 0.001f, 0.012f);
    return t.done(0.45f);
  }
  if (has(n, "power") || has(n, "mask") || has(n, "bike") || has(n, "boost") || has(n, "revive")) {
    Track t(rate, 0.9f, false);
    for (float f : {220.0f, 277.2f, 329.6f}) t.tone(0, 0.9f, f, f * 2, Wave::Saw, 0.25f, 0.02f, 0.5f);
    return t.done(0.6f);
  }
  if (has(n, "siren") || has(n, "police") || has(n, "alarm")) {
    Track t(rate, 1.2f, false);
    for (int i = 0; i < 4; ++i) t.tone(i * 0.3f, 0.3f, i % 2 ? 660.0f : 880.0f, i % 2 ? 660.0f : 880.0f, Wave::Triangle, 0.5f);
    return t.done(0.55f);
  }
  if (has(n, "win") || has(n, "cheer") || has(n, "complete") || has(n, "mission") || has(n, "reward") ||
      has(n, "unlock")) {
    Track t(rate, 0.8f, false);
    const float notes[4] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) t.tone(i * 0.1f, 0.4f, midi(notes[i]), midi(notes[i]), Wave::Triangle, 0.5f, 0.003f, 0.15f);
    return t.done(0.6f);
  }
  if (has(n, "lose") || has(n, "over") || has(n, "dead") || has(n, "death") || has(n, "fail")) {
    Track t(rate, 0.9f, false);
    const float notes[3] = {67, 63, 58};
    for (int i = 0; i < 3; ++i) t.tone(i * 0.22f, 0.35f, midi(notes[i]), midi(notes[i]) * 0.97f, Wave::Square, 0.35f, 0.005f, 0.2f);
    return t.done(0.55f);
  }
  // Anything else: a short neutral blip.
  Track t(rate, 0.12f, false);
  t.tone(0, 0.12f, 660, 660, Wave::Sine, 0.5f, 0.003f, 0.04f);
  return t.done(0.4f);
}

namespace {

// Accepts, in any case, keys containing "sound" and keys that are or end in "clip" or "clips",
// such as "hitClip" but not "clipping".
bool soundKey(const std::string& keyIn) {
  std::string k = lower(keyIn);
  if (has(k, "sound")) return true;
  if (k == "clip" || k == "clips") return true;
  // The length checks come first because `size() - 4` and `size() - 5` would wrap round on shorter
  // keys.
  return k.size() > 4 && (k.compare(k.size() - 4, 4, "clip") == 0 || (k.size() > 5 && k.compare(k.size() - 5, 5, "clips") == 0));
}

void collect(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const auto& v = it.value();
      if (it.key() == "audio" && v.is_object() && v.contains("clip") && v["clip"].is_string())
        out.insert(v["clip"].get<std::string>());
      if (soundKey(it.key())) {
        if (v.is_string()) out.insert(v.get<std::string>());
        if (v.is_array())
          for (const auto& e : v)
            if (e.is_string()) out.insert(e.get<std::string>());
      }
      // Descends even below a key that already matched, so objects nested in a list of sounds are
      // searched too.
      collect(v, out);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) collect(e, out);
  }
}

}  // namespace

std::vector<std::string> soundNamesInData(const std::string& dataDir) {
  std::set<std::string> names;
  std::error_code ec;
  // With `ec` given, a folder that cannot be opened yields an empty loop instead of an exception,
  // and so an empty list.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dataDir) / "levels", ec)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    std::string why;
    // A file that does not parse adds no names, and the rest are still read.
    if (engine::parseJson(ss.str(), j, why)) collect(j, names);
  }
  names.erase("");
  // The set makes the result sorted and free of duplicates, whatever order the directory is listed
  // in.
  return {names.begin(), names.end()};
}

}  // namespace desktop
