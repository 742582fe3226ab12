/*
 * Runs the common scene traversal: the traversal object holds a frame's view, managers, sorter and
 * default attributes, while its instances walk the nodes, some of them as jobs, and gather render
 * packages in their own streams. beginInstance pushes frame copies of the two matrices, the child
 * test culls during the walk, and endInstance pops them again. State reaches a job through
 * writeState and readState, which must agree byte for byte. finishFrame waits for the jobs,
 * replays the instances into the sorter and returns its display list; endFrame then resets the
 * frame's tables. The palette buffer and the shared blend-matrix table are process-wide, with a
 * reset of their own.
 */
#include "engine/sg/common/kqCommonTraversal.h"

#include <cstring>
#include <utility>

#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqClipTest.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/traversal/kqTraversalNodes.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;
using Core::kqMetaObject;
using Core::kqReportHandler;
using Math::kqMatrix44f;

namespace
{

// Relies on a builder of zero bytes answering false from isInitialised, so that setup knows it
// still has to call init.
void zeroBuilder(void* field, Core::kqObject*)
{
    std::memset(field, 0, sizeof(kqRenderPackageBuilder));
}

// A setting inside [low, high]; otherwise the default, reported.
int32_t readSetting(const char* path, int32_t fallback, int32_t low, int32_t high)
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    int value = fallback;
    // A missing registry or an entry that cannot be read gives the fallback silently; just a value
    // that was read and is out of range gets reported.
    if (!registry || registry->getIntByPath(path, value) != Core::kSuccess)
        return fallback;
    // Both ends are allowed. With a range of 0 to 4096 and a fallback of 0, 4096 is kept, while
    // 4097 is reported and becomes 0.
    if (value < low || value > high)
    {
        kqReportHandler::reportError("%s: %d is outside %d to %d; %d is used", path, value, low, high, fallback);
        return fallback;
    }
    return value;
}

bool readBool(const char* path, bool fallback)
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    bool value = fallback;
    if (registry)
        registry->getBool(path, value);
    return value;
}

// Builds the statics and books their release for shutdown in one step, so the two stay paired.
void commonRegistered()
{
    kqCommonTraversal::initializeStatics();
    Core::kqCoreAddShutdownCallback(&kqCommonTraversal::releaseStatics);
}

// The cast is unchecked, so the caller must know the instance is of the common class. finishFrame
// asks isOfType first for _cpuInstance, which may be of another.
kqCommonTraversalInstance* commonOf(kqTraversalInstance* instance)
{
    return static_cast<kqCommonTraversalInstance*>(instance);
}

} // namespace

// ---- kqCommonTraversal ----------------------------------------------------------------------

uint32_t kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset = 0;
// One block, aligned to 16 bytes, that allocatePalette hands out from front to back. It stays
// empty when the size setting is 0, and palettes then get blocks of their own.
Core::kqMemoryRefValue kqCommonTraversal::_dynamicBoneBlendMatricesBuffer{};
// Records of the palettes handed out, so that resetSharedBlendMatrices can go through them. The
// list is made just when the buffer size setting is above 0; users test it for null.
kqMemoryRefList* kqCommonTraversal::_dynamicBoneBlendMatricesArrays = nullptr;
// The largest offset reached, in bytes. resetSharedBlendMatrices leaves it alone, and requests
// that did not fit the buffer count too, so it tells how large the buffer would have to be.
uint32_t kqCommonTraversal::_dynamicBoneBlendMatricesHighWater = 0;
// Null unless the shared-table setting is on. The class holds one reference here, and each
// traversal that uses the table takes another in userInstantiate.
kqBlendMatrixTraversalInfo* kqCommonTraversal::_sharedBlendMatrixTraversalInfo = nullptr;

KQ_IMPLEMENT_CLASS_FULL(kqCommonTraversal, "kqCommonTraversal", &Core::kqRawConstruct<kqCommonTraversal>,
                        &commonRegistered, &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqCommonTraversal)
{
    r.ensure(&kqCommonTraversalInstance::getClassMetaSafe);
    r.ensure(&kqMemoryRefList::getClassMetaSafe);
    KQ_FIELD(_attrStackManager)
        .construct(true)
        .reconstruct(true)
        .destruct(true)
        .refCounted(false)
        .shallowCopy(Core::kCopyByValueShallow);
    KQ_OWNED(_sorter);
    KQ_FIELD(_vc);
    KQ_FIELD(_capabilityManager);
    KQ_FIELD(_defaultManager);
    KQ_FIELD(_viewMatrix).setDefault(Math::kqMatrix44fIdentity);
    KQ_FIELD(_viewMatrixInverse).setDefault(Math::kqMatrix44fIdentity);
    KQ_FIELD(_projMatrix).setDefault(Math::kqMatrix44fIdentity);
    KQ_OWNED(_defaultMvmAttr);
    KQ_OWNED(_defaultProjAttr);
    KQ_OWNED(_defaultTextureMatrixAttr);
    KQ_OWNED(_defaultBlendMatricesAttr);
    KQ_OWNED(_defaultDebugTokenAttr);
    KQ_FIELD(_blendMatrixTraversalInfo);
    KQ_FIELD(_occlusionState);
    KQ_FIELD(_frustCullState);
    KQ_OWNED(_clippingOffAttr);
    KQ_FIELD(_occlusionData).target<kqOcclusionData>();
    // When true, finish releases the builder and setup has to initialise it again for the next
    // run. When false, the builder is kept and just its light state cache is reset.
    KQ_FIELD(_resetRenderPackageBuilder).setDefault(true);
    KQ_STATIC_FIELD("_dynamicBoneBlendMatricesBufferOffset", Core::kqUnsignedIntMetaField,
                    &kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset);
    KQ_STATIC_FIELD("_dynamicBoneBlendMatricesBuffer", Core::kqMemoryRefMetaField,
                    &kqCommonTraversal::_dynamicBoneBlendMatricesBuffer);
    KQ_STATIC_FIELD("_dynamicBoneBlendMatricesArrays", Core::kqObjectRefMetaField,
                    &kqCommonTraversal::_dynamicBoneBlendMatricesArrays)
        .target<kqMemoryRefList>()
        .refCounted(false);
    KQ_STATIC_FIELD("_dynamicBoneBlendMatricesHighWater", Core::kqUnsignedIntMetaField,
                    &kqCommonTraversal::_dynamicBoneBlendMatricesHighWater);
}

