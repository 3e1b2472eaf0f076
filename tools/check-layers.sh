#!/usr/bin/env bash
# Fails when an #include crosses a layer: game code and platform/ see the standard library and
# platform/ only (game code also its own folders), host/ never reaches up into game code or
# app/, and nothing but app/ and the tests includes app/. Prints every crossing as
# file:line: reason. Usage: tools/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

GAME_DIRS=(Events NewScripts MainMenuNew ai camera boats cutscenes demo)

# The C++ standard library (and the C headers it carries); anything else in <> is a library.
STD_HEADERS=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution expected filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version "
STD_HEADERS="${STD_HEADERS//$'\n'/ }"

game_pattern="$(IFS='|'; echo "${GAME_DIRS[*]}")"
status=0
fail() { echo "$1: $2"; status=1; }

# file:line:include-target:quote-kind for every include under the given folders.
includes() {
    local dirs=()
    for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -eq 0 ] && return 0
    grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${dirs[@]}" |
        sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"].*/\1:\2:\4:\3/'
}

check_std_only() {  # $1: layer name; stdin: includes; $2: allowed quoted prefixes (regex)
    local layer="$1" allowed="$2"
    while IFS=: read -r file line target kind; do
        if [ "$kind" = "<" ]; then
            [[ "$STD_HEADERS" == *" $target "* ]] ||
                fail "$file:$line" "$layer code includes the library header <$target>"
        elif [[ "$target" == *..* || ! "$target" =~ ^($allowed)/ ]]; then
            fail "$file:$line" "$layer code includes \"$target\" (only ${allowed//|/, } may be named)"
        fi
    done
}

check_std_only game "platform|$game_pattern" < <(includes "${GAME_DIRS[@]}")
check_std_only platform "platform" < <(includes platform)

while IFS=: read -r file line target kind; do
    [ "$kind" = '"' ] || continue
    if [[ "$target" =~ ^($game_pattern|app)/ || "$target" == *..* ]]; then
        fail "$file:$line" "host code includes \"$target\" (host/ sees platform/, host/ and libraries)"
    fi
done < <(includes host)

while IFS=: read -r file line target kind; do
    [[ "$kind" = '"' && "$target" =~ ^app/ ]] &&
        fail "$file:$line" "\"$target\" is the executable's own; only app/ and tests/ include it"
done < <(includes content bench)

[ $status -eq 0 ] || echo "layer check failed (see DESIGN.md, Layers)" >&2
exit $status
