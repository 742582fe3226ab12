#!/usr/bin/env bash
# Sprite sheets the game would draw as garbage, all in one copy of the data folder: the check
# names every sprite and cell at fault, one line each, and nothing else (exit 1). A third
# argument goes before "check" ("content" for the engine tool's kq content check).
set -u
tool=$(realpath "$1") data=$2 group=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/copy" && rm -rf "$work/copy/Documents/CorePacks"
cd "$work/copy/Data/Sprites" || exit 1
# In file $1, within the object named $2, the first match of $3 becomes $4.
inObject() { sed -i "/refname=\"$2\"/,/<\/object>/{0,/$3/s//$4/}" "$1"; }
inObject hud_sprites.kqx pause_button '_cellCount" value="2"' '_cellCount" value="3"'
inObject hud_sprites.kqx pause_button_cell1 '_x" value="31"' '_x" value="1000"'
inObject hud_sprites.kqx hud_icon_holder_cell0 '_x" value="62"' '_x" value="-5"'
inObject hud_sprites.kqx hud_meter_overlay_cell0 '_width" value="244"' '_width" value="0"'
# 320 x 28 fits at y 800 as stored; turned it runs 320 down the sheet.
inObject hud_sprites.kqx hud_text_holder_cell0 '_y" value="0"\/>' '_y" value="800"\/><var name="_rotated" value="true"\/>'
sed -i '/ref="this.star_meter_bg_cells"/d' hud_sprites.kqx
inObject highway_surface.kqx highway_cell0 '_height" value="256"' '_height" value="257"'
rm highway_sprites.kqx
expected=(
  "Sprites/hud_sprites.kqx: sprite 'pause_button': _cellCount 3 disagrees with its 2 cells"
  "Sprites/hud_sprites.kqx: sprite 'pause_button' cell 1: its rectangle 30 x 30 at (1000, 0) lies outside the picture of 1024 x 1024 pixels"
  "Sprites/hud_sprites.kqx: sprite 'hud_icon_holder' cell 0: its rectangle 24 x 24 at (-5, 0) lies outside the picture of 1024 x 1024 pixels"
  "Sprites/hud_sprites.kqx: sprite 'hud_meter_overlay' cell 0: its size 0 x 12 is not positive"
  "Sprites/hud_sprites.kqx: sprite 'hud_text_holder' cell 0: its rectangle 28 x 320 at (87, 800) lies outside the picture of 1024 x 1024 pixels"
  "Sprites/hud_sprites.kqx: sprite 'star_meter_bg' has no cell list"
  "Sprites/highway_surface.kqx: sprite 'highway' cell 0: its rectangle 128 x 257 at (0, 0) lies outside the picture of 256 x 256 pixels"
  "Sprites/Animations_2g.kqx: sprite sheet 'Sprites/highway_sprites.kqx' is missing"
  "Sprites/Animations_3gs.kqx: sprite sheet 'Sprites/highway_sprites.kqx' is missing"
)
"$tool" $group check "$work/copy" > "$work/out" 2>&1
status=$?
failed=0
[ $status -eq 1 ] || { echo "exit $status, not 1"; failed=1; }
for line in "${expected[@]}"; do
  grep -qxF -- "$line" "$work/out" || { echo "not reported: $line"; failed=1; }
done
if [ "$(wc -l < "$work/out")" -ne ${#expected[@]} ]; then
  echo "other lines than the ${#expected[@]} expected:"; failed=1
fi
[ $failed -eq 0 ] || cat "$work/out"
exit $failed
