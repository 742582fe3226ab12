// Golden scenes of the scene graph: each graph is made here with the engine's writers and
// kept beside this file as .kqx (VYX_GOLDEN_SCENES_WRITE=1 writes them afresh; otherwise the
// stored one must be the one made), then drawn by `kq scene --png` at 160x120 and compared
// with <scene>.png here within 2 per channel on all but 0.1 % of the pixels
// (VYX_GOLDEN_UPDATE=1 writes the PNGs instead; look at them before committing). Two runs,
// and one with unrelated allocations in between, write the same PNG bytes and print the
// same display list.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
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
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/transform/kqTransform.h"
#include "platform/gfx/vxg.h"
#include "tools/kq/kqSceneModes.h"
#include "tools/kq/kqSceneRender.h"
#include "tools/kq/tests/support_kq.h"
#include "engine/sg/tests/golden/support_golden_kq.h"
// The selector, billboard and light nodes of the node scenes (gl_sg_golden_nodes.inc).
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqProjectiveShadow.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
namespace fs = std::filesystem;

namespace
{

const fs::path kHere = KQ_SG_GOLDEN_DIR;
constexpr int kW = 160, kH = 120;

const kqVertexElement kPositionColour[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},  // FLOAT3 position
                                           {3, 0, 0, 4, 4, 0, 0, 0, 0, 0},  // FLOAT4 colour
                                           {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
const kqVertexElement kPositionTexture[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},  // FLOAT3 position
                                            {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},  // FLOAT2 texture coordinates
                                            {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

struct Rgba
{
    float r, g, b, a;
};

// Builds the graphs; every object it makes is released with it.
class Maker : public Sg::Test::Held
{
public:
    template <class T> T* attr() { return keep(T::instantiateFromPool(nullptr)); }

    // A layer: depth test on.
    kqAttrSet* layer(std::initializer_list<kqNode*> children)
    {
        auto* depth = attr<kqDepthStateAttr>();
        depth->_enabled = true;
        return set({depth}, children);
    }
    // A 3D layer as the game's are: its projection, then its model-view (the camera's view),
    // then depth test on.
    kqAttrSet* cameraLayer(const Math::kqMatrix44f& projection, const Math::kqMatrix44f& view,
                           std::initializer_list<kqNode*> children)
    {
        auto* p = attr<kqProjectionMatrixAttr>();
        p->_m = projection;
        auto* v = attr<kqModelViewMatrixAttr>();
        v->_m = view;
        auto* depth = attr<kqDepthStateAttr>();
        depth->_enabled = true;
        return set({p, v, depth}, children);
    }
    // Names a drawable, so tests can find it in a display list.
    kqGeometryAttr* named(const char* name, kqGeometryAttr* g)
    {
        _names.emplace_back(g, name);
        return g;
    }
    std::string nameOf(const kqAttr* a) const
    {
        for (const auto& [g, name] : _names)
            if (g == a)
                return name;
        return "?";
    }
    kqAttrSet* set(std::initializer_list<kqAttr*> attrs, std::initializer_list<kqNode*> children,
                   bool override = false)
    {
        kqAttrSet* s = override ? keep(static_cast<kqAttrSet*>(kqOverrideAttrSet::instantiateFromPool(nullptr)))
                                : keep(kqAttrSet::instantiateFromPool(nullptr));
        s->_trigger = true;
        for (kqAttr* a : attrs)
            s->_attributes->append(a);
        for (kqNode* c : children)
            s->appendChild(c);
        return s;
    }
    // A geometry node over drawables; with a box, culled by it.
    kqGeometry* geometry(std::vector<kqGeometryAttr*> drawables, const Math::kqVec3f* box = nullptr)
    {
        kqGeometry* g = keep(kqGeometry::instantiateFromPool(nullptr));
        for (kqGeometryAttr* d : drawables)
            g->_attributes->append(d);
        g->_trigger = true;
        if (box)
        {
            Math::kqAABox* b = Math::kqAABox::instantiateFromPool(nullptr);
            b->_min = box[0];
            b->_max = box[1];
            g->_bound = b;
        }
        return g;
    }
    // A quad at depth z (eye space) as a four-vertex strip of one colour.
    kqGeometryAttr* quad(float x0, float y0, float x1, float y1, float z, Rgba c)
    {
        const Math::kqVec3f corners[4] = {{x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z}};
        return strip(corners, c);
    }
    // Four corners as a strip of one colour (front facing when they run counter-clockwise
    // as drawn: first, second, fourth).
    kqGeometryAttr* strip(const Math::kqVec3f (&corners)[4], Rgba c)
    {
        if (!_format)
            _format = keep(kqVertexFormat::create(kPositionColour));
        const uint32_t runs[] = {4};
        kqVertexBuffer* b = keep(kqVertexBuffer::createStreams(runs, 1, _format, kqDrawTriangleStrip));
        kqVertexLock lock;
        if (b->lock(lock, kqVertexLock::kWrite) == Core::kSuccess)
        {
            kqVertexIterator p = lock.begin(0, 0), k = lock.begin(4, 0);
            for (const Math::kqVec3f& v : corners)
            {
                p.write(Math::kqVec4f{v.x, v.y, v.z, 1});
                k.write(Math::kqVec4f{c.r, c.g, c.b, c.a});
                p.next(), k.next();
            }
            b->unlock(lock);
        }
        kqGeometryAttr* g = attr<kqGeometryAttr>();
        g->setBuffers(b, nullptr);
        return g;
    }
    // A quad at depth z with texture coordinates u0..u1 across and v0..v1 up.
    kqGeometryAttr* texturedQuad(float x0, float y0, float x1, float y1, float z, float u0, float v0, float u1,
                                 float v1)
    {
        if (!_texturedFormat)
            _texturedFormat = keep(kqVertexFormat::create(kPositionTexture));
        const uint32_t runs[] = {4};
        kqVertexBuffer* b = keep(kqVertexBuffer::createStreams(runs, 1, _texturedFormat, kqDrawTriangleStrip));
        kqVertexLock lock;
        if (b->lock(lock, kqVertexLock::kWrite) == Core::kSuccess)
        {
            kqVertexIterator p = lock.begin(0, 0), t = lock.begin(5, 0);
            const float v[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
            for (const auto& e : v)
            {
                p.write(Math::kqVec4f{e[0], e[1], z, 1});
                t.write(Math::kqVec4f{e[2], e[3], 0, 0});
                p.next(), t.next();
            }
            b->unlock(lock);
        }
        kqGeometryAttr* g = attr<kqGeometryAttr>();
        g->setBuffers(b, nullptr);
        return g;
    }
    // An r8g8b8a8 texture of w x h pixels (bytes red, green, blue, alpha; rows bottom first),
    // sampled nearest and repeated.
    kqTextureAttr2* texture(uint16_t w, uint16_t h, const std::vector<uint32_t>& rgba)
    {
        kqImage2* image = keep(kqImage2::instantiateFromPool(nullptr));
        if (image->configure(w, h, 1, 1, 1, kqMetaImage::findByName("r8g8b8a8")) != 0 &&
            image->allocatePixelData(uint64_t(w) * h * 4) == Core::kSuccess)
        {
            kqImageLevel begin{}, end{};
            if (image->lock(&begin, &end, true) == Core::kSuccess)
            {
                uint8_t* d = begin.getLevelData();
                for (uint32_t c : rgba)
                    *d++ = uint8_t(c >> 24), *d++ = uint8_t(c >> 16), *d++ = uint8_t(c >> 8), *d++ = uint8_t(c);
                image->unlock();
            }
        }
        auto* t = attr<kqTextureAttr2>();
        t->setImage(image);
        return t;
    }
    // Binds t on unit 0.
    kqTextureBindAttr2* bind(kqTextureAttr2* t)
    {
        auto* b = attr<kqTextureBindAttr2>();
        b->_unitID = 0;
        b->_cachedUnitID = 0;
        b->_texture = t;
        t->addRef();
        return b;
    }
    kqTextureStateAttr* textureOn()
    {
        auto* s = attr<kqTextureStateAttr>();
        s->_enabled = true;
        s->_unitID = 0;
        s->_cachedUnitID = 0;
        return s;
    }
    kqTextureMatrixStateAttr* textureMatrixOn()
    {
        auto* s = attr<kqTextureMatrixStateAttr>();
        s->_enabled = true;
        s->_unitID = 0;
        s->_cachedUnitID = 0;
        return s;
    }
    // A transform node over children: its matrix feeds the model-view chain, or with
    // target TEXTURE_MATRIX_0 the texture matrix of unit 0.
    kqTransform* transform(const Math::kqMatrix44f& m, std::initializer_list<kqNode*> children,
                           int32_t target = MODEL_VIEW_MATRIX)
    {
        kqTransform* t = keep(kqTransform::instantiateFromPool(nullptr));
        t->_m = m;
        t->_target = target;
        for (kqNode* c : children)
            t->appendChild(c);
        return t;
    }
    kqBlendStateAttr* blend(bool on)
    {
        auto* b = attr<kqBlendStateAttr>();
        b->_enabled = on;
        return b;
    }
    kqBlendFunctionAttr* alphaBlend() { return attr<kqBlendFunctionAttr>(); } // source alpha, 1 - source alpha

private:
    std::vector<std::pair<const kqAttr*, std::string>> _names;
    kqVertexFormat* _format = nullptr;
    kqVertexFormat* _texturedFormat = nullptr;
};

Math::kqMatrix44f matrix(float sx, float sy, float tx, float ty, float angle = 0)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // Row vectors: rows 0 and 1 are the images of x and y, row 3 the translation.
    m.at(0, 0) = sx * c, m.at(0, 1) = sx * s;
    m.at(1, 0) = -sy * s, m.at(1, 1) = sy * c;
    m.at(3, 0) = tx, m.at(3, 1) = ty;
    return m;
}

using Sg::Test::kSixtyDegrees;
using Sg::Test::perspective;

// The view of an eye at (0, 0, z) looking down -z.
Math::kqMatrix44f eyeAt(float z)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.at(3, 2) = -z;
    return m;
}

// A 4x4 checker of two colours.
std::vector<uint32_t> checker(uint32_t a, uint32_t b)
{
    std::vector<uint32_t> p;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.push_back(((x + y) & 1) ? b : a);
    return p;
}

const Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

struct GoldenScene
{
    const char* name;
    std::function<kqNode*(Maker&)> build;
    bool es11 = false; // drawn by the ES 1.1 device ("Gfx/@forceOpenGLES11")
};

// The scenes lie in clip space (the traversal's identity view and projection), but for the
// camera ones, whose layer holds a perspective projection and a view as the game's 3D layers do.
const GoldenScene kScenes[] = {
    // A set turns blending on for its half-transparent red quad over the blue one; the
    // half-transparent green quad after the set is drawn with the state the set found (solid).
    {"push_pop",
     [](Maker& m) -> kqNode*
     {
         return m.layer({m.geometry({m.quad(-0.9f, -0.6f, 0.9f, 0.6f, 0.5f, kBlue)}),
                         m.set({m.blend(true), m.alphaBlend()},
                               {m.geometry({m.quad(-0.8f, -0.4f, -0.1f, 0.8f, 0, {1, 0, 0, 0.5f})})}),
                         m.geometry({m.quad(0.1f, -0.4f, 0.8f, 0.8f, 0, {0, 1, 0, 0.5f})})});
     }},
    // An override set turns blending off over a child set that turns it on: the left yellow
    // quad is solid; the right one, under the same kind of set outside the override, blends.
    {"override_set",
     [](Maker& m) -> kqNode*
     {
         return m.layer({m.geometry({m.quad(-0.9f, -0.6f, 0.9f, 0.6f, 0.5f, kBlue)}),
                         m.set({m.blend(false)},
                               {m.set({m.blend(true), m.alphaBlend()},
                                      {m.geometry({m.quad(-0.8f, -0.4f, -0.1f, 0.8f, 0, {1, 1, 0, 0.5f})})})},
                               true),
                         m.set({m.blend(true), m.alphaBlend()},
                               {m.geometry({m.quad(0.1f, -0.4f, 0.8f, 0.8f, 0, {1, 1, 0, 0.5f})})})});
     }},
    // Opaque white behind and an opaque green strip in front (graph order); two transparent
    // quads listed near first are drawn far first without depth writes: the red one (its box
    // 0.6 from the eye), then the blue one (0.3) over it.
    {"transparency",
     [](Maker& m) -> kqNode*
     {
         const Math::kqVec3f nearBox[2] = {{-0.3f, -0.4f, -0.3f}, {0.5f, 0.6f, -0.3f}};
         const Math::kqVec3f farBox[2] = {{-0.7f, -0.6f, -0.6f}, {0.1f, 0.4f, -0.6f}};
         return m.layer({m.geometry({m.quad(-0.2f, -0.9f, 0.2f, 0.9f, -0.9f, kGreen)}),
                         m.geometry({m.quad(-0.95f, -0.95f, 0.95f, 0.95f, 0.9f, kWhite)}),
                         m.set({m.blend(true), m.alphaBlend()},
                               {m.geometry({m.quad(-0.3f, -0.4f, 0.5f, 0.6f, -0.3f, {0, 0, 1, 0.5f})}, nearBox),
                                m.geometry({m.quad(-0.7f, -0.6f, 0.1f, 0.4f, -0.6f, {1, 0, 0, 0.5f})}, farBox)})});
     }},
    // Bounds decide: green inside, red bounded past the far plane (culled though its quad
    // lies in view), blue straddling the right side (drawn, cut by the edge).
    {"frustum_culls",
     [](Maker& m) -> kqNode*
     {
         const Math::kqVec3f inside[2] = {{-0.8f, -0.3f, 0}, {-0.3f, 0.3f, 0}};
         const Math::kqVec3f beyond[2] = {{-0.2f, -0.2f, 3}, {0.2f, 0.2f, 4}};
         const Math::kqVec3f straddling[2] = {{0.6f, -0.3f, 0}, {1.4f, 0.3f, 0}};
         return m.layer({m.geometry({m.quad(-0.8f, -0.3f, -0.3f, 0.3f, 0, kGreen)}, inside),
                         m.geometry({m.quad(-0.2f, -0.2f, 0.2f, 0.2f, 0, kRed)}, beyond),
                         m.geometry({m.quad(0.6f, -0.3f, 1.4f, 0.3f, 0, kBlue)}, straddling)});
     }},
    // A spatial node under the camera (as camera_culls), its tree stored with the scene: a
    // 5 x 3 grid of upright quads on the ground plane, shaded by column and row, the far rows
    // higher; and four red quads drawn at the top right whose boxes lie apart and past the far
    // plane, so the tree gives them a record of their own and culls it: they leave a gap.
    {"spatial_cull",
     [](Maker& m) -> kqNode*
     {
         kqSpatialNode* s = m.keep(kqSpatialNode::instantiateFromPool(nullptr));
         for (int k = 0; k < 3; ++k)
             for (int i = 0; i < 5; ++i)
             {
                 const float x = -3.5f + 1.5f * float(i), y = -1.5f + 2.0f * float(k), z = -3.0f * float(k);
                 const Math::kqVec3f box[2] = {{x, y, z}, {x + 1, y + 1, z}};
                 const Rgba c{0.2f + 0.18f * float(i), 0.3f + 0.3f * float(k), 0.9f - 0.15f * float(i), 1};
                 s->appendChild(m.geometry({m.quad(x, y, x + 1, y + 1, z, c)}, box));
             }
         for (int i = 0; i < 4; ++i)
         {
             const float x = 1.0f + 0.7f * float(i % 2), y = 0.6f + 0.7f * float(i / 2);
             const Math::kqVec3f beyond[2] = {{20.0f + float(i), 0, -40}, {21.0f + float(i), 1, -38}};
             s->appendChild(m.geometry({m.quad(x, y, x + 0.6f, y + 0.6f, 1, kRed)}, beyond));
         }
         s->rebuildTree();
         return m.cameraLayer(perspective(kSixtyDegrees, 4.0f / 3.0f, 1, 20), eyeAt(5), {s});
     }},
    // A camera: the layer's projection (60 degrees high, 4:3, planes at 1 and 20) and its
    // model-view (an eye at z = 5 looking down -z), as a 3D layer's are. A green quad in front
    // of the eye is drawn whole; a blue one straddling the right side is cut by the edge; a
    // yellow floor running from far ahead to behind the eye straddles the near plane and is
    // drawn clipped, to the bottom of the frame; a red quad behind the eye is culled by its
    // box and is not in the display list.
    {"camera_culls",
     [](Maker& m) -> kqNode*
     {
         const Math::kqVec3f inside[2] = {{-1.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}};
         const Math::kqVec3f side[2] = {{2.5f, -0.5f, 0}, {5.5f, 0.5f, 0}};
         const Math::kqVec3f floor[2] = {{-1, -1.5f, -5}, {1, -1.5f, 5.5f}};
         const Math::kqVec3f behind[2] = {{-1, -1, 8}, {1, 1, 8}};
         const Math::kqVec3f floorCorners[4] = {{-1, -1.5f, 5.5f}, {1, -1.5f, 5.5f}, {-1, -1.5f, -5}, {1, -1.5f, -5}};
         return m.cameraLayer(
             perspective(kSixtyDegrees, 4.0f / 3.0f, 1, 20), eyeAt(5),
             {m.geometry({m.named("inside", m.quad(-1.5f, -0.5f, -0.5f, 0.5f, 0, kGreen))}, inside),
              m.geometry({m.named("side", m.quad(2.5f, -0.5f, 5.5f, 0.5f, 0, kBlue))}, side),
              m.geometry({m.named("floor", m.strip(floorCorners, {1, 1, 0, 1}))}, floor),
              m.geometry({m.named("behind", m.quad(-1, -1, 1, 1, 8, kRed))}, behind)});
     }},
    // Three levels of model-view transforms: the outer one moves everything right by 0.5, the
    // middle one halves and turns a quarter counter-clockwise, the inner one moves by 0.6
    // along x (the middle one's x, so up): the wide green quad lands upright and narrow at
    // (0.4..0.6, 0.1..0.5); a red quad under the outer one alone lies at (0.3..0.7, -0.9..-0.6).
    {"transform_chain",
     [](Maker& m) -> kqNode*
     {
         const float quarter = 1.5707964f;
         return m.layer({m.transform(
             matrix(1, 1, 0.5f, 0),
             {m.geometry({m.quad(-0.2f, -0.9f, 0.2f, -0.6f, 0, kRed)}),
              m.transform(matrix(0.5f, 0.5f, 0, 0, quarter),
                          {m.transform(matrix(1, 1, 0.6f, 0),
                                       {m.geometry({m.quad(-0.4f, -0.2f, 0.4f, 0.2f, 0, kGreen)})})})})});
     }},
    // Two checker quads with the texture-matrix state of unit 0 on; the right one lies under
    // a transform whose target is the texture matrix of unit 0, scaling the texture
    // coordinates by 2 and moving them by an eighth: twice the cells, shifted by half a cell.
    // Drawn on ES 1.1: texture matrices reach the fixed-function path only (the built-in ES 2
    // programs pass the coordinates through), and a model-view chain over it moves both.
    {"texture_matrix",
     [](Maker& m) -> kqNode*
     {
         kqTextureAttr2* checks = m.texture(4, 4, checker(0xFFFFFFFFu, 0x2040C0FFu));
         return m.layer({m.transform(
             matrix(1, 1, 0.1f, -0.2f),
             {m.set({m.bind(checks), m.textureOn(), m.textureMatrixOn()},
                    {m.geometry({m.texturedQuad(-0.9f, -0.4f, -0.1f, 0.8f, 0, 0, 0, 1, 1)}),
                     m.transform(matrix(2, 2, 0.125f, 0.125f),
                                 {m.geometry({m.texturedQuad(0, -0.4f, 0.8f, 0.8f, 0, 0, 0, 1, 1)})},
                                 TEXTURE_MATRIX_0)})})});
     },
     true},
    // One geometry node of 130 drawables, a 13 x 10 grid of small quads shaded by place: the
    // package builder splits them 64, 64 and 2, and every one is drawn (the tool sizes the
    // device's vertex-array pool to the scene).
    {"many_drawables",
     [](Maker& m) -> kqNode*
     {
         std::vector<kqGeometryAttr*> drawables;
         for (int j = 0; j < 10; ++j)
             for (int i = 0; i < 13; ++i)
             {
                 const float x = -0.975f + 0.15f * float(i), y = -0.95f + 0.19f * float(j);
                 drawables.push_back(m.quad(x, y, x + 0.12f, y + 0.15f, 0,
                                            {float(i + 1) / 13.0f, float(j + 1) / 10.0f, float((i + j) % 3) / 2.0f, 1}));
             }
         return m.layer({m.geometry(drawables)});
     }},
    // Four opaque checker quads in graph order red, blue, red, blue (top left, top right,
    // bottom right, bottom left), each under a set holding one of two texture binds (shared,
    // as a material's are: the sort key is the bind's id). The game's layers keep opaque
    // packages in graph order (decision 441), so the picture is drawn that way; the quads do
    // not overlap, so it is the same grouped. With the sorter's opaque texture mode the
    // texture key groups them (TextureGroupingBindsEachTextureOnce checks both orders).
    {"texture_grouping",
     [](Maker& m) -> kqNode*
     {
         kqTextureAttr2* red = m.texture(4, 4, checker(0xFF0000FFu, 0x600000FFu));
         kqTextureAttr2* blue = m.texture(4, 4, checker(0x0000FFFFu, 0x000060FFu));
         kqTextureBindAttr2* binds[2] = {m.bind(red), m.bind(blue)};
         const float corners[4][2] = {{-0.8f, 0.1f}, {0.1f, 0.1f}, {0.1f, -0.8f}, {-0.8f, -0.8f}};
         kqAttrSet* top = m.layer({});
         kqAttrSet* textured = m.set({m.textureOn()}, {});
         top->appendChild(textured);
         for (int i = 0; i < 4; ++i)
         {
             const float x = corners[i][0], y = corners[i][1];
             const Math::kqVec3f box[2] = {{x, y, 0}, {x + 0.7f, y + 0.7f, 0}};
             textured->appendChild(m.set(
                 {binds[i % 2]}, {m.geometry({m.texturedQuad(x, y, x + 0.7f, y + 0.7f, 0, 0, 0, 1, 1)}, box)}));
         }
         return top;
     }},
    // Two layers under a plain group: the first draws into a 64x64 render target (its set's
    // surface bind, paired by the tool with the target texture the next layer binds) a yellow
    // quad on its left half and a blue one at its top right, over the target's black; the
    // second (its set binds the target on unit 0, texturing on) draws a quad textured with
    // the target at the frame's centre, and beside it under a set turning texturing off a
    // red quad.
    {"target_layers",
     [](Maker& m) -> kqNode*
     {
         kqImage2* image = m.keep(kqImage2::instantiateFromPool(nullptr));
         image->configure(64, 64, 1, 1, 1, kqMetaImage::findByName("r8g8b8a8_zorva")); // the device's form, as render targets take
         auto* target = m.attr<kqTextureAttr2>();
         target->setImage(image);
         target->_source = KQ_GFX_TEXTURE_SOURCE(kqTextureSourceBuffer);
         target->_wrapS = target->_wrapT = KQ_GFX_TEXTURE_WRAP(0); // clamp
         kqAttrSet* draw = m.layer({m.geometry({m.quad(-1, -1, 0, 1, 0, {1, 1, 0, 1})}),
                                    m.geometry({m.quad(0.2f, 0.2f, 0.9f, 0.9f, 0, kBlue)})});
         draw->_attributes->append(m.attr<kqSurfaceBindAttr>());
         auto* textureOff = m.attr<kqTextureStateAttr>();
         textureOff->_unitID = textureOff->_cachedUnitID = 0;
         kqAttrSet* sample = m.layer({m.geometry({m.texturedQuad(-0.5f, -0.6f, 0.5f, 0.6f, 0, 0, 0, 1, 1)}),
                                      m.set({textureOff}, {m.geometry({m.quad(0.6f, -0.2f, 0.9f, 0.2f, 0, kRed)})})});
         sample->_attributes->append(m.bind(target));
         sample->_attributes->append(m.textureOn());
         kqGroup* root = m.keep(kqGroup::instantiateFromPool(nullptr));
         root->appendChild(draw);
         root->appendChild(sample);
         return root;
     }},
    // A technique of two passes draws the half-transparent red quad twice over the white one:
    // the first pass (its model-view moves it left, its material entry is empty) solid, the
    // second (moved right; blending on, and its material entry's blend function) blended to
    // pink. The green quad after the instance is drawn with the state from before it: solid,
    // unmoved, at the bottom centre.
    {"two_pass_technique",
     [](Maker& m) -> kqNode*
     {
         const auto pass = [&m](float dx, std::initializer_list<kqAttr*> more)
         {
             auto* p = m.keep(kqTechniquePass::instantiateFromPool(nullptr));
             auto* mv = m.attr<kqModelViewMatrixAttr>();
             mv->_m = Math::kqMatrix44fIdentity;
             mv->_m.m[12] = dx;
             p->_attrs->append(mv);
             for (kqAttr* a : more)
                 p->_attrs->append(a);
             return p;
         };
         auto* technique = m.keep(kqTechnique::instantiateFromPool(nullptr));
         technique->setName("twoPasses");
         technique->_passList->append(pass(-0.45f, {}));
         technique->_passList->append(pass(0.45f, {m.blend(true)}));
         auto* effect = m.keep(kqEffect::instantiateFromPool(nullptr));
         effect->_techniqueList->append(technique);
         auto* instance = m.keep(kqTechniqueInstance::instantiateFromPool(nullptr));
         instance->_effect = effect;
         effect->addRef();
         instance->_techniqueIndex = 0;
         auto* none = m.keep(kqAttrList::instantiateFromPool(nullptr));
         auto* blended = m.keep(kqAttrList::instantiateFromPool(nullptr));
         blended->append(m.alphaBlend());
         instance->_materialPass->append(none);
         instance->_materialPass->append(blended);
         instance->appendChild(m.geometry({m.quad(-0.35f, -0.1f, 0.35f, 0.8f, 0, {1, 0, 0, 0.5f})}));
         return m.layer({m.geometry({m.quad(-0.9f, -0.9f, 0.9f, 0.9f, 0.5f, kWhite)}), instance,
                         m.geometry({m.quad(-0.2f, -0.8f, 0.2f, -0.3f, 0, kGreen)})});
     }},
};

// Three opaque quads under the camera with the depth test off, so the order they are drawn
// in shows: in graph order the far blue one (top right), the green one, the near red one
// (bottom left), each partly over the one before. The game's layers keep that order
// (decision 441); with the sorter's opaque nearest-first mode the red one is drawn first and
// the blue one last, over the others. Not drawn by the tool (its modes are the game's): the
// test traverses it in code in that mode and draws the list through the tool's render path.
const GoldenScene kNearestFirst{
    "opaque_nearest_first",
    [](Maker& m) -> kqNode*
    {
        // A quad d in front of the eye, its place and size scaled by d so that it looks
        // alike at any distance, and its box.
        const auto at = [&m](const char* name, float x, float y, float h, float d, Rgba c)
        {
            const float kx = d / kSixtyDegrees * 0.75f, ky = d / kSixtyDegrees, z = 5 - d;
            const Math::kqVec3f box[2] = {{(x - h * 0.75f) * kx / 0.75f, (y - h) * ky, z},
                                          {(x + h * 0.75f) * kx / 0.75f, (y + h) * ky, z}};
            return m.geometry({m.named(name, m.quad(box[0].x, box[0].y, box[1].x, box[1].y, z, c))}, box);
        };
        auto* depthOff = m.attr<kqDepthStateAttr>();
        depthOff->_enabled = false;
        return m.cameraLayer(perspective(kSixtyDegrees, 4.0f / 3.0f, 1, 20), eyeAt(5),
                             {m.set({depthOff}, {at("far", 0.3f, 0.3f, 0.4f, 9, kBlue),
                                                 at("middle", 0, 0, 0.4f, 6, kGreen),
                                                 at("near", -0.3f, -0.3f, 0.4f, 3, kRed)})});
    }};

using Sg::Test::decode;
using Sg::Test::readBytes;
using Sg::Test::writeBytes;

// The scene as the engine's .kqx writer puts it.
std::string made(const GoldenScene& scene)
{
    return Sg::Test::madeText<Maker>(scene);
}

class SgGolden : public Sg::Test::KqGoldenTest<GoldenScene>
{
protected:
    SgGolden() : KqGoldenTest("sg_golden", kHere, KQ_SG_GOLDEN_OUT) {}
    std::string render(const fs::path& scene, const char* name, bool es11)
    {
        // The tool's Core starts from the host's configuration, as the game's does.
        std::string configuration = Core::kqCoreBuiltInConfiguration();
        if (es11)
            configuration.insert(configuration.rfind("</quorin>"), "  <Gfx forceOpenGLES11=\"true\"/>\n");
        return renderScene(scene, name, configuration, kW, kH);
    }
public:
    // The display list as `kq scene --display-list` prints it.
    static std::string listed(const fs::path& scene)
    {
        Tools::Test::Outcome o = Tools::Test::invokeKq({"scene", scene.string(), "--display-list"});
        EXPECT_EQ(o.code, Tools::kExitOk) << o.err;
        EXPECT_NE(o.out.find("display list: "), std::string::npos);
        return o.out;
    }
};

TEST_P(SgGolden, DrawsAsItsPicture)
{
    const GoldenScene& scene = GetParam();
    const fs::path kqx = kHere / (std::string(scene.name) + ".kqx");
    ASSERT_NO_FATAL_FAILURE(Sg::Test::expectStoredScene(kqx, made(scene)));

    const std::string first = render(kqx, "first.png", scene.es11);
    ASSERT_FALSE(first.empty());
    const std::string listing = listed(kqx);
    EXPECT_EQ(render(kqx, "second.png", scene.es11), first) << "a second run";
    EXPECT_EQ(listed(kqx), listing) << "a second run";
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::malloc(size_t(40 + i * 24)));
    const std::string third = render(kqx, "third.png", scene.es11);
    const std::string thirdListing = listed(kqx);
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(third, first) << "a run with other addresses";
    EXPECT_EQ(thirdListing, listing) << "a run with other addresses";

    expectLikePicture(scene.name, first);
}

// Traverses the scene made in code in the tool's modes, with the sorter's mode replaced when
// sorterMode is not negative, and hands the display list to look at.
void traverseInCode(const GoldenScene& scene, int32_t sorterMode,
                    const std::function<void(kqCommonTraversal*, kqDisplayListAttr*, const Maker&)>& look)
{
    Sg::Test::registerSceneClasses();
    {
        Maker maker;
        kqNode* root = scene.build(maker);
        kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
        traversal->setVisualContext(nullptr);
        Tools::kqSetGameLayerModes(traversal);
        if (sorterMode >= 0 && traversal->_sorter)
        {
            traversal->_sorter->_mode = sorterMode;
            traversal->_sorter->applyMode();
        }
        traversal->_userTimeState = true;
        traversal->_time = 0.0f;
        traversal->endFrame();
        traversal->apply(root);
        kqDisplayListAttr* list = traversal->finishFrame();
        look(traversal, list, maker);
        traversal->release();
    }
    Core::kqCoreUnregister();
}

// The names of the drawables in the display list, in order.
std::vector<std::string> drawnNames(const kqDisplayListAttr* list, const Maker& maker)
{
    std::vector<std::string> names;
    const kqMetaObject* geometryClass = kqGeometryAttr::getClassMetaSafe();
    for (int32_t i = 0; list && list->_contents && i < list->_contents->getCount(); ++i)
        if (kqAttr* a = (*list->_contents)[i]; a && a->getMeta() == geometryClass)
            names.push_back(maker.nameOf(a));
    return names;
}

const GoldenScene& sceneNamed(const char* name)
{
    for (const GoldenScene& s : kScenes)
        if (std::string(s.name) == name)
            return s;
    ADD_FAILURE() << "no scene " << name;
    return kScenes[0];
}

// The textures the display list binds, in order, with repeats of one texture in a row
// taken once.
std::vector<const kqTextureAttr2*> boundTextures(const GoldenScene& scene, bool textureMode, int32_t& drawn)
{
    std::vector<const kqTextureAttr2*> bound;
    drawn = 0;
    traverseInCode(scene, textureMode ? SORT_OPAQUE_TEXTURE | SORT_TRANSPARENT : -1,
                   [&](kqCommonTraversal*, kqDisplayListAttr* list, const Maker&)
                   {
                       const kqMetaObject* bindClass = kqTextureBindAttr2::getClassMetaSafe();
                       const kqMetaObject* geometryClass = kqGeometryAttr::getClassMetaSafe();
                       for (int32_t i = 0; list && list->_contents && i < list->_contents->getCount(); ++i)
                       {
                           kqAttr* a = (*list->_contents)[i];
                           if (a && a->getMeta() == geometryClass)
                               ++drawn;
                           if (!a || a->getMeta() != bindClass)
                               continue;
                           const kqTextureAttr2* t = static_cast<kqTextureBindAttr2*>(a)->_texture;
                           if (t && (bound.empty() || bound.back() != t))
                               bound.push_back(t);
                       }
                   });
    return bound;
}

// The camera's frustum leaves out the quad behind the eye and keeps the three others, in
// graph order (all opaque); the tool's listing has three drawables too.
TEST(SgGoldenLists, TheCameraCullsTheQuadBehindTheEye)
{
    const GoldenScene& scene = sceneNamed("camera_culls");
    std::vector<std::string> names;
    traverseInCode(scene, -1, [&](kqCommonTraversal*, kqDisplayListAttr* list, const Maker& maker)
                   { names = drawnNames(list, maker); });
    EXPECT_EQ(names, (std::vector<std::string>{"inside", "side", "floor"}));
    const std::string listing = SgGolden::listed(kHere / "camera_culls.kqx");
    size_t geometries = 0;
    for (size_t at = listing.find("kqGeometryAttr"); at != std::string::npos; at = listing.find("kqGeometryAttr", at + 1))
        ++geometries;
    EXPECT_EQ(geometries, 3u) << listing;
}

TEST(SgGoldenLists, TheSpatialTreeCullsTheQuadsBeyondTheFarPlane)
{
    // Read from the stored scene: its tree is kept (it fits) and culls the four red quads.
    const std::string stored = readBytes(kHere / "spatial_cull.kqx");
    EXPECT_NE(stored.find("type=\"kqSpatialTree\""), std::string::npos);
    const std::string listing = SgGolden::listed(kHere / "spatial_cull.kqx");
    size_t geometries = 0;
    for (size_t at = listing.find("kqGeometryAttr"); at != std::string::npos; at = listing.find("kqGeometryAttr", at + 1))
        ++geometries;
    EXPECT_EQ(geometries, 15u) << listing;
}

// Under the camera (as camera_culls), an occluder that is not drawn: a wall across the middle
// of the view at z = 0, x -1.6..1.6, y -1.2..1.2. Behind it at z = -4 a red quad lies wholly
// in its shadow and is culled by the occlusion step; a green quad behind it reaches out past
// its left edge and is drawn whole; a yellow one behind it to the right lies clear of the
// shadow; a blue quad in front of the wall at z = 2 is drawn. The occlusion data are built
// in the eye space of the layer's view (the traversal's own view is identity), so the wall's
// corners are given at z = -5.
const GoldenScene kOcclusion{
    "occlusion",
    [](Maker& m) -> kqNode*
    {
        const auto at = [&m](const char* name, float x0, float y0, float x1, float y1, float z, Rgba c)
        {
            const Math::kqVec3f box[2] = {{x0, y0, z}, {x1, y1, z}};
            return m.geometry({m.named(name, m.quad(x0, y0, x1, y1, z, c))}, box);
        };
        return m.cameraLayer(perspective(kSixtyDegrees, 4.0f / 3.0f, 1, 20), eyeAt(5),
                             {at("hidden", -1.0f, -0.8f, 1.0f, 0.8f, -4, kRed),
                              at("past the edge", -4.2f, -0.6f, -2.0f, 0.6f, -4, kGreen),
                              at("clear", 2.8f, 1.0f, 4.4f, 2.4f, -4, {1, 1, 0, 1}),
                              at("in front", -0.4f, -0.4f, 0.4f, 0.4f, 2, kBlue)});
    }};

TEST_F(SgGolden, OcclusionDrawsAsItsPicture)
{
    std::string frames[2];
    for (int run = 0; run < 2; ++run)
    {
        Sg::Test::registerSceneClasses();
        {
            Maker maker;
            kqNode* root = kOcclusion.build(maker);
            kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
            traversal->setVisualContext(nullptr);
            Tools::kqSetGameLayerModes(traversal);
            traversal->_userTimeState = true;
            traversal->_time = 0.0f;
            // The view of the layer: the eye at the origin of eye space looking down -z, its
            // side planes those of the projection (half-angles 30 degrees up, atan(0.7698) across).
            kqOcclusionData* data = maker.keep(kqOcclusionData::instantiateFromPool(nullptr));
            const float ty = 1.0f / kSixtyDegrees, tx = ty * 4.0f / 3.0f;
            const float nx = 1.0f / std::sqrt(1 + tx * tx), ny = 1.0f / std::sqrt(1 + ty * ty);
            const Math::kqVec4f sides[4] = {
                {nx, 0, -tx * nx, 0}, {-nx, 0, -tx * nx, 0}, {0, ny, -ty * ny, 0}, {0, -ny, -ty * ny, 0}};
            Math::kqMatrix44f camera = Math::kqMatrix44fIdentity;
            camera.at(2, 2) = -1;
            kqOccluderList* occluders = maker.keep(kqOccluderList::instantiateFromPool(nullptr));
            kqOccluder* wall = kqOccluder::instantiateFromPool(nullptr);
            wall->_corners[0] = {-1.6f, -1.2f, -5, 1};
            wall->_corners[1] = {1.6f, -1.2f, -5, 1};
            wall->_corners[2] = {1.6f, 1.2f, -5, 1};
            wall->_corners[3] = {-1.6f, 1.2f, -5, 1};
            occluders->append(wall);
            wall->release();
            data->build(camera, {0, 0, -1, 0}, sides, occluders);
            traversal->_occlusionData = data;
            traversal->_occlusionState = true;
            traversal->endFrame();
            traversal->apply(root);
            kqDisplayListAttr* list = traversal->finishFrame();
            EXPECT_EQ(drawnNames(list, maker), (std::vector<std::string>{"past the edge", "clear", "in front"}));
            const std::string out = (fs::path(_dir) / "occlusion.png").string();
            FILE* err = tmpfile();
            ASSERT_NE(err, nullptr);
            const int code =
                Tools::kqDrawDisplayLists(kOcclusion.name, {traversal}, {list}, out.c_str(), kW, kH, err);
            EXPECT_EQ(code, Tools::kExitOk) << Tools::Test::readAndClose(err);
            if (code == Tools::kExitOk)
                fclose(err);
            frames[run] = readBytes(out);
            fs::remove(out);
            traversal->_occlusionData = nullptr;
            traversal->release();
        }
        Core::kqCoreUnregister();
    }
    ASSERT_FALSE(frames[0].empty());
    EXPECT_EQ(frames[1], frames[0]) << "a second run";
    expectLikePicture(kOcclusion.name, frames[0]);
}

TEST(SgGoldenLists, TextureGroupingBindsEachTextureOnce)
{
    const GoldenScene* scene = &sceneNamed("texture_grouping");
    int32_t drawn = 0;
    const std::vector<const kqTextureAttr2*> grouped = boundTextures(*scene, true, drawn);
    EXPECT_EQ(drawn, 4);
    ASSERT_EQ(grouped.size(), 2u) << "the graph alternates two textures; grouped, each is bound once";
    EXPECT_NE(grouped[0], grouped[1]);
    // The game's layer modes (the tool's, and the picture's) keep the graph order.
    const std::vector<const kqTextureAttr2*> inGraphOrder = boundTextures(*scene, false, drawn);
    EXPECT_EQ(drawn, 4);
    ASSERT_EQ(inGraphOrder.size(), 4u);
    EXPECT_EQ(inGraphOrder[0], inGraphOrder[2]);
    EXPECT_EQ(inGraphOrder[1], inGraphOrder[3]);
    EXPECT_NE(inGraphOrder[0], inGraphOrder[1]);
}

// Opaque packages nearest first, drawn by the tool's render path: two runs and one with
// unrelated allocations give the same bytes, and the picture shows the far quad on top.
TEST_F(SgGolden, OpaqueNearestFirstDrawsAsItsPicture)
{
    std::string frames[3];
    for (int run = 0; run < 3; ++run)
    {
        std::vector<void*> blocks;
        for (int i = 0; run == 2 && i < 100; ++i)
            blocks.push_back(std::malloc(size_t(40 + i * 24)));
        traverseInCode(kNearestFirst, SORT_OPAQUE_DISTANCE_FTB | SORT_TRANSPARENT,
                       [&](kqCommonTraversal* traversal, kqDisplayListAttr* list, const Maker& maker)
                       {
                           EXPECT_EQ(drawnNames(list, maker), (std::vector<std::string>{"near", "middle", "far"}));
                           const std::string out = (fs::path(_dir) / "nearest_first.png").string();
                           FILE* err = tmpfile();
                           ASSERT_NE(err, nullptr);
                           const int code = Tools::kqDrawDisplayLists(kNearestFirst.name, {traversal}, {list},
                                                                      out.c_str(), kW, kH, err);
                           EXPECT_EQ(code, Tools::kExitOk) << Tools::Test::readAndClose(err);
                           if (code == Tools::kExitOk)
                               fclose(err);
                           frames[run] = readBytes(out);
                           fs::remove(out);
                       });
        for (void* b : blocks)
            std::free(b);
    }
    ASSERT_FALSE(frames[0].empty());
    EXPECT_EQ(frames[1], frames[0]) << "a second run";
    EXPECT_EQ(frames[2], frames[0]) << "a run with other addresses";
    expectLikePicture(kNearestFirst.name, frames[0]);
}

// In the game's layer modes the same quads stay in graph order.
TEST(SgGoldenLists, OpaqueQuadsKeepGraphOrderInTheGameModes)
{
    std::vector<std::string> names;
    traverseInCode(kNearestFirst, -1, [&](kqCommonTraversal*, kqDisplayListAttr* list, const Maker& maker)
                   { names = drawnNames(list, maker); });
    EXPECT_EQ(names, (std::vector<std::string>{"far", "middle", "near"}));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SgGolden, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<GoldenScene>& info) { return std::string(info.param.name); });

