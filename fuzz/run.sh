#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build/fuzz and runs each one for
# SECONDS (default 60), one after another, niced.
#   fuzz/run.sh [SECONDS] [TARGET...]
# Each target starts from its committed corpus (fuzz/corpus/<target>/) and keeps the inputs it finds
# in build/fuzz/corpus/<target>/ (scratch, not committed). Crashing inputs go to
# fuzz/findings/<target>/. A run keeps going after a crash (-fork=1 -ignore_crashes=1), so one known
# fault does not end it; the log of each target is build/fuzz/logs/<target>.log.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
shift || true
ALL=(value path query writes listen_session http_routes minisign release_feed save_csv_name)
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=("${ALL[@]}")

log() { printf '==> %s\n' "$*" >&2; }

# clang 14 and its runtime libraries (libFuzzer ships in libclang-rt-14-dev on Debian 12).
need=()
command -v clang++-14 >/dev/null || need+=(clang-14)
[[ -f /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ]] || need+=(libclang-rt-14-dev)
if ((${#need[@]})); then
  log "installing ${need[*]}"
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null || exit 1
fi

BUILD="$ROOT/build/fuzz"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
  -DTESSARO_SANITIZE=ON -DTESSARO_FUZZ=ON -DTESSARO_WERROR=OFF \
  -DTESSARO_BUILD_HOST=ON -DTESSARO_BUILD_WINDOW=OFF -DTESSARO_BUILD_UNIT_TESTS=OFF >/dev/null || exit 1
log "building ${TARGETS[*]}"
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]/#/fuzz_}" || exit 1

# Scratch data folders of the backend targets on tmpfs when there is one.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$BUILD/logs"
printf '%-16s %10s %12s %8s %8s\n' target seconds executions corpus crashes
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t" findings="$ROOT/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  before=$(find "$findings" -type f -name 'crash-*' -o -type f -name 'leak-*' -o -type f -name 'timeout-*' | wc -l)
  dict=()
  case "$t" in
    value|query|writes|listen_session|release_feed) dict=(-dict="$ROOT/fuzz/dict/json.dict") ;;
    http_routes) cat "$ROOT/fuzz/dict/json.dict" "$ROOT/fuzz/dict/http.dict" >"$BUILD/http_routes.dict"
                 dict=(-dict="$BUILD/http_routes.dict") ;;
  esac
  (cd "$BUILD" && nice -n 10 "$BUILD/fuzz_$t" "$corpus" "$ROOT/fuzz/corpus/$t" "${dict[@]}" \
    -max_total_time="$SECONDS_PER_TARGET" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -timeout=30 -rss_limit_mb=4096 -max_len=16384 -print_final_stats=1 -print_funcs=0 \
    -artifact_prefix="$findings/" >"$BUILD/logs/$t.log" 2>&1)
  after=$(find "$findings" -type f -name 'crash-*' -o -type f -name 'leak-*' -o -type f -name 'timeout-*' | wc -l)
  # Fork mode prints "#N: cov: ... exec/s ..." lines; the last one carries the totals.
  execs=$(grep -oE '^#[0-9]+' "$BUILD/logs/$t.log" | tail -1 | tr -d '#')
  printf '%-16s %10s %12s %8s %8s\n' "$t" "$SECONDS_PER_TARGET" "${execs:-?}" "$(ls "$corpus" | wc -l)" "$((after - before))"
done
