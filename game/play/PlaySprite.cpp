#include "game/play/PlaySprite.h"

#include <cmath>

#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game {

void PlaySprite::draw() const
{
    if (!visible || !animation || !getSpriteBucketList())
        return;
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    SpriteAnimation* found = table ? table->find(animation, entry) : nullptr;
    if (!found)
        return;
    TextureSprite sprite(found, landscape, mirrored ? TextureSprite::kFlipLeftRight : TextureSprite::kNoFlip);
    const int32_t cells = sprite.getCellCount();
    sprite.setFrame(frame < cells ? frame : cells - 1);
    sprite.setLayer(layer);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return;
    sprite.draw({int(std::lround(x)), int(std::lround(y))}, scale, scale, int32_t(std::lround(rotation)),
                {red, green, blue, alpha});
}

} // namespace Vyx::Game
