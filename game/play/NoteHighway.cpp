/*
 * Places the highway and its notes on screen, runs the highway's intro and shows the star-power
 * effect. HighwayProjection::setUp turns the tuning corners into the constants of y = vanishingY +
 * K / (d + V) and of a matching scale; distance 0 is the top of the highway and farDistance the
 * catcher line. The intro light and the highway surface read the one installed projection, and
 * highwayDistance turns a note's time into a distance for it. NoteHighway::update steps the intro
 * by timer, while StarPowerEffect derives its frames and alphas from one counter.
 */
#include "game/play/NoteHighway.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"
#include "game/play/StarPowerLink.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game {

using Data::SystemData;

namespace {

constexpr float kHighwayHalfWidth = 130.0f;
constexpr float kEpsilon = 1e-4f;

// Guards divisions: a divisor within 0.0001 of zero, infinite or NaN is turned down and the caller
// takes its own substitute.
bool usable(float denominator) { return std::isfinite(denominator) && std::fabs(denominator) > kEpsilon; }

// Truncation toward zero, held inside int32 (screen values from tuning data may be anything).
int32_t saturate(float v)
{
    // Infinities become 0 as well, not the nearest int32 limit.
    if (!std::isfinite(v))
        return 0;
    // 2147483520 is the largest float below 2^31, so the cast only sees values that fit.
    return v >= 2147483520.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : int32_t(v);
}

// The y where the lines through the left and right edges meet. With top corners (120, 100) and
// (200, 100) and bottom corners (0, 400) and (320, 400), the width shrinks by 0.8 per pixel going
// up and reaches zero at y = 0.
float vanishingPointY(const HighwayCorners& c)
{
    float x1 = c.topLeftX, y1 = c.topLeftY, x2 = c.topRightX, y2 = c.topRightY;
    float x3 = c.bottomLeftX, y3 = c.bottomLeftY, x4 = c.bottomRightX, y4 = c.bottomRightY;
    return ((y2 - y4) * (y3 * x1 - y1 * x3) - (y1 - y3) * (x2 * y4 - x4 * y2)) /
           ((y2 - y4) * (x1 - x3) - (x2 - x4) * (y1 - y3));
}

// The divisor of vanishingPointY on its own, so that cornersProblem can test it before dividing.
float edgeDenominator(const HighwayCorners& c)
{
    return (c.topRightY - c.bottomRightY) * (c.topLeftX - c.bottomLeftX) -
           (c.topRightX - c.bottomRightX) * (c.topLeftY - c.bottomLeftY);
}

float durationOf(const SystemData& data, int32_t difficulty)
{
    const float durations[4] = {data._highwayDurationEasy, data._highwayDurationMed, data._highwayDurationHard,
                                data._highwayDurationExpert};
    // An unknown difficulty gives a length of 0, which setUp handles as a highway without
    // perspective.
    return difficulty >= 0 && difficulty < 4 ? durations[difficulty] : 0.0f;
}

HighwayProjection gInstalled;

} // namespace

HighwayCorners HighwayProjection::cornersOf(const SystemData& data)
{
    return {data._highwayTopLeft.x,     data._highwayTopLeft.y,     data._highwayTopRight.x,
            data._highwayTopRight.y,    data._highwayBottomLeft.x,  data._highwayBottomLeft.y,
            data._highwayBottomRight.x, data._highwayBottomRight.y, data._noteCatcherYPixels};
}

