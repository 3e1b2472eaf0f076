#!/usr/bin/env bash
# clang-tidy with the root .clang-tidy, using the default build's compile commands, over:
#   tools/tidy.sh              those of the files below that changed since main
#   tools/tidy.sh FILE...      the files named
#   tools/tidy.sh --all        every source of the game and the engine (app/, host/, platform/ and
#                              the game folders; not tests/, bench/ or the content generators)
# Any finding fails it (status 1); the findings are printed once each. HP_JOBS caps the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/default/compile_commands.json
[ -f "$db" ] || HP_PRESET=default tools/setup.sh
sources=('app/*.cpp' 'host/*.cpp' 'platform/*.cpp' 'Events/*.cpp' 'NewScripts/*.cpp' 'MainMenuNew/*.cpp' 'ai/*.cpp'
         'camera/*.cpp' 'boats/*.cpp' 'cutscenes/*.cpp' 'demo/*.cpp')
if [ "${1:-}" = "--all" ]; then
    mapfile -t files < <(git ls-files "${sources[@]}")
elif [ $# -gt 0 ]; then
    files=("$@")
else
    base="$(git merge-base HEAD main 2>/dev/null)" || { echo "clang-tidy: no main branch to compare with"; exit 0; }
    mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- "${sources[@]}")
fi
[ ${#files[@]} -gt 0 ] || { echo "nothing to check"; exit 0; }
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed (tools/setup.sh installs it)"; exit 1; }
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
printf '%s\n' "${files[@]}" |
    xargs -P "${HP_JOBS:-$(nproc)}" -n 1 clang-tidy -p build/default --quiet --warnings-as-errors='*' \
        >"$out" 2>"$err" || status=1
# A header's finding comes once from every file that includes it.
findings="$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true)"
if [ $status -ne 0 ]; then
    if [ -n "$findings" ]; then
        echo "$findings"
        echo "clang-tidy: findings above (in ${#files[@]} files checked)"
    else
        # No finding to show, yet it failed: a file missing from the compile commands, say.
        cat "$out" "$err" | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated' | tail -20
        echo "clang-tidy failed (in ${#files[@]} files checked)"
    fi
    exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
