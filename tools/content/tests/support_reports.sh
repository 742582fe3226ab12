# Sourced by the report tests (after setting tool): a work folder removed on exit, and failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect_reported DIR EDIT EXPECTED OUT: "$tool check DIR" exits 1 and reports EXPECTED; else the
# case is named with what the check said, in OUT.
expect_reported() {
  local dir=$1 edit=$2 expected=$3 out=$4 status
  "$tool" check "$dir" > "$dir.check" 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -qF -- "$expected" "$dir.check"; then
    { echo "[$edit]: exit $status, '$expected' not reported"; cat "$dir.check"; } > "$out"
  fi
}

first() { sed -i "0,/$2/s//$3/" "$1"; } # the first match in file $1 of $2 becomes $3

# run_cases DATA: each pair of the array cases (an edit run in the Data folder of a fresh copy
# of DATA, then the text the check must report) through expect_reported, JOBS at a time (default:
# half the cores), each case in a copy of its own; the failures are shown in the cases' order
# and set failed=1.
run_cases() {
  local data=$1 i n copy
  n=${JOBS:-$(( ($(nproc) + 1) / 2 ))}
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    while [ "$(jobs -rp | wc -l)" -ge "$n" ]; do wait -n || true; done
    copy="$work/copy$i"
    { rm -rf "$copy" && cp -r "$data" "$copy" && rm -rf "$copy/Documents/CorePacks"
      (cd "$copy/Data" && eval "${cases[i]}")
      expect_reported "$copy" "${cases[i]}" "${cases[i + 1]}" "$work/$i.failed"
      rm -rf "$copy" "$copy.check"; } &
  done
  wait
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    if [ -e "$work/$i.failed" ]; then cat "$work/$i.failed"; failed=1; fi
  done
}
