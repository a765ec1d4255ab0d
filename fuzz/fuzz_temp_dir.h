#ifndef FUZZ_FUZZ_TEMP_DIR_H_
#define FUZZ_FUZZ_TEMP_DIR_H_

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A folder for the files a target writes each run, made once per process.
// It lies in memory when it can (/dev/shm): the readers sync what they
// write, and on a disk that alone slows fuzzing tenfold. libFuzzer ends
// without running exit handlers, so each process instead removes the
// folders of earlier processes that are gone.
inline const std::filesystem::path& FuzzTempDir() {
  static const std::filesystem::path dir = [] {
    std::error_code error;
    std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    const std::string prefix = "talvo_fuzz_";
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0)
        continue;
      pid_t owner = static_cast<pid_t>(atol(name.c_str() + prefix.size()));
      if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), error);
      }
    }
    std::filesystem::path made = base / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(made, error);
    if (error)
      abort();
    return made;
  }();
  return dir;
}

#endif  // FUZZ_FUZZ_TEMP_DIR_H_
