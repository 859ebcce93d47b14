/*
 * Turns JSON level files into a live scene. Level::load gathers the chosen file and its includes,
 * registers their templates, builds the listed objects and only then configures their components,
 * so a reference may point to an object built later. Level::instantiate and the prewarm functions
 * run the same build and configure steps on a stored template, during play or ahead of it. They
 * depend on the active scene and the template map, static state that load sets. Loading collects
 * problems in a LoadErrors list and carries on where it can, while instantiation and prewarming
 * log them.
 */
#include "engine/Level.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Collider.h"
#include "engine/DataLimits.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/TextFile.h"

namespace engine {

namespace {
// Starts as the folder compiled in through the macro until setDataDir() replaces it. load() and
// loadClips() do not consult it; they take the folder as an argument.
std::string g_dataDir = VELMORA_DATA_DIR;
// The scene that instantiate() and the prewarm functions build into. Not owned here; while it is
// null they do nothing.
Scene* g_scene = nullptr;

// A single number fills all three parts, so 2 reads as (2, 2, 2). On false, out is left as it was.
bool readVec3(const Json& j, Vec3& out) {
  if (j.is_number()) {
    double v = j.get<double>();
    out = Vec3(v, v, v);
    return true;
  }
  if (!j.is_array() || j.size() != 3) return false;
  for (const auto& e : j)
    if (!e.is_number()) return false;
  out = Vec3(j[0].get<double>(), j[1].get<double>(), j[2].get<double>());
  return true;
}
}  // namespace

std::string LoadErrors::joined() const {
  std::string s;
  for (const auto& l : list) s += l + "\n";
  return s;
}

// ---- ComponentConfig ------------------------------------------------------------------

ComponentConfig::ComponentConfig(const Json& j, std::string file, std::string entry, LoadContext& ctx, GameObject& owner)
    : j_(j), file_(std::move(file)), entry_(std::move(entry)), ctx_(ctx), owner_(owner) {
  // build() has already used "type" to make the component, so it is marked as read and unread()
  // does not report it.
  read_.insert("type");
}

// Asking counts as reading, whether or not the key is there, so a setting that is only tested for
// is not reported as unknown.
bool ComponentConfig::has(const std::string& key) const {
  read_.insert(key);
  return j_.is_object() && j_.contains(key);
}

// The typed getters all come through here, which is how read_ learns the keys a component
// supports. The pointer leads into the settings themselves and is good only as long as they live.
const Json* ComponentConfig::raw(const std::string& key) const {
  read_.insert(key);
  if (!j_.is_object() || !j_.contains(key)) return nullptr;
  return &j_[key];
}

void ComponentConfig::error(const std::string& reason) const { ctx_.errors.add(file_, entry_, reason); }
void ComponentConfig::error(const std::string& key, const std::string& reason) const {
  ctx_.errors.add(file_, entry_ + "." + key, reason);
}

double ComponentConfig::num(const std::string& key, double def) const {
  const Json* v = raw(key);
  if (!v) return def;
  if (!v->is_number()) {
    error(key, "expected a number");
    return def;
  }
  return v->get<double>();
}

int ComponentConfig::integer(const std::string& key, int def) const {
  const Json* v = raw(key);
  if (!v) return def;
  if (!v->is_number_integer()) {
    error(key, "expected an integer");
    return def;
  }
  // Beyond a 32-bit integer is beyond every data range; the number check names it.
  if (!v->is_number_unsigned() && v->get<long long>() < INT_MIN) return def;
  // Compared as a double because an unsigned value may not fit a long long. 3000000000 is above
  // INT_MAX, so def comes back instead of a wrapped number.
  if (v->get<double>() > INT_MAX) return def;
  return v->get<int>();
}

double ComponentConfig::num(const std::string& key, double def, const DataRange& range) const {
  const double v = num(key, def);
  // The default passes even when it lies outside the range, so a component can use a value such as
  // -1 for "not set". The same value written in the file passes too.
  if (v == def || range.contains(v)) return v;
  error(key, "must be " + range.text());
  return def;
}

int ComponentConfig::integer(const std::string& key, int def, const DataRange& range) const {
  const int v = integer(key, def);
  if (v == def || range.contains(v)) return v;
  error(key, "must be " + range.text());
  return def;
}

bool ComponentConfig::flag(const std::string& key, bool def) const {
  const Json* v = raw(key);
  if (!v) return def;
  if (!v->is_boolean()) {
    error(key, "expected true or false");
    return def;
  }
  return v->get<bool>();
}

std::string ComponentConfig::str(const std::string& key, const std::string& def) const {
  const Json* v = raw(key);
  if (!v) return def;
  if (!v->is_string()) {
    error(key, "expected a string");
    return def;
  }
  return v->get<std::string>();
}

Vec3 ComponentConfig::vec3(const std::string& key, const Vec3& def) const {
  const Json* v = raw(key);
  if (!v) return def;
  Vec3 out;
  if (!readVec3(*v, out)) {
    error(key, "expected [x, y, z]");
    return def;
  }
  return out;
}

glm::vec4 ComponentConfig::color(const std::string& key, const glm::vec4& def) const {
  const Json* v = raw(key);
  if (!v) return def;
  if (!v->is_array() || (v->size() != 3 && v->size() != 4)) {
    error(key, "expected [r, g, b] or [r, g, b, a] in 0..1");
    return def;
  }
  // Alpha starts at 1, so a three-part colour is opaque. One bad part drops the whole colour in
  // favour of def.
  glm::vec4 c(1, 1, 1, 1);
  for (size_t i = 0; i < v->size(); ++i) {
    if (!(*v)[i].is_number()) {
      error(key, "expected numbers");
      return def;
    }
    if (!limits::kUnit.contains((*v)[i].get<double>())) {
      error(key, "colour parts must be " + limits::kUnit.text());
      return def;
    }
    c[static_cast<int>(i)] = (*v)[i].get<float>();
  }
  return c;
}

std::vector<double> ComponentConfig::nums(const std::string& key) const {
  std::vector<double> out;
  const Json* v = raw(key);
  if (!v) return out;
  if (!v->is_array()) {
    error(key, "expected a list of numbers");
    return out;
  }
  for (const auto& e : *v) {
    if (!e.is_number()) {
      error(key, "expected a list of numbers");
      // A bad element empties the result: the caller gets the whole list or nothing, not the part
      // before the error.
      return {};
    }
    out.push_back(e.get<double>());
  }
  return out;
}

std::vector<std::string> ComponentConfig::strs(const std::string& key) const {
  std::vector<std::string> out;
  const Json* v = raw(key);
  if (!v) return out;
  if (!v->is_array()) {
    error(key, "expected a list of names");
    return out;
  }
  for (const auto& e : *v) {
    if (!e.is_string()) {
      error(key, "expected a list of names");
      return {};
    }
    out.push_back(e.get<std::string>());
  }
  return out;
}

// optional only silences a missing or null reference. A value of the wrong type or a name that
// matches nothing is reported either way, and the result is null.
GameObject* ComponentConfig::object(const std::string& key, bool optional) const {
  const Json* v = raw(key);
  if (!v || v->is_null()) {
    if (!optional) error(key, "missing object reference");
    return nullptr;
  }
  if (!v->is_string()) {
    error(key, "expected an object name");
    return nullptr;
  }
  GameObject* o = ctx_.resolve(v->get<std::string>(), owner_);
  // load() filters template errors by the words "no object named", so this wording, here and in
  // objects(), has to stay in step with the search there.
  if (!o) error(key, "no object named \"" + v->get<std::string>() + "\"");
  return o;
}

std::vector<GameObject*> ComponentConfig::objects(const std::string& key) const {
  std::vector<GameObject*> out;
  for (const std::string& n : strs(key)) {
    GameObject* o = ctx_.resolve(n, owner_);
    if (!o) error(key, "no object named \"" + n + "\"");
    // A name that was not found is stored as null, so that the result keeps the length and order
    // of the name list. Callers that walk it must expect nulls.
    out.push_back(o);
  }
  return out;
}

const Template* ComponentConfig::templ(const std::string& key, bool optional) const {
  const Json* v = raw(key);
  if (!v || v->is_null()) {
    if (!optional) error(key, "missing template reference");
    return nullptr;
  }
  if (!v->is_string()) {
    error(key, "expected a template name");
    return nullptr;
  }
  const Template* t = Level::findTemplate(v->get<std::string>());
  if (!t) error(key, "no template named \"" + v->get<std::string>() + "\"");
  return t;
}

// Meaningful only after configure() has run, since until then the supported keys have not been
// asked for.
std::vector<std::string> ComponentConfig::unread() const {
  std::vector<std::string> out;
  if (!j_.is_object()) return out;
  for (auto it = j_.begin(); it != j_.end(); ++it)
    if (!read_.count(it.key())) out.push_back(it.key());
  return out;
}

// ---- LoadContext ----------------------------------------------------------------------

void Level::setActiveScene(Scene* s) { g_scene = s; }

// Looks up a reference from the object that holds it. With root set the search starts at that
// copy; without it, at the topmost ancestor of from.
GameObject* LoadContext::resolve(const std::string& name, GameObject& from) const {
  // Own tree first (the instantiated copy, or the object's root), then the whole level.
  GameObject* top = root ? root : &from;
  if (!root)
    while (top->parent()) top = top->parent();
  // findChild() leaves out the object it is called on, so the top's own name is compared first.
  if (top->name() == name) return top;
  // A name with a slash is a path and goes straight to the scene-wide lookup.
  if (name.find('/') == std::string::npos)
    if (GameObject* o = top->findChild(name)) return o;
  return scene.findPath(name);
}

// The keys build() accepts in an object description. A key handled there but absent here would
// work and still be reported as unknown, which fails the load.
static const std::set<std::string> kObjectKeys = {"name", "position", "rotation", "scale", "active", "model",
                                                  "color", "size", "renderer", "collider", "rig", "audio",
                                                  "components", "children", "use", "generate", "comment"};

// Creates one object, then its children by recursion. Null comes back only when nothing was
// created: not an object, unknown template or no name. Any later problem is reported and the
// object is kept, so one load names as many faults as it can. Components are made but not
// configured here; they wait in pending until the caller runs configureAll().
GameObject* LoadContext::build(const Json& defIn, GameObject* parent, const std::string& file, const std::string& path) {
  if (!defIn.is_object()) {
    errors.add(file, path, "expected an object description");
    return nullptr;
  }
  const Json* defp = &defIn;
  if (defIn.contains("use")) {
    const Json& u = defIn["use"];
    const Template* t = u.is_string() ? Level::findTemplate(u.get<std::string>()) : nullptr;
    if (!t) {
      errors.add(file, path, "no template named " + u.dump());
      return nullptr;
    }
    // The merge is one level deep: a key given beside "use" replaces the template's whole value.
    // With a template of scale 2 and a colour, {"use": ..., "scale": 3} gives scale 3 and the
    // template's colour, but a "children" list of its own replaces the template's children rather
    // than adding to them.
    Json merged = t->def;
    for (auto it = defIn.begin(); it != defIn.end(); ++it)
      if (it.key() != "use") merged[it.key()] = it.value();
    // pending will hold pointers into this merged description, so it has to outlive the call; as a
    // local it would be gone before configureAll().
    keep.push_back(std::move(merged));
    defp = &keep.back();
  }
  const Json& def = *defp;
  // load() names a template after its key when it has no name, so a "use" entry without a name
  // passes here with the template's.
  if (!def.contains("name") || !def["name"].is_string() || def["name"].get<std::string>().empty()) {
    errors.add(file, path.empty() ? "(object)" : path, "object without a name");
    return nullptr;
  }
  std::string name = def["name"].get<std::string>();
  // The slash-joined path identifies the object in error messages: "lamp" inside "street" becomes
  // "street/lamp".
  std::string here = path.empty() ? name : path + "/" + name;
  for (auto it = def.begin(); it != def.end(); ++it)
    if (!kObjectKeys.count(it.key())) errors.add(file, here, "unknown key \"" + it.key() + "\"");
  GameObject& o = scene.create(name, parent);
  Vec3 v;
  if (def.contains("position")) {
    if (readVec3(def["position"], v)) o.setLocalPosition(v);
    else errors.add(file, here, "position: expected [x, y, z]");
  }
  if (def.contains("rotation")) {
    if (readVec3(def["rotation"], v)) o.setLocalRotation(eulerDegrees(v.x, v.y, v.z));
    else errors.add(file, here, "rotation: expected Euler degrees [x, y, z]");
  }
  if (def.contains("scale")) {
    if (readVec3(def["scale"], v)) o.setLocalScale(v);
    else errors.add(file, here, "scale: expected [x, y, z] or a number");
  }
  if (def.contains("model")) {
    if (def["model"].is_string()) o.renderer().model = def["model"].get<std::string>();
    else errors.add(file, here, "model: expected a name");
  }
  if (def.contains("size")) {
    if (readVec3(def["size"], v)) o.renderer().size = v;
    else errors.add(file, here, "size: expected [x, y, z]");
  }
  if (def.contains("color")) {
    const Json& c = def["color"];
    if (c.is_array() && (c.size() == 3 || c.size() == 4)) {
      // A part that is not a number becomes 1, and the loop below reports it, once per colour
      // however many parts are bad. With three parts, alpha keeps the renderer's default of 1.
      for (size_t i = 0; i < c.size(); ++i) o.renderer().color[static_cast<int>(i)] = c[i].is_number() ? c[i].get<float>() : 1.0f;
      for (const Json& part : c)
        if (!part.is_number() || !limits::kUnit.contains(part.get<double>())) {
          errors.add(file, here, "color: parts must be numbers " + limits::kUnit.text());
          break;
        }
    } else {
      errors.add(file, here, "color: expected [r, g, b(, a)]");
    }
  }
  if (def.contains("renderer")) {
    if (def["renderer"].is_boolean()) o.renderer().enabled = def["renderer"].get<bool>();
    else errors.add(file, here, "renderer: expected true or false");
  }
  if (def.contains("collider")) {
    const Json& c = def["collider"];
    BoxCollider& bc = o.addCollider();
    if (!c.is_object()) {
      errors.add(file, here, "collider: expected {center, size, trigger, subject, enabled}");
    } else {
      for (auto it = c.begin(); it != c.end(); ++it) {
        const std::string& k = it.key();
        if (k == "center" || k == "size") {
          if (!readVec3(it.value(), v)) errors.add(file, here, "collider." + k + ": expected [x, y, z]");
          else (k == "center" ? bc.center : bc.size) = v;
        } else if (k == "trigger" || k == "subject" || k == "enabled") {
          if (!it.value().is_boolean()) errors.add(file, here, "collider." + k + ": expected true or false");
          else (k == "trigger" ? bc.isTrigger : k == "subject" ? bc.subject : bc.enabled) = it.value().get<bool>();
        } else {
          errors.add(file, here, "collider: unknown key \"" + k + "\"");
        }
      }
      if (bc.size.x < 0 || bc.size.y < 0 || bc.size.z < 0) errors.add(file, here, "collider.size: negative");
    }
    // The position was first applied before this object had a collider. Writing the same value
    // again repeats that step now that there is one.
    o.setLocalPosition(o.localPosition());  // queue the collider for the broad phase
  }
  if (def.contains("rig")) {
    const Json& r = def["rig"];
    // The rigs come from loadClips(), so the clips must be loaded before a level or each rig in it
    // is reported as missing.
    if (!r.is_string() || !ClipLibrary::rigs().count(r.get<std::string>()))
      errors.add(file, here, "rig: no clip set named " + r.dump());
    else {
      AnimationPlayer& anim = o.addAnimation();
      anim.rig = r.get<std::string>();
      anim.prepareSpeeds();
    }
  }
  if (def.contains("audio")) {
    const Json& a = def["audio"];
    AudioSource& s = o.addAudio();
    if (a.is_object()) {
      if (a.contains("clip") && a["clip"].is_string()) s.clip = a["clip"].get<std::string>();
      if (a.contains("loop") && a["loop"].is_boolean()) s.loop = a["loop"].get<bool>();
      if (a.contains("volume") && a["volume"].is_number()) s.volume = a["volume"].get<float>();
      if (a.contains("volume") && (!a["volume"].is_number() || !limits::kUnit.contains(a["volume"].get<double>())))
        errors.add(file, here, "audio.volume: must be a number " + limits::kUnit.text());
    } else if (!a.is_boolean()) {
      errors.add(file, here, "audio: expected true or {clip, loop, volume}");
    }
  }
  if (def.contains("components")) {
    const Json& cs = def["components"];
    if (!cs.is_array()) {
      errors.add(file, here, "components: expected a list");
    } else {
      for (const Json& c : cs) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
          errors.add(file, here, "component without a \"type\"");
          continue;
        }
        std::string type = c["type"].get<std::string>();
        auto comp = Registry::make(type);
        if (!comp) {
          errors.add(file, here, "unknown component type \"" + type + "\"");
          continue;
        }
        Component& added = scene.add(o, std::move(comp), type);
        // Only a pointer to the settings is queued. The order is build order, so an object's
        // components are configured in list order and before those of its children. The entry text
        // reads like "street/lamp#Type", and the getters append ".key" to it.
        pending.push_back(Pending{&added, &c, file, here + "#" + type});
      }
    }
  }
  if (def.contains("children")) {
    const Json& ch = def["children"];
    if (!ch.is_array()) errors.add(file, here, "children: expected a list");
    else
      for (const Json& c : ch) build(c, &o, file, here);
  }
  if (def.contains("generate")) {
    const Json& g = def["generate"];
    std::string kind = g.is_object() && g.contains("kind") && g["kind"].is_string() ? g["kind"].get<std::string>() : "";
    // A generator is found by the kind it was registered under. It runs once the listed children
    // exist and receives this context, so what it builds through it joins the same pending queue.
    auto it = Level::generators().find(kind);
    if (it == Level::generators().end()) errors.add(file, here, "generate: unknown kind \"" + kind + "\"");
    else it->second(*this, o, g, file, here);
  }
  // Applied last, when components, children and generated objects are in place, so the switch acts
  // on the finished object.
  if (def.contains("active")) {
    if (def["active"].is_boolean()) o.setActive(def["active"].get<bool>());
    else errors.add(file, here, "active: expected true or false");
  }
  return &o;
}

