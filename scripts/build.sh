#!/usr/bin/env bash
# Configures and builds the client, its tools and tests into build/ (or $BUILD_DIR),
# with $ORVO_JOBS jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build_dir" -j "${ORVO_JOBS:-$(nproc)}"
