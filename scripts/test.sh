#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON
cmake --build build-asan
cd build-asan
ctest --output-on-failure -j "$(nproc)"
cd ..
# Every reader of untrusted bytes, over its seed corpus.
./scripts/fuzz.sh
