#!/usr/bin/env bash
# Installs what is missing, builds, checks the sources and runs the tests.
#   tools/test.sh            the default build's suite (without the long soak and fuzz runs)
#   tools/test.sh ARGS...    the default build with ctest's own ARGS (e.g. -L unit, -R Save)
#   tools/test.sh --full     what CI runs: the layer check, then the default suite
#   tools/test.sh --asan     the suite under the asan preset (not yet clean, so not in CI:
#                            app/AllocationCounter's operator new trips the sanitizer's
#                            new/free pairing in every run of the executable)
# HP_PRESET picks the preset of the first two forms; HP_JOBS caps build and test jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

suite() {  # $1: preset, then ctest arguments
    local preset="$1"
    shift
    HP_PRESET="$preset" tools/setup.sh
    ctest --preset "$preset" -j "${HP_JOBS:-$(nproc)}" "$@"
}

if [ "${1:-}" = "--full" ]; then
    shift
    tools/check-layers.sh
    suite default -LE 'soak|fuzz' "$@"
    exit 0
fi
if [ "${1:-}" = "--asan" ]; then
    shift
    suite asan -LE 'soak|fuzz' "$@"
    exit 0
fi

if [ $# -eq 0 ]; then set -- -LE 'soak|fuzz'; fi
suite "${HP_PRESET:-default}" "$@"
