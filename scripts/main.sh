#!/usr/bin/env bash
# Builds the system and runs its main job: the sample content made into the game's data
# folder, then the first sample song played headless with auto-play, its result printed
# (one JSON object).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/game/vqcontent build content/game build/data
./build/game/tunelark --headless --autoplay --data build/data
