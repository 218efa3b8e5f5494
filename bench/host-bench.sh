#!/usr/bin/env bash
# Desktop host figures (printed, never judged):
#   - executable size with the embedded console, and the console's own size
#   - cold start to first paint (entry document, then the sign-in form)
#   - memory of the whole process tree with the sign-in screen shown,
#     next to Chromium --app showing the same built console in the same run
# Usage: bench/host-bench.sh [build folder]   (default build/release)
# HOST_VARIANTS: ';'-separated environment settings to measure the host's
# memory under besides its defaults, e.g. "GSK_RENDERER=cairo;WEBKIT_DISABLE_COMPOSITING_MODE=1".
# PER_PROCESS=1 prints every process of each tree (RSS, PSS, anonymous and file PSS).
# BEFORE=<folder>: another build (for example main's, copied aside) holding
# host/tessaro-company and host/tessaro_host_first_paint, measured in the same
# run, interleaved with this build, for a before/after table.
# Needs a display; without one it re-runs itself under xvfb-run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
HOST="$BUILD/host/tessaro-company"
PROBE="$BUILD/host/tessaro_host_first_paint"
DIST="$ROOT/console/dist"
SETTLE="${SETTLE_SECONDS:-6}"
RUNS="${RUNS:-3}"

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

[[ -f "$BUILD/CMakeCache.txt" ]] && cmake --build "$BUILD" --target tessaro-company tessaro_host_first_paint >/dev/null
BEFORE="${BEFORE:-}"
if [[ -n "$BEFORE" ]]; then
  [[ -x "$BEFORE/host/tessaro-company" && -x "$BEFORE/host/tessaro_host_first_paint" ]] ||
    { echo "BEFORE=$BEFORE has no host/tessaro-company and host/tessaro_host_first_paint" >&2; exit 1; }
fi
[[ -d "$DIST" ]] || { echo "no built console in $DIST (cd console && npm run build)" >&2; exit 1; }

SCRATCH="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
# Fresh web-view data for every program measured here.
export XDG_DATA_HOME="$SCRATCH/data" XDG_CACHE_HOME="$SCRATCH/cache" XDG_CONFIG_HOME="$SCRATCH/config"

# The console talks to the local backend; start one when it is built and the port is free.
BACKEND="$BUILD/backend/tessaro-backend"
URL=""
if [[ -x "$BACKEND" ]] && ! (exec 3<>/dev/tcp/127.0.0.1/47800) 2>/dev/null; then
  "$BACKEND" --data "$SCRATCH/backend" --port 47800 --seed --console "$DIST" >"$SCRATCH/backend.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do curl -fsS http://127.0.0.1:47800/health >/dev/null 2>&1 && break; sleep 0.1; done
  URL="http://127.0.0.1:47800/"
else
  PORT=47890
  python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$DIST" >/dev/null 2>&1 &
  PIDS+=($!)
  sleep 1
  URL="http://127.0.0.1:$PORT/"
fi

# Sum of RSS and PSS (KiB) over a process and all its descendants.
tree_pids() {
  local pid="$1" child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}
tree_memory() {
  local rss=0 pss=0 pid value
  for pid in $(tree_pids "$1"); do
    value=$(awk '/^VmRSS:/ {print $2}' /proc/"$pid"/status 2>/dev/null || echo 0)
    rss=$((rss + ${value:-0}))
    value=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    pss=$((pss + ${value:-0}))
  done
  echo "$rss $pss $(tree_pids "$1" | wc -l)"
}
# One line per process of the tree: name, RSS, PSS, anonymous PSS, file-backed PSS (MiB).
tree_breakdown() {
  local pid
  for pid in $(tree_pids "$1"); do
    awk -v name="$(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | cut -c1-60)" -v rss="$(awk '/^VmRSS:/ {print $2}' /proc/"$pid"/status 2>/dev/null)" '
      /^Pss:/ {pss = $2} /^Pss_Anon:/ {anon = $2} /^Pss_File:/ {file = $2}
      END { printf "    %-60s RSS %6.1f  PSS %6.1f  anon %6.1f  file %6.1f\n", name, rss / 1024, pss / 1024, anon / 1024, file / 1024 }' \
      /proc/"$pid"/smaps_rollup 2>/dev/null || true
  done
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "== executable"
exe_bytes=$(stat -c %s "$HOST")
dist_bytes=$(du -sb "$DIST" | cut -f1)
echo "tessaro-company: $(mib $((exe_bytes / 1024))) MiB ($exe_bytes bytes; goal <= 5 MB), console dist uncompressed $(mib $((dist_bytes / 1024))) MiB"
[[ -n "$BEFORE" ]] && echo "before: $(stat -c %s "$BEFORE/host/tessaro-company") bytes"

# One cold start of a first-paint helper: prints when the entry document and the sign-in form were painted.
cold_start() {
  local probe="$1" start loaded="" signin="" state="" what when status
  rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  start=$(date +%s%N)
  coproc PAINT { "$probe" 2>/dev/null; }
  while read -r what when status <&"${PAINT[0]}"; do
    case "$what" in
      loaded) loaded=$(( (when - start) / 1000000 )) ;;
      sign-in) signin=$(( (when - start) / 1000000 )); state="$status"; break ;;
    esac
  done
  eval "exec ${PAINT[1]}>&-"
  wait "$PAINT_PID" 2>/dev/null || true
  echo "entry document painted ${loaded:-?} ms, sign-in form painted ${signin:-?} ms ($state)"
}
echo "== cold start to first paint ($RUNS runs, fresh web-view data each)"
for run in $(seq 1 "$RUNS"); do
  [[ -n "$BEFORE" ]] && echo "before run $run: $(cold_start "$BEFORE/host/tessaro_host_first_paint")"
  echo "run $run: $(cold_start "$PROBE")"
