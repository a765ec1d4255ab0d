#include "updatechecker/unavailable_collaborators.h"

#include "base/logging.h"
#include "updatechecker/result_codes.h"

namespace talvo {

int UnavailableNetwork::SendRequest(const base::Url& url, int, const NetworkRequest&,
                                    NetworkListener*, uint16_t* status) {
  if (status) *status = 0;
  LOG(ERROR) << "[AU] No HTTP client in this build; not sending to "
             << url.spec();
  return AU_ERROR;
}

int UnavailableUpdateCheck::Check() {
  LOG(ERROR) << "[AU] No update check in this build";
  return AU_ERROR;
}

int UnavailablePreparer::Download(const PackageDescription&,
                                  std::filesystem::path*, bool) {
  LOG(ERROR) << "[AU] No package download in this build";
  return kNoLocation;
}

}  // namespace talvo
