#ifndef BASE_TEST_FILE_TEXT_H_
#define BASE_TEST_FILE_TEXT_H_

#include <filesystem>
#include <string>

namespace base {

// The whole content of |path|; empty when it cannot be read.
std::string FileText(const std::filesystem::path& path);

}  // namespace base

#endif  // BASE_TEST_FILE_TEXT_H_
