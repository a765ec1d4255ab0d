#include "updatechecker/log_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

// The usual folder first; a state folder that cannot be made gives way to
// the runtime folder, then to the temporary directory, and says why.
TEST(LogLocationTest, TheLogGoesWhereItOutlivesTheRun) {
  base::ScopedTempDir temp;
  const std::filesystem::path usable = temp.path() / "state";
  // A file where the folder should be: nothing can be made below it.
  const std::filesystem::path file = temp.path() / "file";
  std::ofstream(file) << "x";
  const std::filesystem::path blocked = file / "state";
  const std::filesystem::path runtime = temp.path() / "runtime";
  std::filesystem::create_directories(runtime);
  const std::string own = "talvo-" + std::to_string(geteuid());
  const struct {
    const char* what;
    std::filesystem::path state;
    std::string runtime;
    std::filesystem::path folder;
  } kCases[] = {
      {"state", usable, runtime.string(), usable / "talvo"},
      {"runtime", blocked, runtime.string(), runtime / "talvo"},
      {"temporary", blocked, "", temp.path() / own},
      {"relative runtime", blocked, "runtime", temp.path() / own},
  };
  base::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    base::ScopedEnv state("XDG_STATE_HOME", c.state.c_str());
    base::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", c.runtime.c_str());
    LogLocation location = ChooseLogLocation();
    EXPECT_EQ(location.file, c.folder / "zeph_autoupdate.log");
    if (c.state == usable) {
      EXPECT_EQ(location.note, "");
    } else {
      EXPECT_EQ(location.note, "[AU] The log is not kept in " +
                                   (blocked / "talvo").string() +
                                   ": it cannot be made: Not a directory");
    }
    struct stat info {};
    ASSERT_EQ(stat(c.folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

}  // namespace
}  // namespace talvo
