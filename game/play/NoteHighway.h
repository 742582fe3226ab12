#pragma once
// The note highway: the projection from a distance along the highway (thirtieths of a second,
// 0 at the far end) to the screen, the frame clock the highway objects share, the list that
// owns them, the highway's intro and the star-power effect around it.
#include <cstdint>
#include <string>

#include "game/core/Object.h"
#include "game/play/PlaySprite.h"

namespace Vyx::Game::Data {
class SystemData;
}

namespace Vyx::Game {

struct ScreenPoint
{
    int32_t x = 0, y = 0;
};

struct HighwayCorners
{
    float topLeftX, topLeftY, topRightX, topRightY;
    float bottomLeftX, bottomLeftY, bottomRightX, bottomRightY;
    float catcherY;
};

struct HighwayProjection
{
    uint32_t landscape = 0;
    float K = 0.0f, V = 0.0f;
    float centreX = 0.0f, vanishingY = 0.0f;
    float scaleNumerator = 0.0f, scaleOffset = 0.0f;
    float nearDistance = 0.0f, farDistance = 0.0f, endDistance = 0.0f;
    int32_t bottomY = 0;
    int32_t explosionsY = 0; // _gemExplosionsYPixels, truncated
    int32_t difficulty = -1; // what it was set up for; -1: never set up

    // Why a set of corners gives no projection ("" when it does): every term of the set-up
    // divides by something the corners decide, and a highway must narrow toward its top.
    static std::string cornersProblem(const HighwayCorners& corners);
    static HighwayCorners cornersOf(const Data::SystemData& data);

    // From the tuning values for a difficulty (0 to 3; another gives far and end 0). Corners
    // that give no projection are reported and the registered defaults' corners stand in.
    void setUp(int32_t difficulty);
    void setUp(int32_t difficulty, const Data::SystemData& data);

    ScreenPoint project(float d) const;
    // project's y untruncated, for what is drawn along the highway (tails, the surface).
    float screenY(float d) const;
    // The distance whose screen y is y (the inverse of screenY).
    float distanceAt(float y) const;
    float scale(float d) const;
    ScreenPoint lanePoint(int32_t lane) const;
    float bottomDistance() const;

    // The global record every highway object reads, and installing a copy into it.
    static const HighwayProjection& installed();
    static void install(const HighwayProjection& projection);
    // Sets up and installs for the difficulty unless the installed one already is for it.
    static const HighwayProjection& ensureInstalled(int32_t difficulty);
};

// Milliseconds of song time a note is spawned before its time: the far distance in
// thirtieths, truncated; at least 1, so the scroll ratio's division holds.
int32_t highwayLeadTimeMs(const HighwayProjection& projection);
// 12-bit fixed point, 4096 unless the lead time is changed.
int32_t highwayScrollRatio(const HighwayProjection& projection, int32_t leadTimeMs);
// The distance of an object of a note time at a highway frame (sixtieths).
float highwayDistance(const HighwayProjection& projection, int32_t scrollRatio, int32_t noteTimeMs,
                      int32_t highwayFrame);

class HighwayFrameManager : public Object
{
public:
    void update() override;
    int32_t getFrame() const { return _frame; }
    void setFrameFromSongTime(int32_t songTimeMs);

private:
    int32_t _frame = 0;
};

// Owns the highway objects; its update first removes and destroys the done ones.
class GemList : public ObjectManager
{
public:
    // An object of the list is done when isDone answers true.
    class Member : public Object
    {
    public:
        virtual bool isDone() const = 0;
    };

    // Takes the object made in the pool (null is ignored; one that cannot be added is
    // destroyed); answers whether it was added.
    bool addMember(Member* member, GamePool* pool = nullptr);
    void update() override;
};

// The animation of the highway's surface texture, and its quads: one per lane and band of
// distance, at the installed projection's places (the tuning's for Expert when none is).
inline constexpr const char* kHighwaySurfaceAnimation = "highway";
inline constexpr int kHighwaySurfaceBands = 7; // 4 x 7 quads: a sheet's layer takes 31
inline constexpr int kHighwaySurfaceLayer = 6;
void drawHighwaySurface(const Data::SystemData& data, float riseOffset);

class NoteHighway : public ObjectManager
{
public:
    NoteHighway();
    ~NoteHighway() override;
    void update() override;
    void draw() const override;

    int32_t getIntroState() const { return _state; }
    bool isRising() const { return _rising; }
    float getModelY() const { return _modelY; }
    const PlaySprite* getLightSprite() const { return _light; }

private:
    void enter(int32_t state, int32_t now);
    void riseStep();

    int32_t _state = 0;
    int32_t _nextStepMs = 0;
    bool _shaderPath;
    PlaySprite* _light = nullptr;
    float _restX = 0.0f, _restY = 0.0f, _restZ = 0.0f;
    float _modelY = 0.0f;
    int32_t _risenMs = 0;
    bool _rising = false;
};

// The glow, rail, pulse, wave and stars drawn at both sides of the highway while star power
// is active (shader path only).
class StarPowerEffect : public ObjectManager
{
public:
    static constexpr int32_t kRows = 5;
    StarPowerEffect();
    ~StarPowerEffect() override;
    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    // Row 0 stars, 1 wave, 2 pulse, 3 rail, 4 glow; side 0 left, 1 right.
    const PlaySprite& sprite(int32_t row, int32_t side) const { return _sprites[row][side]; }
    bool isRunning() const { return _running; }

private:
    void hideAll();
    void setRow(int32_t row, int32_t a);

    int32_t _lastPhraseMs = -1000000;
    bool _songOver = false;
    int32_t _counter = 0;
    bool _running = false;
    bool _shaderPath;
    PlaySprite _sprites[kRows][2];
};

} // namespace Vyx::Game
