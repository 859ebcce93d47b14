#pragma once
// Proving that every piece can be run through is a search that takes about a tenth of a
// second. The program does not repeat it at every start for data that already passed: it
// keeps, in a small file, the digests of the piece files (with the movement rules and the
// checker's build) that were checked without a problem. Data that changed has another digest
// and is checked again. Without a file (tests, `velmora data check`) every load checks.
#include <string>
#include <string_view>

namespace velmora::track::CheckedPieces {

// The file that remembers the digests; "" switches the memory off.
void useFile(const std::string& path);
// $XDG_CACHE_HOME/velmora/checked-pieces, or ~/.cache/velmora/checked-pieces.
std::string defaultFile();

// True when this exact input (rules, checker and file text) passed before.
bool passed(std::string_view input);
// Records that it passed, for the next start.
void remember(std::string_view input);

}  // namespace velmora::track::CheckedPieces
