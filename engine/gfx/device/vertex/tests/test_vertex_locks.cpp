// Locks and element iterators: where begin and end point, walks over streams, empty walks
// for absent elements, and the release of buffer locks.
#include <cstring>

#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using Locks = VertexTest;
constexpr uint8_t P = KQ_VERTEX_USAGE_POSITION, C = KQ_VERTEX_USAGE_COLOR, T = KQ_VERTEX_USAGE_TEXCOORD;
} // namespace

TEST_F(Locks, BeginAndEndBracketAnElementOfEveryVertex)
{
    // Offsets are 0, 12 and 16 in a 24-byte vertex, so the colour of vertex i lies at 12 + 24 * i.
    const auto t = table({{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_UBYTE4N_COLOR, C}, {KQ_VERTEX_TYPE_FLOAT2, T}});
    kqVertexFormat* f = kqVertexFormat::create(t.data());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->_vertexSize, 24u);
    kqVertexBuffer* b = kqVertexBuffer::create(7, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock lock;
    ASSERT_EQ(b->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
    EXPECT_EQ(lock._vertexCount, 7u);
    EXPECT_EQ(lock._format, f);
    const kqVertexIterator begin = lock.begin(C, 0), end = lock.end(C, 0);
    EXPECT_EQ(begin._pointer, lock._data + 12);
    // The end is the colour slot of a vertex past the last, 12 + 168 = 180, and not the end of the
    // 168 data bytes. It must therefore come from the same usage and index as begin, and must not
    // be read or written.
    EXPECT_EQ(end._pointer, lock._data + 12 + 24 * 7);
    EXPECT_EQ(begin._stride, 24u);
    int steps = 0;
    for (kqVertexIterator it = begin; it != end; it.next(), ++steps)
        it.write({1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(steps, 7);
    // Byte 156 is the first colour byte of the last vertex; 1.0 was stored there as 255, which
    // shows the walk reached it.
    EXPECT_EQ(lock._data[12 + 24 * 6], 255);
    // An element the format lacks walks nothing.
    EXPECT_TRUE(lock.begin(KQ_VERTEX_USAGE_NORMAL, 0) == lock.end(KQ_VERTEX_USAGE_NORMAL, 0));
    // The format has texture coordinates with index 0 only, so the usage matches but the index
    // does not, and that too counts as absent.
    EXPECT_TRUE(lock.begin(T, 1) == lock.end(T, 1));
    b->unlock(lock);
    EXPECT_EQ(lock._data, nullptr);
    EXPECT_EQ(lock._format, nullptr);
    EXPECT_EQ(lock._lockingType, kqVertexLock::kWrite); // kept
    b->unlock(lock); // a second release does nothing
    // The block is free again: a second lock takes it at once.
    ASSERT_EQ(b->lock(lock, kqVertexLock::kRead), Core::kSuccess);
    b->unlock(lock);
    b->release();
    f->release();
}

TEST_F(Locks, AnElementOfALaterStreamStartsAfterTheAlignedEarlierStreams)
{
    // Strides 12 and 8, 5 vertices: stream 1 starts at 60.
    const auto t = table({{KQ_VERTEX_TYPE_FLOAT3, P, 0, 0}, {KQ_VERTEX_TYPE_FLOAT2, T, 0, 1}});
    kqVertexFormat* f = kqVertexFormat::create(t.data());
    ASSERT_NE(f, nullptr);
    kqVertexBuffer* b = kqVertexBuffer::create(5, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock lock;
    ASSERT_EQ(b->lock(lock, kqVertexLock::kReadWrite), Core::kSuccess);
    EXPECT_EQ(lock.begin(T, 0)._pointer, lock._data + 60);
    // Five texture coordinates of 8 bytes end at 60 + 40 = 100.
    EXPECT_EQ(lock.end(T, 0)._pointer, lock._data + 60 + 40);
    // Positions and texture coordinates walked in step.
    kqVertexIterator p = lock.begin(P, 0), pe = lock.end(P, 0), q = lock.begin(T, 0), qe = lock.end(T, 0);
    float k = 0;
    for (; p != pe && q != qe; p.next(), q.next(), k += 1)
    {
        p.write({k, k, k, 1});
        q.write({-k, k, 0, 1});
    }
    Math::kqVec4f v;
    lock.begin(T, 0).read(v);
    // The first vertex was written with k = 0, so x may come back as minus zero, which still
    // compares equal to 0.
    EXPECT_EQ(v.x, 0.0f);
    kqVertexIterator last = lock.begin(T, 0);
    // Four steps lead from vertex 0 to vertex 4, the last of five, where k was 4.
    for (int i = 0; i < 4; ++i)
        last.next();
    last.read(v);
    EXPECT_EQ(v.x, -4.0f);
    EXPECT_EQ(v.y, 4.0f);
    b->unlock(lock);
    b->release();
    f->release();
}

TEST_F(Locks, ABufferWithoutDataFailsWithANullAddress)
{
    const auto t = table({{KQ_VERTEX_TYPE_FLOAT3, P}});
    kqVertexFormat* f = kqVertexFormat::create(t.data());
    kqVertexBuffer* b = kqVertexBuffer::create(3, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    // Takes the data block out of the buffer, which leaves a buffer that knows its format and
    // count but has nothing to lock.
    Core::kqMemoryHandle taken = b->releaseData();
    EXPECT_FALSE(taken.isEmpty());
    kqVertexLock lock;
    EXPECT_EQ(b->lock(lock, kqVertexLock::kRead), Core::kFailure);
    EXPECT_EQ(lock._data, nullptr);
    // Begin and end agree even after a failed lock, so a loop over it does nothing, and unlocking
    // it afterwards is allowed.
    EXPECT_TRUE(lock.begin(P, 0) == lock.end(P, 0));
    b->unlock(lock);
    b->release();
    f->release();
}

TEST_F(Locks, IndexLocksDescribeRunsHeadersAndRestarts)
{
    kqIndexFormat* plain = kqIndexFormat::find("i16");
    ASSERT_NE(plain, nullptr);
    // The runs hold 4 + 5 + 6 = 15 indices of 2 bytes each, so the locked range is 30 bytes with
    // no header or restart between the runs.
    const uint32_t runs[3] = {4, 5, 6};
    kqIndexBuffer* b = kqIndexBuffer::createStreams(runs, 3, plain, kqDrawTriangleStrip, nullptr);
    ASSERT_NE(b, nullptr);
    kqIndexLock lock;
    ASSERT_EQ(b->lock(lock, kqIndexLock::kWrite), Core::kSuccess);
    EXPECT_EQ(lock._width, 2u);
    EXPECT_EQ(lock._current, lock._base);
    EXPECT_EQ(lock._end, lock._base + 30);
    EXPECT_EQ(lock._slotsPerVertex, 1u);
    EXPECT_EQ(lock._runCount, 3u);
    b->unlock(lock);
    EXPECT_EQ(lock._current, nullptr);
    EXPECT_EQ(lock._end, nullptr);
    // As with vertex locks, releasing an index lock twice does no harm.
    b->unlock(lock);
    b->release();
}

TEST_F(Locks, WiiDataIsWalkedRunByRunOverTheGapsAndEmptyRuns)
{
    // Position and colour, 16 bytes a vertex; runs of 3, 0, 2 (and a leading empty one)
    // lie one after another with 4 bytes after every run but the last.
    const auto t = table({{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_UBYTE4N_COLOR, C}});
    struct Case
    {
        std::vector<uint32_t> runs;
        std::vector<uint32_t> at; // each vertex's byte offset in the Wii layout
    };
    // In the first case run 0 fills bytes 0 to 48 and its gap ends at 52; the empty run adds a gap
    // of its own up to 56, where the last two vertices lie at 56 and 72. A leading empty run
    // likewise pushes the first vertex to 4.
    const Case cases[] = {
        {{3, 0, 2}, {0, 16, 32, 56, 72}},
        {{0, 2}, {4, 20}},
        {{2, 0}, {0, 16}},
        {{0, 0}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.runs.size() == 3 ? "3 0 2" : c.runs[0] ? "2 0" : c.runs[1] ? "0 2" : "0 0");
        kqVertexFormat* f = kqVertexFormat::create(t.data());
        ASSERT_NE(f, nullptr);
        kqVertexBuffer* b =
            kqVertexBuffer::createStreams(c.runs.data(), uint32_t(c.runs.size()), f, kqDrawTriangleStrip);
        ASSERT_NE(b, nullptr);
        kqVertexLock lock;
        ASSERT_EQ(b->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
        // Values start at 1, so a step into zeroed gap bytes would not pass for a vertex. They are
        // written before the conversion, while the runs still lie without gaps.
        float k = 1;
        for (kqVertexIterator it = lock.begin(P, 0), e = lock.end(P, 0); it != e; it.next(), k += 1)
            it.write({k, -k, 2 * k, 1});
        // The lock is given back before the conversion and taken anew after it, because the
        // vertices move and old addresses no longer fit.
        b->unlock(lock);
        ASSERT_EQ(b->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformWii)), Core::kSuccess);

        ASSERT_EQ(b->lock(lock, kqVertexLock::kRead), Core::kSuccess);
        const kqVertexIterator end = lock.end(C, 0);
        // Adds up the runs and gaps independently of the iterator. For 2, 0 this is 32 + 4 + 0 =
        // 36, so stepping off the last vertex must also cross the gap before the trailing empty
        // run, or it would miss the end.
        uint64_t last = 0;
        for (uint32_t r = 0; r < c.runs.size(); ++r)
            last += c.runs[r] * 16ull + (r + 1 < c.runs.size() ? 4 : 0);
        EXPECT_EQ(end._pointer, lock._data + last + 12);
        std::vector<uint32_t> seen;
        // The cap of 8 turns a walk that misses its end into a failed comparison instead of an
        // endless loop. Subtracting 12 takes the colour address back to the start of its vertex.
        for (kqVertexIterator it = lock.begin(C, 0); it != end && seen.size() < 8; it.next())
            seen.push_back(uint32_t(it._pointer - lock._data - 12));
        EXPECT_EQ(seen, c.at);
        // The values moved with the vertices.
        k = 1;
        for (kqVertexIterator it = lock.begin(P, 0), e = lock.end(P, 0); it != e; it.next(), k += 1)
        {
            Math::kqVec4f v;
            it.read(v);
            EXPECT_EQ(v.x, k);
            EXPECT_EQ(v.z, 2 * k);
        }
        // k grew by one for each vertex from 1, so this checks that the position walk also visited
        // exactly the expected number.
        EXPECT_EQ(k, float(c.at.size() + 1));
        // A lock that names no runs holds one run of its vertex count.
        kqVertexLock single = lock;
        single._runCounts = nullptr, single._runCount = 0, single._vertexCount = 2;
        EXPECT_EQ(single.end(P, 0)._pointer - single.begin(P, 0)._pointer, 32);
        int steps = 0;
        for (kqVertexIterator it = single.begin(P, 0), e = single.end(P, 0); it != e && steps < 4; it.next())
            ++steps;
        EXPECT_EQ(steps, 2);
        b->unlock(lock);
        b->release();
        f->release();
    }
}

} // namespace Vyx::Gfx::Test
