#pragma once
// The GL entry points the render-state cache and the constant delivery call, as one table.
// The table is filled on first use from eglGetProcAddress (both ES 1.1 and ES 2 entry points
// dispatch to the current context); a test installs its own table to record the calls
// without a GL context. GL values of the ES 1.1 fixed-function enums are spelled out here,
// so that this header needs only the ES 2 header.
#include <GLES2/gl2.h>

#include <cstdint>

namespace Vyx::Gfx
{

struct kqGlCalls
{
    // Both APIs.
    void (*enable)(GLenum);
    void (*disable)(GLenum);
    void (*blendFunc)(GLenum, GLenum);
    void (*blendEquation)(GLenum);
    void (*blendEquationOES)(GLenum); // ES 1.1
    void (*depthFunc)(GLenum);
    void (*depthMask)(GLboolean);
    void (*cullFace)(GLenum);
    void (*stencilFunc)(GLenum, GLint, GLuint);
    void (*stencilOp)(GLenum, GLenum, GLenum);
    void (*stencilMask)(GLuint);
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*clearDepthf)(GLfloat);
    void (*clearStencil)(GLint);
    void (*colorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void (*polygonOffset)(GLfloat, GLfloat);
    void (*activeTexture)(GLenum);
    GLenum (*getError)();
    // ES 2 uniforms.
    void (*uniform1iv)(GLint, GLsizei, const GLint*);
    void (*uniform2iv)(GLint, GLsizei, const GLint*);
    void (*uniform3iv)(GLint, GLsizei, const GLint*);
    void (*uniform4iv)(GLint, GLsizei, const GLint*);
    void (*uniform1fv)(GLint, GLsizei, const GLfloat*);
    void (*uniform2fv)(GLint, GLsizei, const GLfloat*);
    void (*uniform3fv)(GLint, GLsizei, const GLfloat*);
    void (*uniform4fv)(GLint, GLsizei, const GLfloat*);
    void (*uniformMatrix2fv)(GLint, GLsizei, GLboolean, const GLfloat*);
    void (*uniformMatrix3fv)(GLint, GLsizei, GLboolean, const GLfloat*);
    void (*uniformMatrix4fv)(GLint, GLsizei, GLboolean, const GLfloat*);
    // ES 1.1 fixed function.
    void (*alphaFunc)(GLenum, GLfloat);
    void (*fogf)(GLenum, GLfloat);
    void (*fogfv)(GLenum, const GLfloat*);
    void (*lightModelfv)(GLenum, const GLfloat*);
    void (*materialf)(GLenum, GLenum, GLfloat);
    void (*materialfv)(GLenum, GLenum, const GLfloat*);
    void (*color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*shadeModel)(GLenum);
    void (*clientActiveTexture)(GLenum);
    void (*matrixMode)(GLenum);
    void (*loadMatrixf)(const GLfloat*);
    void (*loadIdentity)();
    void (*pushMatrix)();
    void (*popMatrix)();
    void (*lightf)(GLenum, GLenum, GLfloat);
    void (*lightfv)(GLenum, GLenum, const GLfloat*);
    void (*texEnvf)(GLenum, GLenum, GLfloat);
    void (*texEnvfv)(GLenum, GLenum, const GLfloat*);
};

// The table in use: the installed one, else the one loaded from EGL on first use. An entry
// point EGL does not know stays a call that does nothing.
const kqGlCalls& kqGl();
// Installs a table (a test's recorder); null goes back to the EGL one. Not thread-safe:
// install before the device is used.
void kqSetGlCalls(const kqGlCalls* calls);
// A table whose every entry does nothing (getError answers GL_NO_ERROR); a recorder starts
// from it and replaces what it watches.
kqGlCalls kqNullGlCalls();

// The value a state without a GL counterpart maps to; never passed to GL.
inline constexpr GLenum kqGlNoValue = 0xFFFFFFFFu;

// ES 1.1 values the ES 2 header lacks.
namespace GlFixed
{
inline constexpr GLenum ALPHA_TEST = 0x0BC0, FOG = 0x0B60, LIGHTING = 0x0B50, NORMALIZE = 0x0BA1,
                        COLOR_MATERIAL = 0x0B57, LIGHT0 = 0x4000, FLAT = 0x1D00, SMOOTH = 0x1D01,
                        FOG_DENSITY = 0x0B62, FOG_START = 0x0B63, FOG_END = 0x0B64, FOG_MODE = 0x0B65,
                        FOG_COLOR = 0x0B66, EXP = 0x0800, EXP2 = 0x0801, LIGHT_MODEL_AMBIENT = 0x0B53,
                        AMBIENT = 0x1200, DIFFUSE = 0x1201, SPECULAR = 0x1202, POSITION = 0x1203,
                        SPOT_DIRECTION = 0x1204, SPOT_EXPONENT = 0x1205, SPOT_CUTOFF = 0x1206,
                        CONSTANT_ATTENUATION = 0x1207, LINEAR_ATTENUATION = 0x1208,
                        QUADRATIC_ATTENUATION = 0x1209, EMISSION = 0x1600, SHININESS = 0x1601,
                        MODELVIEW = 0x1700, PROJECTION = 0x1701, TEXTURE = 0x1702, TEXTURE_ENV = 0x2300,
                        TEXTURE_ENV_COLOR = 0x2201, RGB_SCALE = 0x8573, ALPHA_SCALE = 0x0D1C;
}

} // namespace Vyx::Gfx
