// Vertex and index buffers: sizes (in 64 bits), block initialisation, conversion to another
// platform (a failure keeps the old data, a narrowing that loses bits is refused), byte
// order, and the checks of buffers read from files.
#include <cstring>

#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using Buffers = VertexTest;
constexpr uint8_t P = KQ_VERTEX_USAGE_POSITION, T = KQ_VERTEX_USAGE_TEXCOORD, W = KQ_VERTEX_USAGE_BLENDWEIGHTS,
                  FX = KQ_VERTEX_PACKTYPE_FIXEDPOINT;

kqVertexFormat* make(std::initializer_list<El> rows)
{
    const std::vector<kqVertexElement> t = table(rows);
    return kqVertexFormat::create(t.data());
}

std::vector<uint8_t> bytesOf(kqIndexBuffer* b)
{
    kqIndexLock l;
    if (b->lock(l, kqIndexLock::kRead) != Core::kSuccess)
        return {};
    std::vector<uint8_t> out(l._base, l._base + b->_data.getSize());
    b->unlock(l);
    return out;
}
std::vector<uint8_t> bytesOf(kqVertexBuffer* b)
{
    kqVertexLock l;
    if (b->lock(l, kqVertexLock::kRead) != Core::kSuccess)
        return {};
    std::vector<uint8_t> out(l._data, l._data + b->_data.getSize());
    b->unlock(l);
    return out;
}
kqIndexFormat* restartFormat()
{
    auto* f = kqIndexFormat::instantiateFromPool(nullptr);
    f->_indexType = KQ_INDEX_TYPE_INT16;
    f->_hasRestartIndices = true;
    return f;
}
} // namespace

TEST_F(Buffers, ABufferWithoutRunsHasOnlyItsPackWords)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}});
    auto* b = kqVertexBuffer::instantiateFromPool(nullptr);
    EXPECT_EQ(b->configureStreams(nullptr, 0, f, kqDrawTriangles), 4u);
    EXPECT_EQ(b->_vertexCount, 0u);
    EXPECT_EQ(b->getRunCount(), 0u);
    b->release();
    f->release();
}

TEST_F(Buffers, IndexBlocksHoldRunsRestartIndicesAndHeaders)
{
    const uint32_t runs[3] = {4, 5, 6};
    kqIndexFormat* i16 = kqIndexFormat::find("i16");
    ASSERT_NE(i16, nullptr);
    EXPECT_EQ(i16->getDataSize(runs, 3, nullptr), 32u);
    kqIndexFormat* restart = restartFormat();
    EXPECT_EQ(restart->getDataSize(runs, 3, nullptr), 36u);
    kqIndexBuffer* b = kqIndexBuffer::createStreams(runs, 3, restart, kqDrawTriangleStrip, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<uint8_t> bytes = bytesOf(b);
    ASSERT_EQ(bytes.size(), 36u);
    for (size_t i = 0; i < 18; ++i)
    {
        const uint16_t v = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        EXPECT_EQ(v, i == 4 || i == 10 ? 0xFFFF : 0) << i;
    }
    b->release();
    // No runs and restart indices: nothing between runs, no wrapped count.
    EXPECT_EQ(restart->getDataSize(nullptr, 0, nullptr), 0u);
    uint64_t end = 1, total = 1;
    restart->getDataExtent(8, nullptr, 0, nullptr, end, total);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(end, 8u);
    restart->release();
    // A console run starts with its header: zero, the strip command, the count big-endian.
    kqIndexFormat* wii = kqIndexFormat::find("i16_wii");
    ASSERT_NE(wii, nullptr);
    const auto vf = table({{KQ_VERTEX_TYPE_FLOAT3, P}});
    kqVertexFormat* pf = kqVertexFormat::create(vf.data());
    kqIndexBuffer* c = kqIndexBuffer::create(300, wii, kqDrawTriangleStrip, pf);
    ASSERT_NE(c, nullptr);
    const std::vector<uint8_t> head = bytesOf(c);
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(head[0], 0x00);
    EXPECT_EQ(head[1], 0x9F);
    EXPECT_EQ(head[2], 0x01);
    EXPECT_EQ(head[3], 0x2C);
    EXPECT_EQ(head.size() % 32, 0u);
    c->release();
    pf->release();
}

TEST_F(Buffers, IndexFormatsByNameWidthAndLargestIndex)
{
    EXPECT_EQ(kqIndexFormat::findForMaxIndex(254), kqIndexFormat::find("i8"));
    EXPECT_EQ(kqIndexFormat::findForMaxIndex(255), kqIndexFormat::find("i16"));
    EXPECT_EQ(kqIndexFormat::findForMaxIndex(65534), kqIndexFormat::find("i16"));
    EXPECT_EQ(kqIndexFormat::findForMaxIndex(65535), kqIndexFormat::find("i32"));
    EXPECT_EQ(kqIndexFormat::findWithFallback(4, kqPlatformWii), kqIndexFormat::find("i32_wii"));
    EXPECT_EQ(kqIndexFormat::findWithFallback(1, kqPlatformZorva), kqIndexFormat::find("i16_zorva"));
    EXPECT_EQ(kqIndexFormat::findWithFallback(2, kqPlatformPS2), nullptr);
    EXPECT_EQ(kqIndexFormat::find("i16_zorva")->_platform, kqPlatformZorva);
    EXPECT_EQ(kqIndexFormat::find("i8_wii")->_headerSize, 4u);
    int formats = 0;
    for (const char* name : {"i8", "i16", "i32", "i16_dx", "i32_dx", "i8_wii", "i16_wii", "i32_wii", "i16_zorva",
                             "i32_zorva", "i16_xenon", "i32_xenon", "i16_ps3", "i32_ps3", "i16_osx", "i32_osx"})
        formats += kqIndexFormat::find(name) != nullptr;
    EXPECT_EQ(formats, 16);
    for (const char* bad : {"i12", "i16_", "i16_nowhere", "x16", "i", "i16zorva"})
        EXPECT_EQ(kqIndexFormat::createFromName(bad), nullptr) << bad;
    EXPECT_EQ(kqIndexFormat::createFromName("I8_ZORVA"), nullptr); // names start with a small "i"
    kqIndexFormat* mixed = kqIndexFormat::createFromName("i8_ZoRvA"); // the platform in any case
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->_platform, kqPlatformZorva);
    EXPECT_EQ(mixed->getWidth(), 1u);
}

