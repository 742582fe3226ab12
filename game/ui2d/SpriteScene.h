#pragma once
// The scene side of the sprite renderer: the scene group handed to render layer 12 and, per
// bucket and side, an attribute set of the render-thread fill's callback, the texture of the
// bucket's sheet image and the geometry the fill writes. Every operation takes null (the
// headless renderer has no scene).
#include <cstdint>

namespace Vyx::Gfx
{
class kqImage2;
}

namespace Vyx::Game
{

struct SpriteBucket;
struct SpriteBucketScene;
struct SpriteSceneGroup;

SpriteSceneGroup* makeSpriteSceneGroup();
void releaseSpriteSceneGroup(SpriteSceneGroup* group);
void clearSpriteSceneGroup(SpriteSceneGroup* group);
void hangSpriteBucketScene(SpriteSceneGroup* group, SpriteBucketScene* scene);
// The group's node (an Sg::kqAttrSet).
void* spriteSceneGroupNode(SpriteSceneGroup* group);

SpriteBucketScene* makeSpriteBucketScene(SpriteBucket& bucket, int32_t side);
void bindSpriteBucketScene(SpriteBucketScene* scene, Gfx::kqImage2* image);
void destroySpriteBucketScene(SpriteBucketScene* scene);

} // namespace Vyx::Game
