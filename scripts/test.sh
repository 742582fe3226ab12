#!/usr/bin/env bash
# Builds everything (tests and benchmarks, warnings as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYX_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
