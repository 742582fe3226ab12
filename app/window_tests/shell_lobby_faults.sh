#!/usr/bin/env bash
# The lobby stopped under the online screens as a player meets it, against zqserver (auth,
# lobby, the build's publisher folder and the store stand-in on 127.0.0.1, free ports; its
# control port stops and starts the lobby from the UI script) and zq-discovery-server:
# - under an artist's details: the lost-connection pop-up, its OK back on the store front, then
#   the sign-out notice, and the store front reads "Offline"; with the lobby back it is ready,
#   and the run ends on the artist's details (its screens let their catalogue records go before
#   the game ends);
# - in a second run, under the leaderboards: the sign-out notice; a board opened then keeps its
#   spinner and back leaves it; with the lobby started again the board reads once more.
# The game does not go back online by itself when the lobby returns (its login monitor waits
# for the network or the window to go away once): the walk minimises and restores the window,
# as a player would, and the connection comes back.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3 zqcli=$4
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$5"
fresh_store
cp -r "$5/Publisher" "$work/content" || exit 1
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\ntitle_values = true\ncontent_dir = %s\n' "$work/content" > "$work/zq.conf"
start_servers control
ctl=$(control_port) auth=$(server auth) lobby=$(server lobby)
# Three rivals on the guitar rock-rank board (1), the board's rows.
for i in 1 2 3; do
  name=rival0$i
  echo secret-"$name" | "$zqcli" --auth "$auth" --lobby "$lobby" create "$name" > /dev/null &&
    echo secret-"$name" | "$zqcli" --auth "$auth" --lobby "$lobby" stats write "$name" 1 $((1000000 - 1000 * i)) > /dev/null ||
    { echo "zqcli could not seed $name"; exit 1; }
done
mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config"
for part in store boards; do
  sed "s#OUT/#$work/#; s#CTL#$ctl#" "$here/shell_lobby_faults_$part.ui" > "$work/$part.ui"
done
run_timeout=120 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/store.ui"
run_timeout=120 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/boards.ui"
[ "$(grep -cx 'online: OrbweaveConnected' "$work/out")" -ge 3 ] ||
  { echo "the second run did not connect three times"; cat "$work/out"; exit 1; }
python3 - "$work" "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from walk_checks import placed, shown, use
use(sys.argv[1])
SIGNED_OUT = 'You have been signed out because your account was used on another device.'
def board(name):
    tree, views = placed(name)
    assert tree['stack'][-1] == 'LeaderBoardViewController', tree['stack']
    names = [n.get('text') for n, _, _ in views if n['class'] == 'Label' and n.get('tag') == 1]
    spinning = [n for n, _, _ in views if n['class'] == 'ActivityIndicator']
    return names, spinning
names, spinning = board('board')
assert 'rival01' in names and 'rival03' in names and not spinning, names
assert SIGNED_OUT in shown('booted')[2], shown('booted')[2]
names, spinning = board('spinner')
assert spinning and not names, 'the spinner %s, rows %s while the lobby is stopped' % (bool(spinning), names)
assert shown('left')[0] == 'LeaderBoardViewerMainViewController', shown('left')[0]
names, spinning = board('again')
assert 'rival01' in names and 'rival03' in names and not spinning, names
def band(name):
    tree, views = placed(name)
    assert tree['stack'][-1] == 'FeaturedArtistDetailsViewController', tree['stack']
    return {n['text'] for n, _, _ in views if n['label'].endswith('BandLabel') and n.get('text')}
# The first featured row's artist (the rows' order follows what is new), the same both times.
first = band('details')
assert len(first) == 1 and first <= {'Tin Lanterns', 'Late Shift'}, first
assert band('details-again') == first, (band('details-again'), first)
screen, labels, texts = shown('lost')
assert screen == 'FeaturedArtistDetailsViewController', screen
assert "The connection to the game's service was lost." in texts and SIGNED_OUT not in texts, texts
screen, labels, texts = shown('notice')
assert screen == 'StoreViewController' and SIGNED_OUT in texts, (screen, texts)
screen, labels, texts = shown('offline')
assert screen == 'StoreViewController', screen
assert labels.get('offlineLoadingLabel') == 'Offline', labels
assert not any(t == 'OK' for t in texts), 'a pop-up is still shown'
screen, labels, texts = shown('ready')
assert screen == 'StoreViewController' and 'offlineLoadingLabel' not in labels, labels
PY
echo "shell lobby faults: ok"
