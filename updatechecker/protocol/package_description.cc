/*
 * Implements the two emptiness checks the package structs declare; a package with only a fallback
 * mirror still counts as empty.
 */
#include "updatechecker/protocol/package_description.h"

namespace talvo {

bool MirrorDescription::IsComplete() const {
  return !url.spec().empty() && !file_name.empty() && !checksum.empty() &&
         size != 0;
}

bool PackageDescription::IsEmpty() const {
  return name.empty() && version.empty() && !primary.IsComplete();
}

}  // namespace talvo
