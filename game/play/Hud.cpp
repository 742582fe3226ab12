/*
 * Puts the playing screen's widgets over a song and keeps them in step with it. Messages from
 * ObjectMessenger (notes, score, star power, the highway's intro, banners) leave small counts and
 * flags in a widget, and its update turns these and the shared PlayerState into sprite frames,
 * positions and texts. An update sets its sprites before it calls ObjectManager::update, which
 * steps the children; work that needs the stepped frame comes after that call. HudManager makes
 * and frees widgets by counted requests. Banners take two parts: HudMessageSelector picks the
 * entry and raises a counter in PlayerState, and HudMessageWidget starts its slide when it sees
 * the counter grow.
 */
#include "game/play/Hud.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/GameEnums.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/HudText.h"
#include "game/play/NoteEvents.h"
#include "game/play/NoteHighway.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"
#include "game/play/TouchInput.h"
#include "game/progress/ChallengeQueries.h"
#include "game/ui2d/FontLibrary.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/ServiceObjects.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

using Data::Beat;

namespace {

// Message types on the messenger, not to be mixed up with the widget types of HudManager::make:
// kHudType is 2 as a message, while a 2 inside its list asks for a PauseButtonHud.
constexpr int32_t kHudType = 2;
constexpr int32_t kPauseType = 0;
constexpr int32_t kSelectorType = 16;
constexpr int32_t kChallengeType = 18;
// The printer's right-alignment code as a text prefix.
constexpr const char* kAlignRightCode = "\x05";
// The prefix has to spell the code as a literal escape, so this ties the two together: a changed
// kAlignRight stops the build instead of misaligning text.
static_assert(Printer::kAlignRight == 5);

// Null when the animation table does not exist, so a sprite can be made without an animation. Code
// that reads cells or frames has to allow for that, as lastFrame and TouchTracerEffect::update do.
SpriteAnimation* animationOf(const char* member, int32_t entry)
{
    SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    return table ? table->find(member, entry) : nullptr;
}

int32_t nowMs()
{
    return spriteClockMs();
}

} // namespace

// Truncates towards zero: 12.9 gives 12 and -12.9 gives -12. Out of bounds, 1e9 gives 65536, -1e9
// gives -65536, and NaN or either infinity gives 0.
int32_t hudPoint(float value, const char* field)
{
    // A tuning value from the data file: a point of the screen is far inside these bounds, and
    // converting a NaN or a float past int32 is undefined.
    constexpr float kLimit = 65536.0f;
    if (std::isfinite(value) && std::fabs(value) <= kLimit)
        return int32_t(value);
    // Kept for the life of the process, so a bad value that is read again each frame, as in
    // StarPowerHud::update, is logged once. The key is the field name alone: x and y of one field
    // share a single report.
    static std::set<std::string> told;
    if (told.insert(field ? field : "").second)
        VQ_ERROR("HUD", "tuning value %s (%g) is not a screen point; it is held to the screen's reach", field ? field : "?",
                 double(value));
    return std::isfinite(value) ? (value < 0 ? -int32_t(kLimit) : int32_t(kLimit)) : 0;
}

namespace {

} // namespace

// ---- sprites and widgets -----------------------------------------------------------------

HudSprite::HudSprite(const char* member, int32_t entry, int32_t layer)
    : SpriteObject(new TextureSprite(animationOf(member, entry)))
{
    getSprite()->setLayer(layer);
}

// Changes the picture but hands the current play mode on, so a held sprite stays held and a
// running one keeps its direction.
void HudSprite::setMember(const char* member, int32_t entry)
{
    if (Sprite* s = getSprite())
        s->setAnimation(animationOf(member, entry), s->getPlayMode());
}

// Stops the animation on one frame. A negative frame becomes 0, but the upper end is not checked
// here; callers that compute a frame work from lastFrame or a fixed range.
void HudSprite::setFrameHeld(int32_t frame)
{
    if (Sprite* s = getSprite())
    {
        s->setPlayMode(Sprite::kHold);
        s->setFrame(frame < 0 ? 0 : frame);
    }
}

// 0 stands both for a one-cell animation and for none at all, so a test for "has reached its last
// frame" also needs lastFrame() > 0, as in MultiplierMeter::update.
int32_t HudSprite::lastFrame() const
{
    const Sprite* s = getSprite();
    return s && s->getCellCount() > 0 ? s->getCellCount() - 1 : 0;
}

// Asking for the direction already running does nothing, so a caller may repeat the call without
// disturbing the frame timing.
void HudSprite::play(int32_t direction)
{
    Sprite* s = getSprite();
    if (!s || s->getPlayMode() == direction)
        return;
    // From a hold, the first step comes one whole frame time from now, not at a time left over
    // from an earlier run. When a running sprite turns round, its finished mark is cleared too, so
    // one that had reached its end moves again.
    const int32_t now = nowMs();
    // A running transition is mirrored so that it turns back where it stands.
    if (s->getPlayMode() == Sprite::kHold)
        s->setNextFrameTime(now + Sprite::kFrameMs);
    else if (direction != Sprite::kHold)
        s->mirrorFramePhase(now), s->setFinished(false);
    s->setPlayMode(direction);
}

// Drops just the types that subscribe recorded. Without this the messenger would go on calling a
// deleted widget.
HudWidget::~HudWidget()
{
    for (int32_t t : _types)
        ObjectMessenger::getInstance().unsubscribe(this, t);
}

void HudWidget::draw() const
{
    ObjectManager::draw();
}

HudSprite* HudWidget::sprite(const char* member, int32_t entry, int32_t layer)
{
    auto* s = new HudSprite(member, entry, layer);
    add(s, true);
    return s;
}

// The constructor takes only the place, so the rectangle is set afterwards; its width is what a
// right-alignment prefix aligns the text within.
TextObject* HudWidget::text(const Position& at, int width, int height, const char* initial, const char* prefix)
{
    auto* t = new TextObject(initial, at, FontLibrary::hudFont(), prefix);
    t->setRect({at.x, at.y, width, height});
    add(t, true);
    return t;
}

// A type is noted only when the messenger accepted it, which keeps _types equal to what the
// destructor has to undo.
void HudWidget::subscribe(std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        if (ObjectMessenger::getInstance().subscribe(this, t))
            _types.push_back(t);
}

// ---- the meters' intro -------------------------------------------------------------------

int32_t HudIntroSlide::offsetAt(int32_t elapsedMs, int32_t rise, int32_t riseMs)
{
    // The rise is a tuning value: held to the screen's reach, since float(rise) near the int32
    // ends rounds past them and the conversion back was undefined.
    rise = hudPoint(float(rise), "_introHighwayRiseOffset");
    // A rise time of 0 or less has risen already (the division is never by zero).
    const float part = riseMs > 0 ? std::min(1.0f, float(elapsedMs) / float(riseMs)) : 1.0f;
    // Linear from the full rise down to 0: with a rise of 100 over 500 ms, 250 ms gives 100 - 50 =
    // 50, and from 500 ms on it gives 0, since the part is capped at 1.
    return rise - int32_t(part * float(rise));
}

