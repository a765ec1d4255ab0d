#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test and then every fuzz target
# over its seed corpus, and builds the optimised configuration with its
# tests (the compiler warns differently at -O3). The last line gives the
# whole verdict; the exit status is non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."

verdict() {
  echo
  echo "VERDICT: $1"
  exit "$2"
}

# Every process this run starts inherits its mark, so that what is left
# at the end can be told from the machine's own.
export TALVO_TEST_RUN_MARK="test-$$-$(date +%s%N)"

./scripts/install_deps.sh || verdict "FAIL (the build's packages could not be installed)" 1
# The file users download, built twice in two folders to the same bytes;
# the tests run it on the distributions' roots.
mkdir -p out
tests/distro/check_reproducible.sh 2>&1 | tee out/release.log
reproducible_status=${PIPESTATUS[0]}
release_file_line="release file: $([ "$reproducible_status" -eq 0 ] && echo reproducible || echo "NOT reproducible")"
export TALVO_RELEASE_FILE="$PWD/out/zeph_netinstaller"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON &&
  cmake --build build-asan || verdict "FAIL (the test build did not compile)" 1

# What the tests leave in the shared temporary directory is counted at the
# end; the X server's socket folder is the machine's own.
shared_tmp="${TMPDIR:-/tmp}"
tmp_entries() { ls -A "$shared_tmp" | grep -vxE '\.(X11|ICE|font|XIM)-unix' | sort; }
tmp_before=$(tmp_entries)

# Tests that do not choose their own runtime directory keep their sockets
# and locks in the build tree's, not in a folder of the machine's /tmp.
mkdir -p -m 700 build-asan/test-runtime
(cd build-asan && XDG_RUNTIME_DIR="$PWD/test-runtime" ctest --output-on-failure -j "$(nproc)") 2>&1 |
  tee build-asan/ctest.out
tests_status=${PIPESTATUS[0]}
tests_line=$(grep -E "tests passed, [0-9]+ tests? failed out of" build-asan/ctest.out | tail -1)

# Every reader of untrusted bytes, over its seed corpus.
./scripts/fuzz.sh 2>&1 | tee build-asan/fuzz.out
fuzz_status=${PIPESTATUS[0]}
fuzz_line=$(grep -E "^fuzz: " build-asan/fuzz.out | tail -1)

# A folder of its own: the run command's build leaves the tests out.
cmake -S . -B build-release-tests -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build-release-tests
release_status=$?
release_line="release build: $([ "$release_status" -eq 0 ] && echo compiles || echo FAILS)"

tmp_left=$(comm -13 <(printf '%s\n' "$tmp_before") <(tmp_entries) | grep .)
if [ -n "$tmp_left" ]; then
  echo "Left by the tests in $shared_tmp:"
  echo "$tmp_left"
fi
tmp_line="files left in $shared_tmp: $(printf '%s' "$tmp_left" | grep -c .)"

# A display, bus or server a test started must end with it.
leftovers=$(python3 tests/tools/leftover_processes.py "$TALVO_TEST_RUN_MARK")
leftover_status=$?
if [ "$leftover_status" -ne 0 ]; then
  echo "Processes the tests left behind (now ended):"
  echo "$leftovers"
fi
leftover_line="processes left behind: $(printf '%s' "$leftovers" | grep -c .)"

summary="tests: ${tests_line:-did not run}; ${fuzz_line:-fuzz: did not run}; $release_file_line; $release_line; $leftover_line; $tmp_line"
if [ "$tests_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ] && [ "$release_status" -eq 0 ] &&
  [ "$reproducible_status" -eq 0 ] &&
  [ "$leftover_status" -eq 0 ]; then
  verdict "PASS ($summary)" 0
fi
verdict "FAIL ($summary)" 1
