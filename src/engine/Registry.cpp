/*
 * Holds the tables that the registration macros fill during static initialisation. Each is a
 * function-local static, built on first use, so registrations work whatever order the source files
 * initialise in. make and resetAll read them later.
 */
#include "engine/Registry.h"

#include "engine/Audio.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"

namespace engine {

std::map<std::string, Registry::Factory>& Registry::components() {
  static std::map<std::string, Factory> m;
  return m;
}
std::map<std::string, FieldAccess>& Registry::fields() {
  static std::map<std::string, FieldAccess> m;
  return m;
}
std::map<std::string, std::function<void()>>& Registry::operations() {
  static std::map<std::string, std::function<void()>> m;
  return m;
}
std::vector<std::function<void()>>& Registry::resets() {
  static std::vector<std::function<void()>> v;
  return v;
}

void Registry::resetAll() {
  Routines::resetStatics();
  Time::resetStatics();
  Random::resetStatics();
  Input::resetStatics();
  AudioListener::resetStatics();
  UIFocus::resetStatics();
  Overlay::resetStatics();
  // Runs in registration order; registered fields get back the copy taken when they were
  // registered.
  for (auto& r : resets()) r();
}

std::unique_ptr<Component> Registry::make(const std::string& type) {
  auto it = components().find(type);
  // Uses find because operator[] would insert an empty factory for an unknown type, and calling
  // that throws.
  if (it == components().end()) return nullptr;
  return it->second();
}

}  // namespace engine
