// Node functions and replay commands of the common traversal.
#include <cstdint>
#include <cstring>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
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

// Command 0: {light set, model-view in force}. The model-view and then the set's lights go to
// the display list ahead of every package; each light's cached position and direction are
// taken into view space with the set's model-view (its object-to-world matrix is that times
// the inverse view): directional lights get no position, point lights no direction.
void lightSet(kqTraversalInstance* base, Core::kqStream* stream)
{
    kqNode* node = nullptr;
    kqAttr* modelView = nullptr;
    if (!Stream::readObject(stream, node) || !Stream::readObject(stream, modelView))
        return;
    kqCommonTraversalInstance* instance = commonOf(base);
    kqSorter* sorter = instance->_sorter;
    if (!sorter || !modelView)
        return;
    sorter->appendOutput(&modelView, &modelView + 1);
    const Attrs::kqLightList* lights = node && node->isOfType(kqLightSet::getClassMetaSafe())
                                           ? static_cast<const kqLightSet*>(node)->_lights
                                           : nullptr;
    const int32_t n = lights ? lights->getCount() : 0;
    if (n == 0)
        return;
    kqCommonTraversal* t = instance->common();
    kqMatrix44f m;
    Math::multiply(m, static_cast<const Attrs::kqModelViewMatrixAttr*>(modelView)->_m,
                   t ? t->_viewMatrixInverse : Math::kqMatrix44fIdentity);
    for (int32_t i = 0; i < n; ++i)
    {
        Attrs::kqLightAttr* light = (*lights)[i];
        if (!light)
            continue;
        kqAttr* attr = light;
        sorter->appendOutput(&attr, &attr + 1);
        if (light->_lightType != Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL)
            m.transformPoint(light->_position, light->_cachedPosition);
        if (light->_lightType != Gfx::KQ_GFX_LIGHT_TYPE_POINT)
        {
            const Math::kqVec3f& d = light->_direction;
            light->_cachedDirection = Math::kqVec3f{d.x * m[0] + d.y * m[4] + d.z * m[8],
                                                    d.x * m[1] + d.y * m[5] + d.z * m[9],
                                                    d.x * m[2] + d.y * m[6] + d.z * m[10]};
        }
    }
}

// Command 1: {selection node, blend-matrices copy, palette, palette length, first index, end of
// the indices}. One selection node with one palette is built once a frame; its attributes share
// the matrices and the entry's tag. The indices come from files: one past the palette takes the
// identity.
void blendMatrixSelect(kqTraversalInstance* base, Core::kqStream* stream)
{
    kqNode* node = nullptr;
    Attrs::kqBlendMatricesAttr* attr = nullptr;
    kqMatrix44f* palette = nullptr;
    uint32_t paletteLength = 0;
    int32_t* first = nullptr;
    int32_t* end = nullptr;
    if (!Stream::readObject(stream, node) || !Stream::readObject(stream, attr) ||
        !Stream::readObject(stream, palette) || !Stream::readWord(stream, paletteLength) ||
        !Stream::readObject(stream, first) || !Stream::readObject(stream, end) || !attr)
        return;
    kqCommonTraversalInstance* instance = commonOf(base);
    kqCommonTraversal* t = instance->common();
    kqBlendMatrixTraversalInfo* info = t ? t->_blendMatrixTraversalInfo : nullptr;
    if (!info || !palette || !first || end < first || end - first > int64_t(INT32_MAX / 64))
        return;
    const int32_t count = int32_t(end - first);
    // A record without a node keys by its attribute: it shares with no one.
    const void* key = node ? static_cast<const void*>(node) : static_cast<const void*>(attr);
    kqBlendMatrixEntry* entry = info->find(key, palette);
    if (!entry)
    {
        entry = info->insert(key, palette, count);
        if (!entry)
            return; // no room: the attribute keeps no matrices
        auto* matrices = static_cast<kqMatrix44f*>(entry->_matrices);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t index = first[i];
            matrices[i] = index >= 0 && uint32_t(index) < paletteLength ? palette[index] : Math::kqMatrix44fIdentity;
        }
    }
    attr->_tag = entry->_tag;
    attr->_matrixCache._block = entry->_matrices;
    attr->_matrixCache._size = uint32_t(entry->_count) * uint32_t(sizeof(kqMatrix44f));
    attr->_matrixCache._properties |= Core::kqMemoryRefValue::kNotOwned;
    attr->_matrixCache.setAlignment(16);
    attr->_currentMatrixCount = entry->_count;
}

// Command 2: {actor, time in ms}; the animation library's update runs it.
namespace
{
ActorUpdateFunction gActorUpdate = nullptr;
}

void actorUpdate(kqTraversalInstance*, Core::kqStream* stream)
{
    kqNode* actor = nullptr;
    uint32_t ms = 0;
    if (!Stream::readObject(stream, actor) || !Stream::readWord(stream, ms))
        return;
    if (actor && gActorUpdate)
        gActorUpdate(actor, int32_t(ms));
}

void installActorUpdate(ActorUpdateFunction update)
{
    gActorUpdate = update;
    kqTraversal::registerCmdFunction(CMD_ACTORUPDATE, &actorUpdate);
}

int32_t timeInMs(float seconds)
{
    // Truncated toward zero; a time no int holds is clamped, one that is not a number is 0.
    if (!(seconds == seconds))
        return 0;
    const double ms = double(seconds) * 1000.0;
    if (ms >= double(INT32_MAX))
        return INT32_MAX;
    if (ms <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(ms);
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

bool recordBlendMatrixSelect(kqTraversalInstance* instance, kqNode* node, Attrs::kqBlendMatricesAttr* attr,
                             const kqMatrix44f* palette, int32_t paletteLength, const int32_t* first, const int32_t* end)
{
    uint8_t bytes[2 * sizeof(uint32_t) + 5 * sizeof(void*)];
    uint8_t* at = bytes;
    writeFields(at, uint32_t(CMD_BLENDMATRIXSELECT));
    writeFields(at, node);
    writeFields(at, attr);
    writeFields(at, palette);
    writeFields(at, uint32_t(paletteLength > 0 ? paletteLength : 0));
    writeFields(at, first);
    writeFields(at, end);
    return instance && instance->_outputCmds && instance->_outputCmds->write(bytes, size_t(at - bytes));
}

bool recordBlendMatrixSelect(kqTraversalInstance* instance, Attrs::kqBlendMatricesAttr* attr,
                             const kqMatrix44f* palette, int32_t paletteLength, const int32_t* first, const int32_t* end)
{
    return recordBlendMatrixSelect(instance, nullptr, attr, palette, paletteLength, first, end);
}

bool recordActorUpdate(kqTraversalInstance* instance, kqNode* actor, int32_t timeMs)
{
    uint8_t bytes[2 * sizeof(uint32_t) + sizeof(void*)];
    uint8_t* at = bytes;
    writeFields(at, uint32_t(CMD_ACTORUPDATE));
    writeFields(at, actor);
    writeFields(at, uint32_t(timeMs));
    return instance && instance->_outputCmds && instance->_outputCmds->write(bytes, size_t(at - bytes));
}

void install()
{
    kqTraversal::registerCmdFunction(CMD_LIGHTSET, &lightSet);
    kqTraversal::registerCmdFunction(CMD_BLENDMATRIXSELECT, &blendMatrixSelect);
}

} // namespace CommonCommands

} // namespace Vyx::Sg
