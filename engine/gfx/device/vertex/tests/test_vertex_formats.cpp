// Vertex formats: the layout rule (offsets, strides, streams, pack offsets), sizes and
// addresses, the default pack rule, the GL part's records and refusals, software-blended
// formats, and the checks of formats read from files.
#include <cmath>
#include <cstring>

#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using Formats = VertexTest;
// In the element rows below the fourth value is the stream and the fifth the pack type, so
// {KQ_VERTEX_TYPE_SHORT3, T, 0, 1, FX} is a fixed-point element in stream 1.
constexpr uint8_t P = KQ_VERTEX_USAGE_POSITION, C = KQ_VERTEX_USAGE_COLOR, T = KQ_VERTEX_USAGE_TEXCOORD,
                  N = KQ_VERTEX_USAGE_NORMAL, FX = KQ_VERTEX_PACKTYPE_FIXEDPOINT;

// The caller owns the returned format and must release it; each test checks it for null first. The
// table dies when this function returns, so the tests rely on create keeping its own copy of the
// elements.
kqVertexFormat* make(std::initializer_list<El> rows)
{
    const std::vector<kqVertexElement> t = table(rows);
    return kqVertexFormat::create(t.data());
}
} // namespace

TEST_F(Formats, TheLayoutAlignsEachElementToItsComponentSize)
{
    struct Row
    {
        std::vector<El> elements;
        std::vector<uint16_t> offsets;
        uint32_t vertexSize;
    };
    // Row three shows the padding: three shorts end at byte 6, the float moves up to 8 and the
    // vertex ends at 12. Row four shows that the end of a vertex is not padded: three shorts alone
    // stay 6 bytes.
    const Row rows[] = {
        {{{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_UBYTE4N_COLOR, C}, {KQ_VERTEX_TYPE_FLOAT2, T}}, {0, 12, 16}, 24},
        {{{KQ_VERTEX_TYPE_UBYTE4N_COLOR, C}, {KQ_VERTEX_TYPE_FLOAT3, P}}, {0, 4}, 16},
        {{{KQ_VERTEX_TYPE_SHORT3, P}, {KQ_VERTEX_TYPE_FLOAT1, T}}, {0, 8}, 12},
        {{{KQ_VERTEX_TYPE_SHORT3, P}}, {0}, 6},
    };
    for (const Row& row : rows)
    {
        std::vector<kqVertexElement> t;
        for (const El& r : row.elements)
        {
            // Value-initialised, so stream, usage index and pack type are 0 and each element lands
            // in stream 0 with no fixed-point packing.
            kqVertexElement e{};
            e._type = r.type, e._usage = r.usage;
            t.push_back(e);
        }
        // create receives a bare pointer without a count, so this marker is what tells it where
        // the table ends.
        t.push_back(kqVertexElement{KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        kqVertexFormat* f = kqVertexFormat::create(t.data());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->_vertexSize, row.vertexSize);
        // A format that keeps everything in stream 0 reports no streams rather than one, so code
        // that loops over getStreamCount alone would visit nothing here.
        EXPECT_EQ(f->getStreamCount(), 0u);
        ASSERT_EQ(f->getElementCount(), row.offsets.size());
        for (size_t i = 0; i < row.offsets.size(); ++i)
            EXPECT_EQ(f->getElements()[i]._offset, row.offsets[i]) << i;
        EXPECT_EQ(f->_elements._size, (row.offsets.size() + 1) * sizeof(kqVertexElement)); // end marker kept
        EXPECT_NE(f->_hashCode, 0u);
        f->release();
    }
}

TEST_F(Formats, StreamsLieOneAfterAnotherEachAtAnAlignedOffset)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P, 0, 0}, {KQ_VERTEX_TYPE_SHORT3, T, 0, 1}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->getStreamCount(), 2u);
    EXPECT_EQ(f->getStreamStride(0), 12u);
    EXPECT_EQ(f->getStreamStride(1), 6u);
    EXPECT_EQ(f->_vertexSize, 18u);
    // 10 vertices: stream 1 starts at 120; vertex 5 of it at 120 + 30.
    uint8_t data[256];
    // Just the address is worked out and the bytes are not read, so data can stay uninitialised.
    // Stream 0 takes 10 * 12 = 120 bytes, already a multiple of 4, and vertex 5 of stream 1 lies 5
    // * 6 = 30 further on.
    EXPECT_EQ(f->getElementAddress(&f->getElements()[1], 5, data, 10), data + 120 + 30);
    // 5 vertices: stream 0 takes 60 bytes, stream 1 30 rounded up to 32.
    const uint32_t five = 5;
    EXPECT_EQ(f->getDataSize(&five, 1, kqDrawTriangles), 60u + 32u);
    f->release();
}

