#include "game/ui2d/SpriteScene.h"

namespace Vyx::Game
{

SpriteSceneGroup* makeSpriteSceneGroup() { return nullptr; }
void releaseSpriteSceneGroup(SpriteSceneGroup*) {}
void clearSpriteSceneGroup(SpriteSceneGroup*) {}
void hangSpriteBucketScene(SpriteSceneGroup*, SpriteBucketScene*) {}
void* spriteSceneGroupNode(SpriteSceneGroup*) { return nullptr; }
SpriteBucketScene* makeSpriteBucketScene(SpriteBucket&, int32_t) { return nullptr; }
void bindSpriteBucketScene(SpriteBucketScene*, Gfx::kqImage2*) {}
void destroySpriteBucketScene(SpriteBucketScene*) {}

} // namespace Vyx::Game