void kqCommonTraversal::initializeStatics()
{
    // A table that already exists is kept, so calling this again does not make a second one.
    if (readBool("Sg/@useSharedBlendMatrices", false) && !_sharedBlendMatrixTraversalInfo)
        _sharedBlendMatrixTraversalInfo = kqBlendMatrixTraversalInfo::instantiateFromPool(nullptr);
    const int32_t size = readSetting("Sg/@dynamicBoneBlendMatricesBufferSize", 0, 0, kMaxDynamicBufferSize);
    if (size > 0)
    {
        if (!_dynamicBoneBlendMatricesArrays)
            _dynamicBoneBlendMatricesArrays = kqMemoryRefList::instantiateFromPool(nullptr);
        if (_dynamicBoneBlendMatricesArrays)
            _dynamicBoneBlendMatricesArrays->setCapacity(kPaletteRecordRoom);
        _dynamicBoneBlendMatricesBuffer = Core::kqMemoryRefValue{};
        // A failure is reported and start-up goes on: while the buffer has no block,
        // allocatePalette gives each record its own memory.
        if (_dynamicBoneBlendMatricesBuffer.allocate(uint32_t(size), 16) != Core::kSuccess)
            kqReportHandler::reportError("kqCommonTraversal: no blend-matrix buffer of %d bytes", size);
    }
    _dynamicBoneBlendMatricesBufferOffset = 0;
    _dynamicBoneBlendMatricesHighWater = 0;
    // Registers the replay commands for light sets and blend matrices whatever the settings say.
    // The actor update command is not among them; installActorUpdate registers that one.
    CommonCommands::install();
}

void kqCommonTraversal::releaseStatics()
{
    // Gives up the class's own reference only. A traversal still alive keeps the table through the
    // reference it took in userInstantiate.
    if (_sharedBlendMatrixTraversalInfo)
        _sharedBlendMatrixTraversalInfo->release();
    _sharedBlendMatrixTraversalInfo = nullptr;
    if (_dynamicBoneBlendMatricesArrays)
        _dynamicBoneBlendMatricesArrays->release();
    _dynamicBoneBlendMatricesArrays = nullptr;
    _dynamicBoneBlendMatricesBuffer.freeBlock();
    _dynamicBoneBlendMatricesBufferOffset = 0;
    _dynamicBoneBlendMatricesHighWater = 0;
}

void kqCommonTraversal::userInstantiate(bool fromFile)
{
    kqTraversal::userInstantiate(fromFile);
    // The shared table goes before a private one. The traversal takes its own reference, so that
    // either side can let go first.
    if (_sharedBlendMatrixTraversalInfo)
    {
        _sharedBlendMatrixTraversalInfo->addRef();
        _blendMatrixTraversalInfo = _sharedBlendMatrixTraversalInfo;
    }
    else if (!_blendMatrixTraversalInfo)
        _blendMatrixTraversalInfo = kqBlendMatrixTraversalInfo::instantiateFromPool(nullptr);
}

void kqCommonTraversal::userRelease()
{
    kqTraversal::userRelease();
}

kqMetaObject* kqCommonTraversal::getInstanceMeta()
{
    return kqCommonTraversalInstance::getClassMetaSafe();
}

void kqCommonTraversal::setVisualContext(Gfx::kqVisualContext* device)
{
    // The new device gains its reference before the old one loses its own. In the other order,
    // setting the same device again could drop its last reference and destroy it.
    if (device)
        device->addRef();
    if (_vc)
        _vc->release();
    _vc = device;
    if (device)
    {
        // Taken before the two blocks below fill in a missing manager. If both were there already,
        // neither is made and the stack manager is not set up a second time.
        const bool had = _defaultManager && _capabilityManager;
        if (!_defaultManager)
        {
            auto* m = Attrs::kqVisualContextAttrDefaultManager::instantiateFromPool(nullptr);
            if (m)
            {
                // The manager's device field is counted: it lets go of the device at its end.
                device->addRef();
                m->_visualContext = device;
            }
            _defaultManager = m;
        }
        if (!_capabilityManager)
        {
            auto* m = Gfx::kqVisualContextCapabilityManager::instantiateFromPool(nullptr);
            if (m)
            {
                device->addRef();
                m->_visualContext = device;
            }
            _capabilityManager = m;
        }
        if (had)
            return;
    }
    else
    {
        // Without a device, both managers are replaced by the generic ones, so the stack manager
        // must be given the new pair below.
        if (_defaultManager)
            _defaultManager->release();
        if (_capabilityManager)
            _capabilityManager->release();
        _defaultManager = Attrs::kqGenericAttrDefaultManager::instantiateFromPool(nullptr);
        _capabilityManager = Gfx::kqCapabilityManager::instantiateFromPool(nullptr);
    }
    reattachManagers();
}

// Hands the current managers to the stack manager. setVisualContext calls it whenever it has put a
// new manager in either field.
void kqCommonTraversal::reattachManagers()
{
    if (_attrStackManager)
        _attrStackManager->setup(_defaultManager, _capabilityManager);
}

void kqCommonTraversal::setViewMatrix(const kqMatrix44f& m)
{
    _viewMatrix = m;
    // Inverted into a local, so that a failed inversion cannot leave a half-written matrix in the
    // member. After such a failure _viewMatrix is the new one and the inverse still belongs to an
    // earlier view.
    kqMatrix44f inverse;
    if (inverse.invert(m) == Core::kSuccess)
        _viewMatrixInverse = inverse; // a singular matrix keeps the previous inverse
}

void kqCommonTraversal::setProjectionMatrix(const kqMatrix44f& m)
{
    _projMatrix = m;
}

// Prepares the builder and seeds its stacks with the view and projection. setup has to come first
// because it initialises the builder that the pushes go to.
void kqCommonTraversal::beginInstance(kqTraversalInstance* base)
{
    auto* instance = commonOf(base);
    instance->setup();
    if (!instance->_rpBuilder.isInitialised())
        return;
    // Copies are pushed rather than the defaults themselves: the matrices are written into them,
    // and the defaults belong to the traversal, where other instances copy from them too.
    auto* mvm = static_cast<Attrs::kqModelViewMatrixAttr*>(instance->copyAttr(_defaultMvmAttr));
    auto* proj = static_cast<Attrs::kqProjectionMatrixAttr*>(instance->copyAttr(_defaultProjAttr));
    if (!mvm || !proj)
        return; // out of memory: apply skips the walk
    // At the root the model-view is the view matrix alone; newModelViewMatrixAttr multiplies local
    // matrices onto it further down. Both matrices are written before the push because the caches
    // compare attribute pointers and would not notice a later change.
    mvm->_m = _viewMatrix;
    proj->_m = _projMatrix;
    kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, mvm, kModelViewMatrixUnit);
    kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, proj, kProjectionMatrixUnit);
}

