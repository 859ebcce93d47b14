#include "engine/DataLimits.h"

#include <cmath>
#include <cstdio>

#include "engine/Level.h"

namespace engine {

namespace {

std::string number(double v) {
  char b[32];
  if (std::isfinite(v) && std::abs(v) < 1e15 && v == std::floor(v)) std::snprintf(b, sizeof b, "%.0f", v);
  else std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Names an array element by the "name" it carries, when it has one: easier to find in the file.
std::string elementPath(const std::string& path, size_t i, const nlohmann::json& e) {
  std::string p = path + "[" + std::to_string(i) + "]";
  if (e.is_object()) {
    auto n = e.find("name");
    if (n != e.end() && n->is_string()) p += "(" + n->get<std::string>() + ")";
  }
  return p;
}

void walk(const nlohmann::json& j, const std::string& path, const std::string& file, LoadErrors& errors, int& bad,
          int depth = 0) {
  if (depth > limits::kJsonDepth) {  // parseJson keeps documents shallower; this guards any other source
    errors.add(file, path, "nested deeper than " + std::to_string(limits::kJsonDepth) + " levels");
    ++bad;
    return;
  }
  if (j.is_number()) {
    const double v = j.get<double>();
    // Integers beyond a double's exact range are out of range too, however they were written.
    if (!std::isfinite(v) || std::abs(v) > limits::kAnyNumber) {
      errors.add(file, path.empty() ? "(file)" : path,
                 number(v) + " is outside the range of game data numbers, " +
                     DataRange{-limits::kAnyNumber, limits::kAnyNumber}.text());
      ++bad;
    }
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      walk(it.value(), path.empty() ? it.key() : path + "." + it.key(), file, errors, bad, depth + 1);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) walk(j[i], elementPath(path, i, j[i]), file, errors, bad, depth + 1);
  }
}

struct TooDeep {};

}  // namespace

bool parseJson(std::string_view text, nlohmann::json& out, std::string& why, bool comments) {
  // The callback hears of each array and object as it opens, with the depth it opens at;
  // throwing there ends the parse before the next level is built.
  const nlohmann::json::parser_callback_t limit = [](int depth, nlohmann::json::parse_event_t event,
                                                     nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= limits::kJsonDepth)
      throw TooDeep{};
    return true;
  };
  try {
    out = nlohmann::json::parse(text, limit, true, comments);
    return true;
  } catch (const TooDeep&) {
    why = "nested deeper than " + std::to_string(limits::kJsonDepth) + " levels of arrays and objects";
  } catch (const std::exception& e) {
    why = std::string("not valid JSON: ") + e.what();
  }
  out = nlohmann::json();
  return false;
}

std::string DataRange::text() const { return "from " + number(lo) + " to " + number(hi); }

bool checkDataNumbers(const nlohmann::json& j, const std::string& file, LoadErrors& errors) {
  int bad = 0;
  walk(j, "", file, errors, bad);
  return bad == 0;
}

}  // namespace engine
