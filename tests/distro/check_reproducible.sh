#!/usr/bin/env bash
# Builds the release file twice, in two build folders whose paths differ,
# and compares the bytes: nothing of the build's place or time may end up
# in the file. The first build is the release file the tests use (out/).
set -euo pipefail
cd "$(dirname "$0")/../.."
first=$(./scripts/release.sh --build-dir build-dist --out out)
second=$(./scripts/release.sh --build-dir build-dist-elsewhere/nested \
  --out build-dist-elsewhere/out)
if cmp "$first" "$second"; then
  echo "reproducible: $(cut -d' ' -f1 out/zeph_netinstaller.sha256)"
else
  echo "NOT reproducible: $first and $second differ" >&2
  exit 1
fi
