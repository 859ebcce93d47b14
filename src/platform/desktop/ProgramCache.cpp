/*
 * Hands out linked GL programs, reading back the driver's own binary of one where it can and
 * compiling the sources where it cannot. A request hashes both sources and the driver's strings
 * into a key, which names the file, is stored in its header and seeds the checksum of its bytes.
 * Any failure to read, check or write a file costs only time: the caller still gets the compiled
 * program or its error. The folder is shared state read at each request, so it has to be set
 * before the first program that should be cached.
 */
#include "platform/desktop/ProgramCache.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "engine/BaseDirs.h"
#include "platform/desktop/GlUtil.h"

namespace desktop::ProgramCache {

namespace {

namespace fs = std::filesystem;

std::string g_folder;

constexpr char kMagic[8] = {'V', 'L', 'M', 'P', 'R', 'O', 'G', '1'};
// A driver's binary of one of our programs is a few kilobytes; anything far larger is not one.
constexpr uint32_t kMaxBinary = 16u << 20;

// Written and read as raw memory, so the order and sizes of the fields are the file format. A
// changed layout needs a new kMagic, or old files would be read with their fields shifted.
struct Header {
  char magic[8];
  uint64_t key;
  uint32_t format;
  uint32_t length;
  uint64_t checksum;
};

// FNV-1a over the length and the bytes, so that one text cannot pass for two others joined.
uint64_t mix(uint64_t h, std::string_view s) {
  // The length goes in first, low byte first: "ab" then "c" mixes 2,a,b,1,c, while "a" then "bc"
  // mixes 1,a,2,b,c.
  const uint64_t n = s.size();
  for (int i = 0; i < 8; ++i) h = (h ^ ((n >> (8 * i)) & 0xFF)) * 1099511628211ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string glText(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// A driver may offer the call and yet list no formats; there would then be nothing to store.
bool driverKeepsBinaries() {
  if (epoxy_gl_version() < 41 && !epoxy_has_gl_extension("GL_ARB_get_program_binary")) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

// A program from a file that matches in every part and links; 0 otherwise.
unsigned load(const fs::path& file, uint64_t key) {
  std::ifstream in(file, std::ios::binary);
  Header h{};
  // The length is checked before it sizes the buffer below, so a damaged header cannot ask for
  // gigabytes.
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ||
      h.key != key || h.length == 0 || h.length > kMaxBinary)
    return 0;
  std::vector<char> bytes(h.length);
  // The peek refuses a file with bytes left over after the stated length.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.peek() != EOF ||
      mix(key, std::string_view(bytes.data(), bytes.size())) != h.checksum)
    return 0;
  const GLuint p = glCreateProgram();
  glProgramBinary(p, h.format, bytes.data(), static_cast<GLsizei>(bytes.size()));
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok) return p;
  glDeleteProgram(p);
  while (glGetError() != GL_NO_ERROR) {
  }  // a refused format is no error of the caller's
  return 0;
}

// Written beside and moved in place, so that a reader never sees half a file.
void save(const fs::path& file, uint64_t key, GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || static_cast<uint32_t>(length) > kMaxBinary) return;
  std::vector<char> bytes(static_cast<size_t>(length));
  GLenum format = 0;
  glGetProgramBinary(program, length, &length, &format, bytes.data());
  if (glGetError() != GL_NO_ERROR || length <= 0) return;
  // The driver reports how many bytes it really wrote, which may be fewer than it announced.
  bytes.resize(static_cast<size_t>(length));
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.key = key;
  h.format = format;
  h.length = static_cast<uint32_t>(length);
  h.checksum = mix(key, std::string_view(bytes.data(), bytes.size()));
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A folder that could not be made shows up here too, as a stream that never opened.
    if (!out.flush()) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) fs::remove(tmp, ec);
}

}  // namespace

void useFolder(const std::string& dir) { g_folder = dir; }

std::string defaultFolder() {
  std::string error;
  const std::string dir = engine::base_dirs::gameDir("XDG_CACHE_HOME", ".cache", error);
  return dir.empty() ? "" : dir + "/gl-programs";
}

unsigned program(const char* vertexSource, const char* fragmentSource, std::string& err) {
  if (g_folder.empty() || !driverKeepsBinaries()) return compileProgram(vertexSource, fragmentSource, err);
  uint64_t key = 14695981039346656037ull;
  for (std::string_view part : {std::string_view(vertexSource), std::string_view(fragmentSource)}) key = mix(key, part);
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) key = mix(key, glText(name));
  char name[40];
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
  const fs::path file = fs::path(g_folder) / name;
  if (const unsigned p = load(file, key)) return p;
  const unsigned p = compileProgram(vertexSource, fragmentSource, err);
  if (p) save(file, key, p);
  return p;
}

}  // namespace desktop::ProgramCache
