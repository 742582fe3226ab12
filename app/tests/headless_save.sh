#!/bin/bash
# tunelark --headless --save DIR: each completed song is kept in DIR's save store as the
# song-complete save keeps it, and a later run reads it back first: song 0 on guitar Expert
# twice and song 1 on bass Easy, then the dumped results hold the counts and bests of the
# three result lines. Usage: headless_save.sh TUNELARK DATA
tunelark=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  "$tunelark" --headless --data "$data" --autoplay --save "$work/save" "$@" 2> "$work/err" | tail -1 || true
}
r1=$(run songIndex=0 instrument=0)
r2=$(run songIndex=0 instrument=0)
r3=$(run songIndex=1 instrument=1 --difficulty 0)
for r in "$r1" "$r2" "$r3"; do
  echo "$r" | grep -q '"completed":true' || { echo "a song did not complete: $r"; cat "$work/err"; exit 1; }
done
"$tunelark" savestore dump "$work/save" > "$work/dump" || { echo "no store to dump"; exit 1; }
python3 - "$work/dump" "$r1" "$r2" "$r3" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
results = [json.loads(a) for a in sys.argv[2:5]]
def persistent(song, instrument, difficulty):
    found = [r for r in rows if r.get("entity") == "PersistentSongData" and r["songRefName"] == song
             and r["instrument"] == instrument and r["difficulty"] == difficulty]
    assert len(found) == 1, (song, instrument, difficulty, found)
    return found[0]
problems = []
for group in ([results[0], results[1]], [results[2]]):
    first = group[0]
    p = persistent(first["song"], first["instrument"], first["difficulty"])
    want = {"timesCompleted": len(group), "score": max(g["score"] for g in group),
            "noteStreak": max(g["best_streak"] for g in group), "accuracy": max(g["accuracy"] for g in group)}
    for k, v in want.items():
        if p[k] != v:
            problems.append("%s %d/%d %s: %s, not %s" % (first["song"], first["instrument"], first["difficulty"], k, p[k], v))
stats = [r for r in rows if r.get("entity") == "PlayerStats"]
hit = sum(r["notes_hit"] for r in results)
if not stats or stats[0]["totalNotesHit"] != hit:
    problems.append("totalNotesHit %s, not %d" % (stats[0]["totalNotesHit"] if stats else None, hit))
if problems:
    print("\n".join(problems)); sys.exit(1)
print("headless save: ok")
PY
