// Golden scenes: each scene is drawn through the device on a 320x480 surface and compared
// with engine/gfx/device/tests/golden/<scene>_<path>.png, within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead (look at them before
// committing); a failing scene leaves <scene>_<path>_actual.png and _diff.png in the build
// folder. Scenes of the device's other parts join this table as those parts land.
#include <GLES/gl.h>
#include <GLES2/gl2.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/draw/kqDrawGl.h"
#include "engine/gfx/device/draw/kqDrawPath.h"
#include "engine/gfx/device/draw/kqFill2D.h"
#include "engine/gfx/device/draw/kqGeometryAttrRecord.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// The surface size. The screen mapping, the viewport cases and the number of pixels allowed to
// differ follow from it, and the golden images have this size.
constexpr int kW = 320, kH = 480;

// Two levels up from this source file's folder is engine/gfx/device, and the images are in
// tests/golden below it.
std::filesystem::path goldenDir()
{
    return std::filesystem::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path() / ".." / ".." /
           "tests" / "golden";
}

// ---- the scenes' own program on ES 2 ---------------------------------------------------

const char* kVertexSource = "attribute vec4 a_position; attribute vec4 a_color; uniform vec4 u_map;\n"
                            "varying vec4 v_color;\n"
                            "void main() { v_color = a_color;\n"
                            "  gl_Position = vec4(a_position.xy * u_map.xy + u_map.zw, 0.0, 1.0); }\n";
// The colour passes through unchanged, so a wrong pixel points at the vertex data or the draw and
// not at shading.
const char* kPixelSource = "precision mediump float; varying vec4 v_color;\n"
                           "void main() { gl_FragColor = v_color; }\n";

// The program for the scenes that do not use the device's own shaders. u_map holds a scale in xy
// and an offset in zw. On ES 1.1 it is not built, and Scene::map loads matrices instead.
struct SceneProgram
{
    GLuint program = 0;
    GLint position = -1, color = -1, map = -1;
    kqDrawProgramInput inputs[2];
    // A scale of 1 and an offset of 0 leave clip-space positions as they are.
    float mapping[4] = {1, 1, 0, 0};

    bool build()
    {
        auto compile = [](GLenum kind, const char* src)
        {
            GLuint s = glCreateShader(kind);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            GLint ok = 0;
            glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
            // A failed compile gives 0, which makes build stop before it links.
            return ok ? s : 0u;
        };
        GLuint v = compile(GL_VERTEX_SHADER, kVertexSource), f = compile(GL_FRAGMENT_SHADER, kPixelSource);
        if (!v || !f)
            return false;
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // The locations are known only once the program is linked, so they are read here and not
        // before.
        position = glGetAttribLocation(program, "a_position");
        color = glGetAttribLocation(program, "a_color");
        map = glGetUniformLocation(program, "u_map");
        // The first number is the vertex usage, as in the element tables: 0 is position and 4 is
        // colour. The last is the attribute's location, which ties the format's element to the
        // shader.
        inputs[0] = {0, 0, false, position};
        inputs[1] = {4, 0, true, color};
        return ok != 0;
    }
    // The draw calls this with the user pointer from the services. The mapping is uploaded here,
    // so a change made by Scene::map reaches the next draw without further steps.
    static const kqDrawProgramInput* prepare(kqBaseVisualContext*, int32_t* count, void* user)
    {
        auto* p = static_cast<SceneProgram*>(user);
        glUseProgram(p->program);
        glUniform4fv(p->map, 1, p->mapping);
        glVertexAttrib4f(GLuint(p->color), 1, 1, 1, 1); // white where the format has no colour
        *count = 2;
        return p->inputs;
    }
};

// ---- scene helpers ---------------------------------------------------------------------

struct Scene;
using SceneFunction = std::function<void(Scene&)>;

// What a scene draws with, and the owner of what it makes. The helpers record formats, buffers,
// arrays, textures and surfaces in the lists, and the destructor frees them, so a scene function
// may drop its pointers.
struct Scene
{
    kqVisualContext* device;
    bool es11;
    SceneProgram* program;
    std::vector<kqVertexFormat*> formats;
    std::vector<kqVertexBuffer*> buffers;
    std::vector<kqVertexArray*> arrays;
    std::vector<int32_t> textures;
    std::vector<kqSurface*> surfaces;

