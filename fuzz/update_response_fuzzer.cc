// The autoupdate server's answer.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/quiet_logging.h"
#include "updatechecker/protocol/update_response.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once before the first input, so the logging setting holds for every run.
  SendLogLinesNowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvo::UpdateResponse response;
  response.AppendBody(std::vector<uint8_t>(data, data + size));
  std::string error;
  // Only a response that parses is queried; the getters' results are discarded, so only a crash or
  // sanitizer report counts.
  if (response.Parse(&error) != 0)
    return 0;
  response.GetUid();
  response.GetLut();
  response.GetRetry();
  response.GetFailureNotificationUrl();
  response.GetMainPackage();
  response.GetInstallerSettings();
  return 0;
}
