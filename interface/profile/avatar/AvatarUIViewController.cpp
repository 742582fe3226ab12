/*
 * Turns horizontal drags into a rotation value from 0 to 1 and springs it back to 0.5 once the
 * touch ends. A new touch stops the spring, moves change the angle, and the end of the touch
 * starts a repeating timer whose ticks run until the rest position is reached. Moves and spring
 * steps alike hand the angle to the derived screen through updateCameraRotation. A second timer
 * calls the screen's fidget hook while it is shown. The free functions in front of the class post
 * messages and look up avatar data, giving null, zero or a default when there is no avatar system.
 */
#include "interface/profile/avatar/AvatarUIViewController.h"

#include <cmath>

#include "game/presentation/AvatarSystem.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Profile {

namespace {
const char* const kPartTypeNames[kPartCount] = {"AvatarPartHead", "AvatarPartTorso", "AvatarPartLeftArm", "AvatarPartRightArm",
                                                "AvatarPartLegs", "AvatarPartFeet", "AvatarPartInstrument"};

Game::AvatarSystem* avatars() { return Game::AvatarSystem::getInstance(); }
} // namespace

const char* avatarPartTypeName(int32_t part) { return part >= 0 && part < kPartCount ? kPartTypeNames[part] : nullptr; }

void postAvatar(int32_t subtype, intptr_t number)
{
    Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(kAvatarMessageType, subtype, number));
}

void postAvatarText(int32_t subtype, const char* text)
{
    Shell::VQViewController::services().post(Game::ObjectMessage(kAvatarMessageType, subtype, const_cast<char*>(text)));
}

void playAvatarSound(Play::PlayFlowHost::SoundField field)
{
    // The player is a callable that may be unset; the field is a pointer to member that picks one
    // of the global sounds.
    if (Play::playFlow().playSound)
        Play::playFlow().playSound(field);
}

Game::Data::AvatarPiece* wornPiece(const char* typeName)
{
    Game::AvatarSystem* system = avatars();
    return system && typeName ? system->getShownWornPiece(typeName) : nullptr;
}

int32_t playerGender()
{
    Game::AvatarSystem* system = avatars();
    return system ? system->getShownPlayerGender() : Game::AvatarSystem::kDefaultGender;
}

Game::Data::AvatarPieceType* findPieceType(const char* name)
{
    Game::AvatarSystem* system = avatars();
    return system && name ? system->findPieceType(name) : nullptr;
}

const Game::Data::PickerColor* paletteEntry(int32_t palette, int64_t index)
{
    Game::AvatarSystem* system = avatars();
    Game::Data::PickerPaletteList* list = system ? system->getPaletteList() : nullptr;
    // A list of three palettes accepts 0 to 2; a number from a save can lie outside that and must
    // not index the list.
    if (!list || palette < 0 || palette >= list->size())
        return nullptr;
    const Game::Data::PickerPalette* entries = (*list)[palette];
    // Checked while still 64 bits wide, so that a huge index cannot be cut down to a small one
    // that looks valid.
    if (!entries || index < 0 || index >= entries->size())
        return nullptr;
    return (*entries)[int32_t(index)];
}

int32_t paletteSize(int32_t palette)
{
    Game::AvatarSystem* system = avatars();
    Game::Data::PickerPaletteList* list = system ? system->getPaletteList() : nullptr;
    if (!list || palette < 0 || palette >= list->size() || !(*list)[palette])
        return 0;
    return (*list)[palette]->size();
}

// ---- the screen ----------------------------------------------------------------------------

AvatarUIViewController::AvatarUIViewController() = default;

AvatarUIViewController::~AvatarUIViewController()
{
    // A screen can be destroyed without having disappeared first, and the run loop would go on
    // firing its timers.
    stopSnapTimer();
    stopFidgetTimer();
}

void AvatarUIViewController::stopSnapTimer()
{
    if (_snapTimer)
        _snapTimer->invalidate();
    _snapTimer.reset();
}

void AvatarUIViewController::stopFidgetTimer()
{
    if (_fidgetTimer)
        _fidgetTimer->invalidate();
    _fidgetTimer.reset();
}

void AvatarUIViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    forwardCamera();
    _fidgetTimer.reset();
    _snapTimer.reset();
}

void AvatarUIViewController::viewDidUnload()
{
    stopSnapTimer();
    stopFidgetTimer();
    VQViewController::viewDidUnload();
}

void AvatarUIViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // Cleared on each appearance, so a screen that returns from a deeper one can again be left
    // backwards.
    _forward = false;
    // Two appearances in a row would otherwise leave two timers running, with only the second
    // reachable for stopping.
    stopFidgetTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        // The timer holds the screen weakly: it does not keep the screen alive, and a tick after
        // its end does nothing.
        std::weak_ptr<Kit::ViewController> self = weak_from_this();
        _fidgetTimer = loop->scheduleTimer(kFidgetSeconds, true, [self](Kit::Timer&) {
            if (auto s = std::dynamic_pointer_cast<AvatarUIViewController>(self.lock()))
                s->handleFidgetTimer();
        });
    }
    _currentAngle = kRestAngle;
}

void AvatarUIViewController::viewWillDisappear(bool animated)
{
    if (!_forward)
        reverseCamera();
    stopSnapTimer();
    postAvatar(kAvatarDropPending);
    stopFidgetTimer();
    VQViewController::viewWillDisappear(animated);
}

void AvatarUIViewController::pushNext()
{
    // Set before the base class pushes, because viewWillDisappear reads it to decide whether to
    // call reverseCamera.
    _forward = true;
    VQViewController::pushNext();
}

// ---- rotation by touch ---------------------------------------------------------------------

void AvatarUIViewController::touchesBegan(const Kit::TouchList& touches)
{
    _lastTouchedPoint = touches.empty() || !touches.front() ? Kit::Point{} : touches.front()->locationInView(view());
    stopSnapTimer();
}

void AvatarUIViewController::touchesMoved(const Kit::TouchList& touches)
{
    if (touches.empty() || !touches.front())
        return;
    const Kit::Point at = touches.front()->locationInView(view());
    // Whole points only: a move under one point turns nothing.
    const float step = std::trunc(at.x - _lastTouchedPoint.x) / kPointsPerTurn;
    // A drag of 30.7 points counts as 30, so the step is 30 / 200 = 0.15 and an angle of 0.5
    // becomes 0.65. From rest, 100 points in either direction reach the end of the range, and the
    // clamp holds it there.
    _currentAngle = std::fmin(1.0f, std::fmax(0.0f, _currentAngle + step));
    _lastTouchedPoint = at;
    updateCameraRotation(_currentAngle);
}

void AvatarUIViewController::touchesEnded(const Kit::TouchList& touches)
{
    (void)touches;
    stopSnapTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        std::weak_ptr<Kit::ViewController> self = weak_from_this();
        _snapTimer = loop->scheduleTimer(kSnapSeconds, true, [self](Kit::Timer&) {
            if (auto s = std::dynamic_pointer_cast<AvatarUIViewController>(self.lock()))
                s->handleSnapTimer();
        });
    }
    // The first step heads towards rest from either side. At exactly 0.5 it is +0.1, and the first
    // tick then finds the angle past rest and stops.
    _snapVelocity = _currentAngle > kRestAngle ? -0.1f : 0.1f;
}

void AvatarUIViewController::handleSnapTimer()
{
    const float velocity = _snapVelocity;
    _currentAngle += velocity;
    // The offset and the velocity have the same sign once the angle has passed rest. From 0.9 at
    // -0.1 the angle becomes 0.8; the offset 0.3 has the other sign, so the next velocity is -0.14
    // * 0.3 - 0.03 = -0.072. Steps shrink with the distance, but the fixed 0.03 makes sure that
    // rest is reached instead of only approached.
    const float a = _currentAngle - kRestAngle;
    if (a * velocity >= 0.0f)
    {
        // At or past the rest position: there it stays.
        stopSnapTimer();
        _currentAngle = kRestAngle;
    }
    else
        _snapVelocity = a > 0.0f ? -0.14f * a - 0.03f : -0.14f * a + 0.03f;
    updateCameraRotation(_currentAngle);
}

} // namespace Vyx::Profile
