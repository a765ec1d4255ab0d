/*
 * Checks that PackageDigest gives the same checksum and Authenticode image digest whether a
 * package is fed in one call or as a file prefix read from disk followed by the remaining bytes,
 * and that bytes which are no signed program give a checksum but no image.
 */
#include "updatechecker/download/package_digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/test_packages.h"

namespace talvo {
namespace {

// Views the string's characters as the byte pointer Update takes; the string must outlive every
// use of the pointer.
const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// A resumed download reads the part on disk, then follows the rest as it
// arrives: wherever the cut falls, both digests are those of the whole file.
TEST(PackageDigestTest, APartOnDiskAndTheRestGiveTheWholeFilesDigests) {
  const platform::TestPackages* packages = platform::TestPackages::Get();
  ASSERT_TRUE(packages);
  std::string package;
  ASSERT_EQ(base::ReadFileToString(packages->Package("good"), &package),
            base::ReadFileResult::kOk);
  PackageDigest whole;
  whole.Update(Bytes(package), package.size());
  // The reference digests come from the whole package fed in one call; its checksum must also
  // equal a plain SHA-256 of the bytes.
  PackageDigest::Result expected = whole.Finish();
  ASSERT_TRUE(expected.image);
  EXPECT_EQ(expected.checksum, base::Sha256Hex(package));

  base::ScopedTempDir dir;
  // The cuts cover an empty file, one byte, 0x100, the middle, all but the last byte and the whole
  // file, so both an empty file on disk and an empty remainder are tried.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{0x100}, package.size() / 2,
                     package.size() - 1, package.size()}) {
    std::filesystem::path partial = dir.path() / "partial.exe";
    std::ofstream(partial, std::ios::binary | std::ios::trunc)
        << package.substr(0, cut);
    PackageDigest digest;
    ASSERT_TRUE(digest.UpdateFromFile(partial)) << cut;
    digest.Update(Bytes(package) + cut, package.size() - cut);
    PackageDigest::Result result = digest.Finish();
    EXPECT_EQ(result.checksum, expected.checksum) << cut;
    ASSERT_TRUE(result.image) << cut;
    EXPECT_EQ(result.image->sha256_image_digest,
              expected.image->sha256_image_digest)
        << cut;
  }
}

TEST(PackageDigestTest, BytesThatAreNoSignedProgramHaveOnlyAChecksum) {
  const std::string text(100000, 'x');
  PackageDigest digest;
  digest.Update(Bytes(text), text.size());
  PackageDigest::Result result = digest.Finish();
  EXPECT_EQ(result.checksum, base::Sha256Hex(text));
  EXPECT_FALSE(result.image);

  PackageDigest missing;
  // A file that cannot be opened makes UpdateFromFile return false.
  EXPECT_FALSE(missing.UpdateFromFile("/nonexistent/talvo/package.exe"));
}

}  // namespace
}  // namespace talvo
