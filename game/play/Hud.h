#pragma once
// The gameplay HUD: the manager that makes and drops its widgets by type on request
// (messages of type 2) and the widgets, each a game object over 2D sprites and texts that
// learns what to show from broadcast messages and the PlayerState. Game thread only; the
// layout is in points of the 320 x 480 screen.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"
#include "game/ui2d/ScreenObject.h"
#include "game/ui2d/TextObject.h"

namespace Vyx::Game {

// A tuning value (a float of the data file) as a screen point: a NaN is 0 and a value past
// +-65536 is held there, each reported once per field.
int32_t hudPoint(float value, const char* field);

// A sprite of the HUD: the animation of a SpriteAnimations member (none when the table or the
// member is missing: the object then draws nothing and keeps its state).
class HudSprite : public SpriteObject
{
public:
    HudSprite(const char* member, int32_t entry = 0, int32_t layer = 0);
    // Shows another member's animation (none when the table lacks it).
    void setMember(const char* member, int32_t entry = 0);
    void show(bool on) { setHidden(!on); }
    bool shown() const { return !isHidden(); }
    void setFrameHeld(int32_t frame);
    int32_t frame() const { return getSprite() ? getSprite()->getFrame() : 0; }
    int32_t lastFrame() const;
    // Play direction: 0 forward, 1 backward, 2 hold.
    void play(int32_t direction);
};

// A widget: its sprites and texts as owned children, drawn while the manager is visible.
class HudWidget : public ObjectManager
{
public:
    ~HudWidget() override;
    void draw() const override;

protected:
    HudSprite* sprite(const char* member, int32_t entry = 0, int32_t layer = 0);
    TextObject* text(const Position& at, int width, int height, const char* initial = "",
                     const char* prefix = nullptr);
    void subscribe(std::initializer_list<int32_t> types);

private:
    std::vector<int32_t> _types;
};

// The meters' slide in with the highway's rise: from {22, 8} on, the offset down from the
// base position shrinks to 0 over the rise time (accumulated frame time).
struct HudIntroSlide
{
    bool running = false;
    int32_t elapsedMs = 0;
    // The offset for this frame (0 when not running or done).
    int32_t step(int32_t frameMs);
    void start() { running = true, elapsedMs = 0; }
    static int32_t offsetAt(int32_t elapsedMs, int32_t rise, int32_t riseMs);
};

class StrumPadHud : public HudWidget
{
public:
    explicit StrumPadHud(PlayerState* state);
    void receive(const ObjectMessage& m) override;
    // What the refresh shows (tests): lane k's lights, the mute lights, the star-power pads.
    bool laneLight(int k, int which) const { return _lights[size_t(k)][size_t(which)]->shown(); }
    bool muteLight(bool starPower) const { return (starPower ? _muteSp : _mute)[0]->shown(); }
    bool starPad() const { return _padSp[0]->shown(); }

private:
    void refresh();
    PlayerState* _state;
    HudSprite* _pad;
    std::array<HudSprite*, 2> _padSp{};
    std::array<std::array<HudSprite*, 2>, 4> _lights{}; // lane, light 0/1 (one sprite each, not a pair)
    std::array<HudSprite*, 2> _mute{}, _muteSp{};
    bool _hasNote = false;
    uint8_t _gems = 0;
    uint16_t _flags = 0;
    bool _songOver = false;
};

class SongProgressMeter : public HudWidget
{
public:
    explicit SongProgressMeter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    // The step of update (tests): elapsed song time in ms.
    void step(int32_t elapsedMs);
    int32_t bar() const { return _bar; }
    int32_t fill() const { return _fill; }
    const char* accuracyText() const { return _accuracy->getText(); }
    const char* timeText() const { return _time->getText(); }
    int32_t songLengthMs() const { return _lengthMs; }
    void setSongLengthMs(int32_t ms) { _lengthMs = ms < 0 ? 0 : ms; }

private:
    int32_t _lengthMs = 0;
    int32_t _pending = 0, _hits = 0, _passed = 0;
    int32_t _bar = 0, _fill = 0;
    TextObject* _accuracy;
    TextObject* _time;
    HudSprite *_overlay, *_arrow, *_tail, *_progress, *_head, *_glow, *_timeLeft;
};

class PauseButtonHud : public HudWidget
{
public:
    PauseButtonHud();
    void update() override;
    void receive(const ObjectMessage& m) override;
    bool enabled() const { return _enabled; }
    int32_t trackedTouch() const { return _tracked; }

private:
    HudSprite* _button;
    bool _enabled = true;
    int32_t _tracked = -1;
};

class StarPowerHud : public HudWidget
{
public:
    explicit StarPowerHud(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    int32_t fillFrame() const { return _fill->frame(); }

private:
    StarPowerState* _sp;
    HudSprite *_button, *_bg, *_fill, *_ready;
    int32_t _lastEnergy = 0;
    int32_t _fillTarget = 0;
    HudIntroSlide _intro;
};

class ScoreDisplay : public HudWidget
{
public:
    // Where the score's text is printed from (its rectangle's top left).
    static constexpr Position kTextAt{214, 5};
    explicit ScoreDisplay(PlayerState* state);
    void update() override;
    const char* scoreText() const { return _score->getText(); }
    int32_t starFrame(int k) const { return _stars[size_t(k)]->frame(); }

private:
    ScoreState* _scoreState;
    TextObject* _score;
    std::array<HudSprite*, 5> _stars{};
};

class MultiplierMeter : public HudWidget
{
public:
    static constexpr int kSegments = 10;
    // Three digits of the 12-point HUD font, and one point: the printer breaks a line that
    // reaches its box's edge.
    static constexpr int kStreakTextWidth = 37;
    explicit MultiplierMeter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    int litSegments() const;
    int32_t segmentFrame(int i) const { return _segments[size_t(i)]->frame(); }
    int32_t multiplierFrame() const { return _multiplier->frame(); }

private:
    PlayerState* _state;
    HudSprite *_bg2, *_multiplier, *_counter;
    std::array<HudSprite*, kSegments> _segments{};
    TextObject* _streakText;
    int32_t _streak = 0;
    HudIntroSlide _intro;
};

class PracticeNotesHitCounter : public HudWidget
{
public:
    static constexpr const char* kFormatKey = "UI_Practice_NotesHit";
    static constexpr const char* kFallback = "%d / %d";
    explicit PracticeNotesHitCounter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    const char* shown() const { return _text->getText(); }

private:
    PlayerState* _state;
    TextObject* _text;
    int32_t _hits = 0;
};

// The banner's messages: three entries of fifteen words in the original table.
struct HudMessageEntry
{
    int32_t displayMs;
    int32_t priority;
    const char* formatKey; // a format with one text argument, or null
    std::string argument;  // argument text or key (entry 0: set at run time)
    const char* literal;
    int32_t boxWidth, boxHeight;
    int32_t slideMs;
    const void* challenge;
};

class HudMessageTable
{
public:
    static constexpr int32_t kEntries = 3;
    static HudMessageTable& getInstance();
    // Null for an entry outside 0-2.
    HudMessageEntry* entry(int32_t index);
    // The banner text of an entry ("" for none).
    std::string textOf(int32_t index);
    void reset();

private:
    HudMessageTable() { reset(); }
    std::array<HudMessageEntry, kEntries> _entries;
};

// Chooses the banner's message (messages 16 and 18).
class HudMessageSelector : public Object
{
public:
    explicit HudMessageSelector(PlayerState* state);
    ~HudMessageSelector() override;
    void receive(const ObjectMessage& m) override;
    int32_t startTimeMs() const { return _start; }

private:
    PlayerState* _state;
    int32_t _start = 0;
};

class HudMessageWidget : public HudWidget
{
public:
    explicit HudMessageWidget(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    const char* bannerText() const { return _text->getText(); }
    // The medal of a challenge: complete without tiers, else by its last completed tier
    // (bronze, silver, gold for 0-2); null for another tier: the icon stays as it was.
    static const char* medalFor(bool tiered, int32_t lastTier);
    const Sprite* medal() const { return _medal->getSprite(); }
    int phase() const { return _phase; }
    int holderState() const { return _holderState; }

private:
    void start();
    PlayerState* _state;
    TextObject* _text;
    HudSprite *_holder, *_icon, *_medal;
    int32_t _seenCounter = -1;
    bool _pending = false, _songOver = false;
    int _phase = 0; // 0 idle, 1 slide in, 2 hold, 3 slide out
    int32_t _phaseStart = 0, _displayMs = 0, _slideMs = 0;
    int _holderState = 0; // 0 up, 1 down-sliding, 2 down, 3 up-sliding
    int32_t _holderStart = 0;
    void moveHolder(int32_t now);
};

// Sparks over the frets of a held sustain, and the lightning bolts' sound of a completed
// star-power phrase (made by the song mode through the HUD service).
class SustainSparkEffect : public HudWidget
{
public:
    static constexpr int32_t kNever = INT32_MAX;
    explicit SustainSparkEffect(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    // Update at a given song time (tests).
    void step(int32_t songMs);
    bool sparkShown(int fret, bool starPower) const { return (starPower ? _sp : _plain)[size_t(fret)]->shown(); }
    int32_t endMs() const { return _endMs; }

private:
    void hideAll();
    PlayerState* _state;
    std::array<HudSprite*, 4> _plain{}, _sp{};
    int32_t _endMs = kNever;
    bool _hideNext = false;
};

// Tracers where a held touch moves inside a tracing zone (made by the song mode through the
// HUD service); drawn only while the global switch is on.
class TouchTracerEffect : public HudWidget
{
public:
    // Tracers alive at once; a trail past it drops its newest points.
    static constexpr int32_t kMaxTracers = 64;
    TouchTracerEffect();
    void update() override;
    void receive(const ObjectMessage& m) override;
    void draw() const override;
    int32_t tracerCount() const { return int32_t(_tracers.size()); }
    static void setDrawing(bool on);
    static bool drawing();

private:
    std::vector<HudSprite*> _tracers;
};

// The HUD manager: widgets by type 0-7, each made on its first request and dropped with its
// last release; drawn only while visible.
class HudManager : public ObjectManager
{
public:
    static constexpr int32_t kTypes = 8;
    static constexpr int32_t kListEnd = 8;
    // A request list longer than this is refused whole (it was never ended).
    static constexpr int32_t kMaxList = 32;

    explicit HudManager(PlayerState* state);
    ~HudManager() override;
    void receive(const ObjectMessage& m) override;
    void draw() const override;
    void setPlayerState(PlayerState* state) { _state = state; }

    Object* widget(int32_t type) const { return type >= 0 && type < kTypes ? _widgets[size_t(type)] : nullptr; }
    int32_t requests(int32_t type) const { return type >= 0 && type < kTypes ? _counts[size_t(type)] : 0; }
    bool visible() const { return _visible; }

private:
    Object* make(int32_t type);
    PlayerState* _state;
    std::array<Object*, kTypes> _widgets{};
    std::array<int32_t, kTypes> _counts{};
    bool _visible = true;
};

} // namespace Vyx::Game
