// The procedural geometry writer over a vertex buffer's cursors (strips, stitches, quads,
// room), the formats the builder takes or refuses, the lock table's removal, and the builder
// without a device.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/sg/geometry/kqGeometryBuffer.h"
#include "engine/sg/geometry/kqProcGeometry.h"
#include "engine/sg/geometry/tests/support_geometry_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Gfx::kqVertexElement;
using Math::kqVec2f;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{

constexpr uint8_t kEnd = Gfx::KQ_VERTEX_TYPE_UNUSED;
// The fifth number of an element is its usage and the sixth its usage index; their sum is the
// component number. Here the sums are 0, 4 and 5, which gives the flags 1 + 16 + 32 = 49.
const kqVertexElement kPositionColorUv[] = {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                           {4, 0, 0, 0, 4, 0, 0, 0, 0, 0},
                                           {1, 0, 0, 0, 5, 0, 0, 0, 0, 0},
                                           {kEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// A vertex buffer of n vertices locked for writing, with a writer on its cursors in
// component order (as the builder sets one up).
class Written
{
public:
    // The writer is told it may write room vertices. A negative value means all n; a smaller one
    // leaves spare vertices in the buffer behind the writer's limit.
    Written(const kqVertexElement* table, uint32_t n, Gfx::KQ_GFX_DRAW primitive, int32_t room = -1)
    {
        _format = Gfx::kqVertexFormat::create(table);
        _buffer = Gfx::kqVertexBuffer::instantiateFromPool(nullptr);
        const uint64_t size = _buffer->configure(n, _format, primitive);
        EXPECT_EQ(_buffer->allocateData(size), Core::kSuccess);
        // A constructor cannot use ASSERT, so a failure in these steps is recorded and the set-up
        // goes on.
        EXPECT_EQ(_buffer->lock(_lock, Gfx::kqVertexLock::kWrite), Core::kSuccess);
        std::memset(_lock._data, 0, size_t(size));
        Gfx::kqVertexIterator cursors[kMaxVertexComponents];
        uint32_t flags = 0;
        int32_t count = 0;
        // The outer loop runs over components so that the cursors come out in component order,
        // whatever the order of the table. Position, uv 1 and normal have the sums 0, 6 and 1 and
        // become cursors 0, 2 and 1. An element whose sum is kMaxVertexComponents or more gets no
        // cursor.
        for (uint32_t component = 0; component < kMaxVertexComponents; ++component)
            for (uint32_t i = 0; i < _format->getElementCount(); ++i)
            {
                const kqVertexElement& e = _format->getElements()[i];
                if (uint32_t(e._usage) + e._usageIndex == component)
                {
                    cursors[count++] = _lock.beginElement(&e);
                    flags |= 1u << component;
                }
            }
        _writer.setup(cursors, count, flags, room < 0 ? int32_t(n) : room, primitive, false);
        _writer.selectWriteFunc();
    }
    ~Written()
    {
        _buffer->unlock(_lock);
        _buffer->release();
        _format->release();
    }
    // Ends the writing: the lock is given back before the vertices are read, so nothing may be
    // added through _writer afterwards. It reads as many vertices as the writer has counted, not
    // as many as the buffer holds.
    std::vector<kqVec4f> positions()
    {
        _buffer->unlock(_lock);
        return Sg::Test::readElement(_buffer, Gfx::KQ_VERTEX_USAGE_POSITION, 0, uint32_t(_writer._primNumVerts));
    }
    kqProcGeometryHelper _writer{};

private:
    Gfx::kqVertexFormat* _format;
    Gfx::kqVertexBuffer* _buffer;
    Gfx::kqVertexLock _lock;
};

kqProcVertex at(float x, float y)
{
    kqProcVertex v{};
    v._position = {x, y, 0};
    v._color = 0xFF00FF00u;
    return v;
}

class ProcGeometry : public Sg::Test::GeometryTest
{
};

TEST_F(ProcGeometry, ComponentFlagsPickTheWriter)
{
    Written plain(kPositionColorUv, 4, Gfx::kqDrawTriangleStrip);
    EXPECT_EQ(plain._writer._componentFlags, 49u);
    EXPECT_EQ(plain._writer._writeFunc, &kqProcGeometryHelper::writePositionColorUv);

    const kqVertexElement normalUv1[] = {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                         {1, 0, 0, 0, 5, 1, 0, 0, 0, 0},
                                         {2, 0, 0, 0, 1, 0, 0, 0, 0, 0},
                                         {kEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Written general(normalUv1, 4, Gfx::kqDrawTriangleStrip);
    EXPECT_EQ(general._writer._componentFlags, 67u);
    // Indexed by component, with -1 for one that has no cursor. Flags 67 are 1 + 2 + 64, so
    // components 0, 1 and 6 get cursors 0, 1 and 2, although the table lists uv 1 ahead of the
    // normal.
    const int32_t want[7] = {0, 1, -1, -1, -1, -1, 2};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(general._writer._iteratorIndex[k], want[k]) << "component " << k;
    EXPECT_EQ(general._writer._writeFunc, &kqProcGeometryHelper::writeVertex);
}

// Bits without cursors behind them name no cursor, and more than seven cursors are cut.
TEST_F(ProcGeometry, SetupNeverNamesACursorItWasNotGiven)
{
    Gfx::kqVertexIterator cursors[9] = {};
    kqProcGeometryHelper w{};
    // The flags claim all seven components but two cursors are given: bits 0 and 1 take cursors 0
    // and 1, and the rest stay at -1.
    w.setup(cursors, 2, 0x7Fu, 10, Gfx::kqDrawTriangles, false);
    const int32_t want[7] = {0, 1, -1, -1, -1, -1, -1};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(w._iteratorIndex[k], want[k]) << "component " << k;
    w.setup(cursors, 9, 0x7Fu, 10, Gfx::kqDrawTriangles, false);
    EXPECT_EQ(w._iteratorCount, 7);
    EXPECT_EQ(w._iteratorIndex[6], 6);
}

// Flags 49 with fewer than three cursors given: the texture coordinate has no cursor, so the
// position-colour-uv writer (which writes cursors 0 to 2 as they stand) is not the one taken.
TEST_F(ProcGeometry, FlagsWithoutTheirCursorsTakeTheGeneralWriter)
{
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(kPositionColorUv);
    Gfx::kqVertexBuffer* buffer = Gfx::kqVertexBuffer::instantiateFromPool(nullptr);
    ASSERT_EQ(buffer->allocateData(buffer->configure(4, format, Gfx::kqDrawTriangleStrip)), Core::kSuccess);
    Gfx::kqVertexLock lock;
    ASSERT_EQ(buffer->lock(lock, Gfx::kqVertexLock::kWrite), Core::kSuccess);
    // The cursors stand in component order, since setup() hands them to the set bits from the
    // lowest up. Of the bits 0, 4 and 5 the last is left without one.
    const Gfx::kqVertexIterator two[2] = {lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0),
                                          lock.begin(Gfx::KQ_VERTEX_USAGE_COLOR, 0)};
    kqProcGeometryHelper w{};
    w.setup(two, 2, 49u, 4, Gfx::kqDrawTriangleStrip, false);
    w.selectWriteFunc();
    EXPECT_EQ(w._writeFunc, &kqProcGeometryHelper::writeVertex);
    EXPECT_EQ(w.addVertex(at(3, 4)), Core::kSuccess);
    buffer->unlock(lock);
    const std::vector<kqVec4f> p = Sg::Test::readElement(buffer, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].x, 3.0f);
    EXPECT_EQ(p[0].y, 4.0f);
    buffer->release();
    format->release();
}

TEST_F(ProcGeometry, StripsJoinByTwoStitchVertices)
{
    Written w(kPositionColorUv, 16, Gfx::kqDrawTriangleStrip);
    EXPECT_EQ(w._writer.beginStrip(), Core::kSuccess);
    EXPECT_EQ(w._writer._primNumVerts, 0) << "beginStrip on an empty strip does nothing";
    ASSERT_EQ(w._writer.addQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)), Core::kSuccess);
    // On a strip that already has vertices this makes the next quad a separate piece: 4 vertices,
    // 2 stitches and 4 vertices make the 10 expected.
    ASSERT_EQ(w._writer.beginStrip(), Core::kSuccess);
    ASSERT_EQ(w._writer.addQuad(at(5, 0), at(6, 0), at(5, 1), at(6, 1)), Core::kSuccess);
    EXPECT_EQ(w._writer._primNumVerts, 10);
    const std::vector<kqVec4f> p = w.positions();
    // Entry 4 repeats the last corner (1, 1) of the first quad, and entry 5 gives the first corner
    // (5, 0) of the second ahead of time. The four triangles starting at entries 2 to 5 each have
    // two equal corners and so no area. The second quad starts at the even entry 6, which keeps
    // its winding.
    const float wantX[10] = {0, 1, 0, 1, 1, 5, 5, 6, 5, 6};
    const float wantY[10] = {0, 0, 1, 1, 1, 0, 0, 0, 1, 1};
    ASSERT_EQ(p.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(p[i].x == wantX[i] && p[i].y == wantY[i]) << "vertex " << i << ": " << p[i].x << ", " << p[i].y;
    EXPECT_EQ(kqGetPrimitiveCount(uint32_t(w._writer._primNumVerts), 1, Gfx::kqDrawTriangleStrip), 8u);
}

TEST_F(ProcGeometry, TriangleListQuadsAreSixVerticesOrNone)
{
    Written w(kPositionColorUv, 6, Gfx::kqDrawTriangles);
    EXPECT_EQ(w._writer.beginStrip(), Core::kSuccess);
    ASSERT_EQ(w._writer.addQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)), Core::kSuccess);
    const std::vector<kqVec4f> p = w.positions();
    // With the corners called a, b, c, d the order is a b c, d c b: the shared edge is written
    // twice, and both triangles turn the same way.
    const float wantX[6] = {0, 1, 0, 1, 0, 1}, wantY[6] = {0, 0, 1, 1, 1, 0};
    ASSERT_EQ(p.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(p[i].x == wantX[i] && p[i].y == wantY[i]) << "vertex " << i;

    // The buffer holds six vertices but the writer is given room for five. The quad is refused
    // before its first vertex, so no half quad is left behind.
    Written short5(kPositionColorUv, 6, Gfx::kqDrawTriangles, 5);
    EXPECT_EQ(short5._writer.addQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)), Core::kFailure);
    EXPECT_EQ(short5._writer._primNumVerts, 0) << "nothing written";
    // Points take no quads at all.
    Written points(kPositionColorUv, 6, Gfx::kqDrawPoints);
    // Success is reported although nothing is added, so the count and not the result tells whether
    // vertices were written.
    EXPECT_EQ(points._writer.addQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)), Core::kSuccess);
    EXPECT_EQ(points._writer._primNumVerts, 0);
}

