/*
 * Judges the current pack's missions from class-wide counters that gameplay advances, and keeps
 * flags and long-running counters in the profile. Setting a request flag makes the next update
 * reset the per-run counters or run a check. A check turns counters into flags, writes them as
 * text, then reads that text back to choose the first pack with an open mission and load its
 * counters. Counters are saved and loaded by current pack number, so saving has to happen before
 * that number changes.
 */
#include "missions/MissionsPack.h"

#include <charconv>
#include <utility>

#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "platform/Profile.h"
#include "track/GameScript.h"

namespace velmora {

VELMORA_COMPONENT(MissionsPack);
VELMORA_STATIC(MissionsPack, missions);
VELMORA_STATIC(MissionsPack, currMission);
VELMORA_STATIC(MissionsPack, currMissionIndex);
VELMORA_STATIC(MissionsPack, MP);
VELMORA_STATIC(MissionsPack, resetMissionVariable);
VELMORA_STATIC(MissionsPack, chkMissions);
VELMORA_STATIC(MissionsPack, mission1_Roll);
VELMORA_STATIC(MissionsPack, mission1_Goons);
VELMORA_STATIC(MissionsPack, mission1_Coins);
VELMORA_STATIC(MissionsPack, mission1_Diamonds);
VELMORA_STATIC(MissionsPack, mission2_Trucks);
VELMORA_STATIC(MissionsPack, mission2_GliderCoins);
VELMORA_STATIC(MissionsPack, mission2_Skates);
VELMORA_STATIC(MissionsPack, mission2_MagnetCoins);
VELMORA_STATIC(MissionsPack, mission3_Auto);
VELMORA_STATIC(MissionsPack, mission3_Mask);
VELMORA_STATIC(MissionsPack, mission3_Score);
VELMORA_STATIC(MissionsPack, mission3_Urn);
VELMORA_STATIC(MissionsPack, mission4_Handi);
VELMORA_STATIC(MissionsPack, mission4_Bike);
VELMORA_STATIC(MissionsPack, mission4_NoLaneChange);
VELMORA_STATIC(MissionsPack, mission4_LastTurnTime);
VELMORA_STATIC(MissionsPack, mission5_Diamond);
VELMORA_STATIC(MissionsPack, mission5_RollLeftLane);
VELMORA_STATIC(MissionsPack, mission5_Goons);
VELMORA_STATIC(MissionsPack, mission1_Roll_Limit);
VELMORA_STATIC(MissionsPack, mission1_Goons_Limit);
VELMORA_STATIC(MissionsPack, mission1_Diamonds_Limit);
VELMORA_STATIC(MissionsPack, mission2_Trucks_Limit);
VELMORA_STATIC(MissionsPack, mission2_GliderCoins_Limit);
VELMORA_STATIC(MissionsPack, mission2_Skates_Limit);
VELMORA_STATIC(MissionsPack, mission2_MagnetCoins_Limit);
VELMORA_LIVE(MissionsPack, MP, missionArray);
VELMORA_OP(MissionsPack, MP, SetMissionPacksPrefs);
VELMORA_OP(MissionsPack, MP, populateMissionsArray);
VELMORA_OP(MissionsPack, MP, resetMissionVariables);
VELMORA_OP(MissionsPack, MP, updateMissions);
VELMORA_OP(MissionsPack, MP, updatePrefsMissionArray);
VELMORA_OP(MissionsPack, MP, checkForMissions);

namespace {

const std::string kMissionsKey = "Missions";
const std::string kSetUpKey = "SetMissionPacks";

// The pack field counts from 1 because it is compared with currMission, not with currMissionIndex.
struct KeptCounter {
  int pack;
  std::string key;  // made once: a key longer than a short string would be allocated per use
  int* field;
};

// The counters kept across runs, in the order the first-run set-up writes them.
const KeptCounter kKept[] = {
    {1, "mission1_Roll", &MissionsPack::mission1_Roll},
    {1, "mission1_Goons", &MissionsPack::mission1_Goons},
    {1, "mission1_Diamonds", &MissionsPack::mission1_Diamonds},
    {2, "mission2_Trucks", &MissionsPack::mission2_Trucks},
    {2, "mission2_GliderCoins", &MissionsPack::mission2_GliderCoins},
    {2, "mission2_Skates", &MissionsPack::mission2_Skates},
    {2, "mission2_MagnetCoins", &MissionsPack::mission2_MagnetCoins},
    {5, "mission5_RollLeftLane", &MissionsPack::mission5_RollLeftLane},
};

// A decimal integer exactly as the stored form writes it: optional minus, digits, 32 bits.
bool parseStrict(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Both tests are needed: from_chars reads "1x" as 1 without an error but stops short of the end,
  // while a number too large for an int reports an error. After a false return, out may hold such
  // a partial value and must not be used.
  return ec == std::errc() && end == s.data() + s.size();
}

// A damaged piece still counts when a number can be made out of it (stray spaces, a plus sign).
bool parseLenient(std::string_view s, int& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  // from_chars does not accept a leading plus, so it is dropped here; " +1 " then reads as 1,
  // while "1 0" still fails on its inner space.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return parseStrict(s, out);
}

}  // namespace

std::string MissionsPack::formatMissions(const std::vector<int>& flags) {
  std::string out;
  formatMissionsInto(flags, out);
  return out;
}

// Writes {1, 0, 1} as "1|0|1". The caller's string is cleared and refilled, so its storage can be
// reused from call to call.
void MissionsPack::formatMissionsInto(const std::vector<int>& flags, std::string& out) {
  out.clear();
  for (size_t i = 0; i < flags.size(); ++i) {
    if (i) out += '|';
    // The longest 32-bit value, with its minus sign, takes 11 characters, so to_chars cannot run
    // out of room.
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, flags[i]).ptr);
  }
}

