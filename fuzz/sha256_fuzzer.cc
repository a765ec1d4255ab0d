// Two digests taken side by side, cut into pieces of any sizes, are the
// digests OpenSSL takes of each stream alone.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/sha256.h"

namespace {

base::Sha256::Digest OpenSslDigest(const uint8_t* data, size_t size) {
  base::Sha256::Digest digest;
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) !=
      1)
    abort();
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  // The first bytes choose the pieces and where the second stream starts.
  const size_t first_piece = 1 + data[0] * 3;
  const size_t second_piece = 1 + data[1] * 5;
  const size_t skip = std::min<size_t>(data[2], size - 3);
  const uint8_t* first = data + 3;
  const size_t first_size = size - 3;
  const uint8_t* second = first + skip;
  const size_t second_size = first_size - skip;

  base::Sha256 first_sha, second_sha;
  size_t a = 0, b = 0;
  while (a < first_size || b < second_size) {
    size_t take_a = std::min(first_piece, first_size - a);
    size_t take_b = std::min(second_piece, second_size - b);
    if (!base::Sha256::UpdateBoth(first_sha, first + a, take_a, second_sha,
                                  second + b, take_b))
      abort();
    a += take_a;
    b += take_b;
  }
  if (first_sha.Finish() != OpenSslDigest(first, first_size) ||
      second_sha.Finish() != OpenSslDigest(second, second_size))
    abort();
  return 0;
}
