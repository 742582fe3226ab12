#!/usr/bin/env bash
# The statistics walk (content/scripts/profile-stats.ui) on a fresh copy of the data folder:
# three --headless --save songs into its store first (song 0 on guitar Expert twice by
# auto-play, song 1 on bass Easy by a touch script that misses some notes), then the window's
# Profile -> Stats -> guitar, bass, general, the song list -> song 0's details. Every value of
# plays, best score, stars, accuracy, streak and notes hit that the screens' dumps show equals
# the one computed from the three result lines. The pictures and dumps stay in ARTIFACTS.
set -uo pipefail
script=$3 artifacts=$4
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts"
fresh_store
song() {
  "$tunelark" --headless --data "$work/data" --save "$work/data" "$@" 2> "$work/err" | tail -n 1 >> "$artifacts/results.jsonl" \
    || { echo "a --headless --save run failed"; cat "$work/err"; exit 1; }
}
song --autoplay songIndex=0 instrument=0
song --autoplay songIndex=0 instrument=0
song --script "$here/song1_bass_easy.touch" songIndex=1 instrument=1 --difficulty 0
sed "s#OUT/#$artifacts/#" "$script" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui"
python3 - "$artifacts" <<'PY' || exit 1
import glob, json, os, sys
out = sys.argv[1]
results = [json.loads(l) for l in open(out + '/results.jsonl')]
assert len(results) == 3 and all(r['completed'] for r in results), results
INSTRUMENTS, DIFFICULTIES = ['Guitar', 'Bass'], ['Easy', 'Medium', 'Hard', 'Expert']
def rank(r):  # a song's stars as the store keeps them: the perfect five (100 %) are a six
    return 6 if r['whole_stars'] == 5 and r['accuracy'] == 100 else r['whole_stars']
def best(rs, key):
    return max((key(r) for r in rs), default=0)
def of(song=None, instrument=None, difficulty=None):
    return [r for r in results if song in (None, r['song']) and instrument in (None, r['instrument'])
            and difficulty in (None, r['difficulty'])]
def stars(rs):  # a song's stars over its difficulties, five at most each
    return sum(min(5, best(of(r0['song'], r0['instrument'], d), rank)) for r0 in rs[:1] for d in range(4)) if rs else 0
def cells(name):
    rows = {}
    for f in sorted(glob.glob('%s/%s-*.json' % (out, name))):
        def walk(n):
            if n['hidden']:
                return
            if n['class'] == 'StatsDetailsCell' and 'shows' in n:
                s = n['shows']
                rows[s['title']] = s.get('value', s.get('starRank'))
            for c in n.get('children', []):
                walk(c)
        walk(json.load(open(f))['window'])
    assert rows, '%s: no rows dumped' % name
    return rows
problems = []
def check(screen, rows, title, want):
    if title not in rows:
        problems.append('%s: no row %r (rows: %s)' % (screen, title, sorted(rows)))
    elif rows[title] != want:
        problems.append('%s: %r shows %r, not %r' % (screen, title, rows[title], want))
songs = sorted({r['song'] for r in results})
# The instrument screens.
for i, name in enumerate(['guitar', 'bass']):
    rows, mine = cells(name), of(instrument=i)
    played = sorted({r['song'] for r in mine})
    check(name, rows, 'Songs Played', str(len(mine)))
    check(name, rows, 'Different Songs Played', str(len(played)))
    check(name, rows, 'Best Scores Together', str(sum(best(of(s, i), lambda r: r['score']) for s in played)))
    check(name, rows, 'Stars Earned', str(sum(stars(of(s, i)) for s in played)))
    check(name, rows, 'Notes Hit', str(sum(r['notes_hit'] for r in mine)))
    for d, difficulty in enumerate(DIFFICULTIES):
        at = of(instrument=i, difficulty=d)
        check(name, rows, 'Songs Played on ' + difficulty, str(len(at)))
        ranks = [min(5, best(of(s, i, d), rank)) for s in sorted({r['song'] for r in at})]
        check(name, rows, 'Average Stars on ' + difficulty, '%.1f' % (sum(ranks) / len(ranks) if ranks else 0))
# The general statistics.
rows = cells('general')
check('general', rows, 'Songs Started', str(len(results)))
check('general', rows, 'Songs Played to the End', str(len(results)))
hit, missed = sum(r['notes_hit'] for r in results), sum(r['notes_missed'] for r in results)
check('general', rows, 'Notes Hit', '%.2f%%' % (100.0 * hit / (hit + missed)))
# The career totals.
career = {}
def labels(n):
    if not n['hidden']:
        if n.get('text') is not None:
            career[n['label']] = n['text']
        for c in n.get('children', []):
            labels(c)
labels(json.load(open(out + '/career.json'))['window'])
check('career', career, 'songsCompleted', str(len(results)))
check('career', career, 'totalNotesHit', str(hit))
# The song list: each row's stars on the instrument and difficulty the last song was played on.
last = results[-1]
listed = {}
def list_rows(n):
    if not n['hidden']:
        if n['class'] == 'SongSelectionCell' and 'shows' in n:
            listed[n['shows']['title']] = n['shows']['starRank']
        for c in n.get('children', []):
            list_rows(c)
list_rows(json.load(open(out + '/songs.json'))['window'])
for s in songs:
    check('song list', listed, s, best(of(s, last['instrument'], last['difficulty']), rank))
# Song 0's details.
rows, song0 = cells('details'), results[0]['song']
plays = {i: of(song0, i) for i in range(2)}
check('details', rows, 'Total Play Count', str(len(of(song0))))
for i, instrument in enumerate(INSTRUMENTS):
    check('details', rows, 'Best %s Score' % instrument, str(best(plays[i], lambda r: r['score'])))
    check('details', rows, '%s Play Count' % instrument, str(len(plays[i])))
    check('details', rows, 'Total %s Rank' % instrument, '%d/20' % stars(plays[i]))
    for d, difficulty in enumerate(DIFFICULTIES):
        at, what = of(song0, i, d), '%s %s' % (difficulty, instrument)
        check('details', rows, what + ' Play Count', str(len(at)))
        check('details', rows, 'Best %s Score' % what, str(best(at, lambda r: r['score'])))
        check('details', rows, 'Best %s Ranking' % what, best(at, rank))
        check('details', rows, 'Best %s Accuracy' % what, str(best(at, lambda r: r['accuracy'])))
        check('details', rows, 'Best %s Streak' % what, str(best(at, lambda r: r['best_streak'])))
if problems:
    print('\n'.join(problems))
    sys.exit(1)
PY
