#pragma once
// Locks and element iterators: the only way geometry code reads or writes vertex and index
// data. A buffer or device array fills a lock with the data's address and what is needed to
// walk it; kqVertexLock::begin/end give the iterators of one element, whose pack and unpack
// functions convert it to and from four floats, so callers never depend on the layout.
//
//   kqVertexIterator it = lock.begin(KQ_VERTEX_USAGE_POSITION, 0);
//   const kqVertexIterator stop = lock.end(KQ_VERTEX_USAGE_POSITION, 0);
//   for (; it != stop; it.next())
//       it.write(v);
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceEnums.h"
#include "engine/gfx/device/kqVertexTypes.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Gfx
{

class kqVertexFormat;
struct kqVertexElement;

struct kqVertexIterator
{
    uint8_t* _pointer;
    uint32_t _stride;
    uint32_t _remaining; // vertices left in the segment; 0: no segment limit
    kqVertexPackFunction _pack;
    kqVertexUnpackFunction _unpack;
    void (*_advance)(kqVertexIterator* it); // null for plain layouts
    // Where a segmented layout keeps its place: the next segment's count and the segments
    // after the current one. Only the advance function reads them; plain layouts leave 0.
    const uint32_t* _runs;
    uint32_t _runsLeft;

    bool operator==(const kqVertexIterator& o) const { return _pointer == o._pointer; }
    bool operator!=(const kqVertexIterator& o) const { return _pointer != o._pointer; }
    void read(Math::kqVec4f& v) const { _unpack(v, _pointer); }
    void write(const Math::kqVec4f& v) const { _pack(v, _pointer); }
    // One vertex on; a used-up segment hands over to the layout's advance function.
    void next()
    {
        _pointer += _stride;
        if (_remaining != 0 && --_remaining == 0 && _advance)
            _advance(this);
    }
};

// Walks two elements in step until either ends, each destination vertex the source's
// value times mul (per component; null: as read). Plain layouts go in runs through the
// types' run functions; segmented ones vertex by vertex. after, when given, sees every
// written destination vertex. Answers the vertices written.
using kqVertexVisit = void (*)(uint8_t* element, void* context);
uint32_t kqConvertElement(kqVertexIterator src, const kqVertexIterator& srcEnd, kqVertexIterator dst,
                          const kqVertexIterator& dstEnd, const float* mul = nullptr, kqVertexVisit after = nullptr,
                          void* context = nullptr);

struct kqVertexLock
{
    enum LockingType : int32_t
    {
        kRead = 0,
        kWrite = 1,
        kReadWrite = 2,
    };
    LockingType _lockingType = kRead;
    kqVertexFormat* _format = nullptr;
    uint32_t* _runCounts = nullptr;
    uint32_t _runCount = 0;
    uint8_t* _data = nullptr; // null: the lock failed or was released
    uint32_t _vertexCount = 0;
    KQ_GFX_DRAW _primitiveType = kqDrawTriangles;

    // The iterators of the first element with that usage and usage index; an element the
    // format lacks gives begin == end (an empty walk).
    kqVertexIterator begin(uint32_t usage, uint32_t usageIndex) const;
    kqVertexIterator end(uint32_t usage, uint32_t usageIndex) const;
    // The same for a given element of the format's table.
    kqVertexIterator beginElement(const kqVertexElement* element) const;
    kqVertexIterator endElement(const kqVertexElement* element) const;
};

struct kqIndexLock
{
    enum LockingType : int32_t
    {
        kRead = 0,
        kWrite = 1,
        kReadWrite = 2,
    };
    LockingType _lockingType = kRead;
    uint32_t _width = 1; // bytes per index: 1, 2 or 4
    uint8_t* _base = nullptr;
    uint8_t* _current = nullptr;
    uint8_t* _end = nullptr; // one past the last byte of the runs (alignment bytes lie beyond)
    uint16_t _headerSize = 0;
    uint16_t _slotsPerVertex = 0;
    uint32_t* _runCounts = nullptr;
    uint32_t _runCount = 0;
    uint8_t _restart = 0; // a restart index follows every run but the last

    // The index at a position (zero-extended) and its store (cut to the width).
    uint32_t read(const uint8_t* at) const;
    void write(uint8_t* at, uint32_t value) const;
};

} // namespace Vyx::Gfx
