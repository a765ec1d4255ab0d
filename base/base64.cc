/*
 * Encodes bytes as Base64 text through OpenSSL's EVP_EncodeBlock.
 */
#include "base/base64.h"

#include <openssl/evp.h>

namespace base {

std::string Base64Encode(std::string_view bytes) {
  // Every 3 input bytes, or a padded tail, become 4 characters: 5 bytes give 4 * ((5 + 2) / 3) =
  // 8.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return text;
}

}  // namespace base