bool MissionsPack::parseMissions(const std::string& text, std::vector<int>& flags) {
  // Starting from twenty zeros makes each missing or unreadable entry count as open.
  flags.assign(TOTAL_MISSIONS, 0);
  bool wellFormed = true;
  size_t count = 0;
  std::string_view rest(text);
  // Runs at least once, so an empty text yields one empty piece and is reported as malformed. For
  // "1| 1|x" the flags begin 1, 1, 0: the second piece needs the lenient read, the third stays
  // open, and the result is false.
  for (;;) {
    const size_t bar = rest.find('|');
    const std::string_view piece = rest.substr(0, bar);
    const size_t i = count++;
    int v = 0;
    if (parseStrict(piece, v)) {
      // Pieces past the twentieth are not stored but are still counted, so a text that is too
      // long, or ends in an extra "|", fails the final count test.
      if (i < flags.size()) flags[i] = v;
    } else {
      wellFormed = false;
      if (i < flags.size() && parseLenient(piece, v)) flags[i] = v;
    }
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return wellFormed && count == static_cast<size_t>(TOTAL_MISSIONS);
}

bool MissionsPack::allComplete() {
  for (const auto& row : missions)
    for (int f : row)
      if (f == 0) return false;
  return true;
}

void MissionsPack::awake() { MP = this; }

void MissionsPack::onDestroy() {
  if (MP == this) MP = nullptr;
}

void MissionsPack::start() {
  if (platform::Profile::GetInt(kSetUpKey) == 0) {
    // Filled before the set-up call because SetMissionPacksPrefs writes no flags when the array is
    // empty.
    missionArray.assign(TOTAL_MISSIONS, 0);
    SetMissionPacksPrefs();
  }
  populateMissionsArray();
}

void MissionsPack::update() {
  // When both requests are pending, the per-run counters are judged after being zeroed, so a
  // finished run's totals must be checked before a reset is requested.
  if (resetMissionVariable) resetMissionVariables();
  if (chkMissions) checkForMissions();
}

// Zeroes the stored counters but not the live fields, which change only when loadKeptCounters
// runs. The flags written are whatever missionArray holds at that moment.
void MissionsPack::SetMissionPacksPrefs() {
  platform::Profile::Batch batch;  // the marker and the counters together, or none of them
  platform::Profile::SetInt(kSetUpKey, 1);
  for (const KeptCounter& k : kKept) platform::Profile::SetInt(k.key, 0);
  if (!missionArray.empty()) platform::Profile::SetString(kMissionsKey, formatMissions(missionArray));
}

namespace {
// The stored flags as read and as written, kept so that the results frame allocates nothing.
std::string& missionsText() {
  // Twenty one-digit flags and nineteen bars take 39 characters, well within the reserve. Loading
  // and saving share this one buffer, so each use overwrites the text left by the other.
  static std::string s = [] {
    std::string t;
    t.reserve(128);
    return t;
  }();
  return s;
}
std::vector<int>& parsedFlags() {
  static std::vector<int> v(MissionsPack::TOTAL_MISSIONS);
  return v;
}
}  // namespace

void MissionsPack::populateMissionsArray() {
  // The stored flags must be exactly twenty decimal values. Anything else is rebuilt from
  // what can still be read, so a completed mission is never thrown away, and the original
  // text goes to the log.
  std::vector<int>& flags = parsedFlags();
  bool present = platform::Profile::HasKey(kMissionsKey);
  std::string& text = missionsText();
  if (present) platform::Profile::ReadString(kMissionsKey, text);
  else text.clear();
  bool wellFormed = parseMissions(text, flags);
  if (!present || !wellFormed) {
    if (!present) flags.assign(TOTAL_MISSIONS, 0);
    std::string rebuilt = formatMissions(flags);
    engine::Log::line(present ? "Missions value damaged: \"" + text + "\", rebuilt as \"" + rebuilt + "\""
                              : "Missions value missing, rebuilt as \"" + rebuilt + "\"");
    // Storing the rebuilt text means the next load finds a well-formed value and does not log the
    // same damage again.
    platform::Profile::SetString(kMissionsKey, rebuilt);
  }
  missionArray.assign(flags.begin(), flags.end());

  // Entry 6, for example, goes to row 1, slot 2.
  for (int j = 0; j < TOTAL_MISSIONS; ++j) missions[j / MISSIONS_PER_PACK][j % MISSIONS_PER_PACK] = missionArray[j];

  // Finds the first open mission across all packs, so a completed pack is passed over. If entry 9
  // is the first open one, 9 / 4 + 1 makes pack 3 current, with index 2.
  int open = -1;
  for (int j = 0; j < TOTAL_MISSIONS && open < 0; ++j)
    if (missionArray[j] == 0) open = j;
  if (open >= 0) {
    currMission = open / MISSIONS_PER_PACK + 1;
    currMissionIndex = currMission - 1;
  } else {
    // Everything done: the last pack stays on show and runs score with the promised bonus.
    currMission = ALL_COMPLETE_MULTIPLIER;
    // The multiplier is 6 here, which is no valid row, so the index is set to 4 separately. No
    // kept counter belongs to pack 6 and updateMissions returns early for it, so further checks
    // change no flags.
    currMissionIndex = TOTAL_MISSION_PACKS - 1;
  }
  // Must follow the choice of pack, since only the current pack's counters are read from the
  // profile.
  loadKeptCounters();
}

void MissionsPack::loadKeptCounters() {
  for (const KeptCounter& k : kKept)
    if (k.pack == currMission) *k.field = platform::Profile::GetInt(k.key);
}

// Saves under the pack number in force now; after a change of pack, the old pack's last counts
// would no longer be written.
void MissionsPack::saveKeptCounters() {
  for (const KeptCounter& k : kKept)
    if (k.pack == currMission) platform::Profile::SetInt(k.key, *k.field);
}

// Clears the request and the per-run values only. Counters kept across runs, such as
// mission1_Roll, carry on from where they were.
void MissionsPack::resetMissionVariables() {
  resetMissionVariable = false;
  mission1_Coins = 0;
  mission3_Auto = 0;
  mission3_Mask = 0;
  mission3_Score = 0;
  mission3_Urn = 0;
  mission4_Handi = 0;
  mission4_Bike = 0;
  mission5_Diamond = 0;
  mission5_Goons = 0;
  mission4_NoLaneChange = false;
  // Restarts the no-lane-change clock; otherwise time from before the reset would count towards
  // the 20 seconds.
  mission4_LastTurnTime = static_cast<float>(engine::Time::time());
}

void MissionsPack::updateMissions() {
  // With everything complete currMission is 6, and missions[currMission - 1] would then lie past
  // the last row.
  if (currMission < 1 || currMission > TOTAL_MISSION_PACKS) return;
  bool met[MISSIONS_PER_PACK] = {};
  switch (currMission) {
    case 1:
      met[ROLL_50] = mission1_Roll >= mission1_Roll_Limit;
      met[GOONS_20] = mission1_Goons >= mission1_Goons_Limit;
      met[COINS_2000_1R] = mission1_Coins >= 2000;
      met[DIAMONDS_10] = mission1_Diamonds >= mission1_Diamonds_Limit;
      break;
    case 2:
      met[AVOID_20_TRUCKS] = mission2_Trucks >= mission2_Trucks_Limit;
      met[GLIDER_COINS_2000] = mission2_GliderCoins >= mission2_GliderCoins_Limit;
      met[SKATES_10] = mission2_Skates >= mission2_Skates_Limit;
      met[MAGNET_COINS_5000] = mission2_MagnetCoins >= mission2_MagnetCoins_Limit;
      break;
    case 3:
      met[AUTO_10_1R] = mission3_Auto >= 10;
      met[MASK_5_1R] = mission3_Mask >= 5;
      met[SCORE_400000_1R] = mission3_Score >= 400000;
      met[URN_5_1R] = mission3_Urn >= 5;
      break;
    case 4:
      met[HANDI_5_1R] = mission4_Handi >= 5;
      met[BIKE_5_1R] = mission4_Bike >= 5;
      met[SCORE_1000000_1R] = mission3_Score >= 1000000;
      met[NO_TURN_20_SEC] = mission4_NoLaneChange;
      break;
    case 5:
      // Reads the run's coin total straight from GameScript, so this mission has no counter here
      // to reset.
      met[COINS_10000_1R] = GameScript::currentCoinsCollected >= 10000;
      met[DIAMOND_20_1R] = mission5_Diamond >= 20;
      met[ROLL_LEFT_LANE_50] = mission5_RollLeftLane >= 50;
      met[GOONS_20_1R] = mission5_Goons >= 20;
      break;
  }
  // Flags are only ever raised, from 0 to 1. A mission bought for coins therefore stays complete
  // although its counter is below the target.
  auto& row = missions[currMission - 1];
  for (int slot = 0; slot < MISSIONS_PER_PACK; ++slot)
    if (row[slot] == 0 && met[slot]) row[slot] = 1;
}

void MissionsPack::updatePrefsMissionArray() {
  missionArray.assign(TOTAL_MISSIONS, 0);
  for (int j = 0; j < TOTAL_MISSIONS; ++j) missionArray[j] = missions[j / MISSIONS_PER_PACK][j % MISSIONS_PER_PACK];
  formatMissionsInto(missionArray, missionsText());
  platform::Profile::SetString(kMissionsKey, missionsText());
  // Still uses the pack that was just judged, because currMission changes only in
  // populateMissionsArray.
  saveKeptCounters();
}

// The order is essential: reloading before storing would overwrite newly earned flags with the old
// text. When the last open slot of pack 1 is met, its counters are saved first, then the reload
// finds entry 4 open, makes pack 2 current and loads that pack's counters.
void MissionsPack::checkForMissions() {
  chkMissions = false;
  updateMissions();
  updatePrefsMissionArray();
  populateMissionsArray();
}

}  // namespace velmora
