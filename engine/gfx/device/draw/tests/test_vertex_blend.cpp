// The default blender's arithmetic on small interleaved layouts: weighted palette products,
// copied and converted attributes, fixed-point shifts and the refusals of bad indices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/draw/kqVertexBlend.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;

namespace
{

// Codes for the type field of a vertex element. UNUSED marks the end of an element list.
enum : uint8_t
{
    FLOAT2 = 1,
    FLOAT3 = 2,
    FLOAT4 = 3,
    UBYTE4 = 23,
    SHORT4 = 30,
    SHORT2N = 33,
    UNUSED = 44,
};

// Fills the record by position. The record takes the pack offset before the pack type, the reverse
// of the parameter order here, so swapping either pair would mix the two up.
kqVertexElement el(uint8_t type, uint8_t count, uint8_t usage, uint16_t offset, uint8_t packType = 0,
                   uint8_t packOffset = 0)
{
    return kqVertexElement{type, 0, 0, count, usage, 0, packOffset, packType, offset, 0};
}
// The blender gets an element list as a bare pointer without a length, so each list has to finish
// with this entry.
const kqVertexElement kEnd{UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Source: position, normal, weights, indices, texcoord (52 bytes); destination: position,
// normal, texcoord in the given type (28 or 32 bytes).
struct SkinVertex
{
    float p[3], n[3], w[4];
    uint8_t i[4];
    float uv[2];
};
// The element offsets 0, 12, 24, 40 and 44 and the stride of 52 are written as literals in
// Fixture, so padding in SkinVertex would make them wrong.
static_assert(sizeof(SkinVertex) == 52);

// Owns the buffers of one blend call. The two sides hold raw pointers into the vectors, so call
// resize first, then sides, and don't copy the fixture afterwards.
struct Fixture
{
    std::vector<kqVertexElement> srcElements, dstElements;
    std::vector<SkinVertex> src;
    std::vector<uint8_t> dst;
    uint32_t dstSize = 0;
    kqBlendSide s, d;

    // indexCount sets the number of influences. The weights element stays at four floats whatever
    // the count.
    explicit Fixture(uint8_t indexCount, uint8_t dstTexType = FLOAT2, bool srcNormal = true)
    {
        srcElements = {el(FLOAT3, 3, kqUsagePosition, 0)};
        // Leaving the normal out drops only its element. The bytes stay in SkinVertex, so the
        // later offsets hold.
        if (srcNormal)
            srcElements.push_back(el(FLOAT3, 3, kqUsageNormal, 12));
        srcElements.push_back(el(FLOAT4, 4, kqUsageBlendWeights, 24));
        srcElements.push_back(el(UBYTE4, indexCount, kqUsageBlendIndices, 40));
        srcElements.push_back(el(FLOAT2, 2, kqUsageTexcoord, 44));
        srcElements.push_back(kEnd);
        // Texture coordinates start at byte 24: two floats end at 32, two shorts at 28.
        dstSize = dstTexType == FLOAT2 ? 32 : 28;
        dstElements = {el(FLOAT3, 3, kqUsagePosition, 0), el(FLOAT3, 3, kqUsageNormal, 12),
                       el(dstTexType, 2, kqUsageTexcoord, 24), kEnd};
    }
    void resize(uint32_t n)
    {
        src.assign(n, SkinVertex{});
        // The 0xAB fill lets a test tell bytes the blender never wrote from bytes it wrote as
        // zero.
        dst.assign(size_t(n) * dstSize, 0xAB);
    }
    void sides()
    {
        s = {srcElements.data(), reinterpret_cast<uint8_t*>(src.data()), uint32_t(src.size()), 52, nullptr, 0,
             nullptr};
        d = {dstElements.data(), dst.data(), uint32_t(src.size()), dstSize, nullptr, 0, nullptr};
    }
    // Floats 0 to 2 are the position and 3 to 5 the normal.
    const float* outPos(uint32_t v) const { return reinterpret_cast<const float*>(dst.data() + v * dstSize); }
};

// Matrix i translates by (i, 10i, 0), so a result shows which index was used; matrix 0 is the
// identity.
std::vector<kqMatrix44f> palette(uint32_t n)
{
    std::vector<kqMatrix44f> p(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        p[i].makeIdentity();
        p[i].setTranslation(Math::kqVec3f{float(i), float(10 * i), 0.0f});
    }
    return p;
}

class VertexBlend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override
    {
        // Also ends a capture that a test left running; after a test's own stop it is simply a
        // second call.
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
};

} // namespace

// Weights 3 and 4 are 9, so using them would push the result far off.
TEST_F(VertexBlend, TwoInfluencesWeighThePaletteProducts)
{
    Fixture f(2);
    f.resize(1);
    f.src[0] = SkinVertex{{1, 2, 3}, {0, 0, 1}, {0.25f, 0.75f, 9, 9}, {2, 5, 0, 0}, {0.5f, 0.25f}};
    f.sides();
    std::vector<kqMatrix44f> P = palette(6), N = palette(6);
    // Replaces the translation (5, 50, 0) as well: the expected x is 2 * 1, with no 5 in it.
    P[5].makeUniformScale(2.0f);
    ASSERT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), 6, N.data()), Core::kSuccess);
    // 0.25 (p + (2, 20, 0)) + 0.75 (2 p)
    const float* r = f.outPos(0);
    EXPECT_FLOAT_EQ(r[0], 0.25f * 3 + 0.75f * 2);
    EXPECT_FLOAT_EQ(r[1], 0.25f * 22 + 0.75f * 4);
    EXPECT_FLOAT_EQ(r[2], 0.25f * 3 + 0.75f * 6);
    // Same-type texture coordinates are copied as they are.
    const float* uv = reinterpret_cast<const float*>(f.dst.data() + 24);
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(uv[1], 0.25f);
}

