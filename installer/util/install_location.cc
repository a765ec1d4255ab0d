/*
 * Tells whether a program path lies outside the Program Files directory by comparing its first
 * characters, case-folded, with that directory. The directory is probed once through
 * platform::GetProgramFilesDir and cached in an environment variable, which later calls and child
 * processes read instead of probing. Lengths and folding work on UTF-8 characters through GLib,
 * falling back to bytes for text that is not valid UTF-8.
 */
#include "installer/util/install_location.h"

#include <glib.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/os/program_location.h"

namespace talvo {

const char kProbedProgramFilesEnvVar[] = "VAZEDU_PROBED_PROGRAM_FILES_PATH";

namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using ScopedGChar = std::unique_ptr<gchar, GFreeDeleter>;

// Case-folded form of UTF-8 |text|; byte-wise when the text is not UTF-8.
std::string CaseFold(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return text;
  ScopedGChar folded(
      g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
  return folded ? std::string(folded.get()) : text;
}

size_t CharCount(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return text.size();
  return static_cast<size_t>(
      g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// The first |count| characters of |text|.
std::string FirstChars(const std::string& text, size_t count) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return text.substr(0, count);
  const gchar* end =
      g_utf8_offset_to_pointer(text.data(), static_cast<glong>(count));
  return std::string(text.data(), static_cast<size_t>(end - text.data()));
}

}  // namespace

bool IsPerUserInstall(const std::filesystem::path& program_path) {
  std::string program_files;
  const char* cached = getenv(kProbedProgramFilesEnvVar);
  if (cached && *cached) {
    program_files = cached;
  } else {
    std::filesystem::path system_dir = platform::GetProgramFilesDir();
    // With no directory to compare against, nothing counts as Program Files, so every path is per
    // user.
    if (system_dir.empty())
      return true;
    program_files = system_dir.string();
    setenv(kProbedProgramFilesEnvVar, program_files.c_str(), 1);
  }

  std::string path = program_path.string();
  size_t length = CharCount(program_files);
  // A path with fewer characters cannot lie in the directory, and this check keeps FirstChars
  // within the path.
  if (CharCount(path) < length)
    return true;
  return CaseFold(FirstChars(path, length)) != CaseFold(program_files);
}

}  // namespace talvo