done

# Chromium --app to the same sign-in form, through playwright-core from the
# console's dependencies (it adds its own flags and a debugging pipe to the launch).
echo "== Chromium --app cold start to the sign-in form ($RUNS runs, fresh profile each)"
for run in $(seq 1 "$RUNS"); do
  rm -rf "$SCRATCH/chromium-cold"
  (cd "$ROOT/console" && node --input-type=module -e '
    import { chromium } from "playwright-core";
    const [url, profile] = process.argv.slice(1);
    const start = Date.now();
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium", headless: false, args: ["--app=" + url], viewport: null });
    const page = context.pages()[0] ?? await context.waitForEvent("page");
    await page.waitForSelector("input[type=password]", { timeout: 60000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    console.log(`run: sign-in form painted ${Date.now() - start} ms`);
    await context.close();' "$URL" "$SCRATCH/chromium-cold") 2>/dev/null | sed "s/^run:/run $run:/" || echo "run $run: failed"
done

echo "== memory with the sign-in screen shown (settled ${SETTLE}s; RSS sums shared pages, PSS splits them)"
# Prints the tree memory of a host executable started with the given environment settings
# (and with PER_PROCESS=1 its processes, under the label, on stderr).
measure_host() {
  local label="$1" exe="$2"; shift 2
  rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  env "$@" "$exe" >/dev/null 2>&1 &
  local pid=$!
  PIDS+=("$pid")
  sleep "$SETTLE"
  tree_memory "$pid"
  [[ "${PER_PROCESS:-0}" = 1 ]] && { echo "  $label:"; tree_breakdown "$pid"; } >&2
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
if [[ -n "$BEFORE" ]]; then
  read -r before_rss before_pss before_n < <(measure_host before "$BEFORE/host/tessaro-company")
fi
read -r host_rss host_pss host_n < <(measure_host "this build" "$HOST")
IFS=';' read -r -a variants <<<"${HOST_VARIANTS:-}"
for variant in "${variants[@]}"; do
  [[ -n "$variant" ]] || continue
  # shellcheck disable=SC2086  # a variant is a list of NAME=value words
  read -r rss pss n < <(measure_host "with $variant" "$HOST" $variant)
  echo "tessaro-company with $variant: RSS $(mib "$rss") MiB, PSS $(mib "$pss") MiB over $n processes"
done

chromium --no-sandbox --no-first-run --no-default-browser-check --disable-sync --password-store=basic \
  --user-data-dir="$SCRATCH/chromium" --app="$URL" >/dev/null 2>&1 &
chrome_pid=$!
PIDS+=("$chrome_pid")
sleep "$SETTLE"
read -r chrome_rss chrome_pss chrome_n < <(tree_memory "$chrome_pid")
[[ "${PER_PROCESS:-0}" = 1 ]] && { echo "  chromium --app:"; tree_breakdown "$chrome_pid"; } >&2
kill "$chrome_pid" 2>/dev/null || true; wait "$chrome_pid" 2>/dev/null || true

[[ -n "$BEFORE" ]] && echo "before ($BEFORE): RSS $(mib "$before_rss") MiB, PSS $(mib "$before_pss") MiB over $before_n processes"
echo "tessaro-company: RSS $(mib "$host_rss") MiB, PSS $(mib "$host_pss") MiB over $host_n processes"
echo "chromium --app ($URL): RSS $(mib "$chrome_rss") MiB, PSS $(mib "$chrome_pss") MiB over $chrome_n processes"
awk -v h="$host_rss" -v c="$chrome_rss" -v hp="$host_pss" -v cp="$chrome_pss" \
  'BEGIN { printf "ratio host/chromium: RSS %.2f, PSS %.2f (goal PSS <= 0.5)\n", h / c, hp / cp }'