#include "engine/sg/tests/golden/gl_sg_golden_nodes.inc"

} // namespace

// A render-target texture needs an image for its size and format: without one the tool
// names the layer that reads it and exits 1, drawing nothing.
TEST(SgGoldenTargets, ATargetWithoutAnImageExitsOneNamingTheLayer)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    char pattern[] = "/tmp/sg_golden_target_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::string text = readBytes(kHere / "target_layers.kqx");
    const std::string withImage = "<var name=\"_image\" ref=\"this.kqImage2\"/>";
    const size_t at = text.find(withImage);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, withImage.size(), "<var name=\"_image\"/>");
    writeBytes(dir / "no_image.kqx", text);
    Tools::Test::Outcome o = Tools::Test::invokeKq({"scene", (dir / "no_image.kqx").string(), "--png",
                                                    (dir / "out.png").string(), "--size", "160x120"});
    EXPECT_EQ(o.code, Tools::kExitFailure);
    EXPECT_NE(o.err.find("no_image.kqx: the render target read by layer 2 could not be made"), std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
    fs::remove_all(dir);
}

// A target the device cannot draw into (no size, a depth format) and a layer binding a
// target no next layer reads exit 1 naming the layer, and write no picture.
TEST(SgGoldenTargets, TargetsNothingCanDrawIntoExitOneNamingTheLayer)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        const char* said;
    };
    const Case cases[] = {
        {"no_size", "<var name=\"_width\" value=\"64\"/>", "<var name=\"_width\" value=\"0\"/>",
         "the render target read by layer 2 could not be made"},
        {"depth_format", "metaimages.r8g8b8a8_zorva", "metaimages.d16",
         "the render target read by layer 2 could not be made"},
        {"unread", "KQ_GFX_TEXTURE_SOURCE_BUFFER", "KQ_GFX_TEXTURE_SOURCE_IMAGE",
         "layer 1 draws into a render target that no next layer reads"},
    };
    char pattern[] = "/tmp/sg_golden_target_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const Case& c : cases)
    {
        std::string text = readBytes(kHere / "target_layers.kqx");
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, strlen(c.from), c.to);
        const fs::path file = dir / (std::string(c.name) + ".kqx");
        writeBytes(file, text);
        Tools::Test::Outcome o = Tools::Test::invokeKq(
            {"scene", file.string(), "--png", (dir / "out.png").string(), "--size", "160x120"});
        EXPECT_EQ(o.code, Tools::kExitFailure) << c.name;
        EXPECT_NE(o.err.find(std::string(c.name) + ".kqx: " + c.said), std::string::npos) << c.name << ": " << o.err;
        EXPECT_FALSE(fs::exists(dir / "out.png")) << c.name;
        fs::remove(dir / "out.png");
    }
    fs::remove_all(dir);
}
