#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Arguments go to harbor-patrol.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
exec build/${HP_PRESET:-default}/harbor-patrol "$@"
