#!/usr/bin/env bash
# The community walk as a new player clicks it, on a fresh (anonymous) install against zqserver
# (auth, lobby and the published sample content on 127.0.0.1, free ports) and
# zq-discovery-server: Community → Leaderboards → yes to the name question → a name → its
# success and back on the board menu, not asked again; zqserver's accounts then lack the
# anonymous one. The guitar rock ranks then read around the player (zqcli seeded 25 rivals, 12
# above and 13 below a new player's rank, so the player is 13th), the next ten, and a row's
# player profile.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3 zqcli=$4
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$5"
fresh_store
mkdir -p "$work/content"
cp "$5/Data/StoreInfo.kqx" "$5/Data/OfflineDemoMode/motd.txt" "$5/Documents/ContentPack0001.kqa" "$work/content/"
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\ntitle_values = true\ncontent_dir = %s\n' "$work/content" > "$work/zq.conf"
start_servers control
ctl=$(control_port) auth=$(server auth) lobby=$(server lobby)
# 25 rivals on the guitar rock-rank board (1): 12 above a new player's rank, 13 below it.
for i in $(seq 1 25); do
  name=$(printf 'rival%02d' "$i")
  rating=$(( i <= 12 ? 1000000 - 1000 * i : -1000 * i ))
  echo secret-"$name" | "$zqcli" --auth "$auth" --lobby "$lobby" create "$name" > /dev/null &&
    echo secret-"$name" | "$zqcli" --auth "$auth" --lobby "$lobby" stats write "$name" 1 "$rating" > /dev/null ||
    { echo "zqcli could not seed $name"; exit 1; }
done
"$zqserver" ctl "$ctl" accounts > "$work/accounts.before"
mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config"
sed "s#OUT/#$work/#" "$here/shell_community_boards.ui" > "$work/walk.ui"
run_timeout=300 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/walk.ui"
"$zqserver" ctl "$ctl" accounts > "$work/accounts.after"
grep -qx 'online: OrbweaveConnected' "$work/out" || { echo "the shell did not connect"; cat "$work/out"; exit 1; }
# The anonymous account the fresh install logged in with is gone; the new name's is there.
{ cat "$work/accounts.before"; echo RockStar_9; } | sort | diff - "$work/accounts.after" ||
  { echo "zqserver's accounts are not the rivals and the new name"; exit 1; }
python3 - "$work" <<'PY' || exit 1
import json, sys
def texts(node, out):
    if node.get('text'):
        out.append(node['text'])
    for child in node.get('children', []):
        texts(child, out)
    return out
question = json.load(open(sys.argv[1] + '/question.json'))
assert question['stack'][-1] == 'LeaderBoardViewerMainViewController', question['stack']
assert any(t.startswith('You need a name') for t in texts(question['window'], [])), 'no name question'
menu = json.load(open(sys.argv[1] + '/menu.json'))
assert menu['stack'][-1] == 'LeaderBoardViewerMainViewController', menu['stack']
assert not any(t.startswith('You need a name') for t in texts(menu['window'], [])), 'asked again'
def rows(name):
    tree = json.load(open(sys.argv[1] + '/' + name))
    shown = []
    def walk(node):
        if node.get('class') == 'Label' and node.get('tag') in (1, 2) and not node.get('hidden'):
            shown.append(node.get('text'))
        for child in node.get('children', []):
            walk(child)
    walk(tree['window'])
    # (name, rank) pairs of the rows shown
    return tree['stack'], {shown[i]: shown[i + 1] for i in range(0, len(shown) - 1, 2)}
stack, around = rows('around.json')
assert stack[-1] == 'LeaderBoardViewController', stack
assert around.get('RockStar_9') == '13', around
assert around.get('rival12') == '12' and around.get('rival13') == '14', around
assert 'rival07' not in around and 'rival01' not in around, around
stack, following = rows('next.json')
assert following.get('rival17') == '18', following
assert 'RockStar_9' not in following, following
profile = json.load(open(sys.argv[1] + '/profile.json'))
assert profile['stack'][-1] == 'PlayerProfileViewController', profile['stack']
assert 'rival19' in texts(profile['window'], []), 'the profile does not name rival19'
PY
echo "shell community boards: ok"