TEST_F(Formats, FixedPointElementsGetPackOffsetsInTheOrderTheLayoutVisitsThem)
{
    // The table names the stream 1 element first on purpose. Pack words are handed out stream by
    // stream, not in table order, so the second row gets word 0 and the first row gets the word at
    // 4; two 4-byte words make 8.
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT3, T, 0, 1, FX}, {KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getElements()[1]._packDataOffset, 0); // stream 0 first
    EXPECT_EQ(f->getElements()[0]._packDataOffset, 4);
    EXPECT_EQ(f->getPackDataSize(), 8u);
    f->release();
}

TEST_F(Formats, DataSizesAreSixtyFourBitsWide)
{
    // 2^27 vertices of 64 bytes pass 32 bits; the size is exact, not wrapped.
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT4, P}, {KQ_VERTEX_TYPE_FLOAT4, N}, {KQ_VERTEX_TYPE_FLOAT4, C},
                              {KQ_VERTEX_TYPE_FLOAT4, T}});
    ASSERT_NE(f, nullptr);
    // Two runs of 2^27 vertices at 64 bytes give 2^28 * 2^6 = 2^34. A 32-bit product would wrap to
    // 0. No buffer of that size is allocated; just the sums are tested.
    const uint32_t runs[2] = {1u << 27, 1u << 27};
    EXPECT_EQ(f->getDataSize(runs, 2, kqDrawTriangles), uint64_t(1) << 34);
    // The same sum through the path for several streams: 16 + 16 bytes for 2^28 vertices is 2^33.
    // The base of stream 1 is the whole of stream 0, the vertex count times its stride of 16.
    kqVertexFormat* s = make({{KQ_VERTEX_TYPE_FLOAT4, P, 0, 0}, {KQ_VERTEX_TYPE_FLOAT4, T, 0, 1}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getDataSize(runs, 2, kqDrawTriangles), uint64_t(1) << 33);
    EXPECT_EQ(s->getStreamBase(1, 0xFFFFFFFFu), uint64_t(0xFFFFFFFFu) * 16);
    s->release();
    f->release();
}

TEST_F(Formats, TypesAndPrimitiveCounts)
{
    // In these calls the fifth argument is the component count and the sixth the bytes of each
    // component. Five components fit no type, and KQ_VERTEX_TYPE_MAX is the answer for that, so
    // callers must test for it before using the result as a type.
    EXPECT_EQ(kqVertexFormat::findVertexType(true, false, false, true, 3, 4), KQ_VERTEX_TYPE_FLOAT3);
    EXPECT_EQ(kqVertexFormat::findVertexType(true, true, true, true, 2, 2), KQ_VERTEX_TYPE_SHORT2N);
    EXPECT_EQ(kqVertexFormat::findVertexType(true, false, false, true, 5, 4), KQ_VERTEX_TYPE_MAX);
    // Vertices for 7 primitives, by draw value: one each, two each (14), one shared start (7 + 1),
    // three each (21), two shared starts (7 + 2) twice, and 0 for the last value.
    const uint32_t counts[] = {7, 14, 8, 21, 9, 9, 0};
    for (int32_t p = 0; p <= 6; ++p)
        EXPECT_EQ(kqVertexFormat::getVertexCountForPrimitives(7, KQ_GFX_DRAW(p)), counts[p]) << p;
}

