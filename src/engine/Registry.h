#pragma once
// Name-based access to the game: component factories (for the level loader), traceable
// fields and callable operations (for the simulator), and the program-start values of every
// class-wide field (so that each test boots a fresh game in one process).
//
// In a component's .cpp:
//   VELMORA_COMPONENT(PlayerController);
//   VELMORA_STATIC(PlayerController, lane);            // traceable + restored at boot
//   VELMORA_LIVE(PlayerController, playerController, tempLaneX);  // instance field of the live one
//   VELMORA_OP(PlayerController, playerController, PlayerJump);   // `call PlayerController.PlayerJump`
//   VELMORA_CONST(UpgradeManager, MAX_UPGRADE);                    // a constant, traced only
//   VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, buyButton);  // object traced as on/off
#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"

namespace engine {

using Json = nlohmann::json;

// Enum names: specialise for each traced enum.
template <class E>
struct EnumNames {
  static constexpr bool known = false;
};
#define VELMORA_ENUM_NAMES(E, ...)                                      \
  template <>                                                           \
  struct engine::EnumNames<E> {                                         \
    static constexpr bool known = true;                                 \
    static const std::vector<std::string>& names() {                    \
      static const std::vector<std::string> n{__VA_ARGS__};             \
      return n;                                                         \
    }                                                                   \
  }

class UILabel;
std::string labelText(const UILabel* l);

// JSON view of a traced value. Objects and components appear by their object names.
template <class T>
Json traceValue(const T& v);

namespace detail {
template <class T>
struct IsSeq : std::false_type {};
template <class T, class A>
struct IsSeq<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct IsSeq<std::deque<T, A>> : std::true_type {};
template <class T, class A>
struct IsSeq<std::list<T, A>> : std::true_type {};
}  // namespace detail

template <class T>
Json traceValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (EnumNames<T>::known) {
      auto i = static_cast<size_t>(v);
      const auto& n = EnumNames<T>::names();
      return i < n.size() ? Json(n[i]) : Json(static_cast<long long>(v));
    } else {
      return static_cast<long long>(v);
    }
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, Vec3> || std::is_same_v<T, glm::vec3>) {
    return Json::array({v.x, v.y, v.z});
  } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::dvec2>) {
    return Json::array({v.x, v.y});
  } else if constexpr (std::is_same_v<T, Quat>) {
    Vec3 e = eulerAnglesDegrees(v);
    return Json::array({e.x, e.y, e.z});
  } else if constexpr (requires { v.get(); v.use_count(); }) {  // a shared handle: is it there
    return v != nullptr;
  } else if constexpr (std::is_pointer_v<T>) {
    using P = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (!v) return nullptr;
    if constexpr (std::is_same_v<P, UILabel>) {
      return labelText(v);
    } else if constexpr (std::is_same_v<P, GameObject>) {
      return v->name();
    } else if constexpr (std::is_base_of_v<Component, P>) {
      return v->gameObject().name();
    } else {
      return true;
    }
  } else if constexpr (detail::IsSeq<T>::value) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(traceValue(e));
    return a;
  } else if constexpr (requires { v.size(); v[0]; }) {  // std::array
    Json a = Json::array();
    for (const auto& e : v) a.push_back(traceValue(e));
    return a;
  } else {
    return nullptr;
  }
}

// Parse a script value into a traced field; false with a reason when it does not fit.
template <class T>
bool parseValue(const std::string& s, T& out, std::string& err);

// The JSON text of a traced value appended straight to out, as Json::dump() writes it, for the
// kinds traced every frame (flags, numbers, enums, vectors): no Json is built and nothing is
// allocated once out has room. False for the other kinds.
template <class T>
bool appendTraceText(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (EnumNames<T>::known) {
      auto i = static_cast<size_t>(v);
      const auto& n = EnumNames<T>::names();
      if (i < n.size()) {
        for (char c : n[i])
          if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) return false;
        out += '"';
        out += n[i];
        out += '"';
        return true;
      }
    }
    return appendTraceText(out, static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<T>) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, r.ptr);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    const double d = static_cast<double>(v);
    if (!std::isfinite(d)) {
      out += "null";
      return true;
    }
    char b[64];
    char* e = nlohmann::detail::to_chars(b, b + sizeof b, d);
    out.append(b, e);
    return true;
  } else if constexpr (std::is_same_v<T, Vec3> || std::is_same_v<T, glm::vec3>) {
    out += '[';
    appendTraceText(out, v.x);
    out += ',';
    appendTraceText(out, v.y);
    out += ',';
    appendTraceText(out, v.z);
    out += ']';
    return true;
  } else {
    return false;
  }
}

