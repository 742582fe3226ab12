// Node functions and replay commands of the common traversal.
#include <cstring>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversalNodes.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;
using Math::kqMatrix44f;

namespace
{

kqCommonTraversalInstance* commonOf(kqTraversalInstance* instance)
{
    return static_cast<kqCommonTraversalInstance*>(instance);
}

bool isEnabled(const kqAttr* attr, int32_t which)
{
    if (!attr)
        return false;
    if (which == kBlendStateUnit)
        return static_cast<const Attrs::kqBlendStateAttr*>(attr)->_enabled;
    return static_cast<const Attrs::kqAlphaStateAttr*>(attr)->_enabled;
}

// The stack functions of a set: every attribute at its unit (its class base plus its unit),
// refused units skipped; popped in reverse, each unit computed again from its attribute.
template <bool Override> KQ_TRAVERSAL_RETURN pushChildrenPop(kqTraversalInstance* base, kqNode*& node)
{
    kqCommonTraversalInstance* instance = commonOf(base);
    kqRenderPackageBuilder& b = instance->_rpBuilder;
    // Only attribute sets and their subclasses are dispatched here.
    const Attrs::kqAttrList* attributes = static_cast<kqAttrSet*>(node)->_attributes;
    const int32_t n = attributes ? attributes->getCount() : 0;
    kqAttr* const* list = n ? attributes->data() : nullptr;
    if (b.isInitialised())
        for (int32_t i = 0; i < n; ++i)
        {
            kqAttr* attr = list[i];
            const int32_t unit = attr ? b.unitOf(attr) : -1;
            if (unit < 0)
                continue;
            if (Override)
                b.pushOverrideAttr(attr, unit);
            else
                b.pushAttr(attr, unit);
        }
    Core::kqObject* children = NodeAccess::childListOf(node);
    const KQ_TRAVERSAL_RETURN result = children ? instance->traverseChildren(children) : KQ_TRAVERSAL_CONTINUE;
    if (b.isInitialised())
        for (int32_t i = n - 1; i >= 0; --i)
        {
            kqAttr* attr = list[i];
            const int32_t unit = attr ? b.unitOf(attr) : -1;
            if (unit < 0)
                continue;
            if (Override)
                b.popOverrideAttr(unit);
            else
                b.popAttr(unit);
        }
    return result;
}

} // namespace

namespace CommonFunctions
{

KQ_TRAVERSAL_RETURN attrSet(kqTraversalInstance* instance, kqNode*& node)
{
    return pushChildrenPop<false>(instance, node);
}

KQ_TRAVERSAL_RETURN overrideAttrSet(kqTraversalInstance* instance, kqNode*& node)
{
    return pushChildrenPop<true>(instance, node);
}

KQ_TRAVERSAL_RETURN geometry(kqTraversalInstance* base, kqNode*& node)
{
    kqCommonTraversalInstance* instance = commonOf(base);
    auto* geometryNode = static_cast<kqGeometry*>(node); // only geometry is dispatched here
    if (!geometryNode->_trigger || (uint32_t(geometryNode->_flags) & kGeometryInvisibleFlag))
        return KQ_TRAVERSAL_CONTINUE;
    kqRenderPackageBuilder& b = instance->_rpBuilder;
    if (!b.isInitialised())
        return KQ_TRAVERSAL_CONTINUE;
    // The builder is initialised: its units are read in place.
    const auto inForce = [&b](int32_t unit) { return unit < b._unitCount ? b.getAttrInForce(unit) : nullptr; };
    int32_t packageClass = RENDER_TYPE_OPAQUE;
    if (instance->_useTransparentRenderPackages && isEnabled(inForce(kBlendStateUnit), kBlendStateUnit))
        packageClass = RENDER_TYPE_TRANSPARENT;
    else if (instance->_useAlphaTestRenderPackages && isEnabled(inForce(kAlphaStateUnit), kAlphaStateUnit))
        packageClass = RENDER_TYPE_ALPHATEST;
    uint32_t key = 0;
    const bool distance = instance->_useOpaqueDistance ||
                          (instance->_useTransparentDistance && packageClass == RENDER_TYPE_TRANSPARENT) ||
                          (instance->_useAlphaTestDistance && packageClass == RENDER_TYPE_ALPHATEST);
    if (distance)
    {
        Math::kqVec3f centre{0, 0, 0};
        if (const Math::kqVolume* bound = node->_bound)
            bound->getCenter(centre);
        Math::kqVec3f eye{0, 0, 0};
        instance->currentModelView().transformPoint(centre, eye);
        float d = eye.z * eye.z;
        if (!instance->_useZSort)
            d += eye.x * eye.x + eye.y * eye.y;
        std::memcpy(&key, &d, sizeof(key));
        if (packageClass != RENDER_TYPE_TRANSPARENT)
            key = ~key;
    }
    else
        key = instance->textureKey();
    const Attrs::kqAttrList* drawables = geometryNode->_attributes;
    const int32_t n = drawables ? drawables->getCount() : 0;
    if (n == 0)
        return KQ_TRAVERSAL_CONTINUE;
    kqAttr* const* first = drawables->data();
    if (!b.addRenderPackage(first, first + n, packageClass, key, instance->_sorter))
        return KQ_TRAVERSAL_STOP;
    return KQ_TRAVERSAL_CONTINUE;
}

} // namespace CommonFunctions

