#!/usr/bin/env bash
# Builds the system and runs its main job on the project's own content: the engine Core
# started with the content's configuration, the sample object file read and shown, the
# game's sample data checked, then the game run headless on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/tools/kq/kq info --config content/config/quorin.xml
./build/tools/kq/kq dump content/objects/setlist.kqx
./build/game/vqcontent check build/data
./build/game/tunelark run --frames 100