// Moves the slide on by one frame and returns how far from its place the meter still is. A
// negative frame time counts as 0, and the sum is made in 64 bits so that a long run stops at
// INT32_MAX instead of wrapping.
int32_t HudIntroSlide::step(int32_t frameMs)
{
    if (!running)
        return 0;
    elapsedMs = int32_t(std::min<int64_t>(int64_t(elapsedMs) + std::max(frameMs, 0), INT32_MAX));
    const Data::SystemData& t = tuning();
    const int32_t offset = offsetAt(elapsedMs, t._introHighwayRiseOffset, t._introHighwayRiseTimeMs);
    // The step that ends the slide still returns 0. Callers skip the slide once running is false,
    // so this last 0 is what leaves their sprites exactly at rest. A negative rise ends on its
    // first step for the same reason.
    if (offset < 1)
        running = false;
    return offset < 1 ? 0 : offset;
}

// ---- strum pad ---------------------------------------------------------------------------

StrumPadHud::StrumPadHud(PlayerState* state) : _state(state)
{
    constexpr int32_t kLayer = 5;
    auto pair = [&](std::array<HudSprite*, 2>& out, const char* member, int32_t entry) {
        for (int i = 0; i < 2; ++i)
        {
            out[size_t(i)] = sprite(member, entry, kLayer);
            out[size_t(i)]->show(false);
        }
        // The second of each pair is mirrored about the middle of the first's cells, so the
        // two land on one place (the screen's middle (320, 0) for the pad's centred pieces).
        const SpriteBox box = out[0]->getSprite()->getBoundingCellBox();
        // With a first box at x 100 and width 120, the mirrored cells cover -220 to -100 about the
        // sprite's origin; shifted by 2 * 100 + 120 = 320 they cover 100 to 220 again. 320 is also
        // the shift used when the animation has no cells to measure.
        out[1]->setScale(-1.0f, 1.0f);
        out[1]->setScreenPosition({box.width > 0 ? 2 * box.x + box.width : 320, 0});
    };
    _pad = sprite("_strumPad", 0, kLayer);
    pair(_padSp, "_strumPadStarPower", 0);
    // A lane's two lights are its looks (normal and star power), one sprite each: the eight
    // fret sprites.
    for (int k = 0; k < 4; ++k)
        for (int w = 0; w < 2; ++w)
        {
            // Entries run lane by lane, normal look first: lane 2 has entries 4 and 5, the second
            // for star power. refresh and the intro rely on index 0 being the normal look.
            _lights[size_t(k)][size_t(w)] = sprite("_strumLights", 2 * k + w, kLayer);
            _lights[size_t(k)][size_t(w)]->show(false);
        }
    pair(_mute, "_strumLightMute", 0);
    pair(_muteSp, "_strumLightMuteStarPower", 0);
    subscribe({MessageType::kNoteEvent, StarPowerMessage::kType, SongResultMessage::kType,
               ChartMessages::kHighwayIntroType});
}

void StrumPadHud::receive(const ObjectMessage& m)
{
    switch (m.mType)
    {
    case MessageType::kNoteEvent:
        // After the result, late note events must not light the pad again.
        if (_songOver)
            return;
        if (m.mValue == NOTE_WindowOpened && m.data<Beat>())
        {
            // The gems and flags are copied, so refresh can run at a later star-power message
            // without holding on to the beat.
            _hasNote = true, _gems = m.data<Beat>()->mGems, _flags = m.data<Beat>()->mFlags;
            refresh();
        }
        else if (m.mValue == NOTE_Passed)
            _hasNote = false, refresh();
        return;
    // refresh reads starPower.active from the player state and not from the message, so the sender
    // has to set the flag before it broadcasts; otherwise the pad keeps the old look until the
    // next refresh.
    case StarPowerMessage::kType:
        if (m.mValue == StarPowerMessage::kActivated || m.mValue == StarPowerMessage::kRanOut)
            refresh();
        return;
    case SongResultMessage::kType:
        _songOver = true, _hasNote = false;
        refresh();
        return;
    case ChartMessages::kHighwayIntroType:
        // The intro's values 0 to 7 switch the normal lights by pairs, even for on and odd for
        // off: 4 lights lane 2 and 5 puts it out.
        if (m.mValue >= 0 && m.mValue < 8)
            _lights[size_t(m.mValue / 2)][0]->show(m.mValue % 2 == 0);
        return;
    default: return;
    }
}

// Works out which sprites show from the stored note and the star-power flag alone, so any handler
// can call it after changing either.
void StrumPadHud::refresh()
{
    const bool sp = _state && _state->starPower.active;
    for (HudSprite* s : _padSp)
        s->show(sp);
    auto showPair = [](const std::array<HudSprite*, 2>& p, bool on) {
        for (HudSprite* s : p)
            s->show(on);
    };
    if (!_hasNote)
    {
        for (auto& lane : _lights)
            lane[0]->show(false), lane[1]->show(false);
        showPair(_mute, false), showPair(_muteSp, false);
        return;
    }
    // The mute bit is looked at before the lanes: a muted note takes the mute pair of the current
    // look and its lane bits are not read.
    if (_gems & Beat::kMuteBit)
    {
        showPair(_muteSp, sp);
        showPair(_mute, !sp);
        return;
    }
    const int lanes = _gems & Beat::kLaneMask;
    // For lanes 0110 the loop ends with lowest 1 and highest 2. The lowest is set once, by the
    // first lane found, while the highest moves on with each.
    int lowest = -1, highest = -1;
    for (int k = 0; k < 4; ++k)
        if (lanes >> k & 1)
            highest = k, lowest = lowest < 0 ? k : lowest;
    for (int k = 0; k < 4; ++k)
    {
        // A strum note lights the one lane where the strum begins: lanes 0110 light lane 1 for a
        // right strum, lane 2 for a left strum, and both for a plain note. A beat with both flags
        // counts as right, since that is tested first.
        bool lit;
        if (_flags & Data::STRUM_right)
            lit = k == lowest;
        else if (_flags & Data::STRUM_left)
            lit = k == highest;
        else
            lit = (lanes >> k & 1) != 0;
        // A lit lane shows exactly one of its two looks; the other is hidden in the same pass, so
        // a star-power change swaps them without a trace.
        _lights[size_t(k)][1]->show(lit && sp);
        _lights[size_t(k)][0]->show(lit && !sp);
    }
}

// ---- song progress -----------------------------------------------------------------------

