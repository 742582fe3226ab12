#pragma once
// The scene side of the sprite renderer: the scene group handed to render layer 12 (alpha
// blending on, depth test off) and, per bucket and side, an attribute set of the render-
// thread fill's callback, the texture of the bucket's sheet image and the geometry the fill
// writes (768 sprite vertices in a device array). Every operation takes null (the headless
// renderer has no scene).
#include <cstdint>
#include <functional>

namespace Vyx::Gfx
{
class kqImage2;
class kqVisualContext;
} // namespace Vyx::Gfx

namespace Vyx::Game
{

struct SpriteBucket;
struct SpriteBucketScene;
struct SpriteSceneGroup;

// The device the bucket geometry's arrays are made on, and the bracket that holds its
// context on the game thread while they are made or deleted (empty: the caller holds it).
struct SpriteSceneDevice
{
    Gfx::kqVisualContext* device = nullptr;
    std::function<bool()> acquire;
    std::function<void()> release;
    // Whether the device still exists (empty: it does); a scene outliving it only lets go.
    std::function<bool()> alive;
};
void setSpriteSceneDevice(SpriteSceneDevice device);
const SpriteSceneDevice& getSpriteSceneDevice();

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
