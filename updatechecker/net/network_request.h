#ifndef UPDATECHECKER_NET_NETWORK_REQUEST_H_
#define UPDATECHECKER_NET_NETWORK_REQUEST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace talvo {

struct HttpHeader {
  std::string name;
  std::string value;
};

// What a request sends besides its URL: the POST body and extra headers.
struct NetworkRequest {
  std::vector<uint8_t> body;
  std::vector<HttpHeader> headers;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_NETWORK_REQUEST_H_
