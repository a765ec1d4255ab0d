#ifndef BASE_TEST_SCOPED_TEMP_DIR_H_
#define BASE_TEST_SCOPED_TEMP_DIR_H_

#include <filesystem>

namespace base {

// A fresh directory under the temporary directory, deleted with its contents
// when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace base

#endif  // BASE_TEST_SCOPED_TEMP_DIR_H_
