/*
 * Stands in for GL by filling a table of calls with functions that write down what they are given,
 * so tests can check output without a context. The constructor starts from the null table,
 * replaces entries and installs the result; the destructor takes it out again. State calls become
 * one line of text each in calls. Uniform uploads also leave a copy of their data in uploads. The
 * table functions find the recorder through one file-wide pointer, so only one recorder can be
 * active at a time.
 */
#include "engine/gfx/device/constants/tests/support_gl_recorder.h"

#include <cstdio>
#include <cstring>

namespace Vyx::Gfx::Testing
{

namespace
{
// The lambdas in the table capture nothing and so cannot hold a recorder; they reach it through
// this pointer. Null means calls are dropped.
kqGlRecorder* gRecorder = nullptr;

// Lower-case digits without padding: GL_BLEND, 0x0BE2, is written "0xbe2". Expected strings in
// tests must use this form.
std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}
// %g drops trailing zeros and keeps six significant digits, so 1.0f reads "1" and 0.5f reads
// "0.5".
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}
void line(const std::string& text)
{
    if (gRecorder)
        gRecorder->calls.push_back(text);
}
void record(const char* call, GLint location, GLsizei count, const void* data, size_t floatsPerElement)
{
    if (!gRecorder)
        return;
    kqRecordedUpload u{call, location, count, {}};
    // floatsPerElement is the number of 4-byte components in one element: two 3x3 matrices give 2
    // * 9 = 18 entries, 72 bytes.
    u.floats.resize(size_t(count) * floatsPerElement);
    // The data is copied because the caller's buffer may be a temporary on its stack. Integer
    // uploads come through here too, and their bits are kept, not converted: an int 1 does not
    // read as 1.0f, so a test must copy the bits back into an int.
    std::memcpy(u.floats.data(), data, u.floats.size() * sizeof(float));
    gRecorder->uploads.push_back(u);
    // Gives for example "glUniform4fv 3 1" for one element at location 3, which keeps uploads in
    // sequence with the state calls.
    line(std::string(call) + " " + std::to_string(location) + " " + std::to_string(count));
}
} // namespace

