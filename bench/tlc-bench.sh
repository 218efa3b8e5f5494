#!/usr/bin/env bash
# Builds and runs the TLC trip-record file benchmark (Release). Prints figures only.
#   bench/tlc-bench.sh [--trips N] [--runs R]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TESSARO_BENCH_BUILD:-$ROOT/build/release}"
[[ -f "$BUILD/build.ninja" ]] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tessaro-tlc-bench -j2 >/dev/null
exec "$BUILD/backend/tessaro-tlc-bench" "$@"
