#pragma once
// Reading a request's fields and answering in plain text, shared by every route: a field is
// taken once (a repeated one is refused, so no two layers can read it apart) and each refusal
// names the field and the reason.
#include <httplib.h>

#include <string>

namespace server {

// Sets the status and a one-line plain-text body.
void refuse(httplib::Response& res, int status, const std::string& text);

// The one value of `name` into `out`; false (and a 400 answered) when it is repeated, or
// missing while `required`.
bool field(const httplib::Request& req, httplib::Response& res, const char* name, std::string& out,
           bool required = true);

// True for an empty `reason`; otherwise answers 400 "name: reason" and returns false.
bool check(httplib::Response& res, const char* name, const std::string& reason);

}  // namespace server
