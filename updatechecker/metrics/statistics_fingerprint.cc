/*
 * Derives a 16-byte key from the product-key text with PBKDF2-HMAC-SHA1 over kSalt, then
 * fingerprints data in two ways. Current is a Base64 HMAC-SHA256, and Legacy is Base64 AES-128-CBC
 * ciphertext under kIv. Verifies accepts a stored string equal to either one. Any OpenSSL failure
 * yields an empty fingerprint, and the destructor wipes the key with OPENSSL_cleanse.
 */
#include "updatechecker/metrics/statistics_fingerprint.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

#include "base/base64.h"

namespace talvo {
namespace {

constexpr char kSalt[] = "P3vLq8RzT5wKm2Nc";
constexpr unsigned char kIv[] = "qqqqqqqqqqqqqqqq";

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const {
    EVP_CIPHER_CTX_free(context);
  }
};

// Sizes are compared first. CRYPTO_memcmp then takes a time that does not depend on where the
// bytes differ.
bool EqualInConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

StatisticsFingerprint::StatisticsFingerprint(std::string_view product_key) {
  // sizeof(kSalt) - 1 leaves out the terminating NUL, and the derived key fills key_ entirely.
  PKCS5_PBKDF2_HMAC_SHA1(product_key.data(),
                         static_cast<int>(product_key.size()),
                         reinterpret_cast<const unsigned char*>(kSalt),
                         sizeof(kSalt) - 1, 5, sizeof(key_), key_);
}

StatisticsFingerprint::~StatisticsFingerprint() {
  OPENSSL_cleanse(key_, sizeof(key_));
}

std::string StatisticsFingerprint::Current(std::string_view data) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key_, sizeof(key_),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(),
            mac, &size))
    return std::string();
  return base::Base64Encode(
      std::string_view(reinterpret_cast<char*>(mac), size));
}

std::string StatisticsFingerprint::Legacy(std::string_view data) const {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(
      EVP_CIPHER_CTX_new());
  if (!context ||
      !EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_, kIv))
    return std::string();
  // CBC with PKCS#7 padding adds 1 to 16 bytes, so data.size() + 16 always has room. For example,
  // 2 bytes of data produce 16 written bytes, and the resize below trims the string to that.
  std::string out(data.size() + 16, '\0');
  int written = 0, final_written = 0;
  auto* buffer = reinterpret_cast<unsigned char*>(out.data());
  if (!EVP_EncryptUpdate(context.get(), buffer, &written,
                         reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) ||
      !EVP_EncryptFinal_ex(context.get(), buffer + written, &final_written))
    return std::string();
  out.resize(static_cast<size_t>(written + final_written));
  return base::Base64Encode(out);
}

bool StatisticsFingerprint::Verifies(std::string_view data,
                                     std::string_view stored) const {
  // Both fingerprint methods return an empty string on failure, so rejecting an empty |stored|
  // keeps a failure from ever matching.
  if (stored.empty())
    return false;
  return EqualInConstantTime(Current(data), stored) ||
         EqualInConstantTime(Legacy(data), stored);
}

}  // namespace talvo
