#pragma once
// The texture-matrix attribute a scene traversal makes, over the members it uses (the full
// traversal, attribute and render-package classes join with the scene graph).
#include <cstddef>

#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Sg
{

using Math::kqMatrix44f;

// The traversal's output memory: bump allocation from one block, reset as a whole. When
// the block has no room, allocate answers null and the out-of-memory flag is set.
class kqBlockAllocator
{
public:
    kqBlockAllocator(void* block, size_t size) : _block(static_cast<unsigned char*>(block)), _size(size) {}
    void* allocate(size_t size, size_t alignment);
    void reset() { _used = 0, _outOfMemory = false; }
    bool isOutOfMemory() const { return _outOfMemory; }

private:
    unsigned char* _block;
    size_t _size;
    size_t _used = 0;
    bool _outOfMemory = false;
};

struct kqTextureMatrixAttr
{
    kqMatrix44f _m;
    int32_t _unitID;
    int16_t _outputElementCount;
    bool _isProjective;
    uint16_t _cachedUnitID;
};

struct kqCommonTraversalInstance
{
    kqBlockAllocator* _outputAllocator = nullptr;
    const kqTextureMatrixAttr* _textureMatrixPrototype = nullptr; // from the attribute prototypes
    const kqMatrix44f* _unitTextureMatrices = nullptr;            // the render-package builder's, per unit
    int32_t _unitCount = 0;

    // A copy of the prototype with _m = m x (the unit's current texture matrix). Null, with
    // a report, when the output memory is full or the unit is not one the builder holds.
    kqTextureMatrixAttr* newTextureMatrixAttr(const kqMatrix44f& m, int unit);
};

} // namespace Vyx::Sg
