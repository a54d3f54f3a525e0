#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent: a second run installs nothing and prints nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 sqlite3 curl openssl
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev zlib1g-dev libssl-dev
  libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev libzip-dev
  unixodbc-dev libsqliteodbc
  systemd
  qt6-base-dev qt6-translations-l10n xvfb xauth
  libcairo2-dev libpango1.0-dev libzint-dev libcups2-dev
  cups cups-bsd cups-client printer-driver-cups-pdf fonts-noto-cjk
  poppler-utils zbar-tools ghostscript
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
