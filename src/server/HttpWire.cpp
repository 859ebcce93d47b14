/*
 * Reads HTTP/1.x request heads out of a byte buffer and turns responses back into bytes, touching
 * no socket and keeping nothing between calls. The front calls readHead from the buffer's first
 * byte again as it grows, until it gets a refusal or a finished head whose headBytes and
 * contentLength tell where the body lies. With the body in place, a worker runs readFormBody
 * before the handler, and the response leaves through writeAnswer. A refusal skips the handler and
 * goes through writeRefusal, which ends in writeAnswer too, so both kinds of answer are framed
 * alike.
 */
#include "server/HttpWire.h"

#include <algorithm>
#include <cstdio>

namespace server {

namespace {

constexpr size_t kMaxLeadingBlank = 16;  // a stray line end or two is tolerated, a stream of them is not

HeadResult refused(int status, std::string reason) {
  HeadResult r;
  r.kind = HeadResult::Kind::Refused;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

// Plain ASCII ranges, because isalnum depends on the locale and is undefined for a negative char.
bool tokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The sizes are compared first: std::equal is given no end for b and would read past a shorter
// one.
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "close" and "keep-alive" among the comma-separated words of a Connection header.
void connectionWords(std::string_view v, bool& close, bool& keep) {
  // The flags are only ever set, so the words of several Connection headers add up.
  while (!v.empty()) {
    const size_t comma = v.find(',');
    const std::string_view word = trim(v.substr(0, comma));
    if (sameWord(word, "close")) close = true;
    if (sameWord(word, "keep-alive")) keep = true;
    // Needed to end the loop: npos + 1 wraps to 0, and nothing would be removed.
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
}

// Splits the address the way the rest of the server always has: the path before the first
// '?', the query after it; empty pieces between question marks are skipped ("x.php??w=1").
bool splitTarget(const std::string& target, httplib::Request& req) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (size_t i = 0; i <= target.size(); ++i) {
    if (i == target.size() || target[i] == '?') {
      if (i > begin) pieces.push_back(target.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  if (pieces.empty() || pieces.size() > 2) return false;
  // Decoded only after the split, so an escaped %3F stays part of the path. The false leaves '+'
  // as it is.
  req.path = httplib::detail::decode_url(pieces[0], false);
  if (pieces.size() == 2) httplib::detail::parse_query_text(pieces[1], req.params);
  return true;
}

const char* statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

}  // namespace

// req must come in fresh, since headers are added to what it holds. It stays untouched until the
// request line has passed its checks; the front takes an empty method as the sign of an earlier
// refusal.
HeadResult readHead(std::string_view bytes, const HeadLimits& limits, httplib::Request& req) {
  // Empty lines before a request are tolerated (some clients send one after a body).
  size_t start = 0;
  while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
  // Bytes are counted, not lines: eight CRLF pairs pass, a 17th byte is refused.
  if (start > kMaxLeadingBlank) return refused(400, "empty lines instead of a request");

  // Where the head ends, with the caps checked as far as the bytes go.
  size_t lines = 0, pos = start, end = std::string_view::npos;
  while (pos < bytes.size()) {
    const size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) break;
    // Length without the line end: "Host: a\r\n" gives 8 - 1 = 7. The nl > pos test keeps an empty
    // line from looking at the byte before it.
    const size_t len = nl - pos - (nl > pos && bytes[nl - 1] == '\r' ? 1 : 0);
    if (len == 0 && lines > 0) {
      end = nl + 1;
      break;
    }
    ++lines;
    // The one extra is the request line; the blank line that ends the head is not counted.
    if (lines > limits.maxHeaders + 1)
      return refused(431, "more than " + std::to_string(limits.maxHeaders) + " header lines");
    pos = nl + 1;
  }
  if (end == std::string_view::npos) {
    // Measures the whole unfinished line, method included, so it is looser than the exact check on
    // the target below.
    if (lines == 0 && bytes.size() - start > limits.maxTarget + 32)
      return refused(414, "the address is longer than " + std::to_string(limits.maxTarget) + " bytes");
    if (bytes.size() - start > limits.maxHeadBytes)
      return refused(431, "the headers are larger than " + std::to_string(limits.maxHeadBytes) + " bytes");
    return {};
  }
  // Checked again because one read can bring both the bytes over the cap and the end of the head.
  if (end - start > limits.maxHeadBytes)
    return refused(431, "the headers are larger than " + std::to_string(limits.maxHeadBytes) + " bytes");

  // One line at a time, without its line end.
  pos = start;
  // Relies on a '\n' at or after pos, which the scan above has proved up to end. Without one, pos
  // would wrap to 0 and the reading start over.
  auto nextLine = [&]() {
    const size_t nl = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    return line;
  };

  const std::string_view requestLine = nextLine();
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  // Exactly two spaces are accepted, so a doubled space is refused instead of giving an empty
  // target.
  if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
    return refused(400, "the request line must be METHOD PATH HTTP/1.1");
  const std::string_view method = requestLine.substr(0, sp1);
  const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = requestLine.substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), tokenChar))
    return refused(400, "the method is not a word");
  if (target.size() > limits.maxTarget)
    return refused(414, "the address is longer than " + std::to_string(limits.maxTarget) + " bytes");
  if (target.empty() || target[0] != '/') return refused(400, "the address must start with /");
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return refused(400, "the address holds a control character");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    if (version.starts_with("HTTP/")) return refused(505, "only HTTP/1.0 and HTTP/1.1 are spoken here");
    return refused(400, "the request line must end with HTTP/1.1");
  }

