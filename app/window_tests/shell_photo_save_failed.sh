#!/usr/bin/env bash
# tunelark --window --shell on a fresh store: the photo booth's headshot confirmed once (the
# upload asked once: the shell's "upload:" line), then its write made to fail: the path the
# headshot is written to before its rename (Documents/avatarHeadShot.png.kq-new) is taken by a
# folder after start-up (a mode would not stop root, who runs the tests). The second confirm
# shows "POPUP_photoSaveFailed", leaves avatarHeadShot.png byte for byte as the first wrote
# it and asks no upload.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
mkdir -p "$work/config" "$work/o"
sed -e "s#OUT/#$work/o/#" -e "s#DOCS/#$work/data/Documents/#" "$here/photo_save_failed.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui"
cmp "$work/o/old-head.png" "$work/data/Documents/avatarHeadShot.png" ||
  { echo "the failed write changed avatarHeadShot.png"; exit 1; }
uploads=$(grep -c '^upload: avatar pictures$' "$work/out")
[ "$uploads" -eq 1 ] || { echo "$uploads upload requests, not 1 (the first confirm's)"; cat "$work/out"; exit 1; }
python3 - "$work/o" "$work/data/Data/Interface/en.lproj/Localizable.strings" "$here" <<'PY' || exit 1
import json, re, sys
out, strings = sys.argv[1:3]
sys.path.insert(0, sys.argv[3])
from walk_checks import dump_views
want = re.search(r'^"POPUP_photoSaveFailed" = "(.*)";$', open(strings).read(), re.M).group(1)
def texts(name):
    return [n['text'] for n in dump_views('%s/%s.json' % (out, name)) if n.get('text')]
assert want in texts('failed'), 'the pop-up: %s' % texts('failed')
assert want not in texts('after'), 'the pop-up stayed after OK'
PY