// Undoes beginInstance in reverse order. The pops must come before finish, which may release the
// builder and its stacks with it.
void kqCommonTraversal::endInstance(kqTraversalInstance* base)
{
    auto* instance = commonOf(base);
    if (instance->_rpBuilder.isInitialised())
    {
        kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kProjectionMatrixUnit);
        kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kModelViewMatrixUnit);
    }
    instance->finish();
}

// Turns what the instances recorded into the sorted display list, on the calling thread. The
// result is null when the traversal has no sorter.
Attrs::kqDisplayListAttr* kqCommonTraversal::finishFrame()
{
    // Jobs write their own instances: none is replayed while a worker may still run it.
    if (_scheduler && _scheduler->_jobModule)
        _scheduler->waitForJobs();
    // Instances are replayed one after another because they may all feed the same sorter.
    for (int32_t i = 0; i < getInstanceCount(); ++i)
    {
        kqTraversalInstance* instance = getInstanceAt(i);
        // _finalized keeps the output of an instance from reaching the sorter twice if this runs
        // again before the instance begins a new run.
        if (!instance || instance->_finalized)
            continue;
        if (instance->isOutOfMemory())
        {
            // Its geometry is not drawn this frame.
            instance->reset();
            _outOfMemory = true;
        }
        else
            instance->replay();
        instance->_finalized = true;
    }
    // The calling-thread instance of handed-back nodes ends like a job: its last block undone.
    if (_cpuInstance && _cpuInstance->isOfType(kqCommonTraversalInstance::getClassMetaSafe()))
    {
        auto* cpu = commonOf(_cpuInstance);
        // finish undoes leftover pushes for jobs alone, and this instance need not be marked as
        // one, so its last block is undone here. Without that, a builder kept for the next run
        // would start with stale attributes in force.
        if (cpu->_rpBuilder.isInitialised())
            cpu->_rpBuilder.collapseChanged();
        cpu->finish();
    }
    _cpuInstance = nullptr;
    // A package its bucket could not take is lost output, as an exhausted stream's is.
    if (_sorter && _sorter->isOutOfMemory())
        _outOfMemory = true;
    return _sorter ? _sorter->sortAndGetDisplayList(_attrStackManager) : nullptr;
}

void kqCommonTraversal::endFrame()
{
    kqTraversal::endFrame();
    // A shared table is left alone, since other traversals may still be using its entries;
    // resetSharedBlendMatrices clears that one. A private table starts over with each frame.
    if (_blendMatrixTraversalInfo && _blendMatrixTraversalInfo != _sharedBlendMatrixTraversalInfo)
        _blendMatrixTraversalInfo->resetFrame();
    if (_sorter)
        _sorter->resetFrame();
    if (_attrStackManager)
        _attrStackManager->resetFrame();
}

// Call this when nothing uses the palettes any more. Once the offset is back at 0, the next
// allocatePalette hands out the same bytes again and overwrites them.
void kqCommonTraversal::resetSharedBlendMatrices()
{
    if (_sharedBlendMatrixTraversalInfo)
        _sharedBlendMatrixTraversalInfo->resetFrame();
    _dynamicBoneBlendMatricesBufferOffset = 0;
    if (_dynamicBoneBlendMatricesArrays)
    {
        // The blocks are freed while the list still counts its records; emptied first, it would
        // have none left to go through.
        _dynamicBoneBlendMatricesArrays->freeBlocks();
        _dynamicBoneBlendMatricesArrays->setCount(0);
    }
}

// ---- kqCommonTraversalInstance ----------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqCommonTraversalInstance)
KQ_FIELDS(kqCommonTraversalInstance)
{
    // The second struct function is null: userDeallocateFields releases the builder explicitly.
    KQ_FIELD_AS(_rpBuilder, Core::kqStructMetaField)
        .structFunctions(&zeroBuilder, nullptr)
        .alignment(uint8_t(alignof(kqRenderPackageBuilder)))
        .persistent(false);
    const auto stream = [&](auto setup) {
        setup.construct(true).reconstruct(true).destruct(true).refCounted(false).shallowCopy(
            Core::kCopyByValueShallow);
    };
    stream(KQ_FIELD(_outputAttrs));
    stream(KQ_FIELD(_outputRenderPackages));
    stream(KQ_FIELD(_outputPool));
    KQ_FIELD(_boneMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPaletteLength);
    // This pointer and the other borrowed attribute pointers below are not counted. They may lead
    // into frame memory of _outputPool, so begin and reset clear them and none is carried from one
    // run to the next.
    KQ_FIELD(_topMvmAttr).refCounted(false).persistent(false);
    KQ_FIELD(_topProjAttr).refCounted(false).persistent(false);
    KQ_FIELD(_topMvm);
    KQ_FIELD(_topProj);
    KQ_FIELD(_compositeMatrix);
    KQ_FIELD(_compositeTopMvmAttr).refCounted(false).persistent(false);
    KQ_FIELD(_compositeTopProjAttr).refCounted(false).persistent(false);
    KQ_FIELD(_sorter).refCounted(false).persistent(false);
    KQ_FIELD(_viewMatrix);
    KQ_FIELD(_inverseViewMatrix);
    KQ_FIELD(_useTransparentRenderPackages);
    KQ_FIELD(_useAlphaTestRenderPackages);
    KQ_FIELD(_useOpaqueDistance);
    KQ_FIELD(_useTransparentDistance);
    KQ_FIELD(_useAlphaTestDistance);
    KQ_FIELD(_useZSort);
    KQ_FIELD(_occlusionData).target<kqOcclusionData>().refCounted(false).persistent(false);
}

void kqCommonTraversalInstance::userInstantiate(bool fromFile)
{
    kqTraversalInstance::userInstantiate(fromFile);
    std::memset(static_cast<void*>(&_rpBuilder), 0, sizeof(_rpBuilder));
}