    // Positions in clip space (-1 to 1) or in screen points (0 to 320, 0 to 480, y down).
    void mapClip() { map(1, 1, 0, 0); }
    // Maps x from 0..320 to -1..1 and y from 0..480 to 1..-1. The centre (160, 240) becomes (0,
    // 0), since 160 * 2 / 320 - 1 = 0 and 240 * -2 / 480 + 1 = 0.
    void mapScreen() { map(2.0f / kW, -2.0f / kH, -1, 1); }
    void map(float sx, float sy, float ox, float oy)
    {
        // On ES 2 the numbers are just stored; prepare uploads them at the next draw.
        if (!es11)
        {
            program->mapping[0] = sx, program->mapping[1] = sy, program->mapping[2] = ox, program->mapping[3] = oy;
            return;
        }
        // Matrices in GL are column by column, so the offsets stand at elements 12 and 13.
        const float m[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, ox, oy, 0, 1};
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    kqVertexFormat* format(const std::vector<kqVertexElement>& table)
    {
        std::vector<kqVertexElement> t = table;
        // The end element is added here, so the tables in the scenes must not carry one of their
        // own.
        t.push_back(kqVertexElement{44, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        kqVertexFormat* f = kqVertexFormat::create(t.data());
        // Recorded even when creation failed; the destructor passes over null entries.
        formats.push_back(f);
        return f;
    }
    // A filled array: fill(lock) writes the vertices of the buffer.
    kqVertexArray* array(kqVertexFormat* f, std::vector<uint32_t> runs, KQ_GFX_DRAW primitive,
                         const std::function<void(kqVertexLock&)>& fill)
    {
        kqVertexBuffer* b = kqVertexBuffer::createStreams(runs.data(), uint32_t(runs.size()), f, primitive);
        buffers.push_back(b);
        kqVertexLock lock;
        if (b->lock(lock, kqVertexLock::kWrite) == Core::kSuccess)
        {
            fill(lock);
            b->unlock(lock);
        }
        // Made from the buffer's own run counts and format, so that setBuffer finds an array of
        // the same layout as the buffer.
        kqVertexArray* a = device->createVertexArrayFromData(b->getRunCounts(), b->getRunCount(), b->_format,
                                                             primitive, 0);
        if (a)
            a->setBuffer(b);
        arrays.push_back(a);
        return a;
    }
    void clear(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Surfaces go before the textures they render into, arrays before the buffers they were filled
    // from, and formats last, since arrays and buffers are laid out by them.
    ~Scene()
    {
        for (kqSurface* f : surfaces)
            f->release();
        if (Textures::kqTextureDevice* t = device->getTextureDevice())
            for (int32_t h : textures)
                t->deleteTexture(h);
        for (kqVertexArray* a : arrays)
            if (a)
                device->deleteVertexArray(a);
        for (kqVertexBuffer* b : buffers)
            if (b)
                b->release();
        for (kqVertexFormat* f : formats)
            if (f)
                f->release();
    }
};

// In these tables the first number is the element type, the fourth the component count and the
// fifth the usage: 0 position, 4 colour, 5 texture coordinate, 6 blend weights, 8 blend indices.
const kqVertexElement kPos2{1, 0, 0, 2, 0, 0, 0, 0, 0, 0};   // FLOAT2 position
const kqVertexElement kColor4{3, 0, 0, 4, 4, 0, 0, 0, 0, 0}; // FLOAT4 colour

// Each row is x, y, r, g, b, a. Two iterators walk the same vertices side by side, so the format
// must have both a position and a colour. The triangle list of sceneOffsets is written with it
// too.
void writeStrip(kqVertexLock& lock, const std::vector<std::array<float, 6>>& v)
{
    kqVertexIterator p = lock.begin(0, 0), c = lock.begin(4, 0);
    for (const auto& x : v)
    {
        p.write(Math::kqVec4f{x[0], x[1], 0, 1});
        c.write(Math::kqVec4f{x[2], x[3], x[4], x[5]});
        p.next(), c.next();
    }
}

// Two strip runs of four vertices: one draw covers both quads.
void sceneStripRuns(Scene& s)
{
    s.clear(0.1f, 0.1f, 0.2f);
    s.mapClip();
    kqVertexArray* a = s.array(s.format({kPos2, kColor4}), {4, 4}, KQ_GFX_DRAW(4),
                               [](kqVertexLock& l)
                               {
                                   writeStrip(l, {{-0.9f, 0.1f, 1, 0, 0, 1},
                                                  {-0.9f, 0.9f, 1, 0, 0, 1},
                                                  {-0.1f, 0.1f, 1, 1, 0, 1},
                                                  {-0.1f, 0.9f, 1, 1, 0, 1},
                                                  {0.1f, -0.9f, 0, 1, 0, 1},
                                                  {0.1f, -0.1f, 0, 1, 1, 1},
                                                  {0.9f, -0.9f, 0, 0, 1, 1},
                                                  {0.9f, -0.1f, 0, 0, 1, 1}});
                               });
    s.device->setVertexArray(a);
    // Four triangles in all, two from each run of four vertices. The quads lie in opposite
    // corners, so a strip running on from one to the other would show between them.
    s.device->draw(KQ_GFX_DRAW(4), 4, 0);
}

// Six vertices of two triangles; an offset of 3 draws only the second.
void sceneOffsets(Scene& s)
{
    s.clear(0.2f, 0.2f, 0.2f);
    s.mapClip();
    kqVertexArray* a = s.array(s.format({kPos2, kColor4}), {6}, KQ_GFX_DRAW(3),
                               [](kqVertexLock& l)
                               {
                                   writeStrip(l, {{-0.8f, -0.8f, 1, 1, 1, 1},
                                                  {-0.2f, -0.8f, 1, 1, 1, 1},
                                                  {-0.5f, -0.2f, 1, 1, 1, 1},
                                                  {0.2f, 0.2f, 1, 0, 1, 1},
                                                  {0.8f, 0.2f, 0, 1, 1, 1},
                                                  {0.5f, 0.8f, 1, 1, 0, 1}});
                               });
    s.device->setVertexArray(a);
    // The offset counts vertices: one triangle starting at vertex 3. If the white triangle at the
    // lower left appears, the offset was lost.
    s.device->draw(KQ_GFX_DRAW(3), 1, 3);
}

// A skinned quad of two bones, blended on the CPU: the upper corners follow bone 1.
void sceneSkinned(Scene& s)
{
    s.clear(0, 0, 0);
    s.mapClip();
    kqVertexFormat* f = s.format({{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},
                                  kColor4,
                                  {3, 0, 0, 4, 6, 0, 0, 0, 0, 0},
                                  {23, 0, 0, 2, 8, 0, 0, 0, 0, 0}});
    kqVertexArray* a = s.array(f, {4}, KQ_GFX_DRAW(4),
                               [](kqVertexLock& l)
                               {
                                   kqVertexIterator p = l.begin(0, 0), c = l.begin(4, 0), w = l.begin(6, 0),
                                                    i = l.begin(8, 0);
                                   const float xy[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0}, {0.5f, -0.5f}, {0.5f, 0}};
                                   for (int v = 0; v < 4; ++v, p.next(), c.next(), w.next(), i.next())
                                   {
                                       p.write(Math::kqVec4f{xy[v][0], xy[v][1], 0, 1});
                                       // Bit 0 of v is set for the upper corners and bit 1 for the
                                       // right ones, so the four corners get different colours and
                                       // a mixed-up order shows.
                                       c.write(Math::kqVec4f{v & 1 ? 1.0f : 0.2f, 0.6f, v & 2 ? 1.0f : 0.2f, 1});
                                       const bool upper = v & 1;
                                       // The lower corners follow bone 0 entirely. The upper ones
                                       // take 0.25 of bone 0 and 0.75 of bone 1, which sums to 1.
                                       w.write(Math::kqVec4f{upper ? 0.25f : 1.0f, upper ? 0.75f : 0.0f, 0, 0});
                                       const uint8_t bones[4] = {0, uint8_t(upper ? 1 : 0), 0, 0};
                                       // The four indices are bytes of one word, so they are
                                       // copied as they are and not converted from floats by
                                       // write. The unused influences have weight 0 and name bone
                                       // 0, which is within the palette.
                                       std::memcpy(i._pointer, bones, 4);
                                   }
                               });
    // Static, so the matrices stay valid after this function returns, should the device still hold
    // the pointer.
    static Math::kqMatrix44f palette[2];
    palette[0].makeIdentity();
    palette[1].makeRotation(0, 0, 0.5f);
    palette[1].setTranslation(Math::kqVec3f{0.2f, 0.8f, 0});
    // Without this flag the draw would not go through the CPU blend that the scene is meant to
    // show.
    s.device->_softwareBlending = true;
    s.device->setBlendMatrices(2, palette);
    s.device->_blendMatricesTag = 0;
    s.device->setVertexArray(a);
    s.device->draw(KQ_GFX_DRAW(4), 2, 0);
}

// A sprite bucket's layers through the render-thread fill, in screen points.
void sceneSpriteFill(Scene& s)
{
    s.clear(0.05f, 0.05f, 0.05f);
    s.mapScreen();
    kqVertexFormat* f = s.format({{29, 0, 0, 2, 0, 0, 0, 0, 0, 0},   // SHORT2 position
                                  {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},    // FLOAT2 texcoord
                                  {4, 0, 0, 4, 4, 0, 0, 0, 0, 0}});  // UBYTE4N colour
    kqGeometryAttrRecord geometry;
    // Room for 768 vertices, or 128 quads of six. The fill function here is empty because
    // kqFillSpriteBucketGeometry writes the vertices later.
    geometry._vertexArray = s.array(f, {768}, KQ_GFX_DRAW(3), [](kqVertexLock&) {});
    // Layer 6: two quads; layer 2: one; both as two triangles a quad.
    auto quad = [](std::vector<float>& pos, std::vector<uint32_t>& tex, float x0, float y0, float x1, float y1)
    {
        // Two triangles sharing the diagonal from (x1, y0) to (x0, y1). A quad adds 18 position
        // floats, three to a vertex, and 12 texture words, two to a vertex.
        const float c[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (auto& p : c)
            pos.insert(pos.end(), {p[0], p[1], 0}), tex.insert(tex.end(), {0u, 0u});
    };
    std::vector<float> p6, p2;
    std::vector<uint32_t> t6, t2;
    quad(p6, t6, 20, 20, 150, 200);
    quad(p6, t6, 170, 20, 300, 200);
    // The fractions matter: the layout stores positions as SHORT2, so the image records how the
    // fill turns 60.7 or 460.5 into whole numbers.
    quad(p2, t2, 60.7f, 250.9f, 260.2f, 460.5f);
    // One colour for each quad. The 1.5 and the -1 lie outside 0 to 1, so the image also records
    // what the fill makes of such values in a UBYTE4N colour.
    std::vector<Math::kqVec4f> c6 = {{1, 0.3f, 0.2f, 1}, {0.2f, 0.9f, 0.3f, 1}}, c2 = {{1.5f, 1, -1, 1}};
    // The lists hold bare pointers into the vectors, which must not grow from here on. The counts
    // are of single numbers: layer 6 has 36 floats, 24 words and 2 colours.
    kqSpriteLayerLists l6{p6.data(), uint32_t(p6.size()), t6.data(), uint32_t(t6.size()), c6.data(), 2};
    kqSpriteLayerLists l2{p2.data(), uint32_t(p2.size()), t2.data(), uint32_t(t2.size()), c2.data(), 1};
    kqSpriteBucketRecord bucket;
    bucket._geometry[0] = &geometry;
    // Triangles by layer number: two quads give 4 and one quad gives 2.
    bucket._primitiveCounts[6] = 4, bucket._primitiveCounts[2] = 2;
    bucket._vertexArrays[6] = &l6, bucket._vertexArrays[2] = &l2;
    kqFillSpriteBucketGeometry(bucket);
    s.device->setVertexArray(geometry._vertexArray);
    // The count comes from the record, where the fill has left it, so the draw also checks that
    // number.
    s.device->draw(KQ_GFX_DRAW(3), int32_t(geometry._primitiveCount), 0);
}

// A glyph half through the fill: white triangles.
void sceneGlyphFill(Scene& s)
{
    s.clear(0.1f, 0, 0.15f);
    s.mapScreen();
    // No colour element here, so the white comes from the constant attribute set in
    // SceneProgram::prepare on ES 2.
    kqVertexFormat* f = s.format({{29, 0, 0, 2, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 5, 0, 0, 0, 0, 0}});
    kqGeometryAttrRecord half0, half1;
    half0._vertexArray = s.array(f, {1536}, KQ_GFX_DRAW(3), [](kqVertexLock&) {});
    half1._vertexArray = s.array(f, {1536}, KQ_GFX_DRAW(3), [](kqVertexLock&) {});
    std::vector<float> pos;
    for (int g = 0; g < 5; ++g)
    {
        // The triangles start at x = 30, 85, 140, 195 and 250. The last one ends at 290, inside
        // the 320-wide surface.
        const float x = 30.0f + 55.0f * float(g), y = 200;
        pos.insert(pos.end(), {x, y, x + 40, y, x + 20, y + 60});
    }
    std::vector<uint32_t> tex(pos.size(), 0);
    kqGlyphListsRecord owner;
    owner._geometry[0] = &half0, owner._geometry[1] = &half1;
    // The count is of x, y pairs: 30 floats make 15 vertices.
    owner._positions[0] = pos.data(), owner._positionCount[0] = uint32_t(pos.size() / 2);
    owner._texcoords[0] = tex.data(), owner._texcoordCount[0] = uint32_t(tex.size() / 2);
    kqFillGlyphGeometry(owner, 0);
    s.device->setVertexArray(half0._vertexArray);
    // Drawn with the count the fill wrote into the first half's record, five triangles if all the
    // vertices were taken over.
    s.device->draw(KQ_GFX_DRAW(3), int32_t(half0._primitiveCount), 0);
}

// The device's own built-in programs (ES 2) or fixed function (ES 1.1), with identity
// matrices: a quad without vertex colour (white) and one with it (colour).
void sceneBuiltIn(Scene& s)
{
    s.clear(0.1f, 0.2f, 0.3f);
    Math::kqMatrix44f identity;
    identity.makeIdentity();
    // With identity matrices the positions below can be given directly in clip space.
    s.device->setMatrix(0, identity);
    s.device->setMatrix(1, identity);
    s.device->setMatrix(19, identity);
    if (s.es11)
        s.mapClip();
    // A format of positions alone, to make the device take its path for vertices without colour;
    // the second array then makes it change to the coloured one.
    kqVertexArray* white = s.array(s.format({kPos2}), {4}, KQ_GFX_DRAW(4),
                                   [](kqVertexLock& l)
                                   {
                                       kqVertexIterator p = l.begin(0, 0);
                                       const float c[4][2] = {{-0.9f, 0.1f}, {-0.9f, 0.9f}, {-0.1f, 0.1f}, {-0.1f, 0.9f}};
                                       for (auto& x : c)
                                           p.write(Math::kqVec4f{x[0], x[1], 0, 1}), p.next();
                                   });
    s.device->setVertexArray(white);
    s.device->draw(KQ_GFX_DRAW(4), 2, 0);
    kqVertexArray* colored = s.array(s.format({kPos2, kColor4}), {4}, KQ_GFX_DRAW(4),
                                     [](kqVertexLock& l)
                                     {
                                         writeStrip(l, {{0.1f, -0.9f, 1, 0, 0, 1},
                                                        {0.1f, -0.1f, 0, 1, 0, 1},
                                                        {0.9f, -0.9f, 0, 0, 1, 1},
                                                        {0.9f, -0.1f, 1, 1, 1, 1}});
                                     });
    s.device->setVertexArray(colored);
    s.device->draw(KQ_GFX_DRAW(4), 2, 0);
}

// The device's clears: the whole surface, then a scissored part of it in another colour.
void sceneClears(Scene& s)
{
    s.device->setClearColor(Math::kqVec4f{0.8f, 0.4f, 0.1f, 1});
    s.device->clearRenderDestination(1 | 2);
    // The rectangle is set while the test is still off. It takes effect with setScissorState and
    // must then bound the second clear.
    s.device->setScissor(40, 100, 120, 200);
    s.device->setScissorState(1);
    s.device->setClearColor(Math::kqVec4f{0.1f, 0.5f, 0.9f, 1});
    s.device->clearRenderDestination(1);
    // The device keeps this state between scenes, and the test's own reset does not touch the
    // scissor, so it is turned off here.
    s.device->setScissorState(0);
}

// ---- scenes through the device's own programs, textures and render states -------------

struct V
{
    // One vertex with all the attributes a scene may use. vertices leaves out the colour or the
    // texture coordinates when they are not asked for, so those numbers may then be anything.
    float x, y, z, r, g, b, a, u, v;
};

// An array of positions (FLOAT3) with, when asked, colours and texture coordinates.
kqVertexArray* vertices(Scene& s, bool color, bool uv, KQ_GFX_DRAW primitive, const std::vector<V>& vs)
{
    std::vector<kqVertexElement> t{{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}};
    if (color)
        t.push_back(kColor4);
    if (uv)
        t.push_back({1, 0, 0, 2, 5, 0, 0, 0, 0, 0});
    return s.array(s.format(t), {uint32_t(vs.size())}, primitive,
                   [&](kqVertexLock& l)
                   {
                       // The colour and texture iterators are made even when the format has no
                       // such element, but they are written and moved only under their flags.
                       kqVertexIterator p = l.begin(0, 0), c = l.begin(4, 0), w = l.begin(5, 0);
                       for (const V& x : vs)
                       {
                           p.write(Math::kqVec4f{x.x, x.y, x.z, 1}), p.next();
                           if (color)
                               c.write(Math::kqVec4f{x.r, x.g, x.b, x.a}), c.next();
                           if (uv)
                               w.write(Math::kqVec4f{x.u, x.v, 0, 1}), w.next();
                       }
                   });
}

// A counter-clockwise strip quad of one colour, texture coordinates u0..u1 and v0..v1.
std::vector<V> quad(float x0, float y0, float x1, float y1, float z, const float (&rgba)[4], float u0 = 0,
                    float v0 = 0, float u1 = 1, float v1 = 1)
{
    // Lower left, lower right, upper left, upper right when x0 < x1 and y0 < y1. Changing this
    // order would turn the quad's winding and affect culling. v0 belongs to the y0 edge.
    const float r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    return {{x0, y0, z, r, g, b, a, u0, v0},
            {x1, y0, z, r, g, b, a, u1, v0},
            {x0, y1, z, r, g, b, a, u0, v1},
            {x1, y1, z, r, g, b, a, u1, v1}};
}

// Four strip vertices make two triangles, so the array must hold at least four.
void drawStrip(Scene& s, kqVertexArray* a)
{
    s.device->setVertexArray(a);
    s.device->draw(KQ_GFX_DRAW(4), 2, 0);
}

// The device's defaults with depth test and culling off, identity matrices and the
// clip-space mapping of the fixed-function path.
void deviceDefaults(Scene& s)
{
    // The reset comes first, as it would otherwise undo the two settings that follow.
    s.device->resetRenderState();
    s.device->setDepthTestState(false);
    s.device->setCullFaceState(false);
    if (s.es11)
        s.mapClip();
}

// Both steps are needed: the texture device gets the handle for stage 0, and the device turns the
// stage on.
void useTexture(Scene& s, int32_t handle)
{
    s.device->getTextureDevice()->setTexture(handle, 0);
    s.device->setTextureStageState(0, true);
}

// An r8g8b8a8 texture of the given pixels, bound to stage 0 and enabled there.
int32_t texture(Scene& s, int32_t w, int32_t h, const std::vector<uint32_t>& pixels)
{
    Textures::kqTextureDevice* t = s.device->getTextureDevice();
    const int32_t handle = t ? t->createTexture(w, h, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1) : -1;
    // Covers a missing texture device as well as a failed creation. Nothing has been recorded yet,
    // so the scene has nothing to delete.
    if (handle < 0)
    {
        ADD_FAILURE() << "no texture";
        return -1;
    }
    std::vector<uint8_t> bytes(pixels.size() * 4);
    // Shifts take the bytes out from the top down, so 0xFF0000FF gives FF 00 00 FF, opaque red,
    // whatever the byte order of the machine.
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            bytes[i * 4 + size_t(c)] = uint8_t(pixels[i] >> (24 - 8 * c)); // 0xRRGGBBAA
    EXPECT_TRUE(t->setTextureSource(handle, bytes.data(), bytes.size()));
    s.textures.push_back(handle);
    // The texture stays bound and enabled on return. A scene that then draws without texture has
    // to turn stage 0 off itself.
    useTexture(s, handle);
    return handle;
}

// Also passed to quad as a filler where the array has no vertex colour.
const float kWhite[4] = {1, 1, 1, 1};

// A 2x2 texture of four colours, alone (the textured program) and modulated by the vertex
// colours (the colour-textured one).
void sceneBuiltInTextured(Scene& s)
{
    deviceDefaults(s);
    s.clear(0.15f, 0.15f, 0.15f);
    texture(s, 2, 2, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu});
    // Nearest filtering keeps the four texels as hard-edged blocks, so a swapped row or column
    // shows at once.
    s.device->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4), quad(-0.9f, 0.1f, -0.1f, 0.9f, 0, kWhite)));
    std::vector<V> tinted = quad(0.1f, -0.9f, 0.9f, -0.1f, 0, kWhite);
    tinted[0].g = tinted[0].b = 0; // red corner
    // The opposite corner becomes (0.5, 0.5, 1). Between the corners the interpolated tint
    // multiplies the texels, so the image shows both inputs.
    tinted[3].r = tinted[3].g = 0.5f;
    drawStrip(s, vertices(s, true, true, KQ_GFX_DRAW(4), tinted));
}

