#!/usr/bin/env bash
# The layer check on a small tree: clean, then with one crossing of each kind planted in turn.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,host/physics,NewScripts,ai,app,bench}
printf '#pragma once\n#include <vector>\n' > "$tree/platform/Physics.h"
printf '#include "platform/Physics.h"\n#include <btBulletDynamicsCommon.h>\n' > "$tree/host/physics/World.cpp"
printf '#include "ai/AIController.h"\n#include "platform/Physics.h"\n#include <cmath>\n' > "$tree/NewScripts/Gate.cpp"
printf '#pragma once\n#include <string>\n' > "$tree/ai/Sight.h"
printf '#include "host/physics/World.h"\n#include "NewScripts/Gate.h"\n' > "$tree/app/main.cpp"
printf '#include "host/physics/World.h"\n' > "$tree/bench/bench_physics.cpp"

failures=0
expect() {  # $1: wanted status, $2: text the output must hold ("" for none)
    local out rc=0
    out="$("$check" "$tree" 2>&1)" || rc=$?
    if [ "$rc" -ne "$1" ] || { [ -n "$2" ] && [[ "$out" != *"$2"* ]]; }; then
        echo "FAIL: wanted status $1 and \"$2\", got $rc:"; echo "$out"; failures=$((failures + 1))
    fi
}

expect 0 ""
plant() {  # $1: file, $2: include line; checks, then takes the line out again
    cp "$tree/$1" "$tree/$1.orig"
    echo "$2" >> "$tree/$1"
    expect 1 "$1:$(wc -l < "$tree/$1")"
    mv "$tree/$1.orig" "$tree/$1"
}
plant NewScripts/Gate.cpp '#include "host/physics/World.h"'
plant NewScripts/Gate.cpp '#include <btBulletDynamicsCommon.h>'
plant NewScripts/Gate.cpp '#include <nlohmann/json.hpp>'
plant NewScripts/Gate.cpp '#include "../host/physics/World.h"'
plant NewScripts/Gate.cpp '#include "app/AutoPlayer.h"'
plant NewScripts/Gate.cpp '  #  include "host/physics/World.h"'
plant ai/Sight.h '#include "host/Engine.h"'
plant platform/Physics.h '#include "host/physics/World.h"'
plant platform/Physics.h '#include "NewScripts/Gate.h"'
plant platform/Physics.h '#include <SDL2/SDL.h>'
plant host/physics/World.cpp '#include "NewScripts/Gate.h"'
plant host/physics/World.cpp '#include "app/AutoPlayer.h"'
plant bench/bench_physics.cpp '#include "app/AutoPlayer.h"'
expect 0 ""
[ "$failures" -eq 0 ] && echo "layer check: all cases passed"
exit $((failures > 0))
