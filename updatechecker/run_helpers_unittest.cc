/*
 * Checks the helpers against fixed expectations: channel names and texts, the user agent, the
 * version string, pipe ids, instance lock paths and locking, and when logging turns on. Lock tests
 * point TMPDIR at a fresh directory and unset XDG_RUNTIME_DIR so the private directory lands
 * inside it, and the logging tests rebuild the command line for each case.
 */
#include "updatechecker/run_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "base/command_line.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

using base::ScopedEnv;

// Channel matching is exact and case-sensitive: "Canary" and "beta " with its trailing space fall
// to kUnknown, while the empty channel counts as stable. Dev and canary share the text
// "Developer".
TEST(RunHelpersTest, ProductTypes) {
  struct Case {
    const char* channel;
    ProductType type;
    const char* text;
  } cases[] = {
      {"", ProductType::kStable, ""},
      {"beta", ProductType::kBeta, "beta"},
      {"dev", ProductType::kDev, "Developer"},
      {"canary", ProductType::kCanary, "Developer"},
      {"Canary", ProductType::kUnknown, ""},
      {"unknown", ProductType::kUnknown, ""},
      {"beta ", ProductType::kUnknown, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProductTypeForChannel(c.channel), c.type) << c.channel;
    EXPECT_EQ(ProductTypeToString(c.type), c.text) << c.channel;
  }
  // The distribution is on the stable channel wherever the program lies.
  EXPECT_EQ(GetProductType(), ProductType::kStable);
}

TEST(RunHelpersTest, UserAgent) {
  // An empty product type drops the part in brackets and an empty edition drops "; Edition: ...",
  // so the four calls cover each combination.
  EXPECT_EQ(BuildUserAgent("", ""), " NI/Talvo Zeph 1.0.2459.0");
  EXPECT_EQ(BuildUserAgent("beta", "X"),
            " NI/Talvo Zeph 1.0.2459.0 (beta); Edition: X");
  EXPECT_EQ(BuildUserAgent("Developer", ""),
            " NI/Talvo Zeph 1.0.2459.0 (Developer)");
  EXPECT_EQ(BuildUserAgent("", "Y"), " NI/Talvo Zeph 1.0.2459.0; Edition: Y");
}

TEST(RunHelpersTest, VersionString) {
  // The prefix "1.2" is followed by the program version's components from the third on:
  // "1.0.2459.0" keeps "2459.0", giving "1.2.2459.0".
  EXPECT_EQ(GetVersionString(), "1.2.2459.0");
}

TEST(RunHelpersTest, PipeIdIsPrefixAndMd5OfThePath) {
  std::string id = MakePipeId("/tmp/scoped_dirAbc123", "netinstaller");
  // 44 characters are the 12 of "netinstaller" plus the 32 hex digits of the MD5.
  EXPECT_EQ(id.size(), 44u);
  EXPECT_EQ(id.rfind("netinstaller", 0), 0u);
  EXPECT_EQ(id, "netinstallerb334ed53771e52dff8ad22de5b4917a1");
  EXPECT_EQ(MakePipeId("", "netinstaller"),
            "netinstallerd41d8cd98f00b204e9800998ecf8427e");
}