struct FieldAccess {
  std::function<Json()> get;
  std::function<bool(const std::string&, std::string&)> set;
  // Whether a value would be accepted, without setting it (a script is checked when read).
  std::function<bool(const std::string&, std::string&)> check;
  // Optional: appends the value's JSON text (the same as get().dump()) without a Json.
  std::function<void(std::string&)> append;
  void appendTo(std::string& out) const {
    if (append) append(out);
    else out += get().dump();
  }
};

// A check that parses the value into a scratch T.
template <class T>
std::function<bool(const std::string&, std::string&)> valueCheck() {
  if constexpr (std::is_default_constructible_v<T> && std::is_copy_assignable_v<T>) {
    return [](const std::string& s, std::string& err) {
      T scratch{};
      return parseValue(s, scratch, err);
    };
  } else {
    return {};
  }
}

class Registry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static std::map<std::string, Factory>& components();
  static std::map<std::string, FieldAccess>& fields();
  static std::map<std::string, std::function<void()>>& operations();
  static std::vector<std::function<void()>>& resets();
  // Restore every registered class-wide field (and engine static) to its program-start value.
  static void resetAll();
  static std::unique_ptr<Component> make(const std::string& type);

  template <class T>
  static bool registerStatic(const std::string& name, T* field) {
    T initial = *field;  // captured before main(): the program-start value
    resets().push_back([field, initial] { *field = initial; });
    if constexpr (std::is_copy_assignable_v<T>) {
      fields()[name] = FieldAccess{[field] { return traceValue(*field); },
                                   [field](const std::string& s, std::string& err) { return parseValue(s, *field, err); },
                                   valueCheck<T>(),
                                   [field](std::string& out) {
                                     if (!appendTraceText(out, *field)) out += traceValue(*field).dump();
                                   }};
    }
    return true;
  }
  // Reset only (for internal class-wide state that is not traced).
  template <class T>
  static bool registerReset(T* field) {
    T initial = *field;
    resets().push_back([field, initial] { *field = initial; });
    return true;
  }
  template <class C, class T>
  static bool registerLive(const std::string& name, C** live, T C::*member) {
    fields()[name] = FieldAccess{[live, member]() -> Json { return *live ? traceValue((*live)->*member) : Json(nullptr); },
                                 [live, member](const std::string& s, std::string& err) {
                                   if (!*live) {
                                     err = "no live instance";
                                     return false;
                                   }
                                   return parseValue(s, (*live)->*member, err);
                                 },
                                 valueCheck<T>(),
                                 [live, member](std::string& out) {
                                   if (!*live) out += "null";
                                   else if (!appendTraceText(out, (*live)->*member)) out += traceValue((*live)->*member).dump();
                                 }};
    return true;
  }
  // A class constant: traceable, never set.
  template <class T>
  static bool registerConst(const std::string& name, const T* value) {
    fields()[name] = FieldAccess{[value] { return traceValue(*value); }, [](const std::string&, std::string& err) {
                                   err = "a constant cannot be set";
                                   return false;
                                 }};
    return true;
  }
  // A read-only view of the live instance (null while there is none).
  template <class C, class F>
  static bool registerLiveView(const std::string& name, C** live, F view) {
    fields()[name] = FieldAccess{[live, view]() -> Json { return *live ? view(**live) : Json(nullptr); },
                                 [](const std::string&, std::string& err) {
                                   err = "this field cannot be set from a script";
                                   return false;
                                 }};
    return true;
  }
  // Objects a page switches on and off (highlights, buttons, marks, portraits): traced as
  // whether each is on, so that a trace tells a greyed button from a live one.
  template <class C, class T>
  static bool registerShown(const std::string& name, C** live, T C::*member) {
    return registerLiveView(name, live, [member](const C& c) { return shownValue(c.*member); });
  }
  static Json shownValue(const GameObject* o) { return o ? Json(o->activeSelf()) : Json(nullptr); }
  template <class Seq>
    requires requires(const Seq& s) { s.begin(); s.end(); }
  static Json shownValue(const Seq& objects) {
    Json a = Json::array();
    for (const GameObject* o : objects) a.push_back(shownValue(o));
    return a;
  }
  static bool registerOp(const std::string& name, std::function<void()> fn) {
    operations()[name] = std::move(fn);
    return true;
  }
  static bool registerComponent(const std::string& name, Factory f) {
    components()[name] = std::move(f);
    return true;
  }
};

