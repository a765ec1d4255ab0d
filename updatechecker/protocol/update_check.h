#ifndef UPDATECHECKER_PROTOCOL_UPDATE_CHECK_H_
#define UPDATECHECKER_PROTOCOL_UPDATE_CHECK_H_

#include <cstdint>
#include <string>

#include "updatechecker/net/request_failure.h"
#include "updatechecker/protocol/package_description.h"

namespace talvo {

// One exchange with the autoupdate server per Check() call.
class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;

  virtual void InitFromCommandLine() = 0;
  // AU_OK done, AU_BUSY retry after GetRetryDelay(), anything else failed.
  virtual int Check() = 0;
  // Milliseconds before the next attempt; 0 when none is known.
  virtual int64_t GetRetryDelay() const = 0;
  // Empty when the exchange produced no package.
  virtual PackageDescription GetMainPackage() = 0;
  virtual void SetLanguage(const std::string& language) = 0;
  // Why the last exchange with the server failed; kNone when it went
  // through and its answer was refused.
  virtual RequestFailure GetFailure() const = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_UPDATE_CHECK_H_
