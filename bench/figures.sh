#!/usr/bin/env bash
# The engine's speed figures, each beside its goal, from the benchmarks of the default build run
# one after the other on one core:
#   bench/figures.sh [CORE]      (default core 3; pick one the machine leaves quiet)
# Bullet is measured in the same process as our queries, so the ratios compare like with like.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
core="${1:-3}"
for b in bench_load bench_physics bench_frame bench_crowd harbor-patrol; do
    [ -x "$build/$b" ] || { echo "bench/figures.sh: $build/$b is missing; build the default preset first" >&2; exit 2; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

run() {  # $1: name of the results, $2: benchmark program, $3: its filter, then more arguments
    local name="$1" program="$2" filter="$3"
    shift 3
    # (one filter per kind of counters: the CSV form wants the same counters on every line)
    taskset -c "$core" "$build/$program" --benchmark_format=csv --benchmark_filter="$filter" "$@" \
        >"$out/$name.csv" 2>/dev/null
}
# One value of a benchmark's CSV line: a counter by name, or "ns" for its wall time in ns.
value() {  # $1: name of the results, $2: benchmark name, $3: column
    awk -F, -v want="\"$2\"" -v col="$3" '
        /^name,/ { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); at[h] = i }; next }
        $1 == want {
            if (col != "ns") { print $(at[col]); exit }
            t = $(at["real_time"]); u = $(at["time_unit"])
            f = u == "us" ? 1e3 : u == "ms" ? 1e6 : u == "s" ? 1e9 : 1
            printf "%.1f\n", t * f; exit
        }' "$out/$1.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b / a }'; }

echo "measuring on core $core (load: $(cut -d' ' -f1-3 /proc/loadavg))"
reps=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
run load bench_load 'BM_TownLoad'
run mission bench_load 'BM_MissionRun'
run rays bench_physics 'BM_RayFirstHit' "${reps[@]}"
run allhits bench_physics 'BM_RayAllHits' "${reps[@]}"
run casts bench_physics 'Cast_' "${reps[@]}"
run frame bench_frame 'BM_Frame' "${reps[@]}"
run townplay bench_frame 'BM_TownPlay'
run walkers bench_crowd 'BM_WalkingCharacters'
run cars bench_crowd 'BM_DrivingCars'

built=$(value load BM_TownLoad_MeshBuilt ns)
file=$(value load BM_TownLoad_MeshFromFile ns)
memory=$(value load BM_TownLoad_MeshFromMemory ns)
printf '%-44s %s\n' "what" "measured (goal)"
printf '%-44s built %.1f ms, cached %.1f ms (file) / %.1f ms (memory): %sx (>= 20x)\n' "town load, navigation mesh cached vs built" \
    "$(awk -v v="$built" 'BEGIN{print v/1e6}')" "$(awk -v v="$file" 'BEGIN{print v/1e6}')" \
    "$(awk -v v="$memory" 'BEGIN{print v/1e6}')" "$(ratio "$file" "$built")"
# The benchmark's counter is played time over the main thread's CPU time; by the wall clock:
byCpu=$(value mission BM_MissionRun x_real_time)
wall=$(value mission BM_MissionRun ns)
cpu=$(awk -F, '/^"BM_MissionRun"/ { print $4 }' "$out/mission.csv")
printf '%-44s %.0fx real time by the wall clock, %.0fx by CPU time (>= 500x)\n' "scripted mission (BM_MissionRun)" \
    "$(awk -v x="$byCpu" -v c="$cpu" -v w="$wall" 'BEGIN { print x * c * 1e6 / w }')" "$byCpu"
for n in 10 50 200; do
    ours=$(value rays "BM_RayFirstHit_Ours/${n}_median" ns)
    bullet=$(value rays "BM_RayFirstHit_BulletRayTest/${n}_median" ns)
    printf '%-44s %s ns vs %s ns: %sx (>= 30x)\n' "first-hit ray, $n units" "$ours" "$bullet" "$(ratio "$ours" "$bullet")"
done
ours=$(value allhits BM_RayAllHits_Ours_median ns)
bullet=$(value allhits BM_RayAllHits_BulletRayTest_median ns)
printf '%-44s %s ns vs %s ns: %sx (>= 15x)\n' "all-hits ray, 200 units" "$ours" "$bullet" "$(ratio "$ours" "$bullet")"
for shape in Sphere Capsule; do
    ours=$(value casts "BM_${shape}Cast_Ours_median" ns)
    bullet=$(value casts "BM_${shape}Cast_BulletConvexSweep_median" ns)
    printf '%-44s %s ns vs %s ns: %sx (>= 10x)\n' "$shape cast" "$ours" "$bullet" "$(ratio "$ours" "$bullet")"
done
hookless=$(value frame BM_FrameNoHooks/10000_median ns)
empty=$(value frame BM_FrameEmptyLoop/0_median ns)
printf '%-44s %s ns vs the empty loop %s ns: %s ns a script above it (none measurable)\n' \
    "frame, 10,000 scripts without a hook" "$hookless" "$empty" \
    "$(awk -v a="$hookless" -v b="$empty" 'BEGIN { printf "%.3f", (a - b) / 10000 }')"
printf '%-44s %s ns per script (<= 10)\n' "frame, 10,000 empty per-frame hooks" \
    "$(awk -v v="$(value frame BM_FrameEmptyUpdates/10000_median ns)" 'BEGIN{printf "%.2f", v/10000}')"
printf '%-44s %s (0)\n' "allocations, 600 frames of town play" \
    "$(value townplay BM_TownPlay/iterations:1 allocs_in_600_frames)"
printf '%-44s %s us\n' "frame, 100 walking characters" \
    "$(value walkers BM_WalkingCharacters/min_time:3.000/manual_time us_per_frame)"
printf '%-44s %s us\n' "frame, 100 cars on their loops" \
    "$(value cars BM_DrivingCars/min_time:3.000/manual_time us_per_frame)"
# The mission as a player's own process runs it: start, loads, frames and exit, median of 10 (after
# one run that leaves the navigation mesh in the cache folder, as any start after the first has it).
mission=(--headless --scene menu --frames 1740 --seed 7 --ads fill=0 --input tests/data/mission/new-game-to-menu.json)
own() {  # the median wall time in ms of 10 runs of harbor-patrol with these arguments
    local times=() data start
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        data="$(mktemp -d "$out/data.XXXXXX")"
        start=$EPOCHREALTIME
        taskset -c "$core" "$build/harbor-patrol" "$@" --data-dir "$data" >/dev/null 2>&1
        times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", (b - a) * 1000 }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", (v[5] + v[6]) / 2 }'
}
taskset -c "$core" "$build/harbor-patrol" "${mission[@]}" --data-dir "$(mktemp -d "$out/data.XXXXXX")" >/dev/null 2>&1
ownMission=$(own "${mission[@]}")
printf '%-44s %s ms: %sx real time (>= 500x); --version %s ms\n' "scripted mission as its own process" "$ownMission" \
    "$(awk -v ms="$ownMission" 'BEGIN { printf "%.0f", 1740 / 60 * 1000 / ms }')" "$(own --version)"
