#!/usr/bin/env bash
# Makes (or reuses) a minimal Debian root as a user's machine has it:
#   make_root.sh SUITE KIND
# SUITE is bookworm (Debian 12) or trixie (Debian 13); KIND is "server"
# (libcurl, libxml2 and GLib) or "desktop" (what the desktop tasks bring:
# GTK 3, libsecret, libproxy and its JavaScript engine on top). Prints the
# root's path. Roots are kept in TALVO_TEST_ROOTS (default
# /var/cache/talvo-test-roots) so later runs reuse them; a root is only
# used once it is complete.
set -euo pipefail

suite=$1
kind=$2
cache=${TALVO_TEST_ROOTS:-/var/cache/talvo-test-roots}

# The libraries each kind of machine has, by the suite's package names
# (Debian 13 renamed many for its 64-bit time_t).
server_packages() {
  case $suite in
    bookworm) echo libcurl4 libxml2 libglib2.0-0 ;;
    trixie) echo libcurl4t64 libxml2 libglib2.0-0t64 ;;
    *) echo "unknown suite $suite" >&2; exit 2 ;;
  esac
}
desktop_packages() {
  case $suite in
    bookworm) echo libgtk-3-0 ;;
    trixie) echo libgtk-3-0t64 ;;
  esac
  echo libsecret-1-0 libproxy1v5 libduktape207 gsettings-desktop-schemas
}

# The Debian mirror this machine's own apt source names.
mirror() {
  local uri
  uri=$(grep -hoE '(URIs:|deb)\s+https?://[^ ]+/debian/?(\s|$)' \
    /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    head -1 | awk '{print $2}')
  echo "${uri:-http://deb.debian.org/debian}"
}

# Runs apt-get inside |root| with /proc mounted in a private namespace, so
# that nothing stays mounted.
in_root() {
  local root=$1
  shift
  unshare -m --propagation private sh -c \
    'mount -t proc proc "$1/proc" && shift && exec chroot "$@"' \
    sh "$root" "$root" "$@"
}

install_into() {
  local root=$1
  shift
  in_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  in_root "$root" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@" >&2
  in_root "$root" apt-get clean >&2
}

# |name| is made by |step| from nothing or a copy of |from|, in a temporary
# folder renamed when done: an interrupted build is never reused.
make_stage() {
  local name=$1 from=$2 step=$3
  local done="$cache/$name"
  if [ -f "$done/.complete" ]; then return; fi
  local work="$cache/.$name.partial"
  rm -rf "$work" "$done"
  if [ -n "$from" ]; then cp -a "$cache/$from" "$work"; rm -f "$work/.complete"; fi
  "$step" "$work"
  touch "$work/.complete"
  mv "$work" "$done"
}

step_base() {
  debootstrap --variant=minbase "$suite" "$1" "$(mirror)" >&2
}
step_server() { install_into "$1" $(server_packages); }
step_desktop() { install_into "$1" $(desktop_packages); }

if [ "$(id -u)" -ne 0 ]; then
  echo "making a root needs root; the tests that use one skip" >&2
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.$suite.lock"
flock 9
make_stage "$suite-base" "" step_base
make_stage "$suite-server" "$suite-base" step_server
# Every later stage starts from the server's root.
rm -rf "${cache:?}/$suite-base"
if [ "$kind" = desktop ]; then
  make_stage "$suite-desktop" "$suite-server" step_desktop
fi
echo "$cache/$suite-$kind"
