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
command -v clang-format >/dev/null || { echo "clang-format is not installed (tools/setup.sh installs it)"; exit 1; }
rc=0
out="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)" || rc=$?
bad="$(grep -oE '^[^:]+\.(h|hpp|cpp):[0-9]+:[0-9]+: (warning|error)' <<<"$out" | cut -d: -f1 | sort -u || true)"
if [ -n "$bad" ]; then
    echo "not formatted (mend with tools/check-format.sh --fix):"
    echo "$bad"
    exit 1
fi
# Failing without naming a file (a broken .clang-format, an unreadable file) is no pass either.
if [ $rc -ne 0 ]; then
    echo "clang-format failed:"
    echo "$out"
    exit 1
fi
