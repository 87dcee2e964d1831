#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging Kovandor need.
# Safe to run again: it asks apt only when something is missing.
#   bash scripts/deps.sh [--check]   (--check: only list what is missing; fails when anything is)
# Only real package names belong here: a virtual one is never "installed" for dpkg-query, so
# every run would call apt again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev
  zlib1g-dev libeigen3-dev libmuparser-dev libpugixml-dev libmd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox fonts-dejavu-core fonts-liberation poppler-utils qt6-translations-l10n
  python3-ezdxf gdal-bin libxml2-utils
  desktop-file-utils shared-mime-info lintian appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${1:-}" = "--check" ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Missing: ${missing[*]}"
    exit 1
  fi
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
