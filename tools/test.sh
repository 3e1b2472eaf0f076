#!/usr/bin/env bash
# Installs what is missing, builds, checks the sources and runs the tests.
#   tools/test.sh            the default build's suite (without the long soak and fuzz runs), then
#                            clang-tidy on the sources the branch changed since main (tools/tidy.sh)
#   tools/test.sh ARGS...    the default build with ctest's own ARGS (e.g. -L unit, -R Save)
#   tools/test.sh --full     what CI runs: the layer and format checks, the default suite (gcc),
#                            clang-tidy over the game's and the engine's sources (tools/tidy.sh
#                            --all, on the default build's compile commands), then the whole suite
#                            again under the asan preset (built by clang, with the address and
#                            undefined-behaviour sanitizers). Both builds treat warnings as errors;
#                            any tidy finding fails it.
#   tools/test.sh --asan     the suite under the asan preset alone
#   tools/test.sh --tidy     clang-tidy over the game's and the engine's sources (tools/tidy.sh --all)
# HP_PRESET picks the preset of the first two forms; HP_JOBS caps build and test jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

suite() {  # $1: preset, then ctest arguments
    local preset="$1"
    shift
    HP_PRESET="$preset" tools/setup.sh
    ctest --preset "$preset" -j "${HP_JOBS:-$(nproc)}" "$@"
}

case "${1:-}" in
    --full)
        shift
        start=$SECONDS
        tools/check-layers.sh
        suite default -LE 'soak|fuzz' "$@"
        echo "== default suite done at $((SECONDS - start)) s"
        # After the suite: setup.sh has installed clang-format and clang-tidy by then.
        tools/check-format.sh
        tools/tidy.sh --all
        echo "== clang-tidy done at $((SECONDS - start)) s"
        suite asan -LE 'soak|fuzz' "$@"
        echo "== asan suite done at $((SECONDS - start)) s"
        exit 0
        ;;
    --asan)
        shift
        suite asan -LE 'soak|fuzz' "$@"
        exit 0
        ;;
    --tidy)
        exec tools/tidy.sh --all
        ;;
esac

if [ $# -eq 0 ]; then
    suite "${HP_PRESET:-default}" -LE 'soak|fuzz'
    # What CI's clang-tidy step will say of this branch's own sources, in a fraction of its time.
    if [ "${HP_PRESET:-default}" = default ]; then tools/tidy.sh; fi
    exit 0
fi
suite "${HP_PRESET:-default}" "$@"
