// The OpenGL ES layer of the render-state setters: the base caching, then GL. A state value
// without a GL counterpart (or out of its enumeration) is cached for the shaders but never
// reaches GL: the call is skipped and reported once, so GL keeps its previous state and no
// INVALID_ENUM is left behind for a later check to find.
#include <cmath>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqGlCalls.h"
#include "engine/gfx/device/constants/kqRenderStateCache.h"

namespace Vyx::Gfx
{

using Math::kqVec4f;
using namespace RenderStates;

namespace
{
// An absolute tolerance, suited to values around 0 to 1. Above 8, neighbouring floats lie further
// apart than this, so there only equal values count as near.
constexpr float kTolerance = 5e-7f;
// One bit for each kind of report, shared by all contexts in the process and atomic for that
// reason. The flags below must stay distinct powers of two.
std::atomic<uint32_t> gReported{0};
enum : uint32_t
{
    kBadCompare = 1,
    kBadBlendFactor = 2,
    kBadEquation = 4,
    kBadStencilOp = 8,
    kBadCullFace = 16,
    kBadFogMode = 32,
    kBadShading = 64,
    kBadStage = 128,
};

// False as soon as either value is NaN, since comparisons with NaN fail. The setters use this by
// offering NaN as the value to compare when nothing is cached.
bool near(float a, float b) { return std::fabs(a - b) <= kTolerance; }

GLenum compareFunction(int32_t f)
{
    if (uint32_t(f) > 7)
    {
        reportOnce(gReported, kBadCompare, "Render states: compare function %d has no GL value; GL keeps its own.", f);
        return kqGlNoValue;
    }
    // GL's eight comparisons are consecutive from GL_NEVER (0x0200) to GL_ALWAYS (0x0207), so 3
    // gives 0x0203, GL_LEQUAL. Negative values become large in the unsigned check above and are
    // rejected with those over 7.
    return GLenum(GL_NEVER + f);
}

// The same number can be valid on one side only, hence two tables: 2 is GL_SRC_COLOR as a
// destination but has no value as a source, while 10 is GL_SRC_ALPHA_SATURATE as a source only.
// Both tables must keep 11 entries to match the bound of 10.
GLenum blendFactor(int32_t f, bool source)
{
    static const GLenum kSource[] = {GL_ZERO,          GL_ONE,       kqGlNoValue,       kqGlNoValue,
                                     GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA,         GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
    static const GLenum kDestination[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,     kqGlNoValue,
                                          kqGlNoValue,  GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, kqGlNoValue};
    return uint32_t(f) <= 10 ? (source ? kSource : kDestination)[f] : kqGlNoValue;
}

// Stencil operations: ES 2 has all eight; ES 1.1 lacks the two wrapping ones.
GLenum stencilOperation(int32_t op, bool fixedFunction)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
    // Operations 4 and 6 are the wrapping ones: 4 gives GL_INCR_WRAP on ES 2 and no value with
    // fixed function.
    if (uint32_t(op) > 7 || (fixedFunction && (op == 4 || op == 6)))
        return kqGlNoValue;
    return kOps[op];
}

void enable(GLenum cap, bool on)
{
    const kqGlCalls& gl = kqGl();
    on ? gl.enable(cap) : gl.disable(cap);
}
} // namespace

// Skips the GL call when the unit is already active. This holds only as long as the active unit is
// changed through here, or _activeTexture is kept in step; otherwise later texture calls would
// reach the wrong unit.
void kqOglVisualContext::setActiveTextureUnit(int32_t stage)
{
    int32_t unit = int32_t(GL_TEXTURE0) + stage;
    if (_activeTexture == unit)
        return;
    kqGl().activeTexture(GLenum(unit));
    // Fixed function has a second selector, for texture coordinate arrays, which is kept on the
    // same unit.
    if (hasFixedFunctionSupport())
        kqGl().clientActiveTexture(GLenum(unit));
    _activeTexture = unit;
}

// Remembers the mode as setActiveTextureUnit remembers the unit, so a direct matrixMode call
// elsewhere would make the next matrix load go to the wrong stack.
void kqOglVisualContext::setGlMatrixMode(uint32_t mode)
{
    if (_matrixMode == int32_t(mode))
        return;
    kqGl().matrixMode(mode);
    _matrixMode = int32_t(mode);
}

// ---- alpha test, blending -------------------------------------------------------------------

void kqOglVisualContext::setAlphaTestState(bool on)
{
    // The cached word doubles as the record of what GL has, so an unchanged state costs no GL
    // call.
    if (bool(word(_alphaTestEnableConstant, 0)) == on)
        return;
    kqBaseVisualContext::setAlphaTestState(on);
    if (hasFixedFunctionSupport())
        enable(GlFixed::ALPHA_TEST, on);
}

void kqOglVisualContext::setAlphaFunc(KQ_GFX_ALPHA_FUNCTION f)
{
    if (word(_alphaTestFunctionConstant, ~0u) == uint32_t(f))
        return;
    kqBaseVisualContext::setAlphaFunc(f);
    // Mapped before the fixed-function check, so a bad function is reported on ES 2 as well.
    GLenum function = compareFunction(f);
    // GL takes the function and the reference value in one call, so the cached reference is sent
    // along; setAlphaRefValue does the reverse with the cached function.
    if (hasFixedFunctionSupport() && function != kqGlNoValue)
        kqGl().alphaFunc(function, wordFloat(word(_alphaTestRefValueConstant, 0)));
}

void kqOglVisualContext::setAlphaRefValue(float v)
{
    if (near(wordFloat(word(_alphaTestRefValueConstant, floatWord(NAN))), v))
        return;
    kqBaseVisualContext::setAlphaRefValue(v);
    GLenum function = compareFunction(int32_t(word(_alphaTestFunctionConstant, 7)));
    // With a cached function that has no GL value, the new reference is only cached. It reaches GL
    // when setAlphaFunc next sets a valid function.
    if (hasFixedFunctionSupport() && function != kqGlNoValue)
        kqGl().alphaFunc(function, v);
}

void kqOglVisualContext::setBlendingState(bool on)
{
    if (bool(word(_blendingEnableConstant, 0)) == on)
        return;
    kqBaseVisualContext::setBlendingState(on);
    enable(GL_BLEND, on);
}

void kqOglVisualContext::setBlendingMode(KQ_GFX_BLENDING_FUNCTION s, KQ_GFX_BLENDING_FUNCTION d)
{
    kqBaseVisualContext::setBlendingMode(s, d);
    GLenum source = blendFactor(s, true), destination = blendFactor(d, false);
    // Both factors must have a GL value, because blendFunc sets them together. The pair (2, 0) is
    // skipped as a whole, since 2 is no source factor, even though 0 is a fine destination.
    if (source == kqGlNoValue || destination == kqGlNoValue)
    {
        reportOnce(gReported, kBadBlendFactor,
                   "Render states: blend factors (%d, %d) have no GL value; GL keeps its own.", int32_t(s), int32_t(d));
        return;
    }
    kqGl().blendFunc(source, destination);
}

void kqOglVisualContext::setBlendingEquation(KQ_GFX_BLENDING_EQUATION e)
{
    kqBaseVisualContext::setBlendingEquation(e);
    static const GLenum kEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
    // On ES 1.1 the blend equation is an extension with its own entry point, so the table field is
    // chosen first and then called. Values 3 to 5 are cached without a GL call or a report; those
    // above 5, and negative ones through the cast, are reported.
    if (uint32_t(e) < 3)
        (hasFixedFunctionSupport() ? kqGl().blendEquationOES : kqGl().blendEquation)(kEquations[e]);
    else if (uint32_t(e) > 5)
        reportOnce(gReported, kBadEquation, "Render states: no blend equation %d.", int32_t(e));
}

// ---- culling, depth --------------------------------------------------------------------------

void kqOglVisualContext::setCullFaceState(bool on)
{
    kqBaseVisualContext::setCullFaceState(on);
    enable(GL_CULL_FACE, on);
}

void kqOglVisualContext::setCullFaceMode(KQ_GFX_CULL_FACE_MODE m)
{
    kqBaseVisualContext::setCullFaceMode(m);
    // Only the two known modes go to GL, so another value cannot be taken for front by the
    // conditional.
    if (m == KQ_GFX_CULL_FACE_MODE_BACK || m == KQ_GFX_CULL_FACE_MODE_FRONT)
        kqGl().cullFace(m == KQ_GFX_CULL_FACE_MODE_BACK ? GL_BACK : GL_FRONT);
    else
        reportOnce(gReported, kBadCullFace, "Render states: no cull-face mode %d.", int32_t(m));
}

void kqOglVisualContext::setDepthTestState(bool on)
{
    kqBaseVisualContext::setDepthTestState(on);
    enable(GL_DEPTH_TEST, on);
}

void kqOglVisualContext::setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION f)
{
    kqBaseVisualContext::setDepthTestFunction(f);
    GLenum function = compareFunction(f);
    // compareFunction has already reported a bad value, so skipping the call is enough here.
    if (function != kqGlNoValue)
        kqGl().depthFunc(function);
}

