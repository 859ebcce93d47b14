#pragma once
// The model kinds the desktop renderer builds in code. An object is drawn when it is active,
// its renderer is enabled and renderer().model names one of these kinds; any other non-empty
// name is drawn as a magenta box of renderer().size so that a misspelt kind is seen at once.
//
// Conventions for the game data:
// - renderer().size is the model's extent in world units (x wide, y high, z long), before the
//   object's scale. Left at its default (1, 1, 1) the kind's own extent below is used.
// - renderer().color, unless left plain white, replaces the model's main colour (a vehicle's
//   body, a character's clothes, a pick-up's own colour, an effect's whole colour); the other
//   parts keep theirs. Its alpha multiplies the model's opacity; below 1 the model is drawn
//   see-through. See-through kinds (effects) use their own opacity while the colour is white.
// - "Ground" kinds stand on the object's position: their footprint is centred on it in x and z
//   and they rise from its y to y + size.y. "Centred" kinds are centred on the position in all
//   three axes (pick-ups and effects that float). "road" and "buildings" start at the position
//   and run along +z for size.z (the piece's end, where the next one goes, is at z + size.z).
// - Characters ("tovan", "lisel", "goon", "chaser") face +z and are posed from the clip their
//   object's animation player (or the nearest ancestor's) is playing and its playback position.
//
// kind            placement  default extent   what it looks like
// road            start      120 x 60 x 300   three lanes at x = -15, 0, 15 with dashed lane
//                                             markings, kerbs and pavements, buildings on both
//                                             sides (beyond |x| = 32, out to size.x / 2)
// road_plain      start      60 x 1 x 300     the same street without buildings
// buildings       start      120 x 60 x 300   only the two rows of buildings (decoration piece)
// lamp            ground     2 x 16 x 8       street lamp, its arm reaching along +z
// tree            ground     8 x 14 x 8       street tree in a planter
// truck_jump      ground     12 x 8 x 40      low flat-bed truck, to be jumped over
// truck_slide     ground     14 x 18 x 16     raised trailer on legs with a striped edge and a
//                                             clear gap (the lower 40 %) to roll under
// overhang        ground     14 x 18 x 4      striped bar on two posts, gap beneath (roll under)
// bus             ground     13 x 20 x 60     tall city bus with window bands
// parked_truck    ground     13 x 18 x 45     big box truck standing still
// car             ground     10 x 7 x 20      saloon car
// news_van        ground     11 x 12 x 24     van with a roof dish
// auto            ground     9 x 9 x 14       three-wheeled auto rickshaw
// road_block      ground     14 x 6 x 3       striped road barrier
// gate            ground     14 x 12 x 2      boom barrier gate: posts and a striped boom
// bin             ground     5 x 7 x 5        rubbish bin
// cart            ground     10 x 8 x 14      hand cart with wheels and an awning
// manhole         ground     10 x 0.3 x 10    open manhole: dark pit with a rim
// coin            centred    4 x 4 x 0.8      spinning gold coin
// mega_coin       centred    7 x 7 x 1.2      large spinning coin with a star
// diamond         centred    5 x 6 x 5        spinning blue gem
// magnet          centred    5 x 5 x 2        red horseshoe magnet with silver poles
// skates          centred    6 x 4 x 6        roller-skate pick-up
// glider_pickup   centred    8 x 3 x 4        small glider wing pick-up
// goon            ground     5 x 10.5 x 3     street thug in a vest (character)
// helicopter      centred    26 x 10 x 30     helicopter with a turning rotor (x: rotor span)
// chaser          ground     6 x 12 x 4       the big pursuer in a dark coat (character)
// tovan           ground     5 x 10 x 3       first runner: blue hoodie, jeans, short hair
// lisel           ground     5 x 10 x 3       second runner: slim, cropped red jacket, pleated
//                                             skirt, long golden hair with a high ponytail
// glider          centred    40 x 4 x 12      hang-glider wing carried over the runner
// bike            ground     6 x 8 x 16       super bike
// exhaust_a       centred    3 x 3 x 8        bike exhaust flame, first frame
// exhaust_b       centred    3 x 3 x 8        bike exhaust flame, second frame (longer, thinner)
// roller_skates   ground     5 x 2 x 4        skates worn on the runner's feet
// mask_effect     centred    10 x 14 x 10     glowing see-through aura of the power mask
// mask_aura       centred    10 x 14 x 10     the same as mask_effect
// shadow          ground     6 x 0.1 x 6      dark see-through blob on the ground
// blob_shadow     ground     6 x 0.1 x 6      the same as shadow
// glow            centred    6 x 6 x 6        soft see-through halo (pick-up glow)
// coin_sparkle    centred    6 x 6 x 6        ring of small gold gems (pick-up effect on the runner)
// magnet_sparkle  centred    6 x 6 x 6        the same in red
// diamond_sparkle centred    6 x 6 x 6        the same in blue
#include <array>
#include <string_view>

