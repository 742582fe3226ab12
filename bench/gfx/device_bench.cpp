// The render device's hot paths against the same work written by hand: the CPU skin blend
// against a plain loop over the same vertices, and 100 quad draws through the device against
// the same GL calls made directly. Other device sections follow their own headings below.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/draw/kqDrawPath.h"
#include "engine/gfx/device/draw/kqVertexBlend.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "platform/gfx/vxg.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

using namespace Vyx::Gfx;
using Vyx::Math::kqMatrix44f;

namespace
{

// ---- software blending ---------------------------------------------------------------

// Position, normal, four weights and four bone indices; blended into position and normal.
struct SkinVertex
{
    // With the four index bytes after them, these fields sit at offsets 0, 12, 24 and 40 in a
    // 44-byte vertex. SkinScene's source element table repeats those offsets by hand, so a change
    // to the layout has to be made in both places.
    float p[3], n[3], w[4];
    uint8_t i[4];
};
struct BlendedVertex
{
    float p[3], n[3];
};

// Input and output of both blend benchmarks. The vertices are described twice: as structs for the
// plain loop and as element tables for the library's blend, which sees only raw bytes and a
// stride.
struct SkinScene
{
    std::vector<SkinVertex> src;
    std::vector<BlendedVertex> dst;
    std::vector<kqMatrix44f> palette, normals;
    std::vector<kqVertexElement> srcElements, dstElements;