// Sizes are computed in 64 bits and a block larger than a memory reference can name is
// refused, instead of a wrapped 32-bit size making a small block that walks run past.
TEST_F(Buffers, SizesThatPassThirtyTwoBitsAreRefusedNotWrapped)
{
    kqIndexFormat* i32 = kqIndexFormat::find("i32");
    const uint32_t runs[2] = {0x40000000u, 0x40000000u};
    EXPECT_EQ(i32->getDataSize(runs, 2, nullptr), uint64_t(1) << 33);
    Reports reports;
    EXPECT_EQ(kqIndexBuffer::createStreams(runs, 2, i32, kqDrawTriangles, nullptr), nullptr);
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT4, P}});
    EXPECT_EQ(kqVertexBuffer::create(0x10000001u, f, kqDrawTriangles), nullptr); // 16 x (2^28 + 1) wraps to 16
    const uint32_t many[2] = {0xFFFFFFFFu, 2};
    auto* b = kqVertexBuffer::instantiateFromPool(nullptr);
    EXPECT_EQ(b->configureStreams(many, 2, f, kqDrawTriangles), ~uint64_t(0)); // more vertices than 32 bits count
    EXPECT_TRUE(reports.contains("refused"));
    b->release();
    f->release();
}

// A buffer without a format has no size for its vertices: none is made, as for index buffers.
TEST_F(Buffers, CreatingWithoutAFormatMakesNoBuffer)
{
    Reports reports;
    const uint32_t runs[2] = {3, 4};
    EXPECT_EQ(kqVertexBuffer::create(3, nullptr, kqDrawTriangles), nullptr);
    EXPECT_EQ(kqVertexBuffer::createStreams(runs, 2, nullptr, kqDrawTriangleStrip), nullptr);
    EXPECT_TRUE(reports.contains("no vertex format"));
    EXPECT_EQ(kqIndexBuffer::create(3, nullptr, kqDrawTriangles, nullptr), nullptr);
}

TEST_F(Buffers, ConversionToAnotherPartCopiesEveryElement)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_FLOAT2, T}});
    kqVertexBuffer* b = kqVertexBuffer::create(4, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock l;
    ASSERT_EQ(b->lock(l, kqVertexLock::kWrite), Core::kSuccess);
    float k = 1;
    for (kqVertexIterator it = l.begin(P, 0), end = l.end(P, 0); it != end; it.next(), k += 1)
        it.write({k, -k, 2 * k, 1});
    b->unlock(l);
    ASSERT_EQ(b->convertToPlatform(zorva()), Core::kSuccess);
    EXPECT_NE(b->_format, f);
    EXPECT_EQ(b->_format->_platformFormat, zorva());
    EXPECT_EQ(f->_platformFormat, nullptr); // the shared format is left alone
    ASSERT_EQ(b->lock(l, kqVertexLock::kRead), Core::kSuccess);
    Math::kqVec4f v;
    kqVertexIterator it = l.begin(P, 0);
    it.next(), it.next();
    it.read(v);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, -3.0f);
    EXPECT_EQ(v.z, 6.0f);
    b->unlock(l);
    kqVertexFormat* now = b->_format;
    EXPECT_EQ(b->convertToPlatform(zorva()), Core::kSuccess); // already there: nothing copied
    EXPECT_EQ(b->_format, now);
    b->release();
    f->release();
}

