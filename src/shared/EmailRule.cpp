#include "shared/EmailRule.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdio>

namespace shared {

namespace {

// Word characters and digits are Unicode classes; the two conditionals look ahead for the
// quote and the bracket. $ matches only at the very end, so a trailing newline is refused.
constexpr const char* kEmailPattern =
    R"re(^(?(?=")("[^"]+?"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\p{L}\p{Mn}\p{Nd}\p{Pc}])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\p{Nd}{1,3}\.){3}\p{Nd}{1,3}\])|(([0-9a-z][-\p{L}\p{Mn}\p{Nd}\p{Pc}]*[0-9a-z]*\.)+[a-z0-9]{2,17}))$)re";

// The domain labels' two overlapping repeats can backtrack for a long time on a crafted
// address; past this many steps the address counts as not matching.
constexpr uint32_t kMatchLimit = 200000;

struct EmailMatcher {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  EmailMatcher() {
    int err = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kEmailPattern), PCRE2_ZERO_TERMINATED,
                         PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &err, &offset, nullptr);
    if (!code) {
      PCRE2_UCHAR msg[256];
      pcre2_get_error_message(err, msg, sizeof msg);
      std::fprintf(stderr, "e-mail pattern does not compile at %zu: %s\n", static_cast<size_t>(offset),
                   reinterpret_cast<const char*>(msg));
      return;
    }
    context = pcre2_match_context_create(nullptr);
    if (context) pcre2_set_match_limit(context, kMatchLimit);
  }
  ~EmailMatcher() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  EmailMatcher(const EmailMatcher&) = delete;
  EmailMatcher& operator=(const EmailMatcher&) = delete;

  // Thread-safe: the compiled pattern and the context are only read; match data is per call.
  bool matches(std::string_view s) const {
    if (!code) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!data) return false;
    // Invalid UTF-8 and a hit match limit come back as negative codes: both are a refusal.
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, data, context);
    pcre2_match_data_free(data);
    return rc > 0;
  }
};

const EmailMatcher& emailMatcher() {
  static const EmailMatcher m;
  return m;
}

}  // namespace

bool isValidEmail(std::string_view email) {
  if (email.empty()) return false;
  return emailMatcher().matches(email);
}

}  // namespace shared
