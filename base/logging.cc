/*
 * Writes each log message as one line to a chosen file, or to standard error when there is none. A
 * LogMessage collects text in its stream. Its destructor adds the prefix, escapes the text, writes
 * and flushes it under one lock, passes it to the hook, and aborts on LOG_FATAL. InitLogging reads
 * the verbosity switch, closes any earlier file, trims an oversized log and opens the new one for
 * appending.
 */
#include "base/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/string_util.h"

namespace logging {
namespace {

// A log is trimmed once it exceeds 5 MiB and is cut to about its last 1 MiB.
constexpr uint64_t kMaxLogSize = 5 * 1024 * 1024;
constexpr uint64_t kKeptLogSize = 1024 * 1024;

// Lines from several threads must not interleave; the lock guards the file
// and the hook only. None of these is ever destroyed, so a thread that logs
// while the process exits still finds them.
std::mutex& LogLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

FILE*& LogFile() {
  static FILE* file = nullptr;
  return file;
}

LogHook& Hook() {
  static LogHook* hook = new LogHook;
  return *hook;
}

// Atomic because VLOG reads it from any thread without the lock.
std::atomic<int> g_vlog_verbosity{0};

const char* SeverityName(int severity) {
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    case LOG_FATAL:
      return "FATAL";
    default:
      return "UNKNOWN";
  }
}

// Strips any directory part with either separator: "src\base/logging.cc" gives "logging.cc".
const char* BaseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\')
      base = p + 1;
  }
  return base;
}

unsigned long long TickCountMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
         static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
}

std::filesystem::path& LogPath() {
  static std::filesystem::path* path = new std::filesystem::path();
  return *path;
}

// A log past kMaxLogSize keeps only its newest part, from a line start.
void TrimLog(const std::filesystem::path& log_file) {
  struct stat info {};
  // lstat does not follow links, so a link or any other non-regular file is left alone, as is a
  // file within the limit.
  if (lstat(log_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) <= kMaxLogSize) {
    return;
  }
  std::string text;
  if (base::ReadFileToString(log_file, &text) != base::ReadFileResult::kOk)
    return;
  // For a 6,000,000-byte log, keep_from starts at 6,000,000 - 1,048,576 = 4,951,424 and moves past
  // the next line end; with no line end after it, the cut stays mid-line.
  size_t keep_from = text.size() - kKeptLogSize;
  size_t line = text.find('\n', keep_from);
  keep_from = line == std::string::npos ? keep_from : line + 1;
  base::WriteFileAtomically(log_file, text.substr(keep_from), 0600);
}

}  // namespace

bool InitLogging(const std::filesystem::path& log_file, bool verbose) {
  int verbosity = 0;
  // Without |verbose| the command line is not read at all, so verbosity stays 0.
  auto* command_line =
      verbose ? base::CommandLine::ForCurrentProcess() : nullptr;
  if (command_line) {
    std::string v = command_line->GetSwitchValueASCII("v");
    if (!v.empty())
      verbosity = std::atoi(v.c_str());
  }
  SetVlogVerbosity(verbosity);

  std::lock_guard<std::mutex> guard(LogLock());
  if (LogFile()) {
    fclose(LogFile());
    LogFile() = nullptr;
  }
  LogPath().clear();
  if (log_file.empty())
    return false;
  // Trimmed before the open, so new lines are appended after what the trim kept.
  TrimLog(log_file);
  // Appended, private, and never through a link another program planted.
  int fd = open(log_file.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // fdopen takes over the descriptor only on success, so a failure closes it here.
  LogFile() = fdopen(fd, "a");
  if (!LogFile()) {
    close(fd);
    return false;
  }
  LogPath() = log_file;
  return true;
}

std::filesystem::path CurrentLogFile() {
  std::lock_guard<std::mutex> guard(LogLock());
  return LogPath();
}

void ResetLoggingForTesting() {
  std::lock_guard<std::mutex> guard(LogLock());
  if (LogFile())
    fclose(LogFile());
  LogFile() = nullptr;
  LogPath().clear();
  g_vlog_verbosity = 0;
}

int GetVlogVerbosity() {
  return g_vlog_verbosity.load();
}
void SetVlogVerbosity(int level) {
  g_vlog_verbosity = level;
}

void SetLogHookForTesting(LogHook hook) {
  std::lock_guard<std::mutex> guard(LogLock());
  Hook() = std::move(hook);
}

std::string FormatLogPrefix(int severity,
                            int verbose_level,
                            const char* file,
                            int line) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char time_text[32];
  snprintf(time_text, sizeof(time_text), "%02d%02d/%02d%02d%02d",
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec);
  // Verbose lines name their level, as "VERBOSE3"; SeverityName is only asked for the other
  // levels.
  std::string level = severity == LOG_VERBOSE
                          ? "VERBOSE" + std::to_string(verbose_level)
                          : SeverityName(severity);
  std::string prefix = "[";
  prefix += std::to_string(getpid()) + ":" +
            std::to_string(static_cast<long>(syscall(SYS_gettid))) + ":" +
            time_text + ":" + std::to_string(TickCountMs()) + ":" + level +
            ":" + BaseName(file) + "(" + std::to_string(line) + ")] ";
  return prefix;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity), verbose_level_(0) {}

LogMessage::LogMessage(const char* file, int line, int verbose_level)
    : file_(file),
      line_(line),
      severity_(LOG_VERBOSE),
      verbose_level_(verbose_level) {}

LogMessage::~LogMessage() {
  // Messages carry text from servers and files: one message is one line,
  // with no control that a terminal would act on.
  std::string text = FormatLogPrefix(severity_, verbose_level_, file_, line_) +
                     base::EscapeUnsafeLogCharacters(stream_.str());
  {
    std::lock_guard<std::mutex> guard(LogLock());
    FILE* out = LogFile() ? LogFile() : stderr;
    fprintf(out, "%s\n", text.c_str());
    // Flushed per line, so a line is not lost when the process aborts or crashes right after.
    fflush(out);
    // The hook runs under the lock, so a hook must not log itself.
    if (Hook())
      Hook()(text);
  }
  // Abort comes only after the line is flushed and the lock released.
  if (severity_ == LOG_FATAL)
    abort();
}

}  // namespace logging
