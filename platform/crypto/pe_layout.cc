/*
 * Finds the parts of a PE file that the Authenticode hash skips, reading only through the caller's
 * PeByteReader, so any byte source it covers will do. ReadPeHeader checks the MZ and PE signatures
 * and locates the optional header. ReadPeLayout picks the PE32 or PE32+ offsets from the header's
 * magic, reads the certificate table's directory entry and checks the table's bounds.
 * GetPeHashedRanges turns that layout into the ranges to hash.
 */
#include "platform/crypto/pe_layout.h"

#include <cstring>

namespace platform {
namespace {

bool ReadU32(const PeByteReader& read, uint64_t offset, uint32_t* value) {
  unsigned char b[4];
  if (!read(offset, b, 4))
    return false;
  *value =
      b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool ReadU16(const PeByteReader& read, uint64_t offset, uint16_t* value) {
  unsigned char b[2];
  if (!read(offset, b, 2))
    return false;
  *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

// The optional header's offset in |optional|, its size in |optional_size|.
bool ReadPeHeader(const PeByteReader& read,
                  uint64_t file_size,
                  uint64_t* optional,
                  uint16_t* optional_size,
                  std::string* error) {
  unsigned char mz[2];
  uint32_t pe_offset = 0;
  if (file_size < 64 || !read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' ||
      !ReadU32(read, 0x3c, &pe_offset)) {
    *error = "not a Windows executable";
    return false;
  }
  unsigned char signature[4];
  *optional = static_cast<uint64_t>(pe_offset) + 24;
  if (*optional + 2 > file_size || !read(pe_offset, signature, 4) ||
      signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 ||
      signature[3] != 0 || !ReadU16(read, pe_offset + 20, optional_size)) {
    *error = "no PE header";
    return false;
  }
  return true;
}

}  // namespace

PeByteReader PeMemoryReader(std::span<const uint8_t> bytes) {
  return [bytes](uint64_t offset, void* out, size_t size) {
    // Written as size > size - offset so that offset + size cannot overflow.
    if (offset > bytes.size() || size > bytes.size() - offset)
      return false;
    memcpy(out, bytes.data() + offset, size);
    return true;
  };
}

bool ReadPeLayout(const PeByteReader& read,
                  uint64_t file_size,
                  PeLayout* layout,
                  std::string* error) {
  uint64_t optional = 0;
  uint16_t optional_size = 0, magic = 0;
  if (!ReadPeHeader(read, file_size, &optional, &optional_size, error))
    return false;
  if (!ReadU16(read, optional, &magic)) {
    *error = "no PE header";
    return false;
  }
  uint64_t directories = 0, count_offset = 0;
  if (magic == 0x10b) {
    count_offset = optional + 92;
    directories = optional + 96;
  } else if (magic == 0x20b) {
    count_offset = optional + 108;
    directories = optional + 112;
  } else {
    *error = "unknown optional header";
    return false;
  }
  uint32_t count = 0;
  // The checksum is at 64 in both forms. The certificate table is data directory entry 4, of 8
  // bytes each, so fewer than 5 entries means it is absent.
  layout->checksum_offset = optional + 64;
  layout->directory_offset = directories + 4 * 8;
  uint32_t table_offset = 0, table_size = 0;
  if (!ReadU32(read, count_offset, &count) || count < 5 ||
      layout->directory_offset + 8 > optional + optional_size ||
      !ReadU32(read, layout->directory_offset, &table_offset) ||
      !ReadU32(read, layout->directory_offset + 4, &table_size)) {
    *error = "no certificate table entry";
    return false;
  }
  if (table_offset == 0 || table_size == 0) {
    *error = "the file is not signed";
    return false;
  }
  layout->table_offset = table_offset;
  layout->table_size = table_size;
  // These bounds also keep the three hashed ranges ascending and non-overlapping.
  if (layout->table_offset < layout->directory_offset + 8 || table_size < 8 ||
      table_size > kMaxCertificateTable) {
    *error = "malformed certificate table";
    return false;
  }
  if (file_size != kPeSizeNotKnown &&
      layout->table_offset + layout->table_size != file_size) {
    *error = "data after the signature, or a table outside the file";
    return false;
  }
  return true;
}

void GetPeHashedRanges(const PeLayout& layout,
                       PeHashedRange (&ranges)[kPeHashedRanges]) {
  // E.g. PE32+ with the signature at 0x80: checksum 0xd8, entry 0x128 and table 0x2000 give
  // [0,0xd8), [0xdc,0x128) and [0x130,0x2000); the table is never hashed.
  ranges[0] = {0, layout.checksum_offset};
  ranges[1] = {layout.checksum_offset + 4, layout.directory_offset};
  ranges[2] = {layout.directory_offset + 8, layout.table_offset};
}

}  // namespace platform
