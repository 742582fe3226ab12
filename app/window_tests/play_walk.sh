#!/usr/bin/env bash
# The play flow's walk (content/scripts/play-flow.ui) as a new user clicks it, on a fresh copy
# of the data folder: tunelark --window --shell --mute --virtual-time --autoplay --seed 1. Its
# three result lines equal --headless's byte for byte; each screen's dump holds the texts the
# player reads (the pause menu's song, GUITAR, HARD; the song-over's and the statistics'
# score, accuracy and streak; the rock rank's sections and its song challenge); the store then
# holds the best result (5 stars at 100 %: the golden six), one quit, four songs started from
# quick play (not the restart) and time on the play screens (MenuIds 14 to 19). The pictures
# and dumps stay in ARTIFACTS.
set -uo pipefail
tunelark=$1 data=$2 script=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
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
python3 - "$artifacts" "$here" "$work/data/Data/Interface" <<'PY' || exit 1
import json, sys
out, here, interface = sys.argv[1:4]
sys.path.insert(0, here)
from png_rows import png_rows
def shown(name):
    tree = json.load(open('%s/%s.json' % (out, name)))
    found, texts = {}, []
    def walk(node):
        if node['hidden']:
            return
        if node.get('text'):
            found[node['label']] = node['text']
            texts.append(node['text'])
        for child in node['children']:
            walk(child)
    walk(tree['window'])
    return tree['stack'][-1], found, texts
stats_texts = {'score': '3,095', 'accuracy': '100', 'percentSign': '%', 'noteStreakLabel': '25',
         'instrumentLabel': 'GUITAR', 'difficultyLabel': 'HARD'}
rock_rank = ('PostGameSkillViewController', {'skill': 'Skill points', 'stats': 'Stats'},
             ['SKILL POINTS EARNED', 'SONG CHALLENGES', 'Open and Shut', 'GUITAR CHALLENGES', 'Medal Run'])
expected = {
    '02-song-list': ('SongSelectionViewController', {'instrumentLabel': 'GUITAR'}, []),
    '03-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings', 'currentSongArtist': 'The Tuning Forks'}, []),
    '05-pause': ('PauseViewController', {'songName': 'Open Strings', 'songArtist': 'The Tuning Forks',
                                         'instrument': 'GUITAR', 'difficulty': 'HARD'}, []),
    '06-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings'}, []),
    '07-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}, []),
    '08-skill-points': rock_rank,
    '09-stats': ('PostGameStatsViewController', stats_texts, ['Open Strings']),
    '10-skill-points': rock_rank,
    '11-song-list': ('SongSelectionViewController', {'difficultyLabel': 'HARD'}, []),
    '13-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}, []),
    '15-song-list': ('SongSelectionViewController', {'difficultyLabel': 'HARD'}, []),
}
for name, (screen, labelled, texts) in expected.items():
    top, found, all_texts = shown(name)
    assert top == screen, '%s: the top screen is %s, not %s' % (name, top, screen)
    for label, text in labelled.items():
        assert found.get(label) == text, '%s: %s shows %r, not %r' % (name, label, found.get(label), text)
    for text in texts:
        assert text in all_texts, '%s: no view shows %r' % (name, text)
# Each pressed bar button before its tap: at its nib frame (the 436-point screens' bar at
# y 44 + 390, the song-over's at 434 too) and its normal image drawn there (+-2 a channel) away
# from the title's rows, whose glyphs cover the image. The image's one-pixel rules come out
# blended (a few levels off), and a long title reaches past its rows: 85 % of those pixels
# must match.
for name, label, frame, image in [
        ('07-song-over', 'skill', [82, 434, 76, 42], 'PostGame_SkillPoints.png'),
        ('08-skill-points', 'stats', [162, 434, 76, 42], 'PostGame_Stats.png'),
        ('09-stats', 'skill', [82, 434, 76, 42], 'PostGame_SkillPoints.png'),
        ('10-skill-points', 'stats', [162, 434, 76, 42], 'PostGame_Stats.png'),
        ('13-song-over', 'next', [242, 434, 76, 42], 'PostGame_Next.png')]:
    tree = json.load(open('%s/%s.json' % (out, name)))
    frames = []
    def place(node, ox, oy):
        if node['hidden']:
            return
        x, y = ox + node['frame'][0], oy + node['frame'][1]
        if node['label'] == label and node['class'] == 'Button':
            frames.append([x, y] + node['frame'][2:])
        for child in node['children']:
            place(child, x, y)
    place(tree['window'], 0, 0)
    assert frames == [frame], '%s: %s at %s, not %s' % (name, label, frames, frame)
    shot, pic = png_rows('%s/%s.png' % (out, name))[2], png_rows('%s/%s' % (interface, image))[2]
    opaque = same = 0
    for y, row in enumerate(pic):
        for x in range(len(row) // 4):
            if row[4 * x + 3] != 255 or 10 <= y < 32:
                continue
            opaque += 1
            s = shot[frame[1] + y][4 * (frame[0] + x):4 * (frame[0] + x) + 3]
            same += all(abs(s[k] - row[4 * x + k]) <= 2 for k in range(3))
    assert opaque and same >= 0.85 * opaque, '%s: %s\'s image %s: %d of %d pixels match' % (name, label, image, same, opaque)
rows = [json.loads(l) for l in open(out + '/store.jsonl') if l.strip()]
best = [r for r in rows if r['entity'] == 'HighScoreData' and r['songRefName'] == 'Open Strings' and r['instrument'] == 0]
assert len(best) == 1 and best[0]['score'] == 3095 and best[0]['starRank'] == 6, 'best result: %s' % best
stats = [r for r in rows if r['entity'] == 'PlayerStats']
assert len(stats) == 1 and stats[0]['numSongsStartedFromQuickplay'] == 4, \
    'numSongsStartedFromQuickplay: %s' % stats[0].get('numSongsStartedFromQuickplay')
quits = [r for r in rows if r['entity'] == 'PersistentSongData' and r['timesQuit'] != 0]
assert [(r['songRefName'], r['instrument'], r['difficulty'], r['timesQuit']) for r in quits] == [('Open Strings', 0, 2, 1)], \
    'quits: %s' % quits
times = {r['menuID']: r['time'] for r in rows if r['entity'] == 'InMenuTime'}
for menu in (14, 15, 16, 17, 18, 19):
    assert times.get(menu, 0) > 0, 'no time on MenuId %d: %s' % (menu, times)
PY
echo "play walk: three result lines equal to --headless's, the screens' texts, the store's best result, one quit, counters and menu times"
