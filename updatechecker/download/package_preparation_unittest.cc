/*
 * Tests for the package preparation step, which runs test packages that record each launch in a
 * log file and take their exit code from an environment variable. Each test places a copy of a
 * named test package in a fresh package directory, runs PackagePreparation with a recording
 * delegate, and then checks three things: the delegate's events, the launch log and which files
 * remain. A failed preparation is expected to delete the package directory, so loops recreate it
 * or wipe it before each case.
 */
#include "updatechecker/download/package_preparation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_util.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/file_system.h"
#include "platform/os/test/test_packages.h"
#include "updatechecker/download/test/recording_preparer_delegate.h"

namespace talvo {
namespace {

class PackagePreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packages_ = platform::TestPackages::Get();
    ASSERT_TRUE(packages_);
    trust_ = packages_->TrustRoot();
    // Every launch of a test package appends to |log_|; a missing log file reads as no launches,
    // because the tests delete it between cases.
    launches_ = std::make_unique<base::ScopedEnv>("TALVO_TEST_PACKAGE_LOG",
                                                  log_.c_str());
    dir_ = temp_.path() / "package";
    std::filesystem::create_directories(dir_);
  }

  // Places package |name| at |where| inside the package directory.
  std::filesystem::path Place(const std::string& name,
                              const std::string& where = "pkg.exe") {
    // |where| may contain a folder, such as "ready/pkg.exe", to put the package where an earlier
    // run would have left it.
    auto path = dir_ / where;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(packages_->Package(name), path);
    return path;
  }
  // One line per launch: the count of the arguments, then each.
  std::string Launches() {
    std::string text;
    base::ReadFileToString(log_, &text);
    return text;
  }
  void Prepare(const std::filesystem::path& path,
               bool make_default = false,
               bool system_level = false,
               bool on_fallback = false) {
    // Uses the default work directory, which is empty, so "ready" is made beside the package.
    PackagePreparation(&delegate_, make_default, system_level)
        .Prepare(path, on_fallback);
  }

  const platform::TestPackages* packages_ = nullptr;
  base::ScopedTempDir temp_;
  std::filesystem::path dir_;
  // Initialised from |temp_|, which must stay declared above it so the temporary directory exists
  // first.
  std::filesystem::path log_ = temp_.path() / "launches";
  std::unique_ptr<base::ScopedEnv> trust_;
  std::unique_ptr<base::ScopedEnv> launches_;
  RecordingPreparerDelegate delegate_;
};

