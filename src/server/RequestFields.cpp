/*
 * Reads form fields and answers bad ones in plain text; when field() or check() returns false the
 * response may already be filled, so the caller should just return.
 */
#include "server/RequestFields.h"

namespace server {

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

bool field(const httplib::Request& req, httplib::Response& res, const char* name, std::string& out, bool required) {
  const size_t n = req.get_param_value_count(name);
  if (n > 1) {
    refuse(res, 400, std::string(name) + ": given more than once");
    return false;
  }
  // An absent optional field succeeds with an empty value, so callers cannot tell it from one sent
  // empty.
  if (n == 0) {
    if (required) refuse(res, 400, std::string(name) + ": missing");
    out.clear();
    return !required;
  }
  out = req.get_param_value(name);
  return true;
}

bool check(httplib::Response& res, const char* name, const std::string& reason) {
  if (reason.empty()) return true;
  refuse(res, 400, std::string(name) + ": " + reason);
  return false;
}

}  // namespace server
