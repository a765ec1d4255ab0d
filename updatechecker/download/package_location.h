#ifndef UPDATECHECKER_DOWNLOAD_PACKAGE_LOCATION_H_
#define UPDATECHECKER_DOWNLOAD_PACKAGE_LOCATION_H_

#include <filesystem>
#include <string>

#include "updatechecker/protocol/package_description.h"

namespace talvo {

// Where a package lives: the download directory with the install directory
// appended in flattened form, and its file name there.
class PackageLocation {
 public:
  PackageLocation(std::filesystem::path download_dir,
                  std::filesystem::path install_dir);

  const std::filesystem::path& directory() const { return directory_; }

  // The file name for |mirror|: its own name, prefixed with |version| and
  // "_" unless it holds the version already; without a name
  // "halcyn_autoupdate_" + version + ".exe". The server chooses both parts,
  // so a value that could name a place outside the directory (absolute, a
  // separator, "..", a NUL or control character) is refused: false, with
  // the refused value in |refused|.
  static bool FileName(const std::string& version,
                       const MirrorDescription& mirror,
                       std::string* name,
                       std::string* refused);

  // The first of "ready", "installing" (unless |only_here|) and the
  // directory itself that holds |name|; without one, the path in the
  // directory.
  std::filesystem::path Find(const std::string& name,
                             bool* present,
                             bool only_here = false) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PACKAGE_LOCATION_H_
