#!/usr/bin/env bash
# The Windows build as its users get it, checked from the source tree:
#  1. map2dmf.exe, map2dmf-batch.exe and mapgen.exe cross-built with
#     mingw-w64 (the windows preset), its Windows-only sources under
#     clang-tidy, and the build's tests run under wine: the unit tests of
#     every layer that builds for Windows, the fuzz seed replays, and the
#     programs against the Linux build on the golden map, the samples and
#     the fuzz seeds (tests/windows/compare_with_linux.sh);
#  2. the zip for Windows (cpack -G ZIP): the programs the build made
#     (map2dmf-batch.exe and mapgen.exe, and map2dmf.exe where it builds
#     the interactive program), needing no DLL but Windows' own, the
#     manual page of each as HTML in doc/, the samples, and README.txt,
#     which tells of every program, and LICENSE.txt (the licence of
#     LICENSE), both with CR LF line ends; its programs, unpacked, name
#     the version and the licence and convert the samples to the Linux
#     build's bytes.
# Where wine cannot start, the runs under wine are skipped with the
# reason (with CI=true they fail); everything else is still checked.
#
#   tests/windows/windows_check.sh [REFERENCE_BUILD]
# REFERENCE_BUILD (default build/default) is the built Linux tree to
# compare with.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
reference=$(cd "${1:-build/default}" && pwd)
jobs=${JOBS:-$(nproc)}
build=build/windows
runner=("$source_dir/tests/windows/run_under_wine.sh" "$source_dir/$build/wine")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; "${runner[@]}" --stop >/dev/null 2>&1 || true' EXIT

step() { printf -- '--- %s\n' "$1"; }
fail() { echo "Windows check: $*" >&2; exit 1; }

step "Cross-build with mingw-w64"
cmake --preset windows -DMAP2DMF_REFERENCE_BUILD="$reference" >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configure failed"; }
cmake --build --preset windows -j "$jobs" >"$scratch/build.log" || { tail -40 "$scratch/build.log"; fail "build failed"; }

# The Windows-only sources under the same bug checks as the rest, through
# clang's mingw target and the cross compiler's C++ headers.
if command -v run-clang-tidy-14 >/dev/null; then
  step "clang-tidy over the Windows sources"
  headers=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
  run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -extra-arg=--target=x86_64-w64-mingw32 \
    -extra-arg=-isystem"$headers" -extra-arg=-isystem"$headers/x86_64-w64-mingw32" \
    "$source_dir/src/.*/windows_[^/]*\.cpp\$" >"$scratch/tidy.log" 2>&1 ||
    { grep -E 'warning:|error:' "$scratch/tidy.log" | sort -u; fail "clang-tidy found problems"; }
  echo "clean"
fi

step "Tests under wine"
ctest --preset windows -j "$jobs" | tee "$scratch/ctest.log"
if [[ ${CI:-} == true ]] && grep -q '^The following tests did not run:' "$scratch/ctest.log"; then
  fail "CI=true: tests under wine were skipped; every test must run"
fi

step "The zip for Windows"
rm -f "$build"/map2dmf-*-windows-x86_64.zip
(cd "$build" && cpack -G ZIP >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
zip=$(ls "$build"/map2dmf-*-windows-x86_64.zip)
top=$(basename "$zip" .zip)
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
mkdir "$scratch/unpacked"
cmake -E chdir "$scratch/unpacked" cmake -E tar xf "$source_dir/$zip"
unpacked=$scratch/unpacked/$top
programs=(map2dmf-batch mapgen)
[[ -e $build/src/app/map2dmf.exe ]] && programs=(map2dmf "${programs[@]}")
expected_files=$(
  printf '%s\n' README.txt LICENSE.txt samples/README.md
  for program in "${programs[@]}"; do printf '%s\n' "$program.exe" "doc/$program.html"; done
  (cd samples && ls *.map *.txt | sed 's|^|samples/|')
)
diff <(echo "$expected_files" | sort) <(cd "$unpacked" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the zip does not hold the expected files"
# Every line of the text files ends with CR LF; the licence is LICENSE's.
for text in README.txt LICENSE.txt; do
  if grep -q $'[^\r]$' "$unpacked/$text" || [[ $(tail -c 2 "$unpacked/$text" | od -An -c | tr -d ' ') != '\r\n' ]]; then
    fail "$text has a line that does not end with CR LF"
  fi
done
cmp -s <(tr -d '\r' <"$unpacked/LICENSE.txt") LICENSE || fail "LICENSE.txt is not the licence of LICENSE"
for program in "${programs[@]}"; do
  grep -q "^  $program\.exe " "$unpacked/README.txt" || fail "README.txt does not list $program.exe"
  # The page as mandoc renders it whole, its name in its title.
  grep -q "<title>${program^^}(1)</title>" "$unpacked/doc/$program.html" && grep -q '</html>' "$unpacked/doc/$program.html" ||
    fail "doc/$program.html is not the manual page of $program"
done
for program in "${programs[@]/%/.exe}"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$unpacked/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
  # The DLLs every Windows has; never the C++ runtime's or the threads'.
  others=$(echo "$imports" |
    grep -vxE '(KERNEL32|USER32|GDI32|SHELL32|ADVAPI32|OLE32|OLEAUT32|WINDOWSCODECS|MSVCRT|BCRYPT|API-MS-WIN-.*)\.DLL' ||
    true)
  [[ -z $others ]] || fail "$program needs DLLs that Windows does not have: $others"
done
echo "the zip holds ${programs[*]} (Windows' own DLLs only), their manual pages, the samples, README.txt and" \
  "LICENSE.txt (CR LF)"

status=0
"${runner[@]}" --start || status=$?
if ((status == 77)); then
  echo "the unpacked programs are not run"
  exit 0
fi
((status == 0)) || fail "wine does not start"
mkdir "$scratch/linux" "$unpacked/tiles"
"$reference/src/app/map2dmf-batch" -o "$scratch/linux" samples/*.map >/dev/null 2>&1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The version and the licence, as the Linux build says them.
version_checks=(src/app/map2dmf-batch tools/mapgen)
[[ -e $unpacked/map2dmf.exe ]] && version_checks+=(src/app/map2dmf)
for program in "${version_checks[@]}"; do
  name=$(basename "$program")
  said=$(cd "$unpacked" && "${runner[@]}" "$name.exe" --version | tr -d '\r')
  [[ ${said%%$'\n'*} == "$name"*" $version" && $said == "$("$reference/$program" --version)" ]] ||
    fail "the unpacked $name.exe --version says '$said'"
done
(cd "$unpacked" && "${runner[@]}" map2dmf-batch.exe -o tiles 'samples\*.map' >/dev/null 2>&1) ||
  fail "the unpacked map2dmf-batch.exe fails on the samples"
tests/packaging/same_outputs.sh "$scratch/linux" "$unpacked/tiles" ||
  fail "the unpacked map2dmf-batch.exe converts the samples differently"
echo "the unpacked map2dmf-batch.exe converts the samples to the Linux build's bytes"
