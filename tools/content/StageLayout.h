#pragma once
// The sample stage as the build lays it out, in scene units (y up, the audience towards +z):
// the file names the venue catalogue names, the marker panels on the back wall and the
// cameras' poses. A window test finds the panels on screen from these values: a panel's
// lightmap texel is white, so it shows its own colour (below the bloom threshold, so the
// bloom adds nothing to it).
#include <cstdint>

namespace Vyx::Game::Content::Stage {

inline constexpr const char* kFolder = "Venues/Stage";
inline constexpr const char* kCameraFile = "Venues/Stage/Stage_cameras.kqz";
inline constexpr const char* kLightingFile = "Venues/Stage/Stage_lighting.kqz";
inline constexpr const char* kAnimationFile = "Venues/Stage/Stage_animations.kqz";
inline constexpr const char* kLightmapMaterialFile = "Materials/lightmap.kqz";
inline constexpr const char* kPostProcessFile = "Materials/postprocess.kqz";

// The pieces: file, and the object name the venue catalogue and the animation file key it by.
struct Piece
{
    const char* file;
    const char* name;
};
inline constexpr Piece kPieces[] = {
    {"Venues/Stage/Stage_floor.kqz", "floor"},
    {"Venues/Stage/Stage_backwall.kqz", "backwall"},
    {"Venues/Stage/Stage_truss.kqz", "truss"},
    {"Venues/Stage/Stage_speakers.kqz", "speakers"},
};
// The menus' floor: the stage's boards with the menu avatar's spawn point only.
inline constexpr Piece kMenuFloor{"Venues/Stage/Stage_menufloor.kqz", "menufloor"};

// The back wall's front face is at z = kWallFront; each panel is a flat square on it.
inline constexpr float kWallFront = -5.8f;
struct MarkerPanel
{
    float centre[3];
    float halfSize;
    uint8_t rgb[3];
};
inline constexpr MarkerPanel kMarkerPanels[] = {
    {{-4.5f, 3.0f, kWallFront + 0.02f}, 0.8f, {70, 16, 16}},
    {{-1.5f, 3.0f, kWallFront + 0.02f}, 0.8f, {16, 64, 24}},
    {{1.5f, 3.0f, kWallFront + 0.02f}, 0.8f, {20, 28, 72}},
    {{4.5f, 3.0f, kWallFront + 0.02f}, 0.8f, {68, 60, 12}},
};

// Where the floor piece's spawners stand the menu avatar and the performer (the player).
inline constexpr float kAvatarSpawn[3] = {0.0f, 0.2f, -1.0f};
inline constexpr float kPlayerSpawn[3] = {0.0f, 0.2f, 0.5f};

// A camera of the set: its name (the charts' camera cue names "wide", "close", "balcony"), where it
// stands at the start of its timeline, the point it looks at, and how far its dolly moves
// along its own x over the set's timeline (kCameraSeconds, looping).
struct CameraPose
{
    const char* name;
    float eye[3];
    float target[3];
    float dolly;
};
inline constexpr float kCameraSeconds = 8.0f;
inline constexpr float kCameraFieldOfView = 90.0f; // the set's lens; a shot shows half of it across
inline constexpr CameraPose kCameras[] = {
    {"wide", {0.0f, 2.5f, 9.0f}, {0.0f, 2.5f, -5.8f}, 1.0f},
    {"close", {0.0f, 3.0f, 2.5f}, {0.0f, 3.0f, -5.8f}, 0.5f},
    // High over the stage, looking down: the highway covers the middle panels in every other
    // shot, the intro shows all four above its far edge.
    {"intro", {0.0f, 9.0f, 15.0f}, {0.0f, -4.0f, -5.8f}, 2.0f},
    {"menu", {-3.0f, 2.0f, 7.0f}, {0.0f, 2.5f, -5.8f}, 0.0f},
    // From the back of the hall, looking down: the performer stands above the highway's far
    // edge, clear of it (the silhouette cue's shot).
    {"balcony", {0.0f, 2.5f, 13.5f}, {0.0f, -4.0f, 0.5f}, 0.4f},
    // Close on the performer, a little to its left: the face, both arms and the fingers.
    {"portrait", {0.8f, 1.5f, 4.2f}, {0.0f, 1.1f, 0.5f}, 0.2f},
};

} // namespace Vyx::Game::Content::Stage

namespace Vyx::Game::Content::Stage {

// The light cones hung from the truss between the marker panels (their rays clear the panels'
// centres in every shot), each an apex pointing down: the model "Models/<kLightConeModel>.kqz"
// with its animation list beside it, placed by the truss piece's spawners.
inline constexpr const char* kLightConeModel = "Stage_lightcone";
inline constexpr float kLightCones[][3] = {{-2.4f, 5.35f, -3.0f}, {0.0f, 5.35f, -3.0f}, {2.4f, 5.35f, -3.0f}};
inline constexpr float kLightConeLength = 3.2f, kLightConeRadius = 0.55f;

} // namespace Vyx::Game::Content::Stage

