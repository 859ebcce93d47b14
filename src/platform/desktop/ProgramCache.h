#pragma once
// Linked shader programs kept between launches. The first program a launch compiles costs the
// GL driver about 5 ms (its compiler starting up), all of it before the first frame; the same
// program read back as the driver's own binary (GL_ARB_get_program_binary) takes under one.
// Each file is named by a digest of the two sources and of the driver's vendor, renderer and
// version, and holds that digest, the binary's format and a checksum of its bytes again; a file
// that does not match in every one, or that the driver refuses to link, is ignored, the program
// is compiled from its sources and the file written anew. Off (every program compiled) until a
// folder is named: the game names one, tests do not.
#include <string>

namespace desktop::ProgramCache {

// The folder the binaries are kept in; "" (the start value) turns the cache off.
void useFolder(const std::string& dir);
// $XDG_CACHE_HOME/velmora/gl-programs (or under ~/.cache); "" when there is no home.
std::string defaultFolder();

// The linked program of these sources, from the folder when it holds a good binary, compiled
// otherwise (as compileProgram); 0 with a message when they do not compile.
unsigned program(const char* vertexSource, const char* fragmentSource, std::string& err);

}  // namespace desktop::ProgramCache
