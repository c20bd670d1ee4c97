#!/usr/bin/env bash
# Whether two directories of converter output hold the same files with the
# same bytes: the same names, every .DMF byte for byte, every .LOG byte for
# byte but for the date and time of its run on the first line.
#
#   same_outputs.sh EXPECTED ACTUAL     exit 0 when they agree
set -euo pipefail
expected=$1
actual=$2

# The log's first line holds the date (bytes 42-51) and the time (56-63).
masked() {
  perl -0777 -pe 'if (length($_) >= 64) { substr($_, 42, 10) = "mm-dd-yyyy"; substr($_, 56, 8) = "hh:mm:ss" }' "$1"
}

names() { (cd "$1" && find . -type f | sort); }

if ! diff <(names "$expected") <(names "$actual") >/dev/null; then
  echo "different files in $expected and $actual:" >&2
  diff <(names "$expected") <(names "$actual") >&2 || true
  exit 1
fi
status=0
while IFS= read -r name; do
  if [[ $name == *.LOG ]]; then
    cmp -s <(masked "$expected/$name") <(masked "$actual/$name") || { echo "differs: $actual/$name" >&2; status=1; }
  else
    cmp -s "$expected/$name" "$actual/$name" || { echo "differs: $actual/$name" >&2; status=1; }
  fi
done < <(names "$expected")
exit $status
