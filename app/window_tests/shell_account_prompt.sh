#!/usr/bin/env bash
# The account screen as a player meets it (nothing opens it: the UI script's open does) on a
# fresh install against zqserver (auth, lobby and the sign-in provider on 127.0.0.1, free
# ports) and zq-discovery-server: once connected the account is valid and the screen is the
# linking hub; Facebook → a name → Done runs the provider's sign-in (the shell's Yes/No
# pop-up), whose link token the register task carries; the lobby takes it and the row says
# "EDIT ACCOUNT" under the linked name.
# With "named" (a fifth argument) the account has a name of the player's first: a first run
# names it on the leaderboard name screen (the one way the game names an account; an account
# made outside cannot be handed to it, its password is sealed to the install), zqserver then
# holds that name and not the anonymous one; the account screen, in a second run on the same
# data folder, opens on the hub under that name.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3 named=${5-}
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$4"
fresh_store
key=0123456789abcdef0123456789abcdef
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\nprovider_port = 0\nprovider_app = %s\n' "$key" > "$work/zq.conf"
start_servers provider
provider=$(server provider)
prefs=$work/data/Library/Preferences
mkdir -p "$prefs" "$work/config"
{ printf 'vyx-defaults 1\n'; printf 's\tSocialApplicationKey\t%s\n' "$key"
  printf 's\tSocialProviderURL\thttp://%s\n' "$provider"; } > "$prefs/standard.defaults"
export XDG_CONFIG_HOME="$work/config"
sed "s#OUT/#$work/#" "$here/shell_account_prompt.ui" > "$work/account.ui"
if [ "$named" = named ]; then
  sed "s#OUT/#$work/#" "$here/shell_account_name.ui" > "$work/name.ui"
  run_timeout=240 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/name.ui"
  "$zqserver" ctl "$(control_port)" accounts > "$work/accounts"
  [ "$(cat "$work/accounts")" = Named_Rocker ] || { echo "zqserver's accounts are not the new name alone:"; cat "$work/accounts"; exit 1; }
  # The second run meets no first-run welcome.
  sed -i '/^wait label No /d; /^tap No$/d' "$work/account.ui"
fi
run_timeout=240 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/account.ui"
grep -qx 'online: OrbweaveConnected' "$work/out" || { echo "the shell did not connect"; cat "$work/out"; exit 1; }
python3 - "$work/hub.json" "$work/linked.json" "$named" <<'PY' || exit 1
import json, sys
def texts(node, out):
    if node.get('text'):
        out.append(node['text'])
    for child in node.get('children', []):
        texts(child, out)
    return out
hub = json.load(open(sys.argv[1]))
assert hub['stack'][-1] == 'AccountNamePromptViewController', hub['stack']
before = texts(hub['window'], [])
assert 'EDIT ACCOUNT' not in before, before
if sys.argv[3] == 'named':
    assert 'Named_Rocker' in before, 'the hub is not under the name: %s' % before
linked = texts(json.load(open(sys.argv[2]))['window'], [])
assert 'EDIT ACCOUNT' in linked and 'player@example.com' in linked, linked
PY
echo "shell account prompt${named:+ ($named)}: ok"
