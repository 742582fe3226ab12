#pragma once
// The base of the avatar editor screens: the camera hooks a screen overrides (in once when its
// view loads, out when it is left backwards, never while it pushes a deeper screen), the
// rotation value the touches drive and its spring back to the rest position, the 16 s fidget
// timer, the leave message, and the asks of the avatar system every editor screen shares.
// Main thread; the game is reached through posted type-30 messages only.
#include <cstdint>
#include <memory>

#include "game/data/AvatarData.h"
#include "interface/play/PauseViewController.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Timer;
}

namespace Vyx::Profile {

// Body-part numbers of the editor and their camera shots and fidget animations.
enum AvatarPart : int32_t
{
    kPartHead = 0,
    kPartTorso = 1,
    kPartLeftArm = 2,
    kPartRightArm = 3,
    kPartLegs = 4,
    kPartFeet = 5,
    kPartInstrument = 6,
    kPartCount = 7,
};
// "AvatarPartHead" … "AvatarPartInstrument"; null outside 0-6.
const char* avatarPartTypeName(int32_t part);
constexpr int32_t cameraShotIn(int32_t part) { return 2 + part; }
constexpr int32_t cameraShotOut(int32_t part) { return 11 + part; }
constexpr int32_t fidgetAnimation(int32_t part) { return 22 + part; }

// Type-30 subtypes the editor screens post.
enum AvatarMessage : int32_t
{
    kAvatarSave = 0,
    kAvatarCameraShot = 4,
    kAvatarSetCamera = 6,
    kAvatarPlayMove = 7,
    kAvatarFidget = 8,
    kAvatarReloadAnimations = 9,
    kAvatarSetGender = 10,
    kAvatarTakeShot = 12,
    kAvatarBoothIn = 13,
    kAvatarBoothOut = 14,
    kAvatarActiveInstrument = 15,
    kAvatarAttachInstrument = 16,
    kAvatarReleaseInstrument = 17,
    kAvatarDropPending = 21,
};
inline constexpr int32_t kAvatarMessageType = 30;
inline constexpr const char* kInstrumentBone = "Bone_Guitar_Body";

// Posts {30, subtype, number} / {30, subtype, text} through the base screen's poster.
void postAvatar(int32_t subtype, intptr_t number = 0);
void postAvatarText(int32_t subtype, const char* text);
// One of the global sounds, only while they are loaded (the play flow's player).
void playAvatarSound(Play::PlayFlowHost::SoundField field);

// The avatar system's data as the screens read it: the player's worn pieces from the
// snapshot the game thread publishes, the rest (types, pieces, palettes) fixed once loaded.
// Each is null (or the default) without an avatar system.
Game::Data::AvatarPiece* wornPiece(const char* typeName);
int32_t playerGender();
Game::Data::AvatarPieceType* findPieceType(const char* name);
// Entry `index` of palette `palette`; null past either list's end.
const Game::Data::PickerColor* paletteEntry(int32_t palette, int64_t index);
// The number of entries of palette `palette`; 0 for a palette the list lacks.
int32_t paletteSize(int32_t palette);

class AvatarUIViewController : public Shell::VQViewController
{
public:
    static constexpr double kFidgetSeconds = 16.0;
    static constexpr double kSnapSeconds = 0.03;
    static constexpr float kRestAngle = 0.5f;
    static constexpr float kPointsPerTurn = 200.0f;

    AvatarUIViewController();
    ~AvatarUIViewController() override;
    const char* className() const override { return "AvatarUIViewController"; }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void pushNext() override;

    void touchesBegan(const Kit::TouchList& touches) override;
    void touchesMoved(const Kit::TouchList& touches) override;
    void touchesEnded(const Kit::TouchList& touches) override;

    // The hooks the editor screens override; empty here.
    virtual void forwardCamera() {}
    virtual void reverseCamera() {}
    virtual void handleFidgetTimer() {}
    virtual void updateCameraRotation(float rotation) { (void)rotation; }
    void handleSnapTimer();

    bool forward() const { return _forward; }
    float currentAngle() const { return _currentAngle; }
    float snapVelocity() const { return _snapVelocity; }
    Kit::Point lastTouchedPoint() const { return _lastTouchedPoint; }
    bool fidgetTimerRunning() const { return _fidgetTimer != nullptr; }
    bool snapTimerRunning() const { return _snapTimer != nullptr; }

private:
    void stopSnapTimer();
    void stopFidgetTimer();

    bool _forward = false;
    Kit::Point _lastTouchedPoint;
    std::shared_ptr<Kit::Timer> _fidgetTimer, _snapTimer;
    float _snapVelocity = 0.0f;
    float _currentAngle = kRestAngle;
};

} // namespace Vyx::Profile