SongProgressMeter::SongProgressMeter(PlayerState* state)
{
    // The product is made in 64 bits and then clamped: in int32 a length above 2147483 seconds
    // would overflow, and a negative one would break the clamp in step, which needs a range that
    // does not run backwards.
    if (state && state->song)
        _lengthMs = int32_t(std::clamp<int64_t>(int64_t(state->song->_songLengthInSeconds) * 1000, 0, INT32_MAX));
    _overlay = sprite("_hudMeterOverlay", 0, 2);
    _arrow = sprite("_hudMeterArrow", 0, 2);
    _tail = sprite("_hudMeterProgressTail", 0, 2);
    _progress = sprite("_hudMeterProgressFill", 0, 2);
    _head = sprite("_hudMeterProgressHead", 0, 2);
    _glow = sprite("_hudMeterProgressGlow", 0, 2);
    _timeLeft = sprite("_hudMeterTimeLeftFill", 0, 2);
    for (HudSprite* s : {_overlay, _arrow, _tail, _progress, _head, _glow, _timeLeft})
        s->setFrameHeld(0);
    // The accuracy ends where its box does, as far in from the left edge as the time left
    // starts from the right: "100%" in the 12-point HUD font lies on the screen (decision 710).
    _accuracy = text({4, 34}, 80, 14, "", kAlignRightCode);
    _time = text({236, 34}, 80, 14);
    subscribe({MessageType::kNoteEvent});
    // Lays out the bar and writes both texts at once, so the meter is complete even if it is drawn
    // before its first update.
    step(0);
}

// Hits wait in _pending until their note has passed and then count together with it. Counted at
// once, a second hit made after one passed note would read as 2 of 1, or 200%.
void SongProgressMeter::receive(const ObjectMessage& m)
{
    if (m.mType != MessageType::kNoteEvent)
        return;
    if (m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn)
        ++_pending;
    else if (m.mValue == NOTE_Passed)
    {
        // A note before the song's start is stepped past when the resolver is made and never
        // played: counted, it kept a full combo's accuracy below the result's 100%.
        if (const Beat* note = m.data<Beat>(); note && note->mTimestamp < 0)
            return;
        _hits += _pending, _pending = 0, ++_passed;
    }
}

void SongProgressMeter::update()
{
    step(gameSongTime());
    ObjectManager::update();
}

void SongProgressMeter::step(int32_t elapsedMs)
{
    // Before the song starts the time is negative and counts as 0; past its end the bar stays full
    // and the remaining time stays 0.
    const int32_t elapsed = std::clamp(elapsedMs, 0, _lengthMs);
    // A song of no length has no bar (it used to divide by zero).
    _bar = _lengthMs > 0 ? int32_t(int64_t(elapsed) * 228 / _lengthMs) : 0;
    // Halfway through a 200 s song the bar is 100000 * 228 / 200000 = 114 points. With 8 of 10
    // notes hit the fill is 8 * (114 - 5) / 10 = 87. While the bar is shorter than 5 the fill
    // comes out at 0 or below, and the show call further down hides its pieces.
    _fill = _passed > 0 ? int32_t(int64_t(_hits) * (_bar - 5) / _passed) : 0;
    const SpriteBox box = _tail->getSprite()->getBoundingCellBox();
    const Position tail = _tail->screenPosition();
    const int tx = tail.x + box.x, ty = tail.y + box.y;
    _tail->setScreenPosition({0, 0});
    // The fill starts at the right edge of the tail's cell, at half its height.
    _progress->setScreenPosition({tx + box.width, ty + box.height / 2});
    // The scale is the length itself, so a cell one point wide covers _fill points; the time-left
    // bar is stretched in the same way.
    _progress->setScale(float(_fill), 1.0f);
    _head->setScreenPosition({_fill - 1, 0});
    _glow->setScreenPosition({_fill - 1, 0});
    _timeLeft->setScreenPosition({tx + box.width - 2, ty + box.height / 2});
    _timeLeft->setScale(float(_bar), 1.0f);
    _arrow->setScreenPosition({_bar, 0});
    // Also keeps a zero or negative scale from being drawn, as the fill can have one early in the
    // song or before a hit.
    for (HudSprite* s : {_tail, _progress, _head, _glow})
        s->show(_fill >= 1);
    _glow->setColour({1, 1, 1, std::min(1.0f, float(4 * _fill / 228))});
    char line[32];
    // Rounds down, so 199 of 200 reads 99% and 100% needs each counted note hit. Before the first
    // note has passed it reads 0%, which also avoids dividing by zero.
    std::snprintf(line, sizeof line, "%d%%", _passed > 0 ? int(int64_t(_hits) * 100 / _passed) : 0);
    _accuracy->setText(line);
    const int32_t remaining = _lengthMs - elapsed;
    // 125999 ms left gives 2 minutes and 125 - 120 = 5 seconds, written as "-2:05"; part seconds
    // are dropped.
    const int32_t minutes = remaining / 60000, seconds = remaining / 1000 - minutes * 60;
    std::snprintf(line, sizeof line, "-%d:%02d", int(minutes), int(seconds));
    _time->setText(line);
}

// ---- pause button ------------------------------------------------------------------------

PauseButtonHud::PauseButtonHud()
{
    _button = sprite("_pauseButton");
    _button->setFrameHeld(0);
    subscribe({kPauseType});
}

// A button press is followed by its touch slot: it must begin on the button and also end on it to
// count. Sliding off before lifting the finger cancels it.
void PauseButtonHud::update()
{
    const TouchInput* input = TouchInput::getInstance();
    if (input)
    {
        const ScreenRect bounds = _button->screenBox();
        // A negative _tracked means no finger is on the button. Since only a fresh press starts
        // the tracking, a finger that slides onto the button from the playing field does not pause
        // the song.
        if (_tracked < 0)
        {
            for (int32_t i = 0; i < TouchInput::kTouchCount; ++i)
                if (input->getTouch(i).pressed && bounds.contains(input->getTouch(i).position()))
                {
                    _tracked = i;
                    // The pressed look is given even while the button is disabled; _enabled is
                    // asked when the finger lifts.
                    _button->setFrameHeld(1);
                    break;
                }
        }
        else if (const TouchState& t = input->getTouch(_tracked); !t.down || t.released)
        {
            _button->setFrameHeld(0);
            const bool inside = bounds.contains(t.position());
            // Forgotten before the broadcast, so the next update looks for a new press whatever
            // the message sets off.
            _tracked = -1;
            if (inside && _enabled)
            {
                // This widget listens to the same type, so the value 3 also reaches its own
                // receive and disables the button. A second tap asks for nothing until a 4 enables
                // it again.
                ObjectMessenger::getInstance().broadcast({kPauseType, 3, nullptr});
                playGlobalSound(GlobalSound::UISelect);
            }
        }
    }
    ObjectManager::update();
}

