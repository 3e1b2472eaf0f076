#!/usr/bin/env bash
# Fails when a C++ source is not as clang-format (the root .clang-format) would write it, and
# names the files. To mend them: tools/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.cpp' 2>/dev/null ||
                     find . -path ./build -prune -o \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print)
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
bad="$(clang-format --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' |
       cut -d: -f1 | sort -u || true)"
if [ -n "$bad" ]; then
    echo "not formatted (mend with tools/check-format.sh --fix):"
    echo "$bad"
    exit 1
fi
