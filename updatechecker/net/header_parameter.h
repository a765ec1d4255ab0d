#ifndef UPDATECHECKER_NET_HEADER_PARAMETER_H_
#define UPDATECHECKER_NET_HEADER_PARAMETER_H_

#include <string>

namespace talvo {

// With this key the extraction yields the header's authentication scheme.
extern const char kAuthSchemeKey[];

// Finds the header |header| (any case) in |text| and sets |output| to the
// value of its parameter |key|, e.g. the realm of
// `Proxy-Authenticate: Basic realm="x"`. The last of several wins; nothing
// found leaves |output| as it was.
void ExtractHeaderParameter(const std::string& text,
                            const std::string& header,
                            const std::string& key,
                            std::string* output);

}  // namespace talvo

#endif  // UPDATECHECKER_NET_HEADER_PARAMETER_H_