// Room is checked before every write: a writer stops at its last vertex however it is used.
TEST_F(ProcGeometry, TheWriterNeverPassesItsRoom)
{
    // The buffer has 12 vertices and the writer room for 7, so a small overrun would land in the
    // buffer's own memory and show in the count.
    Written w(kPositionColorUv, 12, Gfx::kqDrawTriangleStrip, 7);
    int32_t failures = 0;
    for (int i = 0; i < 6; ++i)
    {
        // Each comparison adds 1 when its call is refused. Six rounds ask for far more than 7
        // vertices, so some calls have to fail; which ones is left open.
        failures += w._writer.beginStrip() != Core::kSuccess;
        failures += w._writer.addQuad(at(float(i), 0), at(float(i) + 1, 0), at(float(i), 1), at(float(i) + 1, 1)) !=
                    Core::kSuccess;
        failures += w._writer.addVertex(at(9, 9)) != Core::kSuccess;
        failures += w._writer.stitch({1, 2, 3}) != Core::kSuccess;
        failures += w._writer.addUnitQuad() != Core::kSuccess;
    }
    EXPECT_GT(failures, 0);
    EXPECT_LE(w._writer._primNumVerts, 7);
    // Asks for one vertex more than is left: with 7 written that is 1, with 5 written it is 3.
    EXPECT_FALSE(w._writer.hasRoom(8 - w._writer._primNumVerts));
}