// The weight 0.5 is applied as given, not normalised: (4, 8, -2) becomes (2, 4, -1). The unused
// indices are valid and their weights are 1, so summing all four would give x = 14 instead of an
// error.
TEST_F(VertexBlend, OneInfluenceUsesOnlyTheFirstWeight)
{
    Fixture f(1);
    f.resize(1);
    f.src[0] = SkinVertex{{4, 8, -2}, {0, 1, 0}, {0.5f, 1, 1, 1}, {0, 3, 3, 3}, {}};
    f.sides();
    std::vector<kqMatrix44f> P(4), N(4);
    for (auto& m : P)
        m.makeIdentity();
    for (auto& m : N)
        m.makeIdentity();
    ASSERT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), 4, N.data()), Core::kSuccess);
    const float* r = f.outPos(0);
    EXPECT_FLOAT_EQ(r[0], 2);
    EXPECT_FLOAT_EQ(r[1], 4);
    EXPECT_FLOAT_EQ(r[2], -1);
    // Weighting it would give 0.5.
    EXPECT_FLOAT_EQ(r[4], 1); // the normal through N[index 0], unweighted
}

TEST_F(VertexBlend, ASourceWithoutNormalLeavesTheDestinationNormal)
{
    Fixture f(1, FLOAT2, false);
    // Two vertices, so the check also covers the step from one destination vertex to the next.
    f.resize(2);
    f.sides();
    std::vector<kqMatrix44f> P = palette(1), N = palette(1);
    ASSERT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), 1, N.data()), Core::kSuccess);
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t b = 12; b < 24; ++b)
            EXPECT_EQ(f.dst[v * f.dstSize + b], 0xAB);
}

TEST_F(VertexBlend, ADifferentTexcoordTypeIsConverted)
{
    Fixture f(1, SHORT2N);
    f.resize(1);
    f.src[0] = SkinVertex{{}, {}, {1, 0, 0, 0}, {}, {0.5f, -1.0f}};
    f.sides();
    std::vector<kqMatrix44f> P = palette(1), N = palette(1);
    ASSERT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), 1, N.data()), Core::kSuccess);
    int16_t st[2];
    std::memcpy(st, f.dst.data() + 24, 4);
    // 0.5 * 32767 is 16383.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(st[0], 16384, 1);
    // -1 maps to -32767, not to the lowest short, -32768.
    EXPECT_EQ(st[1], -32767);
}

