// Shader programs kept between launches: a good file is used as it is; a damaged, foreign or
// stale one is compiled afresh and written again; without a folder nothing is written.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "RenderSupport.h"
#include "platform/desktop/ProgramCache.h"

namespace {

namespace fs = std::filesystem;
using desktop::ProgramCache::program;
using desktop::ProgramCache::useFolder;

// Without any vertex buffer the three vertex ids give (-1,-1), (3,-1) and (-1,3), one triangle
// that covers the whole viewport.
const char* kVs = R"(#version 330 core
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char* kFs = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(0.25, 0.5, 0.75, 1.0); }
)";
// Differs from kFs only in the colour, so a second cache file can only come from the changed
// source text.
const char* kOtherFs = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(1.0, 0.0, 0.0, 1.0); }
)";

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before a
// caller sets the file's time.
void writeAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// With the error code, a folder that cannot be opened gives an empty list instead of an exception.
std::vector<fs::path> files(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

class ProgramCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The attributes apply to windows and contexts created afterwards, so they come before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("cache", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    dir_ = render_support::tempDir("programs");
    GLint formats = 0;
    // Needs the context created above, which SDL has made current. With no binary formats there
    // would be no file to test, so the test is skipped.
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats == 0) GTEST_SKIP() << "the driver keeps no program binaries";
  }
  void TearDown() override {
    // The folder setting outlives the fixture object; clearing it gives the next test the
    // folderless start it checks first.
    useFolder("");
    // TearDown also runs after a failed or skipped SetUp, hence the null checks. The context goes
    // before its window.
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The driver holds the program linked. (Not drawn with: the driver compiles its code at the
  // first draw, and in the sanitizer build that can deadlock inside the unwinder.)
  static bool linked(unsigned p) {
    // Stays 0 for program 0, which therefore counts as not linked. The program is deleted here, so
    // callers must not use it again.
    GLint ok = 0;
    if (p) glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (p) glDeleteProgram(p);
    return ok == GL_TRUE;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::string dir_;
};

TEST_F(ProgramCacheTest, AGoodFileIsUsedAndAnyOtherIsCompiledAfreshAndWrittenAgain) {
  std::string err;
  // No folder: compiled, nothing written.
  ASSERT_TRUE(linked(program(kVs, kFs, err))) << err;
  EXPECT_TRUE(files(dir_).empty());

  useFolder(dir_);
  ASSERT_TRUE(linked(program(kVs, kFs, err))) << err;
  ASSERT_EQ(files(dir_).size(), 1u);
  const fs::path file = files(dir_)[0];
  const std::string good = readAll(file);
  ASSERT_GT(good.size(), 32u);  // header and binary

  // Rewriting would move the time to about now; an hour's distance makes that visible even with
  // coarse file times.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, old);
  ASSERT_TRUE(linked(program(kVs, kFs, err))) << err;
  EXPECT_EQ(fs::last_write_time(file), old) << "a good file is read, not written again";

  // XOR with a nonzero mask always changes the byte: 0x40 with mask 0x01 becomes 0x41. The length
  // stays the same.
  const auto flip = [](size_t at, char mask) {
    return [at, mask](std::string s) {
      s.at(at) = static_cast<char>(s.at(at) ^ mask);
      return s;
    };
  };
  struct Damage {
    const char* what;
    std::function<std::string(std::string)> apply;
  };
  // The header takes 32 bytes, so size / 2 + 16 is the middle of the binary: for 1032 bytes it is
  // 532, or 32 + 1000 / 2.
  const Damage damages[] = {
      {"a byte of the binary changed", flip(good.size() / 2 + 16, 0x5A)},
      {"a byte of the digest changed", flip(9, 0x01)},
      {"another magic", flip(7, 0x0F)},
      {"an unknown format", flip(16, 0x7F)},
      {"cut short", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"a byte too many", [](std::string s) { return s + 'x'; }},
      {"only the header", [](std::string s) { return s.substr(0, 32); }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts from the good bytes, so damage does not add up. The time is set after
    // writing, because writing renews it.
    writeAll(file, d.apply(good));
    fs::last_write_time(file, old);
    ASSERT_TRUE(linked(program(kVs, kFs, err))) << err;
    EXPECT_NE(fs::last_write_time(file), old) << "written again";
    // Ageing the rewritten file lets the next call show whether it is accepted: an unchanged time
    // means it was read.
    fs::last_write_time(file, old);
    ASSERT_TRUE(linked(program(kVs, kFs, err))) << err;
    EXPECT_EQ(fs::last_write_time(file), old) << "and good again";
  }
  // GL keeps an error flag until it is read, so this one check covers every refused file in the
  // loop.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a refused binary leaves no error behind";

  // Other sources have a file of their own; sources that do not compile write none.
  unsigned other = program(kVs, kOtherFs, err);
  EXPECT_NE(other, 0u) << err;
  glDeleteProgram(other);
  EXPECT_EQ(files(dir_).size(), 2u);
  // Emptied so that the text searched below can only come from the failing compile.
  err.clear();
  EXPECT_EQ(program(kVs, "#version 330 core\nnot a shader\n", err), 0u);
  EXPECT_NE(err.find("shader"), std::string::npos) << err;
  EXPECT_EQ(files(dir_).size(), 2u);
}

}  // namespace
