// Signatures of fetched packages: the PE layout, the certificate table and
// the PKCS #7 signed data inside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  return 0;
}