TEST_F(VertexBlend, AFixedPointPositionKeepsItsShift)
{
    // Source: SHORT4 position, fixed point, shift 8 in its pack word after the data.
    std::vector<kqVertexElement> se = {el(SHORT4, 4, kqUsagePosition, 0, kqPackTypeFixedPoint, 0),
                                       el(FLOAT4, 4, kqUsageBlendWeights, 8), el(UBYTE4, 1, kqUsageBlendIndices, 24),
                                       kEnd};
    std::vector<kqVertexElement> de = {el(SHORT4, 4, kqUsagePosition, 0, kqPackTypeFixedPoint, 0), kEnd};
    // Each buffer is one vertex followed by its four pack bytes, which the strides 28 and 8 leave
    // out.
    uint8_t src[28 + 4] = {}, dst[8 + 4] = {};
    int16_t pos[4] = {256, 512, -256, 256};
    float w[4] = {1, 0, 0, 0};
    std::memcpy(src, pos, 8);
    std::memcpy(src + 8, w, 16);
    src[28] = 8; // the pack word
    kqBlendSide s{se.data(), src, 1, 28, nullptr, 0, src + 28};
    kqBlendSide d{de.data(), dst, 1, 8, nullptr, 0, dst + 8};
    kqMatrix44f P;
    P.makeIdentity();
    P.setTranslation(Math::kqVec3f{1, 0, 0}); // one unit: 256 in the shifted values
    ASSERT_EQ(kqBlendVerticesDefault(d, s, &P, 1, &P), Core::kSuccess);
    int16_t out[4];
    std::memcpy(out, dst, 8);
    // The destination pack bytes start at zero, so the blender itself must have written the shift.
    EXPECT_EQ(dst[8], 8);
    // 256 at shift 8 is 1.0; adding one unit gives 2.0, stored as 512.
    EXPECT_EQ(out[0], 256 + 256);
    EXPECT_EQ(out[1], 512);
    EXPECT_EQ(out[2], -256);
}

// A bone index past the palette or more than four influences fail the blend rather than read
// past the palette or the weights.
TEST_F(VertexBlend, BadIndicesAndInfluenceCountsFail)
{
    // One refused call: the influence count, the last vertex's indices, the palette size passed
    // and a part of the expected report. Index 4 of 4 is the first one past the end.
    struct Case
    {
        uint8_t count;
        uint8_t indices[4];
        uint32_t paletteCount;
        const char* report;
    } cases[] = {
        {2, {0, 7, 0, 0}, 4, "uses blend matrix 7 of 4"},
        {1, {4, 0, 0, 0}, 4, "uses blend matrix 4 of 4"},
        {4, {0, 1, 2, 200}, 4, "uses blend matrix 200 of 4"},
        {5, {0, 0, 0, 0}, 4, "5 influences"},
        {1, {0, 0, 0, 0}, 0, "no blend matrices"},
    };
    for (const Case& c : cases)
    {
        Fixture f(c.count);
        // Only the last of three vertices gets the bad index, so checking just the first would
        // miss it.
        f.resize(3);
        f.src[2].i[0] = c.indices[0], f.src[2].i[1] = c.indices[1], f.src[2].i[2] = c.indices[2],
        f.src[2].i[3] = c.indices[3];
        if (c.count == 5)
            std::memcpy(f.src[0].i, c.indices, 4);
        f.sides();
        // Four matrices exist even where the count passed is 0, so the refusal has to come from
        // the count.
        std::vector<kqMatrix44f> P = palette(4), N = palette(4);
        Core::kqReportCapture::start();
        EXPECT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), c.paletteCount, N.data()), Core::kFailure)
            << c.report;
        Core::kqReportCapture::stop();
        // Must be an ASSERT, since the next check reads the first text.
        ASSERT_EQ(Core::kqReportCapture::texts().size(), 1u) << c.report;
        EXPECT_NE(Core::kqReportCapture::texts()[0].find(c.report), std::string::npos)
            << Core::kqReportCapture::texts()[0];
    }
}

TEST_F(VertexBlend, MissingElementsFailWithoutWriting)
{
    Fixture f(1);
    // Position and normal come first, so the weights are entry 2.
    f.srcElements.erase(f.srcElements.begin() + 2); // no weights
    f.resize(1);
    f.sides();
    std::vector<kqMatrix44f> P = palette(1);
    Core::kqReportCapture::start();
    EXPECT_EQ(kqBlendVerticesDefault(f.d, f.s, P.data(), 1, P.data()), Core::kFailure);
    Core::kqReportCapture::stop();
    // The refusal has to come before the first write, so the whole fill is still there.
    for (uint8_t b : f.dst)
        EXPECT_EQ(b, 0xAB);
}
