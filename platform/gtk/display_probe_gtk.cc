#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

#include "platform/gtk/toolkit_gtk.h"

namespace platform::gtk {
namespace {

// The compositor's socket: WAYLAND_DISPLAY itself when absolute, else in
// XDG_RUNTIME_DIR, as the client library finds it.
std::string WaylandSocketPath(const char* name) {
  if (name[0] == '/')
    return name;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return std::string();
  return std::string(runtime) + "/" + name;
}

// A socket that exists but has no compositor behind it refuses the
// connection; one that is missing is not there at all.
bool CanConnectToWayland(const char* name) {
  std::string path = WaylandSocketPath(name);
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path))
    return false;
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  bool connected =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// The connection's set-up is where the server accepts or refuses us, so
// that is all the probe does: no client library state, no extra round
// trips.
bool CanOpenX(const char* name) {
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  bool opened = !xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return opened;
}

}  // namespace

DisplayState ProbeDisplay() {
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const char* x = getenv("DISPLAY");
  bool wayland_named = wayland && *wayland;
  bool x_named = x && *x;
  if (!wayland_named && !x_named)
    return DisplayState::kNone;
  // The toolkit tries Wayland first and falls back to X.
  if ((wayland_named && CanConnectToWayland(wayland)) ||
      (x_named && CanOpenX(x)))
    return DisplayState::kAvailable;
  return DisplayState::kUnopenable;
}

}  // namespace platform::gtk
