#!/usr/bin/env bash
# save_csv through the bridge: a 50 000-row reservations CSV handed from the
# page to the host in the real window, next to the same write called directly
# in the host (figures printed, never judged).
# Usage: bench/host-save-csv.sh [build folder] [runs]   (default build/release, 7)
# Needs a display; without one it re-runs itself under xvfb-run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
RUNS="${2:-7}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

cmake --build "$BUILD" --target tessaro_host_save_csv_bench >/dev/null
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
# Fresh web-view data, outside the real home folder.
export XDG_DATA_HOME="$SCRATCH/data" XDG_CACHE_HOME="$SCRATCH/cache"
"$BUILD/host/tessaro_host_save_csv_bench" "$RUNS" 2> >(grep -v '^$' >&2)
