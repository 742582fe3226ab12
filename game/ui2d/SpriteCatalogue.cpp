/*
 * Registers the reflected fields of the sprite batching and image classes and implements the few
 * that have behaviour. The transform pool picks one element class and uses it both to size its
 * slots and to build the nodes in them. The image singleton attaches itself when instantiated and
 * detaches on release. registerSpriteCatalogueClasses touches each class's meta object, after
 * those of the sprite data classes.
 */
#include "game/ui2d/SpriteCatalogue.h"

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Game
{

using Core::kqObjectRefMetaField;

KQ_IMPLEMENT_CLASS(ZorvaSpriteVertexArray)
KQ_FIELDS(ZorvaSpriteVertexArray)
{
    KQ_FIELD(_positions).construct(true);
    KQ_FIELD(_texcoords).construct(true);
    KQ_FIELD(_colors).construct(true);
}

KQ_OBJECT_LIST_ROWS(ZorvaSpriteVertexArrayList, ZorvaSpriteVertexArray)

KQ_IMPLEMENT_CLASS(ZorvaSpriteBucket)
KQ_FIELDS(ZorvaSpriteBucket)
{
    KQ_FIELD(_image);
    KQ_FIELD(_sceneIndex);
    KQ_FIELD(_attrSet);
    KQ_FIELD(_geometry);
    KQ_FIELD(_texture);
    KQ_FIELD(_sortKey);
    // The two lists are constructed with the bucket. The image, attribute set, geometry and
    // texture fields above carry no such flag, so whoever fills the bucket supplies them.
    KQ_FIELD(_primitiveCounts).construct(true);
    KQ_FIELD(_vertexArrays).construct(true);
}

KQ_OBJECT_LIST_ROWS(ZorvaSpriteBucketList, ZorvaSpriteBucket)

KQ_IMPLEMENT_CLASS(ZorvaTransformPool)
KQ_NO_FIELDS(ZorvaTransformPool)

Core::kqMetaObject* ZorvaTransformPool::getElementClass() const
{
    Core::kqMetaObject* own = Sg::kqTransform::getClassMetaSafe();
    Core::kqMetaObject* meta = own;
    if (_typeOverride)
    {
        if (own && _typeOverride->isOfType(own))
            meta = _typeOverride;
        else
            Core::kqReportHandler::reportError("ZorvaTransformPool: the element class %s is not a kqTransform; "
                                               "kqTransform is made instead",
                                               _typeOverride->getName());
    }
    return Core::kqMetaObject::resolveAbstractProxy(meta);
}

void ZorvaTransformPool::userInstantiate(bool fromFile)
{
    Core::kqPool::userInstantiate(fromFile);
    // Size and alignment come from the same getElementClass that constructElement uses.
    // _typeOverride therefore has to be set before this runs and left alone afterwards, or a
    // larger class would be built in slots measured for a smaller one.
    Attrs::kqMetaPoolLayout(getElementClass(), &_elementSize, &_elementAlignment);
}

void ZorvaTransformPool::constructElement(void* element, int32_t memoryPool)
{
    Attrs::kqMetaPoolConstruct(getElementClass(), element, memoryPool);
}

namespace Data
{

KQ_IMPLEMENT_CLASS(ExternalLoadedImage)
KQ_FIELDS(ExternalLoadedImage)
{
    KQ_FIELD(_image);
    KQ_FIELD(_discardOriginal);
    KQ_FIELD(_loadCount);
    KQ_FIELD(_loadingType).setDefault("");
}

KQ_IMPLEMENT_CLASS(ExternalImageSystem)
KQ_FIELDS(ExternalImageSystem)
{
    KQ_FIELD(_loadedImages).construct(true);
    KQ_FIELD(_textureArchive).construct(true).poolName("MP_PERMANENT");
    KQ_FIELD(_loadingType).setDefault("Unknown");
}

void ExternalImageSystem::userInstantiate(bool fromFile)
{
    Core::kqTSingleton<ExternalImageSystem>::attach(this);
    Core::kqSingleton::userInstantiate(fromFile);
    // The table is made through the construct flag on its field; the check covers an instance that
    // has none.
    if (_loadedImages)
        _loadedImages->activate(256);
}

void ExternalImageSystem::userRelease()
{
    Core::kqTSingleton<ExternalImageSystem>::detach(this);
    Core::kqSingleton::userRelease();
}

// Inside Data this name means the reflected class, a different type from the plain
// Vyx::Game::SpriteAnimationSystem that does the loading.
KQ_IMPLEMENT_CLASS(SpriteAnimationSystem)
KQ_FIELDS(SpriteAnimationSystem)
{
    KQ_FIELD(_animations);
    KQ_FIELD(_spriteAnimationFiles).target<SpriteAnimationFile>().elements<kqObjectRefMetaField>();
}

} // namespace Data

void registerSpriteCatalogueClasses()
{
    // The calls below are made for their effect, and the returned meta objects are dropped.
    registerSpriteDataClasses();
    ZorvaSpriteVertexArray::getClassMetaSafe();
    ZorvaSpriteVertexArrayList::getClassMetaSafe();
    ZorvaSpriteBucket::getClassMetaSafe();
    ZorvaSpriteBucketList::getClassMetaSafe();
    ZorvaTransformPool::getClassMetaSafe();
    Data::ExternalLoadedImage::getClassMetaSafe();
    Data::ExternalImageSystem::getClassMetaSafe();
    Data::SpriteAnimationSystem::getClassMetaSafe();
}

} // namespace Vyx::Game