void PauseButtonHud::receive(const ObjectMessage& m)
{
    if (m.mType != kPauseType)
        return;
    // A 3 from any sender disables the button, not just its own. The 4 that enables it also
    // forgets a tracked finger, so one held since before the pause cannot trigger another by
    // lifting.
    if (m.mValue == 3)
        _enabled = false;
    else if (m.mValue == 4)
        _enabled = true, _tracked = -1, _button->setFrameHeld(0);
}

// ---- star power --------------------------------------------------------------------------

StarPowerHud::StarPowerHud(PlayerState* state) : _sp(state ? &state->starPower : nullptr)
{
    // _sp points into the PlayerState given to the constructor, so that state has to outlive this
    // widget.
    _button = sprite("_starPowerButton");
    _bg = sprite("_starMeterBg");
    _fill = sprite("_starMeterFill");
    _ready = sprite("_starMeterReady");
    _button->setFrameHeld(0);
    _fill->setFrameHeld(0);
    _ready->show(false);
    subscribe({StarPowerMessage::kType, SongResultMessage::kType, ChartMessages::kHighwayIntroType});
}

void StarPowerHud::update()
{
    if (const TouchInput* input = TouchInput::getInstance())
    {
        // The two touch zones are rebuilt from the tuning data at each update, each part passed
        // through hudPoint, since an unusable float must not reach the integer rectangle.
        const Data::SystemData& t = tuning();
        ScreenRect zones[2];
        for (int k = 0; k < 2; ++k)
            zones[k] = {hudPoint(t._starPowerButtonLocation[k].x, "_starPowerButtonLocation"),
                        hudPoint(t._starPowerButtonLocation[k].y, "_starPowerButtonLocation"),
                        hudPoint(t._starPowerButtonSize[k].x, "_starPowerButtonSize"),
                        hudPoint(t._starPowerButtonSize[k].y, "_starPowerButtonSize")};
        for (int32_t i = 0; i < TouchInput::kTouchCount; ++i)
        {
            const TouchState& touch = input->getTouch(i);
            if (touch.pressed && (zones[0].contains(touch.position()) || zones[1].contains(touch.position())))
            {
                // This is a request and changes nothing here: the sprites wait for the kActivated
                // message, so the button does not react when the request is not granted.
                ObjectMessenger::getInstance().broadcast(
                    {StarPowerMessage::kType, StarPowerMessage::kActivateRequest, nullptr});
                // One request per update is enough, even when two fingers land on the zones in the
                // same frame.
                break;
            }
        }
    }
    if (_sp)
    {
        // A capacity of 0 or less becomes 1 to keep the division defined. With a last frame of 20,
        // energy 50 of 100 aims at frame 10; energy above the capacity is clamped and aims at the
        // last frame.
        const int32_t capacity = _sp->capacity > 0 ? _sp->capacity : 1;
        const int32_t target = int32_t(int64_t(_fill->lastFrame()) * std::clamp(_sp->energy, 0, capacity) / capacity);
        // Empty energy snaps the meter to its first frame, without playing back down to it.
        if (_sp->energy <= 0)
            _fill->setFrameHeld(0), _fillTarget = 0;
        else if (_sp->energy != _lastEnergy)
        {
            // The fill plays towards its new frame and holds once there (the children's update
            // below steps it).
            _fillTarget = target;
            // Reached only when the energy has changed. A direction already running goes on
            // undisturbed towards the new target, and a reversal turns round from the frame it is
            // on.
            if (target != _fill->frame())
                _fill->play(target > _fill->frame() ? Sprite::kForward : Sprite::kBackward);
        }
        _lastEnergy = _sp->energy;
    }
    if (_intro.running)
    {
        const int32_t offset = _intro.step(frameTimeMs());
        _button->setScreenPosition({0, offset});
        _bg->setScreenPosition({0, offset});
        _fill->setScreenPosition({0, offset});
    }
    // Has to come before the check below, which needs the frame this call steps to. A forward fill
    // that jumps from 9 to 11 with target 10 is put back on 10 before it is drawn.
    ObjectManager::update();
    // A step that reaches or passes the target holds there.
    if (const Sprite* fill = _fill->getSprite())
        if ((fill->getPlayMode() == Sprite::kForward && _fill->frame() >= _fillTarget) ||
            (fill->getPlayMode() == Sprite::kBackward && _fill->frame() <= _fillTarget))
            _fill->setFrameHeld(_fillTarget);
}

void StarPowerHud::receive(const ObjectMessage& m)
{
    // The value 8 is the one that raises the meters; the values 0 to 7 of this type belong to the
    // strum pad's lights.
    if (m.mType == ChartMessages::kHighwayIntroType && m.mValue == 8)
        _intro.start();
    if (m.mType != StarPowerMessage::kType)
        return;
    // The ready sprite and the button start together. On activation the ready sprite vanishes at
    // once while the button plays backwards from wherever it stands.
    if (m.mValue == StarPowerMessage::kReady)
        _ready->show(true), _ready->play(Sprite::kForward), _button->play(Sprite::kForward);
    else if (m.mValue == StarPowerMessage::kActivated)
        _ready->show(false), _ready->play(Sprite::kHold), _button->play(Sprite::kBackward);
}

// ---- score -------------------------------------------------------------------------------

ScoreDisplay::ScoreDisplay(PlayerState* state) : _scoreState(state ? &state->score : nullptr)
{
    _score = text(kTextAt, 80, 16, "0");
    sprite("_hudScoreMeterBg")->setFrameHeld(0);
    // Side by side from the star's own place, one cell box apart.
    for (int k = 0; k < 5; ++k)
    {
        _stars[size_t(k)] = sprite("_hudStarRating");
        // With a box 20 wide the stars are shifted by 0, 20, 40, 60 and 80 points.
        _stars[size_t(k)]->setScreenPosition({k * _stars[size_t(k)]->getSprite()->getBoundingCellBox().width, 0});
        _stars[size_t(k)]->setFrameHeld(0);
    }
    subscribe({SongResultMessage::kType});
}

void ScoreDisplay::update()
{
    if (_scoreState)
    {
        char line[16];
        std::snprintf(line, sizeof line, "%d", int(_scoreState->shownScore));
        _score->setText(line);
        // Works in tenths of a star, 0 to 50. The small addition makes up for float error:
        // 2.9999998 stars come out just below 30 tenths and would otherwise be cut to 29.
        const int d = std::clamp(int(_scoreState->stars * 10.0f + 1e-4f), 0, 50);
        for (int k = 1; k <= 5; ++k)
        {
            HudSprite* s = _stars[size_t(k - 1)];
            // At d = 37 stars 1 to 3 show their last frame, star 4 shows frame 7 and star 5 frame
            // 0. A full star needs its own case, because d % 10 would give it frame 0 at exactly
            // 10, 20 and so on.
            if (d >= 10 * k)
                s->setFrameHeld(s->lastFrame());
            else if (d >= 10 * (k - 1))
                s->setFrameHeld(d % 10);
            else
                s->setFrameHeld(0);
        }
    }
    ObjectManager::update();
}

