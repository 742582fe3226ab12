#!/usr/bin/env bash
# The main menu in tunelark --window --shell on a copy of the data folder with a fresh store:
# the first run shows the welcome prompt and Community offline the connect pop-up; the second
# run shows no prompt and the store counts two runs, holds the start-up statistics and the
# account's push-prompt state (asked once); no install key is made without a password.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
run() { # script-name
  sed "s#OUT/#$work/#" "$here/$1.ui" > "$work/$1.ui"
  XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/$1.ui" \
    > "$work/$1.out" 2> "$work/$1.err"
  local status=$?
  [ "$status" -eq 0 ] || { echo "$1: exit $status, not 0"; cat "$work/$1.err" "$work/$1.out"; exit 1; }
}
run menu_first_run
run menu_second_run
"$tunelark" savestore dump "$work/data" > "$work/store.jsonl" || { echo "no store dump"; exit 1; }
[ ! -e "$work/config/tunelark" ] || { echo "a key folder was made without a password"; ls -R "$work/config"; exit 1; }
python3 - "$work" <<'PY' || exit 1
import json, sys
work = sys.argv[1]
def tree(name):
    return json.load(open('%s/%s.json' % (work, name)))
def texts(node, out):
    if not node['hidden']:
        if node.get('text'):
            out.append(node['text'])
        for c in node.get('children', []):
            texts(c, out)
    return out
welcome, offline, second = tree('welcome'), tree('offline'), tree('second')
for t in (welcome, offline, second):
    assert t['stack'] == ['MainMenuViewController'], t['stack']
assert 'Welcome! Would you like to see how to play?' in texts(welcome['window'], []), 'no welcome prompt on the first run'
shown = texts(offline['window'], [])
assert 'Please try again once connected to the Tunelark servers.' in shown, 'no connect pop-up: %s' % shown
assert not any(s.startswith('Welcome!') for s in shown), 'No left the welcome prompt open'
assert not any(s.startswith('Welcome!') for s in texts(second['window'], [])), 'the welcome prompt came again'
rows = [json.loads(l) for l in open(work + '/store.jsonl') if l.strip()]
runs = [r for r in rows if 'gameRunCount' in json.dumps(r)]
assert any(r.get('gameRunCount') == 2 or r.get('attributes', {}).get('gameRunCount') == 2 for r in runs), \
    'gameRunCount is not 2: %s' % runs
def one(entity):
    found = [r for r in rows if r['entity'] == entity]
    assert len(found) == 1, '%d %s rows' % (len(found), entity)
    return found[0]
account, stats = one('AccountInfo'), one('PlayerStats')
assert account['pushNotificationPopupState'] == 1, 'the push prompt state is not 1: %s' % account
assert stats['deviceIdOne'] != 0 and stats['deviceIdTwo'] == 0, 'device ids: %s' % stats
assert stats['startDateAsIntervalSince1970'] > 0, 'no start date'
assert stats['firstAppMajorVersion'] >= 0 and stats['firstAppMajorVersion'] == stats['currentAppMajorVersion'], \
    'versions: %s' % stats
assert stats['totalTimesPlayingWithHeadphones'] == 0 and stats['pushNotificationsEnabled'] == 0
PY
echo "main menu: the welcome prompt on the first run only, the connect pop-up offline"