TEST_F(ProcGeometry, TheBuilderRefusesFormatsItsWritersWouldOverrun)
{
    struct Row
    {
        const char* what;
        kqVertexElement elements[4];
        bool takes;
    };
    const kqVertexElement end{kEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const kqVertexElement position{2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The refused rows have no position or two, a component number that belongs to another usage
    // or is too high, or a type that does not suit the component. Usage 4 with index 1 gives 5,
    // the number of uv 0; uv 2 gives 5 + 2 = 7, past the last component 6; blend weights, usage 6,
    // share the number of uv 1.
    const Row rows[] = {
        {"position, colour, uv", {position, {4, 0, 0, 0, 4, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 5, 0, 0, 0, 0, 0}, end}, true},
        {"position, float4 normal, uv 1", {position, {3, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 5, 1, 0, 0, 0, 0}, end},
         true},
        {"no position", {{4, 0, 0, 0, 4, 0, 0, 0, 0, 0}, end, end, end}, false},
        {"two positions", {position, position, end, end}, false},
        {"normal and uv 0 ... as the same component", {position, {1, 0, 0, 0, 4, 1, 0, 0, 0, 0}, end, end}, false},
        {"uv 2 (component 7)", {position, {1, 0, 0, 0, 5, 2, 0, 0, 0, 0}, end, end}, false},
        {"blend weights", {position, {3, 0, 0, 0, 6, 0, 0, 0, 0, 0}, end, end}, false},
        {"blend indices", {position, {23, 0, 0, 0, 8, 0, 0, 0, 0, 0}, end, end}, false},
        {"float4 position", {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, end, end, end}, false},
        {"float4 colour", {position, {3, 0, 0, 0, 4, 0, 0, 0, 0, 0}, end, end}, false},
        {"float3 uv", {position, {2, 0, 0, 0, 5, 0, 0, 0, 0, 0}, end, end}, false},
        {"short2 normal", {position, {29, 0, 0, 0, 1, 0, 0, 0, 0, 0}, end, end}, false},
    };
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    // One builder takes the rows in turn, so a refused row is checked against the format kept from
    // the last accepted one.
    for (const Row& r : rows)
    {
        Gfx::kqVertexFormat* f = Gfx::kqVertexFormat::create(r.elements);
        ASSERT_NE(f, nullptr) << r.what;
        Gfx::kqVertexFormat* before = builder->_vertexFormat;
        EXPECT_EQ(builder->setVertexFormat(f, Gfx::kqDrawTriangleStrip) == Core::kSuccess, r.takes) << r.what;
        EXPECT_EQ(builder->_vertexFormat, r.takes ? f : before) << r.what << ": a refusal keeps the format";
        f->release();
    }
    EXPECT_EQ(builder->setVertexFormat(nullptr, Gfx::kqDrawTriangles), Core::kFailure);
    EXPECT_EQ(builder->setDefaultVertexFormat(Gfx::kqDrawTriangleStrip), Core::kSuccess);
    EXPECT_EQ(builder->_vertexLockTable->getCapacity(), 16u);
    builder->release();
}

TEST_F(ProcGeometry, BeginWithoutADeviceOrACountFails)
{
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    // A made-up non-null value, never followed: it shows that a failing begin() sets the caller's
    // pointer to null.
    Attrs::kqGeometryAttr* attr = reinterpret_cast<Attrs::kqGeometryAttr*>(uintptr_t(1));
    kqProcGeometryHelper w{};
    EXPECT_EQ(builder->begin(8, &attr, &w), Core::kFailure) << "no format";
    EXPECT_EQ(attr, nullptr);
    ASSERT_EQ(builder->setDefaultVertexFormat(Gfx::kqDrawTriangleStrip), Core::kSuccess);
    EXPECT_EQ(builder->begin(0, &attr, &w), Core::kFailure);
    EXPECT_EQ(builder->begin(-5, &attr, &w), Core::kFailure);
    // A format is set and the count is positive by now, so what is left to fail is the device.
    EXPECT_EQ(builder->begin(8, &attr, &w), Core::kFailure) << "no device here";
    EXPECT_EQ(attr, nullptr);
    builder->end(nullptr);
    Attrs::kqGeometryAttr* stranger = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    builder->end(stranger); // unknown: nothing unlocked
    EXPECT_EQ(builder->_vertexLockTable->getCount(), 0);
    stranger->release();
    // The pools change places at a frame advance.
    Attrs::kqGeometryAttrPool* first = builder->_geometryAttrPool0;
    kqProcGeometryBuilder::swapPools(builder);
    EXPECT_EQ(builder->_geometryAttrPool1, first);
    builder->release();
}

// Keys by their home slot in a 16-slot table (the hash of a fake address, never followed).
std::vector<Attrs::kqGeometryAttr*> keysWithHome(uint32_t home, int count, uintptr_t& next)
{
    std::vector<Attrs::kqGeometryAttr*> keys;
    // The caller's next moves on in the loop step, also after the last key is found, so a later
    // call starts past it and no key is given out twice.
    for (; int(keys.size()) < count; next += 16)
    {
        auto* k = reinterpret_cast<Attrs::kqGeometryAttr*>(next);
        if (kqGeometryAttrVertexLockHashTable::hash(k) % 16 == home)
            keys.push_back(k);
    }
    return keys;
}

TEST_F(ProcGeometry, RemovingFromTheLockTableKeepsWrappedFollowersFindable)
{
    kqGeometryAttrVertexLockHashTable* table = kqGeometryAttrVertexLockHashTable::instantiateFromPool(nullptr);
    ASSERT_EQ(table->activate(16), Core::kSuccess);
    // Growing the table would spread the keys over new slots and undo the crowding this test is
    // about.
    table->setAutoRehash(false);
    uintptr_t next = 0x10000;
    const std::vector<Attrs::kqGeometryAttr*> at14 = keysWithHome(14, 3, next), at15 = keysWithHome(15, 1, next),
                                              at0 = keysWithHome(0, 1, next);
    // Slots 14, 15, 0, 1, 2: the followers of slot 14 wrap round the end.
    const Attrs::kqGeometryAttr* order[5] = {at14[0], at14[1], at15[0], at14[2], at0[0]};
    // The order of insertion makes the layout. at14[0] takes its home 14, at14[1] moves on to 15,
    // at15[0] finds 15 taken and goes to 0, at14[2] ends in 1 and at0[0] in 2. The count i + 1
    // marks each lock so that it can be told from the others.
    for (int i = 0; i < 5; ++i)
    {
        Gfx::kqVertexLock lock;
        lock._vertexCount = uint32_t(i + 1);
        ASSERT_TRUE(table->insert(const_cast<Attrs::kqGeometryAttr*>(order[i]), lock));
    }
    Gfx::kqVertexLock found;
    EXPECT_FALSE(table->lookup(reinterpret_cast<Attrs::kqGeometryAttr*>(uintptr_t(0x8)), found));
    table->remove(reinterpret_cast<Attrs::kqGeometryAttr*>(uintptr_t(0x8))); // absent: nothing changes
    EXPECT_EQ(table->getCount(), 5);
    // This takes out the head of the chain. If slot 14 were just cleared, a lookup of at14[1]
    // would stop there and miss its key. Followers have to move up, but none to a place before its
    // own home: at0[0] may not go to slot 15.
    table->remove(at14[0]);
    EXPECT_EQ(table->getCount(), 4);
    for (int i = 1; i < 5; ++i)
    {
        ASSERT_TRUE(table->lookup(const_cast<Attrs::kqGeometryAttr*>(order[i]), found)) << "key " << i;
        // The mark shows that a lock has stayed with its key.
        EXPECT_EQ(found._vertexCount, uint32_t(i + 1));
    }
    EXPECT_FALSE(table->lookup(at14[0], found));
    // The emptied slot holds a cleared lock.
    int32_t empty = 0;
    for (uint32_t s = 0; s < table->getCapacity(); ++s)
        if (!table->isValid(s))
        {
            ++empty;
            EXPECT_EQ(table->valueAt(s)._data, nullptr);
            EXPECT_EQ(table->valueAt(s)._vertexCount, 0u);
            EXPECT_EQ(table->valueAt(s)._primitiveType, Gfx::kqDrawTriangles);
        }
    // 16 slots less the 4 keys that remain.
    EXPECT_EQ(empty, 12);
    table->release();
}

} // namespace
