/*
 * Turns the attributes' reflected shader lists, in list order, into the plain records the device
 * takes, and a reflected shader buffer into a shared device buffer. The three list converters work
 * alike: a null list gives an empty result, null entries are dropped, and strings pass through one
 * helper. The buffer converter keeps the source memory locked just while the device object takes
 * the bytes.
 */
#include "engine/attrs/shader/kqShaderRecords.h"

#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs
{

namespace
{
// Constructing a std::string from a null pointer is undefined, so a reference without characters
// becomes an empty string here.
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }
} // namespace

Gfx::Shaders::kqShaderStateList kqToStateList(const Gfx::kqGfxShaderConstantList* list)
{
    Gfx::Shaders::kqShaderStateList out;
    if (!list)
        return out;
    for (const Gfx::kqGfxShaderConstant* c : *list)
    {
        // A dropped entry closes the gap, so positions in the result match the source only when it
        // has no null entries.
        if (!c)
            continue;
        Gfx::Shaders::kqShaderStateEntry e;
        e._name = text(c->_name);
        e._parameterName = text(c->_parameterName);
        e._baseRegister = c->_baseRegister;
        e._elementSize = c->_elementSize;
        e._elementIndex = c->_elementIndex;
        e._elementCount = c->_elementCount;
        e._reserved = c->_reserved;
        e._seqId = c->_seqId;
        out.push_back(std::move(e));
    }
    return out;
}

Gfx::Shaders::kqShaderInputList kqToInputList(const Gfx::kqVertexDataList* list)
{
    Gfx::Shaders::kqShaderInputList out;
    if (!list)
        return out;
    for (const Gfx::kqVertexData* d : *list)
    {
        if (!d)
            continue;
        Gfx::Shaders::kqShaderInput in;
        in._name = text(d->_name);
        in._componentType = int32_t(d->_componentType);
        in._componentIndex = int32_t(d->_componentIndex);
        in._componentSize = int32_t(d->_componentSize);
        in._userID = d->_userID;
        out.push_back(std::move(in));
    }
    return out;
}

Gfx::Shaders::kqShaderDefineList kqToDefineList(const Gfx::kqGfxShaderDefineList* list)
{
    Gfx::Shaders::kqShaderDefineList out;
    if (!list)
        return out;
    for (const Gfx::kqGfxShaderDefine* d : *list)
        if (d)
            out.push_back({text(d->_name), text(d->_value), d->_enabledState});
    return out;
}

std::shared_ptr<Gfx::Shaders::kqShaderBuffer> kqToShaderBuffer(Gfx::kqShaderBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    Core::kqMemoryBlockRef block;
    // Empty data and a failed lock both go on as a null pointer with size 0; set() then decides
    // whether to accept that.
    const bool locked = !buffer->_shaderData.isEmpty() && buffer->_shaderData.lock(&block, true) == Core::kSuccess;
    auto out = std::make_shared<Gfx::Shaders::kqShaderBuffer>();
    const bool accepted = out->set(int32_t(buffer->_platform), int32_t(buffer->_shaderType),
                                   locked ? block.pointer : nullptr, locked ? block.size() : 0);
    // Stands before the refusal's return so that both outcomes give the lock back, and only a lock
    // that was obtained is undone.
    if (locked)
        buffer->_shaderData.unlock();
    if (!accepted)
    {
        Core::kqReportHandler::reportError("shader buffer: platform %d, type %d is refused by the device",
                                           int32_t(buffer->_platform), int32_t(buffer->_shaderType));
        return nullptr;
    }
    return out;
}

} // namespace Vyx::Attrs
