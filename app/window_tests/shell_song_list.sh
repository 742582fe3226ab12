#!/usr/bin/env bash
# The song list and the game set-up in tunelark --window --shell on a fresh copy of the data
# folder: Quick Play lists every song of the song list with its count; the first row (tab 1,
# by title) opens the set-up showing that song, started from the main menu's stack.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/song_list.ui" > "$work/song_list.ui"
XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --data "$work/data" \
  --ui-script "$work/song_list.ui" > "$work/out.txt" 2> "$work/err.txt"
status=$?
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/err.txt" "$work/out.txt"; exit 1; }
! grep -q 'no class SongSelectionViewController\|no class GameSettingViewController' "$work/out.txt" "$work/err.txt" ||
  { echo "a play screen's class is missing"; cat "$work/out.txt"; exit 1; }
python3 - "$work" <<'PY' || exit 1
import json, sys
work = sys.argv[1]
def tree(name):
    return json.load(open('%s/%s.json' % (work, name)))
def views(node, out):
    if not node['hidden']:
        out.append(node)
        for c in node.get('children', []):
            views(c, out)
    return out
def labelled(t, label):
    found = [v for v in views(t['window'], []) if v.get('label') == label]
    assert found, 'no view labelled %s' % label
    return found[0]
songs = tree('song_list')
assert songs['stack'] == ['MainMenuViewController', 'SongSelectionViewController'], songs['stack']
count = labelled(songs, 'songCountLabel').get('text')
assert count and int(count) >= 3, 'song count %r' % count
setting = tree('game_setting')
assert setting['stack'][-1] == 'GameSettingViewController', setting['stack']
# Tab 1 sorts by title: "Fret Runner" comes first among the sample songs.
assert labelled(setting, 'currentSong').get('text') == 'Fret Runner', labelled(setting, 'currentSong')
assert labelled(setting, 'currentSongArtist').get('text') == 'Quarter Rest'
PY
echo "song list: Quick Play lists the songs, the first row opens its set-up"