kqGlRecorder::kqGlRecorder() : _table(kqNullGlCalls())
{
    gRecorder = this;
    _table.enable = [](GLenum c) { line("glEnable " + hex(c)); };
    _table.disable = [](GLenum c) { line("glDisable " + hex(c)); };
    _table.blendFunc = [](GLenum s, GLenum d) { line("glBlendFunc " + hex(s) + " " + hex(d)); };
    _table.blendEquation = [](GLenum e) { line("glBlendEquation " + hex(e)); };
    _table.blendEquationOES = [](GLenum e) { line("glBlendEquationOES " + hex(e)); };
    _table.depthFunc = [](GLenum f) { line("glDepthFunc " + hex(f)); };
    _table.depthMask = [](GLboolean m) { line("glDepthMask " + std::to_string(int(m))); };
    _table.cullFace = [](GLenum m) { line("glCullFace " + hex(m)); };
    // The reference value is printed as a signed decimal, the function and mask in hex.
    _table.stencilFunc = [](GLenum f, GLint r, GLuint m) {
        line("glStencilFunc " + hex(f) + " " + std::to_string(r) + " " + hex(m));
    };
    _table.stencilOp = [](GLenum a, GLenum b, GLenum c) { line("glStencilOp " + hex(a) + " " + hex(b) + " " + hex(c)); };
    _table.stencilMask = [](GLuint m) { line("glStencilMask " + hex(m)); };
    _table.clearColor = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        line("glClearColor " + num(r) + " " + num(g) + " " + num(b) + " " + num(a));
    };
    _table.clearDepthf = [](GLfloat d) { line("glClearDepthf " + num(d)); };
    _table.clearStencil = [](GLint s) { line("glClearStencil " + std::to_string(s)); };
    // The four flags are joined without spaces: red, blue and alpha on gives "glColorMask 1011".
    _table.colorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
        line("glColorMask " + std::to_string(int(r)) + std::to_string(int(g)) + std::to_string(int(b)) +
             std::to_string(int(a)));
    };
    _table.polygonOffset = [](GLfloat f, GLfloat u) { line("glPolygonOffset " + num(f) + " " + num(u)); };
    _table.activeTexture = [](GLenum u) { line("glActiveTexture " + hex(u)); };
    // Hands out pendingError once and then clears it, as GL does with its flag; a test sets the
    // field to simulate a failing call.
    _table.getError = []() -> GLenum {
        GLenum e = gRecorder ? gRecorder->pendingError : GL_NO_ERROR;
        if (gRecorder)
            gRecorder->pendingError = GL_NO_ERROR;
        return e;
    };
    _table.uniform1iv = [](GLint l, GLsizei n, const GLint* v) { record("glUniform1iv", l, n, v, 1); };
    _table.uniform2iv = [](GLint l, GLsizei n, const GLint* v) { record("glUniform2iv", l, n, v, 2); };
    _table.uniform3iv = [](GLint l, GLsizei n, const GLint* v) { record("glUniform3iv", l, n, v, 3); };
    _table.uniform4iv = [](GLint l, GLsizei n, const GLint* v) { record("glUniform4iv", l, n, v, 4); };
    _table.uniform1fv = [](GLint l, GLsizei n, const GLfloat* v) { record("glUniform1fv", l, n, v, 1); };
    _table.uniform2fv = [](GLint l, GLsizei n, const GLfloat* v) { record("glUniform2fv", l, n, v, 2); };
    _table.uniform3fv = [](GLint l, GLsizei n, const GLfloat* v) { record("glUniform3fv", l, n, v, 3); };
    _table.uniform4fv = [](GLint l, GLsizei n, const GLfloat* v) { record("glUniform4fv", l, n, v, 4); };
    // The transpose argument is not recorded, so a test cannot see it.
    _table.uniformMatrix2fv = [](GLint l, GLsizei n, GLboolean, const GLfloat* v) {
        record("glUniformMatrix2fv", l, n, v, 4);
    };
    _table.uniformMatrix3fv = [](GLint l, GLsizei n, GLboolean, const GLfloat* v) {
        record("glUniformMatrix3fv", l, n, v, 9);
    };
    _table.uniformMatrix4fv = [](GLint l, GLsizei n, GLboolean, const GLfloat* v) {
        record("glUniformMatrix4fv", l, n, v, 16);
    };
    _table.alphaFunc = [](GLenum f, GLfloat r) { line("glAlphaFunc " + hex(f) + " " + num(r)); };
    _table.fogf = [](GLenum p, GLfloat v) { line("glFogf " + hex(p) + " " + num(v)); };
    // Only the parameter name is written for this call, not the values behind the pointer.
    _table.fogfv = [](GLenum p, const GLfloat*) { line("glFogfv " + hex(p)); };
    _table.lightModelfv = [](GLenum p, const GLfloat*) { line("glLightModelfv " + hex(p)); };
    _table.materialf = [](GLenum f, GLenum p, GLfloat v) { line("glMaterialf " + hex(f) + " " + hex(p) + " " + num(v)); };
    // Reads four floats whatever the parameter is, so the caller must pass at least four.
    _table.materialfv = [](GLenum f, GLenum p, const GLfloat* v) {
        line("glMaterialfv " + hex(f) + " " + hex(p) + " " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " +
             num(v[3]));
    };
    _table.color4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        line("glColor4f " + num(r) + " " + num(g) + " " + num(b) + " " + num(a));
    };
    _table.shadeModel = [](GLenum m) { line("glShadeModel " + hex(m)); };
    _table.clientActiveTexture = [](GLenum u) { line("glClientActiveTexture " + hex(u)); };
    _table.matrixMode = [](GLenum m) { line("glMatrixMode " + hex(m)); };
    // Three elements identify the matrix: in column-major order 0 and 5 are the x and y scale and
    // 12 is the x translation.
    _table.loadMatrixf = [](const GLfloat* m) { line("glLoadMatrixf " + num(m[0]) + " " + num(m[5]) + " " + num(m[12])); };
    _table.loadIdentity = []() { line("glLoadIdentity"); };
    _table.pushMatrix = []() { line("glPushMatrix"); };
    _table.popMatrix = []() { line("glPopMatrix"); };
    _table.lightf = [](GLenum l, GLenum p, GLfloat v) { line("glLightf " + hex(l) + " " + hex(p) + " " + num(v)); };
    // Prints three values, since a spot direction has only three and a fourth read would pass its
    // end.
    _table.lightfv = [](GLenum l, GLenum p, const GLfloat* v) {
        line("glLightfv " + hex(l) + " " + hex(p) + " " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]));
    };
    _table.texEnvf = [](GLenum t, GLenum p, GLfloat v) { line("glTexEnvf " + hex(t) + " " + hex(p) + " " + num(v)); };
    _table.texEnvfv = [](GLenum t, GLenum p, const GLfloat*) { line("glTexEnvfv " + hex(t) + " " + hex(p)); };
    // Installed only now, when all the entries are in place.
    kqSetGlCalls(&_table);
}

kqGlRecorder::~kqGlRecorder()
{
    // The table is taken out while the recorder is still reachable, and only then is the pointer
    // cleared.
    kqSetGlCalls(nullptr);
    gRecorder = nullptr;
}

// Answers copies in call order. The match is by prefix alone: "glBlendEquation" also finds
// "glBlendEquationOES" lines, while a trailing space, "glBlendEquation ", keeps them apart. An
// empty prefix finds everything.
std::vector<std::string> kqGlRecorder::callsOf(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            found.push_back(c);
    return found;
}

} // namespace Vyx::Gfx::Testing
