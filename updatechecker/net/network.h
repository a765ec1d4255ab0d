#ifndef UPDATECHECKER_NET_NETWORK_H_
#define UPDATECHECKER_NET_NETWORK_H_

#include <cstdint>
#include <string>

#include "base/url.h"
#include "updatechecker/net/network_listener.h"
#include "updatechecker/net/network_request.h"
#include "updatechecker/net/request_failure.h"

namespace talvo {

// Blocking HTTP(S) requests.
class Network {
 public:
  enum Method { kGet = 0, kPost = 1 };

  virtual ~Network() = default;
  // A result code; |status| receives the final HTTP status. |listener| may
  // be null: the response is then discarded.
  virtual int SendRequest(const base::Url& url,
                          int method,
                          const NetworkRequest& request,
                          NetworkListener* listener,
                          uint16_t* status) = 0;
  virtual void SetUserAgent(const std::string& user_agent) = 0;
  virtual void SetVerboseLogging(bool verbose) = 0;
  // The HTTP status known so far during a transfer, else 0.
  virtual long GetResponseCode() = 0;
  // Why the last SendRequest failed; kNone after one that brought a 2xx
  // answer.
  virtual RequestFailure GetLastFailure() const = 0;
  // Ends the transfer in progress at libcurl's next progress report and
  // refuses every later request, so a run that is ending never waits for
  // a slow server or name lookup. Callable from any thread.
  virtual void Cancel() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_NETWORK_H_
