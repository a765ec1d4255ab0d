#include "updatechecker/metrics/statistics_files.h"

#include <errno.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/logging.h"
#include "platform/os/file_creation_time.h"
#include "updatechecker/metrics/statistics_batch.h"

namespace talvo {
namespace {

const RE2& FilePattern() {
  static const RE2* pattern = [] {
    RE2::Options options;
    options.set_encoding(
        RE2::Options::EncodingLatin1);  // Every byte is a character.
    options.set_log_errors(false);
    return new RE2("// (.+)\n(.+)", options);
  }();
  return *pattern;
}

void Delete(const std::filesystem::path& path, const char* why) {
  LOG(ERROR) << "[AU] Deleting the statistics file " << path << ": " << why;
  unlink(path.c_str());
}

// Failures that say the file itself cannot be read, as opposed to the
// process lacking descriptors or memory for the moment.
bool IsUnreadable(int error) {
  return error == EACCES || error == EPERM || error == EIO;
}

// Deletes an unreadable file, and only a plain file: a link or anything
// else that took its name meanwhile stays.
void DeleteUnreadable(const std::filesystem::path& path, int error) {
  struct stat info {};
  if (!IsUnreadable(error) || lstat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode))
    return;
  Delete(path, "unreadable");
}

}  // namespace

StatisticsFiles::StatisticsFiles(const StatisticsFingerprint* fingerprint)
    : fingerprint_(fingerprint) {}

bool StatisticsFiles::IsStatisticsFileName(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  return name.size() >= 5 && name.compare(name.size() - 5, 5, "ssdfp") == 0;
}

void StatisticsFiles::LoadAll(const std::filesystem::path& directory,
                              const std::filesystem::path& current_stats,
                              std::vector<PendingEvent>* events) {
  if (!events->empty() || directory.empty())
    return;
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error), end;
  size_t seen = 0;
  for (; !error && it != end && seen < kMaxFiles; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (!IsStatisticsFileName(path) || !it->is_regular_file(error) ||
        it->is_symlink(error))
      continue;
    ++seen;
    std::error_code same_error;
    // The file being written, whatever spelling of its path was given.
    if (!current_stats.empty() &&
        std::filesystem::equivalent(path, current_stats, same_error))
      continue;
    Load(path, events);
  }
}

void StatisticsFiles::Load(const std::filesystem::path& path,
                           std::vector<PendingEvent>* events) {
  // Not following links, and not waiting on a pipe named like a file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    DeleteUnreadable(path, errno);
    return;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return;
  }
  if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    close(fd);
    Delete(path, "too large");
    return;
  }
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  while (text.size() <= kMaxFileBytes &&
         (got = read(fd, buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  int read_error = got < 0 ? errno : 0;
  int64_t created = platform::FileCreationTimeMs(fd);
  close(fd);
  if (got < 0) {
    DeleteUnreadable(path, read_error);
    return;
  }
  if (text.size() > kMaxFileBytes) {
    Delete(path, "too large");
    return;
  }

  std::string stored, data;
  if (!RE2::FullMatch(text, FilePattern(), &stored, &data)) {
    Delete(path, "malformed");
    return;
  }
  if (!fingerprint_ || !fingerprint_->Verifies(data, stored)) {
    Delete(path, "not verified");
    return;
  }
  std::optional<base::Value> value = base::ParseJson(data);
  if (!value) {
    Delete(path, "not JSON");
    return;
  }
  events->push_back({std::move(*value),
                     created != 0 ? created : StatisticsBatch::NowMs(), path});
}

}  // namespace talvo
