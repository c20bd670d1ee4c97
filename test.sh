#!/usr/bin/env bash
# Builds map2dmf and runs every test: the unit and end-to-end tests (the
# formatting and layering checks among them), the release as users get it
# (installed, and as a Debian package), the Windows build under wine with
# its zip, clang-tidy over the product code, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzzer. CI runs it so (.ci/run).
#
#   ./test.sh          everything
#   ./test.sh quick    the unit and end-to-end tests only, for the loop of
#                      editing and testing
#
#   FUZZ_SECONDS   how long each fuzzer runs (default 25; 0 skips fuzzing)
#   CI=true        a test that cannot run here fails instead of skipping
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  echo "usage: ./test.sh [quick]"
  echo "  (none)  every test: unit and end-to-end, release and Debian package, Windows under wine,"
  echo "          clang-tidy, sanitizers, fuzzers"
  echo "  quick   the unit and end-to-end tests only (the default preset's ctest)"
}
quick=false
case "$#:${1:-}" in
  0:) ;;
  1:quick) quick=true ;;
  1:-h | 1:--help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac

tools/install-packages.sh test

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-25}

section() { printf '\n=== %s\n' "$1"; }

# Runs a preset's tests. With CI=true a test that still reports itself
# skipped (one that is not made to fail where its tool is missing) fails
# the run: a green CI means every test ran.
run_tests() {
  local preset=$1 log
  log=build/$preset/ctest.log
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  if [[ ${CI:-} == true ]] && grep -q '^The following tests did not run:' "$log"; then
    echo "CI=true: tests were skipped (see above); every test must run" >&2
    exit 1
  fi
}

section "Tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
run_tests default
if $quick; then
  exit 0
fi

section "Release build, installation and Debian package"
JOBS="$jobs" tests/packaging/release_check.sh build/default

section "Windows build, under wine, and its zip"
JOBS="$jobs" tests/windows/windows_check.sh build/default

section "clang-tidy"
run-clang-tidy-14 -p build/default -j "$jobs" -quiet "$PWD/(src|tools|bench|fuzz)/" >build/default/clang-tidy.log 2>&1 ||
  { grep -E 'warning:|error:' build/default/clang-tidy.log | sort -u; echo "clang-tidy found problems" >&2; exit 1; }
echo "clean"

section "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests sanitize

if ((fuzz_seconds > 0)); then
  section "Fuzzers, ${fuzz_seconds}s each"
  cmake --preset fuzz >/dev/null
  fuzzers=()
  for source in fuzz/*_fuzzer.cpp; do
    fuzzers+=("$(basename "$source" .cpp)")
  done
  cmake --build --preset fuzz -j "$jobs" --target "${fuzzers[@]}"

  # The committed corpus stays as it is: each run works on a copy, and what
  # a failing run leaves behind is kept in build/fuzz/artifacts.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  artifacts=build/fuzz/artifacts
  mkdir -p "$artifacts"
  failed=()
  for fuzzer in "${fuzzers[@]}"; do
    cp -r "fuzz/corpus/$fuzzer" "$scratch/$fuzzer"
    echo "--- $fuzzer"
    if build/fuzz/fuzz/"$fuzzer" -max_total_time="$fuzz_seconds" -timeout=1 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$fuzzer-" "$scratch/$fuzzer" \
      >"$scratch/$fuzzer.log" 2>&1; then
      grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$fuzzer.log" || true
    else
      tail -n 60 "$scratch/$fuzzer.log"
      failed+=("$fuzzer")
    fi
  done
  if ((${#failed[@]})); then
    echo "Fuzzers failed: ${failed[*]} (inputs in $artifacts)" >&2
    exit 1
  fi
  echo "Fuzzers passed: ${fuzzers[*]}"
fi
