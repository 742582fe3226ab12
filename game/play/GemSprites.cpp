/*
 * Draws the objects that travel down the highway and turns them into explosions, dimmed tails or
 * nothing as notes are judged. On each update a sprite's distance is worked out from its note time
 * and the shared frame clock, the projection turns that into a screen position and scale, and the
 * song time sets its alpha. Judgement and star-power events arrive separately through
 * ObjectMessenger and change the status, type and look flags that the next update and draw read. A
 * sprite reports its own end by setting _done, after which it draws nothing more. The constructors
 * already read the installed projection and the song time, so both must be in place before a
 * sprite is created.
 */
#include "game/play/GemSprites.h"

#include <algorithm>
#include <cstring>

#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongClock.h"
#include "game/play/StarPowerLink.h"

namespace Vyx::Game {

namespace {

// The star-power switches (type 13) gems follow.
constexpr int32_t kNoteEvent = Vyx::Game::MessageType::kNoteEvent;
constexpr int32_t kStarPowerType = Vyx::Game::MessageType::kGameplayEvent;
constexpr int32_t kStarPowerOn = 8;
constexpr int32_t kStarPowerOff = 9;

bool isHit(const ObjectMessage& m) { return m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn; }

const HighwayProjection& projection() { return HighwayProjection::installed(); }

// A lane's width across the highway's 260 units.
constexpr float kLaneUnits = 65.0f;

// Distance of a lane's centre from the middle of the highway, in unscaled units: lane 0 gives
// (0.125 - 0.5) x 260 = -97.5 and lane 3 gives +97.5. A lane outside 0 to 3 gives 0, which puts
// lane 4 in the middle.
float laneOffset(int32_t lane) { return lane >= 0 && lane < 4 ? ((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f : 0.0f; }

// Both range tests rely on the order of the GemType enumerators. A type inserted between these
// bounds would count as a tail or an arrow.
bool isTailType(GemType type) { return type >= kGemTail && type <= kGemTailDisabled; }
bool isArrowType(GemType type) { return type >= kGemArrow2Left && type <= kGemArrow3Right; }
bool isRightHanded(GemType type)
{
    return type == kGemStrumRight || type == kGemStarStrumRight || type == kGemArrow2Right || type == kGemArrow3Right;
}

// The animation of a type: the normal look's name and the star-power look's.
struct Looks
{
    const char* normal;
    const char* star;
};
// Types without a case, such as kGemFinished, get null names, and GemSprite::applyLook then leaves
// the running animation alone.
Looks looksOf(GemType type)
{
    switch (type)
    {
    case kGemTap: return {"_normalGems", "_normalGems"};
    case kGemHammer: return {"_hammerGems", "_hammerGems"};
    case kGemStarTap: return {"_normalStarGems", "_normalStarGems"};
    case kGemStarHammer: return {"_hammerStarGems", "_hammerStarGems"};
    case kGemMute: return {"_muteGems", "_muteGems"};
    case kGemStarMute: return {"_muteStarGems", "_muteStarGems"};
    case kGemTail: return {"_holds", "_holdsStarPower"};
    case kGemTailStrumLeft: return {"_holdsStrumLeft", "_holdsStarPower"};
    case kGemTailStrumRight: return {"_holdsStrumRight", "_holdsStarPower"};
    case kGemTailDisabled: return {"_holdsDisabled", "_holdsDisabled"};
    case kGemHammerLine: return {"_hammerOnLine", "_hammerOnLine"};
    // Both strum directions share the left-hand art; the GemSprite constructor mirrors the
    // right-hand ones.
    case kGemStrumRight:
    case kGemStrumLeft: return {"_strummerLeftGems", "_strummerLeftGems"};
    case kGemStarStrumRight:
    case kGemStarStrumLeft: return {"_strummerLeftStarGems", "_strummerLeftStarGems"};
    case kGemArrow2Left:
    case kGemArrow2Right: return {"_strumArrow2", "_strumArrow2"};
    case kGemArrow3Left:
    case kGemArrow3Right: return {"_strumArrow3", "_strumArrow3"};
    default: return {nullptr, nullptr};
    }
}

// The table entry of a type's animation in a look: the pair's index for the two-look
// tables, 2 x lane + look for the looks of a lane's gem record.
int32_t entryOf(GemType type, int32_t lane, int32_t look)
{
    // For example, a tap gem in lane 2 uses entry 4 in the normal look and entry 5 in the
    // star-power look.
    switch (type)
    {
    case kGemTap:
    case kGemHammer:
    case kGemStarTap:
    case kGemStarHammer:
    case kGemStrumRight:
    case kGemStrumLeft:
    case kGemStarStrumRight:
    case kGemStarStrumLeft: return 2 * lane + (look ? 1 : 0);
    case kGemMute:
    case kGemStarMute:
    case kGemHammerLine: return look;
    // Two-lane and three-lane arrows use the same layout: entry 0 points right, entry 1 points
    // left, and entry 2 serves both directions during star power.
    case kGemArrow2Left:
    case kGemArrow3Left: return look ? 2 : 1;
    case kGemArrow2Right:
    case kGemArrow3Right: return look ? 2 : 0;
    default: return lane;
    }
}

} // namespace

// ---- the shared base ------------------------------------------------------------------

HighwaySprite::HighwaySprite(const HighwayFrameManager* clock, int32_t scrollRatio, int32_t noteTimeMs)
    : _clock(clock), _scrollRatio(scrollRatio), _noteTimeMs(noteTimeMs), _fadeStartMs(songTimeMs())
{
    _sprite.landscape = (projection().landscape & 1) != 0;
}

void HighwaySprite::setFade(bool on)
{
    // Switching the fade off restores full white at once, because fade() then resets only the
    // alpha and would leave an earlier tint in place.
    _fade = on;
    if (!on)
        _sprite.setColour(1.0f, 1.0f, 1.0f, 1.0f);
}

void HighwaySprite::draw() const
{
    if (_visible && !_hiddenBeforeStart && !_done)
        _sprite.draw();
}

void HighwaySprite::place()
{
    // Position is recomputed from the note time on every call rather than advanced step by step,
    // so a clock that jumps or moves back needs no correction here. Without a clock the frame
    // counts as 0.
    const HighwayProjection& p = projection();
    _distance = highwayDistance(p, _scrollRatio, _noteTimeMs, _clock ? _clock->getFrame() : 0);
    ScreenPoint at = p.project(_distance);
    _sprite.x = float(at.x);
    _sprite.y = float(at.y);
    _sprite.scale = p.scale(_distance);
}

void HighwaySprite::fade()
{
    const Data::SystemData& data = tuning();
    int32_t now = songTimeMs();
    // Time since the sprite was created. It turns negative when the song time moves back to before
    // that moment, and the sprite then stays hidden until the song catches up.
    int32_t s = now - _fadeStartMs;
    _hiddenBeforeStart = s < 0;
    if (_hiddenBeforeStart)
        return;
    if (!_fade)
    {
        _sprite.alpha = 1.0f;
        return;
    }
    float start = data._gemsStartAlpha, end = data._gemsEndAlpha;
    bool fadingIn = s < data._gemsFadeInMS;
    // Linear ramp: from alpha 0 to 1 over 200 ms, 50 ms gives 0.25. The division cannot be by
    // zero, since this branch needs s >= 0 and s below the fade-in time. Clearing _fadeOutMs below
    // lets the fade-out start afresh if the song time has moved back into the fade-in.
    float alpha = fadingIn ? start + (end - start) * float(s) / float(data._gemsFadeInMS) : end;
    if (fadingIn)
        _fadeOutMs = 0;
    else if (now >= _noteTimeMs)
    {
        // The fade-out begins once the note time is reached and counts frame time, not song time.
        // It runs from the end alpha back to the start alpha; a duration of zero or less finishes
        // it at once.
        _fadeOutMs += frameTimeMs();
        float c = data._gemsFadeOutMS > 0 ? std::min(1.0f, float(_fadeOutMs) / float(data._gemsFadeOutMS)) : 1.0f;
        alpha = end + (start - end) * c;
    }
    _sprite.setColour(1.0f, 1.0f, 1.0f, alpha);
}

// ---- beat lines -----------------------------------------------------------------------

FretObject::FretObject(const HighwayFrameManager* clock, int32_t scrollRatio, int32_t beatTimeMs)
    : HighwaySprite(clock, scrollRatio, beatTimeMs)
{
    _sprite.setAnimation(isStarPowerActive() ? "_fretStarPower" : "_fret", PlaySprite::kHold);
    _sprite.layer = 6;
}

void FretObject::update()
{
    place();
    const HighwayProjection& p = projection();
    // Two limits, whichever comes first: the highway's bottom distance, or a screen height that
    // the tuning raises above the 480 line.
    if (_distance > p.bottomDistance() || _sprite.y > float(480 - tuning()._gameplayWindowOffsetBottom))
        _done = true;
    // Beat lines do not subscribe to the star-power messages as gems do, so they check the state
    // on every update and change the animation only when it differs.
    const char* look = isStarPowerActive() ? "_fretStarPower" : "_fret";
    if (_sprite.animation != look)
        _sprite.setAnimation(look, PlaySprite::kHold);
    fade();
}

// ---- gems ---------------------------------------------------------------------------

GemSprite::GemSprite(GemType type, int32_t lane, int32_t noteTimeMs, const HighwayFrameManager* clock,
                     int32_t scrollRatio, bool enabled)
    : HighwaySprite(clock, scrollRatio, noteTimeMs), _type(type), _lane(lane),
      _star(type == kGemStarTap || type == kGemStarHammer), _enabledLook(enabled && type != kGemTailDisabled)
{
    // A gem created during star power has missed the message that switched it on, so it asks for
    // the current state here.
    _look = isStarPowerActive() ? 1 : 0;
    _sprite.layer = isTailType(type) || isArrowType(type) || type == kGemHammerLine ? 5 : 4;
    _sprite.mirrored = type == kGemStrumRight || type == kGemStarStrumRight;
    // While this constructor runs, the call reaches GemSprite's own applyLook even for a derived
    // object. That is why the tail classes call theirs again in their constructors.
    applyLook();
    ObjectMessenger::getInstance().subscribe(this, kNoteEvent);
    ObjectMessenger::getInstance().subscribe(this, kStarPowerType);
}

// The messenger was given this object's address, so both subscriptions must end before the object
// goes away.
GemSprite::~GemSprite()
{
    ObjectMessenger::getInstance().unsubscribe(this, kStarPowerType);
    ObjectMessenger::getInstance().unsubscribe(this, kNoteEvent);
}

void GemSprite::applyLook()
{
    Looks looks = looksOf(_type);
    const char* name = _look ? looks.star : looks.normal;
    if (name)
        _sprite.setAnimation(name, PlaySprite::kLoop, entryOf(_type, _lane, _look));
    _sprite.look = _look;
}

void GemSprite::setLook(int32_t look)
{
    _look = look;
    applyLook();
}

// Notes are identified by time stamp alone, so all gems, tails and arrows made for the same note
// answer to the same message. A message without a note matches nothing.
bool GemSprite::matches(const ObjectMessage& message) const
{
    const auto* note = message.data<Data::Beat>();
    return note && note->mTimestamp == _noteTimeMs;
}

void GemSprite::update()
{
    // A hit gem stays at the explosion point that explode() gave it; live and missed gems keep
    // scrolling.
    if (_status != kHit)
    {
        _visible = true;
        place();
        const HighwayProjection& p = projection();
        // The lane offset shrinks with the perspective: at scale 0.5, lane 0 lies 48.75 units left
        // of the centre.
        _sprite.x = p.centreX + laneOffset(_lane) * _sprite.scale;
        if (_lane == 4)
            _sprite.x = p.centreX;
    }
    _sprite.update();
    for (int32_t i = 0; i < _extraCount; ++i)
        _extras[i].update();
    // An explosion lasts until its final animation frame. Anything else lasts until its far end,
    // the distance less the trailing length, has passed the end of the highway, so a long tail
    // outlives its note's arrival.
    if (_type == kGemFinished)
        _done = _done || _sprite.isAtLastFrame();
    else if (_distance - trailingLength() > projection().endDistance)
        _done = true;
    fade();
}

void GemSprite::drawExtras() const
{
    for (int32_t i = 0; i < _extraCount; ++i)
        _extras[i].draw();
}

void GemSprite::draw() const
{
    // Extras first, then the gem.
    drawExtras();
    HighwaySprite::draw();
}

void GemSprite::onHit()
{
    if (_type == kGemTailDisabled)
        return;
    explode();
}

// Only the flags change here. The gem goes on scrolling until it passes the end of the highway or
// an input reset removes it, and a class whose picture depends on _enabledLook must call applyLook
// afterwards.
void GemSprite::onMiss()
{
    _enabledLook = false;
    _status = kMissed;
}

// Reuses the gem's own sprite as the explosion, moved from the highway to the lane's fixed
// explosion point, with further copies in _extras. The branches read _type, so it may become
// kGemFinished only at the end.
void GemSprite::explode()
{
    const bool star = _look == 1;
    const HighwayProjection& p = projection();
    ScreenPoint point = p.lanePoint(_lane);
    _sprite.scale = 1.0f;
    _sprite.rotation = 0.0f;
    _extraCount = 0;
    auto extra = [&](const char* name, int32_t entry, ScreenPoint at) {
        // Copies beyond the array's size are dropped rather than written past its end.
        if (_extraCount >= kMaxExtras)
            return;
        PlaySprite& e = _extras[_extraCount++];
        e.setAnimation(name, PlaySprite::kOnce, entry);
        e.x = float(at.x), e.y = float(at.y);
        e.layer = 4;
    };
    // Relies on the enumerator order too: every type up to kGemStarHammer takes the single-lane
    // explosion. Star power has one shared entry, the normal look one entry per lane.
    if (_type <= kGemStarHammer)
        _sprite.setAnimation(star ? "_explosionStarPower" : "_explosions", PlaySprite::kOnce, star ? 0 : _lane);
    else if (_type == kGemMute || _type == kGemStarMute)
    {
        const char* name = star ? "_muteExplosionStarPower" : "_muteExplosion";
        _sprite.setAnimation(name, PlaySprite::kOnce);
        extra(name, 0, {point.x - 366, point.y});
    }
    else
    {
        int32_t k = _type == kGemArrow2Left ? 1 : _type == kGemArrow2Right ? -1 : _type == kGemArrow3Left ? 2
                  : _type == kGemArrow3Right ? -2 : 0;
        const char* name = star ? "_leftExplosionStarPower" : "_leftExplosions";
        int32_t entry = star ? 0 : _lane + k;
        _sprite.setAnimation(name, PlaySprite::kOnce, entry);
        // The second copy sits 10 units lower for right-handed types and 10 higher for the others:
        // from y 300, at 310 or 290.
        int32_t dy = isRightHanded(_type) ? 10 : -10;
        extra(name, entry, {point.x, point.y + dy});
        if (_type == kGemArrow3Left || _type == kGemArrow3Right)
        {
            ScreenPoint next = p.lanePoint(_lane + (_type == kGemArrow3Left ? 1 : -1));
            extra(name, entry, next);
            extra(name, entry, {next.x, next.y + dy});
        }
        // Right-handed explosions use the left-hand art turned by 180 degrees, extras included, so
        // this has to follow the last extra() call.
        if (isRightHanded(_type))
        {
            _sprite.rotation = 180.0f;
            for (int32_t i = 0; i < _extraCount; ++i)
                _extras[i].rotation = 180.0f;
        }
    }
    _sprite.mirrored = false;
    // An explosion starts around the note time, when the fade-out would begin to dim it. Turning
    // the fade off keeps it fully opaque.
    setFade(false);
    _sprite.x = float(point.x), _sprite.y = float(point.y);
    _enabledLook = true;
    _status = kHit;
    // This type makes update() end the sprite at its last animation frame instead of by distance.
    _type = kGemFinished;
}

void GemSprite::receive(const ObjectMessage& message)
{
    if (message.mType == kStarPowerType)
    {
        // Missed gems and running explosions keep the look they had; only live gems follow star
        // power.
        if ((message.mValue == kStarPowerOn || message.mValue == kStarPowerOff) && _status == kLive)
            setLook(message.mValue == kStarPowerOn ? 1 : 0);
        return;
    }
    if (message.mType != kNoteEvent)
        return;
    switch (message.mValue)
    {
    case NOTE_Hit:
    case NOTE_HitHammerOn:
        // The status test keeps a repeated hit message from restarting the explosion.
        if (_status == kLive && matches(message))
            onHit();
        break;
    case NOTE_Missed:
        if (_status == kLive && matches(message))
            onMiss();
        break;
    case NOTE_StreakBreak:
        if (matches(message))
            _enabledLook = false;
        break;
    // There is no time stamp test here: losing the phrase turns every live star gem into its plain
    // counterpart. A right-hand strum keeps the mirroring set at construction, as the plain type
    // needs it too.
    case NOTE_PhraseLost:
        _star = false;
        if (_status == kLive)
        {
            GemType plain = _type == kGemStarTap         ? kGemTap
                            : _type == kGemStarHammer     ? kGemHammer
                            : _type == kGemStarMute       ? kGemMute
                            : _type == kGemStarStrumRight ? kGemStrumRight
                            : _type == kGemStarStrumLeft  ? kGemStrumLeft
                                                          : _type;
            if (plain != _type)
            {
                _type = plain;
                applyLook();
            }
        }
        break;
    case NOTE_InputReset:
        // Clears away what the player has already dealt with: missed objects and tails that were
        // hit. Setting _visible alone would not last, since update() shows unhit sprites again;
        // _done makes it final.
        if (_status == kMissed || _tailWasHit)
        {
            _visible = false;
            _done = true;
        }
        break;
    default:
        break;
    }
}

// ---- tails ----------------------------------------------------------------------------

TailedGemSprite::TailedGemSprite(GemType type, int32_t lane, int32_t noteTimeMs, int32_t holdMs,
                                 const HighwayFrameManager* clock, int32_t scrollRatio, bool enabled)
    : GemSprite(type, lane, noteTimeMs, clock, scrollRatio, enabled), _tailLength(holdMs * 30 / 1000),
      _capInset(isShaderPath() || type == kGemTail ? 0.0f : 2.0f)
{
    // Picks the tail's own look and cap, which the base constructor could not do. The tail length
    // set above is in thirtieths of a second, rounded down: a 1500 ms hold gives 45.
    applyLook();
}

// The states rank in a fixed order: a disabled tail ignores everything else, then the whammy
// highlight wins over star power or being held, and the type's normal look comes last.
void TailedGemSprite::applyLook()
{
    // Missed or released tails take the disabled look; held ones the star-power look.
    bool starLook = _enabledLook && (_look == 1 || _held);
    GemType shown = _enabledLook ? _type : kGemTailDisabled;
    Looks looks = looksOf(shown);
    const char* name = starLook ? looks.star : looks.normal;
    if (_enabledLook && _highlighted)
        name = "_whammyEffectStarPower";
    // Only the lane's own record is by lane; the shared looks are one animation each.
    const auto entry = [&](const char* member) { return member && std::strcmp(member, "_holds") && std::strcmp(member, "_holdCaps") ? 0 : _lane; };
    _sprite.setAnimation(name, PlaySprite::kLoop, entry(name));
    _sprite.look = starLook ? 1 : 0;
    const char* cap = !_enabledLook                 ? "_holdCapsDisabled"
                      : _highlighted || (starLook && shown == kGemTail) ? "_holdCapsStarPower"
                      : shown == kGemTailStrumLeft  ? "_holdCapsStrumLeft"
                      : shown == kGemTailStrumRight ? "_holdCapsStrumRight"
                                                    : "_holdCaps";
    _cap.setAnimation(cap, PlaySprite::kLoop, entry(cap));
    _cap.layer = 4;
}

// Unlike a gem, a tail that is hit neither explodes nor changes its status. It stays kLive, so it
// keeps scrolling and can still be cut or broken later.
void TailedGemSprite::onHit()
{
    if (_type == kGemTailDisabled)
        return;
    _enabledLook = true;
    _tailWasHit = true;
    // Its fade runs on as every highway object's does; only an explosion turns it off
    // (decision 812).
    applyLook();
}

void TailedGemSprite::update()
{
    // The base update must come first: it computes the fade that the cap then copies, so body and
    // cap stay equally transparent.
    GemSprite::update();
    _cap.update();
    _cap.setColour(_sprite.red, _sprite.green, _sprite.blue, _sprite.alpha);
}

// Takes the sustain, whammy and miss events itself and returns. Hits, broken streaks, lost
// phrases, input resets and star power go on to GemSprite::receive.
void TailedGemSprite::receive(const ObjectMessage& message)
{
    if (message.mType == kNoteEvent)
    {
        bool match = matches(message);
        switch (message.mValue)
        {
        case NOTE_SustainHeld:
            if (match)
                _held = true, applyLook();
            return;
        case NOTE_SustainLetGo:
            if (match)
                _held = false, applyLook();
            return;
        case NOTE_WhammyStarted:
            if (match)
                _highlighted = true, applyLook();
            return;
        case NOTE_WhammyStopped:
            if (match)
                _highlighted = false, applyLook();
            return;
        case NOTE_SustainCut:
        case NOTE_SustainBroken:
            // A sustain cut short is treated as a miss. onMiss() changes only flags, so
            // applyLook() must follow it to show the disabled body and cap.
            if (match && _status == kLive)
                onMiss(), applyLook();
            return;
        case NOTE_Missed:
            if (match && _status == kLive)
                onMiss(), applyLook();
            return;
        default:
            break;
        }
    }
    GemSprite::receive(message);
    if (message.mType == kStarPowerType)
        applyLook();
}

TailVibrationSprite::TailVibrationSprite(int32_t lane, int32_t noteTimeMs, int32_t holdMs,
                                         const HighwayFrameManager* clock, int32_t scrollRatio, bool enabled)
    : TailedGemSprite(kGemTail, lane, noteTimeMs, holdMs, clock, scrollRatio, enabled)
{
    // The constructors of both base classes have already set other animations, so this call has to
    // come last to leave the vibration look in place.
    applyLook();
}

void TailVibrationSprite::applyLook()
{
    // Its look never changes.
    _sprite.setAnimation("_holdsVibration", PlaySprite::kLoop, _lane);
    _cap.setAnimation("_holdCapsVibration", PlaySprite::kLoop, _lane);
}

void TailedGemSprite::draw() const
{
    if (!_visible || _hiddenBeforeStart || _done)
        return;
    // Two quads along the lane, lane centre +- the tuning's width (a fraction of a lane's 65
    // units, decision 711): the body from the tail's start (or the cut, once it is passed) to
    // its end less the cap's inset, and the cap, the tuning's length, at the end. A tail
    // still in play is cut at the explosion line, a dimmed one at the highway's bottom.
    const HighwayProjection& p = projection();
    const Data::SystemData& data = tuning();
    const float cut = _enabledLook ? p.distanceAt(float(p.explosionsY)) : p.bottomDistance();
    // Distance grows towards the player, so the far end is the smaller number. With the note at
    // 100, a length of 45 and the cut at 80, the tail runs from 55 to 80 and shortens as it
    // scrolls.
    const float start = std::min(_distance, cut), end = _distance - float(_tailLength);
    const float half = data._sustainLineWidth * kLaneUnits, centre = laneOffset(_lane);
    auto quad = [&](const PlaySprite& sprite, float from, float to) {
        // from: the far end (nearer the highway's top), to: the near end.
        from = std::max(from, p.nearDistance);
        // Skips an empty or reversed span, which is how a tail vanishes once its far end has
        // passed the cut or while it lies wholly beyond the near limit.
        if (!(to > from))
            return;
        const float z = float(sprite.layer);
        const float yTop = p.screenY(from), yBottom = p.screenY(to);
        const float sTop = p.scale(from), sBottom = p.scale(to);
        // Corners run top left, top right, bottom left, bottom right, each as x, y and z. Each
        // edge is scaled at its own distance, which makes the quad narrow towards the top like the
        // highway.
        const float corners[12] = {p.centreX + (centre - half) * sTop,    yTop,    z,
                                   p.centreX + (centre + half) * sTop,    yTop,    z,
                                   p.centreX + (centre - half) * sBottom, yBottom, z,
                                   p.centreX + (centre + half) * sBottom, yBottom, z};
        sprite.drawQuad(corners);
    };
    // The cap is limited to what is left of the tail, so it shrinks with the last stretch instead
    // of reaching past the cut.
    quad(_cap, end, std::min(end + data._sustainCapLength, start));
    quad(_sprite, end + _capInset, start);
    GemSprite::drawExtras();
}

void TailVibrationSprite::draw() const
{
    // An overlay on the ordinary tail, drawn only while the whammy highlights it and the tail has
    // not been disabled.
    if (_highlighted && _enabledLook)
        TailedGemSprite::draw();
}

// ---- strum arrows and hammer-on lines -------------------------------------------------

GemType StrumArrowSprite::typeFor(int32_t fromLane, int32_t toLane)
{
    // The sign gives the direction and the size the span: lane 0 to lane 2 is +2, a three-lane
    // arrow to the right.
    switch (toLane - fromLane)
    {
    case 1: return kGemArrow2Right;
    case 2: return kGemArrow3Right;
    case -1: return kGemArrow2Left;
    case -2: return kGemArrow3Left;
    default: return kGemTap; // no arrow animation for the span
    }
}

StrumArrowSprite::StrumArrowSprite(int32_t fromLane, int32_t toLane, int32_t noteTimeMs,
                                   const HighwayFrameManager* clock, int32_t scrollRatio)
    : GemSprite(typeFor(fromLane, toLane), fromLane, noteTimeMs, clock, scrollRatio), _from(fromLane), _to(toLane)
{
    // The base constructor picks layer 5 only for arrow, tail and line types, so this also covers
    // a span for which typeFor() returned kGemTap.
    _sprite.layer = 5;
}

// The line belongs to the later of its two notes and scrolls with that note's time. _gap is the
// time between them in thirtieths of a second, so notes 500 ms apart give 15; the subtraction is
// done in 64 bits so that the multiplication by 30 cannot overflow.
HammerOnLineSprite::HammerOnLineSprite(int32_t fromLane, int32_t toLane, int32_t previousTimeMs, int32_t noteTimeMs,
                                       const HighwayFrameManager* clock, int32_t scrollRatio)
    : GemSprite(kGemHammerLine, toLane, noteTimeMs, clock, scrollRatio), _from(fromLane),
      _previousTimeMs(previousTimeMs), _gap(int32_t((int64_t(noteTimeMs) - previousTimeMs) * 30 / 1000))
{
    _sprite.layer = 5;
}

// Replaces GemSprite::update: no lane offset is added, so x stays where the projection puts it.
void HammerOnLineSprite::update()
{
    if (_status != kHit)
        place();
    _sprite.update();
    if (_status == kHit)
        _done = _done || _sprite.isAtLastFrame();
    else if (_distance > projection().endDistance)
        _done = true;
    fade();
}

// Listens for both of its notes. Note events are handled here alone, so a miss of the line's own
// note or a lost phrase leaves its status and type as they were; other messages, such as star
// power, go to the base.
void HammerOnLineSprite::receive(const ObjectMessage& message)
{
    if (message.mType != kNoteEvent)
    {
        GemSprite::receive(message);
        return;
    }
    const auto* note = message.data<Data::Beat>();
    bool previous = note && note->mTimestamp == _previousTimeMs;
    // Once the earlier note has been hit or missed, an input reset may remove the line; before
    // that the line survives the reset.
    if (previous && (isHit(message) || message.mValue == NOTE_Missed))
        _judged = true;
    if (message.mValue == NOTE_InputReset && _judged)
        _done = true;
    else if (isHit(message) && matches(message) && _status == kLive)
    {
        // The line disappears at once when its own note is hit. The object itself stays until
        // update() sees the one-shot animation reach its last frame.
        _visible = false;
        _status = kHit;
        _type = kGemFinished;
        _sprite.setAnimation("_hammerOnLine", PlaySprite::kOnce, _look);
    }
}

} // namespace Vyx::Game
