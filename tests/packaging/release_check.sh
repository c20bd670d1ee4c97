#!/usr/bin/env bash
# The release as users get it, checked from the source tree:
#  1. a Release build with the tests and the benchmark off, where CMake
#     cannot find GoogleTest or Google Benchmark (and no object includes
#     them), with Debian's hardening flags;
#  2. `cmake --install` into a fresh prefix that runs from there: every
#     program answers --version with the project's version and the
#     licence, the licence (LICENSE) is installed with the documentation,
#     and the installed programs rebuild and convert the installed samples
#     as the build tree's do, and mapgen, which links no GDAL, imports GIS
#     data through the plugin installed with it;
#  3. the Debian package (cpack -G DEB), accepted by lintian without errors
#     or warnings, whose programs, unpacked with dpkg-deb -x, convert the
#     samples to the same bytes.
#
#   tests/packaging/release_check.sh [REFERENCE_BUILD]
# REFERENCE_BUILD (default build/default) is a built tree whose
# map2dmf-batch gives the expected bytes. The release build goes to
# build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
reference=${1:-build/default}
release=build/release
jobs=${JOBS:-$(nproc)}
compare=tests/packaging/same_outputs.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step() { printf -- '--- %s\n' "$1"; }
fail() { echo "release check: $*" >&2; exit 1; }

[[ -x $reference/src/app/map2dmf-batch ]] || fail "no reference build in $reference"

step "Release build without GoogleTest and Google Benchmark"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$release" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DMAP2DMF_TESTS=OFF -DMAP2DMF_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configure failed"; }
cmake --build "$release" -j "$jobs" >"$scratch/build.log" || { tail -40 "$scratch/build.log"; fail "build failed"; }
# Every header each object was compiled from, as the compiler reported it.
if ninja -C "$release" -t deps | grep -E '/(gtest|gmock|benchmark)/' >"$scratch/test-headers"; then
  head "$scratch/test-headers"
  fail "the release build compiles test or benchmark headers"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $release/CMakeCache.txt"
echo "map2dmf $version"

