// Where a program finds its data with no --data: the variable, then an installation's folder
// beside the program, then the source tree's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/DataDir.h"

namespace fs = std::filesystem;

namespace {

// A data folder name of our own, so that nothing else beside the test program is touched.
struct InstalledBeside {
  std::string name = "velmora-datadir-test-" + std::to_string(::getpid());
  fs::path share = fs::path(shared::programDir()).parent_path() / "share";
  ~InstalledBeside() {
    fs::remove_all(share / name);
    fs::remove_all(share / "games" / name);
    std::error_code ec;  // the folders made for the test go too, unless something else is in them
    fs::remove(share / "games", ec);
    fs::remove(share, ec);
  }
};

}  // namespace

TEST(DataDir, VariableThenInstalledFolderThenSourceTree) {
  ASSERT_FALSE(shared::programDir().empty());
  InstalledBeside dirs;
  const char* var = "VELMORA_DATADIR_TEST";
  ::unsetenv(var);
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), "/src/data");

  fs::create_directories(dirs.share / "games" / dirs.name);  // Debian's games layout
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), (dirs.share / "games" / dirs.name).string());
  fs::create_directories(dirs.share / dirs.name);  // a plain prefix comes first
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), (dirs.share / dirs.name).string());

  ::setenv(var, "", 1);  // empty counts as not set
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), (dirs.share / dirs.name).string());
  ::setenv(var, "/elsewhere", 1);
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), "/elsewhere");
  ::unsetenv(var);

  fs::remove_all(dirs.share / dirs.name);
  fs::remove_all(dirs.share / "games" / dirs.name);
  std::ofstream(dirs.share / dirs.name) << "a file is no data folder";
  EXPECT_EQ(shared::defaultDataDir(var, dirs.name.c_str(), "/src/data"), "/src/data");
  fs::remove(dirs.share / dirs.name);
}
