#ifndef PLATFORM_NET_PAC_FUNCTIONS_H_
#define PLATFORM_NET_PAC_FUNCTIONS_H_

namespace platform {

// The standard functions of a proxy auto-config script that need no more
// than the language (name and date tests), as JavaScript evaluated before
// the script, which may replace them. The lookups they rely on (dnsResolve,
// myIpAddress and their "Ex" forms, isInNetEx) are the engine's own.
extern const char kPacFunctions[];

}  // namespace platform

#endif  // PLATFORM_NET_PAC_FUNCTIONS_H_