# The expected bytes: the reference build on the samples, all in one run
# as a user would convert them.
mkdir "$scratch/expected"
"$reference/src/app/map2dmf-batch" -o "$scratch/expected" samples/*.map >/dev/null 2>&1 ||
  fail "the reference build does not convert the samples"

# The licence as packaging/copyright gives it (Debian's format: indented,
# a lone "." for an empty line) and as LICENSE does, from its first word on.
licence_in_copyright() {
  sed -n '/^License: Expat$/,/^$/p' packaging/copyright | sed -n 's/^ //p' | sed 's/^\.$//'
}
licence_in_license() { sed -n '/^Permission is hereby granted/,$p' LICENSE; }
step "The licence"
[[ -n $(licence_in_license) ]] || fail "LICENSE does not hold the MIT licence"
diff <(licence_in_license) <(licence_in_copyright) >&2 ||
  fail "packaging/copyright does not give the licence text of LICENSE"
if ! grep -qx 'Files: \*' packaging/copyright || ! grep -qx 'License: Expat' packaging/copyright; then
  fail "packaging/copyright does not put every file under the Expat (MIT) licence"
fi
echo "LICENSE and packaging/copyright give the same MIT licence"

# What every program's --version says after its first line.
licence_lines=$(printf '%s\n' "Copyright (c) 2027 the map2dmf authors" \
  "License: MIT <https://opensource.org/licenses/MIT>" \
  "This is free software: you are free to change and redistribute it." \
  "There is NO WARRANTY, to the extent permitted by law.")

# Runs the programs of one installed tree (ROOT/BIN, ROOT/DOC) and checks
# what they say and write.
check_tree() {
  local label=$1 bin=$2 doc=$3
  for program in map2dmf map2dmf-batch mapgen; do
    [[ -x $bin/$program ]] || fail "$label: $bin/$program is missing"
    local expected_line="$program (map2dmf) $version"
    [[ $program == map2dmf ]] && expected_line="map2dmf $version"
    [[ $("$bin/$program" --version) == "$expected_line"$'\n'"$licence_lines" ]] ||
      fail "$label: $program --version does not say $version and the licence"
    "$bin/$program" --help >/dev/null || fail "$label: $program --help fails"
  done
  cmp -s "$doc/LICENSE" LICENSE || fail "$label: the licence is not installed as $doc/LICENSE"
  # Every file the installed README links to or shows is installed beside it.
  local target
  while read -r target; do
    [[ -e $doc/$target ]] || fail "$label: the README's link $target leads nowhere in $doc"
  done < <(grep -oE '\]\([^)#:]+\)' "$doc/README.md" | sed -E 's/^\]\(//; s/\)$//')
  local out="$scratch/$label"
  mkdir -p "$out/tiles" "$out/maps"
  for description in "$doc"/samples/*.txt; do
    local name
    name=$(basename "$description" .txt)
    "$bin/mapgen" "$description" "$out/maps/$name.map" >/dev/null || fail "$label: mapgen fails on $name.txt"
    cmp -s "$out/maps/$name.map" "samples/$name.map" || fail "$label: mapgen builds $name.map differently"
  done
  "$bin/map2dmf-batch" -o "$out/tiles" "$doc"/samples/*.map >/dev/null 2>&1 ||
    fail "$label: map2dmf-batch fails on the samples"
  "$compare" "$scratch/expected" "$out/tiles" || fail "$label: the samples convert differently"
  # GDAL is loaded by the import alone, from the plugin the tree installs.
  if readelf -d "$bin/mapgen" "$bin/map2dmf" | grep -q 'NEEDED.*libgdal'; then
    fail "$label: mapgen or map2dmf links GDAL, which only the GIS plugin may"
  fi
  "$bin/mapgen" import tests/gis/fixtures/sound.geojson "$out/maps/SOUND.MAP" >"$out/import.log" 2>&1 ||
    { cat "$out/import.log"; fail "$label: mapgen import does not work with the installed GIS plugin"; }
  echo "$label: the three programs run; the samples convert to the same bytes; mapgen import loads its plugin"
}

step "cmake --install into a new prefix"
prefix="$scratch/prefix"
cmake --install "$release" --prefix "$prefix" >/dev/null
for page in map2dmf map2dmf-batch mapgen; do
  [[ -s $prefix/share/man/man1/$page.1.gz ]] || fail "install: no manual page $page(1)"
done
check_tree install "$prefix/bin" "$prefix/share/doc/map2dmf"

step "Debian package"
rm -f "$release"/map2dmf_*.deb
(cd "$release" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
package=$(ls "$release"/map2dmf_*.deb)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[[ $changelog_version == "$version" ]] ||
  fail "packaging/changelog starts with version $changelog_version, the project is $version: add its entry"
dpkg-deb --field "$package" Package Version Section Priority Depends Recommends
# The programs install without GDAL: only the plugin needs it, and it is
# recommended, unless a program links it too.
if ! readelf -d "$release/src/app/map2dmf-batch" | grep -q 'NEEDED.*libgdal'; then
  dpkg-deb --field "$package" Depends | grep -q libgdal && fail "the package depends on GDAL, which it only recommends"
  dpkg-deb --field "$package" Recommends | grep -q libgdal || fail "the package does not recommend GDAL for mapgen import"
fi
echo "package $(basename "$package"): $(stat -c %s "$package") bytes, installed size $(dpkg-deb --field "$package" Installed-Size) KiB"
# Errors and warnings fail; lintian's notes on running as root do not.
lintian_status=0
lintian --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian.log" || true
((lintian_status == 0)) || fail "lintian reports errors or warnings"
root="$scratch/root"
dpkg-deb -x "$package" "$root"
check_tree package "$root/usr/bin" "$root/usr/share/doc/map2dmf"
