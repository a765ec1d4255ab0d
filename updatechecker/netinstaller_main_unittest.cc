#include "updatechecker/netinstaller_main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/command_line.h"
#include "base/test/child_process.h"
#include "base/test/scoped_temp_dir.h"
#include "updatechecker/run_helpers.h"

namespace talvo {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kTimeout(20000);
const char kPrompt[] = "Press Enter to install";

TEST(NetInstallerSwitchesTest, ForgedSwitchesReplaceTheCallers) {
  const char* argv[] = {"zeph", "--version=9.9.9.9", "--pipeid=caller",
                        "--profile=/caller", "--lang=de", "--producttype=beta"};
  base::CommandLine command_line(6, argv);
  AppendNetInstallerSwitches(&command_line, "/tmp/scoped_dirXYZ");
  EXPECT_EQ(command_line.GetSwitchValueASCII("version"), "0.0.0.0");
  EXPECT_EQ(command_line.GetSwitchValueASCII("pipeid"),
            MakePipeId("/tmp/scoped_dirXYZ", "netinstaller"));
  EXPECT_EQ(command_line.GetSwitchValuePath("profile"), "/tmp/scoped_dirXYZ");
  EXPECT_EQ(command_line.GetSwitchValuePath("downloaddir"), "/tmp/scoped_dirXYZ");
  EXPECT_TRUE(command_line.HasSwitch("nometrics"));
  EXPECT_EQ(command_line.GetSwitchValueASCII("producttype"), "");
  EXPECT_EQ(command_line.GetSwitchValueASCII("lang"), "de");
}

// Runs the real program with its temporary directory inside a test folder,
// so its working directories and lock files can be seen.
class NetInstallerProcessTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const { return {"TMPDIR=" + temp_.path().string()}; }

  size_t WorkingDirCount() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      if (entry.path().filename().string().rfind("scoped_dir", 0) == 0) ++count;
    }
    return count;
  }

  base::ScopedTempDir temp_;
};

TEST_F(NetInstallerProcessTest, PrintYourVersionPrintsOnlyTheVersion) {
  base::ChildProcess child;
  ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH, "--printyourversion"}, Env()));
  EXPECT_EQ(child.Wait(kTimeout), 0);
  EXPECT_EQ(child.stdout_text(), "1.2.2459.0");
  EXPECT_EQ(WorkingDirCount(), 0u);
}

TEST_F(NetInstallerProcessTest, SecondInstanceFromTheSamePathEndsAtOnce) {
  base::ChildProcess first;
  ASSERT_TRUE(first.Start({TALVO_NETINSTALLER_PATH}, Env()));
  ASSERT_TRUE(first.WaitForOutput(kPrompt, kTimeout)) << first.stderr_text();
  EXPECT_EQ(WorkingDirCount(), 1u);

  base::ChildProcess second;
  ASSERT_TRUE(second.Start({TALVO_NETINSTALLER_PATH}, Env()));
  // It ends without waiting for input, exits 0 and removes its directory.
  EXPECT_EQ(second.Wait(kTimeout), 0);
  EXPECT_NE(second.stderr_text().find("[AU] Another instance holds the lock"),
            std::string::npos)
      << second.stderr_text();
  EXPECT_EQ(second.stdout_text().find(kPrompt), std::string::npos);
  EXPECT_EQ(WorkingDirCount(), 1u);

  first.CloseStdin();
  EXPECT_EQ(first.Wait(kTimeout), 0);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

TEST_F(NetInstallerProcessTest, CopiesAtDifferentPathsBothRun) {
  auto copy = temp_.path() / "elsewhere" / "zeph_netinstaller";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(TALVO_NETINSTALLER_PATH, copy);

  base::ChildProcess first, second;
  ASSERT_TRUE(first.Start({TALVO_NETINSTALLER_PATH}, Env()));
  ASSERT_TRUE(first.WaitForOutput(kPrompt, kTimeout));
  ASSERT_TRUE(second.Start({copy.string()}, Env()));
  EXPECT_TRUE(second.WaitForOutput(kPrompt, kTimeout)) << second.stderr_text();
  EXPECT_EQ(WorkingDirCount(), 2u);
  first.CloseStdin();
  second.CloseStdin();
  EXPECT_EQ(first.Wait(kTimeout), 0);
  EXPECT_EQ(second.Wait(kTimeout), 0);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

TEST_F(NetInstallerProcessTest, AcceptedRunEndsWithTheErrorOfTheMissingStages) {
  base::ChildProcess child;
  ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH}, Env()));
  ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
  ASSERT_TRUE(child.WriteStdin("\n"));
  EXPECT_TRUE(child.WaitForOutput(
      "An error occurred while attempting to install Talvo Zeph!", kTimeout))
      << child.stdout_text();
  // The run ends by itself once the error is shown.
  EXPECT_EQ(child.Wait(kTimeout), 0);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

}  // namespace
}  // namespace talvo
