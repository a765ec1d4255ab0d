#ifndef PLATFORM_CRYPTO_AUTHENTICODE_H_
#define PLATFORM_CRYPTO_AUTHENTICODE_H_

#include <filesystem>
#include <string>

#include "platform/crypto/authenticode_image_digest.h"

namespace platform {

// Checks the Authenticode signature embedded in the Windows executable at
// |file|: the certificate table must end the file, its PKCS #7 signed data
// must carry Authenticode indirect data whose digest equals the file's own
// Authenticode hash, the signature must verify, and the primary signer's
// certificate must chain to a trusted root (the system store; SSL_CERT_FILE
// names the bundle instead) and allow code signing. The chain is judged
// now, or at the time of a timestamp that counts (one whose own signature
// and authority verify and that stamps this signature), which must lie
// within the signer certificate's validity. True with
// the signer's simple display name (its common name, else organisational
// unit, organisation or e-mail) in |signer|; false with the reason in
// |error|.
bool VerifyAuthenticodeSignature(const std::filesystem::path& file,
                                 std::string* signer,
                                 std::string* error);

// The same check for a file whose bytes |image| followed as they arrived:
// the certificate table and, for a SHA-256 signature, the Authenticode hash
// come from |image|, so the file is not read again. A file of another size
// than the one followed is checked on its own.
bool VerifyAuthenticodeSignature(const std::filesystem::path& file,
                                 const SignedImage& image,
                                 std::string* signer,
                                 std::string* error);

}  // namespace platform

#endif  // PLATFORM_CRYPTO_AUTHENTICODE_H_
