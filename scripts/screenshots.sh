#!/usr/bin/env bash
# Writes screenshots of the installer window in every language and state to
# the folder given (default: screenshots/), on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
out="${1:-screenshots}"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON >/dev/null
cmake --build build-asan --target installer_window_screenshots
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build-asan/updatechecker/ui/installer_window_screenshots "$out"
