#!/usr/bin/env bash
# Installs the Debian packages that building and testing map2dmf need, when
# any of them is missing. Usage: tools/install-packages.sh build|test
set -euo pipefail

# The default build compiles the tests and the benchmark too, so building
# needs GoogleTest and Google Benchmark; GDAL's development files give the
# GIS import and export. Running the tests adds tmux for the end-to-end
# tests, with procps (pkill) and util-linux (prlimit for a file-size
# limit, unshare for a memory disk of the fault tests' own); clang with
# its runtime for the fuzzers; clang's formatter and linter for the style
# and bug checks; for the terminal tests Python with a terminal emulator
# that reads the program's output (pyte), a direct-colour terminal
# description (ncurses-term, read by ncurses-bin's infocmp) and a sixel
# decoder (libsixel-bin) whose PNG ImageMagick reads; mandoc for the
# manual pages (linted, and rendered as HTML for the Windows zip); for the release check dpkg-dev (dpkg-shlibdeps,
# dpkg-buildflags), file (which CPack asks about the programs) and
# lintian; GDAL's programs (ogr2ogr), the import benchmark's baseline; and
# for the Windows build mingw-w64, GoogleTest's sources (googletest) to
# build its tests with, and wine to run them. With CI=true a test whose
# tool is missing fails, so this list is what a fresh Debian 12 needs.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libsixel-dev
  libpng-dev libgtest-dev libgmock-dev libbenchmark-dev libgdal-dev)
if [[ "${1:-build}" == test ]]; then
  packages+=(tmux procps util-linux clang libclang-rt-14-dev clang-format clang-tidy
    python3 python3-pyte ncurses-bin ncurses-term libsixel-bin imagemagick
    mandoc dpkg-dev file lintian gdal-bin
    g++-mingw-w64-x86-64-posix googletest wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
