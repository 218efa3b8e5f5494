#!/usr/bin/env bash
# Builds the system package from the release build, installs it with apt,
# checks what a desktop needs from it, and removes it again.
#   scripts/check-package.sh [BUILD_DIR]     (default build/release)
# Prints "package: ok" or the first failure; exit status 0 only when all hold.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build/release}")"
sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
fail() { echo "package: $*"; exit 1; }

rm -f "$BUILD"/tessaro-company_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$BUILD"/tessaro-company_*.deb 2>/dev/null | head -1)
[[ -n "$deb" ]] || fail "no .deb was produced"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null 2>&1 ||
  fail "apt install $deb failed"
trap '$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tessaro-company >/dev/null 2>&1' EXIT

[[ -x /usr/bin/tessaro-company ]] || fail "/usr/bin/tessaro-company is missing"
desktop-file-validate /usr/share/applications/tessaro-company.desktop || fail "the .desktop file does not validate"
for icon in 32x32 48x48 64x64 128x128 256x256; do
  [[ -f "/usr/share/icons/hicolor/$icon/apps/tessaro-company.png" ]] || fail "icon $icon is missing"
done
grep -qx 'StartupWMClass=tessaro-company' /usr/share/applications/tessaro-company.desktop || fail "StartupWMClass"
# Installed outside a bundle folder: the in-app updater offers nothing there.
[[ ! -e /usr/bin/bundle.json ]] || fail "a bundle marker beside /usr/bin/tessaro-company"
echo "package: ok ($(basename "$deb"))"
