#ifndef UPDATECHECKER_NETWORK_H_
#define UPDATECHECKER_NETWORK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/url.h"

namespace talvo {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct NetworkRequest {
  std::vector<uint8_t> body;
  std::vector<HttpHeader> headers;
};

// Receives a response's header lines and body pieces.
class NetworkListener {
 public:
  virtual ~NetworkListener() = default;
  virtual void OnHeaderData(const std::vector<uint8_t>& line) = 0;
  virtual void OnBodyData(const std::vector<uint8_t>& data) = 0;
  // Forget everything received; called before every transfer attempt.
  virtual void Reset() = 0;
};

// Blocking HTTP(S) requests.
class Network {
 public:
  enum Method { kGet = 0, kPost = 1 };

  virtual ~Network() = default;
  // A result code; |status| receives the final HTTP status.
  virtual int SendRequest(const base::Url& url, int method,
                          const NetworkRequest& request,
                          NetworkListener* listener, uint16_t* status) = 0;
  virtual void SetUserAgent(const std::string& user_agent) = 0;
  virtual void SetVerboseLogging(bool verbose) = 0;
  // The HTTP status known so far during a transfer, else 0.
  virtual long GetResponseCode() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NETWORK_H_
