#!/usr/bin/env bash
# The Windows programs under wine against the Linux build, byte for byte:
#   golden   map2dmf-batch.exe on the golden fixture map gives the expected
#            files of tests/app/golden, its GeoJSON files too;
#   samples  mapgen.exe rebuilds every sample map from its description
#            (and says that it has no GIS import), and
#            map2dmf-batch.exe converts them all in one run, their names
#            given as one wildcard it expands itself, as the Linux build
#            does with the shell's list: each map in one sweep (with the
#            default jobs, -j 1 and -j 2) and tile by tile; and with
#            --geojson, the Linux build's GeoJSON files;
#   seeds    map2dmf-batch.exe converts every fuzz seed map, each in a run
#            of its own, as the Linux build does: the same exit status, the
#            same files (cut short where a failure ends the run) and the
#            same messages;
#   names    map2dmf-batch.exe refuses, as the Linux build does, the maps
#            whose base name is a device name (MAPNUL.map writes NUL.LOG,
#            the null device), before it writes anything, and converts
#            those whose base name only begins like one.
# The logs may differ only in the date and time of their run.
#
#   compare_with_linux.sh CHECK WINE_PREFIX BATCH.exe MAPGEN.exe LINUX_BUILD SOURCE_DIR
set -euo pipefail
check=$1
wine_prefix=$2
batch_exe=$3
mapgen_exe=$4
linux_build=$5
source_dir=$6

here=$(cd "$(dirname "$0")" && pwd)
same_outputs=$source_dir/tests/packaging/same_outputs.sh
linux_batch=$linux_build/src/app/map2dmf-batch
if [[ ! -x $linux_batch ]]; then
  echo "no Linux build to compare with at '$linux_build' (build the default preset first)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

windows() {
  "$here/run_under_wine.sh" "$wine_prefix" "$@"
}

# A Windows program's text output as the Linux one writes it: LF line
# ends, forward slashes.
as_linux_text() { tr -d '\r' | tr '\\' '/'; }

failures=0
mismatch() {
  echo "MISMATCH: $*" >&2
  failures=$((failures + 1))
}

# Runs both builds' map2dmf-batch with the same arguments but the output
# directory, and compares what they say and write. The Windows run takes
# its map arguments with backslashes.
compare_runs() {
  local label=$1 linux_out=$2 windows_out=$3
  shift 3
  local linux_maps=("$@") windows_maps=()
  for map in "$@"; do windows_maps+=("${map//\//\\}"); done
  mkdir -p "$linux_out" "$windows_out"
  local linux_status=0 windows_status=0
  "$linux_batch" -o "$linux_out" "${linux_maps[@]}" >linux.out 2>linux.err || linux_status=$?
  windows "$batch_exe" -o "$windows_out" "${windows_maps[@]}" >windows.out 2>windows.err || windows_status=$?
  if ((windows_status == 77)); then
    cat windows.err >&2
    exit 77
  fi
  ((linux_status == windows_status)) || mismatch "$label: exit status $windows_status on Windows, $linux_status on Linux"
  "$same_outputs" "$linux_out" "$windows_out" || mismatch "$label: the files differ"
  # The messages name the output directory, which differs.
  diff <(sed "s|$linux_out|OUT|g" linux.out) <(as_linux_text <windows.out | sed "s|$windows_out|OUT|g") >&2 ||
    mismatch "$label: standard output differs"
  diff <(sed "s|$linux_out|OUT|g" linux.err) <(as_linux_text <windows.err | sed "s|$windows_out|OUT|g") >&2 ||
    mismatch "$label: standard error differs"
}