void kqCommonTraversalInstance::userDeallocateFields()
{
    // The builder goes before the base frees the fields, since it was initialised with the output
    // streams, which are fields of this object.
    _rpBuilder.release();
    kqTraversalInstance::userDeallocateFields();
}

// Decodes the sorter's mode into the flags that the geometry function reads for every geometry.
// Mode 0x08 turns on transparent packages and their distance key; 0x10 turns on the packages
// alone, which are then keyed by texture. Mode 0x20 gives every package a distance key, whatever
// its class. Without a sorter all flags are false, so geometry is opaque and keyed by texture.
void kqCommonTraversalInstance::takeSorter(kqSorter* sorter)
{
    _sorter = sorter;
    const int32_t mode = sorter ? sorter->_mode : 0;
    _useTransparentRenderPackages = (mode & 0x18) != 0;
    _useAlphaTestRenderPackages = (mode & 0x304) != 0;
    _useOpaqueDistance = (mode & 0x20) != 0;
    _useTransparentDistance = (mode & 0x08) != 0;
    _useAlphaTestDistance = (mode & 0x100) != 0;
    _useZSort = sorter && sorter->_useZSort;
}

void kqCommonTraversalInstance::begin(kqTraversal* traversal)
{
    kqTraversalInstance::begin(traversal);
    auto* t = static_cast<kqCommonTraversal*>(traversal);
    // A set bit means the test still has to be made. traverseChildTest clears the frustum bit once
    // a box lies wholly inside, so the bits have to be set afresh for each run.
    _testState = (t->_frustCullState ? 1u << kFrustumCullTest : 0u) | (t->_occlusionState ? 1u << kOcclusionCullTest : 0u);
    _viewMatrix = t->_viewMatrix;
    _inverseViewMatrix = t->_viewMatrixInverse;
    // The mode is decoded again when the sorter is a different one. reset sets the pointer to
    // null, so the begin after it takes the traversal's sorter anew.
    if (t->_sorter != _sorter)
        takeSorter(t->_sorter);
    // With occlusion off the pointer is null, and that alone is enough to make traverseChildTest
    // skip the occlusion test.
    _occlusionData = t->_occlusionState ? t->_occlusionData : nullptr;
    // setup and prepareJob choose the heap by the same expression, and prepareJob compares its
    // choice with the heap of the stream. A change here has to be made in all three.
    Core::jqAtomicHeap* temp = kqTraversal::_traversalTempHeapMemory ? kqTraversal::_tempHeap : kqTraversal::_heap;
    if (_outputAttrs)
        _outputAttrs->init(temp, 2048);
    if (_outputRenderPackages)
        _outputRenderPackages->init(temp, 1024);
    if (_outputPool)
        _outputPool->init(kqTraversal::_heap, 1024);
    // The matrix caches are keyed by attribute pointer. Frame memory can give a new attribute the
    // address of an old one, so a key left from the last run could match and return a stale
    // matrix.
    _topMvmAttr = nullptr;
    _topProjAttr = nullptr;
    _compositeTopMvmAttr = nullptr;
    _compositeTopProjAttr = nullptr;
    _boneMatrixPalette = nullptr;
    _blendMatrixPalette = nullptr;
    _blendMatrixPaletteLength = 0;
    // The texture key is cached by pointer in the same way and has to be forgotten for the same
    // reason.
    _keyedTextureBind = nullptr;
    _textureKey = 0;
}

void kqCommonTraversalInstance::registerFunctions()
{
    kqTraversalInstance::registerFunctions();
    // The functions are offered under the id of the traversal class, not that of this instance
    // class.
    const int32_t type = kqCommonTraversal::getClassMetaSafe()->_id;
    // In the offer order; the places of node classes not built here answer -1.
    offerFunction(nullptr, nullptr, type); // kqLightStateSet
    offerFunction(nullptr, nullptr, type); // kqLightSet
    offerFunction(NodeAccess::geometryClass(), &CommonFunctions::geometry, type);
    offerFunction(nullptr, nullptr, type); // kqBlendMatrixSelect
    offerFunction(NodeAccess::attrSetClass(), &CommonFunctions::attrSet, type);
    offerFunction(NodeAccess::overrideAttrSetClass(), &CommonFunctions::overrideAttrSet, type);
}

void kqCommonTraversalInstance::setup()
{
    // Installs the culling test that decides for each child whether it is walked.
    _traverseChildFunction = &traverseChildTest;
    kqCommonTraversal* t = common();
    if (!_rpBuilder.isInitialised() && t && t->_attrStackManager)
    {
        Core::jqAtomicHeap* temp = kqTraversal::_traversalTempHeapMemory ? kqTraversal::_tempHeap : kqTraversal::_heap;
        // Failure is noted in the flag and not returned, so the users of the builder ask
        // isInitialised before they touch it.
        if (!_rpBuilder.init(t->_attrStackManager, _outputAttrs, _outputRenderPackages, temp))
            _outOfMemory = true;
    }
    // Consecutive geometries under one state share a package, unless the sorter may stop
    // emitting part-way: it stops between packages, and shared ones would move that point.
    if (_rpBuilder.isInitialised())
        _rpBuilder.setPackageMerging(!_sorter || !_sorter->_lockOutputCount);
}

void kqCommonTraversalInstance::finish()
{
    // A job's stacks hold the pushes of its last state block: undone, so that the builder,
    // kept for the next run, starts balanced.
    if (_isJob && _rpBuilder.isInitialised())
        _rpBuilder.collapseChanged();
    kqCommonTraversal* t = common();
    // Without a traversal to ask, the builder is kept.
    if (t && t->_resetRenderPackageBuilder)
        _rpBuilder.release();
    else
        _rpBuilder.resetLightStateCache();
    kqTraversalInstance::finish();
}

// Empties all three outputs and forgets the borrowed pointers and the sorter. finishFrame uses it
// to drop the whole output of an instance that ran out of memory.
void kqCommonTraversalInstance::reset()
{
    kqTraversalInstance::reset();
    if (_outputAttrs)
        _outputAttrs->reset();
    if (_outputRenderPackages)
        _outputRenderPackages->reset();
    if (_outputPool)
        _outputPool->reset();
    _topMvmAttr = nullptr;
    _topProjAttr = nullptr;
    _compositeTopMvmAttr = nullptr;
    _compositeTopProjAttr = nullptr;
    _sorter = nullptr;
}

