#pragma once
// The server's log lines, one a request, as plain text or as one JSON object a line for a log
// collector. A request line holds the time, the client, the method, the path as it came (its
// bytes outside printable ASCII escaped, so it can forge no line and send no terminal escape),
// the status, the body size and the time taken: never a query string, a body or a header.
#include <cstddef>
#include <string>

namespace server {

enum class LogFormat { Text, Json };

struct RequestRecord {
  std::string peer, method, target;  // target: the raw path and query; only the path is written
  int status = 0;
  size_t bytes = 0;
  double seconds = 0;
};

std::string requestLogLine(LogFormat format, const RequestRecord& r);
// A line about the server itself (start, stop, a store failing), kept to one line whatever
// the text holds.
std::string noteLogLine(LogFormat format, const std::string& text);

}  // namespace server
