#!/usr/bin/env bash
# The play flow's walk (content/scripts/play-flow.ui) as a new user clicks it, on a fresh copy
# of the data folder: tunelark --window --shell --mute --virtual-time --autoplay --seed 1. Its
# three result lines equal --headless's byte for byte; each screen's dump holds the texts the
# player reads (the pause menu's song, GUITAR, HARD; the song-over's and the statistics'
# score, accuracy and streak; the rock rank's sections and its song challenge), and each of
# those texts, drawn alone by the dump (`dump FILE texts`), lies at its frame in the screenshot;
# the song list's row of the song shows its stars (empty, then the perfect five) in the dump
# and at the row's star places on the screen; the percent sign sits after the accuracy; each
# button pressed stands at its nib frame with its image there (pressed_buttons.py); the store then holds the best result (5 stars
# at 100 %: the golden six), one quit, four songs started from quick play (not the restart)
# and time on the play screens (MenuIds 14 to 19). The pictures and dumps stay in ARTIFACTS.
set -uo pipefail
script=$3 artifacts=$4
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts"
fresh_store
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
import walk_checks
walk_checks.use(out)
placed, shown, ink = walk_checks.placed, walk_checks.shown, walk_checks.ink
stats_texts = {'score': '3,095', 'accuracy': '100', 'percentSign': '%', 'noteStreakLabel': '25',
         'instrumentLabel': 'GUITAR', 'difficultyLabel': 'HARD'}
rock_rank = ('PostGameSkillViewController', {'skill': 'Skill points', 'stats': 'Stats'},
             ['SKILL POINTS EARNED', 'SONG CHALLENGES', 'Open and Shut', 'GUITAR CHALLENGES'])
expected = {
    '02-song-list': ('SongSelectionViewController', {'instrumentLabel': 'GUITAR'}, []),
    '03-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings', 'currentSongArtist': 'The Tuning Forks'}, []),
    '05-pause': ('PauseViewController', {'songName': 'Open Strings', 'songArtist': 'The Tuning Forks',
                                         'instrument': 'GUITAR', 'difficulty': 'HARD'}, []),
    '06-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings'}, []),
    '07-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}, []),
    '08-skill-points': rock_rank,
    '08-skill-points-scrolled': ('PostGameSkillViewController', {'stats': 'Stats'}, ['GUITAR CHALLENGES', 'Medal Run']),
    '09-stats': ('PostGameStatsViewController', stats_texts, ['Open Strings']),
    '10-skill-points': rock_rank,
    '11-song-list': ('SongSelectionViewController', {'difficultyLabel': 'HARD'}, []),
    '13-song-over': ('SongOverViewController', {'scoreNumber': '3,095', 'accuracyNumber': '100'}, []),
    '15-song-list': ('SongSelectionViewController', {'difficultyLabel': 'HARD'}, []),
}
inked = {}
for name, (screen, labelled, texts) in expected.items():
    top, found, all_texts = shown(name)
    assert top == screen, '%s: the top screen is %s, not %s' % (name, top, screen)
    for label, text in labelled.items():
        assert found.get(label) == text, '%s: %s shows %r, not %r' % (name, label, found.get(label), text)
    for text in texts:
        assert text in all_texts, '%s: no view shows %r' % (name, text)
    # Each expected text where the screen shows it.
    views = placed(name)[1]
    for at, (node, frame, _) in enumerate(views):
        if node['text'] and (labelled.get(node['label']) == node['text'] or node['text'] in texts):
            inked[name, node['label'] or node['text']] = ink(name, views, at, repr(node['text']))
# The percent sign 3 points after the end of the centred accuracy (the ink's last column is a
# point inside the text's advance).
accuracy, percent = inked['09-stats', 'accuracy'], inked['09-stats', 'percentSign']
assert abs(percent[0] - (accuracy[0] + accuracy[2] + 3)) <= 2, \
    'the percent sign at x %d, the accuracy\'s text ends at %d' % (percent[0], accuracy[0] + accuracy[2])
# The song list's rows draw themselves: their dump's title, artist and stars; the text where
# the row draws it; the stars at the row's places: five empty at (190 + i (w + 2), 29) before
# any result, five perfect at (185 + i (w of the empty + 2), 24) after the golden five: 95 %
# of each star's opaque pixels match (+-8 a channel; a point off, under 60 % do).
def image_at(name, image, at):
    shot, pic = png_rows('%s/%s.png' % (out, name))[2], png_rows('%s/%s' % (interface, image))
    opaque = same = 0
    for y, row in enumerate(pic[2]):
        for x in range(pic[0]):
            if row[4 * x + 3] != 255:
                continue
            opaque += 1
            s = shot[at[1] + y][4 * (at[0] + x):4 * (at[0] + x) + 3]
            same += all(abs(s[k] - row[4 * x + k]) <= 8 for k in range(3))
    return pic[0], same, opaque
empty_width = png_rows('%s/Star_Empty.png' % interface)[0]
for name, rank in [('02-song-list', 0), ('11-song-list', 6), ('15-song-list', 6)]:
    views = placed(name)[1]
    rows = [at for at, (node, _, _) in enumerate(views) if node['class'] == 'SongSelectionCell'
            and node.get('shows', {}).get('title') == 'Open Strings']
    assert len(rows) == 1, '%s: %d rows of Open Strings' % (name, len(rows))
    row, frame, _ = views[rows[0]]
    assert row['shows'] == {'title': 'Open Strings', 'artist': 'The Tuning Forks', 'starRank': rank,
                            'golden': rank > 5}, '%s: the row shows %s' % (name, row['shows'])
    ink(name, views, next(at for at in range(rows[0], views[rows[0]][2])
                          if views[at][0]['class'] == 'HyperTableViewCellView'), 'the row')
    x = frame[0] + (185 if rank > 5 else 190)
    for i in range(5):
        star = 'Star_Fill_Perfect_Small.png' if rank > 5 else 'Star_Fill.png' if i < rank else 'Star_Empty.png'
        width, same, opaque = image_at(name, star, (int(x), int(frame[1] + (24 if rank > 5 else 29))))
        assert opaque and same >= 0.95 * opaque, '%s: star %d (%s): %d of %d pixels match' % (name, i, star, same, opaque)
        x += (empty_width if rank > 5 else width) + 2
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
# Each pressed button before its press: at its nib frame, its image there.
python3 "$here/pressed_buttons.py" "$artifacts" "$work/data/Data/Interface" || exit 1
echo "play walk: three result lines equal to --headless's, the screens' texts in the dumps and their glyphs on the screen, the song row's stars, the percent sign, the pressed buttons, the store's best result, one quit, counters and menu times"
