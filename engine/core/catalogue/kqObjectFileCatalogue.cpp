// Registration rows of the saver, archive, loader, encoder, bit-mask and chunk classes.
#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/system/kqBitMask.h"

namespace Vyx::Core
{


KQ_IMPLEMENT_CLASS(kqObjectSaverMetaObject)
KQ_FIELDS(kqObjectSaverMetaObject)
{
    KQ_FIELD(_saver).refCounted(false);
}

KQ_IMPLEMENT_CLASS(kqObjectSaverTable)
KQ_FIELDS(kqObjectSaverTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>();
}

// The hooks make the class-wide table and hear of every handler class registered then or
// later; the tables themselves live with the object-file layer.
namespace
{
void makeSaverTableAndListen()
{
    kqObjectSaver::makeSaverTable();
    kqAddMetaObjectRegisterCallback(&kqObjectSaver::enterSaverClass);
}

void makeLoaderTableAndListen()
{
    kqObjectLoader::makeLoaderTable();
    kqAddMetaObjectRegisterCallback(&kqObjectLoader::enterLoaderClass);
}
} // namespace

KQ_IMPLEMENT_CLASS_FULL(kqObjectSaver, "kqObjectSaver", nullptr, &makeSaverTableAndListen,
                        &kqObjectSaverMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqObjectSaver)
{
    KQ_STATIC_FIELD("_savers", kqObjectRefMetaField, &_savers).target<kqObjectSaverTable>();
}

KQ_IMPLEMENT_CLASS(kqObjectLoaderMetaObject)
KQ_FIELDS(kqObjectLoaderMetaObject)
{
    KQ_FIELD(_loader).refCounted(false);
}

KQ_IMPLEMENT_CLASS(kqObjectLoaderTable)
KQ_FIELDS(kqObjectLoaderTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>();
}

KQ_IMPLEMENT_CLASS_FULL(kqObjectLoader, "kqObjectLoader", nullptr, &makeLoaderTableAndListen,
                        &kqObjectLoaderMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqObjectLoader)
{
    KQ_STATIC_FIELD("_loaders", kqObjectRefMetaField, &_loaders).target<kqObjectLoaderTable>();
    KQ_STATIC_FIELD("_testFileMaxSize", kqUnsignedIntMetaField, &_testFileMaxSize);
}

KQ_IMPLEMENT_CLASS(kqKQZLoader)
KQ_FIELDS(kqKQZLoader)
{
    const int32_t idle = 0;
    KQ_FIELD(_fileName);
    KQ_FIELD(_rootAllObjects);
    KQ_FIELD(_header);
    KQ_FIELD(_fixedHeader).alignment(4);
    KQ_OWNED(_vtableList);
    KQ_OWNED(_stringList);
    KQ_FIELD(_externalList).elements<kqHandleMetaField>();
    KQ_OWNED(_memoryHandleList);
    KQ_OWNED(_namedExternalList);
    KQ_OWNED(_loadedData);
    KQ_OWNED(_loadedPointers);
    KQ_OWNED(_loadedPools);
    KQ_FIELD(_root);
    KQ_FIELD(_names);
    KQ_FIELD(_state).setDefault(&idle).enumType(&kqGetKQZLoaderStateEnum);
    KQ_FIELD(_file);
    KQ_FIELD(_fileWorkItem);
    KQ_OWNED(_workItemSections);
    KQ_FIELD(_output);
    KQ_FIELD(_loadingPool).refCounted(false);
    KQ_FIELD(_typeNames);
    KQ_FIELD(_memPoolSuffix);
    KQ_FIELD(_debugObjects).persistent(false);
    KQ_FIELD(_debugObjectList).persistent(false);
    KQ_FIELD(_referenceResolverSet);
    KQ_FIELD(_globalReferenceResolverSet);
    KQ_OWNED(_resolverContext);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_objectDirectory);
    KQ_FIELD(_discardObjectNames);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBinaryEncoder, &kqBinaryEncoder::buildReverseTable)
KQ_FIELDS(kqBinaryEncoder)
{
    KQ_FIELD(_lineLength).setDefault(64u);
}

KQ_IMPLEMENT_CLASS(kqBitMask)
KQ_FIELDS(kqBitMask)
{
    KQ_FIELD(_bitCount);
}

KQ_IMPLEMENT_CLASS(kqPtrMemoryPool)
KQ_FIELDS(kqPtrMemoryPool)
{
    KQ_FIELD(_thisPtr).refCounted(false);
    KQ_FIELD(_head);
    KQ_FIELD(_chunkSize);
    KQ_FIELD(_stackCurrent);
    KQ_FIELD(_stackBegin);
    KQ_FIELD(_stackEnd);
    KQ_FIELD(_heap);
    KQ_FIELD(_localHeap);
    KQ_FIELD(_outOfMemory);
}

KQ_IMPLEMENT_CLASS(kqStream)
KQ_FIELDS(kqStream)
{
    KQ_FIELD(_thisPtr).refCounted(false);
    KQ_FIELD(_head);
    KQ_FIELD(_currentHead);
    KQ_FIELD(_chunkSize);
    KQ_FIELD(_writeHead);
    KQ_FIELD(_writeChunkBegin);
    KQ_FIELD(_writeChunkEnd);
    KQ_FIELD(_readHead);
    KQ_FIELD(_readChunkBegin);
    KQ_FIELD(_readChunkEnd);
    KQ_FIELD(_heap);
    KQ_FIELD(_localHeap);
    KQ_FIELD(_outOfMemory);
    KQ_FIELD(_memoryUsedHighWater).mutableField();
    KQ_FIELD(_memoryAllocatedHighWater).mutableField();
}

} // namespace Vyx::Core
