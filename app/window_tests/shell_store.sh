#!/usr/bin/env bash
# The store as a new player clicks it, against zqserver (auth, lobby, content server and the
# store stand-in, the build's publisher folder as its content) and zq-discovery-server, on a
# copy of the data folder holding the free pack 1 only. MODE:
#   walk     Store → Featured → the second artist → buy pack 2 → its progress → "Purchased" →
#            My Songs lists both packs → delete pack 1 → Quick Play lists pack 2's songs, not
#            pack 1's; pack 2 installed byte-equal to the published file, one finish in the
#            store's ledger.
#   damaged  the same buy with the pack's download damaged: "POPUP_failedToDownload", the card
#            still sells it, the installed packs as they were, nothing finished; the next start
#            without the fault installs the purchase by itself (one finish).
#   down     the store stand-in stopped: the front reads "Loading...", the artist buttons off,
#            back to the main menu.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3 mode=$5
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$4"
published=$data/Publisher
fresh_store
cp "$data/Documents/ContentPack0001.kqa" "$work/data/Documents/" || exit 1
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\ncontent_dir = %s\n' "$published" > "$work/zq.conf"
start_servers control
ctl=$(control_port)
mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config"
# walk UI...: the UI scripts named, one after another, as $work/walk.ui, then one run on it.
walk() {
  local part
  for part in "$@"; do sed "s#OUT/#$work/#" "$here/shell_store_$part.ui"; done > "$work/walk.ui"
  run_timeout=300 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/walk.ui"
}
ledger() { "$zqserver" ctl "$ctl" store ledger; }
# same FILE: the installed FILE is the published one, byte for byte.
same() { cmp -s "$work/data/Documents/$1" "$published/$1" || { echo "installed $1 is not the published file"; exit 1; }; }
finishes() { ledger | grep -c '^finish ' || true; }
case $mode in
  walk)
    walk buy walk
    same ContentPack0002.kqa
    [ ! -e "$work/data/Documents/ContentPack0001.kqa" ] || { echo "pack 1 was not deleted"; exit 1; }
    [ "$(finishes)" -eq 1 ] || { echo "the ledger does not hold one finish"; ledger; exit 1; }
    ;;
  damaged)
    "$zqserver" ctl "$ctl" fault http pack0002 damaged || exit 1
    walk buy damaged
    same ContentPack0001.kqa
    [ ! -e "$work/data/Documents/ContentPack0002.kqa" ] || { echo "the damaged pack was installed"; exit 1; }
    ! ls "$work/data/tmp" 2>/dev/null | grep -q ContentPack0002 || { echo "the damaged download was left in tmp"; exit 1; }
    ledger | grep -q '^payment T1 sample.pack0002 purchased$' || { echo "no purchase in the ledger"; ledger; exit 1; }
    [ "$(finishes)" -eq 0 ] || { echo "the purchase was finished without its pack"; ledger; exit 1; }
    "$zqserver" ctl "$ctl" fault http pack0002 none || exit 1
    walk restored
    same ContentPack0001.kqa
    same ContentPack0002.kqa
    [ "$(ledger | grep -c '^payment ')" -eq 1 ] || { echo "the next start paid again"; ledger; exit 1; }
    ledger | grep -qx 'finish T1' && [ "$(finishes)" -eq 1 ] || { echo "the purchase was not finished once"; ledger; exit 1; }
    ;;
  down)
    "$zqserver" ctl "$ctl" stop store || exit 1
    walk down
    same ContentPack0001.kqa
    ;;
  *) echo "no mode '$mode' (walk, damaged, down)"; exit 1 ;;
esac
grep -qx 'online: OrbweaveConnected' "$work/out" || { echo "the shell did not connect"; cat "$work/out"; exit 1; }
python3 - "$work" "$mode" <<'PY' || exit 1
import json, sys
work, mode = sys.argv[1], sys.argv[2]
def tree(name):
    return json.load(open('%s/%s.json' % (work, name)))
