#include "platform/os/process_launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "base/file_util.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/test_packages.h"

namespace platform {
namespace {

class ProcessLaunchTest : public ::testing::Test {
 protected:
  std::filesystem::path Script(const std::string& name,
                               const std::string& body) {
    auto path = dir_.path() / name;
    std::ofstream(path) << body;
    chmod(path.c_str(), 0600);  // Not executable until the launch sets it.
    return path;
  }
  base::ScopedTempDir dir_;
};

TEST_F(ProcessLaunchTest, ArgumentsArriveAsGivenAndTheExitCodeIsRead) {
  auto out = dir_.path() / "args";
  // No "#!" line: the system cannot run it itself, so /bin/sh does.
  auto script = Script(
      "s", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > " + out.string() +
               "\nls /proc/self/fd | wc -l >> " + out.string() + "\nexit 42\n");
  LaunchResult result =
      LaunchAndWait(script, {"--make-vazedu-default", "a b", "$(x)", "'"});
  EXPECT_TRUE(result.started) << result.error;
  EXPECT_TRUE(result.exit_code_known);
  EXPECT_EQ(result.exit_code, 42);
  std::string text;
  base::ReadFileToString(out, &text);
  // Arguments stay whole and unexpanded; only the standard descriptors (and
  // the one ls opens) are open.
  EXPECT_EQ(text, "[--make-vazedu-default][a b][$(x)][']4\n");
  struct stat info {};
  ASSERT_EQ(stat(script.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
}

TEST_F(ProcessLaunchTest, SignedTestPackageRunsThroughTheShell) {
  const TestPackages* packages = TestPackages::Get();
  ASSERT_TRUE(packages);
  auto copy = dir_.path() / "pkg.exe";
  std::filesystem::copy_file(packages->Package("good"), copy);
  LaunchResult result = LaunchAndWait(copy, {});
  EXPECT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(ProcessLaunchTest, KilledProcessHasNoExitCodeAndMissingFilesDoNotStart) {
  LaunchResult killed = LaunchAndWait(Script("k", "kill -9 $$\n"), {});
  EXPECT_TRUE(killed.started);
  EXPECT_FALSE(killed.exit_code_known);

  LaunchResult missing = LaunchAndWait(dir_.path() / "missing", {});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, "No such file or directory");

  auto directory = dir_.path() / "dir";
  std::filesystem::create_directory(directory);
  LaunchResult not_a_file = LaunchAndWait(directory, {});
  EXPECT_FALSE(not_a_file.started);
  EXPECT_EQ(not_a_file.error, "Permission denied");
}

// A run that ends while its installer runs stops waiting for it but leaves
// it to finish its work.
TEST_F(ProcessLaunchTest, AWaitGivenUpLeavesTheProcessRunning) {
  auto pid_file = dir_.path() / "pid";
  auto script = Script("long", "echo $$ > " + pid_file.string() +
                                   ".new && mv " + pid_file.string() + ".new " +
                                   pid_file.string() + "\nexec sleep 600\n");
  LaunchResult result = LaunchAndWait(
      script, {}, [&pid_file] { return std::filesystem::exists(pid_file); });
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.abandoned);
  EXPECT_FALSE(result.exit_code_known);
  std::string pid_text;
  ASSERT_EQ(base::ReadFileToString(pid_file, &pid_text),
            base::ReadFileResult::kOk);
  pid_t pid = static_cast<pid_t>(std::stoi(pid_text));
  EXPECT_EQ(kill(pid, 0), 0);  // Still there.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  // Asked but never told to stop: the exit code is read as usual.
  LaunchResult waited =
      LaunchAndWait(Script("quick", "exit 3\n"), {}, [] { return false; });
  EXPECT_FALSE(waited.abandoned);
  EXPECT_EQ(waited.exit_code, 3);
}

}  // namespace
}  // namespace platform
