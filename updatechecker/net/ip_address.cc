/*
 * Holds an address as 4 or 16 raw bytes, parsed and printed with inet_pton and inet_ntop; an empty
 * byte vector is the unparsed state. ParseHost adds the URL rule that IPv6 appears only in
 * brackets. MatchesPrefix compares the leading bits of two addresses of one family.
 */
#include "updatechecker/net/ip_address.h"

#include <arpa/inet.h>

namespace talvo {

bool IPAddress::Parse(std::string_view text, IPAddress* address) {
  if (text.empty() || text.size() > 64)
    return false;
  // inet_pton needs a NUL-terminated string, and the 64-byte cap above is longer than any address
  // text.
  std::string copy(text);
  uint8_t buffer[16];
  // A colon selects IPv6. IPv4 text fills only the first 4 bytes of the buffer.
  if (copy.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, copy.c_str(), buffer) != 1)
      return false;
    address->bytes_.assign(buffer, buffer + 4);
    return true;
  }
  if (inet_pton(AF_INET6, copy.c_str(), buffer) != 1)
    return false;
  address->bytes_.assign(buffer, buffer + 16);
  return true;
}

bool IPAddress::ParseHost(std::string_view host, IPAddress* address) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    IPAddress parsed;
    // A bracketed IPv4 address is rejected here, as is a bare IPv6 one below.
    if (!Parse(host.substr(1, host.size() - 2), &parsed) || parsed.is_ipv4())
      return false;
    *address = parsed;
    return true;
  }
  IPAddress parsed;
  if (!Parse(host, &parsed) || !parsed.is_ipv4())
    return false;
  *address = parsed;
  return true;
}

std::string IPAddress::ToHostText() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (is_ipv4()) {
    inet_ntop(AF_INET, bytes_.data(), text, sizeof(text));
    return text;
  }
  // A default address has no bytes and gives empty text.
  if (bytes_.size() != 16)
    return std::string();
  inet_ntop(AF_INET6, bytes_.data(), text, sizeof(text));
  return std::string("[") + text + "]";
}

bool IPAddress::MatchesPrefix(const IPAddress& prefix,
                              size_t prefix_bits) const {
  if (bytes_.empty() || bytes_.size() != prefix.bytes_.size() ||
      prefix_bits > bits())
    return false;
  for (size_t bit = 0; bit < prefix_bits; ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((bytes_[bit / 8] & mask) != (prefix.bytes_[bit / 8] & mask))
      return false;
  }
  return true;
}

}  // namespace talvo
