#ifndef PLATFORM_CRYPTO_AUTHENTICODE_IMAGE_DIGEST_H_
#define PLATFORM_CRYPTO_AUTHENTICODE_IMAGE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/sha256.h"
#include "platform/crypto/pe_layout.h"

namespace platform {

// What a signature check needs of a file that was followed as it arrived:
// its layout, its SHA-256 Authenticode hash and its certificate table.
struct SignedImage {
  PeLayout layout;
  uint64_t size = 0;
  std::vector<uint8_t> sha256_image_digest;
  std::vector<uint8_t> table;
};

// Follows a Windows executable's bytes in order and computes its
// Authenticode hash on the way (SHA-256, what our signatures name), keeping
// the certificate table that ends the file, so the signature can be checked
// without reading the file again. The PE headers must lie in the first
// 64 KiB, where every real linker puts them; a file this cannot follow gives
// no image, and its check reads the file as before. Memory stays bounded by
// that head and the largest table a signature may have.
class AuthenticodeImageDigest {
 public:
  AuthenticodeImageDigest();
  ~AuthenticodeImageDigest();
  AuthenticodeImageDigest(const AuthenticodeImageDigest&) = delete;
  AuthenticodeImageDigest& operator=(const AuthenticodeImageDigest&) = delete;

  // |whole_file|, when given, is fed all of |data| as well, hashed beside
  // the image's digest where both have whole blocks.
  void Update(const uint8_t* data,
              size_t size,
              base::Sha256* whole_file = nullptr);
  // After the file's last byte: the image, or nothing when the bytes were
  // not a signed PE file this could follow. The digest is spent afterwards.
  std::optional<SignedImage> Finish();

 private:
  // Reads the layout from the head with the size known so far.
  bool ReadLayout(uint64_t file_size, PeLayout* layout) const;
  bool StartHashing();
  // Hashes or keeps the bytes at |offset_| onwards.
  void Follow(const uint8_t* data, size_t size, base::Sha256* whole_file);

  base::Sha256 sha_;
  std::vector<uint8_t> head_;
  std::vector<uint8_t> table_;
  PeLayout layout_;
  uint64_t offset_ = 0;  // Of the next byte to follow.
  bool hashing_ = false;
  bool failed_ = false;
};

}  // namespace platform

#endif  // PLATFORM_CRYPTO_AUTHENTICODE_IMAGE_DIGEST_H_
