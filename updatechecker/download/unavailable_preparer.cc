/*
 * Download logs an error and answers kNoLocation every time, so this preparer never fetches a
 * package.
 */
#include "updatechecker/download/unavailable_preparer.h"

#include "base/logging.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {

int UnavailablePreparer::Download(const PackageDescription&,
                                  std::filesystem::path*, bool) {
  LOG(ERROR) << "[AU] No package download in this build";
  return kNoLocation;
}

}  // namespace talvo
