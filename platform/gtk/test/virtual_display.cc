/*
 * Runs a private Xvfb server for a test, points DISPLAY at it and drives it through XTest with
 * pointer moves, clicks and key presses. Waits rest on ScreenHash, which hashes the raw pixels of
 * the root window or of one window. WaitForSettledScreen polls that hash until it stops changing,
 * and the key helpers pair it with presses. Window lookups walk the whole X window tree by WM_NAME
 * under an error handler that survives windows vanishing mid-walk. The methods use display_, which
 * stays null when the server or connection could not be set up.
 */
#include "platform/gtk/test/virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <vector>
#include "base/test/wait_until.h"

extern char** environ;

namespace platform {
namespace {

// Windows come and go while the test walks the window tree: a query about
// one that has just gone fails with BadWindow, and Xlib's own handler would
// end the test process for it. The failing call reports the failure itself.
int IgnoreVanishedWindows(Display*, XErrorEvent* error) {
  // Returning 0 lets Xlib carry on; errors other than these are only printed.
  if (error->error_code != BadWindow && error->error_code != BadDrawable &&
      error->error_code != BadMatch) {
    fprintf(stderr, "X error %d on request %d\n", error->error_code,
            error->request_code);
  }
  return 0;
}

Window FindWindow(Display* display, Window root, const std::string& title) {
  char* name = nullptr;
  // Depth first: a window's own title is checked before its children, and the first match is
  // returned; 0 when there is none.
  if (XFetchName(display, root, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match)
      return root;
  }
  Window unused, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &unused, &unused, &children, &count))
    return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i)
    found = FindWindow(display, children[i], title);
  if (children)
    XFree(children);
  return found;
}

int CountViewable(Display* display, Window root, const std::string& title) {
  int count = 0;
  char* name = nullptr;
  // Unlike FindWindow, counts every viewable match in the subtree, nested ones included.
  if (XFetchName(display, root, &name) && name) {
    XWindowAttributes attributes{};
    if (title == name && XGetWindowAttributes(display, root, &attributes) &&
        attributes.map_state == IsViewable)
      ++count;
    XFree(name);
  }
  Window unused, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(display, root, &unused, &unused, &children, &n)) {
    for (unsigned i = 0; i < n; ++i)
      count += CountViewable(display, children[i], title);
    if (children)
      XFree(children);
  }
  return count;
}

// The shown top-level window titled |title| nearest the top of the stack.
Window TopmostViewable(Display* display, const std::string& title) {
  Window unused, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &unused, &unused,
                  &children, &n))
    return 0;
  Window found = 0;
  // XQueryTree lists children bottom to top in stacking order, so walking from the end finds the
  // topmost one. The title may sit on a descendant, as under a frame window, while viewability is
  // checked on the root's child.
  for (unsigned i = n; i > 0 && !found; --i) {
    XWindowAttributes attributes{};
    if (FindWindow(display, children[i - 1], title) &&
        XGetWindowAttributes(display, children[i - 1], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i - 1];
  }
  if (children)
    XFree(children);
  return found;
}

}  // namespace

int VirtualDisplay::CountWindows(const std::string& title) {
  return CountViewable(display_, DefaultRootWindow(display_), title);
}

VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0)
    return;
  // Xvfb writes its display number to this descriptor, which the child inherits; only the read end
  // is closed in the child.
  std::string fd = std::to_string(ready[1]);
  std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  pid_t pid = -1;
  int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the write end closed here, the read below reaches end of file if Xvfb exits without
  // writing, instead of blocking.
  close(ready[1]);
  if (spawned != 0) {
    close(ready[0]);
    return;
  }
  // Set before the display number is known, so the destructor still stops the server if start-up
  // fails later.
  pid_ = pid;
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  if (number.empty())
    return;
  // The previous DISPLAY, if any, is put back by the destructor.
  if (const char* old = getenv("DISPLAY")) {
    had_display_ = true;
    old_display_ = old;
  }
  std::string name = ":" + number;
  setenv("DISPLAY", name.c_str(), 1);
  display_ = XOpenDisplay(name.c_str());
  // The handler is process-wide, so it covers every X connection in the test.
  XSetErrorHandler(&IgnoreVanishedWindows);
}

