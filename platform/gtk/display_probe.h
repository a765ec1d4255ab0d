#ifndef PLATFORM_GTK_DISPLAY_PROBE_H_
#define PLATFORM_GTK_DISPLAY_PROBE_H_

namespace platform {

enum class DisplayState {
  kNone,        // Neither a Wayland nor an X display is named.
  kUnopenable,  // One is named, but none answers (a stale session, ssh).
  kAvailable,   // The toolkit can open one.
};

// Whether the installer window can be shown, found by connecting to the
// named displays as the toolkit would, not by their names alone.
DisplayState ProbeDisplay();

}  // namespace platform

#endif  // PLATFORM_GTK_DISPLAY_PROBE_H_
