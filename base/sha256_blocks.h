#ifndef BASE_SHA256_BLOCKS_H_
#define BASE_SHA256_BLOCKS_H_

#include <cstddef>
#include <cstdint>

namespace base {

// SHA-256's compression of whole 64-byte blocks with the processor's SHA
// instructions, for one stream or for two side by side. A stream's rounds
// each wait for the one before, which leaves the SHA unit idle between
// them; a second, independent stream fills those gaps, so two digests cost
// little more than one.

// True when this processor has the instructions; the functions below may be
// called only then.
bool HasSha256Instructions();

// Runs |blocks| blocks from |data| into |state| (the eight working words).
void Sha256Blocks(uint32_t state[8], const uint8_t* data, size_t blocks);

// The same for two streams at once, each with its own state and data.
void Sha256BlockPairs(uint32_t first_state[8],
                      const uint8_t* first_data,
                      uint32_t second_state[8],
                      const uint8_t* second_data,
                      size_t blocks);

}  // namespace base

#endif  // BASE_SHA256_BLOCKS_H_