TEST_F(Formats, TheDefaultPackRuleCountsTheIntegerBitsOfTheLargestMagnitude)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->setPlatform(zorva()), Core::kSuccess);
    const uint32_t three = 3;
    // Three vertices of 6 bytes plus one 4-byte pack word make 22 bytes. The vectors start zeroed,
    // so the word behind the source vertices reads as shift 0 without being written.
    std::vector<uint8_t> src(size_t(f->getDataSize(&three, 1, kqDrawTriangles) + 4)), dst(src.size());
    // Values within [-3, 5] stored with shift 0: m = 16 for positions, e = 5, s = 16 - 5 - 1.
    const int16_t v[9] = {-3, 0, 5, 1, 2, 3, 0, 0, 0};
    std::memcpy(src.data(), v, sizeof(v));
    EXPECT_EQ(f->calculateDefaultPackData(&f->getElements()[0], src.data(), dst.data(), f, &three, 1, kqDrawTriangles),
              10u);
    uint32_t word;
    // The word follows the 18 vertex bytes directly and so lies on no 4-byte boundary; it is
    // copied out instead of read through a uint32_t pointer. It must hold the same shift the call
    // returned.
    std::memcpy(&word, dst.data() + 18, 4);
    EXPECT_EQ(word, 10u);
    f->release();
}

TEST_F(Formats, TheGlPartRecordsTypesCountsAndUnpackMatrices)
{
    kqVertexFormat* f =
        make({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}, {KQ_VERTEX_TYPE_UBYTE4N_COLOR, C}, {KQ_VERTEX_TYPE_FLOAT2, T}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->setPlatform(zorva()), Core::kSuccess);
    EXPECT_EQ(int32_t(f->_platform), kqPlatformZorva);
    // One record for each element and none for the end marker, so records and elements share their
    // index.
    ASSERT_EQ(f->_platformData._size, 3 * sizeof(kqVertexElementZorva));
    const auto* r = static_cast<const kqVertexElementZorva*>(f->_platformData._block);
    // These are the OpenGL type constants: 0x1402 is GL_SHORT, 0x1401 GL_UNSIGNED_BYTE and 0x1406
    // GL_FLOAT. Each size is the component count, not a byte count.
    EXPECT_EQ(r[0]._type, 0x1402u);
    EXPECT_EQ(r[0]._size, 3u);
    EXPECT_EQ(r[1]._type, 0x1401u);
    EXPECT_EQ(r[1]._size, 4u);
    EXPECT_EQ(r[2]._type, 0x1406u);
    EXPECT_EQ(r[2]._size, 2u);
    const uint32_t one = 1;
    std::vector<uint8_t> data(size_t(f->getDataSize(&one, 1, kqDrawTriangles) + f->getPackDataSize()));
    // The one packed element has its word right behind the one vertex. It has to be filled before
    // setupBuffer, which turns the stored shift into the unpack matrix.
    uint8_t* word = f->getPackWordAddress(&f->getElements()[0], data.data(), &one, 1, kqDrawTriangles);
    ASSERT_EQ(word, data.data() + f->_vertexSize);
    const uint32_t ten = 10;
    std::memcpy(word, &ten, 4);
    // The parameter is a pointer to non-const, hence the cast; since the count is a const object,
    // this holds only while setupBuffer does not write through it.
    ASSERT_EQ(zorva()->setupBuffer(f, data.data(), const_cast<uint32_t*>(&one), 1, kqDrawTriangles), Core::kSuccess);
    ASSERT_NE(f->getPackMatrix(0), nullptr);
    // Shift 10 gives a scale of 2^-10 = 1/1024 on the diagonal, while m[15] stays 1 so that w is
    // not scaled.
    EXPECT_EQ(f->getPackMatrix(0)->m[0], 1.0f / 1024.0f);
    EXPECT_EQ(f->getPackMatrix(0)->m[10], 1.0f / 1024.0f);
    EXPECT_EQ(f->getPackMatrix(0)->m[15], 1.0f);
    EXPECT_EQ(f->getPackMatrix(1)->m[0], 1.0f); // not packed: identity
    f->release();
}

