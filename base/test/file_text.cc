/*
 * Reads a whole file for test assertions; any read failure yields an empty string.
 */
#include "base/test/file_text.h"

#include "base/file_util.h"

namespace base {

std::string FileText(const std::filesystem::path& path) {
  std::string text;
  if (ReadFileToString(path, &text) != ReadFileResult::kOk)
    text.clear();
  return text;
}

}  // namespace base
