#!/usr/bin/env bash
# Every file of the data folder and the content pack, damaged in a copy (cut short, then overwritten with noise):
# the check reports it (exit 1) and never crashes. A third argument goes before "check"
# ("content" for the engine tool's kq content check). The 2 x N checks run JOBS at a time
# (default: half the cores), each in a copy of its own. PER_GROUP=K (at least 2) damages only K
# files of each folder and kind, spread over its sorted list, first and last among them: the
# sanitizer trees' run, whose checks are several times slower, still reaches every reader.
set -u
tool=$1 data=$(cd "$2" && pwd) || exit 2
group=${3:-}
case $tool in */*) tool=$(realpath "$tool") ;; esac
jobs=${JOBS:-$(( ($(nproc) + 1) / 2 ))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Documents/CorePacks is the game's own start-up copy of its data (a run of the game on this
# folder makes it), not data the check reads.
cd "$data" && find Data Documents -path Documents/CorePacks -prune -o -type f \( -name '*.kqx' -o -name '*.kqz' -o -name '*.kqa' -o -name '*.png' -o -name '*.ogg' -o -name '*.wav' \) -print | sort > "$work/all"
if [ -n "${PER_GROUP:-}" ]; then
  [ "$PER_GROUP" -ge 2 ] 2>/dev/null || { echo "PER_GROUP must be a number of at least 2, not '$PER_GROUP'"; exit 2; }
  awk -v k="$PER_GROUP" '{
      group = $0; sub(/\/[^\/]*$/, "", group); kind = $0; sub(/.*\./, "", kind); group = group " " kind
      if (!(group in count)) order[++groups] = group
      files[group, ++count[group]] = $0 }
    END { for (g = 1; g <= groups; g++) { n = count[order[g]]
      if (n <= k) for (i = 1; i <= n; i++) print files[order[g], i]
      else for (j = 0; j < k; j++) print files[order[g], 1 + int(j * (n - 1) / (k - 1))] } }' \
    "$work/all" | sort > "$work/files"
  echo "$(wc -l < "$work/files") of $(wc -l < "$work/all") files damaged (PER_GROUP=$PER_GROUP)"
else
  mv "$work/all" "$work/files"
fi

# damage INDEX FILE KIND: one damaged copy checked; what went wrong goes to INDEX.failed.
damage() {
  local index=$1 file=$2 kind=$3 copy status size
  copy="$work/$index"
  cp -r "$data" "$copy"
  # As a run of the game leaves it: intact copies of the data in the core-pack folder.
  mkdir -p "$copy/Documents/CorePacks" && cp -r "$data/Data/." "$copy/Documents/CorePacks/"
  size=$(stat -c %s "$data/$file")
  if [ "$kind" = cut ]; then head -c $((size / 2)) "$data/$file" > "$copy/$file"
  else head -c "$size" /dev/urandom > "$copy/$file"; fi
  "$tool" $group check "$copy" > "$copy.out" 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -q "${file#Data/}" "$copy.out"; then
    { echo "$file ($kind): exit $status, not reported"; tail -3 "$copy.out"; } > "$work/$index.failed"
  fi
  rm -rf "$copy" "$copy.out"
}
export -f damage
export work data tool group

awk '{ printf "%d %s cut\n%d %s noise\n", 2 * NR, $0, 2 * NR + 1, $0 }' "$work/files" |
  xargs -P "$jobs" -L 1 bash -c 'damage "$0" "$1" "$2"'
failed=0
for report in $(cd "$work" && ls -- *.failed 2>/dev/null | sort -n); do
  cat "$work/$report"
  failed=1
done
[ -s "$work/files" ] || { echo "no data files under $data"; failed=1; }
exit $failed
