/*
 * Turns digests into lower-case hexadecimal: MD5 through GLib and SHA-256 through Sha256. SHA-256
 * comes either in one call or piecewise through Sha256Hasher, which feeds file pieces from
 * ForEachPieceOfFile into the same digest.
 */
#include "base/hex_digest.h"

#include <glib.h>

#include <memory>

#include "base/file_util.h"

namespace base {

std::string HexEncodeLower(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High nibble first: byte 0xa7 gives "a" then "7".
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return hex;
}

std::string HexEncodeLower(const std::optional<Sha256::Digest>& digest) {
  return digest ? HexEncodeLower(digest->data(), digest->size())
                : std::string();
}

std::string Md5Hex(std::string_view data) {
  // Names are made with it, early in every start: GLib's digest is there
  // already, where OpenSSL's would read its configuration first (and a FIPS
  // policy refuses MD5).
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_MD5,
                                  reinterpret_cast<const guchar*>(data.data()),
                                  data.size()),
      &g_free);
  // A null checksum from GLib gives empty text.
  return hex ? std::string(hex.get()) : std::string();
}

std::string Sha256Hex(std::string_view data) {
  Sha256 sha;
  sha.Update(data.data(), data.size());
  return HexEncodeLower(sha.Finish());
}

bool Sha256Hasher::Update(const void* data, size_t size) {
  return sha_.Update(data, size);
}

bool Sha256Hasher::UpdateFromFile(const std::filesystem::path& path) {
  return ForEachPieceOfFile(path, [this](const uint8_t* data, size_t size) {
    return Update(data, size);
  });
}

std::string Sha256Hasher::FinishHex() {
  return HexEncodeLower(sha_.Finish());
}

std::string Sha256Hasher::PeekHex() const {
  // Finishes a copy of the digest, so sha_ itself can keep taking data.
  return HexEncodeLower(Sha256(sha_).Finish());
}

}  // namespace base
