/*
 * Supplies the GL function table that the geometry and draw code calls through, and reads the GL
 * version and error flags by way of it. An installed table takes precedence; otherwise a
 * process-wide table is filled through EGL on first use. The version and error helpers fetch the
 * table the same way, so an installed table governs them too. Entries can be null, so callers test
 * an entry before calling it.
 */
#include "engine/gfx/device/draw/kqDrawGl.h"

#include <EGL/egl.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace Vyx::Gfx
{

namespace
{

// Null means that the EGL table is in use. Only the pointer is kept, so an installed table has to
// outlive its use.
std::atomic<const kqDrawGl*> gInstalled{nullptr};

template <class F> void resolve(F& f, const char* name)
{
    f = reinterpret_cast<F>(eglGetProcAddress(name));
}

// The fallback name is looked up only when the first gives null, as for an extension's suffixed
// name where the core one is absent.
template <class F> void resolve(F& f, const char* name, const char* fallback)
{
    resolve(f, name);
    if (!f)
        resolve(f, fallback);
}

const kqDrawGl& resolved()
{
    static kqDrawGl table{};
    static std::once_flag once;
    // Threads that arrive during the first fill wait here until it ends, so none reads a
    // half-filled table.
    std::call_once(once,
                   []
                   {
                       kqDrawGl& t = table;
                       resolve(t.getError, "glGetError");
                       resolve(t.genBuffers, "glGenBuffers");
                       resolve(t.deleteBuffers, "glDeleteBuffers");
                       resolve(t.bindBuffer, "glBindBuffer");
                       resolve(t.bufferData, "glBufferData");
                       resolve(t.bufferSubData, "glBufferSubData");
                       resolve(t.mapBufferRange, "glMapBufferRange", "glMapBufferRangeEXT");
                       resolve(t.mapBufferOES, "glMapBufferOES");
                       resolve(t.unmapBuffer, "glUnmapBuffer", "glUnmapBufferOES");
                       resolve(t.drawArrays, "glDrawArrays");
                       resolve(t.drawElements, "glDrawElements");
                       resolve(t.vertexAttribPointer, "glVertexAttribPointer");
                       resolve(t.enableVertexAttribArray, "glEnableVertexAttribArray");
                       resolve(t.disableVertexAttribArray, "glDisableVertexAttribArray");
                       resolve(t.vertexPointer, "glVertexPointer");
                       resolve(t.normalPointer, "glNormalPointer");
                       resolve(t.colorPointer, "glColorPointer");
                       resolve(t.texCoordPointer, "glTexCoordPointer");
                       resolve(t.enableClientState, "glEnableClientState");
                       resolve(t.disableClientState, "glDisableClientState");
                       resolve(t.clientActiveTexture, "glClientActiveTexture");
                       resolve(t.matrixMode, "glMatrixMode");
                       resolve(t.pushMatrix, "glPushMatrix");
                       resolve(t.popMatrix, "glPopMatrix");
                       resolve(t.loadMatrixf, "glLoadMatrixf");
                       resolve(t.multMatrixf, "glMultMatrixf");
                       resolve(t.enable, "glEnable");
                       resolve(t.disable, "glDisable");
                       resolve(t.activeTexture, "glActiveTexture");
                       resolve(t.getString, "glGetString");
                       resolve(t.currentPaletteMatrixOES, "glCurrentPaletteMatrixOES");
                       resolve(t.weightPointerOES, "glWeightPointerOES");
                       resolve(t.matrixIndexPointerOES, "glMatrixIndexPointerOES");
                   });
    return table;
}

} // namespace

const kqDrawGl& kqGetDrawGl()
{
    // The acquire pairs with the release in kqSetDrawGl: a thread that sees the new pointer also
    // sees the entries written before it was installed.
    const kqDrawGl* t = gInstalled.load(std::memory_order_acquire);
    return t ? *t : resolved();
}

void kqSetDrawGl(const kqDrawGl* table) { gInstalled.store(table, std::memory_order_release); }

bool kqDrawGlIsEs2()
{
    // The table may be a test's, with no context behind it: its getString decides.
    thread_local void* context = nullptr;
    thread_local bool es2 = false;
    // An installed table makes current null, which the test below never accepts as a cached
    // context, so its version string is read on every call.
    void* current = gInstalled.load(std::memory_order_acquire) ? nullptr : eglGetCurrentContext();
    if (current && current == context)
        return es2;
    const kqDrawGl& gl = kqGetDrawGl();
    const char* v = gl.getString ? reinterpret_cast<const char*>(gl.getString(0x1F02)) : nullptr; // GL_VERSION
    bool answer = false;
    // The prefix is ten characters long, so v[10] is the major version digit: "OpenGL ES 3.2"
    // gives '3' and true, while "OpenGL ES-CM 1.1" already differs at the tenth character and
    // gives false.
    if (v && std::strncmp(v, "OpenGL ES ", 10) == 0)
        answer = v[10] >= '2' && v[10] <= '9';
    context = current, es2 = answer;
    return answer;
}

// The count of 16 also bounds the loop when getError keeps returning an error, where waiting for
// kqGlNoError alone would hang.
void kqDrainGlErrors()
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.getError)
        return;
    // GL keeps one flag per error kind; a handful of reads empties them all.
    for (int i = 0; i < 16 && gl.getError() != kqGlNoError; ++i)
    {
    }
}

// Call kqDrainGlErrors before the GL call under test, or an older error may be returned as its
// result.
kqGlEnum kqTakeGlError()
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.getError)
        return kqGlNoError;
    kqGlEnum first = gl.getError();
    if (first != kqGlNoError)
        kqDrainGlErrors();
    return first;
}

} // namespace Vyx::Gfx
