#ifndef UPDATECHECKER_PROTOCOL_PACKAGE_DESCRIPTION_H_
#define UPDATECHECKER_PROTOCOL_PACKAGE_DESCRIPTION_H_

#include <cstdint>
#include <map>
#include <string>

#include "base/url.h"

namespace talvo {

// One download location of a package.
struct MirrorDescription {
  std::string file_name;
  base::Url url;
  std::string checksum;
  uint32_t size = 0;

  // URL text, file name and checksum given and a size that is not 0.
  bool IsComplete() const;
  bool operator==(const MirrorDescription& other) const = default;
};

// The package the server offers.
struct PackageDescription {
  using Attributes = std::map<std::string, std::string>;

  std::string name;
  std::string version;
  MirrorDescription primary;
  MirrorDescription fallback;
  std::map<std::string, Attributes> manifest;

  // No name, no version and no complete primary mirror.
  bool IsEmpty() const;
  bool operator==(const PackageDescription& other) const = default;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_PACKAGE_DESCRIPTION_H_
