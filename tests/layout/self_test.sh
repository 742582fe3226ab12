#!/usr/bin/env bash
# The layout checks against small made-up trees: each problem they exist for is named, and the
# decision records survive their split unchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # expect NAME EXIT-STATUS PATTERN COMMAND...
  local name=$1 want=$2 pattern=$3 status=0 out
  shift 3
  out=$("$@" 2>&1) || status=$?
  if [ "$status" -ne "$want" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAILED $name: exit $status (want $want), output:"
    echo "$out"
    failed=1
  fi
}
file() { mkdir -p "$(dirname "$work/$1")"; printf '%b' "$2" > "$work/$1"; }

file t/engine/a/a.h '#include "engine/a/b.h"\n'
file t/engine/a/b.h '#include "engine/a/a.h"\n'
file t/engine/a/tests/test_a.cpp '#include "tools/kq/x.h"\n#include <GLES2/gl2.h>\nvoid f() { glFinish(); }\n'
file t/game/g.cpp '#include "tools/kq/kqCommands.h"\n#include <EGL/egl.h>\n// glFinish() in a comment\nvoid g() { obj.glMember(); glClear(0); }\n'
file t/interface/kit/k.h '#include "game/g.h"\n'
file t/interface/screens/s.h '#include "game/g.h"\n'
file t/online/zqConnection/zqPacket/zqChunk.cpp '#include "online/zqConnection/zqPacket/zqData.h"\n'
file t/online/zqConnection/zqPacket/zqData.h '#include "online/zqConnection/zqPacket/zqChunk.h"\n'
file t/online/zqConnection/zqPacket/zqChunk.h ''
file t/engine/gfx/device/d.cpp '#include <GLES2/gl2.h>\nvoid d() { glClear(0); }\n'
check="python3 -B $here/check_includes.py"
expect layers_game_tools 1 'game/g.cpp:1: game includes tools' $check layers "$work/t"
expect layers_kit_game 1 'interface/kit/k.h:1: interface kit includes game' $check layers "$work/t"
expect layers_counted 1 'layers: .* 2 problems' $check layers "$work/t"
expect gl_header 1 'game/g.cpp:2: includes EGL/egl.h outside the render device' $check gl "$work/t"
expect gl_call 1 'game/g.cpp:4: calls glClear outside' $check gl "$work/t"
expect gl_counted 1 'gl: .* 2 problems' $check gl "$work/t"
expect cycles_headers 1 'headers include each other in a circle: engine/a/a.h, engine/a/b.h' $check cycles "$work/t"
expect cycles_units 1 'zqPacket: its units include each other in a circle: zqChunk, zqData' $check cycles "$work/t"
# The same arrows and calls written another way: a relative name, a quoted GL header, a global ::gl call.
file u/game/play/p.cpp '#include "../../tools/kq/kqCommands.h"\n#include "GLES2/gl2.h"\nvoid p() { ::glFlush(); Fake::glFlush(); }\n'
file u/tools/kq/kqCommands.h ''
expect layers_relative 1 'game/play/p.cpp:1: game includes tools \(../../tools/kq/kqCommands.h\)' $check layers "$work/u"
expect gl_quoted_header 1 'game/play/p.cpp:2: includes GLES2/gl2.h outside the render device' $check gl "$work/u"
expect gl_global_call 0 'game/play/p.cpp:3: calls glFlush outside.*~gl: .* 2 problems' bash -c "$check gl $work/u | paste -sd~"
expect bad_usage 2 'usage|layers' $check frobnicate "$work/t"

# Decision records: a cited number without a record, a duplicate, then the split and its index.
file d/docs/decisions.md '# Decisions\n\nIntro.\n\n## 1. The audio mixer\n\nThe audio mixer and its sound sink.\n\n## 2. The lobby login\n\nThe lobby (decisions 1 and 3) login.\n'
file d/engine/x.cpp '// decision\n// 2 wrapped, decisions 1-2 a range\n'
expect decisions_missing 1 'docs/decisions.md:11: decision 3 is cited but no record' python3 "$tools/decisions.py" check "$work/d"
sed -i 's/decisions 1 and 3/decisions 1 and 2/' "$work/d/docs/decisions.md"
expect decisions_before 0 '2 decisions, 0 problems' python3 "$tools/decisions.py" check "$work/d"
cp "$work/d/docs/decisions.md" "$work/original.md"
expect decisions_split 0 '2 records moved' python3 "$tools/decisions.py" split "$work/d"
expect decisions_after 0 '2 decisions, 0 problems' python3 "$tools/decisions.py" check "$work/d"
expect decisions_files 0 'audio.md' ls "$work/d/docs/decisions"
expect decisions_text 0 '' grep -qx 'The lobby (decisions 1 and 2) login.' "$work/d/docs/decisions/online-sdk.md"
printf '\n## 3. Another record\n\nThe lobby again.\n' >> "$work/d/docs/decisions.md"
expect decisions_left 1 'decision 3 is outside docs/decisions/' python3 "$tools/decisions.py" check "$work/d"
expect decisions_resplit 0 '1 records moved' python3 "$tools/decisions.py" split "$work/d"
expect decisions_index_row 0 '' grep -q '^| 3 | Another record | \[online-sdk.md\](online-sdk.md) |  |$' "$work/d/docs/decisions/README.md"
printf '\n## 1. Twice\n\nAgain.\n' >> "$work/d/docs/decisions/online-sdk.md"
expect decisions_duplicate 1 'decision 1 is also in' python3 "$tools/decisions.py" check "$work/d"
exit "$failed"
