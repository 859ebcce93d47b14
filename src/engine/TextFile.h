#pragma once
// Reads a whole file of text that the program is given (data, settings): only a regular file of
// a bounded size is read, so that a FIFO cannot hang the start and a device cannot fill memory.
#include <cstddef>
#include <string>

namespace engine {

enum class ReadResult { Ok, Missing, Failed };

constexpr size_t kMaxTextFileBytes = 16u << 20;

// Missing: nothing at the path (why says so too). Failed: `why` tells what is wrong ("is a
// directory, not a file", "is larger than ...", the system's reason).
// The system's reason for errno `e`, naming the cause when the program or the system has run out
// of open files (EMFILE, ENFILE), which otherwise reads like a missing or broken file.
std::string systemReason(int e);

ReadResult readTextFile(const std::string& path, std::string& out, std::string& why,
                        size_t maxBytes = kMaxTextFileBytes);

}  // namespace engine