void kqOglVisualContext::setDepthWriteState(bool on)
{
    kqBaseVisualContext::setDepthWriteState(on);
    kqGl().depthMask(on ? GL_TRUE : GL_FALSE);
}

void kqOglVisualContext::setDepthOffset(float slope, float offset)
{
    kqBaseVisualContext::setDepthOffset(slope, offset);
    // The offset is switched on when either value differs from zero by more than the tolerance:
    // (0, 0) turns it off, (0, 1) turns it on. The values are sent in both cases, so GL does not
    // keep old ones.
    enable(GL_POLYGON_OFFSET_FILL, std::fabs(slope) > kTolerance || std::fabs(offset) > kTolerance);
    kqGl().polygonOffset(slope, offset);
}

// ---- stencil ---------------------------------------------------------------------------------

void kqOglVisualContext::setStencilState(bool on)
{
    kqBaseVisualContext::setStencilState(on);
    enable(GL_STENCIL_TEST, on);
}

namespace
{
// GL sets the comparison, reference value and read mask in one call, so the three setters share
// this function. Each must update the cache first, because the values are read back from there;
// calling this before the base setter would send the old one.
void applyStencilFunc(kqOglVisualContext& d)
{
    GLenum function = compareFunction(int32_t(word(d._stencilFunctionConstant, 7)));
    if (function != kqGlNoValue)
        kqGl().stencilFunc(function, GLint(word(d._stencilRefValueConstant, 0)), word(d._stencilReadMaskConstant, ~0u));
}
} // namespace

