/*
 * For its lifetime, installs a logging hook that appends each line under a mutex, so lines from
 * other threads are kept too. The accessors copy under the same lock and then work on the copy.
 * messages strips each prefix, and Count matches against those stripped messages.
 */
#include "base/test/log_capture.h"

#include "base/logging.h"

namespace base {

LogCapture::LogCapture() {
  logging::SetLogHookForTesting([this](const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
  });
}

LogCapture::~LogCapture() {
  logging::SetLogHookForTesting(nullptr);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> result;
  for (const auto& line : lines()) {
    // The message starts after the first ")] "; a line without one is kept whole.
    size_t end = line.find(")] ");
    result.push_back(end == std::string::npos ? line : line.substr(end + 3));
  }
  return result;
}

size_t LogCapture::Count(const std::string& text) const {
  size_t count = 0;
  for (const auto& message : messages()) {
    // A message counts once, however often it contains |text|.
    if (message.find(text) != std::string::npos)
      ++count;
  }
  return count;
}

}  // namespace base
