# Shared set-up of ./run and ./test: installs the Debian packages that are
# missing, builds (the board alone into build-run/ for ./run, everything into
# build/ otherwise) and installs the portable tree into dist/.
# Sourced, not run; expects TAVRIK_WERROR (ON or OFF) to be set.

set -euo pipefail

TAVRIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What the board needs to build and run (./run installs these alone): the
# compiler and CMake, Qt, the sound and X libraries, liblo for OSC, the CJK
# fonts its captions are drawn in and Qt's own translations.
TAVRIK_BOARD_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsdl2-dev libsndfile1-dev libebur128-dev libpulse-dev libpipewire-0.3-dev liblo-dev
  libxcb1-dev libxcb-keysyms1-dev libxkbcommon-dev
  fonts-noto-cjk qt6-translations-l10n
)

# What the headless tests and the benchmarks build and drive the board with
# (./test installs these too): GoogleTest; numpy and Pillow, the checks of
# the starter board's sounds and of the artwork; the two sound servers
# (PipeWire with pipewire-pulse, and PulseAudio itself); the
# validators of the desktop files and lintian; a private session bus, the
# stand-in portal in python3-dbus and the real xdg-desktop-portal for the
# Wayland hotkeys; dbus-launch, which libdbus runs to launch a bus where
# there is none, so that a test sees the board not do it; GLib's launcher and
# systemd's autostart generator, which read the autostart entry as a desktop
# does; KDE's portal under KWin for the hotkeys through a real desktop.
TAVRIK_TEST_PACKAGES=(
  libgtest-dev python3 libsdl2-mixer-dev liblo-tools
  pipewire wireplumber pipewire-pulse pulseaudio pulseaudio-utils dbus
  libx11-dev libxtst-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool trayer imagemagick openbox
  python3-numpy python3-pil
  dpkg-dev desktop-file-utils appstream libglib2.0-bin lintian
  dbus-x11 python3-dbus python3-gi xdg-desktop-portal systemd
  kwin-wayland xdg-desktop-portal-kde libkf5globalaccel-bin xwayland qtwayland5 plasma-wayland-protocols
  libwayland-dev
)

# What tavrik_install_packages installs: everything, unless a script names
# its own list (./run the board's, test-windows the cross-build's).
TAVRIK_PACKAGES=("${TAVRIK_BOARD_PACKAGES[@]}" "${TAVRIK_TEST_PACKAGES[@]}")

tavrik_missing_packages() {
  local missing=() package
  for package in "${TAVRIK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  echo "${missing[@]:-}"
}

tavrik_install_packages() {
  local missing
  missing="$(tavrik_missing_packages)"
  if [[ -z "$missing" ]]; then
    return 0
  fi
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "Tavrik needs these Debian packages; install them, then run this again:"
    echo "  sudo apt-get install -y $missing"
    exit 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
}

# Configures the build folder $1 for everything: the board, the tests and
# the benchmarks.
tavrik_configure_all() {
  cmake -S "$TAVRIK_ROOT" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIK_WERROR="$TAVRIK_WERROR" -DTAVRIK_BUILD_TESTS=ON -DTAVRIK_BUILD_BENCH=ON
}

# Everything (./test, ./package, the benchmarks): the board, every test and
# benchmark, in build/; the board installed into dist/.
tavrik_build() {
  tavrik_configure_all "$TAVRIK_ROOT/build"
  cmake --build "$TAVRIK_ROOT/build" --parallel "$(nproc)"
  tavrik_install "$TAVRIK_ROOT/build"
}

# Configures the build folder $1 for the board alone: no tests, no
# benchmarks (tests/run_build_test.cpp checks the tree it makes).
tavrik_configure_board() {
  cmake -S "$TAVRIK_ROOT" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIK_WERROR="$TAVRIK_WERROR" -DTAVRIK_BUILD_TESTS=OFF -DTAVRIK_BUILD_BENCH=OFF
}

# The board alone (./run), in a folder of its own: build/ has other options
# (warnings as errors), and switching them there would rebuild everything
# each time ./run and ./test take turns.
tavrik_build_board() {
  tavrik_configure_board "$TAVRIK_ROOT/build-run"
  cmake --build "$TAVRIK_ROOT/build-run" --parallel "$(nproc)" --target Tavrik
  tavrik_install "$TAVRIK_ROOT/build-run"
}

# The portable board into dist/, stripped: debug information stays in the
# build folder's executable.
tavrik_install() {
  cmake --install "$1" --prefix "$TAVRIK_ROOT/dist" --strip
}

tavrik_setup() {
  tavrik_install_packages
  tavrik_build
}

tavrik_setup_board() {
  TAVRIK_PACKAGES=("${TAVRIK_BOARD_PACKAGES[@]}")
  tavrik_install_packages
  tavrik_build_board
}