// A shift of 32 or more has no float scale (1 / 2^s would be 1/0): set-up refuses it and
// the element's matrix stays as it was.
TEST_F(Formats, APackShiftOfThirtyTwoOrMoreIsRefused)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, FX}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->setPlatform(zorva()), Core::kSuccess);
    const uint32_t one = 1;
    // A 6-byte vertex and a 4-byte word need 10 bytes; the 2 extra leave room for a word rounded
    // up to offset 8, which the check below shows does not happen.
    std::vector<uint8_t> data(6 + 2 + 4);
    uint8_t* word = f->getPackWordAddress(&f->getElements()[0], data.data(), &one, 1, kqDrawTriangles);
    ASSERT_EQ(word, data.data() + 6); // right after the vertex, on no 4-byte boundary
    for (uint32_t shift : {32u, 40u, 255u})
    {
        std::memcpy(word, &shift, 4);
        // A new collector for each shift, so a report from an earlier round cannot satisfy this
        // round's check.
        Reports reports;
        EXPECT_EQ(zorva()->setupBuffer(f, data.data(), const_cast<uint32_t*>(&one), 1, kqDrawTriangles),
                  Core::kFailure)
            << shift;
        EXPECT_TRUE(reports.contains("pack shift")) << shift;
        EXPECT_TRUE(std::isfinite(f->getPackMatrix(0)->m[0])) << shift;
        // No set-up has succeeded yet for this format, so the state that must survive is the
        // identity scale of 1.
        EXPECT_EQ(f->getPackMatrix(0)->m[0], 1.0f) << shift;
    }
    // The largest shift that is accepted. It also shows that earlier refusals leave the format
    // usable. A power of two is exact in a float, so 2^-31 can be compared for equality.
    const uint32_t shift31 = 31;
    std::memcpy(word, &shift31, 4);
    EXPECT_EQ(zorva()->setupBuffer(f, data.data(), const_cast<uint32_t*>(&one), 1, kqDrawTriangles), Core::kSuccess);
    EXPECT_EQ(f->getPackMatrix(0)->m[0], std::ldexp(1.0f, -31));
    f->release();
}

TEST_F(Formats, TheGlPartRefusesTypesWithoutAGlFormAndPackedNormals)
{
    Reports reports;
    // Both tables are good enough for create; the refusal comes later, from setPlatform. One has a
    // half-precision type, the other a fixed-point normal.
    for (auto rows : {std::initializer_list<El>{{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_HALF2, T}},
                      std::initializer_list<El>{{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_SHORT3, N, 0, 0, FX}}})
    {
        kqVertexFormat* f = make(rows);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->setPlatform(zorva()), Core::kFailure);
        // The old state stays: no part, no records.
        EXPECT_EQ(f->_platformFormat, nullptr);
        EXPECT_EQ(f->_platformData._block, nullptr);
        f->release();
    }
}

TEST_F(Formats, BlendElementsGiveASoftwareBlendedFormatWithoutThem)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P},
                              {KQ_VERTEX_TYPE_FLOAT4, KQ_VERTEX_USAGE_BLENDWEIGHTS},
                              {KQ_VERTEX_TYPE_UBYTE4, KQ_VERTEX_USAGE_BLENDINDICES}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->setPlatform(zorva()), Core::kSuccess);
    // Without the weights and indices just the position is left, so the vertex shrinks to 12
    // bytes. The test borrows this pointer and releases f alone.
    ASSERT_NE(f->_softwareBlendedFormat, nullptr);
    EXPECT_EQ(f->_softwareBlendedFormat->getElementCount(), 1u);
    EXPECT_EQ(f->_softwareBlendedFormat->getElements()[0]._usage, P);
    EXPECT_EQ(f->_softwareBlendedFormat->_vertexSize, 12u);
    EXPECT_EQ(f->_softwareBlendedFormat->_platformFormat, zorva());
    f->release();
}

TEST_F(Formats, TablesWithTypesWithoutAnEncodingAreRefused)
{
    Reports reports;
    for (uint8_t type : {uint8_t(52), uint8_t(200)})
    {
        // The table starts out sound and one type is overwritten, so the type is the sole reason
        // for the refusal. create returns null, which leaves nothing to release.
        std::vector<kqVertexElement> t = table({{KQ_VERTEX_TYPE_FLOAT3, P}});
        t[0]._type = type;
        EXPECT_EQ(kqVertexFormat::create(t.data()), nullptr) << int(type);
    }
}

