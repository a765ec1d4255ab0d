#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus.
#   scripts/fuzz.sh                          50 000 runs per target (CI)
#   scripts/fuzz.sh --runs N [TARGET...]     N runs of each (or the named) target
#   scripts/fuzz.sh --seconds S [TARGET...]  S seconds of each
#   --max-len N (first) bounds each input at N bytes instead of 65536:
#   smaller inputs run faster in long runs.
# New inputs are kept in build-fuzz/corpus/<target>, the output of each in
# build-fuzz/<target>.log, a crashing input in build-fuzz/<target>-*. Every
# target runs; the last line counts those without a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-runs=50000)
max_len=65536
if [ "${1:-}" = "--max-len" ]; then max_len="$2"; shift 2; fi
case "${1:-}" in
  --runs) limit=(-runs="$2"); shift 2 ;;
  --seconds) limit=(-max_total_time="$2"); shift 2 ;;
  "" | [!-]*) ;;
  *) echo "usage: $0 [--max-len N] [--runs N | --seconds S] [TARGET...]" >&2; exit 2 ;;
esac
./scripts/install_deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVO_BUILD_TESTS=OFF -DTALVO_FUZZ=ON >/dev/null
cmake --build build-fuzz --target talvo_fuzzers

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
faulty=()
for name in "${targets[@]}"; do
  seeds="fuzz/corpus/$name"
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  echo "== ${name}_fuzzer"
  # -max_len bounds the work one input can cause.
  status=0
  "build-fuzz/fuzz/${name}_fuzzer" "${limit[@]}" -max_len="$max_len" \
    -artifact_prefix="build-fuzz/${name}-" "$work" "$seeds" >"build-fuzz/${name}.log" 2>&1 || status=$?
  grep -E "Done [0-9]+ runs|==[0-9]+==ERROR|SUMMARY:|deadly signal" "build-fuzz/${name}.log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "build-fuzz/${name}.log" >&2
    echo "${name}_fuzzer found a fault" >&2
    faulty+=("$name")
  fi
done
# The last line sums up; the test command reads it.
echo "fuzz: $(( ${#targets[@]} - ${#faulty[@]} )) of ${#targets[@]} targets without a fault${faulty[*]:+ (faults: ${faulty[*]})}"
[ "${#faulty[@]}" -eq 0 ]
