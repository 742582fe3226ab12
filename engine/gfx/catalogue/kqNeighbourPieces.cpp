/*
 * Turns configuration values and class announcements into small plain records and tables, and
 * keeps two pieces of process-wide state: the decoder's memory manager and the shared context
 * pool. The settings are read through readCount and readBool, so a null registry yields the
 * defaults. Both Ombrel getters answer null until kqCreateOmbrelContextPool has run, and again
 * after kqReleaseOmbrelContextPool. The class-index and attribute-class functions work on state
 * the caller owns, so the order of announcements decides the numbers and places given out.
 */
#include "engine/gfx/catalogue/kqNeighbourPieces.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Gfx
{

namespace
{
// A capacity or size read from the configuration; a negative one is refused with a report.
int32_t readCount(Core::kqRegistry* registry, const char* section, const char* attribute)
{
    int value = 0;
    if (registry)
        registry->getInt(section, attribute, value);
    if (value < 0)
    {
        Core::kqReportHandler::reportError("%s/@%s is %d; a count is not negative, 0 is used", section,
                                           attribute, value);
        value = 0;
    }
    return value;
}

// The value passed in is the default, and it comes back unchanged when there is no registry.
bool readBool(Core::kqRegistry* registry, const char* section, const char* attribute, bool value)
{
    if (registry)
        registry->getBool(section, attribute, value);
    return value;
}
} // namespace

kqAnimPoolSettings kqReadAnimPoolSettings(Core::kqRegistry* registry)
{
    kqAnimPoolSettings s = {
        {
            {"kqBoneElementGenericPool", "boneElementGenericPoolInitialCapacity", false, false, 0},
            {"kqBoneElementKeyframedPool", "boneElementKeyframedPoolInitialCapacity", false, false, 0},
            {"kqBoneElementRotEnPool", "boneElementRotEnPoolInitialCapacity", false, false, 0},
            {"kqBoneElementRotTxEnPool", "boneElementRotTxEnPoolInitialCapacity", false, false, 0},
            {"kqBoneElementConstantPool", "boneElementConstantPoolInitialCapacity", false, false, 0},
            {"kqAnimationState2Pool", "animationStatePoolInitialCapacity", true, false, 0},
            {"kqAnimationState2KeyframedPool", "animationStateKeyframedPoolInitialCapacity", true, false, 0},
            {"kqAnimationState2OmbrelPool", "animationStateOmbrelPoolInitialCapacity", true, false, 0},
        },
        true};
    // One switch covers all five bone-element pools, so it is read once before the loop. When it
    // is true, pools 0 to 4 end up fixed, while pools 5 to 7, whose resetMode is true, keep false.
    const bool fixed = readBool(registry, "Anim", "boneElementPoolsFixed", false);
    for (kqAnimPoolSetting& pool : s.pools)
    {
        pool.capacity = readCount(registry, "Anim", pool.capacityAttribute);
        if (!pool.resetMode) // the bone-element pools
            pool.fixed = fixed;
    }
    s.storeUnconcatenatedResults = readBool(registry, "Anim", "storeUnconcatenatedAnimationResults", true);
    return s;
}

namespace
{
// The holder of one pointer and the manager it points at, both from the C heap.
PgOSMemoryManagement** gOmbrelMemoryHolder = nullptr;
kqOmbrelContextPool* gOmbrelContextPool = nullptr;
} // namespace

void kqCreateOmbrelContextPool()
{
    // The manager is kept across later runs; only the pool is replaced. If an allocation fails the
    // holder stays null, so the next run tries again, and this run still goes on to make the pool.
    if (!gOmbrelMemoryHolder)
    {
        auto** holder = static_cast<PgOSMemoryManagement**>(malloc(sizeof(PgOSMemoryManagement*)));
        void* block = holder ? malloc(sizeof(PgOSMemoryManagement)) : nullptr;
        if (!block)
        {
            // holder may itself be null here, which free accepts.
            free(holder);
            Core::kqReportHandler::reportError("kqAnimationState2Ombrel: no memory for the decoder's memory manager");
        }
        else
        {
            *holder = new (block) PgOSMemoryManagement{};
            gOmbrelMemoryHolder = holder;
        }
    }
    // The old pool is deleted before the new one is made, so a pointer taken earlier from
    // kqGetOmbrelContextPool must not be used after another run.
    Core::kqDeleteInPool(gOmbrelContextPool);
    gOmbrelContextPool =
        Core::kqNewInPool<kqOmbrelContextPool>(Core::kqObjectPoolById(Core::kqPoolId::kStatic), kqOmbrelContextPool{});
    if (!gOmbrelContextPool)
        Core::kqReportHandler::reportError("kqAnimationState2Ombrel: the Static pool gave no context pool");
}

void kqReleaseOmbrelContextPool()
{
    Core::kqDeleteInPool(gOmbrelContextPool);
    gOmbrelContextPool = nullptr;
    // The manager was built with placement new in a malloc block, so it takes an explicit
    // destructor call and free instead of delete. It goes before the holder because its address is
    // read through the holder.
    if (gOmbrelMemoryHolder)
    {
        (*gOmbrelMemoryHolder)->~PgOSMemoryManagement();
        free(*gOmbrelMemoryHolder);
        free(gOmbrelMemoryHolder);
        gOmbrelMemoryHolder = nullptr;
    }
}

bool kqAddOmbrelContextPoolShutDown()
{
    return Core::kqCoreAddShutdownCallback(&kqReleaseOmbrelContextPool) == Core::kSuccess;
}

kqOmbrelContextPool* kqGetOmbrelContextPool()
{
    return gOmbrelContextPool;
}

PgOSMemoryManagement* kqGetOmbrelMemoryManager()
{
    return gOmbrelMemoryHolder ? *gOmbrelMemoryHolder : nullptr;
}

bool kqSetCommandFunction(kqTraversalCommandTable& table, int32_t command, kqTraversalCommandFunction function)
{
    if (command < 0 || command >= kqTraversalCommandTable::kCapacity)
    {
        Core::kqReportHandler::reportError("traversal command %d is outside the command table (0 to %d)", command,
                                           kqTraversalCommandTable::kCapacity - 1);
        return false;
    }
    // Slots between the old end and command are cleared, so a skipped command reads as null. With
    // count 0 and command 2, slots 0 to 2 become null, count becomes 3 and slot 2 then gets the
    // function. A command below count only has its entry replaced.
    for (; table.count <= command; ++table.count)
        table.functions[table.count] = nullptr;
    table.functions[command] = function;
    return true;
}

kqActorTraversalSetUp kqInstallActorTraversalFunctions(Core::kqRegistry* registry, kqTraversalCommandTable& commands,
                                                       kqTraversalCommandFunction actorUpdate)
{
    kqActorTraversalSetUp s{readBool(registry, "Anim", "enableInNodeActorUpdate", false), "kqActor2",
                            "kqCommonTraversal", kqActorUpdateCommand};
    // The function is stored whatever the switch says; kqActorUpdateRuns is where the switch takes
    // effect. The result can be ignored because command 2 lies within the 16 slots.
    kqSetCommandFunction(commands, kqActorUpdateCommand, actorUpdate);
    return s;
}

kqCommonTraversalSettings kqReadCommonTraversalSettings(Core::kqRegistry* registry)
{
    kqCommonTraversalSettings s{};
    s.sharedBlendMatrixInfo = readBool(registry, "Sg", "useSharedBlendMatrices", false);
    s.dynamicBufferBytes = readCount(registry, "Sg", "dynamicBoneBlendMatricesBufferSize");
    // The array figures stay 0 without a buffer. With one they are constants, whatever its size:
    // 1000 elements of 4 bytes, 4000 bytes in all.
    if (s.dynamicBufferBytes)
    {
        s.dynamicArraysCapacity = 1000;
        s.dynamicArraysElementSize = 4;
        s.dynamicBufferAlignment = 16;
    }
    return s;
}

void kqAssignClassIndex(kqClassIndexCounter& counter, Core::kqMetaObject* meta)
{
    Core::kqMetaObject* base = counter.base ? counter.base() : nullptr;
    if (!meta || !base || !meta->isOfType(base))
        return;
    if (meta->isAbstract() && !counter.numberAbstract)
        return;
    // A skipped class uses up no number and keeps its _id. With next at 5 and numberAbstract
    // false, a concrete, an abstract and another concrete class get 5, nothing and 6.
    meta->_id = counter.next++;
}

bool kqAddAttributeClass(kqAttributeClassList& list, Core::kqMetaObject* (*attrBase)(),
                         Core::kqMetaObject* meta)
{
    Core::kqMetaObject* base = attrBase ? attrBase() : nullptr;
    if (!meta || !base || !meta->isOfType(base) || meta->isAbstract() || meta->getAbstractProxyFunction())
        return false;
    // Looking for a duplicate before testing for a full list means a class already held is turned
    // away without an error report.
    for (int32_t i = 0; i < list.count; ++i)
        if (list.classes[i] == meta)
            return false;
    if (list.count == kqAttributeClassList::kCapacity)
    {
        Core::kqReportHandler::reportError("%s: the attribute-class list holds %d classes and is full",
                                           meta->getName(), list.count);
        return false;
    }
    list.classes[list.count++] = meta;
    return true;
}

kqBoundsFunction kqBoundsFunctionFor(kqBoundsTraversal traversal, const char* nodeClassName)
{
    using F = kqBoundsFunction;
    struct Row
    {
        const char* nodeClass;
        F create, optimize, remove;
    };
    static const Row kRows[] = {
        {"kqNode", F::kNone, F::kNode, F::kNode},
        {"kqGroup", F::kGroup, F::kGroup, F::kGroup},
        {"kqGeometry", F::kGeometry, F::kNode, F::kNone},
        {"kqTransform", F::kTransform, F::kTransform, F::kNone},
        {"kqBlendMatrixSelect", F::kBlendMatrixSelect, F::kNone, F::kNone},
        {"kqModelViewMatrixBoneSelect", F::kBoneSelect, F::kNone, F::kNone},
    };
    if (!nodeClassName)
        return F::kNone;
    // The match is on the exact, case-sensitive name. "kqGeometry" gives kGeometry for create,
    // kNode for optimize and kNone for remove, so kNone can also come from a listed class.
    for (const Row& row : kRows)
        if (strcmp(row.nodeClass, nodeClassName) == 0)
            return traversal == kqBoundsTraversal::kCreate     ? row.create
                   : traversal == kqBoundsTraversal::kOptimize ? row.optimize
                                                               : row.remove;
    return F::kNone;
}

void kqSmokeTestFlag::parseLaunchArguments(int argc, const char* const* argv)
{
    // Index 0 is the program name. Whole arguments are compared, so "SMOKELITE" sets the flag and
    // "smokeTest" does not.
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && (strcasecmp(argv[i], "smoke") == 0 || strcasecmp(argv[i], "smokeLite") == 0))
            _flag = 1;
}

} // namespace Vyx::Gfx
