#!/usr/bin/env bash
# Builds the release program and runs it against a demo autoupdate server on
# this machine, which offers a signed demo package. With a display the
# installer window opens; without one the run is unattended; with
# --console first, the terminal front end asks. Extra arguments are passed
# on as switches.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target zeph_netinstaller

demo="$(mktemp -d)"
python3 tools/demo_server.py --dir "$demo" --port-file "$demo/port" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$demo"' EXIT
for _ in $(seq 1 300); do [ -f "$demo/port" ] && break; sleep 0.1; done
[ -f "$demo/port" ] || { echo "the demo server did not start" >&2; exit 1; }
host="https://127.0.0.1:$(cat "$demo/port")/"

mode=()
if [ "${1:-}" = "--console" ]; then
  # The terminal front end, asking its questions here.
  shift
  mode=()
  export DISPLAY= WAYLAND_DISPLAY=
  echo "Installing in this terminal from the demo server at $host"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: installing unattended from the demo server at $host"
  mode=(--unattended)
else
  echo "Installing from the demo server at $host"
fi
status=0
SSL_CERT_FILE="$demo/demo_ca.pem" ./build-release/zeph_netinstaller "--host=$host" "${mode[@]}" "$@" \
  || status=$?
exit "$status"