// Unlike reset, this leaves _outputPool alone, and with it the attributes made by copyAttr, which
// may still be pointed at from elsewhere.
void kqCommonTraversalInstance::releaseStreams()
{
    kqTraversalInstance::releaseStreams();
    if (_outputAttrs)
        _outputAttrs->reset();
    if (_outputRenderPackages)
        _outputRenderPackages->reset();
}

void kqCommonTraversalInstance::replay()
{
    // The recorded commands run before the packages are handed over: the light-set command appends
    // the model-view and lights to the sorter's output, and they have to be there ahead of the
    // geometry.
    kqTraversalInstance::replay();
    if (_sorter && _outputRenderPackages)
        _sorter->addPackagesFromStream(_outputRenderPackages);
    // Emptied after the hand-over, so the same packages cannot be added a second time. With no
    // sorter they are dropped here.
    if (_outputRenderPackages)
        _outputRenderPackages->reset();
}

bool kqCommonTraversalInstance::isJobStateDirty()
{
    // Cull bits that differ from those of the last block call for a new block too, even if no
    // attribute has changed since.
    return _scheduler && (_scheduler->_stateDirty || _testState != _scheduler->_oldTestState);
}

// Call this once the state block is written: it remembers the present cull bits as the ones
// isJobStateDirty compares with.
void kqCommonTraversalInstance::clearJobStateDirty()
{
    if (!_scheduler)
        return;
    _scheduler->_stateDirty = false;
    _scheduler->_oldTestState = _testState;
}

namespace
{
// One pair of the state block: the attribute (native pointer) and its unit.
struct StatePair
{
    kqAttr* _attr;
    uint32_t _unit;
};
// The packed size, without the padding of the struct: with 8-byte pointers a pair takes 12 bytes
// in the stream, while sizeof(StatePair) is usually 16. Writer and reader therefore go field by
// field.
constexpr size_t kPairBytes = sizeof(void*) + sizeof(uint32_t);

// Copies bytewise because packed pairs are not aligned: with 12-byte pairs the second pointer
// starts at offset 12, which is no multiple of 8.
void writePair(uint8_t* at, kqAttr* attr, uint32_t unit)
{
    std::memcpy(at, &attr, sizeof(attr));
    std::memcpy(at + sizeof(attr), &unit, sizeof(unit));
}

// The rest of the block after the pairs: {sorter, bone palette, blend palette, length}.
struct StateTail
{
    kqSorter* _sorter;
    kqMatrix44f* _bones;
    kqMatrix44f* _blends;
    int32_t _blendLength;
};
// Packed like the pairs: 28 bytes with 8-byte pointers. writeState and readState must both keep
// the order sorter, bones, blends, length.
constexpr size_t kTailBytes = 3 * sizeof(void*) + sizeof(int32_t);
} // namespace

