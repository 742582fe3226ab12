# Sourced by the report tests (after setting tool): a work folder removed on exit, and failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect_reported DIR EDIT EXPECTED: "$tool check DIR" exits 1 and reports EXPECTED; else the
# case is named with what the check said, and failed=1.
expect_reported() {
  local dir=$1 edit=$2 expected=$3 status
  "$tool" check "$dir" > "$work/check.txt" 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -qF -- "$expected" "$work/check.txt"; then
    echo "[$edit]: exit $status, '$expected' not reported"; cat "$work/check.txt"; failed=1
  fi
}
