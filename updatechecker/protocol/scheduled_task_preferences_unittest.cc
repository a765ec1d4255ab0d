/*
 * Tests ScheduledTaskPreferences on fresh objects in temporary directories rather than on the
 * shared instance. The tests cover which directory wins, how the stored count is read back across
 * integer, string and float values, that a file the store cannot write is left untouched, and that
 * an empty directory creates no file.
 */
#include "updatechecker/protocol/scheduled_task_preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_util.h"
#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

// Gives an empty string when the file cannot be read, so a missing file fails the comparison
// instead of the test crashing.
std::string Text(const std::filesystem::path& path) {
  std::string text;
  base::ReadFileToString(path, &text);
  return text;
}

TEST(ScheduledTaskPreferencesTest, FirstDirectoryStaysAndValuesKeepTheirTypes) {
  base::ScopedTempDir first, second;
  {
    ScheduledTaskPreferences preferences;
    // This read binds the object to |first|, so the writes below that name |second| still land in
    // |first|.
    EXPECT_EQ(preferences.GetTaskErrors(first.path()), 0);
    EXPECT_TRUE(preferences.SetTaskErrors(second.path(), 2));
    EXPECT_TRUE(preferences.SetCheckInterval(second.path(), "3600"));
    EXPECT_TRUE(preferences.SetServerUrl(first.path(), "https://au.example/"));
    EXPECT_EQ(preferences.GetTaskErrors(second.path()), 2);
  }
  // Read after the object is destroyed at the closing brace, which completes its pending writes;
  // the count stays a JSON number and the interval a string.
  EXPECT_EQ(
      Text(first.path() / "ScheduledTaskPreferences"),
      R"({"CheckInterval":"3600","ServerUrl":"https://au.example/","TaskErrors":2})");
  // The later directory must stay empty, proving no second store was opened.
  EXPECT_FALSE(
      std::filesystem::exists(second.path() / "ScheduledTaskPreferences"));
}

// 5000000000 needs more than 32 bits; 18446744073709551615 is clamped to INT64_MAX; both negatives
// clamp to 0; a string, 2.5 and 1e300 are not integers and read as 0.
TEST(ScheduledTaskPreferencesTest, CountIsReadAs64BitAndNeverNegative) {
  struct Case {
    const char* text;
    int64_t count;
  } cases[] = {
      {R"({"TaskErrors":5000000000})", 5000000000},
      {R"({"TaskErrors":2147483647})", 2147483647},
      {R"({"TaskErrors":18446744073709551615})", INT64_MAX},
      {R"({"TaskErrors":-3})", 0},
      {R"({"TaskErrors":-9223372036854775808})", 0},
      {R"({"TaskErrors":"3"})", 0},
      {R"({"TaskErrors":2.5})", 0},
      {R"({"TaskErrors":1e300})", 0},
      {R"({})", 0},
  };
  for (const Case& c : cases) {
    base::ScopedTempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // object reads it.
    std::ofstream(dir.path() / "ScheduledTaskPreferences") << c.text;
    ScheduledTaskPreferences preferences;
    EXPECT_EQ(preferences.GetTaskErrors(dir.path()), c.count) << c.text;
  }
}

TEST(ScheduledTaskPreferencesTest, UnreadableFileDiscardsWrites) {
  base::ScopedTempDir dir;
  auto file = dir.path() / "ScheduledTaskPreferences";
  std::ofstream(file) << "[\"not an object\"]";
  {
    ScheduledTaskPreferences preferences;
    EXPECT_FALSE(preferences.SetTaskErrors(dir.path(), 1));
    EXPECT_FALSE(preferences.SetServerUrl(dir.path(), "https://au.example/"));
  }
  // The writes were refused, so the file keeps its original bytes.
  EXPECT_EQ(Text(file), "[\"not an object\"]");
}

TEST(ScheduledTaskPreferencesTest, NoDirectoryNoFile) {
  ScheduledTaskPreferences preferences;
  EXPECT_FALSE(preferences.SetTaskErrors("", 1));
  EXPECT_EQ(preferences.GetTaskErrors(""), 0);
  // A relative name checks the working directory, where an empty install path would otherwise put
  // the file.
  EXPECT_FALSE(std::filesystem::exists("ScheduledTaskPreferences"));
}

}  // namespace
}  // namespace talvo