// Blend (half-transparent over two colours), depth (the far quad drawn after the near one
// stays hidden where they overlap) and cull (of two triangles the clockwise one is culled).
void sceneStates(Scene& s)
{
    deviceDefaults(s);
    s.device->setClearColor(Math::kqVec4f{0.1f, 0.1f, 0.1f, 1});
    s.device->clearRenderDestination(1 | 2);
    // Only blue is half transparent. Over red it gives (0.5, 0, 0.5) and over green (0, 0.5, 0.5).
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 0.5f}, yellow[4] = {1, 1, 0, 1},
                cyan[4] = {0, 1, 1, 1};
    // Top left: blend.
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.95f, 0.05f, -0.5f, 0.95f, 0, red)));
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.5f, 0.05f, -0.05f, 0.95f, 0, green)));
    s.device->setBlendingState(true);
    s.device->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    // Spans x from -0.8 to -0.2 and so crosses the edge at -0.5 between the red and the green
    // quad.
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.8f, 0.3f, -0.2f, 0.7f, 0, blue)));
    s.device->setBlendingState(false);
    // Top right: depth.
    s.device->setDepthTestState(true);
    s.device->setDepthTestFunction(KQ_GFX_COMPARE_LEQUAL);
    // The yellow quad must leave its depth behind, or the cyan one would cover it in the shared
    // square from 0.3 to 0.7.
    s.device->setDepthWriteState(true);
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(0.1f, 0.1f, 0.7f, 0.7f, -0.5f, yellow)));
    // Farther away at z = 0.5 against -0.5, so it fails the less-or-equal test where yellow has
    // been drawn and shows elsewhere.
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(0.3f, 0.3f, 0.9f, 0.9f, 0.5f, cyan)));
    s.device->setDepthTestState(false);
    // Bottom left: cull.
    s.device->setCullFaceState(true);
    s.device->setCullFaceMode(KQ_GFX_CULL_FACE_MODE_BACK);
    // The first three vertices, in orange, run counter-clockwise. The magenta ones go up to the
    // tip before the right corner and so run clockwise; they must not appear.
    std::vector<V> tris = {{-0.9f, -0.9f, 0, 1, 0.5f, 0, 1, 0, 0}, {-0.55f, -0.9f, 0, 1, 0.5f, 0, 1, 0, 0},
                           {-0.7f, -0.1f, 0, 1, 0.5f, 0, 1, 0, 0}, {-0.4f, -0.9f, 0, 1, 0, 1, 1, 0, 0},
                           {-0.25f, -0.1f, 0, 1, 0, 1, 1, 0, 0},   {-0.1f, -0.9f, 0, 1, 0, 1, 1, 0, 0}};
    s.device->setVertexArray(vertices(s, true, false, KQ_GFX_DRAW(3), tris));
    s.device->draw(KQ_GFX_DRAW(3), 2, 0);
    // Turned off again so that the setting does not reach later draws.
    s.device->setCullFaceState(false);
}

