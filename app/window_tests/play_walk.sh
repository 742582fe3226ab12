#!/usr/bin/env bash
# The play flow's walk (content/scripts/play-flow.ui) as a new user clicks it, on a fresh copy
# of the data folder: tunelark --window --shell --mute --virtual-time --autoplay --seed 1. Its
# three result lines equal --headless's byte for byte; each screen's dump holds the texts the
# player reads (the pause menu's song, GUITAR, HARD; the song-over's and the statistics'
# score, accuracy and streak); the store then holds the best result (5 stars at 100 %: the
# golden six), four songs started from quick play (not the restart) and time on the play
# screens. The pictures and dumps stay in ARTIFACTS.
set -uo pipefail
tunelark=$1 data=$2 script=$3 artifacts=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$artifacts"
mkdir -p "$artifacts"
cp -r "$data" "$work/data" || exit 1
rm -rf "$work/data/Documents"/* "$work/data/Library"/*
"$tunelark" --headless --data "$work/data" --autoplay songIndex=0 instrument=0 --difficulty 2 > "$work/headless.out" \
  || { echo "the headless run failed"; exit 1; }
expected=$(tail -n 1 "$work/headless.out")
sed "s#OUT/#$artifacts/#" "$script" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --autoplay --seed 1 \
  --data "$work/data" --ui-script "$work/walk.ui" > "$artifacts/out.txt" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "the walk: exit $status, not 0"; cat "$work/err"; tail -5 "$artifacts/out.txt";
  cp "$work"/walk.ui.failure.* "$artifacts/" 2>/dev/null; exit 1; }
lines=$(grep -c '^{"song":' "$artifacts/out.txt")
[ "$lines" -eq 3 ] || { echo "$lines result lines, not 3"; exit 1; }
while read -r line; do
  [ "$line" = "$expected" ] || { printf 'a result line differs from --headless:\n%s\n%s\n' "$line" "$expected"; exit 1; }
done < <(grep '^{"song":' "$artifacts/out.txt")
"$tunelark" savestore dump "$work/data" > "$artifacts/store.jsonl" || { echo "no store dump"; exit 1; }
python3 - "$artifacts" <<'PY' || exit 1
import json, sys
out = sys.argv[1]
def shown(name):
    tree = json.load(open('%s/%s.json' % (out, name)))
    found = {}
    def walk(node):
        if node['hidden']:
            return
        if node.get('text'):
            found[node['label']] = node['text']
        for child in node['children']:
            walk(child)
    walk(tree['window'])
    return tree['stack'][-1], found
expected = {
    '02-song-list': ('SongSelectionViewController', {'instrumentLabel': 'GUITAR'}),
    '03-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings', 'currentSongArtist': 'The Tuning Forks'}),
    '05-pause': ('PauseViewController', {'songName': 'Open Strings', 'songArtist': 'The Tuning Forks',
                                         'instrument': 'GUITAR', 'difficulty': 'HARD'}),
    '06-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings'}),
    '07-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}),
    '08-song-list': ('SongSelectionViewController', {'difficultyLabel': 'HARD'}),
    '10-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}),
    '11-stats': ('PostGameStatsViewController', {'score': '3,095', 'accuracy': '100', 'percentSign': '%',
                                                  'noteStreakLabel': '25', 'instrumentLabel': 'GUITAR',
                                                  'difficultyLabel': 'HARD'}),
}
for name, (screen, texts) in expected.items():
    top, found = shown(name)
    assert top == screen, '%s: the top screen is %s, not %s' % (name, top, screen)
    for label, text in texts.items():
        assert found.get(label) == text, '%s: %s shows %r, not %r' % (name, label, found.get(label), text)
rows = [json.loads(l) for l in open(out + '/store.jsonl') if l.strip()]
best = [r for r in rows if r['entity'] == 'HighScoreData' and r['songRefName'] == 'Open Strings' and r['instrument'] == 0]
assert len(best) == 1 and best[0]['score'] == 3095 and best[0]['starRank'] == 6, 'best result: %s' % best
stats = [r for r in rows if r['entity'] == 'PlayerStats']
assert len(stats) == 1 and stats[0]['numSongsStartedFromQuickplay'] == 4, \
    'numSongsStartedFromQuickplay: %s' % stats[0].get('numSongsStartedFromQuickplay')
times = {r['menuID']: r['time'] for r in rows if r['entity'] == 'InMenuTime'}
for menu in (14, 15, 16, 17):
    assert times.get(menu, 0) > 0, 'no time on MenuId %d: %s' % (menu, times)
PY
echo "play walk: three result lines equal to --headless's, the screens' texts, the store's best result and counters"
