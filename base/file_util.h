#ifndef BASE_FILE_UTIL_H_
#define BASE_FILE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace base {

enum class ReadFileResult { kOk, kNotFound, kAccessDenied, kError };

// Reads the whole of |path| into |contents|.
ReadFileResult ReadFileToString(const std::filesystem::path& path,
                                std::string* contents);

// Hands the whole of |path| to |piece| in pieces, so memory stays flat
// whatever the file's size. False when the file cannot be read to its end or
// |piece| returns false.
bool ForEachPieceOfFile(
    const std::filesystem::path& path,
    const std::function<bool(const uint8_t* data, size_t size)>& piece);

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