def views(node, out):
    if not node['hidden'] and node['alpha'] > 0:
        out.append(node)
        for child in node.get('children', []):
            views(child, out)
    return out
def shown(name):
    t = tree(name)
    return t['stack'], views(t['window'], [])
def texts(name):
    return [v['text'] for v in shown(name)[1] if v.get('text')]
def labelled(name, label):
    return [v for v in shown(name)[1] if v['label'] == label]
def card_songs(name):
    # The pack cards' song titles, in the list's order.
    return [v['text'] for v in shown(name)[1] if v['label'].endswith('SongLabel') and v.get('text')]
def top(name, screen):
    stack = shown(name)[0]
    assert stack[-1] == screen, '%s: %s on top, not %s' % (name, stack, screen)
if mode in ('walk', 'damaged'):
    top('front', 'StoreViewController')
    assert labelled('front', 'gotoFeaturedArtists')[0]['enabled'], 'front: the featured button is off'
    top('details', 'FeaturedArtistDetailsViewController')
    bands = {v['text'] for v in shown('details')[1] if v['label'].endswith('BandLabel') and v.get('text')}
    assert bands == {'Tin Lanterns'}, 'details: not the second artist\'s pack (%s)' % bands
    assert card_songs('details') == ['Low Tide', 'Paper Boats'], card_songs('details')
    price = labelled('details', 'buyButtonTouchUpInside')[0]
    assert price['text'] == '$0.99' and price['enabled'], 'details: the card reads %r' % price['text']
if mode == 'walk':
    top('progress', 'DownloadProgressViewController')
    assert labelled('progress', 'percentCompleteLabel')[0]['text'].endswith('%')
    button = labelled('purchased', 'buyButtonTouchUpInside')[0]
    assert button['text'] == 'Purchased' and not button['enabled'], button
    top('browser', 'ContentPackBrowserViewController')
    assert sorted(card_songs('browser')) == ['Last Stop', 'Low Tide', 'Night Bus', 'Paper Boats'], card_songs('browser')
    assert sorted(card_songs('deleted')) == ['Low Tide', 'Paper Boats'], card_songs('deleted')
    top('songs', 'SongSelectionViewController')
    assert labelled('songs', 'songCountLabel')[0]['text'] == '5', 'the song count is not the 3 songs and pack 2\'s 2'
    titles = {v['shows']['title'] for name in ('songs', 'songs_below') for v in shown(name)[1]
              if v['class'] == 'SongSelectionCell'}
    assert titles == {'Fret Runner', 'Low Tide', 'Midnight Strum', 'Open Strings', 'Paper Boats'}, titles
if mode == 'damaged':
    assert 'POPUP_failedToDownload' not in texts('failed')
    assert any(t.startswith('The song pack could not be downloaded.') for t in texts('failed')), texts('failed')
    top('unsold', 'FeaturedArtistDetailsViewController')
    button = labelled('unsold', 'buyButtonTouchUpInside')[0]
    assert button['text'] == '$0.99' and button['enabled'], 'the card reads %r after the failure' % button['text']
    top('restored', 'ContentPackBrowserViewController')
    assert sorted(card_songs('restored')) == ['Last Stop', 'Low Tide', 'Night Bus', 'Paper Boats'], card_songs('restored')
if mode == 'down':
    top('down', 'StoreViewController')
    assert labelled('down', 'offlineLoadingLabel')[0]['text'] == 'Loading...'
    for button in ('gotoFeaturedArtists', 'gotoPopularArtistList'):
        assert not labelled('down', button)[0]['enabled'], button + ' is on'
    # The free pack's artist has a banner; the priced one's waits for its price.
    assert labelled('down', 'banner0') and not labelled('down', 'banner1'), 'down: banners'
    top('menu', 'MainMenuViewController')
PY
echo "shell store $mode: ok"
