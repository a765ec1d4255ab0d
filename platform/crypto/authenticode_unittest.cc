/*
 * Tests Verify end to end on the test packages and a file signed outside them. Valid signers yield
 * their names, while untrusted or unfit signers and changed or malformed files are refused with a
 * reason. The trusted roots follow SSL_CERT_FILE, and the certificate table must be made wholly of
 * well-formed entries. Edited and EditedFile give a path to a copy with one edit applied, and most
 * checks match only the error's leading text.
 */
#include "platform/crypto/authenticode.h"

#include <gtest/gtest.h>

#include <string>

#include "base/test/scoped_env.h"
#include "platform/crypto/test/authenticode_test.h"

namespace platform {
namespace {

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
    // The name is kept exactly as given, including its case, as the "lower" package shows.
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
    // Prefilled, so the test shows that a refused file leaves signer unwritten.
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
         // The search starts at 0x600 and edits only the first match at or after that offset.
         size_t at = b->find(sha256, 0x600);
         ASSERT_NE(at, std::string::npos);
         (*b)[at + 10] = '\x7f';
       }},
  };
  for (const auto& c : cases) {
    std::string error;
    // Every edit must give false together with a non-empty reason.
    EXPECT_FALSE(Verify(Edited("good", c.edit), nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Both outputs are null here, so Verify must accept null pointers for them.
  EXPECT_FALSE(Verify(dir_.path() / "missing.exe", nullptr, nullptr));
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
  // 8 and 1024 zero bytes appended to the table must each be refused, even though the signature
  // itself is intact.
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
  // Of all these cases, only the well-formed second entry is accepted; every other one must be
  // refused with the malformed-table prefix.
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
                               // An entry starts with a 4-byte length and then a 2-byte
                               // little-endian revision, so offset + 5 is the revision's high
                               // byte.
                               uint32_t offset =
                                   ReadLe32(*bytes, TableDirectory(*bytes));
                               (*bytes)[offset + 5] = 0x01;  // Revision 1.0.
                             }),
                      nullptr, &error));
  // Matches the whole error here, not just its prefix.
  EXPECT_EQ(error,
            "malformed certificate table: the first entry is not "
            "Authenticode signed data");
}

}  // namespace
}  // namespace platform
