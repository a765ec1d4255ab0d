/*
 * Tests IsPerUserInstall with the cache variable set directly, so no probe runs, and then unset so
 * that the probe runs. The fixture captures the variable's value when it is built, so each test
 * may overwrite or unset it.
 */
#include "installer/util/install_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/test/scoped_env.h"

namespace talvo {
namespace {

// Each test starts from the caller's cache value and leaves it so.
class InstallLocationTest : public ::testing::Test {
 protected:
  base::ScopedEnv cache_{kProbedProgramFilesEnvVar,
                         getenv(kProbedProgramFilesEnvVar)};
};

TEST_F(InstallLocationTest, ComparesPrefixIgnoringCase) {
  setenv(kProbedProgramFilesEnvVar, "/Program Files", 1);
  struct Case {
    const char* path;
    bool per_user;
  } cases[] = {
      {"/Program Files/Talvo/Zeph/setup", false},
      {"/PROGRAM FILES/Talvo/setup", false},
      {"/program files", false},
      {"/Program", true},  // Shorter than the directory.
      {"/home/u/Downloads/setup", true},
      {"", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPerUserInstall(c.path), c.per_user) << c.path;
}

TEST_F(InstallLocationTest, FoldsCaseBeyondAscii) {
  setenv(kProbedProgramFilesEnvVar,
         "/\xc3\x9c"
         "bung",
         1);  // "/Übung"
  // The first six characters "/üBUNG" fold to the same text as "/Übung", though their bytes
  // differ.
  EXPECT_FALSE(
      IsPerUserInstall("/\xc3\xbc"
                       "BUNG/app"));  // "/üBUNG/app"
  // "/üb" has 3 characters, fewer than the 6 of "/Übung", so the result is true before any
  // folding.
  EXPECT_TRUE(
      IsPerUserInstall("/\xc3\xbc"
                       "b"));
}

TEST_F(InstallLocationTest, ProbesTheSystemOnceAndCachesItInTheEnvironment) {
  unsetenv(kProbedProgramFilesEnvVar);
  EXPECT_FALSE(IsPerUserInstall("/opt/talvo/zeph_netinstaller"));
  ASSERT_NE(getenv(kProbedProgramFilesEnvVar), nullptr);
  EXPECT_STREQ(getenv(kProbedProgramFilesEnvVar), "/opt");
  // An empty cache counts as unset.
  setenv(kProbedProgramFilesEnvVar, "", 1);
  EXPECT_TRUE(IsPerUserInstall("/home/u/zeph_netinstaller"));
  // The empty value forces a fresh probe, which writes "/opt" into the variable again.
  EXPECT_STREQ(getenv(kProbedProgramFilesEnvVar), "/opt");
}

}  // namespace
}  // namespace talvo
