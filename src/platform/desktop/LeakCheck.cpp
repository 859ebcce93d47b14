/*
 * Gathers driver paths during the library walk and reopens them once it has ended; in a build
 * without the address sanitizer the function body is empty.
 */
#include "platform/desktop/LeakCheck.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace desktop {

void keepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const char* name = info->dlpi_name;
        const size_t n = name ? std::strlen(name) : 0;
        // The suffix has seven characters, so n > 7 keeps name + n - 7 inside the string.
        if (n > 7 && std::strstr(name, "/dri/") && std::strcmp(name + n - 7, "_dri.so") == 0)
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &drivers);
  // RTLD_NOLOAD: only what is loaded already; RTLD_NODELETE: never unloaded from now on.
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace desktop