TEST(RunHelpersTest, InstanceLockPathFlattensTheProgramPathIntoThePrivateDir) {
  base::ScopedTempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  // With XDG_RUNTIME_DIR unset, the private directory is "talvo-" plus the effective user id under
  // TMPDIR, e.g. talvo-1000 for uid 1000.
  const auto private_dir = dir.path() / ("talvo-" + std::to_string(geteuid()));
  struct Case {
    const char* program;
    const char* kind;
    const char* lock;
  } cases[] = {
      {"C:\\Users\\u\\Downloads\\setup.exe", "download",
       "CUsersuDownloadssetup.download.lock"},
      {"/home/u/zeph_netinstaller", "metrics",
       "homeuzeph_netinstaller.metrics.lock"},
      // Dots in directories stay, so these paths keep locks of their own.
      {"/home/u/.local/a/setup", "download", "homeu.localasetup.download.lock"},
      {"/home/u/.local/b/setup", "download", "homeu.localbsetup.download.lock"},
      {"/opt/zeph-1.2/setup", "download", "optzeph-1.2setup.download.lock"},
      {"/opt/zeph-1.3/setup", "download", "optzeph-1.3setup.download.lock"},
      {"/opt/zeph-1.3/setup.bin", "download", "optzeph-1.3setup.download.lock"},
  };
  // The lock name is the program path without separators or colon, its file's last extension
  // replaced by ".KIND.lock": "/home/u/zeph_netinstaller" with "metrics" gives
  // "homeuzeph_netinstaller.metrics.lock", and "setup" and "setup.bin" in one directory share a
  // lock.
  for (const Case& c : cases)
    EXPECT_EQ(InstanceLockPath(c.program, c.kind), private_dir / c.lock)
        << c.program;
}

TEST(RunHelpersTest, InstanceLockIsRefusedOnlyWhileHeld) {
  base::ScopedTempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  platform::ExclusiveFile first, second, other_path;
  // Only the same program path and kind conflict: a second "download" lock on /a/prog is refused
  // while the first is held, another kind or path gets its own, and closing the first lets it be
  // taken again.
  EXPECT_TRUE(AcquireInstanceLock("/a/prog", "download", &first));
  EXPECT_FALSE(AcquireInstanceLock("/a/prog", "download", &second));
  EXPECT_TRUE(AcquireInstanceLock("/a/prog", "metrics", &second));
  EXPECT_TRUE(AcquireInstanceLock("/b/prog", "download", &other_path));
  first.Close();
  platform::ExclusiveFile again;
  EXPECT_TRUE(AcquireInstanceLock("/a/prog", "download", &again));
  // A lock that cannot even be opened does not stop the run: here the
  // private directory's name is taken by a file. (A missing TMPDIR would
  // fall back to the machine's /tmp and leave a lock there.)
  base::ScopedTempDir taken;
  std::ofstream(taken.path() / ("talvo-" + std::to_string(geteuid())))
      << "not a directory";
  ScopedEnv missing("TMPDIR", taken.path().c_str());
  platform::ExclusiveFile broken;
  EXPECT_TRUE(AcquireInstanceLock("/a/prog", "download", &broken));
}

class LoggingEnabledTest : public ::testing::Test {
 protected:
  // Resets after each test so the switches set here reach no later test.
  void TearDown() override { base::CommandLine::ResetForTesting(); }
  void InitCommandLine(std::vector<std::string> args) {
    base::CommandLine::ResetForTesting();
    std::vector<const char*> argv{"prog"};
    for (auto& arg : args)
      argv.push_back(arg.c_str());
    base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(LoggingEnabledTest, SwitchMarkerFileOrEnvironment) {
  base::ScopedTempDir profile;
  std::string profile_switch = "--profile=" + profile.path().string();
  {
    // Unset for this block, so only the switch and the marker file can turn logging on; the marker
    // goes into the directory named by --profile.
    ScopedEnv env("TALVO_AU_ENABLE_LOGGING", nullptr);
    InitCommandLine({profile_switch});
    EXPECT_FALSE(IsLoggingEnabled());
    InitCommandLine({profile_switch, "--enablelogging"});
    EXPECT_TRUE(IsLoggingEnabled());
    InitCommandLine({profile_switch});
    std::ofstream(profile.path() / "talvo_au_logging.enable");
    EXPECT_TRUE(IsLoggingEnabled());
  }
  // A fresh profile holds no marker file, so what follows depends on the environment variable
  // alone: any value, even "", "0" or "false", turns logging on.
  base::ScopedTempDir empty_profile;
  InitCommandLine({"--profile=" + empty_profile.path().string()});
  for (const char* value : {"", "0", "false", "1"}) {
    ScopedEnv env("TALVO_AU_ENABLE_LOGGING", value);
    EXPECT_TRUE(IsLoggingEnabled()) << "value '" << value << "'";
  }
}

}  // namespace
}  // namespace talvo
