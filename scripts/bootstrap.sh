#!/usr/bin/env bash
# Installs everything Wrenmantle needs to build, run and test on Debian 12.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 unzip clang libclang-rt-14-dev lld
  # the fuzz build (clang 14 cannot instrument all of the tree)
  clang-16 libclang-rt-16-dev
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-l10n-tools libgl-dev
  qcoro-qt6-dev
  # libraries
  libssl-dev libsecret-1-dev libavahi-client-dev libqrencode-dev libzxing-dev zlib1g-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # which files the real program opens at start-up (end-to-end tests)
  strace
  # test services: display, clipboard, session bus, keyring, mDNS
  xvfb xauth xdotool xclip dbus dbus-x11 gnome-keyring libsecret-tools avahi-daemon avahi-utils
  # what a screen reader reads (the accessibility bus and its Python bindings, end-to-end tests)
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  # an independent phone in the end-to-end tests (seals packets, checks receipts)
  python3-cryptography
  # the pictures scripts/picture-history.sh sends
  python3-pil
  # fonts so the Chinese texts render
  fonts-noto-cjk
  # window manager, display checks (ss finds the display's server) and CPU load for the test session
  openbox x11-utils stress-ng iproute2
  # desktop integration: GIO application lookup, mail handler, desktop entry checks
  libglib2.0-dev xdg-utils desktop-file-utils
  # the installed layout checked (AppStream metadata), Qt's own texts in the user's language
  appstream qt6-translations-l10n
  # large JSON on the data paths
  libsimdjson-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
