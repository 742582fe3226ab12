#!/bin/bash
# The layering holds: app -> game -> engine. Nothing under game/ includes app/ or tools/, and
# the programs read and write pictures through the engine's PNG codec, not libpng of their own.
root=$1
status=0
up=$(grep -rnE '#include "(app|tools)/' "$root/game" --include='*.cpp' --include='*.h')
if [ -n "$up" ]; then
  echo "game/ includes what sits above it:"; echo "$up"; status=1
fi
png=$(grep -rnE '#include <png\.h>|png_(create|image)_' "$root/app" "$root/tools/content" --include='*.cpp' --include='*.h' \
  | grep -vE '/(window_)?tests/')
if [ -n "$png" ]; then
  echo "libpng called past the engine's codec:"; echo "$png"; status=1
fi
[ -d "$root/game/data/content" ] && { echo "game/data/content still holds the content tool"; status=1; }
exit $status
