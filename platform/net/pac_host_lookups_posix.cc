/*
 * Implements the proxy auto-config lookups with getaddrinfo, getifaddrs and a connected datagram
 * socket, turning each address found into text with inet_ntop. Resolve and InterfaceAddresses
 * collect lists of addresses. Joined folds them into ';'-separated strings, and the IPv4 forms
 * take the first entry. IsInPrefix parses both addresses to raw bytes with inet_pton, compares
 * whole bytes first and then the masked remainder of the last partial byte.
 */
#include "platform/net/pac_host_lookups.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/string_number_conversions.h"

namespace platform {
namespace {

// Longer names cannot be resolved; no lookup is started for them.
constexpr size_t kMaxHostLength = 253;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Owns one descriptor and closes it on destruction when it is not negative. Copying is deleted, so
// the descriptor is closed only once.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0)
      close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Returns an empty string when inet_ntop fails. The buffer is sized for IPv6 text, so it also fits
// IPv4.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes =
      address->sa_family == AF_INET
          ? static_cast<const void*>(
                &reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
          : static_cast<const void*>(
                &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  if (!inet_ntop(address->sa_family, bytes, text, sizeof(text)))
    return std::string();
  return text;
}

std::vector<std::string> Resolve(const std::string& host, int family) {
  std::vector<std::string> found;
  if (host.empty() || host.size() > kMaxHostLength)
    return found;
  addrinfo hints = {};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo can return each address once per socket type; asking for
  // streams alone lists each address once.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
    return found;
  std::unique_ptr<addrinfo, AddrInfoDeleter> owner(list);
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    std::string text = AddressText(entry->ai_addr);
    if (!text.empty())
      found.push_back(text);
  }
  return found;
}

// Skips empty items and any item whose text already appears in the joined string, so repeated
// addresses are listed once.
std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (item.empty() || joined.find(item) != std::string::npos)
      continue;
    if (!joined.empty())
      joined += ";";
    joined += item;
  }
  return joined;
}

// The source address the kernel picks towards the Internet; a datagram
// socket's connect sends nothing.
std::string RoutedIpv4() {
  ScopedFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0)
    return std::string();
  sockaddr_in remote = {};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(53);
  inet_pton(AF_INET, "198.51.100.1", &remote.sin_addr);
  sockaddr_in local = {};
  socklen_t length = sizeof(local);
  // An unspecified source address means the kernel picked no usable route, and the caller falls
  // back to interface addresses.
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) !=
          0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) !=
          0 ||
      local.sin_addr.s_addr == htonl(INADDR_ANY))
    return std::string();
  return AddressText(reinterpret_cast<sockaddr*>(&local));
}

std::vector<std::string> InterfaceAddresses(int family) {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return found;
  std::unique_ptr<ifaddrs, IfAddrsDeleter> owner(list);
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Interfaces with no address, that are down, or that are loopback are left out.
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) ||
        (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    int entry_family = entry->ifa_addr->sa_family;
    if (entry_family != AF_INET && entry_family != AF_INET6)
      continue;
    if (family != AF_UNSPEC && entry_family != family)
      continue;
    found.push_back(AddressText(entry->ifa_addr));
  }
  return found;
}

// The address's bytes, and their count (4 or 16); 0 when malformed.
size_t ParseAddress(const std::string& text, unsigned char bytes[16]) {
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
    return 4;
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
    return 16;
  return 0;
}

}  // namespace

std::string PacHostLookups::ResolveIpv4(const std::string& host) {
  std::vector<std::string> found = Resolve(host, AF_INET);
  return found.empty() ? std::string() : found.front();
}

std::string PacHostLookups::ResolveAll(const std::string& host) {
  return Joined(Resolve(host, AF_UNSPEC));
}

std::string PacHostLookups::MyIpv4() {
  std::string routed = RoutedIpv4();
  if (!routed.empty())
    return routed;
  std::vector<std::string> found = InterfaceAddresses(AF_INET);
  // Tries the routed source first, then the first IPv4 address of an interface that is up and not
  // loopback, and finally the loopback text.
  return found.empty() ? "127.0.0.1" : found.front();
}

std::string PacHostLookups::MyAddresses() {
  return Joined(InterfaceAddresses(AF_UNSPEC));
}

bool PacHostLookups::IsInPrefix(const std::string& address,
                                const std::string& prefix) {
  size_t slash = prefix.find('/');
  if (slash == std::string::npos)
    return false;
  unsigned char wanted[16];
  unsigned char given[16];
  size_t size = ParseAddress(prefix.substr(0, slash), wanted);
  uint32_t bits = 0;
  if (size == 0 || ParseAddress(address, given) != size ||
      !base::StringToUint32(prefix.substr(slash + 1), &bits) || bits > size * 8)
    return false;
  // When bits equals the full address length, rest is 0 and the function returns before reading
  // past the parsed bytes.
  size_t whole = bits / 8;
  if (std::memcmp(wanted, given, whole) != 0)
    return false;
  uint32_t rest = bits % 8;
  if (rest == 0)
    return true;
  // Keeps the top |rest| bits of the partial byte; a rest of 7 gives 0xfe.
  unsigned mask = (0xffu << (8 - rest)) & 0xffu;
  return (wanted[whole] & mask) == (given[whole] & mask);
}

}  // namespace platform