void LoadContext::configureAll() {
  // Configure after every object exists, so references resolve regardless of order. Settings
  // are kept alive by the caller (level files or templates) until this returns.
  for (const Pending& p : pending) {
    // The config refers back to this context, so its errors go to the same list and its references
    // are resolved with this root.
    ComponentConfig cfg(*p.settings, p.file, p.entry, *this, p.comp->gameObject());
    p.comp->configure(cfg);
    // Whatever configure() did not ask for counts as a misspelt or unsupported setting. A
    // component therefore has to read each key it supports, even one it ignores in some mode, or a
    // correct file fails to load.
    for (const std::string& k : cfg.unread()) errors.add(p.file, p.entry, "unknown setting \"" + k + "\"");
  }
  pending.clear();
}

// ---- Level -------------------------------------------------------------------------------

std::map<std::string, Generator>& Level::generators() {
  // Created on first use, so a generator registered during static initialisation finds the map
  // ready, whatever order the source files are initialised in.
  static std::map<std::string, Generator> g;
  return g;
}
void Level::registerGenerator(const std::string& kind, Generator g) { generators()[kind] = std::move(g); }

std::map<std::string, Template>& Level::templates() {
  static std::map<std::string, Template> t;
  return t;
}

// The pointer leads into the map and stays good while other templates are added, but load() clears
// the map, so it must not be kept from one level to the next.
const Template* Level::findTemplate(const std::string& name) {
  auto it = templates().find(name);
  return it == templates().end() ? nullptr : &it->second;
}

