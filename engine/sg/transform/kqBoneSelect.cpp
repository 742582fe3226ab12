/*
 * Draws subtrees under matrices picked by index from the bone and blend palettes that the
 * traversal instance carries. Two hooks, given to the class macros, bind each node class to its
 * function for kqCommonTraversal. Both functions check the palette and the indices before they
 * touch the attribute stack, then push an attribute, walk what is below and pop it again. Bad
 * content returns CONTINUE without walking the children, while a failed copy, record or push
 * returns STOP.
 */
#include "engine/sg/transform/kqBoneSelect.h"

#include <atomic>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Sg
{

namespace
{
void blendSelectHook()
{
    kqTraversal::registerNodeFunction(kqBlendMatrixSelect::getClassMetaSafe(), &BoneSelectFunctions::blendMatrixSelect,
                                      kqCommonTraversal::getClassMetaSafe());
}
void boneSelectHook()
{
    kqTraversal::registerNodeFunction(kqModelViewMatrixBoneSelect::getClassMetaSafe(),
                                      &BoneSelectFunctions::modelViewMatrixBoneSelect,
                                      kqCommonTraversal::getClassMetaSafe());
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBlendMatrixSelect, &blendSelectHook)
KQ_FIELDS(kqBlendMatrixSelect)
{
    KQ_OWNED(_blendMatrixIndices);
    KQ_FIELD(_skeletonTransform);
    KQ_FIELD(_skeletonInverseTransform);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqModelViewMatrixBoneSelect, &boneSelectHook)
KQ_FIELDS(kqModelViewMatrixBoneSelect)
{
    // A node whose index was never set picks entry 1, so a palette of one matrix makes it skipped.
    KQ_FIELD(_matrixIndex).setDefault(1);
}

KQ_OBJECT_LIST_ROWS(kqModelViewMatrixBoneSelectList, kqModelViewMatrixBoneSelect)

namespace BoneSelectFunctions
{

namespace
{
// Once a run: a scene with a bad index would otherwise report every frame.
void reportOnce(std::atomic<bool>& said, const char* what, const kqNode* node, int32_t index, int32_t length)
{
    // exchange returns the old value, so when several threads arrive together one of them reports.
    // The flag belongs to the kind of fault, not to the node: a second node with the same fault
    // stays silent.
    if (said.exchange(true))
        return;
    const char* name = node->getNameOrNull();
    Core::kqReportHandler::reportError("%s \"%s\": %s (index %d of %d); the node is skipped (reported once)",
                                       node->getMeta()->getName(), name ? name : "", what, index, length);
}
std::atomic<bool> gNoBonePalette{false};
std::atomic<bool> gBoneOutside{false};
std::atomic<bool> gNoBlendPalette{false};
std::atomic<bool> gBlendOutside{false};

kqCommonTraversalInstance* commonOf(kqTraversalInstance* instance)
{
    return static_cast<kqCommonTraversalInstance*>(instance);
}
} // namespace

KQ_TRAVERSAL_RETURN modelViewMatrixBoneSelect(kqTraversalInstance* base, kqNode*& node)
{
    kqCommonTraversalInstance* instance = commonOf(base);
    auto* select = static_cast<kqModelViewMatrixBoneSelect*>(node);
    // Bounded by the bone palette's own length: bones that skin nothing have no blend matrix.
    const Math::kqMatrix44f* bones = instance->_boneMatrixPalette;
    const int32_t length = instance->_boneMatrixPaletteLength;
    const int32_t k = select->_matrixIndex;
    // Tested before the range, since with length 0 each index would fail there and be reported as
    // a bad index.
    if (!bones || length <= 0)
    {
        reportOnce(gNoBonePalette, "no bone-matrix palette (not under an actor)", node, k, 0);
        return KQ_TRAVERSAL_CONTINUE;
    }
    if (k < 0 || k >= length)
    {
        reportOnce(gBoneOutside, "a bone index outside the palette", node, k, length);
        return KQ_TRAVERSAL_CONTINUE;
    }
    // Both are kept before the new attribute is made, so the lines at the end can put them back
    // whether or not the push worked.
    const Math::kqMatrix44f parent = instance->currentModelView();
    Attrs::kqModelViewMatrixAttr* const savedAttr = instance->_topMvmAttr;
    Attrs::kqModelViewMatrixAttr* attr = kqCommonTraversalInstance::newModelViewMatrixAttr(instance, parent, bones[k]);
    KQ_TRAVERSAL_RETURN result = KQ_TRAVERSAL_STOP; // no attribute: the run is out of memory
    if (attr && kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, attr, kModelViewMatrixUnit))
    {
        result = instance->traverseChildren(select->_childList);
        kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kModelViewMatrixUnit);
    }
    // Runs on success and failure alike, so siblings are drawn under the parent's matrix again.
    // The composite is cleared rather than saved, so none made inside the subtree outlives it.
    instance->_topMvm = parent;
    instance->_topMvmAttr = savedAttr;
    instance->_compositeTopMvmAttr = nullptr;
    return result;
}

KQ_TRAVERSAL_RETURN blendMatrixSelect(kqTraversalInstance* base, kqNode*& node)
{
    kqCommonTraversalInstance* instance = commonOf(base);
    auto* select = static_cast<kqBlendMatrixSelect*>(node);
    const Math::kqMatrix44f* palette = instance->_blendMatrixPalette;
    const int32_t length = instance->_blendMatrixPaletteLength;
    const Core::kqIntList* indices = select->_blendMatrixIndices;
    // A missing list counts as empty. An empty list passes the index check below and goes on with
    // an empty range.
    const int32_t n = indices ? indices->getCount() : 0;
    const int32_t* first = n ? indices->data() : nullptr;
    if (!palette || length <= 0)
    {
        reportOnce(gNoBlendPalette, "no blend-matrix palette (not under an actor)", node, n ? first[0] : 0, 0);
        return KQ_TRAVERSAL_CONTINUE;
    }
    // All indices are checked before anything is copied or recorded, so one bad entry skips the
    // whole node. With length 3 and indices {0, 2, 3}, the last one fails and is reported as index
    // 3 of 3.
    for (int32_t i = 0; i < n; ++i)
        if (first[i] < 0 || first[i] >= length)
        {
            reportOnce(gBlendOutside, "a blend index outside the palette", node, first[i], length);
            return KQ_TRAVERSAL_CONTINUE;
        }
    kqCommonTraversal* traversal = instance->common();
    auto* attr = static_cast<Attrs::kqBlendMatricesAttr*>(
        instance->copyAttr(traversal ? traversal->_defaultBlendMatricesAttr : nullptr));
    if (!attr)
        return KQ_TRAVERSAL_STOP;
    // The replay keys its matrices by {node, palette} and writes the entry's tag.
    // A command that does not fit leaves the stream out of memory: the run is discarded.
    if (!CommonCommands::recordBlendMatrixSelect(instance, node, attr, palette, length, first, first + n))
        return KQ_TRAVERSAL_STOP;
    if (!kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, attr, kBlendMatricesUnit))
        return KQ_TRAVERSAL_STOP;
    // The blend matrices are already pushed here, so they are in force for the set's subtree. The
    // pop follows whatever the result is, and a STOP from below is passed up.
    const KQ_TRAVERSAL_RETURN result = CommonFunctions::attrSet(instance, node);
    kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kBlendMatricesUnit);
    return result;
}

} // namespace BoneSelectFunctions

} // namespace Vyx::Sg
