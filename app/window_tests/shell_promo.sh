#!/usr/bin/env bash
# The promotion screen in tunelark --window --shell against promo_test_server on 127.0.0.1,
# on a copy of the data folder whose Settings.strings names the server:
#   link      the picture with its link, a tap, the browser on top (over the main menu), back;
#   dont_ask  don't-ask and close, then a second launch goes straight on (the link stored);
#   stalled   a picture that stalls: the logo stays, then the main menu after the 3 s time-out.
# Until the main menu's class is built, its hand-over logs "no class MainMenuViewController"
# and the screen before it stays; the checks take either.
set -uo pipefail
mode=$1 tunelark=$2 server=$3 data=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=
finish() {
  # The server ends when its standard input (the held pipe) closes.
  exec 3>&-
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null
  [ -n "${PROMO_KEEP:-}" ] && cp -r "$work" "$PROMO_KEEP"
  rm -rf "$work"
}
trap finish EXIT
cp -r "$data" "$work/app"
rm -rf "$work/app/Documents"/* "$work/app/Library"/*
extra=()
[ "$mode" = stalled ] && extra=(--stall)
mkfifo "$work/hold"
"$server" "${extra[@]}" < "$work/hold" > "$work/server.out" 2>&1 &
server_pid=$!
exec 3> "$work/hold"
for _ in $(seq 100); do grep -q '^READY ' "$work/server.out" && break; sleep 0.05; done
port=$(awk '/^READY/ {print $2}' "$work/server.out")
[ -n "$port" ] || { echo "promo_test_server did not start"; cat "$work/server.out"; exit 1; }
printf '"PromotionServer" = "http://127.0.0.1:%s";\n' "$port" > "$work/app/Data/Interface/Settings.strings"

run() { # script-name [LAUNCH...]
  local script=$1; shift
  sed "s#OUT/#$work/#" "$here/$script.ui" > "$work/$script.ui"
  "$tunelark" --window --shell --mute --data "$work/app" --ui-script "$work/$script.ui" "$@" \
    > "$work/$script.out" 2> "$work/$script.err"
  local status=$?
  cat "$work/$script.err"
  [ "$status" -eq 0 ] || { echo "$script: exit $status, not 0"; cat "$work/$script.out"; exit 1; }
}

case $mode in
  link) run promo_link "tunelark://song=Night%20bus,artist=Copper" ;;
  dont_ask) run promo_dont_ask; run promo_again
            "$tunelark" savestore dump "$work/app" > "$work/store.jsonl" || { echo "no store dump"; exit 1; } ;;
  stalled) run promo_stalled ;;
  *) echo "no mode $mode (link, dont_ask, stalled)"; exit 2 ;;
esac

python3 - "$mode" "$work" "$here" "$port" <<'PY' || exit 1
import glob, json, sys
mode, work, here, port = sys.argv[1:5]
sys.path.insert(0, here)
from png_rows import png_rows
link = 'http://127.0.0.1:%s/promo.html' % port

def tree(name):
    return json.load(open(work + '/' + name + '.json'))

def find(node, cls):
    found = [node] if node['class'] == cls else []
    for child in node['children']:
        found += find(child, cls)
    return found

def log(script):
    return open(work + '/' + script + '.out').read()

def no_menu(script):
    return 'ERROR:(PromotionViewController) no class MainMenuViewController' in log(script)

def mean_rgb(name, top, bottom):
    width, height, rows = png_rows(work + '/' + name + '.png')
    sums, count = [0, 0, 0], 0
    for line in rows[top:bottom]:
        for i in range(0, width * 4, 4):
            for k in range(3):
                sums[k] += line[i + k]
            count += 1
    return [s / count for s in sums]

def on_menu(t, script, before):
    # The main menu alone, or (until it is built) the screen before it, logged once.
    if no_menu(script):
        assert log(script).count('no class MainMenuViewController') == 1, script + ': hand-over tried twice'
        assert t['stack'] == before, '%s: stack %s' % (script, t['stack'])
    else:
        assert t['stack'] == ['MainMenuViewController'], '%s: stack %s' % (script, t['stack'])

def promo_shown(t):
    pictures = find(t['window'], 'VQEncodedURLImageView')
    assert len(pictures) == 1, 'not one promotion picture'
    assert pictures[0]['frame'] == [0, 0, 320, 400], pictures[0]['frame']
    logo = [v for v in find(t['window'], 'ImageView') if v['frame'] == [0, 0, 320, 480]]
    assert logo and logo[0]['hidden'], 'the logo still shows over the promotion'

if mode == 'link':
    t = tree('promo')
    assert t['stack'] == ['PromotionViewController'], t['stack']
    promo_shown(t)
    # The picture's band is blue-violet, not the logo's colours.
    picture = mean_rgb('promo', 20, 380)
    assert picture[2] > picture[1] + 40, 'the picture is not shown: %s' % picture
    b = tree('browser')
    expected = ['WebBrowserViewController'] if no_menu('promo_link') else ['MainMenuViewController', 'WebBrowserViewController']
    assert b['stack'] == expected, b['stack']
    assert find(b['window'], 'WebView'), 'no web view'
    page = mean_rgb('browser', 60, 400)
    assert min(page) > 170, 'the page is not drawn: %s' % page
    back = tree('back')
    if no_menu('promo_link'):
        on_menu(back, 'promo_link', ['WebBrowserViewController'])
    else:
        # The link's song is not installed: the main menu goes on to the store front.
        assert back['stack'] == ['MainMenuViewController', 'StoreViewController'], 'promo_link: stack %s' % back['stack']
    print('picture', picture, 'page', page)
elif mode == 'dont_ask':
    promo_shown(tree('asked'))
    on_menu(tree('closed'), 'promo_dont_ask', ['PromotionViewController'])
    again = tree('again')
    assert not find(again['window'], 'VQEncodedURLImageView'), 'a declined promotion is shown again'
    on_menu(again, 'promo_again', ['PromotionViewController'])
    rows = [json.loads(l) for l in open(work + '/store.jsonl') if l.strip()]
    promos = [r for r in rows if r.get('entity') == 'PromoURL']
    assert any(link in json.dumps(r) for r in promos), 'the link is not stored: %s' % promos
    assert len(promos) == 1, 'the link is stored %d times' % len(promos)
elif mode == 'stalled':
    early = tree('early')
    assert early['stack'] == ['PromotionViewController'], early['stack']
    assert not find(early['window'], 'VQEncodedURLImageView'), 'a stalled picture is shown'
    spinner = find(early['window'], 'ActivityIndicator')
    assert spinner and not spinner[0]['hidden'], 'no spinner while the picture loads'
    on_menu(tree('late'), 'promo_stalled', ['PromotionViewController'])
PY
echo "promotion ($mode) as expected"