// ---- multiplier --------------------------------------------------------------------------

MultiplierMeter::MultiplierMeter(PlayerState* state) : _state(state)
{
    _bg2 = sprite("_hudMultMBg02");
    _multiplier = sprite("_hudMultMBg01");
    const Data::SystemData& t = tuning();
    for (int i = 0; i < kSegments; ++i)
    {
        _segments[size_t(i)] = sprite("_hudMultMBgFill");
        // Each place is multiplied out from the start and cut to whole points at the end, so the
        // rounding does not build up: an offset of 7.5 gives 0, 7, 15, 22.
        _segments[size_t(i)]->setScreenPosition(
            {hudPoint(float(i) * t._multiplierMeterFillOffset.x, "_multiplierMeterFillOffset"),
             hudPoint(float(i) * t._multiplierMeterFillOffset.y, "_multiplierMeterFillOffset")});
        _segments[size_t(i)]->setFrameHeld(0);
        _segments[size_t(i)]->show(false);
    }
    _counter = sprite("_hudMultMBgStreakCounter");
    _counter->setFrameHeld(0);
    _streakText = text({hudPoint(t._multiplierMeterStreakTextPosition.x, "_multiplierMeterStreakTextPosition"),
                        hudPoint(t._multiplierMeterStreakTextPosition.y, "_multiplierMeterStreakTextPosition")},
                       kStreakTextWidth, 16);
    _multiplier->setFrameHeld(0);
    subscribe({ScoreMessage::kType, SongResultMessage::kType, ChartMessages::kHighwayIntroType});
}

// Counts what the sprites show and not what _streak implies, so it reports the meter as it is on
// the screen.
int MultiplierMeter::litSegments() const
{
    int n = 0;
    for (HudSprite* s : _segments)
        n += s->shown();
    return n;
}

void MultiplierMeter::receive(const ObjectMessage& m)
{
    if (m.mType == ChartMessages::kHighwayIntroType && m.mValue == 8)
        _intro.start();
    if (m.mType != ScoreMessage::kType)
        return;
    // Star power is looked at when a score message arrives. The frames below therefore change over
    // with the next multiplier message, not by the flag alone.
    const bool sp = _state && _state->starPower.active;
    if (m.mValue == ScoreMessage::kMultiplier)
    {
        // The state's multiplier goes before the number in the message, which serves only when
        // there is no state.
        const int32_t mult = _state ? _state->score.multiplier : m.number();
        // The segments' colour: frame 0 up to x2, 1 at x3, 2 at x4, and 3 during star power
        // whatever the multiplier.
        const int32_t frame = sp ? 3 : mult == 4 ? 2 : mult == 3 ? 1 : 0;
        for (HudSprite* s : _segments)
            s->setFrameHeld(frame);
        // Normal multipliers 1 to 4 take frames 0 to 3; during star power 2, 4, 6 and 8 take
        // frames 4 to 7.
        _multiplier->setFrameHeld(sp ? mult / 2 + 3 : mult - 1);
    }
    else if (m.mValue == ScoreMessage::kStreak)
    {
        const int32_t streak = m.number();
        // Each ten of the streak fills the meter once: 7 lights 7, 10 lights all ten, 11 starts
        // again with 1, 20 is full, 29 lights 9. From 30 on it stays full. The tens need their own
        // case because 10 % 10 would empty the meter.
        const int lit = streak >= 30 ? 10 : (streak == 10 || streak == 20) ? 10 : streak % 10;
        for (int i = 0; i < kSegments; ++i)
            _segments[size_t(i)]->show(i < lit);
        // _streak still holds the previous value here, so this sees the moment a streak breaks.
        // The counter folds back only if it had been opened, which happens at a streak of exactly
        // 10; a break before that leaves it alone.
        if (streak == 0 && _streak != 0 && _counter->getSprite()->getPlayMode() == Sprite::kForward)
            _counter->play(Sprite::kBackward);
        else if (streak == 10)
            _counter->play(Sprite::kForward);
        // Stored last, because the test for a broken streak compares against the old value.
        _streak = streak;
    }
}

void MultiplierMeter::update()
{
    char line[16] = "";
    // The number is written only while the counter stands fully open, so it does not float over a
    // half-open sprite. Without animation data frame and last frame are both 0, and the second
    // test keeps the text empty then.
    if (_counter->frame() == _counter->lastFrame() && _counter->lastFrame() > 0)
        std::snprintf(line, sizeof line, "%d", int(_streak));
    _streakText->setText(line);
    if (_intro.running)
    {
        const int32_t offset = _intro.step(frameTimeMs());
        _bg2->setScreenPosition({0, offset});
        _multiplier->setScreenPosition({0, offset});
    }
    ObjectManager::update();
}

// ---- practice counter --------------------------------------------------------------------

PracticeNotesHitCounter::PracticeNotesHitCounter(PlayerState* state) : _state(state)
{
    // Right-aligned to the screen's edge, wide enough for three-digit counts (decision 710).
    _text = text({164, 55}, 152, 16, "", kAlignRightCode);
    subscribe({MessageType::kNoteEvent});
}

void PracticeNotesHitCounter::receive(const ObjectMessage& m)
{
    // Counts at the hit itself, where SongProgressMeter waits for the note to pass; nothing is
    // divided here, so an early count does no harm.
    if (m.mType == MessageType::kNoteEvent && (m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn))
        ++_hits;
}

void PracticeNotesHitCounter::update()
{
    // The localised format comes from data: only "%d ... %d" (and %%) is taken, through snprintf.
    char line[256];
    hudFormatInts(line, sizeof line, hudLocalizedString(kFormatKey), kFallback, _hits,
                  _state ? _state->practiceNoteTotal : 0, kFormatKey);
    _text->setText(line);
    ObjectManager::update();
}

// ---- messages ----------------------------------------------------------------------------

HudMessageTable& HudMessageTable::getInstance()
{
    static HudMessageTable table;
    return table;
}

void HudMessageTable::reset()
{
    // The challenge banner. Its argument and its challenge are empty here and are filled in by
    // HudMessageSelector::receive when a challenge message comes.
    _entries[0] = {4000, 7, "HUD_CHALLENGE_COMPLETE", "", nullptr, 320, 480, 200, nullptr};
    // The entry the selector changes to when the current banner is withdrawn.
    _entries[1] = {1, 1, nullptr, "", nullptr, 320, 480, 1, nullptr};
    _entries[2] = {5000, 4, nullptr, "HUD_LOW_MEMORY", nullptr, 320, 480, 200, nullptr};
}

// Null for an index outside the table. The selector relies on this: it sets currentEntry to -1 for
// "no banner", and both it and the widget look that up here.
HudMessageEntry* HudMessageTable::entry(int32_t index)
{
    return index >= 0 && index < kEntries ? &_entries[size_t(index)] : nullptr;
}

