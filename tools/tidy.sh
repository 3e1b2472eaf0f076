#!/usr/bin/env bash
# clang-tidy with the root .clang-tidy, using the default build's compile commands, over:
#   tools/tidy.sh              the .cpp files changed since main
#   tools/tidy.sh FILE...      the files named
#   tools/tidy.sh --all        every source of the game and the engine (app/, host/, platform/ and
#                              the game folders; not tests/, bench/ or the content generators)
# Any finding fails it (status 1); the findings are printed once each. HP_JOBS caps the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/default/compile_commands.json
[ -f "$db" ] || HP_PRESET=default tools/setup.sh
if [ "${1:-}" = "--all" ]; then
    mapfile -t files < <(git ls-files 'app/*.cpp' 'host/*.cpp' 'platform/*.cpp' 'Events/*.cpp' 'NewScripts/*.cpp' \
                             'MainMenuNew/*.cpp' 'ai/*.cpp' 'camera/*.cpp' 'boats/*.cpp' 'cutscenes/*.cpp' 'demo/*.cpp')
elif [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git diff --name-only --diff-filter=d "$(git merge-base HEAD main)" -- '*.cpp')
fi
[ ${#files[@]} -gt 0 ] || { echo "nothing to check"; exit 0; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
printf '%s\n' "${files[@]}" |
    xargs -P "${HP_JOBS:-$(nproc)}" -n 1 clang-tidy -p build/default --quiet --warnings-as-errors='*' \
        >"$out" 2>/dev/null || status=1
# A header's finding comes once from every file that includes it.
grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true
if [ $status -ne 0 ]; then
    echo "clang-tidy: findings above (in ${#files[@]} files checked)"
    exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