// Returns an empty string for usable corners, else the reason. The order matters: finite values
// come first, and the edges are known to meet before their meeting point is worked out.
std::string HighwayProjection::cornersProblem(const HighwayCorners& c)
{
    for (float v : {c.topLeftX, c.topLeftY, c.topRightX, c.topRightY, c.bottomLeftX, c.bottomLeftY, c.bottomRightX,
                    c.bottomRightY, c.catcherY})
        if (!std::isfinite(v))
            return "a corner or the catcher line is not a number";
    if (!(c.topLeftX < c.topRightX) || !(c.bottomLeftX < c.bottomRightX))
        return "a left corner is not left of its right corner";
    if (!(c.topLeftY < c.bottomLeftY) || !(c.topRightY < c.bottomRightY))
        return "a top corner is not above its bottom corner";
    if (!usable(edgeDenominator(c)))
        return "the highway's edges are parallel (no vanishing point)";
    float vy = vanishingPointY(c);
    // The vanishing point has to lie above the highway, as y grows downward; below it the edges
    // would spread toward the top.
    if (!std::isfinite(vy) || !(vy < c.topLeftY - kEpsilon) || !(vy < c.bottomRightY - kEpsilon))
        return "the highway does not narrow toward its top";
    // setUp divides by the distance between these two lines to get V.
    if (!usable(c.topLeftY - c.catcherY) || !(c.catcherY > c.topLeftY))
        return "the catcher line is not below the top of the highway";
    float centreX = (c.bottomRightX + c.bottomLeftX) / 2.0f;
    if (!usable(c.bottomRightX - centreX) || !usable(c.topRightX - centreX))
        return "the highway has no width at its centre";
    return {};
}

void HighwayProjection::setUp(int32_t forDifficulty) { setUp(forDifficulty, tuning()); }

void HighwayProjection::setUp(int32_t forDifficulty, const SystemData& data)
{
    HighwayCorners c = cornersOf(data);
    if (std::string why = cornersProblem(c); !why.empty())
    {
        SystemData* defaults = SystemData::instantiateFromPool(nullptr);
        VQ_ERROR("NoteHighway", "the highway corners give no projection (%s): the default corners stand in",
                 why.c_str());
        if (defaults)
        {
            // Only the corners and the catcher line come from the defaults; durations, late
            // windows and the explosion line still come from data. cornersOf copies the values, so
            // the defaults can be released right after.
            c = cornersOf(*defaults);
            defaults->release();
        }
    }
    const int32_t late[4] = {data._strumWindowLateMSEasy, data._strumWindowLateMSMed, data._strumWindowLateMSHard,
                             data._strumWindowLateMSExpert};
    difficulty = forDifficulty;
    landscape = 0;
    nearDistance = 0.0f;
    farDistance = durationOf(data, forDifficulty);
    if (!std::isfinite(farDistance) || farDistance < 0.0f)
        farDistance = 0.0f;
    // Distance runs at 30 units per second, or 0.03 per millisecond: a late window of 100 ms lets
    // a note go 3 units past the catcher.
    endDistance = farDistance + (forDifficulty >= 0 && forDifficulty < 4 ? float(late[forDifficulty]) * 0.03f : 0.0f);
    explosionsY = saturate(std::isfinite(data._gemExplosionsYPixels) ? data._gemExplosionsYPixels : c.catcherY);

    float n = nearDistance, f = farDistance, C = c.catcherY, y1 = c.topLeftY;
    float vy = vanishingPointY(c);
    vanishingY = vy;
    // V and K are solved so that nearDistance lands on the top and farDistance on the catcher.
    // With the vanishing point at 0, top at 100, catcher at 300 and distances 0 to 30, V = 30 *
    // 300 / (100 - 300) = -45 and K = -4500. Distance 0 then gives y 100, 15 gives 150 and 30
    // gives 300.
    V = (C * f - f * vy - (n * y1 - n * vy)) / (y1 - C);
    K = (n + V) * (y1 - vy);
    centreX = (c.bottomRightX + c.bottomLeftX) / 2.0f;
    // g and o are the highway's half width at the top and at the catcher, divided by its width in
    // highway units. Half widths of 40 and 120 pixels give about 0.31 and 0.92. The scale
    // constants below are solved to meet both values at the two ends.
    float g = (c.topRightX - centreX) / kHighwayHalfWidth;
    float o = (C - vy) / (c.bottomRightY - vy) * (c.bottomRightX - centreX) / kHighwayHalfWidth;
    // A far distance of 0 makes the top and the catcher one line: no perspective to scale by.
    scaleOffset = usable(g - o) ? (f * o - n * g) / (g - o) : 0.0f;
    scaleNumerator = usable(g - o) ? g * (n + scaleOffset) : g;
    bottomY = saturate(c.bottomLeftY);
}