// A repack that fails part-way gave the buffer the new format and a part-filled block; the
// buffer now keeps its old format and data.
TEST_F(Buffers, AFailedConversionKeepsTheOldFormatAndData)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}, {KQ_VERTEX_TYPE_FLOAT2, T}});
    kqVertexBuffer* b = kqVertexBuffer::create(3, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock l;
    ASSERT_EQ(b->lock(l, kqVertexLock::kWrite), Core::kSuccess);
    for (kqVertexIterator it = l.begin(T, 0), end = l.end(T, 0); it != end; it.next())
        it.write({0.25f, 0.5f, 0, 1});
    uint8_t* word = f->getPackWordAddress(f->findElement(P, 0), l._data, l._runCounts, l._runCount, kqDrawTriangles);
    ASSERT_NE(word, nullptr);
    const uint32_t forty = 40; // no float scale
    std::memcpy(word, &forty, 4);
    b->unlock(l);
    const std::vector<uint8_t> before = bytesOf(b);
    Reports reports;
    EXPECT_EQ(b->convertToPlatform(zorva()), Core::kFailure);
    EXPECT_EQ(b->_format, f);
    EXPECT_EQ(bytesOf(b), before);
    EXPECT_TRUE(reports.contains("keeps its data"));
    b->release();
    f->release();
}

TEST_F(Buffers, NormalisedWeightsAreMadeToAddUpToFullScale)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_USHORT4N, W, 0, 0, 0, 4}});
    kqVertexBuffer* b = kqVertexBuffer::create(1, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock l;
    ASSERT_EQ(b->lock(l, kqVertexLock::kWrite), Core::kSuccess);
    const uint16_t w[4] = {0x3FFF, 0x3FFF, 0x4000, 0x4000}; // sum 0xFFFE
    std::memcpy(l.begin(W, 0)._pointer, w, 8);
    b->unlock(l);
    kqVertexFormatPlatform* dx = kqGetDefaultVertexFormatPlatform(kqPlatformDX);
    ASSERT_NE(dx, nullptr);
    ASSERT_EQ(b->convertToPlatform(dx), Core::kSuccess);
    ASSERT_EQ(b->lock(l, kqVertexLock::kRead), Core::kSuccess);
    uint16_t after[4];
    std::memcpy(after, l.begin(W, 0)._pointer, 8);
    b->unlock(l);
    EXPECT_EQ(after[0], 0x3FFF);
    EXPECT_EQ(after[1], 0x3FFF);
    EXPECT_EQ(after[2], 0x4001); // the first of the largest takes the difference
    EXPECT_EQ(after[3], 0x4000);
    b->release();
    f->release();
}

// Only 16-bit indices exist for the target: 32-bit ones keep their low 16 bits, which is
// refused when an index needs more, and done when every index fits.
TEST_F(Buffers, AnIndexNarrowingThatLosesBitsIsRefused)
{
    kqIndexFormat::releaseAll();
    ASSERT_NE(kqIndexFormat::createFromName("i32"), nullptr);
    ASSERT_NE(kqIndexFormat::createFromName("i16_zorva"), nullptr);
    for (uint32_t largest : {70000u, 500u})
    {
        kqIndexBuffer* b = kqIndexBuffer::create(3, kqIndexFormat::find("i32"), kqDrawTriangles, nullptr);
        ASSERT_NE(b, nullptr);
        kqIndexLock l;
        ASSERT_EQ(b->lock(l, kqIndexLock::kWrite), Core::kSuccess);
        l.write(l._base, 1), l.write(l._base + 4, largest), l.write(l._base + 8, 2);
        b->unlock(l);
        Reports reports;
        const kqResult r = b->convertToPlatform(kqPlatformZorva);
        if (largest > 0xFFFF)
        {
            EXPECT_EQ(r, Core::kFailure);
            EXPECT_EQ(b->_format, kqIndexFormat::find("i32"));
            EXPECT_TRUE(reports.contains("does not fit"));
        }
        else
        {
            ASSERT_EQ(r, Core::kSuccess);
            EXPECT_EQ(b->_format, kqIndexFormat::find("i16_zorva"));
            ASSERT_EQ(b->lock(l, kqIndexLock::kRead), Core::kSuccess);
            EXPECT_EQ(l.read(l._base + 2), largest);
            b->unlock(l);
        }
        b->release();
    }
}

