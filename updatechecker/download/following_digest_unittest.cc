#include "updatechecker/download/following_digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/test_packages.h"

namespace talvo {
namespace {

class FollowingDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::TestPackages* packages = platform::TestPackages::Get();
    ASSERT_TRUE(packages);
    ASSERT_EQ(base::ReadFileToString(packages->Package("good"), &package_),
              base::ReadFileResult::kOk);
    PackageDigest whole;
    whole.Update(reinterpret_cast<const uint8_t*>(package_.data()),
                 package_.size());
    expected_ = whole.Finish();
    ASSERT_TRUE(expected_.image);
    file_ = dir_.path() / "package.exe";
    std::ofstream(file_).close();
  }

  // Appends |bytes| to the file as the download does, piece by piece.
  void Write(std::ofstream* out, const std::string& bytes) {
    out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out->flush();
  }

  void ExpectWholePackage(const std::optional<PackageDigest::Result>& got) {
    ASSERT_TRUE(got);
    EXPECT_EQ(got->checksum, expected_.checksum);
    ASSERT_TRUE(got->image);
    EXPECT_EQ(got->image->sha256_image_digest,
              expected_.image->sha256_image_digest);
  }

  base::ScopedTempDir dir_;
  std::string package_;
  PackageDigest::Result expected_;
  std::filesystem::path file_;
};

// Written in pieces of any size, a part already on disk or not: the digests
// are those of the whole file, whether they keep up or catch up at the end.
TEST_F(FollowingDigestTest, FollowsTheFileAsItGrows) {
  for (size_t piece : {size_t{1000}, size_t{4096}, package_.size()}) {
    for (bool told_each_piece : {true, false}) {
      SCOPED_TRACE(testing::Message() << piece << " " << told_each_piece);
      std::ofstream out(file_, std::ios::binary | std::ios::trunc);
      auto digest = FollowingDigest::Start(file_);
      ASSERT_TRUE(digest);
      uint64_t length = 0;
      for (size_t at = 0; at < package_.size(); at += piece) {
        std::string bytes = package_.substr(at, piece);
        Write(&out, bytes);
        length += bytes.size();
        if (told_each_piece)
          digest->Grew(length);
      }
      ExpectWholePackage(digest->Finish(length));
    }
  }
}

// A server that ignores the range sends the whole file again: the part is
// emptied and the digests start afresh.
TEST_F(FollowingDigestTest, ARestartForgetsWhatWasHashed) {
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  auto digest = FollowingDigest::Start(file_);
  ASSERT_TRUE(digest);
  Write(&out, std::string(70000, 'x'));
  digest->Grew(70000);
  out.close();
  out.open(file_, std::ios::binary | std::ios::trunc);
  digest->Restart();
  Write(&out, package_);
  digest->Grew(package_.size());
  ExpectWholePackage(digest->Finish(package_.size()));
}

TEST_F(FollowingDigestTest, AFileShorterThanToldHasNoDigest) {
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  Write(&out, package_);
  auto digest = FollowingDigest::Start(file_);
  ASSERT_TRUE(digest);
  digest->Grew(package_.size() + 10);
  EXPECT_FALSE(digest->Finish(package_.size() + 10));

  EXPECT_FALSE(FollowingDigest::Start(dir_.path() / "missing.exe"));
}

}  // namespace
}  // namespace talvo