// ---- replay commands ------------------------------------------------------------------------

namespace CommonCommands
{

// Command 0: {light set, model-view in force}. The model-view goes to the display list ahead
// of every package; the light set's lights follow it once light sets exist as nodes.
void lightSet(kqTraversalInstance* base, Core::kqStream* stream)
{
    kqNode* node = nullptr;
    kqAttr* modelView = nullptr;
    if (!Stream::readObject(stream, node) || !Stream::readObject(stream, modelView))
        return;
    kqCommonTraversalInstance* instance = commonOf(base);
    kqSorter* sorter = instance->_sorter;
    if (sorter && modelView)
        sorter->appendOutput(&modelView, &modelView + 1);
}

// Command 1: {blend-matrices copy, palette, palette length, first index, end of the indices}.
// The indices come from files: one past the palette takes the identity.
void blendMatrixSelect(kqTraversalInstance* base, Core::kqStream* stream)
{
    Attrs::kqBlendMatricesAttr* attr = nullptr;
    kqMatrix44f* palette = nullptr;
    uint32_t paletteLength = 0;
    int32_t* first = nullptr;
    int32_t* end = nullptr;
    if (!Stream::readObject(stream, attr) || !Stream::readObject(stream, palette) ||
        !Stream::readWord(stream, paletteLength) || !Stream::readObject(stream, first) ||
        !Stream::readObject(stream, end) || !attr)
        return;
    kqCommonTraversalInstance* instance = commonOf(base);
    kqCommonTraversal* t = instance->common();
    kqBlendMatrixTraversalInfo* info = t ? t->_blendMatrixTraversalInfo : nullptr;
    if (!info || !info->_blendMatrixTable || !info->_outputMatrices || !palette || !first || end < first)
        return;
    const uint64_t tag = attr->_tag;
    const int64_t count = end - first;
    void** found = info->_blendMatrixTable->find(tag);
    kqMatrix44f* matrices = found ? static_cast<kqMatrix44f*>(*found) : nullptr;
    if (!matrices)
    {
        const size_t bytes = size_t(count) * sizeof(kqMatrix44f);
        if (bytes + Core::kqStream::kHeaderSize + 16 > size_t(info->_outputMatrices->_chunkSize))
            return; // more than a chunk holds: the attribute keeps no matrices
        // The matrices are written in one record so they never span chunks.
        Core::kqStream* s = info->_outputMatrices;
        uint8_t* at = s->_writeHead;
        if (!at || at + bytes > s->_writeChunkEnd)
        {
            s->appendChunk();
            if (s->_outOfMemory)
                return;
            at = s->_writeHead;
        }
        at = reinterpret_cast<uint8_t*>((uintptr_t(at) + 15) & ~uintptr_t(15));
        if (at + bytes > s->_writeChunkEnd)
            return;
        matrices = reinterpret_cast<kqMatrix44f*>(at);
        for (int64_t i = 0; i < count; ++i)
        {
            const int32_t index = first[i];
            matrices[i] = index >= 0 && uint32_t(index) < paletteLength ? palette[index]
                                                                                    : Math::kqMatrix44fIdentity;
        }
        s->_writeHead = at + bytes;
        info->_blendMatrixTable->insert(tag, matrices);
    }
    attr->_matrixCache._block = matrices;
    attr->_matrixCache._size = uint32_t(count * int64_t(sizeof(kqMatrix44f)));
    attr->_matrixCache._properties |= Core::kqMemoryRefValue::kNotOwned;
    attr->_matrixCache.setAlignment(16);
    attr->_currentMatrixCount = int32_t(count);
}

namespace
{
// A whole record in one write: a record never spans chunks, so an exhausted stream drops
// all of it and replay never meets half a command.
template <class R> void writeFields(uint8_t*& at, const R& value)
{
    std::memcpy(at, &value, sizeof(value));
    at += sizeof(value);
}
} // namespace

bool recordLightSet(kqTraversalInstance* instance, kqNode* lightSet, kqAttr* modelView)
{
    uint8_t bytes[sizeof(uint32_t) + 2 * sizeof(void*)];
    uint8_t* at = bytes;
    writeFields(at, uint32_t(CMD_LIGHTSET));
    writeFields(at, lightSet);
    writeFields(at, modelView);
    return instance && instance->_outputCmds && instance->_outputCmds->write(bytes, size_t(at - bytes));
}

bool recordBlendMatrixSelect(kqTraversalInstance* instance, Attrs::kqBlendMatricesAttr* attr,
                             const kqMatrix44f* palette, int32_t paletteLength, const int32_t* first, const int32_t* end)
{
    uint8_t bytes[2 * sizeof(uint32_t) + 4 * sizeof(void*)];
    uint8_t* at = bytes;
    writeFields(at, uint32_t(CMD_BLENDMATRIXSELECT));
    writeFields(at, attr);
    writeFields(at, palette);
    writeFields(at, uint32_t(paletteLength > 0 ? paletteLength : 0));
    writeFields(at, first);
    writeFields(at, end);
    return instance && instance->_outputCmds && instance->_outputCmds->write(bytes, size_t(at - bytes));
}

void install()
{
    kqTraversal::registerCmdFunction(CMD_LIGHTSET, &lightSet);
    kqTraversal::registerCmdFunction(CMD_BLENDMATRIXSELECT, &blendMatrixSelect);
}

} // namespace CommonCommands

} // namespace Vyx::Sg
