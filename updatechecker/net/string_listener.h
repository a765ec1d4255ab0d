#ifndef UPDATECHECKER_NET_STRING_LISTENER_H_
#define UPDATECHECKER_NET_STRING_LISTENER_H_

#include <string>

#include "updatechecker/net/network_listener.h"

namespace talvo {

// Collects a response body as text; header lines are ignored.
class StringListener : public NetworkListener {
 public:
  void OnHeaderData(const std::vector<uint8_t>&) override {}
  bool OnBodyData(std::span<const uint8_t> data) override {
    text_.append(data.begin(), data.end());
    return true;
  }
  void Reset() override { text_.clear(); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_STRING_LISTENER_H_
