#ifndef PLATFORM_CRYPTO_PE_LAYOUT_H_
#define PLATFORM_CRYPTO_PE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace platform {

// Where the parts of a signed Windows executable that its Authenticode hash
// skips lie: the checksum, the certificate table's directory entry and the
// table itself, which must end the file.
struct PeLayout {
  uint64_t checksum_offset = 0;
  uint64_t directory_offset = 0;  // The certificate table's directory entry.
  uint64_t table_offset = 0;
  uint64_t table_size = 0;

  bool operator==(const PeLayout&) const = default;
};

// The certificate table holds a signature and a few certificates; anything
// far larger is not a signature of ours to parse.
inline constexpr uint64_t kMaxCertificateTable = 1024 * 1024;

// Reads |size| bytes at |offset| of the file into |out|; false when they are
// not there.
using PeByteReader =
    std::function<bool(uint64_t offset, void* out, size_t size)>;

// A reader over bytes held in memory, which must outlive it.
PeByteReader PeMemoryReader(std::span<const uint8_t> bytes);

// A file whose end has not arrived yet.
inline constexpr uint64_t kPeSizeNotKnown = UINT64_MAX;

// Reads the layout of a file of |file_size| bytes; false with the reason in
// |error| when it is not a signed PE file with the table at its end (which
// is not checked while the size is kPeSizeNotKnown).
bool ReadPeLayout(const PeByteReader& read,
                  uint64_t file_size,
                  PeLayout* layout,
                  std::string* error);

// The Authenticode hash covers these ranges, in this order, as [begin, end).
struct PeHashedRange {
  uint64_t begin;
  uint64_t end;
};
inline constexpr size_t kPeHashedRanges = 3;
void GetPeHashedRanges(const PeLayout& layout,
                       PeHashedRange (&ranges)[kPeHashedRanges]);

}  // namespace platform

#endif  // PLATFORM_CRYPTO_PE_LAYOUT_H_
