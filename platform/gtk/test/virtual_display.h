#ifndef PLATFORM_GTK_TEST_VIRTUAL_DISPLAY_H_
#define PLATFORM_GTK_TEST_VIRTUAL_DISPLAY_H_

#include <functional>
#include <string>

struct _XDisplay;

namespace platform {

// An Xvfb server of the test's own, named in DISPLAY while it lives, with a
// pointer and keyboard the test drives through XTest.
class VirtualDisplay {
 public:
  // A screen of |width| x |height| pixels.
  explicit VirtualDisplay(int width = 1280, int height = 1024);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return display_ != nullptr; }

  void MovePointer(int x, int y);
  void Click(int x, int y);
  // |keysym| like "o", "Return", "Tab"; with Alt held when |alt|.
  void PressKey(const char* keysym, bool alt = false);
  // Waits until the screen has settled, presses the key, then waits until
  // the screen has changed and settled again; false when it did not before
  // the generous deadline. Keys sent faster than the program handles them
  // can otherwise be lost.
  bool PressKeyAndWaitForChange(const char* keysym, bool alt = false);
  // Presses the key, and again each second, until |done| says so; false at
  // the generous deadline. For keys that do no harm when they come twice
  // (dismissing a box): a key sent while a window is being mapped is lost.
  bool PressKeyUntil(const char* keysym,
                     const std::function<bool()>& done,
                     bool alt = false);
  // Waits until the screen stops changing: a window just mapped has been
  // painted and takes keys. False at the generous deadline.
  bool WaitUntilSettled();
  // The same for the topmost shown window titled |title| alone: a box over
  // a window that animates (a progress bar) settles while the screen does
  // not. False when there is none, or at the generous deadline.
  bool WaitUntilTopWindowSettled(const std::string& title);
  // What a window manager sends when the user closes the window titled
  // |title| (its close box or Alt+F4).
  bool RequestClose(const std::string& title);
  // How many shown windows carry |title|.
  int CountWindows(const std::string& title);

 private:
  // The picture of |window|, 0 the whole screen.
  size_t ScreenHash(unsigned long window = 0);
  // Until the picture stops changing and differs from |differing_from|;
  // |hash| is the settled picture's.
  bool WaitForSettledScreen(size_t* hash,
                            size_t differing_from,
                            unsigned long window = 0);

  int pid_ = -1;
  std::string old_display_;
  bool had_display_ = false;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_GTK_TEST_VIRTUAL_DISPLAY_H_
