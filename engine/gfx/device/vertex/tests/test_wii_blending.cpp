// The console skinning kernels: weights over reversed index bytes, normals by the rotation
// parts, and indices past the palette refused.
#include <cstring>

#include "engine/gfx/device/vertex/kqWiiBlending.h"
#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using ConsoleBlend = VertexTest;
constexpr uint8_t P = KQ_VERTEX_USAGE_POSITION, N = KQ_VERTEX_USAGE_NORMAL;
} // namespace

TEST_F(ConsoleBlend, WeightsTakeTheIndexBytesLastToFirst)
{
    const auto st = table({{KQ_VERTEX_TYPE_FLOAT3, P},
                           {KQ_VERTEX_TYPE_FLOAT3, N},
                           {KQ_VERTEX_TYPE_FLOAT4, KQ_VERTEX_USAGE_BLENDWEIGHTS},
                           {KQ_VERTEX_TYPE_UBYTE4, KQ_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 2}});
    const auto dt = table({{KQ_VERTEX_TYPE_FLOAT3, P}, {KQ_VERTEX_TYPE_FLOAT3, N}});
    kqVertexFormat* sf = kqVertexFormat::create(st.data());
    kqVertexFormat* df = kqVertexFormat::create(dt.data());
    kqVertexBuffer* sb = kqVertexBuffer::create(1, sf, kqDrawTriangles);
    kqVertexBuffer* db = kqVertexBuffer::create(1, df, kqDrawTriangles);
    // ASSERT_NE leaves the test at once, so a null buffer never reaches the lock calls below.
    ASSERT_NE(sb, nullptr);
    ASSERT_NE(db, nullptr);
    Math::kqMatrix44f palette[3] = {Math::kqMatrix44fIdentity, Math::kqMatrix44fIdentity, Math::kqMatrix44fIdentity};
    palette[1].setTranslation(Math::kqVec3f{10, 0, 0});
    // Bone 1 takes the position (1, 2, 3) to (11, 2, 3); bone 2, once its x is turned over, takes
    // it to (-1, 22, 3).
    palette[2].setTranslation(Math::kqVec3f{0, 20, 0});
    palette[2].m[0] = -1; // the normal's x turns over
    kqVertexLock s, d;
    ASSERT_EQ(sb->lock(s, kqVertexLock::kReadWrite), Core::kSuccess);
    ASSERT_EQ(db->lock(d, kqVertexLock::kWrite), Core::kSuccess);
    s.begin(P, 0).write({1, 2, 3, 1});
    s.begin(N, 0).write({1, 0, 0, 0});
    s.begin(KQ_VERTEX_USAGE_BLENDWEIGHTS, 0).write({0.25f, 0.75f, 0, 0});
    // Bytes 0 and 1 both name bone 0, the identity, so pairing weights with bytes first to last
    // would leave the position at (1, 2, 3) and fail the checks.
    const uint8_t bytes[4] = {0, 0, 2, 1}; // weight 0: byte 3 (bone 1), weight 1: byte 2 (bone 2)
    std::memcpy(s.begin(KQ_VERTEX_USAGE_BLENDINDICES, 0)._pointer, bytes, 4);
    ASSERT_EQ(kqDoubleBufferedBlenderWii::blend<BlenderP16N8W8I8>(d, s, palette, 3), Core::kSuccess);
    Math::kqVec4f p, n;
    d.begin(P, 0).read(p);
    d.begin(N, 0).read(n);
    EXPECT_FLOAT_EQ(p.x, 0.25f * 11 + 0.75f * -1);
    EXPECT_FLOAT_EQ(p.y, 0.25f * 2 + 0.75f * 22);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    // The sum is -0.5: the translations stay out of it, and the blended normal is not brought back
    // to unit length.
    EXPECT_FLOAT_EQ(n.x, 0.25f - 0.75f);
    // An index past the palette fails the blend.
    Reports reports;
    // The index bytes are unchanged and the array still has three matrices; only the count passed
    // drops to 2, so bones 0 and 1 remain valid and bone 2 does not.
    EXPECT_EQ(kqDoubleBufferedBlenderWii::blend<BlenderP32W32I8>(d, s, palette, 2), Core::kFailure);
    EXPECT_TRUE(reports.contains("bone 2 of a palette of 2"));
    db->unlock(d);
    sb->unlock(s);
    db->release();
    sb->release();
    df->release();
    sf->release();
}

} // namespace Vyx::Gfx::Test
