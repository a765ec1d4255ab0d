#!/usr/bin/env bash
# Builds the release benchmarks and compares the package download and
# verification with curl + openssl over loopback TLS from nginx, then the
# window's start-up, a no-update check and a whole installation with their
# references. Extra arguments go to benchmarks/download_benchmark.py (e.g.
# --sizes 256).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
if ! command -v nginx >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nginx-light curl time
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF \
  -DTALVO_BUILD_BENCHMARKS=ON
cmake --build build-bench --target download_benchmark zeph_netinstaller \
  window_startup_benchmark minimal_gtk_window
python3 benchmarks/download_benchmark.py build-bench "$@"
echo
python3 benchmarks/program_benchmark.py build-bench
echo
# Where users are: a 64 MiB package over a 200 Mbit/s link.
python3 benchmarks/program_benchmark.py build-bench --link-mbit 200 --sizes 64
