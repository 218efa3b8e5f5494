#!/usr/bin/env bash
# Builds and runs the driver live-locations benchmark (Release). Prints figures only.
#   bench/live-bench.sh [--drivers N] [--runs R]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TESSARO_BENCH_BUILD:-$ROOT/build/release}"
[[ -f "$BUILD/build.ninja" ]] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tessaro-live-bench -j2 >/dev/null
exec "$BUILD/backend/tessaro-live-bench" "$@"
