#!/usr/bin/env bash
# The challenge screens' walk as a new user clicks it, on a fresh copy of the data folder:
# tunelark --window --shell --mute --virtual-time --autoplay --seed 1 over SCRIPT (steps 1 to
# 4, saved at its quit), then over SUGGESTION (step 5, a second run over that store). Its
# result line equals --headless's (Open Strings, guitar, Hard); each screen's dump holds the
# texts the player reads, each drawn alone at its frame on the screen (walk_checks); the Duro
# Ruredo shows the sentence `tunelark savestore suggest` gets from the service with Random(1)
# over the saved store, and Go opens what it names; the store then holds both completions and
# the viewer's one start. Pictures stay in ARTIFACTS.
set -uo pipefail
script=$3 suggestion=$4 artifacts=$5
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts"
fresh_store
"$tunelark" --headless --data "$work/data" --autoplay songIndex=0 instrument=0 --difficulty 2 > "$work/headless.out" \
  || { echo "the headless run failed"; exit 1; }
expected=$(tail -n 1 "$work/headless.out")
fresh_store
# walk UI OUT: one seeded run over the copy, its output in ARTIFACTS/OUT.
walk() {
  XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --autoplay --seed 1 \
    --data "$work/data" --ui-script "$1" > "$artifacts/$2" 2> "$work/err"
  local status=$?
  [ "$status" -eq 0 ] || { echo "the walk ($1): exit $status, not 0"; cat "$work/err"; tail -5 "$artifacts/$2";
    cp "$1".failure.* "$artifacts/" 2>/dev/null; exit 1; }
}
sed "s#OUT/#$artifacts/#" "$script" > "$work/walk.ui"
walk "$work/walk.ui" out.txt
lines=$(grep '^{"song":' "$artifacts/out.txt")
[ "$lines" = "$expected" ] || { printf 'the result lines differ from --headless:\n%s\n%s\n' "$lines" "$expected"; exit 1; }
# What the Duro Ruredo will say over the saved store, and so which of Go's roads step 5 takes.
"$tunelark" savestore suggest "$work/data" --seed 1 > "$artifacts/suggestion.txt" || { echo "no suggestion answer"; exit 1; }
cat "$artifacts/suggestion.txt"
road=store
grep -q '^go: the details of ' "$artifacts/suggestion.txt" && road=details
sed "s#OUT/#$artifacts/#" "$suggestion" | grep -v "# $([ $road = store ] && echo details || echo store)\$" > "$work/suggestion.ui"
walk "$work/suggestion.ui" out-suggestion.txt
"$tunelark" savestore dump "$work/data" > "$artifacts/store.jsonl" || { echo "no store dump"; exit 1; }
python3 - "$artifacts" "$here" <<'PY' || exit 1
import json, sys
out, here = sys.argv[1:3]
sys.path.insert(0, here)
import walk_checks as w
w.use(out)
# The helper's answer: "sentence: TEXT" (or "(none: ...)") and "go: the details of NAME" or "go: the store".
said = dict(l.rstrip('\n').split(': ', 1) for l in open(out + '/suggestion.txt') if ': ' in l)
sentence = None if said['sentence'].startswith('(none') else said['sentence']
suggested = said['go'][len('the details of '):] if said['go'].startswith('the details of ') else None
def sticky(name):
    return {n['label']: n['shows']['stickyEnabled'] for n, _, _ in w.placed(name)[1] if 'stickyEnabled' in n.get('shows', {})}
# (screen, labelled texts, other texts): every text also inked at its frame.
expected = {
    '01-viewer': ('ChallengeViewerMainViewController', {'challengeRatioLabel': '0/7'}, ['Songs', '0/3', 'Guitar', '0/3', 'Bass', '0/1']),
    '02-songs': ('ChallengeViewerSongListViewController', {'challengeRatioLabel': '0/3'}, ['Open Strings', 'SONG CHALLENGES']),
    '03-open-strings': ('ChallengeListViewController', {'challengeRatioLabel': '0/2'}, []),
    '04-details': ('ChallengeDetailsViewController', {'challengeName': 'Open and Shut', 'errorLabel': 'ERROR: No Leader Board'}, ['CRITERIA']),
    '05-set-up': ('GameSettingViewController', {'currentSong': 'Open Strings'}, []),
    '07-details': ('ChallengeDetailsViewController', {'challengeName': 'Open and Shut'}, ['COMPLETE']),
    '08-open-strings': ('ChallengeListViewController', {'challengeRatioLabel': '1/2'}, []),
    '09-viewer': ('ChallengeViewerMainViewController', {'challengeRatioLabel': '2/7'}, ['Songs', '1/3', 'Guitar', '1/3']),
    '10-guitar': ('ChallengeListViewController', {'challengeRatioLabel': '1/3'}, []),
    '11-medal-run': ('ChallengeDetailsViewController', {'challengeName': 'Medal Run'},
                     ['NEXT', 'Earn 5 stars on any song on guitar on expert.', 'COMPLETE', 'BRONZE']),
    '12-rewards': ('ChallengeDetailsViewController', {}, ['BRONZE', 'SILVER', 'GOLD']),
    '13-bass': ('ChallengeListViewController', {'challengeRatioLabel': '0/1'}, []),
    '14-two-songs': ('SongSelectionViewController', {'songCountLabel': '2'}, []),
    # Step 5, the second run: the viewer as the first left it; the Duro Ruredo with the helper's
    # sentence (the nib's own text when the service has none); what Go opened; the viewer again.
    '15-viewer': ('ChallengeViewerMainViewController', {'challengeRatioLabel': '2/7'}, ['Songs', '1/3', 'Guitar', '1/3']),
    '16-duro-ruredo': ('ChallengeSuggestionViewController', {'challengeSuggestionText': sentence or 'The mists are silent today.'},
                       ['Go', 'Not Now']),
    '18-viewer': ('ChallengeViewerMainViewController', {'challengeRatioLabel': '2/7'}, ['Songs', '1/3', 'Guitar', '1/3']),
}
if suggested:
    expected['17-details'] = ('ChallengeDetailsViewController', {'challengeName': suggested}, ['CRITERIA'])
