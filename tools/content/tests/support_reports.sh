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

first() { sed -i "0,/$2/s//$3/" "$1"; } # the first match in file $1 of $2 becomes $3

# run_cases DATA: each pair of the array cases (an edit run in the Data folder of a fresh copy
# of DATA, then the text the check must report) through expect_reported.
run_cases() {
  local data=$1 i edit expected
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    edit=${cases[i]} expected=${cases[i + 1]}
    rm -rf "$work/copy" && cp -r "$data" "$work/copy" && rm -rf "$work/copy/Documents/CorePacks"
    (cd "$work/copy/Data" && eval "$edit")
    expect_reported "$work/copy" "$edit" "$expected"
  done
}