template <class T>
bool parseValue(const std::string& s, T& out, std::string& err) {
  try {
    if constexpr (std::is_same_v<T, bool>) {
      if (s == "true" || s == "1") out = true;
      else if (s == "false" || s == "0") out = false;
      else { err = "expected true or false"; return false; }
      return true;
    } else if constexpr (std::is_enum_v<T>) {
      if constexpr (EnumNames<T>::known) {
        const auto& n = EnumNames<T>::names();
        for (size_t i = 0; i < n.size(); ++i)
          if (n[i] == s) { out = static_cast<T>(i); return true; }
      }
      size_t pos = 0;
      long v = std::stol(s, &pos);
      if (pos != s.size()) { err = "unknown enum value"; return false; }
      if constexpr (EnumNames<T>::known) {
        if (v < 0 || v >= static_cast<long>(EnumNames<T>::names().size())) { err = "unknown enum value"; return false; }
      }
      out = static_cast<T>(v);
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      size_t pos = 0;
      long long v = std::stoll(s, &pos);
      if (pos != s.size()) { err = "expected an integer"; return false; }
      if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max()))) {
        err = "outside the field's range " + std::to_string(std::numeric_limits<T>::min()) + " to " +
              std::to_string(std::numeric_limits<T>::max());
        return false;
      }
      out = static_cast<T>(v);
      return true;
    } else if constexpr (std::is_floating_point_v<T>) {
      size_t pos = 0;
      double v = std::stod(s, &pos);
      if (pos != s.size()) { err = "expected a number"; return false; }
      if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
        err = "expected a finite number within the field's range";
        return false;
      }
      out = static_cast<T>(v);
      return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = s;
      return true;
    } else if constexpr (std::is_same_v<T, Vec3> || std::is_same_v<T, glm::vec3>) {
      double x, y, z;
      char c1, c2;
      if (std::sscanf(s.c_str(), "%lf%c%lf%c%lf", &x, &c1, &y, &c2, &z) != 5) { err = "expected x,y,z"; return false; }
      for (double c : {x, y, z})
        if (!std::isfinite(c) || std::abs(c) > static_cast<double>(std::numeric_limits<float>::max())) {
          err = "expected finite x,y,z";
          return false;
        }
      out = T(x, y, z);
      return true;
    } else {
      err = "this field cannot be set from a script";
      return false;
    }
  } catch (const std::exception&) {
    err = "not a number";
    return false;
  }
}

#define VELMORA_CAT2(a, b) a##b
#define VELMORA_CAT(a, b) VELMORA_CAT2(a, b)
#define VELMORA_COMPONENT(C)                                                                 \
  static const bool VELMORA_CAT(velmora_comp_, __LINE__) = ::engine::Registry::registerComponent( \
      #C, [] { return std::unique_ptr<::engine::Component>(new C()); })
#define VELMORA_STATIC(C, f) \
  static const bool VELMORA_CAT(velmora_static_, __LINE__) = ::engine::Registry::registerStatic(#C "." #f, &C::f)
#define VELMORA_LIVE(C, live, f)                                                       \
  static const bool VELMORA_CAT(velmora_live_, __LINE__) = ::engine::Registry::registerLive( \
      #C "." #f, &C::live, &C::f)
#define VELMORA_OP(C, live, op)                                                      \
  static const bool VELMORA_CAT(velmora_op_, __LINE__) = ::engine::Registry::registerOp( \
      #C "." #op, [] {                                                                \
        if (C::live) C::live->op();                                                   \
      })
#define VELMORA_CONST(C, f) \
  static const bool VELMORA_CAT(velmora_const_, __LINE__) = ::engine::Registry::registerConst(#C "." #f, &C::f)
#define VELMORA_SHOWN(C, live, f)                                                       \
  static const bool VELMORA_CAT(velmora_shown_, __LINE__) = ::engine::Registry::registerShown( \
      #C "." #f, &C::live, &C::f)
#define VELMORA_STATIC_OP(C, op) \
  static const bool VELMORA_CAT(velmora_sop_, __LINE__) = ::engine::Registry::registerOp(#C "." #op, [] { C::op(); })

}  // namespace engine
