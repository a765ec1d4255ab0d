#include "updatechecker/download/download_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/test/log_capture.h"
#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

const std::string kSumA(64, 'a');
const std::string kSumB(64, 'b');
const std::string kSumC(64, 'c');

class DownloadCacheTest : public ::testing::Test {
 protected:
  std::filesystem::path Root() const {
    return temp_.path() / "cache" / "talvo" / "downloads";
  }
  // A folder holding a file of |bytes| (sparse, so gigabytes cost nothing),
  // last changed |age| ago.
  void MakeFolder(const std::string& name,
                  uint64_t bytes,
                  std::chrono::hours age) {
    std::filesystem::path folder = Root() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "p.exe";
    std::ofstream(file).close();
    std::filesystem::resize_file(file, bytes);
    auto when = now_ - age;
    std::filesystem::last_write_time(file, when);
    std::filesystem::last_write_time(folder, when);
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Root() / name);
  }

  base::ScopedTempDir temp_;
  std::filesystem::file_time_type now_ =
      std::filesystem::file_time_type::clock::now();
};

TEST_F(DownloadCacheTest, OpensPrivateAndRefusesWhatIsNotItsOwn) {
  DownloadCache cache(Root());
  ASSERT_TRUE(cache.Open());
  struct stat info {};
  ASSERT_EQ(stat(Root().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Root().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A symbolic link or a file where the cache should be: not used, and
  // nothing is made through it.
  auto elsewhere = temp_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
  } kCases[] = {
      {"link",
       [&](const std::filesystem::path& at) {
         std::filesystem::create_directory_symlink(elsewhere, at);
       }},
      {"file", [](const std::filesystem::path& at) { std::ofstream file(at); }},
  };
  for (const auto& c : kCases) {
    for (const std::filesystem::path& at : {Root(), Root().parent_path()}) {
      SCOPED_TRACE(std::string(c.what) + " at " + at.string());
      std::filesystem::remove_all(temp_.path() / "cache");
      std::filesystem::create_directories(at.parent_path());
      c.plant(at);
      base::LogCapture capture;
      DownloadCache refused(Root());
      EXPECT_FALSE(refused.Open());
      EXPECT_EQ(capture.Count("is not used"), 1u);
      EXPECT_TRUE(refused.Acquire(kSumA).empty());
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
  }
  // The user's cache folder cannot be made (a read-only home, say): the
  // line names that folder and its cause, not a missing folder below it.
  std::filesystem::remove_all(temp_.path() / "cache");
  std::ofstream(temp_.path() / "cache") << "x";
  base::LogCapture capture;
  DownloadCache refused(Root());
  EXPECT_FALSE(refused.Open());
  EXPECT_EQ(capture.Count(
                "is not used: its folder " +
                ::testing::PrintToString(Root().parent_path().parent_path()) +
                " cannot be made: "),
            1u)
      << ::testing::PrintToString(capture.messages());
  EXPECT_EQ(capture.Count("No such file"), 0u);
}

TEST_F(DownloadCacheTest, AnotherUsersFolderIsNotUsed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "making a folder of another user needs root";
  DownloadCache cache(Root());
  ASSERT_TRUE(cache.Open());
  std::filesystem::create_directories(Root() / kSumA);
  ASSERT_EQ(chown((Root() / kSumA).c_str(), 65534, 65534), 0);
  base::LogCapture capture;
  EXPECT_TRUE(cache.Acquire(kSumA).empty());
  EXPECT_EQ(capture.Count("belongs to another user"), 1u);
  ASSERT_EQ(chown(Root().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(DownloadCache(Root()).Open());
}

TEST_F(DownloadCacheTest, OnlyAChecksumNamesAFolderAndOneRunHoldsIt) {
  DownloadCache cache(Root());
  ASSERT_TRUE(cache.Open());
  for (const std::string& name :
       {std::string(".."), std::string("../") + kSumA.substr(3), std::string(),
        kSumA.substr(1), kSumA + "0", std::string(63, 'a') + "g"}) {
    EXPECT_TRUE(cache.Acquire(name).empty()) << name;
  }
  // Written in capitals, the same folder.
  std::string upper(64, 'A');
  EXPECT_EQ(cache.Acquire(upper), Root() / kSumA);
  EXPECT_EQ(cache.Acquire(kSumA), Root() / kSumA);
  // Another run finds it busy.
  DownloadCache other(Root());
  ASSERT_TRUE(other.Open());
  EXPECT_TRUE(other.Acquire(kSumA).empty());
  EXPECT_EQ(other.Acquire(kSumB), Root() / kSumB);
  // An installed package's folder goes.
  cache.RemoveAcquired();
  EXPECT_FALSE(Exists(kSumA));
  EXPECT_TRUE(Exists(kSumB));
}

// A run that ends before a byte arrived leaves no folder behind; one that
// holds a part keeps it for the next run.
TEST_F(DownloadCacheTest, AFolderWithNothingButItsLockGoesAtTheEnd) {
  {
    DownloadCache cache(Root());
    ASSERT_TRUE(cache.Open());
    ASSERT_FALSE(cache.Acquire(kSumA).empty());
    std::filesystem::path part = cache.Acquire(kSumB) / "1.0_p.exe";
    std::ofstream(part) << "part";
  }
  EXPECT_FALSE(Exists(kSumA));
  EXPECT_TRUE(Exists(kSumB));
}

TEST_F(DownloadCacheTest, TidyingRemovesTheOldAndTheOldestBeyondTheSize) {
  const uint64_t gib = uint64_t{1} << 30;
  MakeFolder(kSumA, gib, 1h);       // Newest.
  MakeFolder(kSumB, gib, 24h);      // Over 2 GiB with A and C: goes.
  MakeFolder(kSumC, gib / 2, 48h);  // Oldest of the fresh ones.
  MakeFolder(std::string(64, 'd'), 10, 8 * 24h);  // Past seven days.
  MakeFolder("not-a-checksum", 10, 30 * 24h);     // Not ours to judge.
  DownloadCache cache(Root());
  ASSERT_TRUE(cache.Open());
  // A folder another run holds stays, whatever its age.
  MakeFolder(std::string(64, 'e'), 10, 30 * 24h);
  DownloadCache other(Root());
  ASSERT_TRUE(other.Open());
  ASSERT_FALSE(other.Acquire(std::string(64, 'e')).empty());

  cache.Tidy({}, now_);
  EXPECT_TRUE(Exists(kSumA));
  EXPECT_TRUE(Exists(kSumB));
  EXPECT_FALSE(Exists(kSumC));
  EXPECT_FALSE(Exists(std::string(64, 'd')));
  EXPECT_TRUE(Exists("not-a-checksum"));
  EXPECT_TRUE(Exists(std::string(64, 'e')));
}

}  // namespace
}  // namespace talvo
