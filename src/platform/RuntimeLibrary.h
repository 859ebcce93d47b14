#pragma once
// Libraries opened at run time rather than linked (the sound mixer, libcurl): each of their
// functions is looked up by name into a table of pointers, and a library that lacks one is not
// used at all, with the name of what was missing.
#include <dlfcn.h>

#include <string>

namespace platform {

template <typename Fn>
bool bindSymbol(void* lib, const std::string& soname, const char* name, Fn& fn, std::string& why) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  if (!fn) why = soname + " has no " + name;
  return fn != nullptr;
}

}  // namespace platform
