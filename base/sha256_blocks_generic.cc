#include "base/sha256_blocks.h"

#include <cstdlib>

namespace base {

// Processors without SHA instructions we use: OpenSSL's digest serves.
bool HasSha256Instructions() {
  return false;
}

void Sha256Blocks(uint32_t*, const uint8_t*, size_t) {
  abort();
}

void Sha256BlockPairs(uint32_t*,
                      const uint8_t*,
                      uint32_t*,
                      const uint8_t*,
                      size_t) {
  abort();
}

}  // namespace base
