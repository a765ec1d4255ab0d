#!/usr/bin/env bash
# Builds the file users download: out/zeph_netinstaller, stripped, with its
# SHA-256 beside it in out/zeph_netinstaller.sha256. The same sources give
# the same bytes in any build folder.
#   scripts/release.sh [--build-dir DIR] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-dist
out=out
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
./scripts/install_deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zeph_netinstaller >&2
mkdir -p "$out"
strip --strip-all -o "$out/zeph_netinstaller.partial" "$build/zeph_netinstaller"
mv "$out/zeph_netinstaller.partial" "$out/zeph_netinstaller"
(cd "$out" && sha256sum zeph_netinstaller >zeph_netinstaller.sha256)
echo "$out/zeph_netinstaller"
