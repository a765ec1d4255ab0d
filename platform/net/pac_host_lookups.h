#ifndef PLATFORM_NET_PAC_HOST_LOOKUPS_H_
#define PLATFORM_NET_PAC_HOST_LOOKUPS_H_

#include <string>

namespace platform {

// The name and address lookups a proxy auto-config script may call, as the
// standard functions define them.
class PacHostLookups {
 public:
  // dnsResolve: the host's first IPv4 address; empty when it has none.
  static std::string ResolveIpv4(const std::string& host);
  // dnsResolveEx: every address of the host, IPv6 and IPv4, ";"-separated.
  static std::string ResolveAll(const std::string& host);
  // myIpAddress: the IPv4 address this machine reaches the network from,
  // else "127.0.0.1".
  static std::string MyIpv4();
  // myIpAddressEx: every address of the machine's interfaces that are up,
  // except loopback ones, ";"-separated.
  static std::string MyAddresses();
  // isInNetEx: whether |address| (IPv4 or IPv6) lies in |prefix|
  // ("10.0.0.0/8", "fe80::/10"); false for anything malformed.
  static bool IsInPrefix(const std::string& address, const std::string& prefix);
};

}  // namespace platform

#endif  // PLATFORM_NET_PAC_HOST_LOOKUPS_H_
