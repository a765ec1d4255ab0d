#!/usr/bin/env bash
# Builds the release program and runs it as a user would; extra arguments
# are passed on as switches.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF
cmake --build build-release --target zeph_netinstaller
exec ./build-release/zeph_netinstaller "$@"
