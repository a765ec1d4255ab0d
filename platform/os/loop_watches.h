#ifndef PLATFORM_OS_LOOP_WATCHES_H_
#define PLATFORM_OS_LOOP_WATCHES_H_

#include <functional>
#include <memory>

namespace platform {

// Runs |on_quit| on the loop of the thread that made the watch whenever the
// process is asked to end from outside (interrupt, terminate, hang-up), for
// as long as the watch lives. The request then ends the run like any other.
class QuitSignalWatch {
 public:
  explicit QuitSignalWatch(std::function<void()> on_quit);
  ~QuitSignalWatch();
  QuitSignalWatch(const QuitSignalWatch&) = delete;
  QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

 private:
  struct Sources;
  std::function<void()> on_quit_;
  std::unique_ptr<Sources> sources_;
};

// Runs |on_readable| on the loop of the thread that made the watch when
// |fd| has input or has reached its end, until it returns false or the
// watch is destroyed.
class ReadableWatch {
 public:
  ReadableWatch(int fd, std::function<bool()> on_readable);
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

 private:
  struct Sources;
  std::function<bool()> on_readable_;
  std::unique_ptr<Sources> sources_;
};

}  // namespace platform

#endif  // PLATFORM_OS_LOOP_WATCHES_H_