case $check in
  golden)
    mkdir maps out json
    cp "$source_dir/tests/app/golden/mapwash.map" maps/mapwash.map
    status=0
    windows "$batch_exe" -o out --geojson json 'maps\mapwash.map' >/dev/null 2>windows.err || status=$?
    ((status != 77)) || { cat windows.err >&2; exit 77; }
    ((status == 0)) || { cat windows.err >&2; mismatch "golden: exit status $status"; }
    "$same_outputs" "$source_dir/tests/app/golden/wash" out || mismatch "golden: the files differ from the expected ones"
    "$same_outputs" "$source_dir/tests/app/golden/wash-geojson" json ||
      mismatch "golden: the GeoJSON files differ from the expected ones"
    ;;
  samples)
    mkdir samples built
    cp "$source_dir"/samples/*.map "$source_dir"/samples/*.txt samples/
    count=0
    for description in samples/*.txt; do
      name=$(basename "$description" .txt)
      status=0
      windows "$mapgen_exe" "samples\\$name.txt" "built\\$name.map" >/dev/null 2>mapgen.err || status=$?
      ((status != 77)) || { cat mapgen.err >&2; exit 77; }
      ((status == 0)) || { cat mapgen.err >&2; mismatch "mapgen.exe fails on $name.txt"; continue; }
      cmp -s "built/$name.map" "samples/$name.map" || mismatch "mapgen.exe builds $name.map differently"
      count=$((count + 1))
    done
    echo "mapgen.exe rebuilt $count sample maps"
    # A map that is there already is replaced, not kept.
    cp samples/MAPBAY.map built/MAPCOAST.map
    windows "$mapgen_exe" 'samples\MAPCOAST.txt' 'built\MAPCOAST.map' >/dev/null 2>mapgen.err || cat mapgen.err >&2
    cmp -s built/MAPCOAST.map samples/MAPCOAST.map || mismatch "mapgen.exe does not replace an existing map"
    # No GIS import on Windows yet: mapgen.exe says so, writes nothing and
    # ends as a build without GDAL does.
    status=0
    windows "$mapgen_exe" import 'samples\MAPBAY.txt' 'built\IMPORT.map' >/dev/null 2>import.err || status=$?
    if ((status != 2)) || ! grep -q 'the Windows build of map2dmf has no GIS import yet' import.err ||
      [[ -e built/IMPORT.map ]]; then
      cat import.err >&2
      mismatch "mapgen.exe import does not say that the Windows build has no GIS import"
    fi
    # The Linux run gets the shell's list; the Windows runs expand their
    # own. Each way of converting gives the same files: each map in one
    # sweep, one at a time and two at once (the default, one per
    # processor, too), and tile by tile.
    mkdir linux
    "$linux_batch" -o linux samples/*.map >linux.out 2>linux.err || mismatch "the Linux build fails on the samples"
    for way in "" "-j 1" "-j 2" "--tile-by-tile"; do
      label="samples${way:+ with $way}"
      rm -rf windows
      mkdir windows
      status=0
      # shellcheck disable=SC2086 # the way is its words
      windows "$batch_exe" $way -o windows 'samples\*.map' >windows.out 2>windows.err || status=$?
      ((status != 77)) || { cat windows.err >&2; exit 77; }
      ((status == 0)) || { cat windows.err >&2; mismatch "map2dmf-batch.exe fails on the $label"; }
      "$same_outputs" linux windows || mismatch "$label: the files differ"
      diff <(sed 's|linux|OUT|g' linux.out) <(as_linux_text <windows.out | sed 's|windows|OUT|g') >&2 ||
        mismatch "$label: standard output differs"
      echo "map2dmf-batch.exe converted $(ls samples/*.map | wc -l) sample maps into $(ls windows | wc -l) files (${way:-default})"
    done
    # The GeoJSON copies of the tiles: the same bytes on both hosts.
    rm -rf windows
    mkdir windows linux-json windows-json
    "$linux_batch" -o linux --geojson linux-json samples/*.map >/dev/null 2>&1 ||
      mismatch "the Linux build fails on the samples with --geojson"
    status=0
    windows "$batch_exe" -o windows --geojson windows-json 'samples\*.map' >/dev/null 2>windows.err || status=$?
    ((status != 77)) || { cat windows.err >&2; exit 77; }
    ((status == 0)) || { cat windows.err >&2; mismatch "map2dmf-batch.exe fails on the samples with --geojson"; }
    "$same_outputs" linux windows || mismatch "samples with --geojson: the files differ"
    "$same_outputs" linux-json windows-json || mismatch "samples with --geojson: the GeoJSON files differ"
    echo "map2dmf-batch.exe wrote the samples' $(ls windows-json | wc -l) GeoJSON files as the Linux build does"
    ;;
  seeds)
    mkdir maps
    n=0
    for seed in "$source_dir"/fuzz/corpus/convert_map_fuzzer/*; do
      n=$((n + 1))
      # An 8-plus-3 name, so that both builds name the tiles alike.
      map=$(printf 'maps/MAPS%02d.MAP' "$n")
      cp "$seed" "$map"
      compare_runs "$(basename "$seed")" "linux$n" "windows$n" "$map"
    done
    echo "compared $n seed maps"
    ;;
  names)
    mkdir maps
    for name in MAPNUL MAPCON MAPAUX MAPPRN MAPCOM1 maplpt9 MAPNULL MAPCOM10; do
      cp "$source_dir/tests/app/golden/mapwash.map" "maps/$name.map"
      compare_runs "$name.map" "linux-$name" "windows-$name" "maps/$name.map"
    done
    for name in MAPNUL MAPCOM1; do
      [[ -z $(ls -A "windows-$name") ]] || mismatch "$name.map: files written before the refusal"
    done
    echo "compared the device names"
    ;;
  *)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
((failures == 0))
