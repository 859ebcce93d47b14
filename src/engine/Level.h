#pragma once
// Levels and object templates from the game data (JSON files under data/). Loading checks
// everything and reports each problem with its file, entry and reason; a level with any
// problem is not started.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/DataLimits.h"
#include "engine/Math.h"
#include "engine/Scene.h"

namespace engine {

using Json = nlohmann::json;

struct Template {
  std::string name;
  std::string file;
  Json def;
};

// Collected load problems: "file: entry: reason".
struct LoadErrors {
  std::vector<std::string> list;
  void add(const std::string& file, const std::string& entry, const std::string& reason) {
    list.push_back(file + ": " + entry + ": " + reason);
  }
  bool empty() const { return list.empty(); }
  std::string joined() const;
};

class LoadContext;

// A component's settings from the data, with typed access. Every key the component does not
// read is reported as unknown, so a misspelt setting is caught at load.
class ComponentConfig {
 public:
  ComponentConfig(const Json& j, std::string file, std::string entry, LoadContext& ctx, GameObject& owner);
  bool has(const std::string& key) const;
  double num(const std::string& key, double def) const;
  int integer(const std::string& key, int def) const;
  // As above, and a value outside `range` is an error (the default stays).
  double num(const std::string& key, double def, const DataRange& range) const;
  int integer(const std::string& key, int def, const DataRange& range) const;
  bool flag(const std::string& key, bool def) const;
  std::string str(const std::string& key, const std::string& def) const;
  Vec3 vec3(const std::string& key, const Vec3& def) const;
  glm::vec4 color(const std::string& key, const glm::vec4& def) const;
  std::vector<double> nums(const std::string& key) const;
  std::vector<std::string> strs(const std::string& key) const;
  // References: objects by name or "a/b" path (searched in the object's own tree first),
  // templates by name. A missing reference is an error unless optional.
  GameObject* object(const std::string& key, bool optional = false) const;
  std::vector<GameObject*> objects(const std::string& key) const;
  const Template* templ(const std::string& key, bool optional = false) const;
  const Json* raw(const std::string& key) const;
  void error(const std::string& reason) const;
  void error(const std::string& key, const std::string& reason) const;
  GameObject& owner() const { return owner_; }
  // Keys present but never read.
  std::vector<std::string> unread() const;

 private:
  const Json& j_;
  std::string file_, entry_;
  LoadContext& ctx_;
  GameObject& owner_;
  mutable std::set<std::string> read_;
};

// Builds objects from data; also used for instantiation during play.
class LoadContext {
 public:
  LoadContext(Scene& scene, LoadErrors& errors) : scene(scene), errors(errors) {}
  Scene& scene;
  LoadErrors& errors;
  std::map<std::string, Template>* templates = nullptr;
  GameObject* root = nullptr;  // the tree being instantiated, searched first for references
  struct Pending {
    Component* comp;
    const Json* settings;
    std::string file, entry;
  };
  std::vector<Pending> pending;
  std::deque<Json> keep;  // merged template uses, alive until configureAll()
  GameObject* build(const Json& def, GameObject* parent, const std::string& file, const std::string& path);
  void configureAll();
  GameObject* resolve(const std::string& name, GameObject& from) const;
};

// Expands a data entry {"generate": {"kind": K, ...}} into objects under parent.
using Generator = std::function<void(LoadContext& ctx, GameObject& parent, const Json& desc, const std::string& file,
                                     const std::string& entry)>;

class Level {
 public:
  static void registerGenerator(const std::string& kind, Generator g);
  static std::map<std::string, Generator>& generators();

  // Level 0: the start level, level 1: the game level.
  static std::string fileFor(int index);
  // Load every file of the level into scene (objects, templates, components configured);
  // components are not set up. Returns false and fills errors on any problem.
  static bool load(const std::string& dataDir, int index, Scene& scene, LoadErrors& errors);
  // Clip sets (rig -> clips) from every data/clips/*.json.
  static bool loadClips(const std::string& dataDir, LoadErrors& errors);
  static void loadClipFile(const std::string& dataDir, const std::string& file, LoadErrors& errors);

  // Template instantiation during play: builds, configures and sets up the copy.
  static GameObject* instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                                 GameObject* parent = nullptr);
  // Builds `count` spare copies of the template now (while the level loads), which later
  // instantiations take instead of building; see Scene::keepSpare.
  static void prewarm(const Template& t, size_t count);
  // The same for a template with children, clips or sound: each spare is taken once.
  static void prewarmTrees(const Template& t, size_t count);
  static const Template* findTemplate(const std::string& name);
  static std::map<std::string, Template>& templates();
  static bool readJson(const std::string& path, Json& out, LoadErrors& errors);
  static std::string dataDir();
  static void setActiveScene(Scene* s);
  static void setDataDir(const std::string& d);
};

}  // namespace engine
