#ifndef PLATFORM_TEST_VIRTUAL_DISPLAY_H_
#define PLATFORM_TEST_VIRTUAL_DISPLAY_H_

#include <string>

struct _XDisplay;

namespace platform {

// An Xvfb server of the test's own, named in DISPLAY while it lives, with a
// pointer and keyboard the test drives through XTest.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return display_ != nullptr; }

  void MovePointer(int x, int y);
  void Click(int x, int y);
  // |keysym| like "o", "Return", "Tab"; with Alt held when |alt|.
  void PressKey(const char* keysym, bool alt = false);
  // Presses the key, then waits until the screen has changed and settled;
  // false when it did not within five seconds. Keys sent faster than the
  // program handles them can otherwise be lost.
  bool PressKeyAndWaitForChange(const char* keysym, bool alt = false);
  // What a window manager sends when the user closes the window titled
  // |title| (its close box or Alt+F4).
  bool RequestClose(const std::string& title);
  // How many shown windows carry |title|.
  int CountWindows(const std::string& title);

 private:
  size_t ScreenHash();

  int pid_ = -1;
  std::string old_display_;
  bool had_display_ = false;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_TEST_VIRTUAL_DISPLAY_H_
