#!/usr/bin/env bash
# The rock-rank brag's two faults as a player meets them, in one run against zqserver (auth,
# lobby and the sign-in provider on 127.0.0.1, free ports; its control port) and
# zq-discovery-server: a fresh install connects, Profile -> Stats -> Guitar shows the brag
# button; the player signs in to the provider through the brag's setup question. The provider
# then answers every request 500: the share shows "POPUP_shareFailed" and the button stays.
# Then the lobby stops (the shell goes offline): the share shows "POPUP_connectionLost" and the
# button stays.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$4"
fresh_store
key=0123456789abcdef0123456789abcdef
printf 'auth_port = 0\nlobby_port = 0\nprovider_port = 0\nprovider_app = %s\ncontrol_port = 0\n' "$key" > "$work/zq.conf"
start_servers control
provider=$(server provider) ctl=$(control_port)
prefs=$work/data/Library/Preferences
mkdir -p "$prefs" "$work/config" "$work/o"
{ printf 'vyx-defaults 1\n'; printf 's\tSocialApplicationKey\t%s\n' "$key"
  printf 's\tSocialProviderURL\thttp://%s\n' "$provider"; } > "$prefs/standard.defaults"
export XDG_CONFIG_HOME="$work/config"
sed -e "s#OUT/#$work/o/#" -e "s#CTL#$ctl#" "$here/share_faults.ui" > "$work/walk.ui"
run_timeout=240 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/walk.ui"
grep -qx 'online: OrbweaveConnected' "$work/out" || { echo "the shell did not connect"; cat "$work/out"; exit 1; }
sed -n '/stop lobby/,$p' "$work/out" | grep -qx 'online: OrbweaveOffline' ||
  { echo "the lobby's stop did not take the shell offline"; cat "$work/out"; exit 1; }
python3 - "$work/o" "$work/data/Data/Interface/en.lproj/Localizable.strings" <<'PY' || exit 1
import json, re, sys
out, strings = sys.argv[1:3]
text = open(strings).read()
def string(key):
    return re.search(r'^"%s" = "(.*)";$' % key, text, re.M).group(1)
def shown(name):
    found = []
    def walk(n, parent):
        if not n['hidden']:
            found.append((n, parent))
            for c in n.get('children', []):
                walk(c, n)
    walk(json.load(open('%s/%s.json' % (out, name)))['window'], None)
    return found
def texts(name):
    return [n['text'] for n, _ in shown(name) if n.get('text')]
def brag_button(name):
    # The bar's right item: the holder at (239, 0) and its button.
    return [n for n, p in shown(name) if p and p['frame'] == [239, 0, 81, 44] and n['frame'] == [20, 0, 44, 44]]
assert brag_button('online'), 'no brag button while online'
for name, key in (('share-failed', 'POPUP_shareFailed'), ('connection-lost', 'POPUP_connectionLost')):
    assert string(key) in texts(name), '%s: no "%s" in %s' % (name, key, texts(name))
for name in ('after-failed', 'after-lost'):
    assert brag_button(name), '%s: the brag button is gone' % name
    assert not [t for t in texts(name) if t in (string('POPUP_shareFailed'), string('POPUP_connectionLost'))], name
PY