// Picks the text in a fixed order: a literal goes first, then a format with its argument, then the
// argument as a string key.
std::string HudMessageTable::textOf(int32_t index)
{
    const HudMessageEntry* e = entry(index);
    if (!e)
        return "";
    if (e->literal)
        return e->literal;
    if (e->formatKey)
    {
        // A format without its argument gives no text at all, rather than a sentence with a gap in
        // it.
        if (e->argument.empty())
            return "";
        const char* arg = hudLocalizedString(e->argument.c_str());
        char line[256];
        // An argument that is not a known key is put in as it stands; that is how a challenge's
        // plain title gets into the banner.
        hudFormatText(line, sizeof line, hudLocalizedString(e->formatKey), "%s", arg ? arg : e->argument.c_str(),
                      e->formatKey);
        return line;
    }
    // Without a format, an unknown key gives an empty text and the key itself is not shown, unlike
    // the argument of a format above.
    const char* s = hudLocalizedString(e->argument.c_str());
    return s ? s : "";
}

HudMessageSelector::HudMessageSelector(PlayerState* state) : _state(state)
{
    ObjectMessenger::getInstance().subscribe(this, kSelectorType);
    ObjectMessenger::getInstance().subscribe(this, kChallengeType);
}

HudMessageSelector::~HudMessageSelector()
{
    ObjectMessenger::getInstance().unsubscribe(this, kSelectorType);
    ObjectMessenger::getInstance().unsubscribe(this, kChallengeType);
    // Entry 0's challenge is not counted: it goes with the song, before the challenge file
    // it came from can be reloaded.
    HudMessageTable::getInstance().reset();
}

void HudMessageSelector::receive(const ObjectMessage& m)
{
    HudMessageTable& table = HudMessageTable::getInstance();
    if (!_state)
        return;
    HudMessageState& s = _state->hudMessages;
    if (m.mType == kChallengeType && m.mValue == 0)
    {
        // The banner's argument is the challenge's name: its key when the strings hold it,
        // else its title's text (the text choice falls back to the argument itself).
        HudMessageEntry* e = table.entry(0);
        const auto* desc = static_cast<const Data::ChallengeDesc*>(m.mpData);
        e->challenge = desc;
        const char* key = desc ? desc->_name.getName().getText() : nullptr;
        e->argument = !desc ? "" : key && hudLocalizedString(key) ? key : desc->getName();
        return;
    }
    if (m.mType != kSelectorType)
        return;
    const int32_t now = nowMs();
    // Three values are handled: 0 asks for an entry, 1 withdraws the named entry, and 2 clears
    // whatever is current.
    if (m.mValue == 0)
    {
        // The entry comes in the message: only the table's three are shown.
        const int32_t index = m.number();
        HudMessageEntry* e = table.entry(index);
        if (!e)
        {
            VQ_ERROR("HUD", "banner entry %d is not one of the %d; it is not shown", int(index), HudMessageTable::kEntries);
            return;
        }
        if (e->displayMs < 1)
            return;
        const HudMessageEntry* current = table.entry(s.currentEntry);
        // The lower number wins. While entry 2 (priority 4) is within its 5000 ms, entry 0
        // (priority 7) is turned away for good, not queued; the other way round entry 2 takes over
        // at once. Equal priorities also replace, so the same banner can be asked for again.
        if (current && now - _start <= current->displayMs && current->priority < e->priority)
            return;
        // The counter is how HudMessageWidget notices a change: each branch that sets currentEntry
        // has to raise it, even when the index stays the same.
        s.currentEntry = index, s.newMessage = true, _start = now, ++s.messageCounter;
    }
    else if (m.mValue == 1)
    {
        // Withdraws a banner only while it is still current; a late withdrawal of one already
        // replaced must not take down its successor.
        if (m.number() == s.currentEntry)
            s.currentEntry = 1, _start = now, ++s.messageCounter;
    }
    else if (m.mValue == 2)
        s.currentEntry = -1, _start = now, ++s.messageCounter;
}

HudMessageWidget::HudMessageWidget(PlayerState* state) : _state(state)
{
    _holder = sprite("_hudTextHolder");
    _icon = sprite("_hudIconHolder");
    _medal = sprite("_hudCompleteMedal");
    // 452 is the place update gives the text at rest: its start x of 254 plus 198.
    _text = text({452, 57}, 320, 480);
    _medal->show(false);
    _holder->show(false);
    subscribe({SongResultMessage::kType});
    // Takes the counter as it stands, so banners asked for before this widget was made do not play
    // now.
    if (_state)
        _seenCounter = _state->hudMessages.messageCounter;
}

// Needs _state: update reaches it only behind a check of _state, or through _pending, which is set
// behind the same check. The entry is read here and not when the message came, so several changes
// during one banner end in the latest alone.
void HudMessageWidget::start()
{
    HudMessageTable& table = HudMessageTable::getInstance();
    const int32_t index = _state->hudMessages.currentEntry;
    const HudMessageEntry* e = table.entry(index);
    if (!e)
    {
        _text->setText("");
        _phase = 0;
        return;
    }
    // The slide time divides in update, so it is held to at least 1 ms.
    _displayMs = e->displayMs, _slideMs = std::max(1, e->slideMs);
    _text->setText(table.textOf(index).c_str());
    _text->setRect({_text->getRect().x, _text->getRect().y, e->boxWidth, e->boxHeight});
    if (index == 0 && e->challenge)
    {
        const auto* desc = static_cast<const Data::ChallengeDesc*>(e->challenge);
        // medalFor returns null for a tier it has no picture for, and the medal then keeps its
        // last one.
        if (const char* medal = medalFor(desc->_isTieredChallenge, Progress::Query::getLastCompletedTier(desc)))
            _medal->setMember(medal);
    }
    _medal->show(index == 0 && e->challenge != nullptr);
    _phase = 1, _phaseStart = nowMs();
    // A holder that is already down stays there, so a banner that follows another slides in
    // without waiting.
    if (_holderState != 2)
        _holderState = 1, _holderStart = nowMs();
}

const char* HudMessageWidget::medalFor(bool tiered, int32_t lastTier)
{
    if (!tiered)
        return "_hudCompleteMedal";
    switch (lastTier)
    {
    case 0: return "_hudBronzeMedal";
    case 1: return "_hudSilverMedal";
    case 2: return "_hudGoldMedal";
    default: return nullptr; // the icon stays as it is
    }
}

