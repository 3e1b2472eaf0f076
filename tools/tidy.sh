#!/usr/bin/env bash
# clang-tidy with the root .clang-tidy over the sources changed since main (or the files named,
# or every compiled file with --all), using the default build's compile commands.
# The whole tree takes about 45 minutes of one core, so CI does not run it; run it on what you
# changed before landing.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/default/compile_commands.json
[ -f "$db" ] || HP_PRESET=default tools/setup.sh
if [ "${1:-}" = "--all" ]; then
    mapfile -t files < <(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' "$db")
elif [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git diff --name-only --diff-filter=d "$(git merge-base HEAD main)" -- '*.cpp')
fi
[ ${#files[@]} -gt 0 ] || { echo "nothing to check"; exit 0; }
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/default --quiet 2>/dev/null