TEST_F(PackagePreparationTest, ExitCodesAreJudged) {
  struct Case {
    const char* code;
    bool ready;
  } cases[] = {{"0", true},   {"3", true},  {"7", false},
               {"57", false}, {"8", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The previous case removed |dir_|, either through a failure's cleanup or at the end of the
    // loop.
    std::filesystem::create_directories(dir_);
    base::ScopedEnv exit_code("TALVO_TEST_PACKAGE_EXIT", c.code);
    delegate_.events.clear();
    // A fresh capture for each case, so the count of 1 shows that each failure is logged exactly
    // once.
    base::LogCapture capture;
    Prepare(Place("good"));
    if (c.ready) {
      EXPECT_EQ(delegate_.events, std::vector<std::string>{"ready"});
      EXPECT_TRUE(std::filesystem::exists(dir_ / "ready" / "pkg.exe"));
      EXPECT_FALSE(std::filesystem::exists(dir_ / "pkg.exe"));
    } else {
      EXPECT_EQ(delegate_.events,
                std::vector<std::string>{
                    "preparation error(primary, Launching installer...)"});
      EXPECT_EQ(
          capture.Count(
              "[AU] Package preparation failed at \"Launching installer...\""),
          1u);
      // A failure at the launching stage deletes the whole package directory, not only "ready".
      EXPECT_FALSE(std::filesystem::exists(dir_));
    }
    std::filesystem::remove_all(dir_);
  }
}

// A package from the download cache is launched from the working
// directory when that is on its file system, never by copying it across;
// either way it is checked first, and the exit code still tells.
TEST_F(PackagePreparationTest, ReadyIsInTheWorkDirUnlessThatMeansACopy) {
  // A tmpfs mount, if one exists, gives a work directory on a different file system from |dir_|.
  // Without one, the case that puts "ready" beside the package is skipped.
  std::filesystem::path in_memory = "/dev/shm";
  bool other_file_system = std::filesystem::is_directory(in_memory) &&
                           !platform::OnSameFileSystem(in_memory, dir_);
  const struct {
    std::filesystem::path work_dir;
    bool beside;
  } kCases[] = {
      {temp_.path() / "work", false},
      {in_memory, true},
  };
  for (const auto& c : kCases) {
    if (c.beside && !other_file_system)
      continue;
    SCOPED_TRACE(c.work_dir);
    std::filesystem::create_directories(c.work_dir);
    std::filesystem::remove_all(dir_);
    std::filesystem::remove(log_);
    EXPECT_TRUE(PackagePreparation(&delegate_, false, false, {}, c.work_dir)
                    .Prepare(Place("good"), false));
    std::filesystem::path ready =
        (c.beside ? dir_ : c.work_dir) / "ready" / "pkg.exe";
    EXPECT_TRUE(std::filesystem::exists(ready));
    // "0\n" is one launch with no arguments.
    EXPECT_EQ(Launches(), "0\n");
    std::filesystem::remove_all(ready.parent_path());
  }
  // A package in some other folder named "ready" is checked like any.
  std::filesystem::remove(log_);
  delegate_.events.clear();
  EXPECT_FALSE(
      PackagePreparation(&delegate_, false, false, {}, temp_.path() / "work")
          .Prepare(Place("rogue", "ready/pkg.exe"), false));
  EXPECT_EQ(Launches(), "");
  EXPECT_EQ(delegate_.events,
            std::vector<std::string>{
                "preparation error(primary, Checking signature...)"});
}

TEST_F(PackagePreparationTest, TheChoicesBecomeTheInstallersSwitches) {
  struct Case {
    bool make_default;
    bool system_level;
    const char* line;
  } cases[] = {
      {false, false, "0\n"},
      {true, false, "1 [--make-vazedu-default]\n"},
      {false, true, "1 [--system-level]\n"},
      {true, true, "2 [--make-vazedu-default] [--system-level]\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    std::filesystem::remove_all(dir_);
    Prepare(Place("good"), c.make_default, c.system_level);
    EXPECT_EQ(Launches(), c.line);
  }
}

TEST_F(PackagePreparationTest, AnEarlierReadyIsReplaced) {
  std::filesystem::create_directories(dir_ / "ready");
  std::ofstream(dir_ / "ready" / "old.exe") << "old";
  Prepare(Place("good"));
  EXPECT_EQ(delegate_.events, std::vector<std::string>{"ready"});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ready" / "old.exe"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ready" / "pkg.exe"));
  // Only "ready" is left of the staging directories.
  size_t entries = 0;
  // Counts every entry in |dir_|; a value of 1 shows that no other staging directory is left next
  // to "ready".
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(PackagePreparationTest, APackageInReadyIsLaunchedWithoutASignerCheck) {
  // With no work directory given, both folders lie beside the package and are trusted as already
  // prepared, so even the unsigned package runs.
  for (const char* where : {"ready/pkg.exe", "installing/pkg.exe"}) {
    std::filesystem::remove(log_);
    delegate_.events.clear();
    Prepare(Place("unsigned", where));
    EXPECT_EQ(delegate_.events, std::vector<std::string>{"ready"}) << where;
    EXPECT_EQ(Launches(), "0\n");
  }
}

TEST_F(PackagePreparationTest, WrongSignersAreRejectedBeforeAnythingRuns) {
  for (const char* name :
       {"ltd", "lower", "unsigned", "rogue", "expired", "noeku"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directories(dir_);
    delegate_.events.clear();
    base::LogCapture capture;
    // With on_fallback set to true, the error names "fallback" instead of "primary".
    Prepare(Place(name), false, false, /*on_fallback=*/true);
    EXPECT_EQ(delegate_.events,
              std::vector<std::string>{
                  "preparation error(fallback, Checking signature...)"});
    EXPECT_EQ(
        capture.Count(
            "[AU] Package preparation failed at \"Checking signature...\""),
        1u);
    EXPECT_FALSE(std::filesystem::exists(dir_));
    EXPECT_EQ(Launches(), "");
  }
}

// A file whose signature is valid under its own root, made by others: the
// signer check names its signer and refuses it.
TEST_F(PackagePreparationTest, AValidSignatureOfAnotherSignerIsRefused) {
  // Three parent_path() calls climb from this source file to the source root.
  const std::filesystem::path data = std::filesystem::path(__FILE__)
                                         .parent_path()
                                         .parent_path()
                                         .parent_path() /
                                     "platform" / "crypto" / "test" / "data";
  // Makes the test data's CA the trust root, so the signature verifies and only the signer name
  // can cause the refusal.
  base::ScopedEnv debian_root("SSL_CERT_FILE",
                              (data / "debian_secure_boot_ca.pem").c_str());
  base::LogCapture capture;
  EXPECT_FALSE(VerifySigner(data / "fwupdx64.efi.signed", nullptr));
  EXPECT_EQ(capture.Count("[AU] The package is signed by \"Debian Secure Boot "
                          "Signer 2022 - fwupd\", not by Talvo Software AS"),
            1u)
      << ::testing::PrintToString(capture.messages());
}

TEST_F(PackagePreparationTest, CleanupKeepsANonEmptyUpdateClientWhole) {
  std::filesystem::create_directories(dir_ / "update_client" / "a");
  std::ofstream(dir_ / "update_client" / "a" / "b.txt") << "keep";
  std::ofstream(dir_ / "other.txt") << "goes";
  // Any exit code outside the accepted set fails, so the cleanup runs after the installer.
  base::ScopedEnv exit_code("TALVO_TEST_PACKAGE_EXIT", "42");
  Prepare(Place("good"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "update_client" / "a" / "b.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ready"));

  // An empty one does not keep the directory.
  std::filesystem::remove_all(dir_ / "update_client" / "a");
  Prepare(Place("good"));
  EXPECT_FALSE(std::filesystem::exists(dir_));
}

}  // namespace
}  // namespace talvo
