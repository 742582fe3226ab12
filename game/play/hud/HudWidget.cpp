#include "game/play/hud/HudWidget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>

#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/play/SongClock.h"
#include "game/ui2d/FontLibrary.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/ServiceObjects.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

static_assert(Printer::kAlignRight == 5);

SpriteAnimation* hudAnimationOf(const char* member, int32_t entry)
{
    SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    return table ? table->find(member, entry) : nullptr;
}

int32_t hudNowMs()
{
    return spriteClockMs();
}

int32_t hudPoint(float value, const char* field)
{
    // A tuning value from the data file: a point of the screen is far inside these bounds, and
    // converting a NaN or a float past int32 is undefined.
    constexpr float kLimit = 65536.0f;
    if (std::isfinite(value) && std::fabs(value) <= kLimit)
        return int32_t(value);
    static std::set<std::string> told;
    if (told.insert(field ? field : "").second)
        VQ_ERROR("HUD", "tuning value %s (%g) is not a screen point; it is held to the screen's reach", field ? field : "?",
                 double(value));
    return std::isfinite(value) ? (value < 0 ? -int32_t(kLimit) : int32_t(kLimit)) : 0;
}

HudSprite::HudSprite(const char* member, int32_t entry, int32_t layer)
    : SpriteObject(new TextureSprite(hudAnimationOf(member, entry)))
{
    getSprite()->setLayer(layer);
}

void HudSprite::setMember(const char* member, int32_t entry)
{
    if (Sprite* s = getSprite())
        s->setAnimation(hudAnimationOf(member, entry), s->getPlayMode());
}

void HudSprite::setFrameHeld(int32_t frame)
{
    if (Sprite* s = getSprite())
    {
        s->setPlayMode(Sprite::kHold);
        s->setFrame(frame < 0 ? 0 : frame);
    }
}

int32_t HudSprite::lastFrame() const
{
    const Sprite* s = getSprite();
    return s && s->getCellCount() > 0 ? s->getCellCount() - 1 : 0;
}

void HudSprite::play(int32_t direction)
{
    Sprite* s = getSprite();
    if (!s || s->getPlayMode() == direction)
        return;
    const int32_t now = hudNowMs();
    // A running transition is mirrored so that it turns back where it stands.
    if (s->getPlayMode() == Sprite::kHold)
        s->setNextFrameTime(now + Sprite::kFrameMs);
    else if (direction != Sprite::kHold)
        s->mirrorFramePhase(now), s->setFinished(false);
    s->setPlayMode(direction);
}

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

TextObject* HudWidget::text(const Position& at, int width, int height, const char* initial, const char* prefix)
{
    auto* t = new TextObject(initial, at, FontLibrary::hudFont(), prefix);
    t->setRect({at.x, at.y, width, height});
    add(t, true);
    return t;
}

void HudWidget::subscribe(std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        if (ObjectMessenger::getInstance().subscribe(this, t))
            _types.push_back(t);
}

int32_t HudIntroSlide::offsetAt(int32_t elapsedMs, int32_t rise, int32_t riseMs)
{
    // The rise is a tuning value: held to the screen's reach, since float(rise) near the int32
    // ends rounds past them and the conversion back was undefined.
    rise = hudPoint(float(rise), "_introHighwayRiseOffset");
    // A rise time of 0 or less has risen already (the division is never by zero).
    const float part = riseMs > 0 ? std::min(1.0f, float(elapsedMs) / float(riseMs)) : 1.0f;
    return rise - int32_t(part * float(rise));
}

int32_t HudIntroSlide::step(int32_t frameMs)
{
    if (!running)
        return 0;
    elapsedMs = int32_t(std::min<int64_t>(int64_t(elapsedMs) + std::max(frameMs, 0), INT32_MAX));
    const Data::SystemData& t = tuning();
    const int32_t offset = offsetAt(elapsedMs, t._introHighwayRiseOffset, t._introHighwayRiseTimeMs);
    if (offset < 1)
        running = false;
    return offset < 1 ? 0 : offset;
}

} // namespace Vyx::Game