// The viewport's clamp: a negative origin becomes 0, a size of 0 or less 1, an origin past
// the surface its last pixel and a size past it what is left; each viewport is filled by a
// clip-space quad of its own colour.
void sceneViewportClamp(Scene& s)
{
    deviceDefaults(s);
    s.clear(0, 0, 0);
    struct Case
    {
        int32_t x, y, w, h;
        float rgba[4];
    };
    // Width and height are cut against the surface after the origin is moved, so the fourth case
    // ends as one pixel at (319, 479).
    const Case cases[] = {
        {-40, -60, 120, 140, {1, 0, 0, 1}},    // origin below 0: (0, 0, 120, 140)
        {280, 440, 100, 100, {0, 1, 0, 1}},    // size past the edge: (280, 440, 40, 40)
        {150, 200, 0, -5, {1, 1, 1, 1}},       // no size: one pixel
        {400, 600, 50, 50, {0, 0.5f, 1, 1}},   // origin past the surface: its last pixel
        {160, 300, 100, 60, {1, 0.5f, 0, 1}},  // inside: unchanged
    };
    for (const Case& c : cases)
    {
        s.device->setViewport(c.x, c.y, c.w, c.h, 0, 1);
        // The quad covers clip space from edge to edge, so the coloured rectangle is exactly the
        // viewport after the clamp.
        drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-1, -1, 1, 1, 0, c.rgba)));
    }
    // Set back through the device, so that its own record of the viewport is the full surface
    // again and not the last case.
    s.device->setViewport(0, 0, kW, kH, 0, 1);
}

