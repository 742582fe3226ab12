/*
 * Fills the table of GL entry points by looking each one up by name, with one set for ES 2,
 * another for the fixed-function path and a shared set for both. load must succeed before the
 * table's functions are called; drainErrors alone copes with an unfilled table.
 */
#include "engine/gfx/device/shaders/kqGlObjectCalls.h"

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx
{

namespace
{
template <class F> bool take(kqGlObjectCalls::GetProc getProc, F& entry, const char* name)
{
    // The entry is overwritten even when the lookup fails, so a missing function ends up null and
    // not stale.
    entry = reinterpret_cast<F>(getProc(name));
    if (!entry)
        Core::kqReportHandler::reportError("GL entry point %s was not found", name);
    return entry != nullptr;
}
} // namespace

bool kqGlObjectCalls::load(GetProc getProc, bool es2)
{
    // Without a lookup function nothing is reported and the table keeps its contents.
    if (!getProc)
        return false;
    bool ok = true;
// take stands before ok so that it runs even after a failure. With the operands swapped, the first
// missing name would end the lookups and leave later entries unfilled and unreported.
#define KQ_GL_TAKE(member, name) ok = take(getProc, member, name) && ok
    if (es2)
    {
        KQ_GL_TAKE(createShader, "glCreateShader");
        KQ_GL_TAKE(shaderSource, "glShaderSource");
        KQ_GL_TAKE(compileShader, "glCompileShader");
        KQ_GL_TAKE(getShaderiv, "glGetShaderiv");
        KQ_GL_TAKE(getShaderInfoLog, "glGetShaderInfoLog");
        KQ_GL_TAKE(deleteShader, "glDeleteShader");
        KQ_GL_TAKE(createProgram, "glCreateProgram");
        KQ_GL_TAKE(attachShader, "glAttachShader");
        KQ_GL_TAKE(linkProgram, "glLinkProgram");
        KQ_GL_TAKE(getProgramiv, "glGetProgramiv");
        KQ_GL_TAKE(getProgramInfoLog, "glGetProgramInfoLog");
        KQ_GL_TAKE(deleteProgram, "glDeleteProgram");
        KQ_GL_TAKE(useProgram, "glUseProgram");
        KQ_GL_TAKE(getActiveAttrib, "glGetActiveAttrib");
        KQ_GL_TAKE(getActiveUniform, "glGetActiveUniform");
        KQ_GL_TAKE(getAttribLocation, "glGetAttribLocation");
        KQ_GL_TAKE(getUniformLocation, "glGetUniformLocation");
    }
    else
    {
        KQ_GL_TAKE(clientActiveTexture, "glClientActiveTexture");
        KQ_GL_TAKE(texEnvi, "glTexEnvi");
        KQ_GL_TAKE(texEnvf, "glTexEnvf");
        KQ_GL_TAKE(texEnvfv, "glTexEnvfv");
    }
    // These are looked up on both paths. Entries belonging only to the other path are not touched,
    // so they stay null in a fresh table.
    KQ_GL_TAKE(getError, "glGetError");
    KQ_GL_TAKE(getIntegerv, "glGetIntegerv");
    KQ_GL_TAKE(genTextures, "glGenTextures");
    KQ_GL_TAKE(deleteTextures, "glDeleteTextures");
    KQ_GL_TAKE(bindTexture, "glBindTexture");
    KQ_GL_TAKE(texParameteri, "glTexParameteri");
    KQ_GL_TAKE(texImage2D, "glTexImage2D");
    KQ_GL_TAKE(compressedTexImage2D, "glCompressedTexImage2D");
    KQ_GL_TAKE(activeTexture, "glActiveTexture");
    KQ_GL_TAKE(pixelStorei, "glPixelStorei");
    KQ_GL_TAKE(enable, "glEnable");
    KQ_GL_TAKE(disable, "glDisable");
#undef KQ_GL_TAKE
    return ok;
}

void kqGlObjectCalls::drainErrors() const
{
    if (!getError)
        return;
    // GL keeps at most one flag per error kind; a bound keeps a lost context from spinning.
    for (int i = 0; i < 16 && getError() != 0; ++i)
    {
    }
}

} // namespace Vyx::Gfx
