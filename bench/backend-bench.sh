#!/usr/bin/env bash
# Builds and runs the local backend's document-engine benchmark (Release). Prints figures only.
#   bench/backend-bench.sh [--reservations N] [--listeners L] [--distinct-listeners] [--filter-reservations M] [--filter-only]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TESSARO_BENCH_BUILD:-$ROOT/build/release}"
[[ -f "$BUILD/build.ninja" ]] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tessaro-backend-bench -j2 >/dev/null
exec "$BUILD/backend/tessaro-backend-bench" "$@"
