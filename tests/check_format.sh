#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree is not as
# clang-format would write it (.clang-format at the top).
set -uo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files '*.cc' '*.h' 2>/dev/null || find . -name '*.cc' -o -name '*.h')
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf 'not formatted (run clang-format -i): %s\n' "${unformatted[@]}"
  exit 1
fi
echo "every C++ file is formatted"
