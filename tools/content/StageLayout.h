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