void kqOglVisualContext::setStencilFunc(KQ_GFX_STENCIL_FUNCTION f)
{
    kqBaseVisualContext::setStencilFunc(f);
    applyStencilFunc(*this);
}

void kqOglVisualContext::setStencilRefVal(uint32_t v)
{
    kqBaseVisualContext::setStencilRefVal(v);
    applyStencilFunc(*this);
}

void kqOglVisualContext::setStencilReadMask(uint32_t m)
{
    kqBaseVisualContext::setStencilReadMask(m);
    applyStencilFunc(*this);
}

void kqOglVisualContext::setStencilOps(KQ_GFX_STENCIL_OPERATION fail, KQ_GFX_STENCIL_OPERATION pass,
                                       KQ_GFX_STENCIL_OPERATION depthFail)
{
    kqBaseVisualContext::setStencilOps(fail, pass, depthFail);
    bool fixed = hasFixedFunctionSupport();
    GLenum sfail = stencilOperation(fail, fixed), zpass = stencilOperation(pass, fixed),
           zfail = stencilOperation(depthFail, fixed);
    // All three are checked before GL is called, so a single operation without a GL value leaves
    // the previous set in force rather than a mix.
    if (sfail == kqGlNoValue || zpass == kqGlNoValue || zfail == kqGlNoValue)
    {
        reportOnce(gReported, kBadStencilOp,
                   "Render states: stencil operations (%d, %d, %d) have no GL value here; GL keeps its own.",
                   int32_t(fail), int32_t(pass), int32_t(depthFail));
        return;
    }
    // The order changes here: the setter takes fail, pass, depthFail, while GL expects the depth
    // failure before the pass. Passing them straight through would swap the last two.
    kqGl().stencilOp(sfail, zfail, zpass);
}

void kqOglVisualContext::setStencilWriteMask(uint32_t m)
{
    kqBaseVisualContext::setStencilWriteMask(m);
    kqGl().stencilMask(m);
}

// ---- clear values, frame buffer -----------------------------------------------------------------

void kqOglVisualContext::setClearColor(const kqVec4f& c)
{
    kqVec4f stored = vec4f(_clearColorConstant);
    // All four components must be near for the call to be skipped; a change in alpha alone is
    // still sent.
    if (_clearColorConstant && near(stored.x, c.x) && near(stored.y, c.y) && near(stored.z, c.z) && near(stored.w, c.w))
        return;
    kqBaseVisualContext::setClearColor(c);
    kqGl().clearColor(c.x, c.y, c.z, c.w);
}

void kqOglVisualContext::setClearDepth(float d)
{
    // NaN is near nothing, so if word hands it back the comparison fails and the depth is sent.
    if (_clearDepthConstant && near(wordFloat(word(_clearDepthConstant, floatWord(NAN))), d))
        return;
    kqBaseVisualContext::setClearDepth(d);
    kqGl().clearDepthf(d);
}

