#!/usr/bin/env bash
# The format check on a small repository of its own: clean, then a badly formatted source and
# header in turn, then mended by --fix; a style file clang-format cannot read fails too.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/ai"
cp "$root/tools/check-format.sh" "$tree/tools/"
cp "$root/.clang-format" "$tree/"
printf '#pragma once\n\nint Twice(int x);\n' > "$tree/ai/Twice.h"
printf '#include "ai/Twice.h"\n\nint Twice(int x) { return x * 2; }\n' > "$tree/ai/Twice.cpp"
git -C "$tree" init -q
git -C "$tree" add ai

failures=0
expect() {  # $1: wanted status, $2: text the output must hold ("" for none), then the arguments
    local want="$1" text="$2" out rc=0
    shift 2
    out="$("$tree/tools/check-format.sh" "$@" 2>&1)" || rc=$?
    if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && [[ "$out" != *"$text"* ]]; }; then
        echo "FAIL: wanted status $want and \"$text\", got $rc:"; echo "$out"; failures=$((failures + 1))
    fi
}

expect 0 ""
cp "$tree/ai/Twice.cpp" "$tree/keep"
printf '#include "ai/Twice.h"\n\nint Twice(int x)\n{\n  return x*2;\n}\n' > "$tree/ai/Twice.cpp"
expect 1 "ai/Twice.cpp"
mv "$tree/keep" "$tree/ai/Twice.cpp"
printf '#pragma once\nint  Twice( int x );\n' > "$tree/ai/Twice.h"
expect 1 "ai/Twice.h"
expect 0 "" --fix
expect 0 ""
cp "$tree/.clang-format" "$tree/keep"
echo "BasedOnStyle: NoSuchStyle" > "$tree/.clang-format"
expect 1 "clang-format failed"
mv "$tree/keep" "$tree/.clang-format"
[ "$failures" -eq 0 ] && echo "format check: all cases passed"
exit $((failures > 0))