ScreenPoint HighwayProjection::project(float d) const
{
    float denominator = d + V;
    // At the pole (past the bottom of any sane highway) the object is below the screen.
    float y = usable(denominator) ? vanishingY + K / denominator : float(bottomY);
    // Close to the pole y can still be huge, so anything beyond a million is treated like the pole
    // itself.
    if (!std::isfinite(y) || std::fabs(y) > 1e6f)
        y = float(bottomY);
    ScreenPoint p{saturate(centreX), saturate(y)};
    // An odd landscape value swaps the axes of the finished point.
    if (landscape & 1)
        std::swap(p.x, p.y);
    return p;
}

// The same curve as project, but with the fraction kept and without the landscape swap, so the
// edges of the surface do not snap to whole pixels.
float HighwayProjection::screenY(float d) const
{
    const float denominator = d + V;
    const float y = usable(denominator) ? vanishingY + K / denominator : float(bottomY);
    return std::isfinite(y) && std::fabs(y) <= 1e6f ? y : float(bottomY);
}

// The inverse of screenY: with K = -4500, V = -45 and the vanishing point at 0, y = 150 gives
// -4500 / 150 + 45 = 15. A y at the vanishing point has no distance and gives endDistance.
float HighwayProjection::distanceAt(float y) const
{
    const float denominator = y - vanishingY;
    const float d = usable(denominator) ? K / denominator - V : endDistance;
    return std::isfinite(d) && std::fabs(d) <= 1e6f ? d : endDistance;
}

// The factor from highway units to pixels at distance d. It grows toward the catcher along with
// the width between the edges.
float HighwayProjection::scale(float d) const
{
    float denominator = d + scaleOffset;
    if (!usable(scaleOffset) && !usable(denominator))
        return scaleNumerator; // no perspective: one scale everywhere
    return usable(denominator) ? scaleNumerator / denominator : 0.0f;
}

