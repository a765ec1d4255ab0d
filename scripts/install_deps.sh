#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ca-certificates
  libcurl4-openssl-dev libxml2-dev libssl-dev libre2-dev nlohmann-json3-dev
  libglib2.0-dev libidn2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl osslsigncode python3 squid util-linux
  libgtk-3-dev libfontconfig-dev libx11-dev libxtst-dev xvfb xauth weston
  fonts-noto-core fonts-noto-cjk
  duktape-dev debootstrap libsecret-1-dev gnome-keyring dbus-daemon dbus-bin gsettings-desktop-schemas
  clang libclang-rt-14-dev clang-format git groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
