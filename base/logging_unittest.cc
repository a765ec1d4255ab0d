/*
 * Exercises logging end to end: the prefix layout, escaping of control bytes, the "v" switch,
 * appending, file mode, refusal of links, trimming, and whole lines under concurrent writers.
 * TearDown restores standard error and a fresh command line so each test starts from the same
 * state.
 */
#include "base/logging.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_temp_dir.h"

namespace logging {
namespace {

class LoggingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetLoggingForTesting();
    base::CommandLine::ResetForTesting();
  }

  static std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
};

TEST_F(LoggingTest, PrefixHasPidThreadTimeTickLevelFileAndLine) {
  base::LogCapture capture;
  SetVlogVerbosity(3);
  LOG(ERROR) << "[AU] boom";
  VLOG(3) << "[AU] detail";
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  std::string pid = std::to_string(getpid());
  // Pid, a numeric thread id, MMDD/HHMMSS, the tick, the level and only the base name of the
  // source file.
  std::regex error_line("\\[" + pid +
                        ":[0-9]+:[0-9]{4}/[0-9]{6}:[0-9]+:ERROR:"
                        "logging_unittest\\.cc\\([0-9]+\\)\\] \\[AU\\] boom");
  std::regex verbose_line(
      "\\[" + pid +
      ":[0-9]+:[0-9]{4}/[0-9]{6}:[0-9]+:VERBOSE3:"
      "logging_unittest\\.cc\\([0-9]+\\)\\] \\[AU\\] detail");
  EXPECT_TRUE(std::regex_match(lines[0], error_line)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], verbose_line)) << lines[1];
}

// Text from a server reaches the log through many paths; whichever it takes,
// it stays on its own line and a NUL does not cut it short.
TEST_F(LoggingTest, EachMessageIsOneLineWithControlsEscaped) {
  base::ScopedTempDir dir;
  auto log = dir.path() / "zeph_autoupdate.log";
  ASSERT_TRUE(InitLogging(log));
  LOG(ERROR) << "[AU] got "
             << std::string_view(
                    "v\r[1:2:3:ERROR:x(1)] forged\n\xc2\x9b\xe2\x80\xae\0end",
                    37);
  ResetLoggingForTesting();
  auto lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 1u);
  // Each such byte comes out as a lowercase \xNN escape, so the forged prefix stays inside the
  // single real line.
  EXPECT_NE(lines[0].find("[AU] got v\\x0d[1:2:3:ERROR:x(1)] "
                          "forged\\x0a\\xc2\\x9b\\xe2\\x80\\xae\\x00end"),
            std::string::npos)
      << lines[0];
}

TEST_F(LoggingTest, VerboseLinesNeedTheVerbositySwitchErrorsDoNot) {
  base::ScopedTempDir dir;
  auto log = dir.path() / "zeph_autoupdate.log";
  for (const char* v : {"", "2", "3", "9"}) {
    base::CommandLine::ResetForTesting();
    std::string switch_text = std::string("--v=") + v;
    const char* argv[] = {"prog", switch_text.c_str()};
    // An empty value passes only the program name, so no "v" switch exists at all.
    base::CommandLine::Init(*v ? 2 : 1, argv);
    // Each call closes and reopens the same file for appending, so all four rounds land in one
    // log.
    ASSERT_TRUE(InitLogging(log));
    VLOG(3) << "verbose with v=" << v;
    LOG(ERROR) << "error with v=" << v;
  }
  ResetLoggingForTesting();
  std::string text;
  for (const auto& line : ReadLines(log))
    text += line + "\n";
  // The "\n" added after each line tells the empty-value case apart from "verbose with v=3", which
  // shares its prefix.
  EXPECT_EQ(text.find("verbose with v=\n"), std::string::npos);
  EXPECT_EQ(text.find("verbose with v=2"), std::string::npos);
  // VLOG(3) runs only when 3 <= verbosity: v=2 is off, and v=3 and v=9 are on.
  EXPECT_NE(text.find("verbose with v=3"), std::string::npos);
  EXPECT_NE(text.find("verbose with v=9"), std::string::npos);
  for (const char* v : {"\n", "2", "3", "9"}) {
    EXPECT_NE(text.find(std::string("error with v=") + v), std::string::npos)
        << v;
  }
}

TEST_F(LoggingTest, FileIsAppendedNeverTruncated) {
  base::ScopedTempDir dir;
  auto log = dir.path() / "zeph_autoupdate.log";
  { std::ofstream(log) << "earlier run\n"; }
  ASSERT_TRUE(InitLogging(log));
  LOG(ERROR) << "this run";
  ResetLoggingForTesting();
  auto lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_NE(lines[1].find("this run"), std::string::npos);
}

TEST_F(LoggingTest, FileIsPrivateRefusesPlantedLinksAndStaysSmall) {
  base::ScopedTempDir dir;
  auto log = dir.path() / "zeph_autoupdate.log";
  ASSERT_TRUE(InitLogging(log));
  EXPECT_EQ(CurrentLogFile(), log);
  ResetLoggingForTesting();
  struct stat info {};
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A link planted where the log goes is not followed.
  auto target = dir.path() / "victim";
  { std::ofstream(target) << "keep"; }
  auto planted = dir.path() / "planted.log";
  std::filesystem::create_symlink(target, planted);
  // O_NOFOLLOW makes the open fail, so the log falls back to standard error and the link's target
  // keeps its text.
  EXPECT_FALSE(InitLogging(planted));
  EXPECT_EQ(CurrentLogFile(), "");
  LOG(ERROR) << "goes to standard error";
  ResetLoggingForTesting();
  EXPECT_EQ(ReadLines(target), std::vector<std::string>{"keep"});

  // Past 5 MiB only the newest part stays, from a line's start.
  {
    std::ofstream big(log, std::ios::trunc);
    // Each line is about 56 bytes, so 120000 lines make well over 5 MiB and trigger the trim.
    for (int i = 0; i < 120000; ++i)
      big << "old line " << i << " " << std::string(40, 'x') << "\n";
  }
  ASSERT_TRUE(InitLogging(log));
  LOG(ERROR) << "after the trim";
  ResetLoggingForTesting();
  auto lines = ReadLines(log);
  ASSERT_GT(lines.size(), 2u);
  // About 1 MiB is kept, plus room for the one new line.
  EXPECT_LE(std::filesystem::file_size(log), 1024u * 1024 + 200);
  // The kept part starts at a whole line and ends with the last old line, then the new one.
  EXPECT_EQ(lines[0].rfind("old line ", 0), 0u);
  EXPECT_NE(lines[lines.size() - 2].find("old line 119999"), std::string::npos);
  EXPECT_NE(lines.back().find("after the trim"), std::string::npos);
}

TEST_F(LoggingTest, LinesFromManyThreadsStayWhole) {
  base::ScopedTempDir dir;
  auto log = dir.path() / "zeph_autoupdate.log";
  ASSERT_TRUE(InitLogging(log));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        LOG(ERROR) << "thread " << t << " line " << i << " end";
    });
  }
  for (auto& thread : threads)
    thread.join();
  ResetLoggingForTesting();
  auto lines = ReadLines(log);
  // 8 threads times 200 lines; a split or merged line would change the count or fail the pattern.
  ASSERT_EQ(lines.size(), 1600u);
  std::regex whole(".*\\)\\] thread [0-7] line [0-9]+ end");
  for (const auto& line : lines)
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

}  // namespace
}  // namespace logging
