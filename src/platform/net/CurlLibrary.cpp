#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "platform/RuntimeLibrary.h"

namespace platform {

namespace {

struct Loaded {
  std::string name;
  CurlApi api;
  bool ok = false;
  std::string why;
};

std::mutex g_mutex;
// Every name tried, kept for the program's life: tables handed out stay valid.
std::list<Loaded> g_loads;
std::atomic<bool> g_ready{false};
std::atomic<bool> g_started{false};  // a background load was asked for: later asks cost nothing

// Declared after what it uses: at exit it is joined before those go (a last resort: a program
// calls finishLoading before it returns from main).
struct Worker {
  std::thread thread;
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
} g_worker;

template <typename Fn>
bool bind(void* lib, const std::string& soname, const char* name, Fn& fn, std::string& why) {
  return bindSymbol(lib, soname, name, fn, why);
}

bool bindAll(void* h, const std::string& n, CurlApi& a, std::string& why) {
  return bind(h, n, "curl_global_init", a.globalInit, why) && bind(h, n, "curl_multi_init", a.multiInit, why) &&
         bind(h, n, "curl_multi_cleanup", a.multiCleanup, why) &&
         bind(h, n, "curl_multi_add_handle", a.multiAddHandle, why) &&
         bind(h, n, "curl_multi_remove_handle", a.multiRemoveHandle, why) &&
         bind(h, n, "curl_multi_perform", a.multiPerform, why) && bind(h, n, "curl_multi_poll", a.multiPoll, why) &&
         bind(h, n, "curl_multi_info_read", a.multiInfoRead, why) && bind(h, n, "curl_easy_init", a.easyInit, why) &&
         bind(h, n, "curl_easy_cleanup", a.easyCleanup, why) && bind(h, n, "curl_easy_setopt", a.easySetopt, why) &&
         bind(h, n, "curl_easy_getinfo", a.easyGetinfo, why) &&
         bind(h, n, "curl_easy_strerror", a.easyStrerror, why) &&
         bind(h, n, "curl_slist_append", a.slistAppend, why) &&
         bind(h, n, "curl_slist_free_all", a.slistFreeAll, why) && bind(h, n, "curl_url", a.url, why) &&
         bind(h, n, "curl_url_set", a.urlSet, why) && bind(h, n, "curl_url_get", a.urlGet, why) &&
         bind(h, n, "curl_url_cleanup", a.urlCleanup, why) && bind(h, n, "curl_free", a.free, why);
}

// With g_mutex held.
const Loaded& loadLocked(const std::string& name) {
  for (const Loaded& l : g_loads)
    if (l.name == name) return l;
  Loaded& l = g_loads.emplace_back();
  l.name = name;
  if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    l.ok = bindAll(h, name, l.api, l.why);
    // Process-wide and not thread-safe in libcurl: done here, before any handle exists, while
    // every user of the library waits for this load.
    if (l.ok && l.api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      l.ok = false;
      l.why = name + ": curl_global_init failed";
    }
    if (!l.ok) dlclose(h);
  } else {
    const char* e = dlerror();
    l.why = e ? e : name + " cannot be loaded";
  }
  if (!l.ok) std::fprintf(stderr, "velmora: no network library (%s); playing offline\n", l.why.c_str());
  g_ready = true;
  return l;
}

void joinWorker() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    t = std::move(g_worker.thread);
  }
  if (t.joinable()) t.join();
}

}  // namespace

const CurlApi* CurlLibrary::get(std::string& why) {
  joinWorker();
  std::lock_guard<std::mutex> lock(g_mutex);
  const Loaded& l = loadLocked(soname_);
  why = l.why;
  return l.ok ? &l.api : nullptr;
}

void CurlLibrary::loadInBackground() {
  if (g_started.exchange(true)) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_ready || g_worker.thread.joinable()) return;
  g_worker.thread = std::thread([name = soname_] {
    std::lock_guard<std::mutex> inner(g_mutex);
    loadLocked(name);
  });
}

bool CurlLibrary::ready() { return g_ready; }

void CurlLibrary::finishLoading() { joinWorker(); }

void CurlLibrary::useName(const std::string& name) {
  joinWorker();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loads.remove_if([](const Loaded& l) { return !l.ok; });
  soname_ = name;
  g_started = false;
  g_ready = false;
  for (const Loaded& l : g_loads) g_ready = g_ready || l.name == soname_;
}

}  // namespace platform
