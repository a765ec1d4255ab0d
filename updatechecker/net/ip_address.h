#ifndef UPDATECHECKER_NET_IP_ADDRESS_H_
#define UPDATECHECKER_NET_IP_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// An IPv4 (4 bytes) or IPv6 (16 bytes) address.
class IPAddress {
 public:
  IPAddress() = default;

  // Dotted IPv4 or IPv6 text without brackets; false for anything else.
  static bool Parse(std::string_view text, IPAddress* address);
  // A host as a URL holds it: IPv6 in brackets, IPv4 bare.
  static bool ParseHost(std::string_view host, IPAddress* address);

  bool is_ipv4() const { return bytes_.size() == 4; }
  size_t bits() const { return bytes_.size() * 8; }
  // The canonical text, IPv6 in brackets.
  std::string ToHostText() const;
  // True when both are of one family and the first |prefix_bits| agree.
  bool MatchesPrefix(const IPAddress& prefix, size_t prefix_bits) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_IP_ADDRESS_H_