std::string Level::dataDir() { return g_dataDir; }
void Level::setDataDir(const std::string& d) { g_dataDir = d; }

// An index with no file gives an empty name, which load() reports as "no such level".
std::string Level::fileFor(int index) {
  switch (index) {
    case 0: return "levels/start.json";
    case 1: return "levels/game.json";
    default: return "";
  }
}

// Errors here carry the path as passed in, folder included, while the later content checks name
// the file relative to the data folder.
bool Level::readJson(const std::string& path, Json& out, LoadErrors& errors) {
  std::string text, why;
  switch (readTextFile(path, text, why)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: errors.add(path, "(file)", "cannot be read"); return false;
    case ReadResult::Failed: errors.add(path, "(file)", why); return false;
  }
  if (!parseJson(text, out, why)) {
    errors.add(path, "(file)", why);
    return false;
  }
  return true;
}

bool Level::loadClips(const std::string& dir, LoadErrors& errors) {
  // The clip library is emptied first, so a reload does not report the old clips as defined twice.
  ClipLibrary::clear();
  // Every file under clips/ holds clip sets by rig name.
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads report through ec instead of throwing. A failure ends the loop and is
  // told apart from an empty folder below.
  for (std::filesystem::directory_iterator it(dir + "/clips", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back("clips/" + it->path().filename().string());
  // Directory order is unspecified. Sorting makes the order of errors, and which of two equal clip
  // names wins, the same on every machine.
  std::sort(files.begin(), files.end());
  // A folder that cannot be listed (out of open files, no permission) is not an empty one.
  if (ec) errors.add("clips/", "(folder)", "cannot be read: " + systemReason(ec.value()));
  else if (files.empty()) errors.add("clips/", "(folder)", "no clip files");
  for (const auto& f : files) loadClipFile(dir, f, errors);
  // Looks at the whole list, so an error already in it when the call began also makes the result
  // false.
  return errors.empty();
}

// Reads one file of clip sets. A clip with a bad length is reported and skipped, and the rest of
// the file is still read.
void Level::loadClipFile(const std::string& dir, const std::string& file, LoadErrors& errors) {
  Json j;
  if (!readJson(dir + "/" + file, j, errors)) return;
  checkDataNumbers(j, file, errors);
  if (!j.is_object()) {
    errors.add(file, "(file)", "expected {rig: {clip: {...}}}");
    return;
  }
  for (auto r = j.begin(); r != j.end(); ++r) {
    if (!r.value().is_object()) {
      errors.add(file, r.key(), "expected a set of clips");
      continue;
    }
    // Creates the set or reuses it, so several files can add clips to one rig.
    auto& rig = ClipLibrary::rigs()[r.key()];
    for (auto c = r.value().begin(); c != r.value().end(); ++c) {
      std::string entry = r.key() + "." + c.key();
      const Json& d = c.value();
      Clip clip;
      clip.name = c.key();
      if (!d.is_object() || !d.contains("length") || !d["length"].is_number() || d["length"].get<double>() <= 0) {
        errors.add(file, entry, "needs a positive \"length\" in seconds");
        continue;
      }
      // The track check steps through the character's moves frame by frame.
      static const std::set<std::string> kMoves = {"jump", "jump_rotate", "roll", "punch"};
      // The tighter choice depends on both names: "jump" of the rig "player" is held to the move
      // range, "jump" of another rig to the general one.
      const DataRange range = r.key() == "player" && kMoves.count(c.key()) ? limits::kMoveClipLength : limits::kClipLength;
      if (!range.contains(d["length"].get<double>())) {
        errors.add(file, entry + ".length", "must be " + range.text() + " seconds");
        continue;
      }
      clip.length = d["length"].get<float>();
      if (d.contains("loop")) {
        if (!d["loop"].is_boolean()) errors.add(file, entry, "loop: expected true or false");
        else clip.loop = d["loop"].get<bool>();
      }
      if (d.contains("y")) {
        const Json& y = d["y"];
        bool ok = y.is_array();
        // Starting below zero lets a first key at time 0 pass the order test.
        float last = -1;
        if (ok)
          for (const Json& k : y) {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number()) { ok = false; break; }
            Keyframe kf{k[0].get<float>(), k[1].get<float>()};
            // Equal times are allowed, so a value can jump: 0, 0.5, 0.5 passes and 0.5, 0.4 does
            // not. The 1e-4 lets a key sit a hair past the end: with length 0.5, a key at 0.50005
            // passes and one at 0.501 fails.
            if (kf.t < last || kf.t < 0 || kf.t > clip.length + 1e-4f) { ok = false; break; }
            last = kf.t;
            clip.y.push_back(kf);
          }
        if (!ok) errors.add(file, entry, "y: expected [[time, value], ...] with times rising within the clip");
      }
      for (auto k = d.begin(); k != d.end(); ++k)
        if (k.key() != "length" && k.key() != "loop" && k.key() != "y" && k.key() != "comment")
          errors.add(file, entry, "unknown key \"" + k.key() + "\"");
      // Tested before the assignment below, which would create the entry. A duplicate is reported
      // and the later clip takes the place of the earlier one.
      if (rig.count(clip.name)) errors.add(file, entry, "defined twice");
      rig[clip.name] = std::move(clip);
    }
  }
}

namespace {
struct FileSet {
  std::vector<std::pair<std::string, Json>> files;  // in include order
};

// Collects a file and, depth first, the files it includes, each including file ahead of the ones
// it names. Include names are relative to dir, not to the file that names them.
void gather(const std::string& dir, const std::string& file, FileSet& set, LoadErrors& errors, int depth) {
  // The level file has depth 0, so includes may nest eight deep and the ninth is refused.
  if (depth > 8) {
    errors.add(file, "include", "includes nest too deep");
    return;
  }
  // A file reached by two routes is taken once. Names are compared as written.
  for (const auto& f : set.files)
    if (f.first == file) return;
  Json j;
  if (!Level::readJson(dir + "/" + file, j, errors)) return;
  // Reported, not fatal here: loading goes on to name the file's other problems.
  checkDataNumbers(j, file, errors);
  if (!j.is_object()) {
    errors.add(file, "(file)", "expected {\"objects\": [...], \"templates\": {...}, \"include\": [...]}");
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "objects" && it.key() != "templates" && it.key() != "include" && it.key() != "comment")
      errors.add(file, it.key(), "unknown top-level key");
  // Listed before its includes are followed, which ends a cycle: if a includes b and b includes a,
  // the second visit to a returns at once. The list gets a copy, and the walk below uses the local
  // j, because the recursion can grow the vector and move its elements.
  set.files.emplace_back(file, j);
  if (j.contains("include")) {
    if (!j["include"].is_array()) {
      errors.add(file, "include", "expected a list of files");
    } else {
      Json inc = j["include"];
      for (const Json& f : inc)
        if (f.is_string()) gather(dir, f.get<std::string>(), set, errors, depth + 1);
        else errors.add(file, "include", "expected file names");
    }
  }
}
}  // namespace

// Fills scene from level index. The steps have a fixed order: gather files, register templates,
// build objects, configure components, then try out each template.
bool Level::load(const std::string& dir, int index, Scene& scene, LoadErrors& errors) {
  // Only the address is kept, so the scene must stay alive until another load or setActiveScene()
  // replaces it.
  g_scene = &scene;
  templates().clear();
  std::string file = fileFor(index);
  if (file.empty()) {
    errors.add("(levels)", std::to_string(index), "no such level");
    return false;
  }
  FileSet set;
  gather(dir, file, set, errors, 0);
  // All files' templates are registered before any object is built, so an object may use a
  // template from a file that comes later in the list.
  for (auto& [name, j] : set.files) {
    if (!j.contains("templates")) continue;
    if (!j["templates"].is_object()) {
      errors.add(name, "templates", "expected {name: object}");
      continue;
    }
    for (auto it = j["templates"].begin(); it != j["templates"].end(); ++it) {
      // A repeated name is an error, yet the later definition still replaces the earlier so that
      // loading can go on.
      if (templates().count(it.key())) errors.add(name, "templates." + it.key(), "defined twice");
      Json def = it.value();
      if (def.is_object() && !def.contains("name")) def["name"] = it.key();
      templates()[it.key()] = Template{it.key(), name, def};
    }
  }
  // root is not set for a level: each reference is searched from the top of its own object's tree,
  // then through the whole level.
  LoadContext ctx(scene, errors);
  ctx.templates = &templates();
  // Taken by reference on purpose: pending keeps pointers into these descriptions, and a per-loop
  // copy would be destroyed before configureAll() reads them.
  for (auto& [name, j] : set.files) {
    if (!j.contains("objects")) continue;
    if (!j["objects"].is_array()) {
      errors.add(name, "objects", "expected a list");
      continue;
    }
    for (const Json& o : j["objects"]) ctx.build(o, nullptr, name, "");
  }
  ctx.configureAll();
  // Templates are checked by building a throw-away copy of each, so errors show at load.
  {
    // The trial copies get a scene of their own, gone at the end of this block, and an error list
    // of their own, so that it can be filtered before joining the level's.
    Scene scratch;
    LoadErrors terr;
    for (auto& [tname, t] : templates()) {
      // A fresh context for each template, because root differs: references inside a copy have to
      // be looked up in that copy.
      LoadContext tctx(scratch, terr);
      tctx.templates = &templates();
      GameObject* r = tctx.build(t.def, nullptr, t.file, "templates." + tname);
      tctx.root = r;
      tctx.configureAll();
    }
    // References from a template to level objects resolve only at instantiation; keep only
    // the problems that are not about such references.
    for (const std::string& e : terr.list)
      if (e.find("no object named") == std::string::npos) errors.list.push_back(e);
  }
  return errors.empty();
}

// Places a copy of t in the active scene at a world position and rotation. A prewarmed spare is
// used if there is one, and only otherwise is the JSON walked. Null means no active scene or a
// template that could not be built.
GameObject* Level::instantiate(const Template& t, const Vec3& position, const Quat& rotation, GameObject* parent) {
  if (!g_scene) return nullptr;
  // Spares are looked up by the template's address, so callers must pass the same Template that
  // was prewarmed, not a copy of it.
  GameObject* spare = g_scene->takeSpare(&t);
  if (!spare) spare = g_scene->takeTreeSpare(&t);
  if (GameObject* o = spare) {
    o->setPosition(position);
    o->setRotation(rotation);
    // The world pose is set first and kept while parenting. Under an unrotated, unscaled parent at
    // x = 10, a position of x = 12 ends as local x = 2.
    if (parent) o->setParent(parent, true);
    g_scene->setUpNew();
    return o;
  }
  LoadErrors errors;
  LoadContext ctx(*g_scene, errors);
  ctx.templates = &templates();
  GameObject* o = ctx.build(t.def, nullptr, t.file, "templates." + t.name);
  if (!o) {
    for (const auto& e : errors.list) Log::line(e);
    return nullptr;
  }
  o->setPosition(position);
  o->setRotation(rotation);
  if (parent) o->setParent(parent, true);
  // Needed because the copy may already have a parent: without root, resolve() would climb to the
  // top of that tree and could find a part of the same name in a sibling copy.
  ctx.root = o;
  ctx.configureAll();
  // Errors do not stop play: they are logged and the copy is still returned.
  for (const auto& e : errors.list) Log::line(e);
  // Comes after configureAll(), so what is set up here already has its settings and references.
  g_scene->setUpNew();
  return o;
}

// One copy of a template built and configured as an instantiation would, its load errors logged.
static GameObject* buildSpare(Scene& scene, const Template& t) {
  LoadErrors errors;
  LoadContext ctx(scene, errors);
  ctx.templates = &Level::templates();
  // The copy is left without a pose or parent; instantiate() supplies them when it takes the
  // spare.
  GameObject* o = ctx.build(t.def, nullptr, t.file, "templates." + t.name);
  if (o) {
    ctx.root = o;
    ctx.configureAll();
  }
  for (const auto& e : errors.list) Log::line(e);
  return o;
}

// Builds up to count copies ahead of play and hands each to the scene as a spare of t, for
// instantiate() to take later.
void Level::prewarm(const Template& t, size_t count) {
  if (!g_scene) return;
  Scene& scene = *g_scene;
  scene.beginSpares();
  for (size_t i = 0; i < count; ++i) {
    GameObject* o = buildSpare(scene, t);
    // The same description would fail again, so the loop stops. It breaks rather than returns
    // because endSpares() must still close what beginSpares() opened; prewarmTrees() does the
    // same.
    if (!o) break;
    scene.keepSpare(&t, o);
  }
  scene.endSpares(count);
}

// Like prewarm(), but each spare is a whole tree, recorded by where its objects and components
// begin in the scene.
void Level::prewarmTrees(const Template& t, size_t count) {
  if (!g_scene) return;
  Scene& scene = *g_scene;
  scene.beginSpares();
  size_t objects = 0;
  for (size_t i = 0; i < count; ++i) {
    // Counts taken just before the build mark the start of this copy. They must be read again for
    // each copy, as every build moves them on.
    const size_t objectsFrom = scene.objectCount(), componentsFrom = scene.componentCount();
    GameObject* o = buildSpare(scene, t);
    if (!o) break;
    // Adds the objects this copy brought, children included: 100 before and 112 after adds 12, so
    // two such copies pass 24 to endSpares().
    objects += scene.objectCount() - objectsFrom;
    scene.keepTreeSpare(&t, objectsFrom, componentsFrom);
  }
  scene.endSpares(objects);
}

}  // namespace engine