VirtualDisplay::~VirtualDisplay() {
  // The connection is closed before the server is signalled, and waitpid reaps the server so no
  // zombie remains.
  if (display_)
    XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (had_display_)
    setenv("DISPLAY", old_display_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

void VirtualDisplay::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
  XFlush(display_);
}

void VirtualDisplay::Click(int x, int y) {
  MovePointer(x, y);
  // Button 1 is pressed and released at the pointer's new position.
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void VirtualDisplay::PressKey(const char* keysym, bool alt) {
  KeyCode alt_code = XKeysymToKeycode(display_, XK_Alt_L);
  // |keysym| is a keysym name such as "Return"; Alt_L is held around the key when |alt| is set.
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  if (alt)
    XTestFakeKeyEvent(display_, alt_code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (alt)
    XTestFakeKeyEvent(display_, alt_code, False, CurrentTime);
  XFlush(display_);
}

size_t VirtualDisplay::ScreenHash(unsigned long window) {
  Window drawable = window ? window : DefaultRootWindow(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, drawable, &attributes))
    return 0;
  XImage* image = XGetImage(display_, drawable, 0, 0, attributes.width,
                            attributes.height, AllPlanes, ZPixmap);
  if (!image)
    return 0;
  // Hashes every byte of the image; 0 marks a failed capture.
  size_t hash = std::hash<std::string_view>()(std::string_view(
      image->data, static_cast<size_t>(image->bytes_per_line) * image->height));
  XDestroyImage(image);
  return hash;
}

bool VirtualDisplay::WaitForSettledScreen(size_t* hash,
                                          size_t differing_from,
                                          unsigned long window) {
  // Settled: the same picture for ten looks in a row.
  size_t last = ScreenHash(window);
  int steady = 0;
  return base::WaitUntil([&] {
    size_t now = ScreenHash(window);
    // steady counts consecutive equal hashes: it reaches 10 only after ten polls in a row have
    // matched the one before, and any change resets it to 0. Passing 0 as |differing_from| rules
    // out only a failed capture.
    steady = now == last ? steady + 1 : 0;
    last = now;
    *hash = now;
    return now != differing_from && steady >= 10;
  });
}

bool VirtualDisplay::PressKeyAndWaitForChange(const char* keysym, bool alt) {
  // A window that is mapped but not yet painted would look the same before
  // and after the key: the picture before must be the finished one.
  size_t before = 0;
  if (!WaitForSettledScreen(&before, 0))
    return false;
  PressKey(keysym, alt);
  // The first change may be only the mnemonics shown while Alt is down;
  // the key has been handled once the screen stops changing.
  size_t after = 0;
  // Requiring a hash other than |before| makes sure the key changed the picture before the screen
  // counts as settled.
  return WaitForSettledScreen(&after, before);
}

bool VirtualDisplay::WaitUntilSettled() {
  size_t hash = 0;
  return WaitForSettledScreen(&hash, 0);
}

bool VirtualDisplay::WaitUntilTopWindowSettled(const std::string& title) {
  Window window = TopmostViewable(display_, title);
  size_t hash = 0;
  // False at once when no viewable window has that title.
  return window && WaitForSettledScreen(&hash, 0, window);
}

bool VirtualDisplay::PressKeyUntil(const char* keysym,
                                   const std::function<bool()>& done,
                                   bool alt) {
  // A zero time point makes the first poll press at once; after that the key is pressed again at
  // most once a second until |done| holds.
  auto next_press = std::chrono::steady_clock::time_point{};
  return base::WaitUntil([&] {
    if (done())
      return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= next_press) {
      PressKey(keysym, alt);
      next_press = now + std::chrono::seconds(1);
    }
    return false;
  });
}

bool VirtualDisplay::RequestClose(const std::string& title) {
  Window window = FindWindow(display_, DefaultRootWindow(display_), title);
  if (!window)
    return false;
  XEvent event{};
  // The WM_DELETE_WINDOW protocol message a window manager sends for a window's close button, sent
  // straight to the first window found with that title.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
  return true;
}

}  // namespace platform