for name, (screen, labelled, texts) in expected.items():
    top, found, all_texts = w.shown(name)
    assert top == screen, '%s: the top screen is %s, not %s' % (name, top, screen)
    for label, text in labelled.items():
        assert found.get(label) == text, '%s: %s shows %r, not %r' % (name, label, found.get(label), text)
    for text in texts:
        assert text in all_texts, '%s: no view shows %r' % (name, text)
    # The reward page scrolls its own content (the dump has no scroll offset): its texts are
    # checked in the dump only.
    views = w.placed(name)[1] if name != '12-rewards' else []
    for at, (node, frame, _) in enumerate(views):
        if node['text'] and node.get('alone') and (labelled.get(node['label']) == node['text'] or node['text'] in texts):
            w.ink(name, views, at, repr(node['text']))
# The set-up from Open and Shut: Hard only.
assert {k: v for k, v in sticky('05-set-up').items() if k in ('easy', 'medium', 'hard', 'expert')} == \
    {'easy': False, 'medium': False, 'hard': True, 'expert': False}, '05-set-up: %s' % sticky('05-set-up')
def node(name, label):
    return next(n for n, _, _ in w.placed(name)[1] if n['label'] == label)
assert node('04-details', 'play')['enabled'] and not node('07-details', 'play')['enabled'], 'play after the completion'
assert any(n['label'] == 'bronze' for n, _, _ in w.placed('11-medal-run')[1]), 'Medal Run shows no bronze'
songs = sorted(n['shows']['title'] for n, _, _ in w.placed('14-two-songs')[1] if n['class'] == 'SongSelectionCell')
assert songs == ['Fret Runner', 'Midnight Strum'], '14-two-songs: %s' % songs
# Go: the suggested challenge's details over the Duro Ruredo, play on; or the store's road,
# which logs its missing screen and stays.
if suggested:
    assert w.placed('17-details')[0]['stack'][-2:] == ['ChallengeSuggestionViewController', 'ChallengeDetailsViewController'], \
        '17-details: %s' % w.placed('17-details')[0]['stack']
    assert node('17-details', 'play')['enabled'], '17-details: play is off'
else:
    log = open(out + '/out-suggestion.txt').read()
    assert 'ERROR:(ChallengeSuggestionViewController) no class StoreViewController' in log, 'Go took no store road'
# Back: the viewer under the Duro Ruredo (skipped), every view of it where it stood before the
# crystal ball slid them out.
assert w.placed('18-viewer')[0]['stack'] == ['MainMenuViewController', 'ChallengeViewerMainViewController'], \
    '18-viewer: %s' % w.placed('18-viewer')[0]['stack']
def frames(name):
    return {n['label']: f for n, f, _ in w.placed(name)[1] if n['label']}
before, after = frames('15-viewer'), frames('18-viewer')
for label in ('duroRuredoView', 'belowView', 'challengeRatioLabel', 'crystalBall'):
    assert after.get(label) == before.get(label), '18-viewer: %s at %s, not %s' % (label, after.get(label), before.get(label))
rows = [json.loads(l) for l in open(out + '/store.jsonl') if l.strip()]
# Both completions: a challenge's record opens with its done flag.
done = {r['challengeRefName']: r['data'][:2] == '01' for r in rows if r['entity'] == 'ChallengeData'}
for name, want in [('Localizable.ch_first_name', True), ('Localizable.ch_medal_bronze_name', True),
                   ('Localizable.ch_medal_silver_name', False), ('Localizable.ch_step_name', False),
                   ('Localizable.ch_night_name', False)]:
    assert done.get(name) == want, '%s: done %s, not %s' % (name, done.get(name), want)
stats = [r for r in rows if r['entity'] == 'PlayerStats']
assert len(stats) == 1 and stats[0]['totalChallengesStartedFromChallengeViewer'] == 1 \
    and stats[0]['numSongsStartedFromChallengeViewer'] == 1 and stats[0]['totalChallengesStartedFromDuroRuredo'] == 0, \
    'the starts: %s' % {k: v for k, v in stats[0].items() if 'Challenge' in k}
PY
echo "challenges walk: the result line equal to --headless's, the screens' texts in the dumps and their glyphs on the screen, the set-up's Hard only, the Duro Ruredo's sentence and Go as the helper says, the viewer slid back, the completions"
