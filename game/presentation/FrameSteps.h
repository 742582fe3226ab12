#pragma once
// The frame memory of the scene traversals' skinning palettes. A drawing pass writes its
// palettes into one buffer and list while the render thread may still draw the pass before
// from the other; a new pass takes the buffer and list of the pass before last, whose frames
// have been drawn (the hand-off keeps at most one frame in flight).
#include <cstdint>

#include "engine/core/object/kqMetaField.h"

namespace Vyx::Sg
{
class kqMemoryRefList;
}

namespace Vyx::Game
{

class PaletteMemory
{
public:
    PaletteMemory() = default;
    ~PaletteMemory() { release(); }
    PaletteMemory(const PaletteMemory&) = delete;
    PaletteMemory& operator=(const PaletteMemory&) = delete;

    // The start of a drawing pass: the shared blend-matrix store's streams swap, the
    // traversal's palette buffer and list become the spare ones (emptied), the ones of the
    // pass just ended are kept.
    void startPass();
    // Gives the spare buffer and list back (the traversal's own stay with the traversal).
    void release();
    // The spare pair: the pass before's palettes.
    const Core::kqMemoryRefValue& spareBuffer() const { return _buffer; }
    Sg::kqMemoryRefList* spareList() const { return _list; }

private:
    Core::kqMemoryRefValue _buffer{};
    Sg::kqMemoryRefList* _list = nullptr;
};

} // namespace Vyx::Game