// A 4x4 checker over texture coordinates -0.5 to 1.5 on four quads: repeat and clamp, each
// nearest and linear (the stage's states reach the texture at the draw).
void sceneWrapFilter(Scene& s)
{
    deviceDefaults(s);
    s.clear(0.2f, 0.1f, 0.1f);
    std::vector<uint32_t> checker(16);
    // A texel is white when its column and row differ in parity. Texel 1 is column 1, row 0 and
    // white; texel 5 is column 1, row 1 and blue.
    for (int i = 0; i < 16; ++i)
        checker[size_t(i)] = ((i & 1) ^ ((i >> 2) & 1)) ? 0xFFFFFFFFu : 0x2040C0FFu;
    checker[0] = 0xFF2020FFu; // one corner red, to see the orientation
    texture(s, 4, 4, checker);
    struct Case
    {
        KQ_GFX_TEXTURE_WRAP wrap;
        KQ_GFX_TEXTURE_FILTER filter;
        float x0, y0;
    };
    const Case cases[] = {{KQ_GFX_TEXTURE_WRAP_REPEAT, KQ_GFX_TEXTURE_FILTER_NEAREST, -0.95f, 0.05f},
                          {KQ_GFX_TEXTURE_WRAP_REPEAT, KQ_GFX_TEXTURE_FILTER_LINEAR, 0.05f, 0.05f},
                          {KQ_GFX_TEXTURE_WRAP_CLAMP, KQ_GFX_TEXTURE_FILTER_NEAREST, -0.95f, -0.95f},
                          {KQ_GFX_TEXTURE_WRAP_CLAMP, KQ_GFX_TEXTURE_FILTER_LINEAR, 0.05f, -0.95f}};
    for (const Case& c : cases)
    {
        s.device->setTextureWrap(c.wrap, c.wrap, 0);
        s.device->setTextureFilter(c.filter, c.filter, 0);
        // The coordinates span two texture widths each way. Repeat shows the checker wrapped
        // around, while clamp shows it once in the middle half with its edge texels drawn out to
        // the border.
        drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4),
                              quad(c.x0, c.y0, c.x0 + 0.9f, c.y0 + 0.9f, 0, kWhite, -0.5f, -0.5f, 1.5f, 1.5f)));
    }
}

