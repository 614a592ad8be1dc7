#!/usr/bin/env bash
# Installs what Wrenmantle needs on Debian 12:
#   bootstrap.sh            everything to build, run and test it (scripts/test.sh, CI)
#   bootstrap.sh --program  only what building and running the program needs (scripts/run.sh)
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PROGRAM_PACKAGES=(
  # toolchain (lld links several times faster than the default linker)
  build-essential cmake ninja-build ccache pkg-config git lld
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev libgl-dev
  qcoro-qt6-dev
  # libraries
  libssl-dev libsecret-1-dev libavahi-client-dev libqrencode-dev libzxing-dev zlib1g-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev libglib2.0-dev
  # large JSON on the data paths
  libsimdjson-dev
  # desktop integration: the mail handler (xdg-email), update-desktop-database after an install
  xdg-utils desktop-file-utils
  # Qt's own texts (file dialogs, standard buttons) in the user's language
  qt6-translations-l10n
)

TEST_PACKAGES=(
  python3 unzip clang libclang-rt-14-dev qt6-l10n-tools
  # the fuzz build (clang 14 cannot instrument all of the tree)
  clang-16 libclang-rt-16-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # which files the real program opens at start-up (end-to-end tests)
  strace
  # test services: display, clipboard, session bus, keyring, mDNS
  xvfb xauth xdotool xclip dbus dbus-x11 gnome-keyring libsecret-tools avahi-daemon avahi-utils
  # what a screen reader reads (the accessibility bus and its Python bindings, end-to-end tests)
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  # other programs' copies: GTK 3's clipboard from Python, and xsel beside xclip
  gir1.2-gtk-3.0 xsel
  # an independent phone in the end-to-end tests (seals packets, checks receipts)
  python3-cryptography
  # the pictures scripts/picture-history.sh sends
  python3-pil
  # fonts so the Chinese texts render
  fonts-noto-cjk
  # window manager, display checks (ss finds the display's server) and CPU load for the test session
  openbox x11-utils stress-ng iproute2
  # a terminal beside the program, which the keyboard goes back to after a capture, and a pager's
  # requests to the window manager (shading a window)
  xterm wmctrl
  # the installed layout and the package checked (AppStream metadata, GIO's choice of opener)
  appstream libglib2.0-bin
)

case "${1:-}" in
  --program) PACKAGES=("${PROGRAM_PACKAGES[@]}") ;;
  "") PACKAGES=("${PROGRAM_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: bootstrap.sh [--program]" >&2; exit 2 ;;
esac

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
