/*
 * Checks how file names are built from a version and a mirror name, that values which could point
 * outside the package directory are refused with the refused value reported, and how Find flattens
 * the directory and orders its search.
 */
#include "updatechecker/download/package_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

// A mirror with only its file name set; every other field keeps its default.
MirrorDescription Named(const std::string& name) {
  MirrorDescription mirror;
  mirror.file_name = name;
  return mirror;
}

TEST(PackageLocationTest, FileNames) {
  struct Case {
    const char* version;
    const char* file_name;
    const char* name;
  } cases[] = {
      {"1.2.3", "pkg.exe", "1.2.3_pkg.exe"},
      {"1.2.3", "pkg-1.2.3.exe", "pkg-1.2.3.exe"},
      {"1.2.3", "", "halcyn_autoupdate_1.2.3.exe"},
      {"", "pkg.exe", "pkg.exe"},
      {"", "", "halcyn_autoupdate_.exe"},
  };
  // With an empty version every mirror name already holds it, so the name is used as it is; with
  // neither part, the default name gets an empty version.
  for (const Case& c : cases) {
    std::string name, refused;
    EXPECT_TRUE(PackageLocation::FileName(c.version, Named(c.file_name), &name,
                                          &refused));
    EXPECT_EQ(name, c.name);
  }
}

TEST(PackageLocationTest, NamesThatCouldLeaveTheDirectoryAreRefused) {
  struct Case {
    const char* version;
    std::string file_name;
    std::string refused;
  } cases[] = {
      {"1.0", "/etc/passwd", "/etc/passwd"},
      {"1.0", "..", ".."},
      {"1.0", "a/../../b.exe", "a/../../b.exe"},
      {"1.0", "..\\b.exe", "..\\b.exe"},
      {"1.0", "C:evil.exe", "C:evil.exe"},
      {"1.0", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"1.0", "a\nb.exe", "a\nb.exe"},
      {"../..", "pkg.exe", "../.."},
      {"1.0/x", "", "1.0/x"},
      {"1.0\x7f", "pkg.exe", "1.0\x7f"},
      {"", ".", "."},
  };
  for (const Case& c : cases) {
    // Only |refused| is checked here: FileName can write |name| before it refuses it, as in the
    // "." case.
    std::string name = "untouched", refused;
    EXPECT_FALSE(PackageLocation::FileName(c.version, Named(c.file_name), &name,
                                           &refused))
        << c.file_name;
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(PackageLocationTest, DirectoryAndSearchOrder) {
  base::ScopedTempDir dir;
  EXPECT_EQ(PackageLocation(dir.path(), "").directory(), dir.path());
  // Flattening drops both separators and the colon, so the install path becomes a single folder
  // name below the download directory.
  PackageLocation location(dir.path(), "C:\\Program Files/Talvo:Zeph");
  EXPECT_EQ(location.directory(), dir.path() / "CProgram FilesTalvoZeph");

  bool present = true;
  EXPECT_EQ(location.Find("p.exe", &present), location.directory() / "p.exe");
  EXPECT_FALSE(present);
  // Files are added in reverse search order, so each new one must win: the directory itself first,
  // then "installing" over it, then "ready" over both.
  for (const char* sub : {"", "installing", "ready"}) {
    std::filesystem::create_directories(location.directory() / sub);
    std::ofstream(location.directory() / sub / "p.exe") << "x";
    EXPECT_EQ(location.Find("p.exe", &present),
              location.directory() / sub / "p.exe");
    EXPECT_TRUE(present);
  }
}

}  // namespace
}  // namespace talvo
