/*
 * Hands each piece to the Authenticode image digest along with the checksum's SHA-256 state, so
 * one pass over the bytes feeds both digests; Finish collects both results.
 */
#include "updatechecker/download/package_digest.h"

#include "base/file_util.h"

namespace talvo {

void PackageDigest::Update(const uint8_t* data, size_t size) {
  image_.Update(data, size, &checksum_.sha256());
}

bool PackageDigest::UpdateFromFile(const std::filesystem::path& path) {
  // The callback never asks to stop, so a false result here can only come from reading the file.
  return base::ForEachPieceOfFile(path,
                                  [this](const uint8_t* data, size_t size) {
                                    Update(data, size);
                                    return true;
                                  });
}

PackageDigest::Result PackageDigest::Finish() {
  return {checksum_.FinishHex(), image_.Finish()};
}

}  // namespace talvo
