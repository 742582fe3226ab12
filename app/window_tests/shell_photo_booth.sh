#!/usr/bin/env bash
# tunelark --window --shell on a fresh store: Profile -> Photo Booth, next pose, random, a
# headshot cropped at (60, 100) of the picture and confirmed, back to the hub. The game's
# screenshot wrote avatarFullBody.png (164 x 402) into Documents; avatarHeadShot.png (98 x 98)
# is its part at the corner (11, 51), pixel for pixel.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/photo_booth.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --data "$work/data" \
  --ui-script "$work/walk.ui" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/err" "$work/out"; exit 1; }
python3 - "$work" <<'PY' || { cat "$work/err"; exit 1; }
import struct, sys, zlib
work = sys.argv[1]
def png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, w = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, (path, depth, colour)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw, rows, prev, stride = zlib.decompress(idat), [], bytearray(w * 4), w * 4
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return w, h, rows
fw, fh, full = png(work + '/data/Documents/avatarFullBody.png')
hw, hh, head = png(work + '/data/Documents/avatarHeadShot.png')
assert (fw, fh) == (164, 402), (fw, fh)
assert (hw, hh) == (98, 98), (hw, hh)
for y in range(98):
    assert head[y] == full[51 + y][11 * 4:(11 + 98) * 4], 'headshot row %d is not the picture at (11, %d)' % (y, 51 + y)
PY