ScreenPoint HighwayProjection::lanePoint(int32_t lane) const
{
    float s = scale(farDistance);
    // Lane centres sit at 1/8, 3/8, 5/8 and 7/8 of the 260 unit width. Lane 0 is 0.375 * 260 =
    // 97.5 units left of the centre, about 90 pixels at a scale of 0.92.
    ScreenPoint p{saturate(centreX + float(saturate(((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f * s))), explosionsY};
    if (landscape & 1)
        std::swap(p.x, p.y);
    return p;
}

float HighwayProjection::bottomDistance() const
{
    float denominator = float(bottomY) - vanishingY;
    // Cut to a whole number, unlike distanceAt: 33.75 becomes 33.
    return usable(denominator) ? float(saturate(K / denominator - V)) : endDistance;
}

const HighwayProjection& HighwayProjection::installed() { return gInstalled; }
void HighwayProjection::install(const HighwayProjection& projection) { gInstalled = projection; }

// Sets the projection up only when the difficulty changes, so new tuning values at the same
// difficulty are not picked up here. A negative installed difficulty counts as not set up. The
// reference is to the shared projection, whose contents the next install replaces.
const HighwayProjection& HighwayProjection::ensureInstalled(int32_t forDifficulty)
{
    if (gInstalled.difficulty != forDifficulty || gInstalled.difficulty < 0)
    {
        HighwayProjection p;
        p.setUp(forDifficulty);
        install(p);
    }
    return gInstalled;
}

int32_t highwayLeadTimeMs(const HighwayProjection& p)
{
    // The time a note takes from top to catcher at 30 units per second: 30 units give 1000 ms. The
    // result is at least 1, so it can serve as a divisor.
    float lead = (p.farDistance - p.nearDistance) * 1000.0f / 30.0f;
    return std::isfinite(lead) && lead >= 1.0f && lead < 1e8f ? int32_t(lead) : 1;
}

int32_t highwayScrollRatio(const HighwayProjection& p, int32_t leadTimeMs)
{
    if (leadTimeMs <= 0)
        return 4096;
    // Fixed point with 12 fraction bits, where 4096 is normal speed. 30 units in 1000 ms give
    // 4096; in 500 ms they give 8192, twice as fast.
    float ratio = 4096.0f * (p.farDistance - p.nearDistance) * 1000.0f / 30.0f / float(leadTimeMs);
    return std::isfinite(ratio) && ratio >= 1.0f && ratio < 1e8f ? int32_t(ratio) : 4096;
}

float highwayDistance(const HighwayProjection& p, int32_t scrollRatio, int32_t noteTimeMs, int32_t highwayFrame)
{
    // Both times are brought to 30 steps per second. A note at 2000 ms is step 60 and frame 90 is
    // step 45, so at ratio 4096 there are 15 units to go and, with farDistance 30, the distance is
    // 15. Once the note's time has passed the difference is negative and the distance grows beyond
    // the catcher.
    int64_t noteFrame = (int64_t(noteTimeMs) * 60 / 1000) / 2;
    // Adding 2048 before the shift rounds to the nearest unit; the product is 64-bit so that a
    // long song does not overflow it.
    int64_t travelled = (int64_t(scrollRatio) * (noteFrame - highwayFrame / 2) + 2048) >> 12;
    return p.farDistance - float(travelled);
}

// ---- frame clock and gem list --------------------------------------------------------

void HighwayFrameManager::setFrameFromSongTime(int32_t songTime) { _frame = int32_t(int64_t(songTime) * 60 / 1000); }
// The frame is worked out from the song clock each time and not counted up, so slow updates cause
// no drift: 1500 ms is frame 90.
void HighwayFrameManager::update() { setFrameFromSongTime(songTimeMs()); }

bool GemList::addMember(Member* member, GamePool* pool)
{
    if (!member)
        return false;
    if (add(member, true, pool))
        return true;
    // The list did not take the member, so it is destroyed here; after a false result the caller
    // must not touch it.
    gameDestroy(member, pool);
    return false;
}

void GemList::update()
{
    for (Node* node = first(); node;)
    {
        // Read before the removal, which may take the node's links with it. Finished members leave
        // first, so the update below does not reach them.
        Node* next = nextOf(node);
        if (static_cast<Member*>(node->object)->isDone())
            removeNode(node);
        node = next;
    }
    ObjectManager::update();
}

// ---- the highway and its intro -------------------------------------------------------

NoteHighway::NoteHighway() : _shaderPath(isShaderPath())
{
    // The model (Models/NoteHighway.kqz, draw layer 12) is the presentation's; its rest place
    // and the rise are kept here.
    _restX = 0.0f, _restY = 0.0f, _restZ = 0.0f;
    // The highway starts displaced by the full rise offset, and riseStep brings it back to its
    // rest place.
    _modelY = _restY + float(tuning()._introHighwayRiseOffset);
    if (_shaderPath)
    {
        _light = new PlaySprite;
        _light->setAnimation("_introStrumExplosion");
        ScreenPoint p = HighwayProjection::installed().lanePoint(1);
        _light->x = float(p.x), _light->y = float(p.y);
        _light->layer = 4;
        _light->visible = false;
    }
}

NoteHighway::~NoteHighway() { delete _light; }

// Carries out the entry actions of a state: a sound, intro messages or the light. Waiting times
// are set by update, not here.
void NoteHighway::enter(int32_t state, int32_t now)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    auto intro = [&](int32_t step) { messenger.broadcast({ChartMessages::kHighwayIntroType, step}); };
    const SystemData& data = tuning();
    _state = state;
    switch (state)
    {
    case 2:
        playGlobalSound(GlobalSound::HighwayIntro);
        break;
    case 3:
        intro(0);
        break;
    case 4:
        intro(1), intro(2);
        break;
    case 5:
        intro(3), intro(4);
        break;
    case 6:
        intro(5), intro(6);
        break;
    case 7:
        intro(7);
        if (_light)
        {
            const HighwayProjection& p = HighwayProjection::installed();
            // Halfway between the two middle lanes, which is the centre of the highway.
            _light->x = float((p.lanePoint(1).x + p.lanePoint(2).x) / 2);
            _light->y = float(p.lanePoint(1).y);
            _light->restart();
            _light->visible = true;
        }
        break;
    case 8:
        // On the shader path state 7 has already sent step 7; the other path skips that state and
        // sends it here, so it goes out once either way.
        if (!_shaderPath)
            intro(7);
        delete _light;
        // update, draw and the destructor all test or delete this pointer after the light is gone.
        _light = nullptr;
        break;
    default:
        break;
    }
    (void)now, (void)data;
}

void NoteHighway::update()
{
    if (_state != 9)
    {
        int32_t t = timerTimeMs();
        const SystemData& data = tuning();
        // Taken before the switch, so a wait set in this update is first tested in the next one.
        bool waited = t >= _nextStepMs;
        switch (_state)
        {
        case 0:
            _state = 1;
            _nextStepMs = t + data._introVisualDelayMs;
            break;
        case 1:
            if (waited)
            {
                _rising = true;
                ObjectMessenger::getInstance().broadcast({ChartMessages::kHighwayIntroType, 8});
                enter(2, t);
                // State 2 has no wait.
                enter(3, t);
                _nextStepMs = t + data._introVisualLightTimeMs;
            }
            break;
        case 3:
        case 4:
        case 5:
            if (waited)
            {
                enter(_state + 1, t);
                // Added to the planned time, not to t, so late frames do not push the later lights
                // back. With lights 200 ms apart and the first at 500, the next are due at 700,
                // 900 and 1100.
                _nextStepMs += data._introVisualLightTimeMs;
            }
            break;
        case 6:
            if (waited)
            {
                // This limit covers the rest of the intro: state 7 ends by then even if the light
                // has not finished, and state 8 waits for the same moment before going to 9.
                _nextStepMs = t + 750;
                enter(_shaderPath ? 7 : 8, t);
            }
            break;
        case 7:
            if (_light)
                _light->update();
            if (!_light || _light->isAtLastFrame() || waited)
                enter(8, t);
            break;
        case 8:
            if (waited)
                _state = 9;
            break;
        default:
            break;
        }
        riseStep();
    }
    ObjectManager::update();
}

void NoteHighway::riseStep()
{
    if (!_rising)
        return;
    const SystemData& data = tuning();
    _risenMs += frameTimeMs();
    // The part of the rise already done, held at 1 so the highway cannot overshoot. With an offset
    // of 200 and 250 of 1000 ms gone, 150 is still to go; a rise time of 0 finishes in one step.
    float c = data._introHighwayRiseTimeMs > 0 ? std::min(1.0f, float(_risenMs) / float(data._introHighwayRiseTimeMs))
                                              : 1.0f;
    _modelY = _restY + (1.0f - c) * float(data._introHighwayRiseOffset);
    if (std::fabs(c - 1.0f) <= 5e-7f)
        _rising = false;
}

void NoteHighway::draw() const
{
    // With this switch off, the members of the highway are not drawn either.
    if (!tuning()._drawGraphics2d)
        return;
    drawHighwaySurface(tuning(), _modelY - _restY);
    if (_light)
        _light->draw();
    ObjectManager::draw();
}

// The highway model's stand-in: the highway texture laid on the highway by its projection,
// moved down by the rise still to go. One quad across the trapezoid maps the texture
// affinely, per triangle, so its lane lines kinked at the diagonal; a quad per lane and
// band of distance has its corners where the projection puts them: the lane lines run along
// the quads' edges, straight under the gems, and the texture's rows follow the distance
// (decision 712).
void drawHighwaySurface(const Data::SystemData& data, float riseOffset)
{
    SpriteRenderer* renderer = getSpriteBucketList();
    if (!renderer)
        return;
    SpriteAnimation* surface = SpriteAnimationSystem::getInstance().findAnimation(kHighwaySurfaceAnimation);
    if (!surface)
        return;
    TextureSprite sprite(surface);
    const ZorvaSpriteCell* cell = sprite.currentCell();
    if (!cell || !cell->getImage())
        return;
    HighwayProjection p = HighwayProjection::installed();
    // Without an installed projection a local one for difficulty 3 is used; the shared one is left
    // alone.
    if (p.difficulty < 0)
        p.setUp(3, data);
    const HighwayCorners c = HighwayProjection::cornersOf(data);
    // The surface goes on past the catcher to the lower of the two bottom corners.
    const float top = p.nearDistance, bottom = p.distanceAt(std::max(c.bottomLeftY, c.bottomRightY));
    if (!(bottom > top))
        return;
    // The cell's sheet corners at the picture's left-top, right-top, left-bottom, right-bottom.
    // The cell's own edges, not inset as a sprite quad's far edges are: an inset of half a
    // texel would move the lane lines off the lane edges by up to a pixel.
    const float l = cell->_textureLeft, r = cell->_textureRight, t = cell->_textureTop, b = cell->_textureBottom;
    const bool turned = cell->_rotated;
    // A rotated cell lies on its side in the sheet: the picture's top edge runs up the sheet's
    // left edge, from bottom to top.
    const float cornerU[4] = {l, turned ? l : r, turned ? r : l, r};
    const float cornerV[4] = {turned ? b : t, t, b, turned ? t : b};
    auto uvAt = [&](float s, float w, float& u, float& v) {
        // Blends the four corners, with s across the highway and w down it; (0, 0) gives the first
        // corner and (1, 1) the last.
        u = (1 - w) * ((1 - s) * cornerU[0] + s * cornerU[1]) + w * ((1 - s) * cornerU[2] + s * cornerU[3]);
        v = (1 - w) * ((1 - s) * cornerV[0] + s * cornerV[1]) + w * ((1 - s) * cornerV[2] + s * cornerV[3]);
    };
    constexpr float kZ = float(kHighwaySurfaceLayer);
    for (int band = 0; band < kHighwaySurfaceBands; ++band)
    {
        const float w0 = float(band) / kHighwaySurfaceBands, w1 = float(band + 1) / kHighwaySurfaceBands;
        // Bands are equal in distance, not in pixels, so they get taller on screen toward the
        // player.
        const float d0 = top + (bottom - top) * w0, d1 = top + (bottom - top) * w1;
        const float y0 = p.screenY(d0) + riseOffset, y1 = p.screenY(d1) + riseOffset;
        const float s0 = p.scale(d0), s1 = p.scale(d1);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float e0 = float(lane) * 0.25f, e1 = float(lane + 1) * 0.25f;
            const float x00 = p.centreX + (e0 - 0.5f) * 260.0f * s0, x10 = p.centreX + (e1 - 0.5f) * 260.0f * s0;
            const float x01 = p.centreX + (e0 - 0.5f) * 260.0f * s1, x11 = p.centreX + (e1 - 0.5f) * 260.0f * s1;
            // LT, RB, RT, LT, LB, RB.
            const float positions[18] = {x00, y0, kZ, x11, y1, kZ, x10, y0, kZ, x00, y0, kZ, x01, y1, kZ, x11, y1, kZ};
            // Must list the corners in the same order as positions, or the texture would be torn
            // between the triangles.
            const float at[6][2] = {{e0, w0}, {e1, w1}, {e1, w0}, {e0, w0}, {e0, w1}, {e1, w1}};
            float texcoords[12];
            for (int k = 0; k < 6; ++k)
                uvAt(at[k][0], at[k][1], texcoords[2 * k], texcoords[2 * k + 1]);
            renderer->appendQuad(*cell, kHighwaySurfaceLayer, positions, texcoords, {1.0f, 1.0f, 1.0f, 1.0f});
        }
    }
}