// Writes one state block: the base part, a pair for each changed unit, a pair with a null
// attribute as the end mark, and the tail. readState takes them in exactly this order, so a change
// to one has to be made in the other.
void kqCommonTraversalInstance::writeState(Core::kqStream* stream)
{
    kqTraversalInstance::writeState(stream);
    if (!stream)
        return;
    // The pairs go in one record when the chunk can take them, each its own record otherwise;
    // the reader takes them one at a time, so both read alike.
    kqRenderPackageBuilder& b = _rpBuilder;
    // An uninitialised builder lists nothing, and the block then holds just the end mark between
    // the base part and the tail.
    const int32_t listed = b.isInitialised() ? b.getChangedCount() : 0;
    constexpr int32_t kPiece = 32;
    kqStatePair pairs[kPiece];
    if (listed <= kPiece)
    {
        kqStatePair* end = listed ? b.writeChangedPairs(pairs) : pairs;
        const int32_t n = int32_t(end - pairs);
        // One place more than kPiece, for the end mark: 33 pairs of 12 bytes make 396 bytes with
        // 8-byte pointers.
        uint8_t bytes[(kPiece + 1) * kPairBytes];
        // The unit is cut to 16 bits before it is widened, so a negative one does not fill the
        // upper half: -1 is written as 65535.
        for (int32_t i = 0; i < n; ++i)
            writePair(bytes + size_t(i) * kPairBytes, pairs[i]._attr, uint32_t(uint16_t(pairs[i]._unit)));
        // The null attribute ends the list, so readState needs no count.
        writePair(bytes + size_t(n) * kPairBytes, nullptr, 0);
        if (!stream->write(bytes, size_t(n + 1) * kPairBytes))
        {
            // Not in one chunk (or out of memory): one at a time.
            for (int32_t i = 0; i <= n; ++i)
                stream->write(bytes + size_t(i) * kPairBytes, kPairBytes);
        }
    }
    else
    {
        // Many stacks changed: scanned in place into frame memory of the stream's heap.
        Core::jqAtomicHeap* heap = stream->_localHeap ? stream->_localHeap : stream->_heap;
        auto* all = heap ? static_cast<kqStatePair*>(heap->Alloc(size_t(listed) * sizeof(kqStatePair), 16)) : nullptr;
        if (!all)
        {
            // No room to scan: the block cannot be whole; the run's output is dropped.
            stream->_outOfMemory = true;
            // The loss is marked on the object behind _thisPtr as well, when there is one, so that
            // it shows on both.
            if (stream->_thisPtr)
                stream->_thisPtr->_outOfMemory = true;
            // Leaves without the end mark and the tail, so the block must not be read as a whole
            // one; the flags set above are what tells of that.
            return;
        }
        kqStatePair* end = b.writeChangedPairs(all);
        uint8_t one[kPairBytes];
        for (kqStatePair* p = all; p < end; ++p)
        {
            writePair(one, p->_attr, uint32_t(uint16_t(p->_unit)));
            stream->write(one, kPairBytes);
        }
        // The pairs have been copied into the stream by now, so the scratch array can go.
        heap->Free(all);
        writePair(one, nullptr, 0);
        stream->write(one, kPairBytes);
    }
    uint8_t tail[kTailBytes];
    uint8_t* at = tail;
    std::memcpy(at, &_sorter, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(at, &_boneMatrixPalette, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(at, &_blendMatrixPalette, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(at, &_blendMatrixPaletteLength, sizeof(int32_t));
    // The tail goes in one write because readState takes it in one read.
    stream->write(tail, kTailBytes);
}

// Replaces the state of the previous block with the one in the stream: the old pushes are undone,
// then the base part, the pairs up to the end mark and the tail are read in the order writeState
// gave them.
void kqCommonTraversalInstance::readState(Core::kqStream* stream)
{
    kqRenderPackageBuilder& b = _rpBuilder;
    // Back to the stacks as they were before the last block: each listed unit loses the one
    // push a block gave it.
    if (b.isInitialised())
        b.collapseChanged();
    kqTraversalInstance::readState(stream);
    if (!stream)
        return;
    uint8_t one[kPairBytes];
    // Ends at the null attribute or when the stream has no whole pair left, whichever comes first.
    while (stream->read(one, kPairBytes))
    {
        StatePair p{};
        std::memcpy(&p._attr, one, sizeof(void*));
        std::memcpy(&p._unit, one + sizeof(void*), sizeof(uint32_t));
        if (!p._attr)
            break;
        // Units the builder does not have are passed over. So is an attribute already in force,
        // since pushing it would change nothing and only add one more push to undo.
        if (b.isInitialised() && p._unit < uint32_t(b._unitCount) && b.getAttrInForce(int32_t(p._unit)) != p._attr)
            b.pushAttr(p._attr, int32_t(p._unit));
    }
    uint8_t tail[kTailBytes];
    // A block that ends here leaves the sorter and palettes as they were before it.
    if (!stream->read(tail, kTailBytes))
        return;
    StateTail t{};
    const uint8_t* at = tail;
    std::memcpy(&t._sorter, at, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(&t._bones, at, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(&t._blends, at, sizeof(void*));
    at += sizeof(void*);
    std::memcpy(&t._blendLength, at, sizeof(int32_t));
    // Merging depends on the sorter's _lockOutputCount, so the rule from setup has to be applied
    // again whenever the sorter changes.
    if (t._sorter != _sorter)
    {
        takeSorter(t._sorter);
        if (b.isInitialised())
            b.setPackageMerging(!_sorter || !_sorter->_lockOutputCount);
    }
    _boneMatrixPalette = t._bones;
    _blendMatrixPalette = t._blends;
    _blendMatrixPaletteLength = t._blendLength;
}

void kqCommonTraversalInstance::prepareJob()
{
    kqTraversalInstance::prepareJob();
    // Chosen afresh, so it can differ from the heap that begin gave the streams; the local heap of
    // such a stream is then left as it is.
    Core::jqAtomicHeap* temp = kqTraversal::_traversalTempHeapMemory ? kqTraversal::_tempHeap : kqTraversal::_heap;
    // A stream frees its chunks into the heap it was made with: only that one is taken.
    if (_outputAttrs && temp == _outputAttrs->_heap)
        _outputAttrs->_localHeap = temp;
    if (_outputRenderPackages && temp == _outputRenderPackages->_heap)
        _outputRenderPackages->_localHeap = temp;
    if (_outputPool && kqTraversal::_heap == _outputPool->_heap)
        _outputPool->setLocalHeap(kqTraversal::_heap);
}

// One exhausted part is enough: finishFrame then drops everything the instance recorded rather
// than replaying a part of it.
bool kqCommonTraversalInstance::isOutOfMemory()
{
    return kqTraversalInstance::isOutOfMemory() || (_outputAttrs && _outputAttrs->_outOfMemory) ||
           (_outputRenderPackages && _outputRenderPackages->_outOfMemory) || (_outputPool && _outputPool->_outOfMemory) ||
           _rpBuilder.isOutOfMemory();
}

// Makes a frame copy of an attribute, byte for byte, and gives it a fresh header. A null prototype
// or a missing pool returns null without raising a flag; a failed allocation marks the pool out of
// memory as well.
kqAttr* kqCommonTraversalInstance::copyAttr(const kqAttr* prototype)
{
    if (!prototype || !_outputPool)
        return nullptr;
    const kqMetaObject* meta = prototype->getMeta();
    // The size comes from the object's own class, so a prototype passed as a plain kqAttr is still
    // copied with all the fields of its real type. An unknown size is 0 and is treated like a
    // failed allocation.
    const size_t size = meta && meta->_sizeofSize > 0 ? size_t(meta->_sizeofSize) : 0;
    void* memory = size ? _outputPool->allocate(size, 16) : nullptr;
    if (!memory)
    {
        _outputPool->_outOfMemory = true;
        return nullptr;
    }
    // A byte copy takes no references for pointers held inside the attribute, so the prototype has
    // to keep what they lead to alive while the copy is in use.
    std::memcpy(memory, static_cast<const void*>(prototype), size);
    auto* copy = static_cast<kqAttr*>(memory);
    // Frame memory: freed with the pool, never by a release.
    copy->initHeader(1u | Core::kqHeader::kNotPoolOwned | (Core::kqHeader::kConstructedInCpp << Core::kqHeader::kPoolShift));
    return copy;
}

// Makes the model-view for a node below the parent matrix but does not push it; the caller does
// that.
Attrs::kqModelViewMatrixAttr* kqCommonTraversalInstance::newModelViewMatrixAttr(kqCommonTraversalInstance* instance,
                                                                                 const kqMatrix44f& parent,
                                                                                 const kqMatrix44f& local)
{
    kqCommonTraversal* t = instance->common();
    auto* attr = static_cast<Attrs::kqModelViewMatrixAttr*>(instance->copyAttr(t ? t->_defaultMvmAttr : nullptr));
    if (!attr)
        return nullptr;
    // With row vectors the local matrix applies first. If local moves x by 1 and parent scales by
    // 2, the origin ends at x = 2; in the other order it would end at 1.
    Math::multiply(attr->_m, local, parent);
    // The cache is filled ahead of the push, so currentModelView finds its pointer already
    // matching and copies nothing. If the attribute is never pushed, the pointers differ and the
    // matrix in force is loaded instead.
    instance->_topMvm = attr->_m;
    instance->_topMvmAttr = attr;
    // The cached product belonged to another model-view, so its key is cleared.
    instance->_compositeTopMvmAttr = nullptr;
    return attr;
}

Attrs::kqTextureMatrixAttr* kqCommonTraversalInstance::newTextureMatrixAttr(const kqMatrix44f& m, int32_t unit)
{
    kqCommonTraversal* t = common();
    // The unit counts from 0 within the texture matrices; kTextureMatrixUnit is added further down
    // to reach the builder's unit. The same report also covers a missing traversal or default
    // attribute.
    if (unit < 0 || unit >= kTextureMatrixUnitCount || !t || !t->_defaultTextureMatrixAttr)
    {
        kqReportHandler::reportError("newTextureMatrixAttr: no texture unit %d", unit);
        return nullptr;
    }
    auto* attr = static_cast<Attrs::kqTextureMatrixAttr*>(copyAttr(t->_defaultTextureMatrixAttr));
    if (!attr)
    {
        kqReportHandler::reportError("newTextureMatrixAttr: the traversal's output memory is full");
        return nullptr;
    }
    // The given matrix first, the unit's texture matrix in force after it.
    const auto* current = static_cast<const Attrs::kqTextureMatrixAttr*>(getAttrInForce(kTextureMatrixUnit + unit));
    // With no texture matrix in force the second factor is the identity, and the result is m
    // itself.
    Math::multiply(attr->_m, m, current ? current->_m : Math::kqMatrix44fIdentity);
    attr->_isProjective = false;
    // The narrowing loses nothing as long as kTextureMatrixUnitCount fits in 16 bits, since unit
    // was checked against it above.
    attr->_cachedUnitID = int16_t(unit);
    return attr;
}

// Remembers the bind together with its key, so that the two stay a pair; begin clears both.
uint32_t kqCommonTraversalInstance::textureKeyOf(const kqAttr* bind)
{
    _keyedTextureBind = bind;
    _textureKey = kqSorter::textureKey(bind);
    return _textureKey;
}

// Checks the builder and the range first, so the matrix getters can call it at any time: an
// uninitialised builder or a unit outside 0 to _unitCount - 1 gives null.
kqAttr* kqCommonTraversalInstance::getAttrInForce(int32_t unit) const
{
    return _rpBuilder.isInitialised() && unit >= 0 && unit < _rpBuilder._unitCount ? _rpBuilder.getAttrInForce(unit)
                                                                                    : nullptr;
}

// Copies the matrix only when a different attribute has come into force, which is told by pointer;
// an attribute must therefore not be changed once it is pushed. With none in force the last matrix
// loaded is returned. The reference is to a member that the next change overwrites.
const kqMatrix44f& kqCommonTraversalInstance::currentModelView()
{
    auto* a = static_cast<Attrs::kqModelViewMatrixAttr*>(getAttrInForce(kModelViewMatrixUnit));
    if (a && a != _topMvmAttr)
    {
        _topMvm = a->_m;
        _topMvmAttr = a;
        _compositeTopMvmAttr = nullptr;
    }
    return _topMvm;
}

// Returns model-view times projection, multiplied again only after one of the two attributes in
// force has changed.
const kqMatrix44f& kqCommonTraversalInstance::getModelViewProjectionMatrix(kqCommonTraversalInstance* instance)
{
    auto* a = static_cast<Attrs::kqModelViewMatrixAttr*>(instance->getAttrInForce(kModelViewMatrixUnit));
    auto* b = static_cast<Attrs::kqProjectionMatrixAttr*>(instance->getAttrInForce(kProjectionMatrixUnit));
    // Both attributes must be present: after begin the keys are null, and two missing attributes
    // would otherwise match them and return an old product.
    if (instance->_compositeTopMvmAttr == a && instance->_compositeTopProjAttr == b && a && b)
        return instance->_compositeMatrix;
    if (a && a != instance->_topMvmAttr)
    {
        instance->_topMvm = a->_m;
        instance->_topMvmAttr = a;
        instance->_compositeTopMvmAttr = nullptr;
    }
    if (b && b != instance->_topProjAttr)
    {
        instance->_topProj = b->_m;
        instance->_topProjAttr = b;
        instance->_compositeTopProjAttr = nullptr;
    }
    // Model-view comes first because points are row vectors. kqClassifyBox expects this order for
    // the matrix it is given.
    Math::multiply(instance->_compositeMatrix, instance->_topMvm, instance->_topProj);
    instance->_compositeTopMvmAttr = instance->_topMvmAttr;
    instance->_compositeTopProjAttr = instance->_topProjAttr;
    return instance->_compositeMatrix;
}

Attrs::kqProjectionMatrixAttr* kqCommonTraversalInstance::getCurrentProjectionAttr(kqCommonTraversalInstance* instance)
{
    return static_cast<Attrs::kqProjectionMatrixAttr*>(instance->getAttrInForce(kProjectionMatrixUnit));
}

// False means nothing was pushed, so popDebugToken must then not be called.
bool kqCommonTraversalInstance::pushDebugToken(kqCommonTraversalInstance* instance, int32_t tag, bool breakOnToken)
{
    kqCommonTraversal* t = instance->common();
    auto* token = static_cast<Attrs::kqDebugTokenAttr*>(instance->copyAttr(t ? t->_defaultDebugTokenAttr : nullptr));
    if (!token)
        return false;
    token->_tag = tag;
    token->_breakOnToken = breakOnToken;
    return pushAttr(&instance->_rpBuilder, token, kDebugTokenUnit);
}

void kqCommonTraversalInstance::popDebugToken(kqCommonTraversalInstance* instance)
{
    popAttr(&instance->_rpBuilder, kDebugTokenUnit);
}

// Gives the record room for count matrices, a slice of the shared buffer if it fits and a block of
// its own otherwise, and sets them all to the identity.
bool kqCommonTraversalInstance::allocatePalette(Core::kqFieldMemory* record, int32_t count)
{
    if (!record)
        return false;
    // A record that already has memory is taken as done: its size is not compared with count and
    // its matrices keep their values.
    if (record->hasMemory())
        return true;
    if (count < 0)
        return false;
    // In 64 bits: 64 x count does not wrap.
    const uint64_t bytes = uint64_t(count) * sizeof(kqMatrix44f);
    const uint64_t offset = uint64_t(kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset) + bytes;
    // Refused before the offset moves, so a request that is too large leaves the shared counters
    // as they were.
    if (bytes > Core::kqFieldMemory::kMaxSize || offset > 0xffffffffu)
        return false;
    const uint32_t old = kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset;
    // The offset moves on even when the buffer cannot take the request. With 1024 bytes and the
    // offset at 960, two matrices of 64 bytes bring it to 1088: they get their own block, and so
    // does every later palette until the reset. The high-water mark then shows 1088.
    kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset = uint32_t(offset);
    if (uint32_t(offset) > kqCommonTraversal::_dynamicBoneBlendMatricesHighWater)
        kqCommonTraversal::_dynamicBoneBlendMatricesHighWater = uint32_t(offset);
    Core::kqMemoryRefValue& buffer = kqCommonTraversal::_dynamicBoneBlendMatricesBuffer;
    kqMatrix44f* matrices = nullptr;
    // An exact fit is accepted: an offset of 1024 still lies within a buffer of 1024 bytes.
    if (!buffer._block || buffer._size < offset)
    {
        record->setAlignment(16);
        // A count of 0 allocates nothing and still succeeds.
        if (count > 0 && !record->allocateZeroed(size_t(bytes)))
        {
            kqReportHandler::reportError("allocatePalette: out of memory for %d matrices", count);
            return false;
        }
        matrices = static_cast<kqMatrix44f*>(record->_block);
    }
    else
    {
        // Slices keep the alignment of the buffer, since each request is a multiple of 64 bytes
        // and the block itself is aligned to 16.
        matrices = reinterpret_cast<kqMatrix44f*>(static_cast<uint8_t*>(buffer._block) + old);
        record->_block = matrices;
        record->_size = uint32_t(bytes);
        // The slice lies inside the shared block, so freeing the record must not try to free it.
        record->_properties |= Core::kqMemoryRefValue::kNotOwned;
        record->setAlignment(16);
    }
    // A slice still holds what was last written there, and an own block holds zeros, which would
    // collapse vertices to a point. The identity leaves them where they are until a real matrix is
    // written.
    for (int32_t i = 0; i < count; ++i)
        matrices[i] = Math::kqMatrix44fIdentity;
    if (kqCommonTraversal::_dynamicBoneBlendMatricesArrays)
        kqCommonTraversal::_dynamicBoneBlendMatricesArrays->append(*record);
    return true;
}

bool kqCommonTraversalInstance::pushAttr(kqRenderPackageBuilder* builder, kqAttr* attr, int32_t unit)
{
    // A copy that could not be made is never pushed.
    return attr && builder && builder->isInitialised() && builder->pushAttr(attr, unit);
}

void kqCommonTraversalInstance::popAttr(kqRenderPackageBuilder* builder, int32_t unit)
{
    if (builder && builder->isInitialised())
        builder->popAttr(unit);
}

namespace
{
// Units of a list's attributes, on the stack for the usual set and in pieces past it.
constexpr int32_t kListPiece = 64;
} // namespace

// Pushes a list in pieces, so the unit array can stay on the stack however long the list is: 150
// attributes go as 64, 64 and 22. Returns the total that pushAttrs reports.
int32_t kqCommonTraversalInstance::pushAttrList(kqRenderPackageBuilder* builder, const Attrs::kqAttrList* list)
{
    if (!builder || !builder->isInitialised() || !list)
        return 0;
    const int32_t n = list->getCount();
    int32_t pushed = 0;
    int32_t units[kListPiece];
    for (int32_t at = 0; at < n; at += kListPiece)
    {
        const int32_t count = n - at < kListPiece ? n - at : kListPiece;
        // A null entry keeps its place with unit -1, so that units and attributes stay matched by
        // index.
        for (int32_t i = 0; i < count; ++i)
            units[i] = (*list)[at + i] ? builder->unitOf((*list)[at + i]) : -1;
        pushed += builder->pushAttrs(list->data() + at, units, count);
    }
    return pushed;
}

// Undoes pushAttrList. The units are computed again from the list, so neither the list nor the
// units of its attributes may change between the two calls.
int32_t kqCommonTraversalInstance::popAttrList(kqRenderPackageBuilder* builder, const Attrs::kqAttrList* list)
{
    if (!builder || !builder->isInitialised() || !list)
        return 0;
    const int32_t n = list->getCount();
    int32_t popped = 0;
    int32_t units[kListPiece];
    // The pieces in reverse, each popped in reverse.
    for (int32_t end = n; end > 0; end -= kListPiece)
    {
        // The pieces are cut from the end: 150 attributes go as 86 to 149, 22 to 85 and 0 to 21,
        // so the short piece comes last.
        const int32_t at = end - kListPiece > 0 ? end - kListPiece : 0;
        const int32_t count = end - at;
        for (int32_t i = 0; i < count; ++i)
            units[i] = (*list)[at + i] ? builder->unitOf((*list)[at + i]) : -1;
        popped += builder->popAttrs(units, count);
    }
    return popped;
}

// Answers 1 to skip the child and 0 to walk it. The cheap flag test comes first, then the frustum
// and occlusion tests.
int32_t kqCommonTraversalInstance::traverseChildTest(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = commonOf(base);
    // Every required flag must be set: with 0x5 required, a node with 0x4 is skipped. A null node
    // counts as having no flags.
    const uint32_t required = instance->_requiredNodeFlags;
    // Read here rather than through the node access calls: this runs for every child.
    if (((node ? uint32_t(node->_flags) : 0u) & required) != required)
        return 1;
    // A node without a bound or a box cannot be judged by the frustum test and passes it.
    const Math::kqAABox* box = node && node->_bound ? NodeAccess::boxOf(node) : nullptr;
    if (box && (instance->_testState & (1u << kFrustumCullTest)))
    {
        const kqClipResult r = kqClassifyBox(box->_min, box->_max, getModelViewProjectionMatrix(instance));
        if (r == kClipOutside)
            return 1;
        // This relies on a parent's box enclosing its children: once it is wholly inside, testing
        // them would tell nothing new. A box that is merely inside the guard band keeps the bit
        // set, so its children are still tested.
        if (r == kClipInside)
            instance->_testState &= ~(1u << kFrustumCullTest);
    }
    // Occlusion stays off while there are no occlusion data.
    if (_occlusionTest && instance->_occlusionData && (instance->_testState & (1u << kOcclusionCullTest)))
        return _occlusionTest(instance, node);
    return 0;
}

// While this is null no node is culled by occlusion, even with the test bit set and occlusion data
// present.
kqCommonTraversalInstance::OcclusionTest kqCommonTraversalInstance::_occlusionTest = nullptr;

} // namespace Vyx::Sg
