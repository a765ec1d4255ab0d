#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus.
#   scripts/fuzz.sh             a short, fixed number of runs per target (CI)
#   scripts/fuzz.sh SECONDS     each target for SECONDS, new inputs kept in
#                               build-fuzz/corpus/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVO_BUILD_TESTS=OFF -DTALVO_FUZZ=ON >/dev/null
cmake --build build-fuzz --target talvo_fuzzers

seconds="${1:-}"
for seeds in fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  if [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
  else
    limit=(-runs=50000)
  fi
  echo "== ${name}_fuzzer"
  # -max_len bounds the work one input can cause; a crashing input lands in
  # build-fuzz/ and the whole output in build-fuzz/<target>.log.
  status=0
  "build-fuzz/fuzz/${name}_fuzzer" "${limit[@]}" -max_len=65536 \
    -artifact_prefix="build-fuzz/${name}-" "$work" "$seeds" >"build-fuzz/${name}.log" 2>&1 || status=$?
  grep -E "Done [0-9]+ runs|==[0-9]+==ERROR|SUMMARY:|deadly signal" "build-fuzz/${name}.log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "build-fuzz/${name}.log" >&2
    echo "${name}_fuzzer found a fault" >&2
    exit 1
  fi
done
