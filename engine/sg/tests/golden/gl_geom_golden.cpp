// Golden scenes of the geometry helpers: what the debug geometry buffer and the procedural
// geometry writer put in vertex buffers, kept beside this file as .kqx (VYX_GOLDEN_SCENES_WRITE=1
// writes them afresh; otherwise the stored one must be the one made), drawn by `kq scene --png`
// at 160x120 and compared with <scene>.png here within 2 per channel on all but 0.1 % of the
// pixels (VYX_GOLDEN_UPDATE=1 writes the PNGs instead; look at them before committing).
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/geometry/kqGeometryBuffer.h"
#include "engine/sg/geometry/kqProcGeometry.h"
#include "engine/sg/nodes/kqNode.h"
#include "platform/gfx/vxg.h"
#include "tools/kq/tests/support_kq.h"
#include "engine/sg/tests/golden/support_golden_kq.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;
using Math::kqMatrix44fIdentity;
using Math::kqVec3f;
using Math::kqVec4f;
namespace fs = std::filesystem;

namespace
{

const fs::path kHere = KQ_SG_GOLDEN_DIR;
constexpr int kW = 160, kH = 120;

// Objects the scene holds until it is written.
using Sg::Test::Held;

using Sg::Test::kSixtyDegrees;
using Sg::Test::perspective;

// A layer as the game's 3D ones: projection, an eye at z = 5 looking down -z, depth test on.
kqAttrSet* cameraLayer(Held& h)
{
    kqAttrSet* s = h.keep(kqAttrSet::instantiateFromPool(nullptr));
    s->_trigger = true;
    auto* p = h.keep(Attrs::kqProjectionMatrixAttr::instantiateFromPool(nullptr));
    p->_m = perspective(kSixtyDegrees, 4.0f / 3.0f, 1, 20);
    auto* v = h.keep(Attrs::kqModelViewMatrixAttr::instantiateFromPool(nullptr));
    v->_m = kqMatrix44fIdentity;
    v->_m.at(3, 2) = -5;
    auto* depth = h.keep(Attrs::kqDepthStateAttr::instantiateFromPool(nullptr));
    depth->_enabled = true;
    s->_attributes->append(p);
    s->_attributes->append(v);
    s->_attributes->append(depth);
    return s;
}

// A turn by angle about an axis, then a move.
kqMatrix44f turnAndMove(float angle, const kqVec3f& axis, const kqVec3f& to)
{
    kqMatrix44f m;
    m.makeAxisRotation(angle, axis);
    m.at(3, 0) = to.x, m.at(3, 1) = to.y, m.at(3, 2) = to.z;
    return m;
}

// The debug shapes of one frame into a buffer of each primitive type.
void debugShapes(kqGeometryBuffer* solid, kqGeometryBuffer* wire)
{
    const kqVec4f green{0.2f, 0.8f, 0.2f, 1}, blue{0.2f, 0.4f, 1, 1}, red{0.9f, 0.2f, 0.2f, 1};
    const kqVec4f yellow{1, 0.9f, 0.1f, 1}, white{1, 1, 1, 1}, cyan{0.1f, 0.9f, 0.9f, 1};
    const kqVec3f diagonal{0.57735026f, 0.57735026f, 0.57735026f};
    solid->addCube({0, 0, 0}, 0.5f, turnAndMove(0.6f, diagonal, {-1.9f, 0.8f, 0}), &green);
    solid->addCylinder({0, 0.2f, 0}, {0, 1.5f, 0}, 0.6f, 0.25f, 12,
                       turnAndMove(0.5f, {1, 0, 0}, {0, 0, 0}), &blue);
    solid->addSphere({1.9f, 0.8f, 0}, 0.6f, 6, kqMatrix44fIdentity, &red);
    wire->addMinMaxBox({-0.5f, -0.4f, -0.5f}, {0.5f, 0.4f, 0.5f}, turnAndMove(0.6f, diagonal, {-1.9f, -1.0f, 0}),
                       &yellow);
    kqVec3f fan[12];
    for (int i = 0; i < 6; ++i)
    {
        const float a = 0.5236f * float(i);
        fan[2 * i] = {0, -1.5f, 0};
        fan[2 * i + 1] = {0.9f * std::cos(a), -1.5f + 0.9f * std::sin(a), 0};
    }
    wire->addLines(fan, 12, &white);
    wire->addSphere({0, 0, 0}, 0.6f, 5, turnAndMove(1.2f, {1, 0, 0}, {1.9f, -1.0f, 0}), &cyan);
}

// A vertex buffer of room vertices in the writer's default layout (position, colour word,
// texture coordinate 0) with a writer on it; write, then drawn() wraps what was written.
class ProcWriter
{
public:
    ProcWriter(Held& h, Gfx::KQ_GFX_DRAW primitive, uint32_t room) : _held(h)
    {
        const kqVertexElement table[] = {{KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                         {KQ_VERTEX_TYPE_UBYTE4N_COLOR, 0, 0, 0, KQ_VERTEX_USAGE_COLOR, 0, 0, 0, 0, 0},
                                         {KQ_VERTEX_TYPE_FLOAT2, 0, 0, 0, KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
                                         {KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        kqVertexFormat* format = h.keep(kqVertexFormat::create(table));
        _buffer = h.keep(kqVertexBuffer::instantiateFromPool(nullptr));
        const uint64_t size = _buffer->configure(room, format, primitive);
        if (_buffer->allocateData(size) != Core::kSuccess || _buffer->lock(_lock, kqVertexLock::kWrite) != Core::kSuccess)
            ADD_FAILURE() << "no buffer to write";
        else
            std::fill(_lock._data, _lock._data + size, uint8_t(0));
        writer.setupPositionColorUv(_lock.begin(KQ_VERTEX_USAGE_POSITION, 0), _lock.begin(KQ_VERTEX_USAGE_COLOR, 0),
                                    _lock.begin(KQ_VERTEX_USAGE_TEXCOORD, 0), int32_t(room), primitive, false);
        writer.selectWriteFunc();
    }
    // A geometry node drawing the vertices written.
    kqGeometry* drawn()
    {
        _buffer->unlock(_lock);
        auto* a = _held.keep(Attrs::kqGeometryAttr::instantiateFromPool(nullptr));
        a->_primitiveCount = kqGetPrimitiveCount(uint32_t(writer._primNumVerts), 1, writer._primitiveType);
        a->setVertexBuffer(_buffer);
        kqGeometry* g = _held.keep(kqGeometry::instantiateFromPool(nullptr));
        g->appendAttr(a);
        return g;
    }
    kqProcGeometryHelper writer{};

private:
    Held& _held;
    kqVertexBuffer* _buffer = nullptr;
    kqVertexLock _lock;
};

// A corner of the procedural quads: a place and a colour word (bytes red, green, blue, alpha
// as the colour element stores them).
kqProcVertex corner(float x, float y, uint32_t rgba)
{
    kqProcVertex v{};
    v._position = {x, y, 0};
    const uint8_t bytes[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    std::memcpy(&v._color, bytes, 4);
    return v;
}

struct GeometryScene
{
    const char* name;
    std::function<kqNode*(Held&)> build;
};

const GeometryScene kScenes[] = {
    // Top row drawn as triangles with flat normals: a green cube turned about the diagonal, a
    // blue tube narrowing upwards tilted towards the eye, a red sphere of six bands. Bottom
    // row as lines: a yellow wire box turned the same way, a white fan of six lines and a
    // cyan wire sphere of five bands tilted to show its poles. The frame is the buffers'
    // second: the first ones were sized to their first shape and drew only that.
    {"debug_shapes",
     [](Held& h) -> kqNode*
     {
         kqGeometryBuffer* solid = h.keep(kqDebugGeometryBuffer::instantiateFromPool(nullptr));
         kqGeometryBuffer* wire = h.keep(kqDebugGeometryBuffer::instantiateFromPool(nullptr));
         solid->setDefaultVertexFormat(kqDrawTriangles);
         wire->setDefaultVertexFormat(kqDrawLines);
         debugShapes(solid, wire);
         solid->finish();
         wire->finish();
         debugShapes(solid, wire);
         kqAttrSet* layer = cameraLayer(h);
         layer->appendChild(solid->finish().get());
         layer->appendChild(wire->finish().get());
         return layer;
     }},
    // One triangle strip of separate pieces joined by stitch vertices (the joins are
    // degenerate and draw nothing): across the top a ribbon of eight quads rising and falling,
    // shaded from orange to violet quad by quad; under it three bars apart from each other,
    // red, green and blue, each brighter at its top edge. At the bottom, as a triangle list,
    // four yellow-to-cyan tiles of six vertices each with gaps between them.
    {"procedural_strips",
     [](Held& h) -> kqNode*
     {
         ProcWriter strip(h, kqDrawTriangleStrip, 64);
         for (int i = 0; i < 8; ++i)
         {
             const float x0 = -0.9f + 0.225f * float(i), x1 = x0 + 0.2f;
             const float y0 = 0.35f + 0.08f * float(i % 4), y1 = y0 + 0.3f;
             const uint32_t c = (0xFF000000u - 0x10000000u * uint32_t(i)) | 0x00600000u | (0x20u * uint32_t(i)) << 8 | 0xFF;
             strip.writer.beginStrip();
             strip.writer.addQuad(corner(x0, y0, c), corner(x1, y0, c), corner(x0, y1, c), corner(x1, y1, c));
         }
         const uint32_t bars[3][2] = {{0x800000FFu, 0xFF4040FFu}, {0x008000FFu, 0x40FF40FFu}, {0x000080FFu, 0x4040FFFFu}};
         for (int i = 0; i < 3; ++i)
         {
             const float x0 = -0.8f + 0.6f * float(i), x1 = x0 + 0.4f;
             strip.writer.beginStrip();
             strip.writer.addQuad(corner(x0, -0.3f, bars[i][0]), corner(x1, -0.3f, bars[i][0]),
                                  corner(x0, 0.2f, bars[i][1]), corner(x1, 0.2f, bars[i][1]));
         }
         ProcWriter tiles(h, kqDrawTriangles, 24);
         for (int i = 0; i < 4; ++i)
         {
             const float x0 = -0.85f + 0.45f * float(i), x1 = x0 + 0.35f;
             tiles.writer.addQuad(corner(x0, -0.9f, 0xFFFF00FFu), corner(x1, -0.9f, 0xFFFF00FFu),
                                  corner(x0, -0.5f, 0x00FFFFFFu), corner(x1, -0.5f, 0x00FFFFFFu));
         }
         kqAttrSet* layer = h.keep(kqAttrSet::instantiateFromPool(nullptr));
         layer->_trigger = true;
         layer->appendChild(strip.drawn());
         layer->appendChild(tiles.drawn());
         return layer;
     }},
};

// The scene as the engine's .kqx writer puts it.
std::string made(const GeometryScene& scene)
{
    return Sg::Test::madeText<Held>(scene);
}

class GeometryGolden : public Sg::Test::KqGoldenTest<GeometryScene>
{
protected:
    GeometryGolden() : KqGoldenTest("geom_golden", kHere, KQ_SG_GOLDEN_OUT) {}
    std::string render(const fs::path& scene, const char* name)
    {
        return renderScene(scene, name, Core::kqCoreBuiltInConfiguration(), kW, kH);
    }
};

TEST_P(GeometryGolden, DrawsAsItsPicture)
{
    const GeometryScene& scene = GetParam();
    const fs::path kqx = kHere / (std::string(scene.name) + ".kqx");
    ASSERT_NO_FATAL_FAILURE(Sg::Test::expectStoredScene(kqx, made(scene)));
    const std::string first = render(kqx, "first.png");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(render(kqx, "second.png"), first) << "a second run";
    expectLikePicture(scene.name, first);
}

INSTANTIATE_TEST_SUITE_P(Scenes, GeometryGolden, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<GeometryScene>& info) { return std::string(info.param.name); });

} // namespace