// ---- star-power effect ---------------------------------------------------------------

namespace {
const int32_t kThresholds[StarPowerEffect::kRows][3] = {{0, 12, 20}, {0, 4, 19}, {0, 7, 50}, {0, 5, 15}, {0, 5, 11}};
const char* const kEffectAnimations[StarPowerEffect::kRows] = {"_starPowerStars", "_starPowerWave", "_starPowerPulse",
                                                              "_starPowerRail", "_starPowerGlow"};
// Phase 0 lasts until the row's second number and phase 1 until its third; for row 1, counts 0 to
// 3, 4 to 18, and 19 on.
int32_t phaseOf(int32_t row, int32_t a) { return a < kThresholds[row][1] ? 0 : a < kThresholds[row][2] ? 1 : 2; }
} // namespace

StarPowerEffect::StarPowerEffect() : _shaderPath(isShaderPath())
{
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t side = 0; side < 2; ++side)
        {
            PlaySprite& s = _sprites[row][side];
            // The animation is held because setRow chooses the frame itself. Each row has a left
            // sprite and a mirrored one at x 320.
            s.setAnimation(kEffectAnimations[row], PlaySprite::kHold);
            s.x = side ? 320.0f : 0.0f;
            s.mirrored = side == 1;
            s.layer = 5;
            s.visible = false;
        }
    ObjectMessenger::getInstance().subscribe(this, 17);
    ObjectMessenger::getInstance().subscribe(this, 13);
}

