#include "platform/crypto/authenticode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "base/file_util.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/test_packages.h"

namespace platform {
namespace {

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

TEST_F(AuthenticodeTest, ValidSignaturesGiveTheSignersName) {
  struct Case {
    const char* package;
    const char* signer;
  } cases[] = {
      {"good", "Talvo Software AS"},
      {"ltd", "Talvo Software AS Ltd"},
      {"lower", "talvo software as"},
  };
  for (const Case& c : cases) {
    std::string signer, error;
    EXPECT_TRUE(Verify(packages_->Package(c.package), &signer, &error))
        << c.package << ": " << error;
    EXPECT_EQ(signer, c.signer);
  }
  // The checksum field lies outside the hash.
  auto checksum_changed = Edited(
      "good", [](std::string* bytes) { (*bytes)[0x200 + 24 + 64] ^= 0x5a; });
  std::string error;
  EXPECT_TRUE(Verify(checksum_changed, nullptr, &error)) << error;
}

TEST_F(AuthenticodeTest, UntrustedOrUnfitSignersAreRejected) {
  struct Case {
    const char* package;
    const char* reason;
  } cases[] = {
      {"unsigned", "the file is not signed"},
      {"rogue", "the signer is not trusted"},
      {"expired", "the signer is not trusted: certificate has expired"},
      {"noeku", "the signer's certificate does not allow code signing"},
  };
  for (const Case& c : cases) {
    std::string signer = "untouched", error;
    EXPECT_FALSE(Verify(packages_->Package(c.package), &signer, &error))
        << c.package;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.package << ": " << error;
    EXPECT_EQ(signer, "untouched");
  }
  // Without the test root in the trusted bundle even the good one fails.
  base::ScopedEnv system_roots("SSL_CERT_FILE", "/nonexistent/bundle.pem");
  std::string error;
  EXPECT_FALSE(Verify(packages_->Package("good"), nullptr, &error));
}

TEST_F(AuthenticodeTest, ChangedOrMalformedFilesAreRejected) {
  struct Case {
    const char* what;
    std::function<void(std::string*)> edit;
  } cases[] = {
      {"a byte of code", [](std::string* b) { (*b)[0x401] ^= 1; }},
      {"a byte of the script", [](std::string* b) { (*b)[0x50] ^= 1; }},
      {"a byte appended", [](std::string* b) { b->push_back('\0'); }},
      {"cut inside the table",
       [](std::string* b) { b->resize(b->size() - 100); }},
      {"no MZ", [](std::string* b) { (*b)[0] = 'X'; }},
      {"PE header out of the file",
       [](std::string* b) {
         (*b)[0x3c] = '\xff';
         (*b)[0x3f] = '\x7f';
       }},
      {"huge table size",
       [](std::string* b) { (*b)[0x200 + 24 + 96 + 32 + 7] = '\x7f'; }},
      {"signature bytes changed",
       [](std::string* b) { (*b)[b->size() - 300] ^= 0x40; }},
      {"empty", [](std::string* b) { b->clear(); }},
      // The signed data's first digest algorithm (SHA-256) turned into one
      // nobody knows; OpenSSL's own copy of the content once leaked here.
      {"unknown digest algorithm",
       [](std::string* b) {
         const std::string sha256(
             "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
         size_t at = b->find(sha256, 0x600);
         ASSERT_NE(at, std::string::npos);
         (*b)[at + 10] = '\x7f';
       }},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Verify(Edited("good", c.edit), nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_FALSE(Verify(dir_.path() / "missing.exe", nullptr, nullptr));
}

uint32_t ReadLe(const std::string& bytes, size_t at, size_t size = 4) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
uint32_t ReadLe32(const std::string& bytes, size_t at) {
  return ReadLe(bytes, at);
}

// Where the certificate table's data directory entry lies, in a PE32 or a
// PE32+ file.
size_t TableDirectory(const std::string& bytes) {
  size_t header = ReadLe32(bytes, 0x3c);
  bool plus = ReadLe(bytes, header + 24, 2) == 0x20b;
  return header + 24 + (plus ? 112 : 96) + 4 * 8;
}

void WriteLe32(std::string* bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Appends |extra| to the table, which still ends the file; |aligned| first
// pads the table's first entry to a multiple of 8, where a next entry
// starts.
void GrowTable(std::string* bytes, std::string extra, bool aligned) {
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
std::string Entry(uint16_t revision, uint16_t type) {
  std::string entry(16, 'x');
  WriteLe32(&entry, 0, 16);
  WriteLe32(&entry, 4, revision | (uint32_t{type} << 16));
  return entry;
}

// |bytes| with its signature's unsigned attributes (its timestamp) taken
// from |donor|'s: a token copied from another signature.
void TakeStampOf(std::string* bytes, const std::string& donor) {
  auto signed_data = [](const std::string& file) {
    size_t directory = TableDirectory(file);
    uint32_t offset = ReadLe32(file, directory);
    uint32_t length = ReadLe32(file, offset);
    const unsigned char* der =
        reinterpret_cast<const unsigned char*>(file.data()) + offset + 8;
    return std::unique_ptr<PKCS7, decltype(&PKCS7_free)>(
        d2i_PKCS7(nullptr, &der, length - 8), PKCS7_free);
  };
  auto p7 = signed_data(*bytes);
  auto other = signed_data(donor);
  ASSERT_TRUE(p7 && other);
  PKCS7_SIGNER_INFO* signer =
      sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
  PKCS7_SIGNER_INFO* donor_signer =
      sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(other.get()), 0);
  sk_X509_ATTRIBUTE_pop_free(signer->unauth_attr, X509_ATTRIBUTE_free);
  signer->unauth_attr = sk_X509_ATTRIBUTE_deep_copy(
      donor_signer->unauth_attr, X509_ATTRIBUTE_dup, X509_ATTRIBUTE_free);
  unsigned char* der = nullptr;
  int size = i2d_PKCS7(p7.get(), &der);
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

// A timestamp that counts lets a signature outlive its certificate; one
// that does not count never makes a signature valid, and says why.
TEST_F(AuthenticodeTest, ATimestampThatCountsOutlivesTheCertificate) {
  std::string other;
  ASSERT_EQ(base::ReadFileToString(packages_->Package("stamped_other"), &other),
            base::ReadFileResult::kOk);
  const struct {
    const char* what;
    std::filesystem::path file;
    const char* reason;  // Empty: valid.
  } kCases[] = {
      {"stamped while valid", packages_->Package("stamped"), ""},
      {"a current certificate, stamped", packages_->Package("good_stamped"),
       ""},
      {"a current certificate, not stamped", packages_->Package("good"), ""},
      {"not stamped", packages_->Package("expired"),
       "the signer is not trusted: certificate has expired"},
      {"stamped after expiry", packages_->Package("stamped_late"),
       "the signer is not trusted: the timestamp lies outside its "
       "certificate's validity"},
      {"stamped by an authority of another root",
       packages_->Package("stamped_foreign"),
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp does not verify: certificate verify "
       "error"},
      {"one byte of the token changed",
       Edited("stamped",
              [](std::string* bytes) {
                size_t at = bytes->find("20200115");
                ASSERT_NE(at, std::string::npos);
                (*bytes)[at + 7] = '6';
              }),
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp does not verify: signature failure)"},
      {"a token taken from another signature",
       Edited("stamped",
              [&other](std::string* bytes) { TakeStampOf(bytes, other); }),
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp is of another signature)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string signer, error;
    bool valid = Verify(c.file, &signer, &error);
    EXPECT_EQ(valid, !*c.reason) << error;
    if (valid)
      EXPECT_EQ(signer, "Talvo Software AS");
    else
      EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

// A real file that Debian signed, trusted under Debian's Secure Boot CA
// alone: accepted with its signer's name, so refused as a package, and
// refused once its table is grown.
TEST_F(AuthenticodeTest, AFileDebianSignedIsJudgedAsItsOwnTools) {
  const std::filesystem::path data =
      std::filesystem::path(__FILE__).parent_path() / "test" / "data";
  const std::filesystem::path file = data / "fwupdx64.efi.signed";
  base::ScopedEnv debian_root("SSL_CERT_FILE",
                              (data / "debian_secure_boot_ca.pem").c_str());
  std::string signer, error;
  EXPECT_TRUE(Verify(file, &signer, &error)) << error;
  EXPECT_EQ(signer, "Debian Secure Boot Signer 2022 - fwupd");
  for (size_t grown : {8, 1024}) {
    EXPECT_FALSE(Verify(EditedFile(file,
                                   [grown](std::string* bytes) {
                                     GrowTable(bytes, std::string(grown, '\0'),
                                               false);
                                   }),
                        nullptr, &error))
        << grown;
    EXPECT_EQ(error.rfind("malformed certificate table", 0), 0u) << error;
  }
  // Under the test packages' root alone it is not trusted.
  base::ScopedEnv test_root("SSL_CERT_FILE", packages_->root_cert.c_str());
  EXPECT_FALSE(Verify(file, nullptr, &error));
  EXPECT_EQ(error.rfind("the signer is not trusted", 0), 0u) << error;
}

// Only a table of well-formed entries that tiles it exactly is judged: a
// table grown past its signature could carry unsigned bytes.
TEST_F(AuthenticodeTest, TheWholeCertificateTableIsJudged) {
  const struct {
    const char* what;
    std::string extra;
    bool aligned;
    bool valid;
  } kCases[] = {
      {"grown by 8 bytes", std::string(8, '\0'), false, false},
      {"grown by 1 KiB", std::string(1024, '\0'), false, false},
      {"grown by 1 KiB after the padding", std::string(1024, '\0'), true,
       false},
      {"a well-formed second entry", Entry(0x0200, 2), true, true},
      {"a second entry of an unknown type", Entry(0x0200, 9), true, false},
      {"a second entry of an unknown revision", Entry(0x0300, 2), true, false},
      {"a second entry cut short", Entry(0x0200, 2).substr(0, 12), true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string signer, error;
    bool valid = Verify(Edited("good",
                               [&](std::string* bytes) {
                                 GrowTable(bytes, c.extra, c.aligned);
                               }),
                        &signer, &error);
    EXPECT_EQ(valid, c.valid) << error;
    if (!c.valid) {
      EXPECT_EQ(error.rfind("malformed certificate table", 0), 0u) << error;
    }
  }
  // The entry judged must be Authenticode's.
  std::string error;
  EXPECT_FALSE(Verify(Edited("good",
                             [](std::string* bytes) {
                               uint32_t offset =
                                   ReadLe32(*bytes, TableDirectory(*bytes));
                               (*bytes)[offset + 5] = 0x01;  // Revision 1.0.
                             }),
                      nullptr, &error));
  EXPECT_EQ(error,
            "malformed certificate table: the first entry is not "
            "Authenticode signed data");
}

}  // namespace
}  // namespace platform