// Makes a surface that renders into the given texture. The width and height must be the texture's
// own. The scene keeps the surface and releases it before it deletes the texture.
kqSurface* textureSurface(Scene& s, int32_t handle, int32_t w, int32_t h)
{
    auto* surface =
        static_cast<kqSurface*>(Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), nullptr));
    kqSurfaceDescription d{kqMetaImage::findByName("r8g8b8a8_zorva"), w, h, KQ_GFX_MULTISAMPLE_TYPE(0), true,
                           "GoldenTarget"};
    // The description is set before the texture is attached. A failure is recorded by the test,
    // but the surface is still returned.
    EXPECT_EQ(surface->configure(d), Core::kSuccess);
    EXPECT_EQ(surface->setTexture(handle, 0), Core::kSuccess);
    s.surfaces.push_back(surface);
    return surface;
}

// Returns to the back buffer after rendering to a texture. The viewport is set as well, because
// the one chosen for the smaller target would otherwise confine the following draws to a corner.
void backBuffer(Scene& s)
{
    EXPECT_EQ(s.device->setSurfaces(s.device->getBackBufferColorSurface(), s.device->getBackBufferDepthSurface()),
              Core::kSuccess);
    s.device->setViewport(0, 0, kW, kH, 0, 1);
}

// A 64x64 texture is rendered into (a clear and a colour triangle), then drawn twice on the
// back buffer, once whole and once repeated.
void sceneRenderToTexture(Scene& s)
{
    deviceDefaults(s);
    const int32_t handle = texture(s, 64, 64, std::vector<uint32_t>(64 * 64, 0x000000FFu));
    kqSurface* target = textureSurface(s, handle, 64, 64);
    // A failed assertion leaves the scene here, so nothing meant for the texture is drawn on the
    // back buffer.
    ASSERT_EQ(s.device->setSurfaces(target, nullptr), Core::kSuccess);
    s.device->setViewport(0, 0, 64, 64, 0, 1);
    // texture() left this very texture enabled on stage 0. Sampling a texture while rendering into
    // it is undefined in GL, so the stage goes off until the target is released.
    s.device->setTextureStageState(0, false);
    s.device->setClearColor(Math::kqVec4f{0.9f, 0.9f, 0.2f, 1});
    s.device->clearRenderDestination(1);
    s.device->setVertexArray(vertices(s, true, false, KQ_GFX_DRAW(3),
                                      {{-0.8f, -0.8f, 0, 1, 0, 0, 1, 0, 0},
                                       {0.8f, -0.8f, 0, 0, 1, 0, 1, 0, 0},
                                       {0, 0.8f, 0, 0, 0, 1, 1, 0, 0}}));
    s.device->draw(KQ_GFX_DRAW(3), 1, 0);
    backBuffer(s);
    s.clear(0.1f, 0.1f, 0.1f);
    // Only now, with the back buffer as the destination, may the texture be read again.
    useTexture(s, handle);
    s.device->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4), quad(-0.9f, 0.05f, 0.9f, 0.9f, 0, kWhite)));
    // Coordinates up to 3 and 2 show the texture three times across and twice up.
    drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4), quad(-0.9f, -0.9f, 0.9f, -0.05f, 0, kWhite, 0, 0, 3, 2)));
}

// Stencil, on a texture target with a depth-stencil surface (the back buffer has none): two
// quads mark the stencil with 1 and 2 (colour writes off), then a full quad draws where it
// equals 1 and another where it is not 0 and not 1; the target is drawn on the back buffer.
void sceneStencil(Scene& s)
{
    deviceDefaults(s);
    const int32_t handle = texture(s, 128, 128, std::vector<uint32_t>(128 * 128, 0x000000FFu));
    kqSurface* target = textureSurface(s, handle, 128, 128);
    auto* depth =
        static_cast<kqSurface*>(Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), nullptr));
    // The depth-stencil surface has the target's size, 128x128, as the two are attached together.
    kqSurfaceDescription d{kqMetaImage::findByName("d24s8_zorva"), 128, 128, KQ_GFX_MULTISAMPLE_TYPE(0), false,
                           "GoldenStencil"};
    ASSERT_EQ(depth->configure(d), Core::kSuccess);
    s.surfaces.push_back(depth);
    ASSERT_EQ(s.device->setSurfaces(target, depth), Core::kSuccess);
    s.device->setViewport(0, 0, 128, 128, 0, 1);
    s.device->setTextureStageState(0, false);
    s.device->setClearColor(Math::kqVec4f{0.1f, 0.1f, 0.1f, 1});
    s.device->setClearStencil(0);
    // The stencil must start at 0 everywhere, since the comparisons below tell 0, 1 and 2 apart.
    s.device->clearRenderDestination(1 | 2 | 4);
    const float red[4] = {1, 0, 0, 1}, grey[4] = {0.6f, 0.6f, 0.6f, 1}, orange[4] = {1, 0.5f, 0, 1};
    s.device->setStencilState(true);
    // While the marks are made every fragment passes, so the replace operation writes the
    // reference value wherever a quad covers.
    s.device->setStencilFunc(KQ_GFX_COMPARE_ALWAYS);
    // Stencil fail, pass, depth fail.
    s.device->setStencilOps(KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_REPLACE,
                            KQ_GFX_STENCIL_OPERATION_KEEP);
    // The marking quads are red, so red in the image means that the colour mask did not hold.
    s.device->setColorMask(false, false, false, false);
    s.device->setStencilRefVal(1);
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.8f, -0.8f, 0.2f, 0.2f, 0, red)));
    s.device->setStencilRefVal(2);
    // Overwrites the shared square from -0.2 to 0.2 with 2. The value 1 is left on the first quad
    // without that corner.
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.2f, -0.2f, 0.8f, 0.8f, 0, red)));
    s.device->setColorMask(true, true, true, true);
    // The two full quads only test the stencil. With replace still set they would change the marks
    // they are compared against.
    s.device->setStencilOps(KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_KEEP,
                            KQ_GFX_STENCIL_OPERATION_KEEP);
    s.device->setStencilFunc(KQ_GFX_COMPARE_EQUAL);
    s.device->setStencilRefVal(1);
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-1, -1, 1, 1, 0, grey)));
    // GL compares the reference with the stored value in this order. With the reference still 1, a
    // 2 passes while 1 and 0 fail, so the second quad's whole area turns orange and the unmarked
    // part keeps the clear colour.
    s.device->setStencilFunc(KQ_GFX_COMPARE_LESS); // 1 < stencil
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-1, -1, 1, 1, 0, orange)));
    // Off before the back buffer returns, so the last quad is drawn without a stencil test.
    s.device->setStencilState(false);
    backBuffer(s);
    s.clear(0, 0, 0.2f);
    useTexture(s, handle);
    s.device->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4), quad(-0.9f, -0.6f, 0.9f, 0.6f, 0, kWhite)));
}