    SkinScene()
    {
        vyxBenchStartGfx();
        src.resize(1000);
        dst.resize(1000);
        for (uint32_t v = 0; v < 1000; ++v)
        {
            SkinVertex& s = src[v];
            // The weights add up to 1, and the index offsets 0, 3, 7 and 11 give four different
            // bones below 16. Vertex 10, for example, uses bones 10, 13, 1 and 5, so no two of its
            // matrix products fall on the same bone.
            s = SkinVertex{{float(v), float(v % 7), 1.0f}, {0, 0, 1}, {0.4f, 0.3f, 0.2f, 0.1f},
                           {uint8_t(v % 16), uint8_t((v + 3) % 16), uint8_t((v + 7) % 16), uint8_t((v + 11) % 16)}};
        }
        palette.resize(16);
        normals.resize(16);
        for (uint32_t i = 0; i < 16; ++i)
        {
            palette[i].makeRotation(0.1f * float(i), 0.2f, 0.0f);
            palette[i].setTranslation(Vyx::Math::kqVec3f{float(i), 0.5f, -1.0f});
            // The normal matrix is derived from the finished palette entry, so this comes after
            // the rotation and the translation are set. Both arrays share one index, the bone's.
            kqComputeNormalMatrix(palette[i], normals[i]);
        }
        auto el = [](uint8_t type, uint8_t count, uint8_t usage, uint16_t offset)
        { return kqVertexElement{type, 0, 0, count, usage, 0, 0, 0, offset, 0}; };
        const kqVertexElement end{44, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The offsets are those of SkinVertex's fields, and the end element closes the list, since
        // the blend is given a bare pointer with no element count.
        srcElements = {el(2, 3, kqUsagePosition, 0), el(2, 3, kqUsageNormal, 12), el(3, 4, kqUsageBlendWeights, 24),
                       el(23, 4, kqUsageBlendIndices, 40), end};
        dstElements = {el(2, 3, kqUsagePosition, 0), el(2, 3, kqUsageNormal, 12), end};
    }
};

// The scene is built on the first call and then shared. Both benchmarks call this before their
// timed loop, so the setup is not measured, and it does not run during static initialisation.
SkinScene& skinScene()
{
    static SkinScene scene;
    return scene;
}

void BM_SoftwareBlend_1k4Bones(benchmark::State& state)
{
    SkinScene& k = skinScene();
    // A side is the element table, the first vertex, the vertex count and the stride. The stride
    // comes from sizeof, so it follows the struct, while the offsets in the table do not.
    kqBlendSide s{k.srcElements.data(), reinterpret_cast<uint8_t*>(k.src.data()), 1000, sizeof(SkinVertex),
                  nullptr, 0, nullptr};
    kqBlendSide d{k.dstElements.data(), reinterpret_cast<uint8_t*>(k.dst.data()), 1000, sizeof(BlendedVertex),
                  nullptr, 0, nullptr};
    for (auto _ : state)
    {
        // The source is only read and the destination is overwritten, so repeated iterations do
        // the same work. 16 is the palette's length, and the vertices' bone indices stay below it.
        benchmark::DoNotOptimize(kqBlendVerticesDefault(d, s, k.palette.data(), 16, k.normals.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_SoftwareBlend_1k4Bones);

// The same products by hand: no element lookup, no conversions, no checks.
void BM_SoftwareBlend_1k4Bones_PlainLoop(benchmark::State& state)
{
    SkinScene& k = skinScene();
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < 1000; ++v)
        {
            const SkinVertex& s = k.src[v];
            BlendedVertex& o = k.dst[v];
            // The fourth component is 1 so that the translation, held in m[12] to m[14], is added
            // to the position in full.
            const float p[4] = {s.p[0], s.p[1], s.p[2], 1.0f};
            float r[4] = {0, 0, 0, 0};
            for (int b = 0; b < 4; ++b)
            {
                const float* m = k.palette[s.i[b]].m;
                // The position is a row vector times the matrix, so output c gathers m[c], m[4 +
                // c], m[8 + c] and m[12 + c]. The four bones' results are summed by weight in r;
                // r[3] is worked out too but not stored.
                for (int c = 0; c < 4; ++c)
                    r[c] += s.w[b] * (p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c]);
            }
            // The normal is not blended: it goes through the matrix of the vertex's first bone
            // alone, unweighted, and through its 3x3 part, so no translation reaches it.
            const float* n = k.normals[s.i[0]].m;
            o.n[0] = s.n[0] * n[0] + s.n[1] * n[4] + s.n[2] * n[8];
            o.n[1] = s.n[0] * n[1] + s.n[1] * n[5] + s.n[2] * n[9];
            o.n[2] = s.n[0] * n[2] + s.n[1] * n[6] + s.n[2] * n[10];
            o.p[0] = r[0], o.p[1] = r[1], o.p[2] = r[2];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_SoftwareBlend_1k4Bones_PlainLoop);

// ---- draw path ---------------------------------------------------------------------------

// An ES 2 device of 320x480 on surfaceless EGL, one 4-vertex strip quad and a plain program
// whose inputs the draw binds; null device when the host has no such EGL.
struct QuadScene
{
    Vyx::Gfx::kqVisualContext* device = nullptr;
    kqVertexArray* quad = nullptr;
    kqVertexFormat* format = nullptr;
    GLuint program = 0;
    GLint position = -1;
    kqDrawProgramInput inputs[1];
    kqDrawServices services;

    QuadScene()
    {
        vyxBenchStartGfx();
        // Leaving here keeps device null, which is the one sign the benchmarks look at before they
        // skip. The later failure paths set it back to null for the same reason.
        if (!vxg::displayAvailable())
            return;
        device = static_cast<Vyx::Gfx::kqVisualContext*>(
            Vyx::Core::kqMetaObject::createInstance(Vyx::Gfx::kqVisualContext::getClassMetaSafe(), nullptr));
        Vyx::Gfx::kqVideoFormat f;
        f._width = 320, f._height = 480;
        if (!device || device->open(&f) != Vyx::Core::kSuccess)
        {
            device = nullptr;
            return;
        }
        const kqVertexElement table[] = {{1, 0, 0, 2, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        format = kqVertexFormat::create(table);
        quad = device->createVertexArray(4, format, KQ_GFX_DRAW(4), 0);
        kqVertexLock lock;
        if (!quad || quad->platformLock(lock, kqVertexLock::kWrite) != Vyx::Core::kSuccess)
        {
            device = nullptr;
            return;
        }
        kqVertexIterator it = lock.begin(0, 0);
        // The corners are in strip order, left pair and then right pair, so the triangles (0, 1,
        // 2) and (1, 2, 3) share the diagonal. The sides are 0.2 of clip space's 2, which makes
        // the quad 32 x 48 pixels on a 320 x 480 viewport.
        const float corners[4][2] = {{-0.1f, -0.1f}, {-0.1f, 0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}};
        for (auto& c : corners)
            it.write(Vyx::Math::kqVec4f{c[0], c[1], 0, 1}), it.next();
        quad->platformUnlock(lock);
        const char* vs = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
        const char* ps = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), p = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr), glCompileShader(v);
        glShaderSource(p, 1, &ps, nullptr), glCompileShader(p);
        program = glCreateProgram();
        glAttachShader(program, v), glAttachShader(program, p), glLinkProgram(program);
        // The location is asked for after the link, because the linker assigns it. The device gets
        // it through inputs, and the raw loop uses it directly.
        position = glGetAttribLocation(program, "a_position");
        inputs[0] = {0, 0, false, position};
        // The callback captures nothing and reaches the scene through this pointer, so the scene
        // must stay at its address while the services are installed. The function-local static in
        // quadScene sees to that.
        services.user = this;
        services.prepareProgram = [](kqBaseVisualContext*, int32_t* count, void* user) -> const kqDrawProgramInput*
        {
            auto* q = static_cast<QuadScene*>(user);
            // The program is made current inside the callback, so its cost is part of the device's
            // draw, as the raw loop has its own glUseProgram for a draw.
            glUseProgram(q->program);
            *count = 1;
            return q->inputs;
        };
    }
};

QuadScene& quadScene()
{
    static QuadScene scene;
    return scene;
}

void BM_Draw100Quads_Device(benchmark::State& state)
{
    QuadScene& q = quadScene();
    if (!q.device)
    {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    // The draw services are set for this benchmark only and taken away after the loop, so later
    // draws do not call into this scene. The vertex and index arrays are bound once, outside the
    // timed part.
    kqSetDrawServices(&q.services);
    q.device->setVertexArray(q.quad);
    q.device->setIndexArray(nullptr);
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
            q.device->draw(KQ_GFX_DRAW(4), 2, 0);
        // Waiting inside the iteration makes the time include the rendering of the 100 quads and
        // not just the queuing of commands. The raw loop waits at the same point.
        glFinish();
    }
    kqSetDrawServices(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(BM_Draw100Quads_Device);

// The calls the device makes for each draw, by hand.
void BM_Draw100Quads_RawGL(benchmark::State& state)
{
    QuadScene& q = quadScene();
    if (!q.device)
    {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    // The raw loop draws from the device's own buffer object, so both benchmarks read the same
    // vertices. They are two floats each, hence the stride of 8 bytes below.
    const GLuint buffer = q.quad->_bufferObject;
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
        {
            // The state is set again for all 100 draws although it does not change between them.
            // Moving it out of the loop would compare the device with less work than it does.
            glUseProgram(q.program);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glVertexAttribPointer(GLuint(q.position), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            glEnableVertexAttribArray(GLuint(q.position));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glDisableVertexAttribArray(GLuint(q.position));
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(BM_Draw100Quads_RawGL);

// ---- vertex component packing ---------------------------------------------------------

// 1,000 vertices: a FLOAT3 element unpacked and packed into a SHORT2N element of another
// layout through their locks and iterators (kqConvertElement, the walk every repack does).
struct PackScene
{
    Vyx::Gfx::kqVertexFormat* src = nullptr;
    Vyx::Gfx::kqVertexFormat* dst = nullptr;
    Vyx::Gfx::kqVertexBuffer* from = nullptr;
    Vyx::Gfx::kqVertexBuffer* to = nullptr;
    std::vector<float> plainSrc;
    std::vector<int16_t> plainDst;

    PackScene()
    {
        vyxBenchStartGfx();
        // Both formats have a single element at offset 0 with the same usage, texture coordinate.
        // That usage with index 0 is how the iterators find the element in either buffer.
        auto el = [](uint8_t type, uint8_t usage)
        { return kqVertexElement{type, 0, 0, 0, usage, 0, 0, 0, 0, 0}; };
        const kqVertexElement end{KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const kqVertexElement a[] = {el(KQ_VERTEX_TYPE_FLOAT3, KQ_VERTEX_USAGE_TEXCOORD), end};
        const kqVertexElement b[] = {el(KQ_VERTEX_TYPE_SHORT2N, KQ_VERTEX_USAGE_TEXCOORD), end};
        src = kqVertexFormat::create(a);
        dst = kqVertexFormat::create(b);
        from = kqVertexBuffer::create(1000, src, kqDrawTriangles);
        to = kqVertexBuffer::create(1000, dst, kqDrawTriangles);
        plainSrc.resize(3000);
        plainDst.resize(2000);
        kqVertexLock l;
        from->lock(l, kqVertexLock::kWrite);
        float k = 0;
        // Vertex k gets (k / 1000, 1 - k / 1000, 0.5), so vertex 250 holds (0.25, 0.75, 0.5). k is
        // a float but counts exactly this far, so the plain array below gets equal values.
        for (kqVertexIterator it = l.begin(KQ_VERTEX_USAGE_TEXCOORD, 0), e = l.end(KQ_VERTEX_USAGE_TEXCOORD, 0); it != e;
             it.next(), k += 1)
            it.write({k / 1000.0f, 1.0f - k / 1000.0f, 0.5f, 1.0f});
        for (uint32_t i = 0; i < 1000; ++i)
            plainSrc[3 * i] = float(i) / 1000.0f, plainSrc[3 * i + 1] = 1.0f - float(i) / 1000.0f,
                         plainSrc[3 * i + 2] = 0.5f;
        from->unlock(l);
    }
};

PackScene& packScene()
{
    static PackScene scene;
    return scene;
}

void BM_PackUnpack_FLOAT3_SHORT2N(benchmark::State& state)
{
    PackScene& k = packScene();
    for (auto _ : state)
    {
        // Locking and unlocking both buffers belongs to the measured iteration, as a repack needs
        // it. The plain loop works on vectors and has no such cost.
        kqVertexLock r, w;
        k.from->lock(r, kqVertexLock::kRead);
        k.to->lock(w, kqVertexLock::kWrite);
        benchmark::DoNotOptimize(kqConvertElement(r.begin(KQ_VERTEX_USAGE_TEXCOORD, 0), r.end(KQ_VERTEX_USAGE_TEXCOORD, 0),
                                                  w.begin(KQ_VERTEX_USAGE_TEXCOORD, 0), w.end(KQ_VERTEX_USAGE_TEXCOORD, 0)));
        k.to->unlock(w);
        k.from->unlock(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_PackUnpack_FLOAT3_SHORT2N);

// The same conversion by hand: rounded half away from zero, saturated, low 16 bits kept.
void BM_PackUnpack_FLOAT3_SHORT2N_PlainLoop(benchmark::State& state)
{
    PackScene& k = packScene();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < 1000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                // Only the first two components are converted, as the target has no third. 0.25
                // gives 8191.75, plus a half 8192.25, cut to 8192; -0.25 gives -8192 in the same
                // way.
                double x = double(k.plainSrc[3 * i + c]) * 32767.0;
                x = x >= 0 ? x + 0.5 : x - 0.5;
                // NaN is the one value unequal to itself and becomes 0. The limits are tested
                // before the cast because converting a double outside the int32 range is
                // undefined. Saturation is at 32 bits, not 16: an input of 2.0 gives 65534, whose
                // low 16 bits read as -2. The scene's values stay within 0 to 1 and do not get
                // there.
                const int32_t v = !(x == x) ? 0 : x >= 2147483647.0 ? 2147483647 : x <= -2147483648.0 ? INT32_MIN : int32_t(x);
                k.plainDst[2 * i + c] = int16_t(v);
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_PackUnpack_FLOAT3_SHORT2N_PlainLoop);

} // namespace

// ---- shader constants (gl-consts) ----------------------------------------------------------
// All 74 standard constants are given new values, then one draw delivers the changed ones to
// a program's 30 uniforms; the reference makes the same 30 glUniform calls and the same draw
// by hand. Both run on a real ES 2 device (surfaceless EGL, llvmpipe).

#include <GLES2/gl2.h>

#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "platform/gfx/vxg.h"

namespace
{
// These five lists make up the 30 uniforms: 12, 4, 4, 4 and 6. The list a name stands in decides
// both its GLSL type in the generated shader and the GL type in its binding, so a name has to be
// in the list of its type.
const char* const kVec4Uniforms[] = {"kq_color_value",      "kq_clear_color",     "kq_fog_color",
                                     "kq_fog_parameters",   "kq_material_ambient", "kq_material_diffuse",
                                     "kq_material_specular", "kq_material_emission", "kq_material_shininess",
                                     "kq_lightmodel_sceneambient", "kq_time_seconds", "kq_eyepoint"};
const char* const kFloatUniforms[] = {"kq_alphatest_refvalue", "kq_clear_depth", "kq_depthoffset_offset",
                                      "kq_depthoffset_slope"};
const char* const kIntUniforms[] = {"kq_alphatest_function", "kq_fog_mode", "kq_shadingmode_value",
                                    "kq_depthtest_function"};
const char* const kBoolUniforms[] = {"kq_fog_enable", "kq_lighting_enabled", "kq_color_enabled",
                                     "kq_alphatest_enable"};
const char* const kMatrixUniforms[] = {"kq_matrix_mvp",        "kq_matrix_model", "kq_matrix_modelview",
                                       "kq_matrix_projection", "kq_matrix_view",  "kq_matrix_modelIT"};

// One program and its 30 uniform locations, reachable in two ways: through bindings for the
// device's helper, and through the location vectors for the raw calls. The program and the vertex
// attribute are set up once, and neither benchmark sets them again before drawing.
struct ConstantScene
{
    kqVisualContext* device = nullptr;
    GLuint program = 0;
    kqGfxShaderConstantList* bindings = nullptr;
    std::vector<GLint> vec4s, floats, ints, bools, matrices;
    // GL is given this array's address and reads it at draw time, so it is a member that lives as
    // long as the scene. This holds only while no buffer is bound to GL_ARRAY_BUFFER; otherwise
    // the address would be taken as an offset into that buffer.
    const float triangle[6] = {-1, -1, 1, -1, 0, 1};

    ConstantScene()
    {
        vyxBenchStartGfx();
        if (!vxg::displayAvailable())
            return;
        device = static_cast<kqVisualContext*>(
            Vyx::Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        kqVideoFormat format;
        format._width = 320;
        format._height = 480;
        if (!device || device->open(&format) != Vyx::Core::kSuccess || !device->isGles2())
        {
            device = nullptr;
            return;
        }
        // The standard constants are registered only if the device does not have them yet; setAll
        // goes through the device's constant pointers and needs them there.
        if (!device->_colorConstant)
            device->registerStandardConstants();
        std::string vs = "attribute vec2 p;", fs = "precision mediump float;";
        std::string position = "vec4(p, 0.0, 1.0)", color = "vec4(0.0)";
        // Each matrix is put in front of the product so far, so the last name ends up leftmost.
        // Using all of them in gl_Position keeps the linker from dropping any as inactive, which
        // would make its location -1.
        for (const char* m : kMatrixUniforms)
            vs += std::string("uniform mat4 ") + m + ";", position = std::string(m) + " * " + position;
        // The fragment uniforms are all added into one colour for the same reason: a uniform that
        // does not affect the output may be removed. The other types are converted to vec4 so they
        // can join the sum.
        for (const char* v : kVec4Uniforms)
            fs += std::string("uniform vec4 ") + v + ";", color += std::string(" + ") + v;
        for (const char* f : kFloatUniforms)
            fs += std::string("uniform float ") + f + ";", color += std::string(" + vec4(") + f + ")";
        for (const char* i : kIntUniforms)
            fs += std::string("uniform int ") + i + ";", color += std::string(" + vec4(float(") + i + "))";
        for (const char* b : kBoolUniforms)
            fs += std::string("uniform bool ") + b + ";", color += std::string(" + vec4(") + b + " ? 1.0 : 0.0)";
        vs += "void main() { gl_Position = " + position + "; }";
        fs += "void main() { gl_FragColor = " + color + "; }";
        program = glCreateProgram();
        for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}})
        {
            GLuint shader = glCreateShader(type);
            const char* source = text.c_str();
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
        }
        // A bound attribute location takes effect at the next link, so this has to stand before
        // glLinkProgram. It fixes p at 0, the index used for the pointer below.
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        glUseProgram(program);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
        glEnableVertexAttribArray(0);
        bindings = kqGfxShaderConstantList::instantiateFromPool(nullptr);
        // Looks up each name once and records the location twice: in the vector for the raw loop,
        // and as _baseRegister of a new binding for the helper, with the GL type in _reserved. It
        // needs the linked program.
        auto bind = [&](const char* const* names, size_t n, GLenum type, std::vector<GLint>& locations)
        {
            for (size_t k = 0; k < n; ++k)
            {
                GLint location = glGetUniformLocation(program, names[k]);
                locations.push_back(location);
                auto* b = kqGfxShaderConstant::instantiateFromPool(nullptr);
                b->setName(names[k]);
                b->_baseRegister = uint32_t(location);
                b->_reserved = type;
                b->_elementCount = 1;
                bindings->append(b);
                b->release();
            }
        };
        bind(kVec4Uniforms, std::size(kVec4Uniforms), GL_FLOAT_VEC4, vec4s);
        bind(kFloatUniforms, std::size(kFloatUniforms), GL_FLOAT, floats);
        bind(kIntUniforms, std::size(kIntUniforms), GL_INT, ints);
        bind(kBoolUniforms, std::size(kBoolUniforms), GL_BOOL, bools);
        bind(kMatrixUniforms, std::size(kMatrixUniforms), GL_FLOAT_MAT4, matrices);
        // All 30 bindings go in as the pixel shader's list, the matrices used by the vertex shader
        // included. In ES 2 a location belongs to the whole program, so one list can cover both
        // stages.
        device->_shaderConstantHelper->setPixelShaderStateList(bindings);
        device->_currentPixelShaderHandle = 0;
    }

    // Gives every standard constant a value that differs from its last (two alternating sets).
    void setAll(uint32_t round)
    {
        kqShaderConstantHelper* h = device->_shaderConstantHelper;
        // Odd rounds give 0.5 and even rounds 0. Round 1 sets vectors to (0.5, 0.5, 0.5, 1),
        // integers to 1 and booleans to true; round 2 sets (0, 0, 0, 1), 0 and false.
        float f = float(round & 1u) * 0.5f;
        const Vyx::Math::kqVec4f v4{f, f, f, 1.0f};
        const Vyx::Math::kqVec4i v4i{int32_t(round & 1u), 0, 0, 0};
        Vyx::Math::kqMatrix44f m = Vyx::Math::kqMatrix44fIdentity;
        m.m[12] = f;
// The stem is pasted into the device's member name, and the constant's own type picks the
// setConstantValue overload. A type with no case of its own is given the matrix, so a new scalar
// or vector type needs a case here. The braces give each expansion its own c.
#define KQ_SET(stem, name)                                                                                   \
    {                                                                                                        \
        auto* c = static_cast<kqVCConstant*>(device->_##stem##Constant);                                     \
        switch (c->_type)                                                                                    \
        {                                                                                                    \
        case KQ_VC_TYPE_BOOL: h->setConstantValue(c, (round & 1u) != 0); break;                              \
        case KQ_VC_TYPE_INT: h->setConstantValue(c, int32_t(round & 1u)); break;                             \
        case KQ_VC_TYPE_FLOAT: h->setConstantValue(c, f); break;                                             \
        case KQ_VC_TYPE_VEC4I: h->setConstantValue(c, v4i); break;                                           \
        case KQ_VC_TYPE_VEC4F: h->setConstantValue(c, v4); break;                                            \
        default: h->setConstantValue(c, m); break;                                                           \
        }                                                                                                    \
    }
        KQ_GFX_SHADER_CONSTANT_NAMES(KQ_SET)
#undef KQ_SET
    }
};

ConstantScene& constantScene()
{
    static ConstantScene scene;
    return scene;
}

void BM_DeliverConstants(benchmark::State& state)
{
    ConstantScene& scene = constantScene();
    if (!scene.device)
    {
        state.SkipWithError("no surfaceless ES 2 device");
        return;
    }
    uint32_t round = 0;
    for (auto _ : state)
    {
        scene.setAll(++round);
        // Setting the values and delivering them are separate steps, both timed. Delivery has to
        // come before the draw, or the triangle would be drawn with the previous round's uniforms.
        scene.device->_shaderConstantHelper->updateShaderConstants(scene.device);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // This wait is after the loop and so outside the timing, unlike in the quad benchmarks: the
    // figure is about the calls, not about finishing the triangle.
    glFinish();
}
BENCHMARK(BM_DeliverConstants);

void BM_DeliverConstants_RawGL(benchmark::State& state)
{
    ConstantScene& scene = constantScene();
    if (!scene.device)
    {
        state.SkipWithError("no surfaceless ES 2 device");
        return;
    }
    uint32_t round = 0;
    for (auto _ : state)
    {
        ++round;
        // The values follow the same odd and even pattern as setAll, but only the 30 uniforms are
        // written, with no bookkeeping for the constants the program does not use.
        float f = float(round & 1u) * 0.5f;
        const float v4[4] = {f, f, f, 1.0f};
        const GLint i = GLint(round & 1u);
        Vyx::Math::kqMatrix44f m = Vyx::Math::kqMatrix44fIdentity;
        m.m[12] = f;
        for (GLint location : scene.vec4s)
            glUniform4fv(location, 1, v4);
        for (GLint location : scene.floats)
            glUniform1fv(location, 1, &f);
        for (GLint location : scene.ints)
            glUniform1iv(location, 1, &i);
        // ES 2 has no boolean uniform call. An integer is accepted for a bool uniform, with 0 as
        // false and anything else as true.
        for (GLint location : scene.bools)
            glUniform1iv(location, 1, &i);
        // ES 2 requires GL_FALSE for the transpose argument. The array is read by columns, so
        // m[12] becomes the x translation in the shader's matrix times vector product.
        for (GLint location : scene.matrices)
            glUniformMatrix4fv(location, 1, GL_FALSE, m.m);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
}
BENCHMARK(BM_DeliverConstants_RawGL);
} // namespace
