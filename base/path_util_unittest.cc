/*
 * Table checks of FlattenPath on both path styles, plus JoinPath with and without a directory.
 */
#include "base/path_util.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(PathUtilTest, FlattenPath) {
  struct Case {
    const char* path;
    const char* flat;
  } cases[] = {
      {"C:\\Users\\u\\Downloads\\setup.exe", "CUsersuDownloadssetup.exe"},
      {"/home/u/Downloads/zeph_netinstaller",
       "homeuDownloadszeph_netinstaller"},
      {"relative/dir/", "relativedir"},
      {"a:b/c", "abc"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FlattenPath(c.path), c.flat) << c.path;
}

TEST(PathUtilTest, JoinPath) {
  EXPECT_EQ(JoinPath("/tmp/x", "file.log"), "/tmp/x/file.log");
  // An empty directory yields the bare name rather than a rooted "/file.log".
  EXPECT_EQ(JoinPath("", "file.log"), "file.log");
}

}  // namespace
}  // namespace base
