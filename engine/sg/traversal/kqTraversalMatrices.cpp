/*
 * Carves aligned pieces from one block and builds texture-matrix attributes in them, copying a
 * prototype and then overwriting its matrix, projective flag and cached unit.
 */
#include "engine/sg/traversal/kqTraversalMatrices.h"

#include <cstdint>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Sg
{

void* kqBlockAllocator::allocate(size_t size, size_t alignment)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(_block);
    // Rounds the address, not the offset, up, so alignment must be a power of two. With base
    // 0x1000, 20 bytes used and alignment 16, the piece starts at 0x1020.
    const uintptr_t at = (base + _used + alignment - 1) & ~uintptr_t(alignment - 1);
    if (!_block || at + size > base + _size)
    {
        // _used stays as it was, so a smaller request may still succeed while the flag remains set
        // until reset.
        _outOfMemory = true;
        return nullptr;
    }
    _used = size_t(at + size - base);
    return reinterpret_cast<void*>(at);
}

kqTextureMatrixAttr* kqCommonTraversalInstance::newTextureMatrixAttr(const kqMatrix44f& m, int unit)
{
    if (unit < 0 || unit >= _unitCount || !_textureMatrixPrototype || !_outputAllocator)
    {
        Core::kqReportHandler::reportError("newTextureMatrixAttr: no texture unit %d", unit);
        return nullptr;
    }
    void* memory = _outputAllocator->allocate(sizeof(kqTextureMatrixAttr), 16);
    if (!memory)
    {
        Core::kqReportHandler::reportError("newTextureMatrixAttr: the traversal's output memory is full");
        return nullptr;
    }
    auto* attr = static_cast<kqTextureMatrixAttr*>(memory);
    std::memcpy(attr, _textureMatrixPrototype, sizeof(*attr));
    // The given matrix first, the unit's current texture matrix after it.
    Math::multiply(attr->_m, m, _unitTextureMatrices[unit]);
    attr->_isProjective = false;
    attr->_cachedUnitID = uint16_t(unit);
    return attr;
}

} // namespace Vyx::Sg
