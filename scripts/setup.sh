#!/usr/bin/env bash
# Installs what is missing and builds. Sourced by ./run and ./test.
#   setup_all release        -> console + release build
#   setup_all release asan   -> and the sanitizer build used by the tests
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  libgtk-4-dev libwebkitgtk-6.0-dev
  libbrotli-dev libarchive-dev libsodium-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev libssl-dev
  libboost-dev nlohmann-json3-dev libhowardhinnant-date-dev tzdata
  nodejs npm
  chromium xvfb xauth minisign openssl desktop-file-utils
  fonts-dejavu-core
  qpdf poppler-utils
)

log() { printf '==> %s\n' "$*" >&2; }

install_system_packages() {
  local missing=()
  local pkg
  for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      # npm and nodejs may come from elsewhere (e.g. a preinstalled Node.js); only ask apt when absent.
      if [[ "$pkg" == nodejs || "$pkg" == npm ]] && command -v "${pkg/nodejs/node}" >/dev/null 2>&1; then
        continue
      fi
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    log "installing system packages: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
  fi
}

# Rebuilds only when an input is newer than the stamp.
stale() {
  local stamp="$1"; shift
  [[ ! -f "$stamp" ]] && return 0
  [[ -n "$(find "$@" -newer "$stamp" -print -quit 2>/dev/null)" ]]
}

install_console_dependencies() {
  cd "$ROOT/console" || return 1
  if stale node_modules/.tessaro-stamp package-lock.json; then
    log "installing console dependencies (npm ci)"
    npm ci --no-audit --no-fund --loglevel=error || return 1
    touch node_modules/.tessaro-stamp
  fi
}

build_console() {
  cd "$ROOT/console" || return 1
  if stale dist/.tessaro-stamp src public scripts index.html vite.config.ts tsconfig.json package-lock.json; then
    log "building the console"
    npm run --silent build || return 1
    touch dist/.tessaro-stamp
  fi
}

build_cpp() {
  local preset="$1"
  cd "$ROOT" || return 1
  # Configure every time (cheap when nothing changed) so a folder configured by hand
  # with other options is brought back to the full build.
  cmake --preset "$preset" -DTESSARO_BUILD_HOST=ON >/dev/null || return 1
  log "building ($preset)"
  cmake --build "build/$preset" -j "$JOBS" || return 1
}

# Every step is checked explicitly: callers use `setup_all ... || ...`, where errexit does not apply.
setup_all() {
  install_system_packages || { log "installing system packages failed"; return 1; }
  install_console_dependencies || { log "installing console dependencies failed"; return 1; }
  build_console || { log "building the console failed"; return 1; }
  local preset
  for preset in "$@"; do
    build_cpp "$preset" || { log "the $preset build failed"; return 1; }
  done
}