// The holder's states are 0 away, 1 coming down, 2 down and 3 going back up. The move is linear
// over 24 points: with a slide-in of 200 ms, 50 ms gives 24 * 50 / 200 = 6. Both times are held to
// at least 1 ms because they divide.
void HudMessageWidget::moveHolder(int32_t now)
{
    const Data::SystemData& t = tuning();
    const int32_t in = std::max(1, t._notificationBackgroundSlideInMS), out = std::max(1, t._notificationBackgroundSlideOutMS);
    const int32_t d = now - _holderStart;
    int y = 0;
    if (_holderState == 1)
    {
        y = int(int64_t(24) * std::clamp(d, 0, in) / in);
        if (d >= in)
            _holderState = 2;
    }
    else if (_holderState == 2)
        y = 24;
    else if (_holderState == 3)
    {
        y = 24 - int(int64_t(24) * std::clamp(d, 0, out) / out);
        if (d >= out)
            _holderState = 0;
    }
    _holder->setScreenPosition({0, y});
    // The holder's place at rest lies on the screen (it slides down only 24 points to the
    // banner's text), so it shows only while it is out.
    _holder->show(_holderState != 0);
}

void HudMessageWidget::update()
{
    if (_state && _state->hudMessages.messageCounter > _seenCounter)
    {
        // The counter is taken over even when the song has ended, so a banner that comes then is
        // dropped for good. During a running banner the new one waits in _pending until the old
        // has slid out.
        _seenCounter = _state->hudMessages.messageCounter;
        if (!_songOver)
        {
            if (_phase == 0)
                start();
            else
                _pending = true;
        }
    }
    const int32_t now = nowMs();
    // Comes before the text's phases, which test whether the holder has arrived in this same
    // frame.
    moveHolder(now);
    // The text slides in once the holder is down.
    if (_phase == 1 && _holderState != 2)
        _phaseStart = now;
    // While the holder is still moving _phaseStart was just set to now, so this is about 0 and the
    // text waits at its starting place.
    const int32_t t = now - _phaseStart;
    // The slide goes from 254 to -142 and out to -538, 396 points each way, which takes the text
    // from 452 to 56 and on to -340. With a slide of 200 ms, 100 ms in gives 254 - 198 = 56.
    int x = 254;
    switch (_phase)
    {
    case 1:
        x = 254 - int(int64_t(396) * std::min(t, _slideMs) / _slideMs);
        if (t >= _slideMs)
            _phase = 2, _phaseStart = nowMs();
        break;
    case 2:
        x = -142;
        // The slide-in counts towards the display time: entry 0 stands for 4000 - 200 = 3800 ms,
        // and its slide out comes on top.
        if (t >= _displayMs - _slideMs)
            _phase = 3, _phaseStart = nowMs();
        break;
    case 3:
        x = -142 - int(int64_t(396) * std::min(t, _slideMs) / _slideMs);
        if (t >= _slideMs)
        {
            // Phase 0 is set before a waiting banner starts, since start sets phase 1 itself. Only
            // when nothing waits is the holder sent back up.
            _phase = 0;
            _text->setText("");
            if (_pending)
                _pending = false, start();
            else if (_holderState == 2 || _holderState == 1)
                _holderState = 3, _holderStart = now;
        }
        break;
    default: break;
    }
    _icon->setScreenPosition({x, -1});
    _medal->setScreenPosition({x, -1});
    _text->setScreenPosition({x + 198, 57});
    ObjectManager::update();
}

void HudMessageWidget::receive(const ObjectMessage& m)
{
    if (m.mType == SongResultMessage::kType)
    {
        // The song's end drops a waiting banner and sends the one on show out early; one already
        // sliding out just finishes.
        _songOver = true, _pending = false;
        if (_phase == 1 || _phase == 2)
            _phase = 3, _phaseStart = nowMs();
    }
}

// ---- sustain sparks ----------------------------------------------------------------------

SustainSparkEffect::SustainSparkEffect(PlayerState* state) : _state(state)
{
    // Over each lane's catcher point once the song's highway is set up.
    const HighwayProjection& highway = HighwayProjection::installed();
    for (int k = 0; k < 4; ++k)
    {
        _plain[size_t(k)] = sprite("_gemSparkHighway", 0, 4);
        _sp[size_t(k)] = sprite("_gemSparkHighwayStarPower", 0, 4);
        // A projection with a negative difficulty is not set up yet; the lanes then stand at x 40,
        // 120, 200 and 280, the middles of four columns 80 points wide.
        const ScreenPoint lane = highway.difficulty >= 0 ? highway.lanePoint(k) : ScreenPoint{40 + 80 * k, 400};
        for (HudSprite* s : {_plain[size_t(k)], _sp[size_t(k)]})
            s->setScreenPosition({lane.x, lane.y}), s->show(false);
    }
    subscribe({MessageType::kNoteEvent, StarPowerMessage::kType, SongResultMessage::kType});
}

void SustainSparkEffect::hideAll()
{
    for (int k = 0; k < 4; ++k)
        _plain[size_t(k)]->show(false), _sp[size_t(k)]->show(false);
}

void SustainSparkEffect::receive(const ObjectMessage& m)
{
    if (m.mType == SongResultMessage::kType)
    {
        // Only marked here; the sparks go at the next step, which clears the mark again.
        _hideNext = true;
        return;
    }
    // A star-power phrase completed: its sound, through the global sound set.
    if (m.mType == StarPowerMessage::kType && m.mValue == StarPowerMessage::kPhraseCompleted)
    {
        playGlobalSound(GlobalSound::LightningBolts);
        return;
    }
    if (m.mType != MessageType::kNoteEvent)
        return;
    const Beat* note = m.data<Beat>();
    switch (m.mValue)
    {
    case NOTE_SustainProgress:
    {
        if (!note)
            return;
        const bool sp = _state && _state->starPower.active;
        const int lanes = note->mGems & Beat::kLaneMask;
        // The same choice of lanes as in StrumPadHud::refresh, so the spark burns over the lane
        // that is lit. A change to the strum rule has to be made in both places.
        int lowest = -1, highest = -1;
        for (int k = 0; k < 4; ++k)
            if (lanes >> k & 1)
                highest = k, lowest = lowest < 0 ? k : lowest;
        for (int k = 0; k < 4; ++k)
        {
            bool held = (lanes >> k & 1) != 0;
            if (note->mFlags & Data::STRUM_right)
                held = k == lowest;
            else if (note->mFlags & Data::STRUM_left)
                held = k == highest;
            // Progress only switches sparks on. Putting them out is left to the next hit, the
            // sustain's end events and the time check in step.
            if (held)
                (sp ? _sp : _plain)[size_t(k)]->show(true);
        }
        return;
    }
    case NOTE_Hit:
    case NOTE_HitHammerOn:
        // A new hit ends what was held before, so the old note's sparks go before the new end time
        // is set.
        hideAll();
        // A note at 12000 ms held for 1500 ends at 13500. The sum is made in 64 bits and stops one
        // below kNever, so a real end time cannot be taken for "no end"; a note without a hold
        // gets kNever.
        _endMs = note && note->mHoldLength ? int32_t(std::min<int64_t>(int64_t(note->mTimestamp) + note->mHoldLength,
                                                                       kNever - 1))
                                           : kNever;
        return;
    case NOTE_SustainOver:
    case NOTE_SustainCut:
    case NOTE_SustainBroken:
    case NOTE_InputReset: hideAll(); return;
    default: return;
    }
}

