/*
 * Draws a display list with plain GL ES 2 calls: the batcher cuts the list into batches, and each
 * becomes one glDrawArrays from a single shared vertex buffer. The first draw builds the program
 * and the buffer through ready(), and the outcome, good or bad, is kept for later draws. Textures
 * are uploaded when a batch first needs them and cached by the image's key, with a weak owner
 * telling when an entry has outlived its pixels.
 */
#include "interface/kit/draw/GlesKitRenderer.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdio>

#include "interface/kit/draw/KitImage.h"

namespace Vyx::Kit
{

namespace
{

// Fixed attribute slots, tied to the shader's names in ready() and used again by draw() for the
// vertex layout.
constexpr GLuint kPosition = 0, kColour = 1, kUv = 2;

// Positions arrive from the batcher already in clip space, so no matrix is needed.
const char kVertexShader[] = "attribute vec2 position;\n"
                             "attribute vec4 colour;\n"
                             "attribute vec2 uv;\n"
                             "varying vec4 tint;\n"
                             "varying vec2 place;\n"
                             "void main() {\n"
                             "  tint = colour;\n"
                             "  place = uv;\n"
                             "  gl_Position = vec4(position, 0.0, 1.0);\n"
                             "}\n";
// Without a picture the texel counts as white, which leaves the tint alone; fills and images can
// so share one program.
const char kFragmentShader[] = "precision mediump float;\n"
                               "uniform sampler2D picture;\n"
                               "uniform float textured;\n"
                               "varying vec4 tint;\n"
                               "varying vec2 place;\n"
                               "void main() {\n"
                               "  vec4 texel = textured > 0.5 ? texture2D(picture, place) : vec4(1.0);\n"
                               "  gl_FragColor = tint * texel;\n"
                               "}\n";

// Answers 0 on failure, a name GL never gives a real shader, so the caller can test the result as
// a flag.
GLuint compile(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GlesKitRenderer::~GlesKitRenderer()
{
    for (auto& [key, texture] : _textures)
        glDeleteTextures(1, &texture.name);
    if (_buffer)
        glDeleteBuffers(1, &_buffer);
    if (_program)
        glDeleteProgram(_program);
}

bool GlesKitRenderer::ready()
{
    // A failed build is not tried again, which also keeps the message below to one printing.
    if (_program || _failed)
        return _program != 0;
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    GLint linked = 0;
    GLuint program = 0;
    if (vertex && fragment)
    {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // Slots take effect at the next link, so they must be bound before glLinkProgram.
        glBindAttribLocation(program, kPosition, "position");
        glBindAttribLocation(program, kColour, "colour");
        glBindAttribLocation(program, kUv, "uv");
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // A shader attached to a program is only marked here and goes when the program does; one whose
    // partner failed to compile is freed at once.
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    // linked is still 0 when a shader did not compile, so this branch takes both kinds of failure.
    if (!linked)
    {
        if (program)
            glDeleteProgram(program);
        fprintf(stderr, "kit: the main thread's GL ES 2 program did not build; the kit is not drawn there\n");
        _failed = true;
        return false;
    }
    _program = program;
    _texturedAt = glGetUniformLocation(program, "textured");
    _pictureAt = glGetUniformLocation(program, "picture");
    glGenBuffers(1, &_buffer);
    return true;
}

uint32_t GlesKitRenderer::textureFor(const KitImage& image)
{
    auto it = _textures.find(image.textureKey());
    // The key alone is not enough: the entry counts only while the pixels it was made from are
    // alive.
    if (it != _textures.end() && !it->second.owner.expired())
        return it->second.name;
    if (it != _textures.end())
    {
        glDeleteTextures(1, &it->second.name); // a new image took freed pixels' address
        _textures.erase(it);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter wants mipmaps, and ES 2 wants clamped edges for sides that are
    // not powers of two; without these settings such a texture would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.pixelWidth(), image.pixelHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels().data());
    // Back to 4, GL's default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The owner is held weakly, so the cache does not keep an image's pixels in memory.
    _textures[image.textureKey()] = {name, image.textureOwner()};
    return name;
}

void GlesKitRenderer::dropUnusedTextures()
{
    // erase answers the next entry, so the iterator steps on only when nothing was erased.
    for (auto it = _textures.begin(); it != _textures.end();)
        if (it->second.owner.expired())
        {
            glDeleteTextures(1, &it->second.name);
            it = _textures.erase(it);
        }
        else
            ++it;
}

bool GlesKitRenderer::draw(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    // Reset ahead of the early returns, so drawCalls() reads 0 after a draw that failed or had
    // nothing to show.
    _drawCalls = 0;
    if (!ready())
        return false;
    dropUnusedTextures();
    const std::span<const KitBatch> batches = _batcher.build(list, width, height, scale);
    // Nothing to draw counts as success, and no drawing state has been set yet that would need
    // undoing.
    if (batches.empty())
        return true;
    glUseProgram(_program);
    // The sampler reads texture unit 0, the unit made active next; glUniform1i acts on the program
    // in use, so glUseProgram comes first.
    glUniform1i(_pictureAt, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    for (GLuint a : {kPosition, kColour, kUv})
        glEnableVertexAttribArray(a);
    for (const KitBatch& b : batches)
    {
        if (b.clipped)
        {
            // A clip at (10, 20) of 30 x 40 points, at scale 2 on a surface 200 pixels high, gives
            // x 20, y 200 - 40 - 80 = 80, width 60, height 80.
            const ScissorBox box = scissorFor(b.clip, scale, height);
            glScissor(box.x, box.y, box.width, box.height);
            glEnable(GL_SCISSOR_TEST);
        }
        else
            glDisable(GL_SCISSOR_TEST);
        if (b.opaque)
            glDisable(GL_BLEND); // it replaces what is under it
        else
            glEnable(GL_BLEND);
        // The batcher has multiplied the colour by its alpha. A 0.5 grey fill at alpha 0.5 comes
        // as 0.25, and over 0.8 gives 0.8 * 0.25 + 0.8 * 0.5 = 0.6.
        if (b.blend == BlendMode::Multiply)
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, b.image ? textureFor(*b.image) : 0);
        glUniform1f(_texturedAt, b.image ? 1.0f : 0.0f);
        // Each batch replaces the buffer's whole store, so batches may differ in size, and draws
        // already issued keep their data.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertices.size() * sizeof(KitVertex)), b.vertices.data(),
                     GL_STREAM_DRAW);
        constexpr GLsizei kStride = sizeof(KitVertex);
        // The pointers are byte offsets into the buffer bound at this moment: a vertex is eight
        // floats, with the colour at byte 8 and the uv at byte 24.
        glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(offsetof(KitVertex, x)));
        glVertexAttribPointer(kColour, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(offsetof(KitVertex, r)));
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(offsetof(KitVertex, u)));
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(b.vertices.size()));
        ++_drawCalls;
    }
    // GL as a fresh context has it: the device that opens here next assumes nothing else.
    for (GLuint a : {kPosition, kColour, kUv})
        glDisableVertexAttribArray(a);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    // The depth test and face culling were only turned off, which is GL's default, so they need no
    // undoing.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    return true;
}

} // namespace Vyx::Kit
