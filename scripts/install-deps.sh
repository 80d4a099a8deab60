#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need.
# Idempotent and quiet: when everything is there it prints nothing and
# touches no package list.
#   install-deps.sh          native build, tests, run
#   install-deps.sh windows  also the MinGW-w64 cross compilers and Wine
set -euo pipefail

native=(
  cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  xvfb xauth x11-utils xdotool fonts-dejavu-extra dbus-daemon
)
windows=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 gcc-multilib zip
)

wanted=("${native[@]}")
need_i386=0
if [ "${1:-}" = windows ]; then
  wanted+=("${windows[@]}")
  need_i386=1
fi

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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
