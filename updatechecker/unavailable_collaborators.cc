/*
 * The update check and the package download do no work here: each logs an error line and returns
 * its failure code.
 */
#include "updatechecker/unavailable_collaborators.h"

#include "base/logging.h"
#include "updatechecker/result_codes.h"

namespace talvo {

int UnavailableUpdateCheck::Check() {
  LOG(ERROR) << "[AU] No update check in this build";
  return AU_ERROR;
}

int UnavailablePreparer::Download(const PackageDescription&,
                                  std::filesystem::path*, bool) {
  LOG(ERROR) << "[AU] No package download in this build";
  // The path argument is left as the caller passed it.
  return kNoLocation;
}

}  // namespace talvo