TEST_F(Buffers, StoredBigEndianDataIsReversedOnReadAndWrittenBackAsStored)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT2, P}, {KQ_VERTEX_TYPE_UBYTE4, T}});
    ASSERT_EQ(f->setPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformXenon)), Core::kSuccess);
    kqVertexBuffer* b = kqVertexBuffer::create(2, f, kqDrawTriangles);
    ASSERT_NE(b, nullptr);
    kqVertexLock l;
    ASSERT_EQ(b->lock(l, kqVertexLock::kWrite), Core::kSuccess);
    const uint8_t stored[16] = {0x01, 0x02, 0x03, 0x04, 10, 20, 30, 40, 0x05, 0x06, 0x07, 0x08, 1, 2, 3, 4};
    ASSERT_EQ(f->_vertexSize, 8u);
    std::memcpy(l._data, stored, 16);
    b->unlock(l);
    b->finishRead();
    std::vector<uint8_t> loaded = bytesOf(b);
    const uint8_t expect[16] = {0x02, 0x01, 0x04, 0x03, 40, 30, 20, 10, 0x06, 0x05, 0x08, 0x07, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(loaded.data(), expect, 16), 0);
    b->prepareWrite();
    EXPECT_EQ(std::memcmp(bytesOf(b).data(), stored, 16), 0);
    b->finishWrite();
    EXPECT_EQ(std::memcmp(bytesOf(b).data(), expect, 16), 0);
    b->release();
    f->release();
}

// Buffers read from files carry counts, runs and a block separately: one whose block
// cannot hold what its runs describe, or whose runs do not sum to its count, loses its
// block with a report, so no lock walks past it.
TEST_F(Buffers, ABufferReadFromAFileIsRefusedWhenItsRunsOrBlockDisagree)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P}});
    struct Case
    {
        const char* name;
        void (*spoil)(kqVertexBuffer* b);
        const char* report;
    };
    const Case cases[] = {
        {"sound", [](kqVertexBuffer*) {}, nullptr},
        {"count", [](kqVertexBuffer* b) { b->_vertexCount = 8; }, "not its vertex count"},
        {"block", [](kqVertexBuffer* b) { b->getRunCounts()[0] = 9, b->_vertexCount = 9; }, "cannot hold"},
        {"huge runs",
         [](kqVertexBuffer* b) { b->getRunCounts()[0] = 0x80000000u, b->_vertexCount = 0x80000000u; },
         "cannot hold"},
    };
    for (const Case& c : cases)
    {
        kqVertexBuffer* b = kqVertexBuffer::create(7, f, kqDrawTriangles);
        ASSERT_NE(b, nullptr);
        c.spoil(b);
        Reports reports;
        b->finishRead();
        kqVertexLock l;
        EXPECT_EQ(b->lock(l, kqVertexLock::kRead), c.report ? Core::kFailure : Core::kSuccess) << c.name;
        b->unlock(l);
        if (c.report)
        {
            EXPECT_TRUE(reports.contains(c.report)) << c.name;
        }
        b->release();
    }
    f->release();
}

TEST_F(Buffers, AnIndexBufferReadFromAFileIsCheckedAgainstItsRunsBlockAndVertexCount)
{
    kqIndexFormat* i16 = kqIndexFormat::find("i16");
    kqIndexBuffer* b = kqIndexBuffer::create(6, i16, kqDrawTriangles, nullptr);
    ASSERT_NE(b, nullptr);
    kqIndexLock l;
    ASSERT_EQ(b->lock(l, kqIndexLock::kWrite), Core::kSuccess);
    for (uint32_t i = 0; i < 6; ++i)
        l.write(l._base + 2 * i, i == 4 ? 9 : i);
    b->unlock(l);
    Reports reports;
    const uint32_t ten = 10, nine = 9;
    EXPECT_EQ(b->check("here", &ten), Core::kSuccess);
    EXPECT_EQ(b->check("here", &nine), Core::kFailure);
    EXPECT_TRUE(reports.contains("index 4 is not below the vertex count 9"));
    b->getRunCounts()[0] = 40, b->_indexCount = 40;
    b->finishRead();
    EXPECT_TRUE(reports.contains("cannot hold"));
    EXPECT_EQ(b->lock(l, kqIndexLock::kRead), Core::kFailure);
    b->release();
}

} // namespace Vyx::Gfx::Test

namespace Vyx::Gfx::Test
{

// The shared index formats belong to the Core session that made them: its shut-down lets
// them go, and the next session makes its own.
TEST_F(Buffers, TheIndexFormatsLeaveWithTheCoreThatMadeThem)
{
    ASSERT_NE(kqIndexFormat::find("i16"), nullptr);
    Core::kqCoreUnregister();
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqVertexFormat::getClassMetaSafe();
    ASSERT_EQ(kqIndexFormat::createAll(), Core::kSuccess);
    kqIndexFormat* i16 = kqIndexFormat::find("i16");
    ASSERT_NE(i16, nullptr);
    EXPECT_EQ(i16->getWidth(), 2u);
}

} // namespace Vyx::Gfx::Test
