/*
 * Turns a sprite record into a renderer call. Both draw methods share one lookup, which decides
 * whether there is anything to show and builds a short-lived TextureSprite, drawn either flat at a
 * screen place or over four 3D corners.
 */
#include "game/play/PlaySprite.h"

#include <cmath>
#include <optional>

#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game {

namespace {

// The animation's sprite at the frame and layer; false when nothing is drawn.
bool shownSprite(const PlaySprite& s, std::optional<TextureSprite>& sprite)
{
    if (!s.visible || !s.animation || !getSpriteBucketList())
        return false;
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    SpriteAnimation* found = table ? table->find(s.animation, s.entry) : nullptr;
    if (!found)
        return false;
    sprite.emplace(found, s.landscape, s.mirrored ? TextureSprite::kFlipLeftRight : TextureSprite::kNoFlip);
    const int32_t cells = sprite->getCellCount();
    // An animation with fewer cells than kAnimationFrames holds its last one: frame 9 of 4 cells
    // shows cell 3.
    sprite->setFrame(s.frame < cells ? s.frame : cells - 1);
    sprite->setLayer(s.layer);
    return true;
}

} // namespace

void PlaySprite::drawQuad(const float corners[12]) const
{
    std::optional<TextureSprite> sprite;
    // One NaN, infinite or huge coordinate drops the whole quad, before any lookup is done.
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(corners[i]) || std::fabs(corners[i]) > 1e6f)
            return;
    if (shownSprite(*this, sprite))
        sprite->drawQuad3D(corners, {red, green, blue, alpha});
}

void PlaySprite::draw() const
{
    std::optional<TextureSprite> sprite;
    if (!shownSprite(*this, sprite))
        return;
    // lround and the int cast need finite values in range, so this test must come before the draw.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return;
    sprite->draw({int(std::lround(x)), int(std::lround(y))}, scale, scale, int32_t(std::lround(rotation)),
                {red, green, blue, alpha});
}

} // namespace Vyx::Game
