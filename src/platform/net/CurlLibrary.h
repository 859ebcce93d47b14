#pragma once
// libcurl, opened at run time rather than linked. The library and the two dozen TLS, Kerberos,
// LDAP and compression libraries it brings in took a tenth of the window's launch, and every
// symbol the GL driver looked up while it loaded was searched through them as well; nothing in
// the first frame goes over the network. So the window's program loads it on a worker once its
// first frame is on screen (loadInBackground), and a program that asks for it before that (the
// simulator, a screenshot, the tests) loads it on first use. Without the library the game plays
// offline: every request ends at once with an error text, as without a network.
#include <curl/curl.h>

#include <string>

namespace platform {

// The calls CurlHttp makes, as the library's own functions.
struct CurlApi {
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_multi_init) multiInit = nullptr;
  decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&::curl_multi_perform) multiPerform = nullptr;
  decltype(&::curl_multi_poll) multiPoll = nullptr;
  decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) urlSet = nullptr;
  decltype(&::curl_url_get) urlGet = nullptr;
  decltype(&::curl_url_cleanup) urlCleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
};

class CurlLibrary {
 public:
  // The run-time name of the library the headers describe (its ABI version in the name).
  static constexpr const char* kSoname = "libcurl.so.4";

  // The library, loaded (and globally initialised) now when it is not yet, after waiting for a
  // load already under way; null, with `why`, when it cannot be had. A missing library is
  // looked for once per name, and said once on stderr.
  static const CurlApi* get(std::string& why);
  // Starts loading on a worker thread, unless a load has already started; returns at once.
  static void loadInBackground();
  // True once a load has finished either way (never waits).
  static bool ready();
  // Waits for a load under way. A program calls this before it ends: the library's own exit
  // handlers must not run while it is still starting up on the worker.
  static void finishLoading();
  // The name loaded from now on (a test names one that is not there, to see the game offline):
  // waits for a load under way, forgets failed loads. A library that loaded stays loaded (its
  // handles may still be in use) and is ready again under its name.
  static void useName(const std::string& name);
  // Start values, for a fresh test: useName(kSoname).
  static void reset() { useName(kSoname); }

 private:
  static inline std::string soname_ = kSoname;
};

}  // namespace platform
