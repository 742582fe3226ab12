#pragma once
// The sorter of a common traversal: three buckets of render packages (opaque, alpha-tested,
// transparent), each sorted by key when its sort flag is set, emitted into one display list
// with the state changes that consecutive packages share left out.
#include "engine/core/containers/kqVector.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/sg/sorter/kqRenderPackage.h"

namespace Vyx::Attrs
{
class kqDepthWriteStateAttr;
class kqDisplayListAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{

class kqAttrStackManager;

// One bucket; its records keep the order they were added in until the bucket is sorted.
struct kqPackageBucket
{
    uint8_t _sort;
    uint8_t _noDepthWrite;
    uint8_t _third; // 1 from instantiation, read by nothing
    Core::kqVector<kqRenderPackage> _packages;
};

class kqSorter : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqSorter, Core::kqNamedObject)
public:
    // Free entries kept ahead of every package besides what the package itself may append.
    static constexpr int32_t kOutputGrowth = 256;

    void userInstantiate(bool fromFile) override;
    void userDeallocateFields() override;

    // Sort flags from _mode; the no-depth-write flag of the transparent bucket.
    void applyMode();
    void setTransparencyDrawMode(TRANSPARENCY_DRAW_MODE mode);
    void beginCompoundPackage(RENDER_TYPE type);
    void beginCompoundPackage(RENDER_TYPE type, uint32_t sortId);

    // The output list (the display list's contents).
    void reserveOutput(int32_t count);
    int32_t getOutputCapacity() const;
    // Appends attributes ahead of the packages, without references.
    void appendOutput(Attrs::kqAttr* const* first, Attrs::kqAttr* const* end);

    // One package into bucket `type` (refused, false, outside 0..2 or when the bucket cannot grow).
    bool addPackage(int32_t type, const kqRenderPackage& package);
    // Reads a render package stream as the builder wrote it, from its start, and hands each
    // package to the sorter it names (this one until a marker names another). False when the
    // stream holds a word that is no package class or marker (the rest is left unread), or when
    // a package was lost because its bucket could not grow (that sorter is then out of memory;
    // the rest is still read).
    bool addPackagesFromStream(Core::kqStream* packages);
    // Set when a bucket could not take a package this frame; cleared by resetFrame.
    bool isOutOfMemory() const { return _outOfMemory; }

    kqPackageBucket& bucket(int32_t type) { return _packageBuckets[type]; }
    int32_t getPackageCount(int32_t type) const { return _packageBuckets[type]._packages.size(); }

    // Builds the display list with the manager's tables and empties the buckets.
    void sort(kqAttrStackManager* manager);
    Attrs::kqDisplayListAttr* sortAndGetDisplayList(kqAttrStackManager* manager);
    void emitPackages(const kqRenderPackage* first, const kqRenderPackage* end, Attrs::kqDisplayListAttr* list,
                      kqAttrStackManager* manager);
    // Per-frame reset: empty display list, buckets and compound state.
    void resetFrame();

    // Stable 32-bit sort key of a texture binding (0 without one); never its address.
    static uint32_t textureKey(const Attrs::kqAttr* textureBind);

    kqPackageBucket _packageBuckets[RENDER_TYPE_END];
    int32_t _mode;
    bool _useZSort;
    TRANSPARENCY_DRAW_MODE _transparencyDrawMode;
    Attrs::kqDepthWriteStateAttr* _depthWriteDisable; // writes off
    RENDER_TYPE _compoundPackageType;
    uint32_t _compoundPackageSortId;
    bool _compoundPackageHasSortId;
    int32_t _compoundPackageStart;
    int32_t _compoundPackageNestCount;
    Attrs::kqDisplayListAttr* _dlist;
    const kqStatePair* _prevList;
    const kqStatePair* _prevListEnd;
    bool _addClearAttr;
    bool _analyzeAttrs;
    Core::kqVectorValue _rps;
    bool _lockOutputCount;
    bool _warnOnResize;
    bool _printOutputState;
    int32_t _peakOutputCount;
    // Not reflected: the frame's sticky out-of-memory flag of the buckets.
    bool _outOfMemory = false;
};

} // namespace Vyx::Sg
