#ifndef BASE_FILE_UTIL_H_
#define BASE_FILE_UTIL_H_

#include <filesystem>
#include <string>

namespace base {

enum class ReadFileResult { kOk, kNotFound, kAccessDenied, kError };

// Reads the whole of |path| into |contents|.
ReadFileResult ReadFileToString(const std::filesystem::path& path,
                                std::string* contents);

// Replaces |path| with |data| so that a crash leaves the old or the new
// file, never a torn one: a temporary file in the same directory is written,
// flushed to disk and renamed over |path|. The file gets |mode| when it is
// new and keeps its mode otherwise. |error| receives errno on failure.
bool WriteFileAtomically(const std::filesystem::path& path,
                         const std::string& data,
                         unsigned mode = 0600,
                         int* error = nullptr);

}  // namespace base

#endif  // BASE_FILE_UTIL_H_