StarPowerEffect::~StarPowerEffect()
{
    ObjectMessenger::getInstance().unsubscribe(this, 13);
    ObjectMessenger::getInstance().unsubscribe(this, 17);
}

void StarPowerEffect::receive(const ObjectMessage& message)
{
    // Type 17 stops the effect; a completed phrase only holds it back for the next second, through
    // the time test in update.
    if (message.mType == 17)
        _songOver = true;
    else if (message.mType == 13 && message.mValue == 0)
        _lastPhraseMs = timerTimeMs();
}

void StarPowerEffect::hideAll()
{
    for (auto& pair : _sprites)
        pair[0].visible = pair[1].visible = false;
}

void StarPowerEffect::setRow(int32_t row, int32_t a)
{
    int32_t phase = phaseOf(row, a);
    bool shown = false;
    int32_t frame = 0;
    float alpha = 1.0f;
    switch (row)
    {
    case 0:
        shown = phase == 0, frame = a;
        break;
    case 1:
        shown = phase == 1, frame = a - 4;
        break;
    case 2:
        shown = phase != 2;
        frame = phase == 0 ? a : 7;
        // Row 2 plays frames 0 to 6, then holds frame 7 while it fades: count 28 gives 1 - 21 / 42
        // = 0.5, and 49 gives 0.
        alpha = phase == 0 ? 1.0f : 1.0f - float(a - 7) / float(49 - 7);
        break;
    default:
        shown = phase != 0;
        // Rows 3 and 4 fade in from count 5 and then stay. Row 3 divides by 15 - 5 - 1 = 9, so it
        // reaches full alpha at count 14, the last of its phase.
        alpha = phase == 1 ? float(a - 5) / float(kThresholds[row][2] - 5 - 1) : 1.0f;
        break;
    }
    for (PlaySprite& s : _sprites[row])
    {
        s.visible = shown;
        s.showFrame(frame);
        s.alpha = alpha;
    }
}

void StarPowerEffect::draw() const
{
    if (!_running)
        return;
    for (const auto& row : _sprites)
        for (const PlaySprite& s : row)
            s.draw();
    ObjectManager::draw();
}

void StarPowerEffect::update()
{
    if (_shaderPath && isStarPowerActive() && timerTimeMs() - _lastPhraseMs > 1000 && !_songOver)
    {
        // Each new run begins at count 0, so the opening rows play again.
        if (!_running)
            _counter = 0;
        _running = true;
        for (int32_t row = 0; row < kRows; ++row)
            setRow(row, row == 2 ? _counter % 50 : _counter);
        _counter += frameTimeMs() * 30 / 1000;
    }
    else
    {
        _running = false;
        hideAll();
    }
    ObjectManager::update();
}

} // namespace Vyx::Game
