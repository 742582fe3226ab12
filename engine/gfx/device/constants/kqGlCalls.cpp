/*
 * Hands out a table of GL function pointers that GL calls can go through, so that a different
 * table can stand in for the driver. kqGl returns the installed table if there is one, and
 * otherwise the EGL table, which loadFromEgl fills once. One macro list pairs table fields with GL
 * names and is expanded twice: first to point the fields at do-nothing functions, then to
 * overwrite those for which EGL returns an address. The listed fields can therefore be called
 * whatever EGL knows.
 */
#include "engine/gfx/device/constants/kqGlCalls.h"

#include <EGL/egl.h>

#include <atomic>
#include <mutex>

namespace Vyx::Gfx
{

namespace
{
// Each line pairs a member of kqGlCalls with the name looked up in EGL. A new entry point needs
// both the member in the struct and a line here: a member missing from this list gets neither a
// do-nothing function nor an address and stays null, so calling it would crash.
#define KQ_GL_ENTRY_POINTS(X)                                                                                \
    X(enable, "glEnable")                                                                                    \
    X(disable, "glDisable")                                                                                  \
    X(blendFunc, "glBlendFunc")                                                                              \
    X(blendEquation, "glBlendEquation")                                                                      \
    X(blendEquationOES, "glBlendEquationOES")                                                                \
    X(depthFunc, "glDepthFunc")                                                                              \
    X(depthMask, "glDepthMask")                                                                              \
    X(cullFace, "glCullFace")                                                                                \
    X(stencilFunc, "glStencilFunc")                                                                          \
    X(stencilOp, "glStencilOp")                                                                              \
    X(stencilMask, "glStencilMask")                                                                          \
    X(clearColor, "glClearColor")                                                                            \
    X(clearDepthf, "glClearDepthf")                                                                          \
    X(clearStencil, "glClearStencil")                                                                        \
    X(colorMask, "glColorMask")                                                                              \
    X(polygonOffset, "glPolygonOffset")                                                                      \
    X(activeTexture, "glActiveTexture")                                                                      \
    X(getError, "glGetError")                                                                                \
    X(uniform1iv, "glUniform1iv")                                                                            \
    X(uniform2iv, "glUniform2iv")                                                                            \
    X(uniform3iv, "glUniform3iv")                                                                            \
    X(uniform4iv, "glUniform4iv")                                                                            \
    X(uniform1fv, "glUniform1fv")                                                                            \
    X(uniform2fv, "glUniform2fv")                                                                            \
    X(uniform3fv, "glUniform3fv")                                                                            \
    X(uniform4fv, "glUniform4fv")                                                                            \
    X(uniformMatrix2fv, "glUniformMatrix2fv")                                                                \
    X(uniformMatrix3fv, "glUniformMatrix3fv")                                                                \
    X(uniformMatrix4fv, "glUniformMatrix4fv")                                                                \
    X(alphaFunc, "glAlphaFunc")                                                                              \
    X(fogf, "glFogf")                                                                                        \
    X(fogfv, "glFogfv")                                                                                      \
    X(lightModelfv, "glLightModelfv")                                                                        \
    X(materialf, "glMaterialf")                                                                              \
    X(materialfv, "glMaterialfv")                                                                            \
    X(color4f, "glColor4f")                                                                                  \
    X(shadeModel, "glShadeModel")                                                                            \
    X(clientActiveTexture, "glClientActiveTexture")                                                          \
    X(matrixMode, "glMatrixMode")                                                                            \
    X(loadMatrixf, "glLoadMatrixf")                                                                          \
    X(loadIdentity, "glLoadIdentity")                                                                        \
    X(pushMatrix, "glPushMatrix")                                                                            \
    X(popMatrix, "glPopMatrix")                                                                              \
    X(lightf, "glLightf")                                                                                    \
    X(lightfv, "glLightfv")                                                                                  \
    X(texEnvf, "glTexEnvf")                                                                                  \
    X(texEnvfv, "glTexEnvfv")

// Declared without a body on purpose: only the specialization for function pointers can be used,
// so a listed field of some other type stops the build.
template <class F> struct kqNoop;
template <class R, class... A> struct kqNoop<R (*)(A...)>
{
    // R() is valid for void too, so one body serves all signatures. For a GLenum it gives 0, which
    // is GL_NO_ERROR, so a loop that drains getError ends at once.
    static R call(A...) { return R(); }
};

// Written only inside the call_once in kqGl and only read afterwards, which is why readers need no
// lock.
kqGlCalls gEglCalls;
std::once_flag gEglLoaded;
// Null means no table is installed. Only the pointer is kept, so the caller's table must outlive
// its use here.
std::atomic<const kqGlCalls*> gInstalled{nullptr};

void loadFromEgl()
{
    // Filling the table with do-nothing functions first lets the loop below skip names for which
    // eglGetProcAddress returns null.
    gEglCalls = kqNullGlCalls();
// The field's own type drives the cast, so the signature is stated only in the struct. The enable
// line, for example, looks up "glEnable" and, if the address is not null, stores it in
// gEglCalls.enable.
#define KQ_GL_LOAD(field, name)                                                                              \
    if (auto address = eglGetProcAddress(name))                                                              \
        gEglCalls.field = reinterpret_cast<decltype(gEglCalls.field)>(address);
    KQ_GL_ENTRY_POINTS(KQ_GL_LOAD)
#undef KQ_GL_LOAD
}
} // namespace

kqGlCalls kqNullGlCalls()
{
    // The braces set the members to null before the list assigns them, so none holds a stray
    // address.
    kqGlCalls calls{};
#define KQ_GL_NULL(field, name) calls.field = &kqNoop<decltype(calls.field)>::call;
    KQ_GL_ENTRY_POINTS(KQ_GL_NULL)
#undef KQ_GL_NULL
    return calls;
}

const kqGlCalls& kqGl()
{
    // The acquire pairs with the release in kqSetGlCalls: a thread that sees the pointer also sees
    // what was written to the table before it was installed. Returning here also means that EGL is
    // not touched while a table is installed.
    if (const kqGlCalls* installed = gInstalled.load(std::memory_order_acquire))
        return *installed;
    // Threads arriving together wait here until one of them has finished loading, so none gets a
    // half-filled table.
    std::call_once(gEglLoaded, loadFromEgl);
    return gEglCalls;
}

// A reference taken from kqGl earlier keeps pointing at the previous table; only later kqGl calls
// see the new one.
void kqSetGlCalls(const kqGlCalls* calls) { gInstalled.store(calls, std::memory_order_release); }

} // namespace Vyx::Gfx
