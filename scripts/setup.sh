#!/usr/bin/env bash
# Installs the Debian packages the launcher and its tests need. Idempotent:
# packages already present are not touched and apt-get update runs only when
# something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make ninja-build lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libzip-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev
  libxcb1-dev libxcb-keysyms1-dev libxkbcommon-dev libx11-dev libdw-dev
  xvfb trayer xdotool imagemagick x11-utils xauth xclip
  adwaita-icon-theme hicolor-icon-theme shared-mime-info xdg-utils
  pkexec zip unzip python3 curl openssl
  clang libclang-rt-14-dev
  tesseract-ocr tesseract-ocr-eng
  openbox xfwm4 dbus-daemon
  libglib2.0-bin gnome-settings-daemon-common
  sway wtype qt6-wayland
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 libkf5globalaccel-bin
  plasma-wayland-protocols libwayland-dev
  dpkg-dev desktop-file-utils appstream lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: run as root, or install them with apt-get" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
fi
