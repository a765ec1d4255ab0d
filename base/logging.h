#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace logging {

enum LogSeverity {
  LOG_VERBOSE = -1,
  LOG_INFO = 0,
  LOG_WARNING,
  LOG_ERROR,
  LOG_FATAL
};

// Sends log lines to |log_file| (appended, never truncated) instead of
// standard error. With |verbose| the verbosity comes from the "v" switch;
// without it informational lines stay off whatever "v" says.
bool InitLogging(const std::filesystem::path& log_file, bool verbose = true);
// The file lines go to, or empty while they go to standard error.
std::filesystem::path CurrentLogFile();
// Back to standard error with verbose logging off.
void ResetLoggingForTesting();

int GetVlogVerbosity();
void SetVlogVerbosity(int level);

// Receives every finished line (prefix included, no line end) besides the
// destination; tests use it to read what was logged.
using LogHook = std::function<void(const std::string& line)>;
void SetLogHookForTesting(LogHook hook);

// Builds the "[pid:tid:MMDD/HHMMSS:tick:LEVEL:file(line)] " prefix.
std::string FormatLogPrefix(int severity,
                            int verbose_level,
                            const char* file,
                            int line);

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  LogMessage(const char* file, int line, int verbose_level);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  int severity_;
  int verbose_level_;
  std::ostringstream stream_;
};

// Swallows the stream expression of a disabled log statement.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace logging

#define LOG(severity) \
  ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()

#define VLOG_IS_ON(level) ((level) <= ::logging::GetVlogVerbosity())

#define VLOG(level)                      \
  !VLOG_IS_ON(level)                     \
      ? (void)0                          \
      : ::logging::LogMessageVoidify() & \
            ::logging::LogMessage(__FILE__, __LINE__, level).stream()

#endif  // BASE_LOGGING_H_
