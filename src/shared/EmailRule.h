#pragma once
// The e-mail address rule shared by the game's score form and the score server, so that both
// accept exactly the same addresses. Pure: no game or server state.
#include <string_view>

namespace shared {

// True exactly when the whole text is an address by the rule (case-sensitive); empty is false.
// Invalid UTF-8 and an address that would take too long to judge are refused.
bool isValidEmail(std::string_view email);

}  // namespace shared
