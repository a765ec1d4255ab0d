// Signatures of fetched packages: the PE layout, the certificate table and
// the PKCS #7 signed data inside it, read from the file and followed as the
// bytes arrive; both ways must give the same reason.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/fuzz_temp_dir.h"
#include "platform/crypto/authenticode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing is trusted, so no input may ever pass.
  setenv("SSL_CERT_FILE", "/nonexistent/talvo-fuzz-roots.pem", 1);
  setenv("SSL_CERT_DIR", "/nonexistent", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& dir = FuzzTempDir();
  std::filesystem::path file = dir / "package.exe";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  std::string signer, error;
  if (platform::VerifyAuthenticodeSignature(file, &signer, &error))
    abort();
  if (error.empty())
    abort();

  // Pieces of a size the input chooses, so they straddle any boundary.
  platform::AuthenticodeImageDigest digest;
  size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  for (size_t at = 0; at < size; at += piece)
    digest.Update(data + at, std::min(piece, size - at));
  std::optional<platform::SignedImage> image = digest.Finish();
  if (!image)
    return 0;
  std::string followed_error;
  if (platform::VerifyAuthenticodeSignature(file, *image, &signer,
                                            &followed_error) ||
      followed_error != error) {
    abort();
  }
  return 0;
}
