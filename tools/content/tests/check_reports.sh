#!/usr/bin/env bash
# Malformed data in a copy of the data folder, one case at a time: the check reports it with
# the text given (exit 1). Each case is an edit run in the copy's Data folder and that text.
set -u
tool=$1 data=$2 kq=$3
source "$(dirname "$0")/support_reports.sh"
cases=(
  # The HUD font, checked as the game checks it when it makes the font.
  'head -c 600 Fonts/Hud.font > f && mv f Fonts/Hud.font' "Fonts/Hud.font: font data of 600 bytes cannot hold"
  'printf "\\x20\\x01" | dd of=Fonts/Hud.font bs=1 seek=0 conv=notrunc 2>/dev/null' "Fonts/Hud.font: font data holds 32 bytes a glyph"
  'rm Fonts/Hud.font' "the HUD font file 'Fonts/Hud.font' is missing"
  'head -c 30 Fonts/Hud.palette > p && mv p Fonts/Hud.palette' "Fonts/Hud.palette: holds 30 bytes, not the 32"
  # A tutorial's file name is the stem of its slide pictures.
  'first Kqx/Tutorials.kqx "Tutorials\/strumming\"" "Tutorials\/none\""'
  "image 'Tutorials/none1.png' is missing"
  'first Kqx/Tutorials.kqx "Tutorials\/strumming\"" "..\/outside\/pic\""'
  "image '../outside/pic1.png' is missing or not a plain relative name"
  'first Kqx/Tutorials.kqx "Tutorials\/strumming\"" "\""'
  "tutorial 'Strumming' names no picture stem"
  # A table without the records its reader takes.
  'printf "<kqx>\n</kqx>\n" > Kqx/SystemData.kqx' "Kqx/SystemData.kqx: holds no SystemData"
  'printf "<kqx>\n</kqx>\n" > Kqx/RockRanks.kqx' "Kqx/RockRanks.kqx: holds no RockRankInstrumentLists"
  'printf "<kqx>\n</kqx>\n" > Kqx/ChallengeSuggestions.kqx' "Kqx/ChallengeSuggestions.kqx: holds no ChallengeSuggestionListList"
  'printf "<kqx>\n</kqx>\n" > Kqx/PrintChannelConfig.kqx' "Kqx/PrintChannelConfig.kqx: holds no ConfigFile"
  'printf "<kqx>\n</kqx>\n" > Kqx/Credits.kqx' "Kqx/Credits.kqx: holds no CreditDefinition"
  'printf "<kqx>\n</kqx>\n" > Kqx/Songlist.kqx' "Kqx/Songlist.kqx: holds no SongDefinition"
  'sed -i "/StoreSettings/,/<\/object>/d" StoreInfo.kqx' "StoreInfo.kqx: holds no StoreSettings"
  # What the readers warn about.
  'first Kqx/Songlist.kqx "ref=\"this.openstrings_scores\"" "ref=\"this.openstrings_genres\""'
  "Kqx/Songlist.kqx: 'this.openstrings_genres' is a GenreList, not the class field _baseScoresList holds"
  # A value its field's kind does not read whole: a misspelt enumeration name, letters after a number.
  'first Kqx/Songlist.kqx "\"TEMPO_Medium\"" "\"TEMPO_Slow\""'
  "Kqx/Songlist.kqx: object 'openstrings': field _tempo: 'TEMPO_Slow' is no SongTempo value; it keeps its value"
  'first Kqx/Songlist.kqx "_songLengthInSeconds\" value=\"20\"" "_songLengthInSeconds\" value=\"1x\""'
  "Kqx/Songlist.kqx: object 'openstrings': field _songLengthInSeconds: '1x' is no "
  # A vector whose text holds too few numbers: the numbers before the gap are taken.
  'first Kqx/SystemData.kqx "type=\"SystemData\" root=\"true\">" "&<var name=\"_cameraTargetOffset\" value=\"1,2\"\/>"'
  "Kqx/SystemData.kqx: object 'systemData': field _cameraTargetOffset: '1,2' is no Vec3f value; only its first elements are read"
  # A song's first track.
  'first Kqx/Songlist.kqx "Audio\/Tracks\/openstrings.ogg" "..\/..\/etc\/passwd"'
  "Kqx/Songlist.kqx: song 'Open Strings': track '../../etc/passwd' is not a plain relative name"
  'first Kqx/Songlist.kqx "Audio\/Tracks\/openstrings.ogg" ""' "Kqx/Songlist.kqx: song 'Open Strings': names no track"
  # Numbers outside their enumeration.
  'first Kqx/Songlist.kqx "\"GENRE_ClassicRock\"" "\"999\""' "SongDefinition _genre holds 999, which is no value of Genre"
  'first Kqx/Songlist.kqx "arrayitem value=\"INTENSITY_Simple\"" "arrayitem value=\"7\""'
  "SongDefinition _intensity holds 7, which is no value of Intensity"
  'first Kqx/Songlist.kqx "listitem value=\"GENRE_PopRock\"" "listitem value=\"-9\""' "GenreList _data holds -9, which is no value of Genre"
  # The venues' files and the camera cues both device classes read.
  'rm Venues/Stage/Stage_truss.kqz' "venue 'Stage' piece 'Venues/Stage/Stage_truss.kqz' is missing"
  'first Kqx/Venues.kqx "Venues\/Stage\/Stage_lighting.kqz" "..\/lighting.kqz"'
  "venue 'MainMenu' lighting '../lighting.kqz' is not a plain relative name"
  'first Kqx/Venues.kqx "_gameplayDefault\" value=\"Stage\"" "_gameplayDefault\" value=\"Club\""'
  "the defaults name the venue 'Club', which the catalogue lacks"
  'rm Venues/Stage/Stage_backwall_panel0.png' "image 'Venues/Stage/Stage_backwall_panel0.png' is missing"
  # A venue texture in the canonical form, which the render device does not upload.
  '"$kq" convert Venues/Stage/Stage_floor.kqz f.kqx && sed -i "s/metaimages\.r8g8b8a8_zorva/metaimages.r8g8b8a8/" f.kqx && "$kq" convert f.kqx Venues/Stage/Stage_floor.kqz'
  "Venues/Stage/Stage_floor.kqz: a texture is in the form 'r8g8b8a8', which the render device does not upload"
  'rm Audio/KQZ/openstrings_camera_3GS.kqz' "camera cues 'Audio/KQZ/openstrings_camera_3GS.kqz' is missing"
  'rm Audio/KQZ/openstrings_anims_guitar.kqz' "performer cues 'Audio/KQZ/openstrings_anims_guitar.kqz' is missing"
  # The menu avatar's shots, their cameras in the main menu's set and the photo booth's.
  'rm Models/PhotoBooth_cameras.kqz' "the photo-booth camera set 'Models/PhotoBooth_cameras.kqz' is missing"
  'first Kqx/CameraData.kqx "_key\" value=\"Av_BodyToHead_In\"" "_key\" value=\"Av_BodyToHead\""'
  "Kqx/CameraData.kqx: holds no shot 'Av_BodyToHead_In' (the menu avatar's view 2)"
  'first Kqx/CameraData.kqx "_name\" value=\"Mm_SubMenuToOption4\"" "_name\" value=\"Option4\""'
  "Kqx/CameraData.kqx: the shot 'Mm_SubMenuToOption4' (the menu avatar's view 33) names the camera 'Option4', which the main menu's camera set lacks"
  'first Kqx/AvatarShotSettings.kqx "\"Av_HeadPan\"" "\"Av_Head\""'
  "Kqx/CameraData.kqx: holds no shot 'Av_Head' (the photo booth's camera 1 of gender 0)"
  # The slide show's pairs, a look's material and picture, the light cones' model and list.
  'rm Kqx/enstrings_SlideShowData.kqx' "slide-show data 'Kqx/enstrings_SlideShowData.kqx' is missing"
  'rm Materials/slideshow_materials_enstrings_3GS.kqz' "slide-show materials 'Materials/slideshow_materials_enstrings_3GS.kqz' is missing"
  'rm Kqx/SlideShowFrontEndData.kqx' "the front end's slide-show data 'Kqx/SlideShowFrontEndData.kqx' is missing"
  'first Kqx/etrunner_SlideShowData3GS.kqx "_3GS\.stripes" "_3GS.nothing"'
  "SlideOverlay _material names 'slideshow_materials_etrunner_3GS.nothing', which no loaded file holds"
  'rm Slides/poster.png' "image 'Slides/poster.png' is missing"
  'rm Models/Stage_lightcone.txt' "light-cone animation list 'Models/Stage_lightcone.txt' is missing"
  'rm Models/Stage_lightcone.kqz' "light-cone model 'Models/Stage_lightcone.kqz' is missing"
  # The animation catalogue's files, the menu avatar's and the names the performer cues play.
  'rm Animations/Perf_NeckArm.kqz' "animation 'Animations/Perf_NeckArm.kqz' is missing"
  'rm Animations/Female_MainMenu_SlowSpin_T.kqz' "animation 'Animations/Female_MainMenu_SlowSpin_T.kqz' is missing"
  'first Kqx/AnimationData.kqx "value=\"strum_loop\"" "value=\"strum_loops\""'
  "Audio/KQZ/openstrings_anims_guitar.kqz: the event 'strum_loop' names no animation of Kqx/AnimationData.kqx"
  '"$kq" convert Animations/Perf_Strum_Up.kqz a.kqx && sed -i "s/Bone_R_Hand/Bone_Tail/" a.kqx && "$kq" convert a.kqx Animations/Perf_Strum_Up.kqz'
  "Animations/Perf_Strum_Up.kqz: a track names 'Bone_Tail', no bone of the performer's skeleton"
  # The avatar's files, followed from its tables.
  'rm AvatarPartsLow/Hair_long_hat.kqz' "Kqx/AvatarPieces.kqx: part file 'AvatarPartsLow/Hair_long_hat.kqz' is missing"
  'rm Textures/Head_texture.kqz' "AvatarPartsHigh/Head.kqz: texture 'Textures/Head_texture.kqz' is missing"
  'rm Textures/FacePaint_star_texture.kqz' "Kqx/AvatarPieces.kqx: texture 'Textures/FacePaint_star_texture.kqz' is missing"
  'rm Skeletons/AvatarRig.kqz' "Kqx/AvatarConfig.kqx: skeleton file 'Skeletons/AvatarRig.kqz' is missing"
  'first Kqx/AvatarConfig.kqx "value=\"GENDER_Male\"" "value=\"7\""' "Kqx/AvatarConfig.kqx: configuration 'male' has gender 7, not 0 or 1"
  'printf "<kqx>\n</kqx>\n" > Kqx/PickerPaletteList.kqx' "Kqx/PickerPaletteList.kqx: holds no PickerPaletteList"
)
run_cases "$data"
exit $failed
