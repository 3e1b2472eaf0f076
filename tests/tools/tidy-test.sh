#!/usr/bin/env bash
# The clang-tidy script on a few small files with the project's .clang-tidy: a clean file passes;
# a finding in a source or in a header it includes fails and is named; a NOLINT with its reason
# silences its line only; a file that does not compile, or is not there, fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/host" "$tree/build/default"
cp "$root/tools/tidy.sh" "$tree/tools/"
cp "$root/.clang-tidy" "$tree/"
cat > "$tree/host/Clean.cpp" <<'CPP'
#include <string>
size_t Length(const std::string& s) { return s.size(); }
CPP
cat > "$tree/host/Copy.cpp" <<'CPP'
#include <string>
size_t Length(std::string s) { return s.size(); }
CPP
cat > "$tree/host/Copy.h" <<'CPP'
#pragma once
#include <string>
inline size_t Length(std::string s) { return s.size(); }
CPP
printf '#include "host/Copy.h"\nsize_t Twice(const std::string& s) { return Length(s) * 2; }\n' > "$tree/host/UsesCopy.cpp"
cat > "$tree/host/Silenced.cpp" <<'CPP'
#include <string>
size_t Length(std::string s) { return s.size(); }  // NOLINT(performance-unnecessary-value-param): a test
size_t Other(std::string s) { return s.size(); }
CPP
printf 'int Broken() { return undeclared; }\n' > "$tree/host/Broken.cpp"
{
    echo "["
    first=1
    for f in Clean Copy UsesCopy Silenced Broken; do
        [ $first -eq 1 ] || echo ","
        first=0
        printf '{"directory": "%s", "command": "clang++ -std=c++20 -I%s -c host/%s.cpp", "file": "host/%s.cpp"}' \
            "$tree" "$tree" "$f" "$f"
    done
    echo "]"
} > "$tree/build/default/compile_commands.json"

failures=0
expect() {  # $1: wanted status, $2: text the output must hold ("" for none), $3: text it must not, then files
    local want="$1" text="$2" not="$3" out rc=0
    shift 3
    out="$(HP_JOBS=2 "$tree/tools/tidy.sh" "$@" 2>&1)" || rc=$?
    if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && [[ "$out" != *"$text"* ]]; } ||
        { [ -n "$not" ] && [[ "$out" == *"$not"* ]]; }; then
        echo "FAIL: $* wanted status $want, \"$text\" and not \"$not\", got $rc:"; echo "$out"
        failures=$((failures + 1))
    fi
}

expect 0 "no findings" "" host/Clean.cpp
expect 1 "host/Copy.cpp:2:" "" host/Clean.cpp host/Copy.cpp
expect 1 "host/Copy.h:3:" "" host/UsesCopy.cpp
expect 1 "host/Silenced.cpp:3:" "host/Silenced.cpp:2:" host/Silenced.cpp
expect 1 "host/Broken.cpp:1:" "" host/Broken.cpp
expect 1 "clang-tidy failed" "" host/Gone.cpp
[ "$failures" -eq 0 ] && echo "tidy check: all cases passed"
exit $((failures > 0))
