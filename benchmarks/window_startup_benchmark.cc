// Measures how long a program takes to put a painted window on the screen,
// for benchmarks/program_benchmark.py.
//
// Usage: window_startup_benchmark COMMAND [ARG...]   (DISPLAY names the screen)
// Prints "MAPPED FIRST SETTLED" in milliseconds from the start of COMMAND:
// when its first top-level window was mapped (the X map event), when the
// screen first changed, and when it last changed before it stayed still for
// half a second. COMMAND is then ended with SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

size_t ScreenHash(Display* display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  // XDestroyImage is a macro, so the deleter wraps it.
  struct Destroy {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };
  std::unique_ptr<XImage, Destroy> image(
      XGetImage(display, root, 0, 0, attributes.width, attributes.height,
                AllPlanes, ZPixmap));
  if (!image)
    return 0;
  return std::hash<std::string_view>()(std::string_view(
      image->data, static_cast<size_t>(image->bytes_per_line) * image->height));
}

// Waits for the first top-level window to be mapped; false when |child|
// ends (then -1) or nothing is mapped in time. Nothing is painted before the
// map, so the screen is not read meanwhile and the event's time is exact.
bool WaitForMap(Display* display,
                pid_t* child,
                Clock::time_point deadline,
                Clock::time_point* mapped) {
  while (Clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        *mapped = Clock::now();
        return true;
      }
    }
    if (waitpid(*child, nullptr, WNOHANG) == *child) {
      *child = -1;
      return false;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 1);
  }
  return false;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  // A server that has just started may not take connections yet.
  Display* display = nullptr;
  for (int attempt = 0; attempt < 500 && !(display = XOpenDisplay(nullptr));
       ++attempt)
    usleep(10000);
  if (!display) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  const size_t blank = ScreenHash(display);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  Clock::time_point mapped{}, first{}, last{};
  size_t seen = blank;
  constexpr auto kStill = std::chrono::milliseconds(500);
  constexpr auto kGiveUp = std::chrono::seconds(30);
  bool shown = WaitForMap(display, &child, start + kGiveUp, &mapped);
  while (shown && Clock::now() - start < kGiveUp) {
    size_t now_hash = ScreenHash(display);
    Clock::time_point now = Clock::now();
    if (now_hash != seen) {
      if (first == Clock::time_point{})
        first = now;
      last = now;
      seen = now_hash;
    } else if (first != Clock::time_point{} && now - last > kStill) {
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      child = -1;
      break;
    }
    usleep(2000);
  }
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(display);
  if (first == Clock::time_point{}) {
    fprintf(stderr, "no window appeared\n");
    return 1;
  }
  printf("%.1f %.1f %.1f\n", Ms(mapped - start), Ms(first - start),
         Ms(last - start));
  return 0;
}
