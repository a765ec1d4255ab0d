#ifndef UPDATECHECKER_DOWNLOAD_PACKAGE_DIGEST_H_
#define UPDATECHECKER_DOWNLOAD_PACKAGE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/hex_digest.h"
#include "platform/crypto/authenticode_image_digest.h"

namespace talvo {

// Both digests a package is checked by, fed from one pass over its bytes:
// the SHA-256 checksum of the whole file and the Authenticode hash its
// signature covers.
class PackageDigest {
 public:
  void Update(const uint8_t* data, size_t size);
  // Feeds the file at |path| from its start; false when it cannot be read to
  // its end.
  bool UpdateFromFile(const std::filesystem::path& path);

  // The checksum of the bytes so far, leaving the digest to take more.
  std::string PeekChecksum() const { return checksum_.PeekHex(); }

  // The checksum in lower-case hexadecimal (empty on failure) and the
  // followed image (none when the file was no signed PE file it could
  // follow). The digest is spent afterwards.
  struct Result {
    std::string checksum;
    std::optional<platform::SignedImage> image;
  };
  Result Finish();

 private:
  base::Sha256Hasher checksum_;
  platform::AuthenticodeImageDigest image_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PACKAGE_DIGEST_H_