void SustainSparkEffect::step(int32_t songMs)
{
    // Hides the sparks by the song's time as well, so they go out even if no end event arrives. At
    // the end time itself they still show.
    if (_hideNext || (_endMs != kNever && songMs > _endMs))
        hideAll(), _hideNext = false;
}

void SustainSparkEffect::update()
{
    step(gameSongTime());
    ObjectManager::update();
}

// ---- touch tracers ------------------------------------------------------------------------

namespace {
// One switch for all tracer effects in the process. It affects draw alone: tracers are still made,
// stepped and removed while it is off.
bool gTracersDrawn = true;
} // namespace

void TouchTracerEffect::setDrawing(bool on) { gTracersDrawn = on; }
bool TouchTracerEffect::drawing() { return gTracersDrawn; }

TouchTracerEffect::TouchTracerEffect()
{
    subscribe({MessageType::kTouchTrail});
}

void TouchTracerEffect::receive(const ObjectMessage& m)
{
    if (m.mType != MessageType::kTouchTrail || m.mValue != 0 || !m.mpData)
        return;
    // At the limit the new point is dropped and the tracers already running finish undisturbed.
    if (int32_t(_tracers.size()) >= kMaxTracers)
        return;
    const auto* point = m.data<TouchTrailPoint>();
    HudSprite* s = sprite("_tracer", 0, 4);
    s->setScreenPosition({point->x, point->y});
    // Whole degrees within one turn: 450.7 becomes 90. A NaN or infinite angle cannot be
    // converted, so it means no rotation.
    s->setRotation(std::isfinite(point->angle) ? int32_t(point->angle) % 360 : 0);
    s->getSprite()->setLoopOverride(2); // a one-shot
    _tracers.push_back(s);
}

void TouchTracerEffect::update()
{
    // Steps the children first, so a tracer that finishes in this frame is removed in it.
    ObjectManager::update();
    // The index moves on only when nothing was erased; after an erase the next tracer already
    // stands at i.
    for (size_t i = 0; i < _tracers.size();)
    {
        HudSprite* s = _tracers[i];
        // Without animation data a tracer shows for its one frame.
        if (s->getSprite()->isFinished() || !s->getSprite()->getAnimation())
        {
            // The sprite has to leave both the child list and _tracers, or the next update would
            // reach a tracer that is gone.
            remove(s);
            _tracers.erase(_tracers.begin() + long(i));
        }
        else
            ++i;
    }
}

void TouchTracerEffect::draw() const
{
    if (gTracersDrawn)
        ObjectManager::draw();
}

// ---- the manager -------------------------------------------------------------------------

HudManager::HudManager(PlayerState* state) : _state(state)
{
    ObjectMessenger::getInstance().subscribe(this, kHudType);
}

HudManager::~HudManager()
{
    ObjectMessenger::getInstance().unsubscribe(this, kHudType);
    // Empties the object list before the deletes, so it holds no pointer to a freed widget. The
    // manager frees the widgets itself, and entries already released are null.
    removeAll();
    for (Object*& w : _widgets)
        delete w, w = nullptr;
}

// The number is both the type in a request list and the index into _widgets and _counts, so a new
// widget needs a case here and a larger kTypes together.
Object* HudManager::make(int32_t type)
{
    switch (type)
    {
    case 0: return new StrumPadHud(_state);
    case 1: return new SongProgressMeter(_state);
    case 2: return new PauseButtonHud();
    case 3: return new StarPowerHud(_state);
    case 4: return new ScoreDisplay(_state);
    case 5: return new MultiplierMeter(_state);
    case 6: return new PracticeNotesHitCounter(_state);
    case 7: return new HudMessageWidget(_state);
    default: return nullptr;
    }
}

void HudManager::receive(const ObjectMessage& m)
{
    // The widgets subscribe to their own messages; passing others on would count them twice.
    if (m.mType != kHudType)
        return;
    switch (m.mValue)
    {
    case 0:
    case 1:
    {
        const auto* list = m.data<const int32_t>();
        if (!list)
            return;
        // The list comes with the message: every type must be one of the eight, and the list
        // must end; a list that does not is refused whole.
        int32_t n = 0;
        // The bound is tested before the entry is read, so the scan stays within kMaxList places.
        // Nothing is made or freed until the whole list has been checked: a list of 0, 9 and the
        // end mark makes no StrumPadHud.
        while (n < kMaxList && list[n] != kListEnd)
        {
            if (list[n] < 0 || list[n] >= kTypes)
            {
                VQ_ERROR("HUD", "widget type %d (entry %d of a %s list) is not one of 0 to 7; the list is refused",
                         int(list[n]), int(n), m.mValue == 0 ? "request" : "release");
                return;
            }
            ++n;
        }
        // Getting here without an end mark means it was not within the first kMaxList places.
        if (n == kMaxList)
        {
            VQ_ERROR("HUD", "a widget list of more than %d entries without its end; the list is refused", int(kMaxList));
            return;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const size_t t = size_t(list[i]);
            if (m.mValue == 0)
            {
                // Requests are counted by type: the first makes the widget and later ones only
                // raise the count. Asked for twice, a widget goes at its second release.
                if (_counts[t]++ == 0 && (_widgets[t] = make(int32_t(t))))
                    add(_widgets[t]);
            }
            else if (_counts[t] > 0 && --_counts[t] == 0 && _widgets[t])
            {
                // Taken out of the manager at once but deleted later where a deferred list exists,
                // so a widget is not freed under a call still running in it. It keeps its
                // subscriptions until its destructor runs. A release without a matching request is
                // ignored, so a count does not go below 0.
                remove(_widgets[t]);
                if (DeferredDeleteList* later = DeferredDeleteList::getInstance())
                    later->add(_widgets[t], true);
                else
                    delete _widgets[t];
                // Cleared so that the destructor does not delete it a second time and a new
                // request starts from a fresh widget.
                _widgets[t] = nullptr;
            }
        }
        return;
    }
    // Visibility stops the drawing alone: hidden widgets still get their messages and updates, so
    // their counts are right when they show again.
    case 2: _visible = true; return;
    case 3: _visible = false; return;
    case 4:
        // Sets the flag in the player state for others to read; the widgets here do not look at
        // it.
        if (_state)
            _state->enabled = false;
        return;
    case 5:
        if (_state)
            _state->enabled = true;
        return;
    default: return;
    }
}

void HudManager::draw() const
{
    if (_visible)
        ObjectManager::draw();
}

} // namespace Vyx::Game
