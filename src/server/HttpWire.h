#pragma once
// The bytes of HTTP/1.1 as velmora-server reads and writes them, pure so that every rule can be
// tried on its own: where a request's head ends, what it says, how an answer is written, and how
// an untrusted path is put into a log line. Readers of these bytes return a result naming what
// is wrong (a status and a reason); they never throw.
//
// The head is read under caps: a request line of at most `maxTarget` bytes of address, at most
// `maxHeaders` header lines and `maxHeadBytes` in all. Bodies are Content-Length only: a chunked
// body is refused with 411, which no client of this server sends.
#include <httplib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

struct HeadLimits {
  size_t maxHeadBytes = 16 * 1024;  // request line and headers together
  size_t maxHeaders = 64;
  size_t maxTarget = 2048;  // path and query string
};

struct HeadResult {
  enum class Kind { NeedMore, Done, Refused } kind = Kind::NeedMore;
  size_t headBytes = 0;       // Done: where the body starts
  size_t contentLength = 0;   // Done
  bool keepAlive = true;      // Done: what the client asked for (HTTP/1.0 closes unless it asks)
  bool expectContinue = false;
  int status = 0;             // Refused: 400, 411, 414, 431, 501 or 505
  std::string reason;         // Refused: said in the answer's body
};

// Looks at the bytes of a request so far. NeedMore until the empty line after the headers has
// arrived (refused early once a cap is passed, so a flood is never held whole); Done fills
// req.method, target, path (decoded), version, headers and params (from the query string).
HeadResult readHead(std::string_view bytes, const HeadLimits& limits, httplib::Request& req);

// The form fields of a body (application/x-www-form-urlencoded) added to req.params.
void readFormBody(httplib::Request& req);

// An answer as bytes: status line, the answer's headers, Content-Length (none for 1xx and 204)
// and Connection; no body for HEAD.
std::string writeAnswer(const httplib::Response& res, bool keepAlive, bool headOnly);

// A short plain-text answer with "Connection: close", for refusals made before any handler.
std::string writeRefusal(int status, const std::string& reason);

// Text fit for one log line: bytes outside printable ASCII, the backslash and the double quote
// as \xNN, so a path can neither start a new line nor send a terminal escape.
std::string escapeForLog(std::string_view text);

}  // namespace server