  HeadResult r;
  req.method.assign(method);
  req.target.assign(target);
  req.version.assign(version);
  if (!splitTarget(req.target, req)) return refused(400, "the address holds more than one query");

  bool close = false, keep = false, haveLength = false;
  while (pos < end) {
    const std::string_view line = nextLine();
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') return refused(400, "folded header lines are not accepted");
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return refused(400, "a header line has no name");
    const std::string_view name = line.substr(0, colon);
    // This also refuses a space before the colon, as in "Host : a".
    if (!std::all_of(name.begin(), name.end(), tokenChar)) return refused(400, "a header name is not a word");
    const std::string_view value = trim(line.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return refused(400, "a header value holds a control character");
    if (sameWord(name, "Content-Length")) {
      // Twelve digits at most, so stoull can neither overflow nor throw.
      if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refused(400, "Content-Length must be a decimal number");
      const size_t n = std::stoull(std::string(value));
      // Two lengths would leave it open where the next pipelined request begins. Equal values
      // pass, even written as "5" and "05".
      if (haveLength && n != r.contentLength) return refused(400, "Content-Length given twice with two values");
      r.contentLength = n;
      haveLength = true;
    } else if (sameWord(name, "Transfer-Encoding")) {
      // Refused whatever the coding, as the body is cut out by Content-Length alone and chunks
      // left in the buffer would be read as the next request.
      return refused(411, "a body must come with Content-Length");
    } else if (sameWord(name, "Connection")) {
      connectionWords(value, close, keep);
    } else if (sameWord(name, "Expect")) {
      if (!sameWord(value, "100-continue")) return refused(417, "only Expect: 100-continue is understood");
      r.expectContinue = true;
    }
    req.headers.emplace(std::string(name), std::string(value));
  }
  r.kind = HeadResult::Kind::Done;
  // Counted from the start of the buffer, skipped blank lines included, because the caller cuts
  // the body at this offset.
  r.headBytes = end;
  // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay; "close" wins
  // when both words are given.
  r.keepAlive = version == "HTTP/1.0" ? keep && !close : !close;
  return r;
}

// Needs req.body filled in already. The fields join the query's in req.params; the prefix test
// lets a "; charset=..." follow the type.
void readFormBody(httplib::Request& req) {
  if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    httplib::detail::parse_query_text(req.body, req.params);
}

std::string writeAnswer(const httplib::Response& res, bool keepAlive, bool headOnly) {
  const int status = res.status < 0 ? 200 : res.status;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) + "\r\n";
  for (const auto& [name, value] : res.headers) {
    // Both are written below from the real body size and keepAlive; a handler's own copy could
    // contradict them.
    if (sameWord(name, "Content-Length") || sameWord(name, "Connection")) continue;
    out += name + ": " + value + "\r\n";
  }
  // HTTP gives these statuses no body, so a client would take any bytes sent after the head for
  // the start of the next answer.
  const bool bodyless = status < 200 || status == 204 || status == 304;
  if (!bodyless) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  // A HEAD answer still states the length the body would have had.
  if (!bodyless && !headOnly) out += res.body;
  return out;
}

std::string writeRefusal(int status, const std::string& reason) {
  httplib::Response res;
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
  return writeAnswer(res, false, false);
}

std::string escapeForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Space, quote and backslash are escaped too, so the text stays one word and an escape cannot
    // be confused with literal input: "a b" becomes "a\x20b". The unsigned value keeps each escape
    // at four characters, which with the closing null fill buf.
    if (c < 0x21 || c > 0x7e || c == '\\' || c == '"') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace server