// Formats read from files carry their layout; one that would make walks index the type
// table out of range or read past a vertex is emptied with a report.
TEST_F(Formats, AFormatReadFromAFileIsCheckedAndRefusedWhenItsLayoutIsBad)
{
    // Each case damages one property of a sound format. A null report means that the format must
    // pass untouched.
    struct Case
    {
        const char* name;
        void (*spoil)(kqVertexFormat* f);
        const char* report;
    };
    // The format being spoiled has strides 12 and 8, a vertex size of 20 and a single pack word at
    // 0. That is why offset 8 in stream 1 fails (8 + 8 passes 8), and why pack offset 4 lies past
    // the words.
    const Case cases[] = {
        {"sound", [](kqVertexFormat*) {}, nullptr},
        {"no end marker",
         [](kqVertexFormat* f) { f->getElements()[f->getElementCount()]._type = KQ_VERTEX_TYPE_FLOAT1; },
         "no end marker"},
        {"type 52", [](kqVertexFormat* f) { f->getElements()[1]._type = 52; }, "type 52"},
        {"type 250", [](kqVertexFormat* f) { f->getElements()[0]._type = 250; }, "type 250"},
        {"stream past the count", [](kqVertexFormat* f) { f->getElements()[1]._stream = 3; }, "stream 3"},
        {"offset past the stride", [](kqVertexFormat* f) { f->getElements()[1]._offset = 8; }, "passes its stride"},
        {"vertex size", [](kqVertexFormat* f) { f->_vertexSize = 64; }, "vertex size"},
        {"pack word past the words", [](kqVertexFormat* f) { f->getElements()[0]._packDataOffset = 4; },
         "pack word"},
        {"stride past 16-bit offsets",
         [](kqVertexFormat* f) {
             auto* streams = static_cast<kqVertexStream*>(f->_streams._block);
             // The vertex size is raised along with the stride, so the two still agree and the
             // stride check is the one that reports.
             streams[1]._stride = 0x80000000u, f->_vertexSize = 12 + 0x80000000u;
         },
         "stride"},
    };
    for (const Case& c : cases)
    {
        // A refused format is emptied, so each case needs one of its own.
        kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P, 0, 0, FX}, {KQ_VERTEX_TYPE_FLOAT2, T, 0, 1}});
        ASSERT_NE(f, nullptr);
        c.spoil(f);
        Reports reports;
        f->userInstantiate(true);
        if (!c.report)
        {
            EXPECT_EQ(f->getElementCount(), 2u) << c.name;
            EXPECT_EQ(reports.count(), 0u) << c.name;
        }
        else
        {
            EXPECT_TRUE(reports.contains(c.report)) << c.name;
            // Refusal clears the contents but not the object: the caller still holds a format with
            // no elements, no streams and size 0, and still has to release it.
            EXPECT_EQ(f->getElements(), nullptr) << c.name;
            EXPECT_EQ(f->_vertexSize, 0u) << c.name;
            EXPECT_EQ(f->getStreamCount(), 0u) << c.name;
        }
        f->release();
    }
}

TEST_F(Formats, AFormatReadFromAFileGetsItsPlatformPartAndHash)
{
    kqVertexFormat* f = make({{KQ_VERTEX_TYPE_FLOAT3, P}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->setPlatform(zorva()), Core::kSuccess);
    const uint32_t hash = f->_hashCode;
    // Puts the format in the state of one just read, with no platform part and no hash. The
    // reference is released before the pointer is cleared, or it would be lost.
    Core::kqReleaseObject(f->_platformFormat);
    f->_platformFormat = nullptr;
    f->_hashCode = 0;
    f->userInstantiate(true);
    EXPECT_EQ(f->_platformFormat, zorva());
    // The rebuilt hash must equal the one from create, so that a format that was read and one that
    // was built compare alike.
    EXPECT_EQ(f->_hashCode, hash);
    f->release();
}

} // namespace Vyx::Gfx::Test
