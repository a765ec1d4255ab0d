/*
 * Creates a uniquely named directory with mkdtemp under $TMPDIR, or under /tmp when that is unset
 * or empty. The destructor removes the directory and everything in it.
 */
#include "base/test/scoped_temp_dir.h"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

namespace base {

ScopedTempDir::ScopedTempDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/talvo_testXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp fills in the XXXXXX in place, which is why the buffer must be writable. On failure,
  // path_ stays empty and nothing is removed later.
  if (mkdtemp(buffer.data()))
    path_ = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code error;
  if (!path_.empty())
    std::filesystem::remove_all(path_, error);
}

}  // namespace base
