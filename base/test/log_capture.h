#ifndef BASE_TEST_LOG_CAPTURE_H_
#define BASE_TEST_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

namespace base {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();

  std::vector<std::string> lines() const;
  // The lines' messages, without their prefix.
  std::vector<std::string> messages() const;
  // How many messages contain |text|.
  size_t Count(const std::string& text) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace base

#endif  // BASE_TEST_LOG_CAPTURE_H_
