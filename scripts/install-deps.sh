#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need.
# Idempotent and quiet: when everything is there it prints nothing and
# touches no package list.
#   install-deps.sh run      only what building and running ddsdial need
#   install-deps.sh          that, and everything the native tests, the
#                            benchmarks and the package checks use
#   install-deps.sh windows  also the MinGW-w64 cross compilers, Wine and
#                            msitools with wixl (the MSI and its tables)
set -euo pipefail

# Building the program and the tools make run starts.
build=(
  cmake ninja-build g++
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
)
# Running it, also without a display (Xvfb, the screenshot, the wheel turn).
run=(
  xvfb xauth x11-utils xdotool fonts-dejavu-extra
)
# The tests, benchmarks (openbox manages the display the idle figures are
# taken on, strace counts the system calls of a tick), fuzzing, make lint
# (clang-format, clang-tidy), the picture drawer, the package and its
# validators, the Wayland session of the platform test, the window manager
# of the tests that start the program twice, Hamlib's network client and
# library (the rig-control server's peers) and ss, which shows what the
# Windows program listens on.
test=(
  clang clang-format clang-tidy libclang-rt-14-dev python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev
  dbus-daemon util-linux
  desktop-file-utils appstream lintian dpkg-dev file man-db
  weston xwayland qt6-wayland libxcb-record0-dev openbox strace
  # The accessibility bus, and the client that reads the window as a screen
  # reader does (tests/gui/a11y_session.sh).
  at-spi2-core python3-pyatspi
  libhamlib-utils libhamlib-dev iproute2
)
windows=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 gcc-multilib zip unzip
  fonts-wine imagemagick msitools wixl
)

wanted=("${build[@]}" "${run[@]}")
need_i386=0
case "${1:-}" in
  run) ;;
  "") wanted+=("${test[@]}") ;;
  windows)
    wanted+=("${test[@]}" "${windows[@]}")
    need_i386=1
    ;;
  *)
    echo "usage: install-deps.sh [run|windows]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run (a developer's, an unattended upgrade) may hold the lock
# for a while: apt waits for it rather than failing.
apt_wait=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${apt_wait[@]}" update -qq
$sudo apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
