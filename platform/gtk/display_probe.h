#ifndef PLATFORM_GTK_DISPLAY_PROBE_H_
#define PLATFORM_GTK_DISPLAY_PROBE_H_

#include <string>

namespace platform {

enum class DisplayState {
  kNone,        // Neither a Wayland nor an X display is named.
  kUnopenable,  // One is named, but none answers (a stale session, ssh).
  kAvailable,   // The toolkit can open one.
  kNoToolkit,   // One is named, but the toolkit's libraries are missing.
};

// Whether the installer window can be shown, found by connecting to the
// named displays as the toolkit would, not by their names alone.
// Loads the window's module when a display is named; |no_toolkit| receives
// the loader's reason when it cannot be loaded (the probe may run before
// the log is open).
DisplayState ProbeDisplay(std::string* no_toolkit);

}  // namespace platform

#endif  // PLATFORM_GTK_DISPLAY_PROBE_H_