namespace Vyx::Game::Content::Stage {

// The menu avatar's cameras: the photo-booth set, which the main-menu venue adds to its own
// camera set, and the shots of the catalogue "Kqx/CameraData.kqx" keyed like the cameras. The
// menu avatar stands on the floor's avatar spawner (x 0, z -1, about two units tall, facing +z);
// a framing is an eye and the point it looks at.
inline constexpr const char* kPhotoBoothCameraFile = "Models/PhotoBooth_cameras.kqz";
struct Framing
{
    float eye[3];
    float target[3];
};
namespace Frame {
inline constexpr Framing kMainMenu{{-2.6f, 2.2f, 4.2f}, {0.4f, 1.4f, -1.5f}};
inline constexpr Framing kHomeWide{{0.0f, 1.4f, 4.0f}, {0.0f, 1.1f, -1.0f}};
inline constexpr Framing kHome{{0.8f, 1.3f, 2.2f}, {0.0f, 1.05f, -1.0f}};
inline constexpr Framing kBody{{0.0f, 1.2f, 1.8f}, {0.0f, 1.05f, -1.0f}};
inline constexpr Framing kHead{{0.25f, 1.95f, 0.1f}, {0.0f, 1.85f, -1.0f}};
inline constexpr Framing kTorso{{0.1f, 1.45f, 0.6f}, {0.0f, 1.35f, -1.0f}};
inline constexpr Framing kLtArm{{1.3f, 1.6f, 0.4f}, {0.45f, 1.5f, -1.0f}};
inline constexpr Framing kRtArm{{-1.3f, 1.6f, 0.4f}, {-0.45f, 1.5f, -1.0f}};
inline constexpr Framing kLegs{{0.2f, 0.8f, 0.8f}, {0.0f, 0.6f, -1.0f}};
inline constexpr Framing kFeet{{0.3f, 0.7f, 0.2f}, {0.0f, 0.15f, -0.9f}};
inline constexpr Framing kGuitar{{-0.4f, 1.3f, 0.5f}, {0.0f, 1.15f, -0.8f}};
// The main menu's four options, each turned towards its marker panel with the avatar in view.
inline constexpr Framing kOption[4] = {{{-0.45f, 1.8f, 2.6f}, {-1.125f, 1.6f, -2.5f}},
                                       {{-0.15f, 1.8f, 2.6f}, {-0.375f, 1.6f, -2.5f}},
                                       {{0.15f, 1.8f, 2.6f}, {0.375f, 1.6f, -2.5f}},
                                       {{0.45f, 1.8f, 2.6f}, {1.125f, 1.6f, -2.5f}}};
} // namespace Frame

// A menu camera moves from one framing to another over kMenuMoveSeconds of the set's timeline
// and holds there (the views play their cameras once); a pan (from == to) sways along its own
// x by pan and back over the timeline (kCameraSeconds).
struct MenuCamera
{
    const char* name;
    Framing from, to;
    float pan;
};
inline constexpr float kMenuMoveSeconds = 1.0f;
inline constexpr MenuCamera kMenuCameras[] = {
    {"Av_HomeIdle_In", Frame::kHomeWide, Frame::kHome, 0},
    {"Mm_SubMenuToAvatarHome", Frame::kMainMenu, Frame::kHome, 0},
    {"Av_BodyToHead_In", Frame::kBody, Frame::kHead, 0},
    {"Av_BodyToTorso_In", Frame::kBody, Frame::kTorso, 0},
    {"Av_BodyToLtArm_In", Frame::kBody, Frame::kLtArm, 0},
    {"Av_BodyToRtArm_In", Frame::kBody, Frame::kRtArm, 0},
    {"Av_BodyToLegs_In", Frame::kBody, Frame::kLegs, 0},
    {"Av_BodyToFeet_In", Frame::kBody, Frame::kFeet, 0},
    {"Av_BodyToGuitar_In", Frame::kBody, Frame::kGuitar, 0},
    {"Av_HomeIdle_Out", Frame::kHome, Frame::kHomeWide, 0},
    {"Mm_AvatarHomeToSubMenu", Frame::kHome, Frame::kMainMenu, 0},
    {"Av_BodyToHead_Out", Frame::kHead, Frame::kBody, 0},
    {"Av_BodyToTorso_Out", Frame::kTorso, Frame::kBody, 0},
    {"Av_BodyToLtArm_Out", Frame::kLtArm, Frame::kBody, 0},
    {"Av_BodyToRtArm_Out", Frame::kRtArm, Frame::kBody, 0},
    {"Av_BodyToLegs_Out", Frame::kLegs, Frame::kBody, 0},
    {"Av_BodyToFeet_Out", Frame::kFeet, Frame::kBody, 0},
    {"Av_BodyToGuitar_Out", Frame::kGuitar, Frame::kBody, 0},
    {"Av_HomePan", Frame::kHome, Frame::kHome, 0.6f},
    {"Av_HeadPan", Frame::kHead, Frame::kHead, 0.2f},
    {"Av_TorsoPan", Frame::kTorso, Frame::kTorso, 0.3f},
    {"Av_LtArmPan", Frame::kLtArm, Frame::kLtArm, 0.3f},
    {"Av_RtArmPan", Frame::kRtArm, Frame::kRtArm, 0.3f},
    {"Av_LegsPan", Frame::kLegs, Frame::kLegs, 0.3f},
    {"Av_FeetPan", Frame::kFeet, Frame::kFeet, 0.2f},
    {"Av_GuitarPan", Frame::kGuitar, Frame::kGuitar, 0.2f},
    {"Mm_Option1ToSubMenu", Frame::kOption[0], Frame::kMainMenu, 0},
    {"Mm_Option2ToSubMenu", Frame::kOption[1], Frame::kMainMenu, 0},
    {"Mm_Option3ToSubMenu", Frame::kOption[2], Frame::kMainMenu, 0},
    {"Mm_Option4ToSubMenu", Frame::kOption[3], Frame::kMainMenu, 0},
    {"Mm_SubMenuToOption1", Frame::kMainMenu, Frame::kOption[0], 0},
    {"Mm_SubMenuToOption2", Frame::kMainMenu, Frame::kOption[1], 0},
    {"Mm_SubMenuToOption3", Frame::kMainMenu, Frame::kOption[2], 0},
    {"Mm_SubMenuToOption4", Frame::kMainMenu, Frame::kOption[3], 0},
};

} // namespace Vyx::Game::Content::Stage
