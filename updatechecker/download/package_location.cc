/*
 * Builds a package's paths from values the server chooses: the constructor appends the flattened
 * install directory to the download directory, FileName screens and joins the version and mirror
 * name, and Find looks for an existing file in "ready", then "installing", then the directory
 * itself.
 */
#include "updatechecker/download/package_location.h"

#include <system_error>

#include "base/path_util.h"

namespace talvo {
namespace {

// True when |text| can stand inside one file name without leaving its
// directory or hiding what it is.
bool IsSafeNamePart(const std::string& text) {
  // Any "..", even inside a longer name such as "a..b", is refused, not only a ".." component.
  if (text.find("..") != std::string::npos)
    return false;
  for (unsigned char c : text) {
    // Control characters, DEL, both kinds of separator and the drive colon are refused; bytes of
    // 0x80 and above pass.
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
      return false;
  }
  return true;
}

}  // namespace

PackageLocation::PackageLocation(std::filesystem::path download_dir,
                                 std::filesystem::path install_dir)
    : directory_(std::move(download_dir)) {
  std::string flat = base::FlattenPath(install_dir.string());
  if (!flat.empty())
    directory_ /= flat;
}

bool PackageLocation::FileName(const std::string& version,
                               const MirrorDescription& mirror,
                               std::string* name,
                               std::string* refused) {
  for (const std::string* part : {&version, &mirror.file_name}) {
    if (!IsSafeNamePart(*part)) {
      *refused = *part;
      return false;
    }
  }
  if (mirror.file_name.empty())
    *name = "halcyn_autoupdate_" + version + ".exe";
  else if (mirror.file_name.find(version) != std::string::npos)
    *name = mirror.file_name;
  else
    *name = version + "_" + mirror.file_name;
  // A lone "." would name the directory itself; it arises when the mirror name is "." and holds
  // the version, for example an empty version.
  if (*name == ".") {
    *refused = *name;
    return false;
  }
  return true;
}

std::filesystem::path PackageLocation::Find(const std::string& name,
                                            bool* present,
                                            bool only_here) const {
  std::error_code error;
  for (const auto& dir :
       {directory_ / "ready", directory_ / "installing", directory_}) {
    if (only_here && dir != directory_)
      continue;
    std::filesystem::path path = dir / name;
    // symlink_status makes a dangling link count as present; an error in the lookup reads as
    // absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      *present = true;
      return path;
    }
  }
  *present = false;
  return directory_ / name;
}

}  // namespace talvo
