#ifndef BASE_HEX_DIGEST_H_
#define BASE_HEX_DIGEST_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/sha256.h"

namespace base {

// Lower-case hexadecimal text of |data|'s MD5 digest (32 digits).
std::string Md5Hex(std::string_view data);
// Lower-case hexadecimal text of |data|'s SHA-256 digest (64 digits).
std::string Sha256Hex(std::string_view data);
// Lower-case hexadecimal text of raw bytes.
std::string HexEncodeLower(const unsigned char* bytes, size_t size);
// The same of a finished digest; empty when it failed.
std::string HexEncodeLower(const std::optional<Sha256::Digest>& digest);

// SHA-256 over data given in pieces, for files too large to hold at once.
class Sha256Hasher {
 public:
  Sha256Hasher() = default;
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  // False when the digest could not be set up or updated.
  bool Update(const void* data, size_t size);
  // Feeds the whole file at |path| in pieces, so memory stays flat
  // whatever its size. False when it cannot be read to its end.
  bool UpdateFromFile(const std::filesystem::path& path);
  // The digest of everything given so far; empty on failure. The hasher can
  // not be used afterwards.
  std::string FinishHex();
  // The same, leaving the hasher to take more data.
  std::string PeekHex() const;

  // The digest itself, to be fed beside another one (Sha256::UpdateBoth).
  Sha256& sha256() { return sha_; }

 private:
  Sha256 sha_;
};

}  // namespace base

#endif  // BASE_HEX_DIGEST_H_
