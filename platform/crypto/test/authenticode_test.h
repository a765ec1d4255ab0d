#ifndef PLATFORM_CRYPTO_TEST_AUTHENTICODE_TEST_H_
#define PLATFORM_CRYPTO_TEST_AUTHENTICODE_TEST_H_

#include <gtest/gtest.h>
#include <openssl/pkcs7.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/file_util.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/crypto/authenticode.h"
#include "platform/os/test/test_packages.h"

namespace platform {

// The signature check's tests: packages edited at will, each checked as
// read from disk and as followed while its bytes arrive.
class AuthenticodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packages_ = TestPackages::Get();
    ASSERT_TRUE(packages_) << "could not make the test packages";
    trust_ = packages_->TrustRoot();
  }

  // A copy of package |name| changed by |edit|.
  std::filesystem::path Edited(const std::string& name,
                               const std::function<void(std::string*)>& edit) {
    return EditedFile(packages_->Package(name), edit);
  }
  std::filesystem::path EditedFile(
      const std::filesystem::path& file,
      const std::function<void(std::string*)>& edit) {
    std::string bytes;
    EXPECT_EQ(base::ReadFileToString(file, &bytes), base::ReadFileResult::kOk);
    edit(&bytes);
    // A name of its own: a table of cases makes them all before it checks.
    auto path = dir_.path() / (file.stem().string() + "_edited" +
                               std::to_string(++edits_) + ".exe");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  // Checks |file| as read from disk and as followed while its bytes arrive in
  // pieces; both ways must give the same verdict, signer and reason.
  bool Verify(const std::filesystem::path& file,
              std::string* signer,
              std::string* error) {
    std::string read_signer = "untouched", read_error;
    bool read = VerifyAuthenticodeSignature(file, &read_signer, &read_error);
    std::string bytes;
    base::ReadFileToString(file, &bytes);
    AuthenticodeImageDigest digest;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      digest.Update(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                    std::min(kPiece, bytes.size() - at));
    }
    std::optional<SignedImage> image = digest.Finish();
    std::string followed_signer = "untouched", followed_error;
    bool followed = image ? VerifyAuthenticodeSignature(
                                file, *image, &followed_signer, &followed_error)
                          : read;
    if (image) {
      EXPECT_EQ(followed, read) << file;
      EXPECT_EQ(followed_signer, read_signer) << file;
      EXPECT_EQ(followed_error, read_error) << file;
    }
    // Every signed file this check accepts is followed in one pass.
    EXPECT_TRUE(!read || image) << file;
    if (read && signer)
      *signer = read_signer;
    if (error)
      *error = read_error;
    return read;
  }

  // Odd, so pieces straddle every boundary the hash skips.
  static constexpr size_t kPiece = 997;
  const TestPackages* packages_ = nullptr;
  int edits_ = 0;
  std::unique_ptr<base::ScopedEnv> trust_;
  base::ScopedTempDir dir_;
};

inline uint32_t ReadLe(const std::string& bytes, size_t at, size_t size = 4) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
inline uint32_t ReadLe32(const std::string& bytes, size_t at) {
  return ReadLe(bytes, at);
}

// Where the certificate table's data directory entry lies, in a PE32 or a
// PE32+ file.
inline size_t TableDirectory(const std::string& bytes) {
  size_t header = ReadLe32(bytes, 0x3c);
  bool plus = ReadLe(bytes, header + 24, 2) == 0x20b;
  return header + 24 + (plus ? 112 : 96) + 4 * 8;
}

inline void WriteLe32(std::string* bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Appends |extra| to the table, which still ends the file; |aligned| first
// pads the table's first entry to a multiple of 8, where a next entry
// starts.
inline void GrowTable(std::string* bytes, std::string extra, bool aligned) {
  uint32_t offset = ReadLe32(*bytes, TableDirectory(*bytes));
  uint32_t size = ReadLe32(*bytes, TableDirectory(*bytes) + 4);
  uint32_t first = ReadLe32(*bytes, offset);
  if (aligned)
    extra.insert(0, ((first + 7) & ~7u) - size, '\0');
  bytes->append(extra);
  WriteLe32(bytes, TableDirectory(*bytes) + 4,
            size + static_cast<uint32_t>(extra.size()));
}

// A WIN_CERTIFICATE entry of 16 bytes of |revision| and |type|.
inline std::string Entry(uint16_t revision, uint16_t type) {
  std::string entry(16, 'x');
  WriteLe32(&entry, 0, 16);
  WriteLe32(&entry, 4, revision | (uint32_t{type} << 16));
  return entry;
}

using OwnedPkcs7 = std::unique_ptr<PKCS7, decltype(&PKCS7_free)>;

// The signed data in the first entry of |file|'s certificate table.
inline OwnedPkcs7 SignedDataOf(const std::string& file) {
  size_t directory = TableDirectory(file);
  uint32_t offset = ReadLe32(file, directory);
  uint32_t length = ReadLe32(file, offset);
  const unsigned char* der =
      reinterpret_cast<const unsigned char*>(file.data()) + offset + 8;
  return OwnedPkcs7(d2i_PKCS7(nullptr, &der, length - 8), PKCS7_free);
}

// Replaces |bytes|' certificate table with one entry holding |p7|.
inline void ReplaceSignedData(std::string* bytes, PKCS7* p7) {
  unsigned char* der = nullptr;
  int size = i2d_PKCS7(p7, &der);
  ASSERT_GT(size, 0);
  std::string entry(8, '\0');
  WriteLe32(&entry, 0, static_cast<uint32_t>(size) + 8);
  WriteLe32(&entry, 4, 0x00020200);
  entry.append(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  entry.resize((entry.size() + 7) & ~size_t{7}, '\0');
  size_t directory = TableDirectory(*bytes);
  bytes->resize(ReadLe32(*bytes, directory));
  bytes->append(entry);
  WriteLe32(bytes, directory + 4, static_cast<uint32_t>(entry.size()));
}

// The first signer of |p7|.
inline PKCS7_SIGNER_INFO* FirstSigner(PKCS7* p7) {
  return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
}

}  // namespace platform

#endif  // PLATFORM_CRYPTO_TEST_AUTHENTICODE_TEST_H_