// A cube map (ES 2: the scene's own program samples it by direction): six quads, one a face,
// each face 2x2 texels of its own colour with one darker texel.
struct CubeProgram
{
    GLuint program = 0;
    kqDrawProgramInput inputs[2];
    // Joins this program to the device's texture binding. It stores this object's address, so it
    // may be installed only while the object lives and stays in place.
    kqDrawServices services;
    bool build()
    {
        const char* vs = "attribute vec4 a_position; attribute vec3 a_dir; varying vec3 v_dir;\n"
                         "void main() { v_dir = a_dir; gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
        const char* fs = "precision mediump float; uniform samplerCube u_cube; varying vec3 v_dir;\n"
                         "void main() { gl_FragColor = textureCube(u_cube, v_dir); }\n";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr), glCompileShader(v);
        glShaderSource(f, 1, &fs, nullptr), glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v), glAttachShader(program, f), glLinkProgram(program);
        // GL keeps attached shaders until their program is deleted, so they can be given up at
        // once. A failed compile shows as a failed link below.
        glDeleteShader(v), glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        inputs[0] = {0, 0, false, glGetAttribLocation(program, "a_position")};
        // The direction travels under the texture coordinate usage, 5, as three floats.
        inputs[1] = {5, 0, false, glGetAttribLocation(program, "a_dir")};
        services.prepareProgram = &CubeProgram::prepare;
        // Taken from the device, so that the cube texture reaches GL in the same way as in its own
        // draws.
        services.bindTextures = kqGetDeviceDrawServices()->bindTextures;
        services.user = this;
        return ok != 0;
    }
    ~CubeProgram()
    {
        if (program)
            glDeleteProgram(program);
    }
    static const kqDrawProgramInput* prepare(kqBaseVisualContext*, int32_t* count, void* user)
    {
        auto* p = static_cast<CubeProgram*>(user);
        glUseProgram(p->program);
        // Points the sampler at unit 0, in line with the stage that useTexture sets.
        glUniform1i(glGetUniformLocation(p->program, "u_cube"), 0);
        *count = 2;
        return p->inputs;
    }
};

void sceneCubeMap(Scene& s)
{
    deviceDefaults(s);
    s.clear(0.1f, 0.1f, 0.1f);
    CubeProgram program;
    // Checked before the services are exchanged, so leaving here needs nothing to be restored.
    ASSERT_TRUE(program.build());
    Textures::kqTextureDevice* t = s.device->getTextureDevice();
    // The last argument is 6 here, for the six faces, where the flat textures pass 1.
    const int32_t handle = t->createTexture(2, 2, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 6);
    ASSERT_GE(handle, 0);
    s.textures.push_back(handle);
    // In the order +X, -X, +Y, -Y, +Z, -Z, the same as in the axis table below, so quad n must
    // show colour n.
    const uint8_t faces[6][3] = {{255, 0, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};
    std::vector<uint8_t> bytes;
    for (const auto& c : faces)
        for (int texel = 0; texel < 4; ++texel)
        {
            // The first texel has a third of the colour, 255 becoming 85, so a turned or mirrored
            // face can be told from a right one. The six faces come to 96 bytes.
            for (int k = 0; k < 3; ++k)
                bytes.push_back(texel == 0 ? uint8_t(c[k] / 3) : c[k]);
            bytes.push_back(255);
        }
    ASSERT_TRUE(t->setTextureSource(handle, bytes.data(), bytes.size()));
    useTexture(s, handle);
    s.device->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    s.device->setTextureWrap(KQ_GFX_TEXTURE_WRAP_CLAMP, KQ_GFX_TEXTURE_WRAP_CLAMP, 0);
    // The direction of each corner: the face's axis and the two others from -0.9 to 0.9.
    const float axis[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    kqVertexFormat* f = s.format({{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 3, 5, 0, 0, 0, 0, 0}});
    // The program is local to this function, so its services must be taken out again before the
    // function returns.
    kqSetDrawServices(&program.services);
    for (int face = 0; face < 6; ++face)
    {
        // Two columns and three rows: face 0 starts at (-0.95, 0.35) and face 5 at (0.02, -0.95).
        const float x0 = -0.95f + 0.97f * float(face % 2), y0 = 0.35f - 0.65f * float(face / 2);
        kqVertexArray* a = s.array(f, {4}, KQ_GFX_DRAW(4),
                                   [&](kqVertexLock& l)
                                   {
                                       kqVertexIterator p = l.begin(0, 0), d = l.begin(5, 0);
                                       for (int c = 0; c < 4; ++c, p.next(), d.next())
                                       {
                                           const float u = c & 1 ? 0.9f : -0.9f, v = c & 2 ? 0.9f : -0.9f;
                                           p.write(Math::kqVec4f{c & 1 ? x0 + 0.9f : x0, c & 2 ? y0 + 0.6f : y0, 0, 1});
                                           float dir[3];
                                           int others = 0;
                                           // The face's own axis is kept, the first of the other
                                           // two components takes u and the second v. For face 2,
                                           // +Y, corner 1 gives (0.9, 1, -0.9). As 0.9 is below 1,
                                           // the face's axis stays the largest and the lookup
                                           // stays on that face.
                                           for (int k = 0; k < 3; ++k)
                                               dir[k] = axis[face][k] != 0 ? axis[face][k] : (others++ == 0 ? u : v);
                                           d.write(Math::kqVec4f{dir[0], dir[1], dir[2], 1});
                                       }
                                   });
        drawStrip(s, a);
    }
    kqSetDrawServices(kqGetDeviceDrawServices());
}

// Colour quads on the back buffer; a region is copied into a texture (at an offset into it)
// that is then drawn over the lower half.
void sceneCopyDestination(Scene& s)
{
    deviceDefaults(s);
    s.clear(0.05f, 0.05f, 0.3f);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.9f, 0.1f, -0.1f, 0.9f, 0, red)));
    drawStrip(s, vertices(s, true, false, KQ_GFX_DRAW(4), quad(-0.3f, 0.3f, 0.5f, 0.7f, 0, green)));
    // Grey texture; the region from (16, 260), 128x160 pixels, lands at (32, 16) in it.
    const int32_t handle = texture(s, 256, 256, std::vector<uint32_t>(256 * 256, 0x808080FFu));
    kqCopyRenderDestinationParams p{};
    p._textureHandle = handle;
    // The copy fills x from 32 to 160 and y from 16 to 176 of the 256x256 texture. The grey around
    // it shows whether the destination offset was kept.
    p._srcX = 16, p._srcY = 260, p._width = 128, p._height = 160, p._destX = 32, p._destY = 16;
    EXPECT_TRUE(s.device->copyRenderDestination(p));
    s.device->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    // Shows the whole texture, the grey border included, below the quads it was copied from.
    drawStrip(s, vertices(s, false, true, KQ_GFX_DRAW(4), quad(-0.8f, -0.95f, 0.8f, -0.05f, 0, kWhite)));
}

