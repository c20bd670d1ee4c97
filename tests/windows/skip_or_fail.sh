# Sourced by the Windows checks. skip MESSAGE...: a check that cannot run
# here says why and exits 77, which the tests take as skipped; with
# CI=true (continuous integration) it exits 1 instead, so that a green run
# means every check ran.
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "$* (CI=true: a test that cannot run fails)" >&2
    exit 1
  fi
  echo "skipped: $*" >&2
  exit 77
}
