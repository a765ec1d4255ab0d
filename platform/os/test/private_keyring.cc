/*
 * Starts a private session bus and a secrets-only keyring daemon in a fresh temporary home, then
 * points DBUS_SESSION_BUS_ADDRESS at that bus once the keyring owns its name. The constructor
 * saves any previous address and runs Start; the destructor puts back or removes the variable.
 * ok() reports whether Start got everything running.
 */
#include "platform/os/test/private_keyring.h"

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "base/test/wait_until.h"
#include "platform/os/test/glib_object.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

bool NameHasOwner(GDBusConnection* bus, const char* name) {
  // Asks the bus whether |name| has an owner, with a 1000 ms timeout; a failed or timed-out call
  // counts as no owner.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply)
    return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  // Saved first, so the destructor can restore the value even when Start fails partway.
  if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    old_address_ = old;
  }
  ok_ = Start();
}

PrivateKeyring::~PrivateKeyring() {
  if (had_address_)
    setenv("DBUS_SESSION_BUS_ADDRESS", old_address_.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool PrivateKeyring::Start() {
  std::string home = home_.path().string();
  std::string runtime = home + "/run";
  // home_ is new, so this directory cannot already exist; any failure here ends Start.
  if (mkdir(runtime.c_str(), 0700) != 0)
    return false;
  std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                  "XDG_DATA_HOME=" + home + "/data"};
  // Its socket lies in the test's folder: the bus is ended with SIGKILL
  // and never removes one it made in the shared temporary directory.
  if (!bus_.Start({"/usr/bin/dbus-daemon", "--session", "--nofork",
                   "--address=unix:dir=" + home, "--print-address=1"},
                  env) ||
      !bus_.WaitForOutput("\n", milliseconds(10000)))
    return false;
  // The bus prints its address followed by a newline, which WaitForOutput waited for; only the
  // text before that newline is kept.
  address_ = bus_.stdout_text().substr(0, bus_.stdout_text().find('\n'));
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
  if (!keyring_.Start({"/usr/bin/gnome-keyring-daemon", "--foreground",
                       "--unlock", "--components=secrets"},
                      env))
    return false;
  // With --unlock the daemon reads the unlock password from stdin, and closing stdin ends its
  // input.
  keyring_.WriteStdin("test-keyring-password");
  keyring_.CloseStdin();

  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(
          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!bus) {
    if (error)
      g_error_free(error);
    return false;
  }
  // The service is there once the keyring owns its name.
  if (!base::WaitUntil([&bus] {
        return NameHasOwner(bus.get(), "org.freedesktop.secrets");
      }))
    return false;
  // Set only once the service answers, so code under test never sees an address whose keyring is
  // not ready.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  return true;
}

}  // namespace platform
