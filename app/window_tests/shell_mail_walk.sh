#!/usr/bin/env bash
# The mail walk as a player taps it, against zqserver (auth, lobby and the build's publisher
# folder with the test's message of the day, on 127.0.0.1, free ports) and zq-discovery-server.
# The message of the day holds a News entry linking the content server's page, a New Content
# entry and an "Update" from PlayerTwo, an account zqcli made with a head shot in its user-file
# slot 0. Main menu → the news ticker → the list (NEWS, NEW CONTENT, MAIL); News → LAUNCH → the
# in-app browser on the page; New Content → "Go to Store" → the store front, twice; under "MAIL"
# the Update with PlayerTwo's head shot and "Go to Store"; News opened again. The save store
# then counts three messages read, the store link once a message (two) and the store reached
# from mail three times.
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3 zqcli=$4
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$5"
fresh_store
cp -r "$5/Publisher" "$work/content" || exit 1
cat > "$work/content/motd.txt" <<'MOTD'
[News][12/24/26][http://127.0.0.1:PORT/news.html]
[MOTD_welcomeSubject]
[Welcome! Tonight's news is on the web: press LAUNCH to read it.]
[New Content][12/26/26][Store]
[MOTD_newPackSubject]
[A new pack is in the store. Press Go to Store to hear it.]
[Update][12/27/26][PlayerTwo]
[A new look]
[PlayerTwo has a new head shot.]
MOTD
printf 'auth_port = 0\nlobby_port = 0\ncontent_dir = %s\n' "$work/content" > "$work/zq.conf"
start_servers lobby
auth=$(server auth) lobby=$(server lobby)
# PlayerTwo's head shot: a 64-point square of one colour the screenshot finds again.
python3 - "$work/headshot.png" <<'PY' || exit 1
import struct, sys, zlib
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
row = b'\0' + bytes((20, 180, 220, 255)) * 64
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 64, 8, 6, 0, 0, 0)) + \
    chunk(b'IDAT', zlib.compress(row * 64)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
echo secret-two | "$zqcli" --auth "$auth" --lobby "$lobby" create PlayerTwo > /dev/null &&
  echo secret-two | "$zqcli" --auth "$auth" --lobby "$lobby" content put-file PlayerTwo 0 "$work/headshot.png" > /dev/null ||
  { echo "zqcli could not seed PlayerTwo"; exit 1; }
mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config"
sed "s#OUT/#$work/#" "$here/shell_mail_walk.ui" > "$work/walk.ui"
run_timeout=240 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/walk.ui"
"$tunelark" savestore dump "$work/data" > "$work/store.jsonl" || { echo "no store dump"; exit 1; }
python3 - "$work" "$here" <<'PY' || exit 1
import json, sys
sys.path.insert(0, sys.argv[2])
from png_rows import png_rows
from walk_checks import placed, shown, use
use(sys.argv[1])
screen, labels, texts = shown('list')
assert screen == 'MailBoxViewController', screen
heads = [t for t in texts if t in ('NEWS', 'NEW CONTENT', 'MAIL')]
assert heads == ['NEWS', 'NEW CONTENT', 'MAIL'], texts
# The rows the walk taps (a row's subject stands 31 points below its top; rows are 57 high).
_, views = placed('list')
subjects = [(f[1] - 31, n['text']) for n, f, _ in views if n['label'] == 'subject']
for y, want in ((103, 'Welcome'), (191, 'New songs in the store'), (279, 'A new look')):
    assert [t for top, t in subjects if top <= y < top + 57] == [want], (y, want, subjects)
tree, views = placed('browser')
assert tree['stack'][-2:] == ['MailBoxViewMessageViewController', 'WebBrowserViewController'], tree['stack']
page = [dict(n.get('shows', {})) for n, _, _ in views if n['class'] == 'WebView']
assert len(page) == 1, 'no web view shown'
assert page[0].get('url', '').startswith('http://127.0.0.1:') and page[0]['url'].endswith('/news.html'), page
assert page[0].get('title') == "Tonight's news", page
screen, labels, _ = shown('store')
assert screen == 'StoreViewController', screen
tree, views = placed('mail')
screen, labels, texts = shown('mail')
assert screen == 'MailBoxViewMessageViewController', screen
assert labels.get('senderLabel') == 'PlayerTwo' and labels.get('subjectLabel') == 'A new look', labels
assert labels.get('goToStore') == 'Go to Store', labels
frame = [f for n, f, _ in views if n['label'] == 'avatarImageView']
assert len(frame) == 1, 'no avatar view shown'
x, y, w, h = (int(v) for v in frame[0])
rows = png_rows(sys.argv[1] + '/mail.png')[2]
for px, py in ((x + w // 2, y + h // 2), (x + 8, y + 8), (x + w - 9, y + h - 9)):
    got = list(rows[py][4 * px:4 * px + 3])
    assert all(abs(a - b) <= 6 for a, b in zip(got, (20, 180, 220))), 'the avatar at %d,%d is %s, not the head shot' % (px, py, got)
store = [json.loads(l) for l in open(sys.argv[1] + '/store.jsonl') if l.strip()]
stats = [r for r in store if r['entity'] == 'PlayerStats']
assert len(stats) == 1, '%d PlayerStats rows' % len(stats)
counts = {k: stats[0][k] for k in ('totalMailMessagesRead', 'totalMailMessagesStoreLinkPressed',
                                   'totalTimesNavigatingToStoreFromMail')}
assert counts == {'totalMailMessagesRead': 3, 'totalMailMessagesStoreLinkPressed': 2,
                  'totalTimesNavigatingToStoreFromMail': 3}, counts
PY
echo "shell mail walk: ok"
