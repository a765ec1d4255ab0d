#ifndef BASE_PATH_UTIL_H_
#define BASE_PATH_UTIL_H_

#include <filesystem>
#include <string>

namespace base {

// The components of |path| that hold neither "\" nor "/", concatenated, with
// every ":" removed. "C:\Users\u\setup.exe" gives "CUsersusetup.exe".
std::string FlattenPath(const std::string& path);

// |dir| joined with the relative |name|.
std::filesystem::path JoinPath(const std::filesystem::path& dir,
                               const std::string& name);

}  // namespace base

#endif  // BASE_PATH_UTIL_H_
