#ifndef UPDATECHECKER_NET_NETWORK_LISTENER_H_
#define UPDATECHECKER_NET_NETWORK_LISTENER_H_

#include <cstdint>
#include <span>
#include <vector>

namespace talvo {

// Receives a response's header lines and body pieces.
class NetworkListener {
 public:
  virtual ~NetworkListener() = default;
  // One header line as received, line ending included.
  virtual void OnHeaderData(const std::vector<uint8_t>& line) = 0;
  // False stops the transfer, which then fails.
  virtual bool OnBodyData(std::span<const uint8_t> data) = 0;
  // Forget everything received; called before every transfer attempt.
  virtual void Reset() = 0;
  // No body byte came since the last call or piece; called each time the
  // transfer looks in on itself (at least once a second) while that
  // lasts, so that figures shown of the transfer can say so.
  virtual void OnIdle() {}
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_NETWORK_LISTENER_H_
