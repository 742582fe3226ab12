#pragma once
// The sprite and image classes the game's catalogue registers beside the data files' own: the
// batching records of the sprite renderer, its transform pool, and the reflected shape of the
// two image singletons and their loaded-image record. The renderer and the image loader are
// plain C++ (SpriteRenderer, ExternalImageSystem, SpriteAnimationSystem); these classes give
// the catalogue their fields, sizes and defaults.
#include <cstdint>

#include "engine/attrs/core/kqAttrPool.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/data/DataSupport.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Core
{
class kqArchive;
}
namespace Vyx::Sg
{
class kqAttrSet;
class kqGeometry;
} // namespace Vyx::Sg
namespace Vyx::Attrs
{
class kqTextureAttr2;
}

namespace Vyx::Game
{

// The vertex data of a bucket's sprites; its three lists are made with it.
class ZorvaSpriteVertexArray : public kqObject
{
    KQ_DECLARE_CLASS(ZorvaSpriteVertexArray, kqObject)
public:
    Math::kqVec3fList* _positions;
    Math::kqVec2fList* _texcoords;
    Math::kqVec4fList* _colors;
};

KQ_DECLARE_OBJECT_LIST(ZorvaSpriteVertexArrayList, ZorvaSpriteVertexArray)

// A batch of sprites drawn with one image: two attribute sets with a geometry under each, and
// its vertex data. The count and vertex lists are made with it.
class ZorvaSpriteBucket : public kqObject
{
    KQ_DECLARE_CLASS(ZorvaSpriteBucket, kqObject)
public:
    Gfx::kqImage2* _image;
    int32_t _sceneIndex;
    Sg::kqAttrSet* _attrSet[2];
    Sg::kqGeometry* _geometry[2];
    Attrs::kqTextureAttr2* _texture;
    int32_t _sortKey;
    Core::kqIntList* _primitiveCounts;
    ZorvaSpriteVertexArrayList* _vertexArrays;
};

KQ_DECLARE_OBJECT_LIST(ZorvaSpriteBucketList, ZorvaSpriteBucket)

// A pool of transform nodes made in place: as kqTransform, or as the class the pool's
// _typeOverride names when that is a kqTransform (abstract proxies followed).
class ZorvaTransformPool : public Attrs::kqTObjectPool<Sg::kqTransform>
{
    KQ_DECLARE_CLASS_OVER(ZorvaTransformPool, Attrs::kqTObjectPool<Sg::kqTransform>, Core::kqPool)
public:
    ZorvaTransformPool() = default;
    // The class elements are made as.
    Core::kqMetaObject* getElementClass() const;
    void userInstantiate(bool fromFile) override;
    void constructElement(void* element, int32_t memoryPool) override;
};

namespace Data
{

// The image loader's record of one loaded image, shared by every info of its name.
class ExternalLoadedImage : public kqObject
{
    KQ_DECLARE_CLASS(ExternalLoadedImage, kqObject)
public:
    Gfx::kqImage2* _image;
    bool _discardOriginal;
    int32_t _loadCount;
    kqStringRef _loadingType;
};

// The image loader's singleton: loaded images by name (activated for 256), the texture
// archive and the kind of loading under way.
class ExternalImageSystem : public Core::kqSingleton
{
    KQ_DECLARE_CLASS(ExternalImageSystem, Core::kqSingleton)
public:
    // The singleton's hooks, the loaded images' table activated as it is made.
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    Core::kqStringObjectHashTable* _loadedImages;
    Core::kqArchive* _textureArchive;
    kqStringRef _loadingType;
};

// The sprite animations' singleton: the device class's animation table and every sheet file
// it names.
class SpriteAnimationSystem : public Core::kqSingleton
{
    KQ_DECLARE_CLASS(SpriteAnimationSystem, Core::kqSingleton)
public:
    VQ_SINGLETON_HOOKS(SpriteAnimationSystem)
    SpriteAnimations* _animations;
    kqVectorValue _spriteAnimationFiles; // SpriteAnimationFile references
};

} // namespace Data

// Registers every class above with the sprite data classes.
void registerSpriteCatalogueClasses();

} // namespace Vyx::Game
