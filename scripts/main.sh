#!/usr/bin/env bash
# Builds the system and runs its main job on the project's own content.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/tools/kq/kq info
