/*
 * Tests that a timestamp lets a signature outlive its signer's expired certificate only when the
 * timestamp counts. Helpers rewrite a package's signed data: TakeStampOf swaps in another
 * signature's unsigned attributes, and Countersign builds and adds a PKCS #9 countersignature from
 * a PEM certificate and key. The table-driven tests check either the signer's name or that the
 * error begins with the expected reason, so any trailing OpenSSL detail may vary.
 */
#include "platform/crypto/authenticode_timestamp.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <ctime>

#include "platform/crypto/test/authenticode_test.h"

namespace platform {
namespace {

// |bytes| with its signature's unsigned attributes (its timestamp) taken
// from |donor|'s: a token copied from another signature.
void TakeStampOf(std::string* bytes, const std::string& donor) {
  OwnedPkcs7 p7 = SignedDataOf(*bytes);
  OwnedPkcs7 other = SignedDataOf(donor);
  ASSERT_TRUE(p7 && other);
  PKCS7_SIGNER_INFO* signer = FirstSigner(p7.get());
  // Frees the existing attributes before replacing them, so the result carries only the donor's
  // stamp and never both.
  sk_X509_ATTRIBUTE_pop_free(signer->unauth_attr, X509_ATTRIBUTE_free);
  // A deep copy outlives other, whose signed data is freed when the helper returns.
  signer->unauth_attr =
      sk_X509_ATTRIBUTE_deep_copy(FirstSigner(other.get())->unauth_attr,
                                  X509_ATTRIBUTE_dup, X509_ATTRIBUTE_free);
  ReplaceSignedData(bytes, p7.get());
}

// Adds to |bytes|' signature a PKCS #9 countersignature, the older form
// of a timestamp, by |authority| (NAME.pem and NAME.key in |dir|) at
// |time|; |of_another| makes it stamp a digest that is not this
// signature's.
void Countersign(std::string* bytes,
                 const std::filesystem::path& dir,
                 const std::string& authority,
                 time_t time,
                 bool of_another = false) {
  OwnedPkcs7 p7 = SignedDataOf(*bytes);
  ASSERT_TRUE(p7);
  FILE* file = fopen((dir / (authority + ".pem")).c_str(), "r");
  ASSERT_TRUE(file);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
  fclose(file);
  file = fopen((dir / (authority + ".key")).c_str(), "r");
  ASSERT_TRUE(file);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
  fclose(file);
  ASSERT_TRUE(certificate && key);

  PKCS7_SIGNER_INFO* signer = FirstSigner(p7.get());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // SHA-256 of the signer's encrypted digest is the value the countersignature path recomputes and
  // compares.
  ASSERT_EQ(EVP_Digest(signer->enc_digest->data,
                       static_cast<size_t>(signer->enc_digest->length), digest,
                       &size, EVP_sha256(), nullptr),
            1);
  // Flipping the low bit of the first byte leaves a messageDigest that is well formed but wrong,
  // which yields the digest-failure reason.
  if (of_another)
    digest[0] ^= 1;
  std::unique_ptr<PKCS7_SIGNER_INFO, decltype(&PKCS7_SIGNER_INFO_free)> counter(
      PKCS7_SIGNER_INFO_new(), PKCS7_SIGNER_INFO_free);
  ASN1_OCTET_STRING* stamped = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(stamped, digest, static_cast<int>(size));
  // Records the certificate's issuer and serial, which the judge uses to find the authority among
  // the signed data's certificates.
  ASSERT_EQ(PKCS7_SIGNER_INFO_set(counter.get(), certificate.get(), key.get(),
                                  EVP_sha256()),
            1);
  PKCS7_add_signed_attribute(counter.get(), NID_pkcs9_contentType,
                             V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data));
  // The judge reads this signingTime and uses it as the chain's verification time.
  PKCS7_add_signed_attribute(counter.get(), NID_pkcs9_signingTime,
                             V_ASN1_UTCTIME, ASN1_UTCTIME_set(nullptr, time));
  PKCS7_add_signed_attribute(counter.get(), NID_pkcs9_messageDigest,
                             V_ASN1_OCTET_STRING, stamped);
  // Signing comes after every attribute is added, because the signature covers the signed
  // attributes.
  ASSERT_EQ(PKCS7_SIGNER_INFO_sign(counter.get()), 1);

  unsigned char* der = nullptr;
  int length = i2d_PKCS7_SIGNER_INFO(counter.get(), &der);
  ASSERT_GT(length, 0);
  // The DER bytes are wrapped as a SEQUENCE, which is the only value type ReadTimestamp accepts.
  ASN1_STRING* sequence = ASN1_STRING_new();
  ASN1_STRING_set(sequence, der, length);
  OPENSSL_free(der);
  ASSERT_EQ(PKCS7_add_attribute(signer, NID_pkcs9_countersignature,
                                V_ASN1_SEQUENCE, sequence),
            1);
  // Without the authority's certificate in the signed data, the judge would refuse with
  // "certificate is missing".
  ASSERT_EQ(PKCS7_add_certificate(p7.get(), certificate.get()), 1);
  ReplaceSignedData(bytes, p7.get());
}

// The older countersignature counts under the same rules as a token.
TEST_F(AuthenticodeTest, ACountersignatureCountsAsATokenDoes) {
  const time_t in_validity = 1579046400;  // 15 January 2020.
  const std::filesystem::path dir = packages_->dir;
  const struct {
    const char* what;
    const char* authority;
    time_t time;
    bool of_another;
    const char* reason;  // Empty: valid.
  } kCases[] = {
      {"by the trusted authority while valid", "tsa", in_validity, false, ""},
      {"after expiry", "tsa", time(nullptr), false,
       "the signer is not trusted: the timestamp lies outside its "
       "certificate's validity"},
      {"by a signer that may not stamp time", "good", in_validity, false,
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp's authority may not stamp time)"},
      {"by an authority of another root", "tsa_foreign", in_validity, false,
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp's authority is not trusted: "},
      {"of another signature", "tsa", in_validity, true,
       "the signer is not trusted: certificate has expired (its timestamp "
       "does not count: the timestamp is of another signature)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string signer, error;
    // Every case edits "expired", whose signer's certificate has expired, so the result is valid
    // only when the countersignature counts.
    bool valid = Verify(Edited("expired",
                               [&](std::string* bytes) {
                                 Countersign(bytes, dir, c.authority, c.time,
                                             c.of_another);
                               }),
                        &signer, &error);
    // !*c.reason is true exactly when the reason is empty, which marks the case as valid.
    EXPECT_EQ(valid, !*c.reason) << error;
    if (valid)
      EXPECT_EQ(signer, "Talvo Software AS");
    else
      EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

// A timestamp that counts lets a signature outlive its certificate; one
// that does not count never makes a signature valid, and says why.
TEST_F(AuthenticodeTest, ATimestampThatCountsOutlivesTheCertificate) {
  std::string other;
  // The donor package whose token is copied into "stamped" in the last case.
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
                // Changes the last digit of the first match in the file, one byte of the signed
                // token, so the token's signature fails.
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

}  // namespace
}  // namespace platform
