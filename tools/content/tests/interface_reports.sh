#!/usr/bin/env bash
# A broken interface bundle in a copy of the data folder, one case at a time: the check
# reports it with the text given (exit 1).
set -u
tool=$1 data=$2
source "$(dirname "$0")/support_reports.sh"
cases=(
  'printf "<kqx>\n</kqx>\n" > Interface/LoadingScreen.kqx' "Interface/LoadingScreen.kqx: holds no view or screen"
  'head -c 300 Interface/MainWindow.kqx > m && mv m Interface/MainWindow.kqx' "Interface/MainWindow.kqx: does not load"
  'rm Interface/PopUpYesNo.kqx' "the interface file 'PopUpYesNo.kqx' is missing"
  'first Interface/PopUpOK.kqx "ref=\"this.text\"" "ref=\"this.nothing\""'
  "Interface/PopUpOK.kqx: outlet 'popUpLabel' names no root record of the file"
  'first Interface/PopUpOK.kqx "#00000080" "grey"' "Interface/PopUpOK.kqx: NibView: _backgroundColour 'grey' is no colour"
  'first Interface/SongSelectionCell.kqx "Brevant-Black" "Nonesuch"' "font 'Nonesuch' is not in FontTable.txt"
  'rm Interface/PopUp_Panel.png' "image 'Interface/PopUp_Panel.png' is missing"
  'sed -i "/UI:OK/d" Interface/en.lproj/Localizable.strings' "text 'OK' has no entry 'UI:OK'"
  'first Interface/validtids.plist "<\/array>" ""' "Interface/validtids.plist: "
  'first Interface/MainWindow.kqx "type=\"NibView\"" "type=\"NibNoSuchRecord\""' "no registered class NibNoSuchRecord"
)
run_cases "$data"
exit $failed