void kqOglVisualContext::setClearStencil(uint32_t v)
{
    // ~v differs from v in every bit, so if it comes back from word it cannot be mistaken for an
    // equal value.
    if (_clearStencilConstant && word(_clearStencilConstant, ~v) == v)
        return;
    kqBaseVisualContext::setClearStencil(v);
    kqGl().clearStencil(GLint(v));
}

void kqOglVisualContext::setColorMask(bool r, bool g, bool b, bool a)
{
    kqBaseVisualContext::setColorMask(r, g, b, a);
    kqGl().colorMask(r, g, b, a);
}

void kqOglVisualContext::setDitherState(bool on)
{
    kqBaseVisualContext::setDitherState(on);
    enable(GL_DITHER, on);
}

// ---- fixed-function states -----------------------------------------------------------------------

void kqOglVisualContext::setFogState(bool on)
{
    kqBaseVisualContext::setFogState(on);
    if (hasFixedFunctionSupport())
        enable(GlFixed::FOG, on);
}

void kqOglVisualContext::setFogParams(const kqFogParams& p)
{
    kqBaseVisualContext::setFogParams(p);
    if (!hasFixedFunctionSupport())
        return;
    // GL uses the same GL_LINEAR for fog as for texture filtering, so it comes from the ES 2
    // header; only the two exponential modes need GlFixed. The order must match the engine's mode
    // numbers 0 to 2.
    static const GLenum kModes[] = {GL_LINEAR, GlFixed::EXP, GlFixed::EXP2};
    const kqGlCalls& gl = kqGl();
    gl.fogfv(GlFixed::FOG_COLOR, &p._color.x);
    // fogf takes the mode as a float, which holds these small enum values exactly. A bad mode is
    // skipped alone: the colour, density and distances are still sent.
    if (uint32_t(p._mode) < 3)
        gl.fogf(GlFixed::FOG_MODE, float(kModes[p._mode]));
    else
        reportOnce(gReported, kBadFogMode, "Render states: no fog mode %d.", int32_t(p._mode));
    gl.fogf(GlFixed::FOG_DENSITY, p._density);
    gl.fogf(GlFixed::FOG_START, p._near);
    gl.fogf(GlFixed::FOG_END, p._far);
}

void kqOglVisualContext::setLightingState(bool on)
{
    kqBaseVisualContext::setLightingState(on);
    if (hasFixedFunctionSupport())
        enable(GlFixed::LIGHTING, on);
}

void kqOglVisualContext::setSceneAmbient(const kqVec4f& c)
{
    kqBaseVisualContext::setSceneAmbient(c);
    if (hasFixedFunctionSupport())
        kqGl().lightModelfv(GlFixed::LIGHT_MODEL_AMBIENT, &c.x);
}

void kqOglVisualContext::setMaterial(const kqVec4f& ambient, const kqVec4f& diffuse, const kqVec4f& specular,
                                     const kqVec4f& emission, float shininess)
{
    kqBaseVisualContext::setMaterial(ambient, diffuse, specular, emission, shininess);
    if (!hasFixedFunctionSupport())
        return;
    const kqGlCalls& gl = kqGl();
    const kqVec4f none{0.0f, 0.0f, 0.0f, 0.0f};
    // With the specular state off, black is sent in place of the given colour. The base call above
    // comes first so that the real colour is cached, and setMaterialSpecularState can bring it
    // back.
    gl.materialfv(GL_FRONT_AND_BACK, GlFixed::SPECULAR, word(_materialSpecularStateConstant, 1) ? &specular.x : &none.x);
    gl.materialfv(GL_FRONT_AND_BACK, GlFixed::AMBIENT, &ambient.x);
    gl.materialfv(GL_FRONT_AND_BACK, GlFixed::DIFFUSE, &diffuse.x);
    gl.materialfv(GL_FRONT_AND_BACK, GlFixed::EMISSION, &emission.x);
    gl.materialf(GL_FRONT_AND_BACK, GlFixed::SHININESS, shininess);
}

void kqOglVisualContext::setMaterialSpecularState(bool on)
{
    kqBaseVisualContext::setMaterialSpecularState(on);
    if (!hasFixedFunctionSupport())
        return;
    // Switching on reads the cached colour, so a material set while specular was off shows its own
    // highlight without being set again.
    const kqVec4f specular = on ? vec4f(_materialSpecularConstant) : kqVec4f{0.0f, 0.0f, 0.0f, 0.0f};
    kqGl().materialfv(GL_FRONT_AND_BACK, GlFixed::SPECULAR, &specular.x);
}

