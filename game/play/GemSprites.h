#pragma once
// The moving objects of the note highway: beat lines, gems, sustain tails, strum arrows and
// hammer-on lines. Each is a sprite placed from its note time and the song time through the
// installed highway projection; gems show hits, misses and a lost star-power phrase from
// the resolver's note events.
#include <cstdint>

#include "game/play/NoteHighway.h"
#include "game/play/PlaySprite.h"

namespace Vyx::Game::Data {
class Beat;
}

namespace Vyx::Game {

enum GemType : int32_t
{
    kGemTap = 0,
    kGemHammer = 1,
    kGemStarTap = 2,
    kGemStarHammer = 3,
    kGemMute = 4,
    kGemStarMute = 5,
    kGemTail = 6,
    kGemTailStrumLeft = 7,
    kGemTailStrumRight = 8,
    kGemTailDisabled = 9,
    kGemHammerLine = 10,
    kGemStrumRight = 11,
    kGemStarStrumRight = 12,
    kGemStrumLeft = 13,
    kGemStarStrumLeft = 14,
    kGemArrow2Left = 15,
    kGemArrow2Right = 16,
    kGemArrow3Left = 17,
    kGemArrow3Right = 18,
    kGemFinished = 19,
};

// What every highway object shares: its sprite, the frame clock, the scroll ratio, the note
// time, the fade and the done flag.
class HighwaySprite : public GemList::Member
{
public:
    HighwaySprite(const HighwayFrameManager* clock, int32_t scrollRatio, int32_t noteTimeMs);

    bool isDone() const override { return _done; }
    void draw() const override;

    int32_t getNoteTimeMs() const { return _noteTimeMs; }
    float getDistance() const { return _distance; }
    const PlaySprite& getSprite() const { return _sprite; }
    bool isVisible() const { return _visible; }
    bool isHiddenBeforeStart() const { return _hiddenBeforeStart; }
    // Off also makes the colour opaque white; on only stores the flag.
    void setFade(bool on);

protected:
    // Distance, place and scale from the projection and the frame clock.
    void place();
    void fade();

    PlaySprite _sprite;
    const HighwayFrameManager* _clock;
    int32_t _scrollRatio;
    int32_t _noteTimeMs;
    float _distance = 0.0f;
    bool _done = false;
    bool _visible = true;
    bool _hiddenBeforeStart = false;
    bool _fade = true;
    int32_t _fadeStartMs;
    int32_t _fadeOutMs = 0; // the second counter, from the note time on
};

class FretObject : public HighwaySprite
{
public:
    FretObject(const HighwayFrameManager* clock, int32_t scrollRatio, int32_t beatTimeMs);
    void update() override;
};

class GemSprite : public HighwaySprite
{
public:
    enum Status : int32_t
    {
        kLive = 0,
        kHit = 1,
        kMissed = 2,
    };
    static constexpr int32_t kMaxExtras = 3;

    // lane 0 to 3, 4 for mute gems; enabled: the lane's look (a disabled lane is dimmed).
    GemSprite(GemType type, int32_t lane, int32_t noteTimeMs, const HighwayFrameManager* clock, int32_t scrollRatio,
              bool enabled = true);
    ~GemSprite() override;

    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    GemType getType() const { return _type; }
    int32_t getLane() const { return _lane; }
    int32_t getLook() const { return _look; }
    Status getStatus() const { return _status; }
    bool hasEnabledLook() const { return _enabledLook; }
    bool isStarGem() const { return _star; }
    bool tailWasHit() const { return _tailWasHit; }
    int32_t getExtraCount() const { return _extraCount; }
    const PlaySprite& getExtra(int32_t i) const { return _extras[i]; }

protected:
    // How far behind the note time the object reaches (a tail's length), in thirtieths.
    virtual float trailingLength() const { return 0.0f; }
    bool matches(const ObjectMessage& message) const;
    void drawExtras() const;
    virtual void onHit();
    virtual void onMiss();
    // The animation of the type and look.
    virtual void applyLook();
    void explode();
    void setLook(int32_t look);

    GemType _type;
    int32_t _lane;
    int32_t _look = 0;
    bool _star;
    bool _enabledLook;
    bool _tailWasHit = false;
    Status _status = kLive;
    PlaySprite _extras[kMaxExtras];
    int32_t _extraCount = 0;
};

class TailedGemSprite : public GemSprite
{
public:
    TailedGemSprite(GemType type, int32_t lane, int32_t noteTimeMs, int32_t holdMs, const HighwayFrameManager* clock,
                    int32_t scrollRatio, bool enabled = true);
    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    int32_t getTailLength() const { return _tailLength; }
    bool isHeld() const { return _held; }
    bool isHighlighted() const { return _highlighted; }
    const PlaySprite& getCap() const { return _cap; }

protected:
    float trailingLength() const override { return float(_tailLength); }
    void onHit() override;
    void applyLook() override;

    PlaySprite _cap;
    int32_t _tailLength; // thirtieths of a second
    bool _held = false;
    bool _highlighted = false;
    float _capInset;
};

// The band drawn over a whammied tail (only with the tuning's vibrations on).
class TailVibrationSprite : public TailedGemSprite
{
public:
    TailVibrationSprite(int32_t lane, int32_t noteTimeMs, int32_t holdMs, const HighwayFrameManager* clock,
                        int32_t scrollRatio, bool enabled = true);
    void draw() const override;

protected:
    void applyLook() override;
};

class StrumArrowSprite : public GemSprite
{
public:
    // From lane a to lane b: the type follows from b - a.
    StrumArrowSprite(int32_t fromLane, int32_t toLane, int32_t noteTimeMs, const HighwayFrameManager* clock,
                     int32_t scrollRatio);
    static GemType typeFor(int32_t fromLane, int32_t toLane);
    int32_t getFromLane() const { return _from; }
    int32_t getToLane() const { return _to; }

private:
    int32_t _from, _to;
};

class HammerOnLineSprite : public GemSprite
{
public:
    HammerOnLineSprite(int32_t fromLane, int32_t toLane, int32_t previousTimeMs, int32_t noteTimeMs,
                       const HighwayFrameManager* clock, int32_t scrollRatio);
    void update() override;
    void receive(const ObjectMessage& message) override;
    bool isJudged() const { return _judged; }
    int32_t getFromLane() const { return _from; }
    int32_t getToLane() const { return _lane; }
    int32_t getGapLength() const { return _gap; }

private:
    int32_t _from;
    int32_t _previousTimeMs;
    int32_t _gap; // thirtieths of a second between the two notes
    bool _judged = false;
};

} // namespace Vyx::Game