// One scene of the table. The name is also the stem of its golden file, so renaming a row means
// renaming its images.
struct SceneRow
{
    const char* name;
    SceneFunction draw;
    bool deviceServices; // drawn through the device's own programs and constants
    bool es2Only = false;
};
const SceneRow kScenes[] = {
    {"strip_runs", sceneStripRuns, false},   {"strip_offsets", sceneOffsets, false},
    {"skinned_cpu", sceneSkinned, false},    {"sprite_fill", sceneSpriteFill, false},
    {"glyph_fill", sceneGlyphFill, false},   {"builtin_white_color", sceneBuiltIn, true},
    {"clears", sceneClears, true},
    {"builtin_textured", sceneBuiltInTextured, true},
    {"states", sceneStates, true},
    {"viewport_clamp", sceneViewportClamp, true},
    {"wrap_filter", sceneWrapFilter, true},
    {"render_to_texture", sceneRenderToTexture, true},
    {"copy_destination", sceneCopyDestination, true},
    {"stencil", sceneStencil, true},
    {"cube_map", sceneCubeMap, true, true}, // the fixed-function path enables 2D textures only
};

// The parameter is true for the ES 1.1 path and false for ES 2.
class GoldenScenes : public Test::GlDeviceTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(GoldenScenes, MatchTheirImages)
{
    const bool es11 = GetParam();
    KQ_OPEN_GL_DEVICE_ON(es11);
    kqVisualContext* d = device();
    SceneProgram program;
    kqDrawServices services;
    if (!es11)
    {
        ASSERT_TRUE(program.build());
        services.prepareProgram = &SceneProgram::prepare;
        // The services point at two locals of this test and are removed from the device at its
        // end.
        services.user = &program;
    }
    kqSetDrawServices(&services);
    const bool update = std::getenv("VYX_GOLDEN_UPDATE") && std::string(std::getenv("VYX_GOLDEN_UPDATE")) == "1";
    const char* path = es11 ? "es11" : "es2";
    for (const SceneRow& row : kScenes)
    {
        if (es11 && row.es2Only)
            continue;
        // Chosen anew for each row, because rows of both kinds stand in the table and a scene may
        // install services of its own.
        kqSetDrawServices(row.deviceServices ? kqGetDeviceDrawServices() : &services);
        d->beginScene();
        // Raw GL state is put back before each scene, so an image does not depend on the scene
        // drawn before it.
        glViewport(0, 0, kW, kH);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        if (es11)
        {
            glDisable(GL_LIGHTING);
            // Through the device and its texture records, which keep GL_TEXTURE_2D's state.
            for (int32_t stage = 0; stage < 2; ++stage)
            {
                d->setTextureStageState(stage, false);
                d->getTextureDevice()->setTextureStageState(stage, false);
            }
        }
        {
            // The inner block ends the Scene, and frees its objects, after the pixels are read and
            // before endScene.
            Scene s{d, es11, &program, {}, {}, {}, {}, {}};
            row.draw(s);
            // Waits until GL has finished the scene, before the surface is read back.
            glFinish();
            const std::vector<uint8_t> actual = Gfx::Test::readGoldenSurface();
            const std::string name = std::string(row.name) + "_" + path;
            const std::filesystem::path golden = goldenDir() / (name + ".png");
            if (update)
            {
                EXPECT_TRUE(Gfx::Test::writeGoldenPng(golden, actual)) << golden;
            }
            else
            {
                std::vector<uint8_t> expected;
                ASSERT_TRUE(Gfx::Test::readGoldenPng(golden, expected)) << "no golden image " << golden;
                std::vector<uint8_t> diff(actual.size(), 0);
                size_t off = 0;
                for (size_t i = 0; i < actual.size(); i += 4)
                {
                    // Set once for the pixel: several channels out of tolerance still count as one
                    // differing pixel.
                    bool bad = false;
                    for (int c = 0; c < 4; ++c)
                    {
                        const int delta = std::abs(int(actual[i + c]) - int(expected[i + c]));
                        bad |= delta > 2;
                        // Differences are enlarged eight times to be visible: 3 becomes 24, and 32
                        // or more becomes 255. Alpha is made opaque so that the image can be
                        // looked at.
                        diff[i + c] = c == 3 ? 255 : uint8_t(delta * 8 > 255 ? 255 : delta * 8);
                    }
                    off += bad;
                }
                // 320 * 480 / 1000 is 153 in whole numbers, so 153 differing pixels pass and 154
                // fail.
                const size_t allowed = size_t(kW) * kH / 1000;
                EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ";
                if (off > allowed)
                {
                    Gfx::Test::writeGoldenPng(name + "_actual.png", actual);
                    Gfx::Test::writeGoldenPng(name + "_diff.png", diff);
                }
            }
        }
        d->endScene();
    }
    // Takes out the services before the locals they point at go out of scope.
    kqSetDrawServices(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, GoldenScenes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Es11" : "Es2"; });

namespace
{
class FixedFunctionDraw : public Test::GlDeviceTest
{
};
} // namespace

// The ES 1.1 draw resolves the shader variants before it applies the fixed-function objects,
// as the programmable one does.
TEST_F(FixedFunctionDraw, ResolvesTheShaderVariants)
{
    KQ_OPEN_GL_DEVICE_ES11();
    kqVisualContext* d = device();
    Shaders::kqShaderDevice* shaders = d->getShaderDevice();
    ASSERT_NE(shaders, nullptr);
    // A variant of one constant and no element index: resolving it reports.
    auto variant = std::make_shared<Shaders::kqShaderVariant>();
    // The missing element index makes the resolving step report, and that report is the sign this
    // test looks for.
    variant->_shaderConstantIndices = {0};
    // Names the pixel shader that is already current, so the variant does not bring in another
    // shader.
    variant->_shaderHandles = {shaders->_currentPixelShaderHandle};
    shaders->setPixelShaderVariant(variant);
    kqSetDrawServices(kqGetDeviceDrawServices());
    d->beginScene();
    {
        // Scene wants a program, but with es11 true its map() loads matrices and leaves this one
        // alone, so it need not be built.
        SceneProgram unused;
        Scene s{d, true, &unused, {}, {}, {}, {}, {}};
        drawStrip(s, vertices(s, false, false, KQ_GFX_DRAW(4), quad(-1, -1, 1, 1, 0, kWhite)));
    }
    d->endScene();
    kqSetDrawServices(nullptr);
    // The quad's pixels are not compared; the report alone shows that the draw reached the
    // variants.
    EXPECT_TRUE(reported("shader variant"));
}