void kqOglVisualContext::setColorMaterial(KQ_GFX_MATERIAL_COMPONENT component)
{
    kqBaseVisualContext::setColorMaterial(component);
    if (!hasFixedFunctionSupport())
        return;
    // With COLOR_MATERIAL enabled, GL takes the ambient and diffuse material from the current
    // colour. Other components have no switch here and leave GL as it was.
    if (component == KQ_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE)
        kqGl().enable(GlFixed::COLOR_MATERIAL);
    else if (component == KQ_GFX_MATERIAL_COMPONENT_NONE)
        kqGl().disable(GlFixed::COLOR_MATERIAL);
}

void kqOglVisualContext::setNormalizeNormalsState(bool on)
{
    kqBaseVisualContext::setNormalizeNormalsState(on);
    if (hasFixedFunctionSupport())
        enable(GlFixed::NORMALIZE, on);
}

void kqOglVisualContext::setShadingMode(KQ_GFX_SHADING_MODE m)
{
    kqBaseVisualContext::setShadingMode(m);
    if (!hasFixedFunctionSupport())
        return;
    // Checked against both known modes, so an unknown one is reported and not taken for smooth.
    if (m == KQ_GFX_SHADING_MODE_FACET || m == KQ_GFX_SHADING_MODE_SMOOTH)
        kqGl().shadeModel(m == KQ_GFX_SHADING_MODE_FACET ? GlFixed::FLAT : GlFixed::SMOOTH);
    else
        reportOnce(gReported, kBadShading, "Render states: no shading mode %d.", int32_t(m));
}

void kqOglVisualContext::setColor(const kqVec4f& c)
{
    kqBaseVisualContext::setColor(c);
    if (hasFixedFunctionSupport())
        kqGl().color4f(c.x, c.y, c.z, c.w);
}

// On ES 1.1 the fixed-function matrices follow the stacks too.
void kqOglVisualContext::setMatrix(int32_t stack, const Math::kqMatrix44f& matrix)
{
    kqBaseVisualContext::setMatrix(stack, matrix);
    // Stacks 0 to 19 are accepted, but only four are mirrored in GL: 0 is projection, 1
    // model-view, and 2 and 3 the texture matrices of stages 0 and 1.
    if (stack < 0 || stack >= 20 || !hasFixedFunctionSupport())
        return;
    if (stack == 0)
    {
        setGlMatrixMode(GlFixed::PROJECTION);
        kqGl().loadMatrixf(matrix.m);
    }
    else if (stack == 1)
    {
        // The mode is set before each load, since loadMatrixf replaces whichever matrix is
        // current.
        setGlMatrixMode(GlFixed::MODELVIEW);
        kqGl().loadMatrixf(matrix.m);
        _blendMatricesDirty = true; // palette matrices are premultiplied into the model-view
    }
    else if (stack == 2 || stack == 3)
    {
        const int32_t stage = stack - 2;
        const auto* enabled = static_cast<const uint32_t*>(_textureMatrixEnable._storage._block);
        // A stage whose texture matrix is off keeps identity in GL. If stage 1 is off, setting
        // stack 3 stops here, and setTextureMatrixState loads _matrices[3] when the stage is
        // switched on.
        if (!enabled || uint32_t(stage) >= _textureMatrixEnable._count || enabled[stage] == 0)
            return;
        setActiveTextureUnit(stage);
        setGlMatrixMode(GlFixed::TEXTURE);
        kqGl().loadMatrixf(matrix.m);
    }
}

// Rejects a bad stage before the base setter sees it. The limit of 15 keeps 2 + stage at 17 or
// below, within the 20 stacks setMatrix accepts, and the vector's count may lower it further.
void kqOglVisualContext::setTextureMatrixState(int32_t stage, bool on)
{
    // The stage indexes the per-stage vectors and the texture matrices: both must hold it.
    if (stage < 0 || stage > 15 || uint32_t(stage) >= _textureMatrixEnable._count)
    {
        Core::kqReportHandler::reportError("setTextureMatrixState: no texture stage %d (the device has %u).", stage,
                                           _textureMatrixEnable._count);
        return;
    }
    kqBaseVisualContext::setTextureMatrixState(stage, on);
    if (!hasFixedFunctionSupport())
        return;
    // GL has one texture matrix per unit, so the unit must be selected before the load.
    setActiveTextureUnit(stage);
    setGlMatrixMode(GlFixed::TEXTURE);
    // Fixed function has no switch for texture matrices, so off means loading identity. On loads
    // the matrix kept for the stage, which is _matrices[3] for stage 1.
    kqGl().loadMatrixf(on ? _matrices[2 + stage].m : Math::kqMatrix44fIdentity.m);
}

} // namespace Vyx::Gfx
