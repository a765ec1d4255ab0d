#include "platform/crypto/authenticode_image_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/sha256.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/crypto/authenticode.h"
#include "platform/os/test/test_packages.h"

namespace platform {
namespace {

class AuthenticodeImageDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packages_ = TestPackages::Get();
    ASSERT_TRUE(packages_) << "could not make the test packages";
    trust_ = packages_->TrustRoot();
    ASSERT_EQ(base::ReadFileToString(packages_->Package("good"), &good_),
              base::ReadFileResult::kOk);
  }

  static std::optional<SignedImage> Follow(const std::string& bytes,
                                           size_t piece,
                                           base::Sha256* whole_file = nullptr) {
    AuthenticodeImageDigest digest;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      digest.Update(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                    std::min(piece, bytes.size() - at), whole_file);
    }
    return digest.Finish();
  }

  // The good package with |extra| bytes before its certificate table, the
  // table's entry moved to match: past the head, as real packages are. Its
  // signature no longer holds; its layout does.
  std::string Grown(size_t extra) const {
    PeLayout layout;
    std::string error;
    std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(good_.data()), good_.size());
    if (!ReadPeLayout(PeMemoryReader(bytes), good_.size(), &layout, &error))
      return std::string();
    std::string grown = good_.substr(0, layout.table_offset) +
                        std::string(extra, '\x5a') +
                        good_.substr(layout.table_offset);
    uint32_t moved = static_cast<uint32_t>(layout.table_offset + extra);
    for (size_t i = 0; i < 4; ++i)
      grown[layout.directory_offset + i] = static_cast<char>(moved >> (8 * i));
    return grown;
  }

  std::filesystem::path Write(const std::string& bytes) {
    auto path = dir_.path() / "package.exe";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  const TestPackages* packages_ = nullptr;
  std::unique_ptr<base::ScopedEnv> trust_;
  base::ScopedTempDir dir_;
  std::string good_;
};

TEST_F(AuthenticodeImageDigestTest, ThePiecesDoNotChangeTheImage) {
  std::optional<SignedImage> whole = Follow(good_, good_.size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size, good_.size());
  EXPECT_EQ(whole->table.size(), whole->layout.table_size);
  EXPECT_EQ(whole->sha256_image_digest.size(), 32u);
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, size_t{65536}}) {
    std::optional<SignedImage> image = Follow(good_, piece);
    ASSERT_TRUE(image) << piece;
    EXPECT_EQ(image->layout, whole->layout) << piece;
    EXPECT_EQ(image->sha256_image_digest, whole->sha256_image_digest) << piece;
    EXPECT_EQ(image->table, whole->table) << piece;
  }
}

// The whole file's digest taken beside the image's leaves both as they are
// alone, whichever way the file is cut.
TEST_F(AuthenticodeImageDigestTest, AWholeFileDigestBesideChangesNeither) {
  const std::string grown = Grown(3 * 65536 + 1000);
  std::optional<SignedImage> alone = Follow(grown, grown.size());
  ASSERT_TRUE(alone);
  for (size_t piece : {size_t{4096}, size_t{65536 + 13}, grown.size()}) {
    base::Sha256 whole_file;
    std::optional<SignedImage> image = Follow(grown, piece, &whole_file);
    ASSERT_TRUE(image) << piece;
    EXPECT_EQ(image->sha256_image_digest, alone->sha256_image_digest) << piece;
    EXPECT_EQ(base::HexEncodeLower(whole_file.Finish()), base::Sha256Hex(grown))
        << piece;
  }
  // A file that is no PE image still gets its whole digest.
  const std::string text(200000, 'x');
  base::Sha256 whole_file;
  EXPECT_FALSE(Follow(text, 4096, &whole_file));
  EXPECT_EQ(base::HexEncodeLower(whole_file.Finish()), base::Sha256Hex(text));
}

TEST_F(AuthenticodeImageDigestTest, BytesThatDoNotEndInTheTableGiveNoImage) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a byte appended", good_ + '\0'},
      {"a megabyte appended", good_ + std::string(1 << 20, 'x')},
      {"cut inside the table", good_.substr(0, good_.size() - 100)},
      {"cut before the table", good_.substr(0, 0x500)},
      {"nothing", std::string()},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(Follow(c.bytes, 4096)) << c.what;
}

TEST_F(AuthenticodeImageDigestTest, TheCheckTrustsTheFollowedBytesOfThisSize) {
  std::optional<SignedImage> image = Follow(good_, 4096);
  ASSERT_TRUE(image);
  // Changed on disk after it arrived, same size: what was followed counts,
  // as it is what the checksum also saw.
  std::string changed = good_;
  changed[0x401] ^= 1;
  std::string error;
  EXPECT_TRUE(
      VerifyAuthenticodeSignature(Write(changed), *image, nullptr, &error))
      << error;
  // Another size is another file: it is checked on its own, and refused.
  EXPECT_FALSE(VerifyAuthenticodeSignature(Write(changed + "x"), *image,
                                           nullptr, &error));
  EXPECT_EQ(error, "data after the signature, or a table outside the file");
}

}  // namespace
}  // namespace platform
