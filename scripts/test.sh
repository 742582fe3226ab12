#!/usr/bin/env bash
# Builds everything (tests and benchmarks, warnings as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYX_WERROR=ON
# A test that hangs fails at the time-out, named, with its output.
ctest --test-dir build --output-on-failure --timeout 900 -j "$(nproc)"