#include <glm/vec3.hpp>

namespace desktop {

enum class Placement { Ground, Centred, Start };

struct ModelKind {
  std::string_view name;
  Placement placement;
  glm::vec3 extent;  // default extent when renderer().size is left at (1, 1, 1)
  bool seeThrough;   // drawn after the solid world, blended, without depth writes
  float alpha = 1;   // opacity while renderer().color is left plain white
};

inline constexpr std::array<ModelKind, 42> kModelKinds{{
    {"road", Placement::Start, {120, 60, 300}, false},
    {"road_plain", Placement::Start, {60, 1, 300}, false},
    {"buildings", Placement::Start, {120, 60, 300}, false},
    {"lamp", Placement::Ground, {2, 16, 8}, false},
    {"tree", Placement::Ground, {8, 14, 8}, false},
    {"truck_jump", Placement::Ground, {12, 8, 40}, false},
    {"truck_slide", Placement::Ground, {14, 18, 16}, false},
    {"overhang", Placement::Ground, {14, 18, 4}, false},
    {"bus", Placement::Ground, {13, 20, 60}, false},
    {"parked_truck", Placement::Ground, {13, 18, 45}, false},
    {"car", Placement::Ground, {10, 7, 20}, false},
    {"news_van", Placement::Ground, {11, 12, 24}, false},
    {"auto", Placement::Ground, {9, 9, 14}, false},
    {"road_block", Placement::Ground, {14, 6, 3}, false},
    {"gate", Placement::Ground, {14, 12, 2}, false},
    {"bin", Placement::Ground, {5, 7, 5}, false},
    {"cart", Placement::Ground, {10, 8, 14}, false},
    {"manhole", Placement::Ground, {10, 0.3f, 10}, false},
    {"coin", Placement::Centred, {4, 4, 0.8f}, false},
    {"mega_coin", Placement::Centred, {7, 7, 1.2f}, false},
    {"diamond", Placement::Centred, {5, 6, 5}, false},
    {"magnet", Placement::Centred, {5, 5, 2}, false},
    {"skates", Placement::Centred, {6, 4, 6}, false},
    {"glider_pickup", Placement::Centred, {8, 3, 4}, false},
    {"goon", Placement::Ground, {5, 10.5f, 3}, false},
    {"helicopter", Placement::Centred, {26, 10, 30}, false},
    {"chaser", Placement::Ground, {6, 12, 4}, false},
    {"tovan", Placement::Ground, {5, 10, 3}, false},
    {"lisel", Placement::Ground, {5, 10, 3}, false},
    {"glider", Placement::Centred, {40, 4, 12}, false},
    {"bike", Placement::Ground, {6, 8, 16}, false},
    {"exhaust_a", Placement::Centred, {3, 3, 8}, true, 0.75f},
    {"exhaust_b", Placement::Centred, {3, 3, 8}, true, 0.75f},
    {"roller_skates", Placement::Ground, {5, 2, 4}, false},
    {"mask_effect", Placement::Centred, {10, 14, 10}, true, 0.35f},
    {"mask_aura", Placement::Centred, {10, 14, 10}, true, 0.35f},
    {"shadow", Placement::Ground, {6, 0.1f, 6}, true, 0.55f},
    {"blob_shadow", Placement::Ground, {6, 0.1f, 6}, true, 0.55f},
    {"glow", Placement::Centred, {6, 6, 6}, true, 0.3f},
    {"coin_sparkle", Placement::Centred, {6, 6, 6}, true, 0.85f},
    {"magnet_sparkle", Placement::Centred, {6, 6, 6}, true, 0.85f},
    {"diamond_sparkle", Placement::Centred, {6, 6, 6}, true, 0.85f},
}};

// The kind of that name, or null for an unknown name.
inline const ModelKind* findModelKind(std::string_view name) {
  for (const ModelKind& k : kModelKinds)
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace desktop
