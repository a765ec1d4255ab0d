#include "base/path_util.h"

namespace base {

std::string FlattenPath(const std::string& path) {
  // Both separators split components: a path from either system flattens to
  // the same name.
  std::string flat;
  flat.reserve(path.size());
  for (char c : path) {
    if (c == '/' || c == '\\' || c == ':')
      continue;
    flat.push_back(c);
  }
  return flat;
}

std::filesystem::path JoinPath(const std::filesystem::path& dir,
                               const std::string& name) {
  if (dir.empty())
    return std::filesystem::path(name);
  return dir / name;
}

}  // namespace base
