#!/usr/bin/env bash
# Gorvik's one entry point on a Debian 12 machine:
#   ./gorvik.sh test   install what is missing, build, run every test
#   ./gorvik.sh demo   install what is missing, build, play a match of the sample robots
#                      (in the arena window when there is a display, else in the terminal)
#   ./gorvik.sh build  install what is missing and build
#   ./gorvik.sh package  install what is missing, build, make a Debian package
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${GORVIK_BUILD:-$here/build}

packages=(cmake ninja-build g++ qt6-base-dev libgtest-dev libgmock-dev pkg-config
          libmozjs-102-dev
          libbenchmark-dev liblua5.4-dev librtmidi-dev libfluidsynth-dev timgm6mb-soundfont libgif-dev zlib1g-dev sox
          xvfb xauth
          libtomlplusplus-dev
          time
          libasound2-dev
          librsvg2-bin dpkg-dev file man-db desktop-file-utils appstream libxml2-utils
          qt6-websockets-dev qt6-httpserver-dev chromium)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure_and_build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${GORVIK_BUILD_TYPE:-RelWithDebInfo}" "$@"
  cmake --build "$build" --parallel "$(nproc)"
}

case "${1:-}" in
  test)
    shift
    install_missing
    # puppeteer-core for the browser tests (Node.js from Debian if missing).
    "$here/tests/web/browser/install.sh"
    configure_and_build "$@"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    ;;
  build)
    shift
    install_missing
    configure_and_build "$@"
    ;;
  demo)
    shift
    # On a Wayland desktop Qt wants its Wayland plugin (X11 comes with Qt).
    [ -n "${WAYLAND_DISPLAY:-}" ] && packages+=(qt6-wayland)
    install_missing
    configure_and_build
    robots=("$here"/robots/*.vbr "$here"/robots/*.jsr)
    # The program's folder is the usual one ($GORVIK_HOME or the user's data
    # folder), so the robots that learn remember the demo next time.
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      # The arena window with the sample robots loaded and a three-game match
      # started, slow enough to follow (a game of ~1700 turns lasts about 20 s);
      # for this run only, gorvik.ini keeps the player's own settings. Options
      # given to the demo come after these and win.
      status=0
      "$build/src/app/gorvik" --start --games 3 --animation slow=1600 "$@" "${robots[@]}" || status=$?
      # A display that cannot be reached: Qt gives up before the window opens.
      [ "$status" -lt 128 ] && exit "$status"
      echo "The window could not open; playing the match in the terminal instead." >&2
    fi
    "$build/src/app/gorvik" --headless --games 3 "$@" "${robots[@]}"
    ;;
  package)
    # A Debian package of the programs, the sample robots and the guide, in
    # the build folder (gorvik_VERSION_ARCH.deb).
    shift
    install_missing
    configure_and_build "$@"
    (cd "$build" && cpack -G DEB)
    ;;
  *)
    echo "usage: $0 test|demo|build|package" >&2
    exit 2
    ;;
esac
