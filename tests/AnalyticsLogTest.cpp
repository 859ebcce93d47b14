// The analytics file on a full disk, after a writer killed mid-batch, and shared by two servers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/AnalyticsLog.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using server::AnalyticsLog;

namespace {

// Stores batches under an id and then compares the data file byte for byte with the lines it
// should hold. Beside the data file lies a ".batches" list, by which a resent id can be told from
// a new one. Each test therefore checks two things together: the outcome append reports and what
// is really on disk.
class AnalyticsLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(file_);
    fs::remove(file_ + ".batches");
  }
  void TearDown() override { SetUp(); }
  // n lines of an event, each ending in a newline.
  static std::string lines(int n, const std::string& event) {
    std::string out;
    // The time rises by one a line, and equal arguments give equal bytes, so a test can build the
    // expected file again instead of keeping it.
    for (int i = 0; i < n; ++i)
      out += "{\"event\":\"" + event + "\",\"session\":\"s\",\"time\":" + std::to_string(1766448000 + i) + "}\n";
    return out;
  }
  std::string file_ = testing_support::tempPath("analytics-log.ndjson").string();
  std::string error_;
};

// A file-size limit stands for a full disk: the write stops part-way as it would there.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with an error the log
    // can report.
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    // Only the soft limit drops, so the destructor can raise it again without privileges.
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldSignal_;
};

}  // namespace

TEST_F(AnalyticsLogTest, ABatchThatDoesNotFitLeavesNothingOfItselfAndFitsLater) {
  AnalyticsLog log(file_);
  const std::string first = lines(10, "A");
  ASSERT_EQ(log.append("b1", first, error_), AnalyticsLog::Outcome::Stored) << error_;
  const std::string list = testing_support::readFile(file_ + ".batches");
  {
    // A line is 46 bytes, so 4000 bytes of room end inside the 87th of 600 lines.
    FileSizeLimit full(fs::file_size(file_) + 4000);
    EXPECT_EQ(log.append("b2", lines(600, "B"), error_), AnalyticsLog::Outcome::Failed);
    EXPECT_NE(error_.find("cannot write " + file_), std::string::npos) << error_;
  }
  EXPECT_EQ(testing_support::readFile(file_), first);
  // An entry left for the failed "b2" could make the resend below count as Repeated.
  EXPECT_EQ(testing_support::readFile(file_ + ".batches"), list);
  // Sent again once there is room: stored, and once.
  EXPECT_EQ(log.append("b2", lines(600, "B"), error_), AnalyticsLog::Outcome::Stored) << error_;
  EXPECT_EQ(log.append("b2", lines(600, "B"), error_), AnalyticsLog::Outcome::Repeated);
  EXPECT_EQ(testing_support::readFile(file_), first + lines(600, "B"));
}

TEST_F(AnalyticsLogTest, ABatchTornByAKilledWriterIsCutBackByTheNext) {
  {
    AnalyticsLog log(file_);
    ASSERT_EQ(log.append("b1", lines(3, "A"), error_), AnalyticsLog::Outcome::Stored) << error_;
  }
  // What a writer killed in the middle of "b2" leaves: its entry, and part of its lines.
  const auto size = fs::file_size(file_);
  const std::string torn = lines(50, "T");
  struct stat st {};
  ::stat(file_.c_str(), &st);
  // An entry holds the id, start offset, length and inode of the data file.
  std::ofstream(file_ + ".batches", std::ios::app)
      << "b2 " << size << " " << torn.size() << " " << st.st_ino << "\n";
  // Half of 2300 bytes is 1150, exactly 25 whole lines, so only the entry's length shows that the
  // batch is incomplete.
  std::ofstream(file_, std::ios::app) << torn.substr(0, torn.size() / 2);

  AnalyticsLog log(file_);
  EXPECT_EQ(log.append("b2", torn, error_), AnalyticsLog::Outcome::Stored) << error_;  // the resend
  EXPECT_EQ(log.append("b1", lines(3, "A"), error_), AnalyticsLog::Outcome::Repeated);
  EXPECT_EQ(testing_support::readFile(file_), lines(3, "A") + torn);
}

TEST_F(AnalyticsLogTest, TwoServersOnOneFileStoreARepeatedBatchOnce) {
  // Both are open before anything is stored, so each must notice what the other adds later.
  AnalyticsLog one(file_), two(file_);
  ASSERT_EQ(one.append("x-1", lines(2, "A"), error_), AnalyticsLog::Outcome::Stored) << error_;
  EXPECT_EQ(two.append("x-1", lines(2, "A"), error_), AnalyticsLog::Outcome::Repeated);
  EXPECT_EQ(two.append("x-2", lines(1, "B"), error_), AnalyticsLog::Outcome::Stored) << error_;
  EXPECT_EQ(one.append("x-2", lines(1, "B"), error_), AnalyticsLog::Outcome::Repeated);
  // An empty id is never taken for a repeat: the same line is stored twice.
  EXPECT_EQ(one.append("", lines(1, "C"), error_), AnalyticsLog::Outcome::Stored) << error_;
  EXPECT_EQ(two.append("", lines(1, "C"), error_), AnalyticsLog::Outcome::Stored) << error_;
  EXPECT_EQ(testing_support::readFile(file_), lines(2, "A") + lines(1, "B") + lines(1, "C") + lines(1, "C"));
}
