// window_probe: what the game window gives through raw OpenGL ES 2, the bar tunelark's
// --fps-report is held to. It opens the window as the game does (SDL2 on X11, vxg's EGL
// window surface, no swap interval), then for each frame clears, draws N triangles (small
// blended quads in rows across the screen, as sprites are) and swaps, unpaced, and prints
// one JSON line with the mean frames per second.
//
// The triangles alone shade few pixels; the game's frame shades several screens. For a
// comparison of like work, --passes P first draws P full-screen textured quads (the first
// opaque, the others blended, as the game's slides), and --scene-target draws the frame into a
// 320x480 texture target and shows it in one more full-screen quad (the game's layer 11).
//
// --sprites draws as the game's sprite layer does (its highway, sprite batches and text): the
// triangles sample a sheet and are modulated by their colour, the passes are the highway's
// quad (its 128 x 256 sheet at the default tuning's corners, about half the screen), blended,
// and their triangles count among the N (the game's report counts the highway's). The bar of
// the window run: --triangles N --passes 1 --sprites with N the game's reported triangles.
//
// --post-chain draws the game's ES 2 post-processing in raw GL: the triangles into a 320 x 480
// colour and depth target (r5g6b5, 16-bit depth, depth test on), downsampled into 80 x 120
// target A, blurred horizontally into B and vertically back into A (five taps, the game's
// texel steps), composed with the scene into a 320 x 480 target (bloom over a threshold) and
// shown in the window's quad: the bar of the venue's window run (bench/game/window_scene.sh).
//
//   xvfb-run -s "-screen 0 320x480x24" window_probe [--triangles N] [--frames F] [--passes P]
//       [--scene-target] [--sprites] [--post-chain]
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/vxw.h"

namespace
{

const char* kVertex = "attribute vec2 p; attribute vec4 c; varying vec4 v;"
                      "void main() { v = c; gl_Position = vec4(p, 0.0, 1.0); }";
const char* kFragment = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }";
const char* kSpriteVertex =
    "attribute vec2 p; attribute vec4 c; attribute vec2 t; varying vec4 v; varying vec2 w;"
    "void main() { v = c; w = t; gl_Position = vec4(p, 0.0, 1.0); }";
const char* kSpriteFragment = "precision mediump float; varying vec4 v; varying vec2 w; uniform sampler2D s;"
                              "void main() { gl_FragColor = texture2D(s, w) * v; }";
const char* kTexturedVertex = "attribute vec2 p; attribute vec2 t; varying vec2 v;"
                              "void main() { v = t; gl_Position = vec4(p, 0.0, 1.0); }";
const char* kTexturedFragment = "precision mediump float; varying vec2 v; uniform sampler2D s;"
                                "void main() { gl_FragColor = texture2D(s, v); }";
const char* kBlurFragment = "precision mediump float; varying vec2 v; uniform sampler2D s; uniform vec4 o;"
                            "void main() { gl_FragColor = 0.0625 * texture2D(s, v - o.zw) + 0.25 * texture2D(s, v - o.xy)"
                            " + 0.375 * texture2D(s, v) + 0.25 * texture2D(s, v + o.xy) + 0.0625 * texture2D(s, v + o.zw); }";
const char* kComposeFragment = "precision mediump float; varying vec2 v; uniform sampler2D s; uniform sampler2D b;"
                               "void main() { vec4 c = texture2D(s, v);"
                               " gl_FragColor = c + max(texture2D(b, v) - vec4(0.3), vec4(0.0)); }";

GLuint compile(GLenum kind, const char* text)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
}

GLuint link(const char* vertex, const char* fragment, const char* a0, const char* a1,
            const char* a2 = nullptr)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, a0);
    glBindAttribLocation(program, 1, a1);
    if (a2)
        glBindAttribLocation(program, 2, a2);
    glLinkProgram(program);
    return program;
}

bool number(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    out = text ? std::strtol(text, &end, 10) : 0;
    return text && *text && !*end && out >= low && out <= high;
}

} // namespace

int main(int argc, char** argv)
{
    long triangles = 2000, frames = 600, passes = 0;
    bool sceneTarget = false, sprites = false, postChain = false;
    for (int i = 1; i < argc; ++i)
    {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--triangles") == 0 && more && number(argv[i + 1], 0, 1000000, triangles))
            ++i;
        else if (std::strcmp(argv[i], "--frames") == 0 && more && number(argv[i + 1], 1, 1000000, frames))
            ++i;
        else if (std::strcmp(argv[i], "--passes") == 0 && more && number(argv[i + 1], 0, 64, passes))
            ++i;
        else if (std::strcmp(argv[i], "--scene-target") == 0)
            sceneTarget = true;
        else if (std::strcmp(argv[i], "--sprites") == 0)
            sprites = true;
        else if (std::strcmp(argv[i], "--post-chain") == 0)
            postChain = true;
        else
        {
            std::fprintf(stderr,
                         "usage: window_probe [--triangles 0-1000000] [--frames 1-1000000] [--passes 0-64] "
                         "[--scene-target] [--sprites] [--post-chain]\n");
            return 2;
        }
    }
    vxw::Window* window = nullptr;
    if (vxw::windowOpen(vxw::WindowDesc{}, &window) != vxw::kOk)
    {
        std::fprintf(stderr, "window_probe: %s\n", vxw::lastError());
        return 1;
    }
    vxg::ContextDesc desc;
    desc.config = {8, 8, 8, 8, 16, 0};
    desc.nativeWindow = vxw::windowNativeHandle(window);
    vxg::Context* context = nullptr;
    if (vxg::contextCreate(desc, &context) != vxg::kOk || vxg::makeCurrent(context) != vxg::kOk)
    {
        std::fprintf(stderr, "window_probe: no OpenGL ES 2 context on the window\n");
        if (context)
            vxg::contextDestroy(context);
        vxw::windowClose(window);
        return 1;
    }
    GLuint program = link(kVertex, kFragment, "p", "c");
    GLuint textured = link(kTexturedVertex, kTexturedFragment, "p", "t");
    GLuint sprite = link(kSpriteVertex, kSpriteFragment, "p", "c", "t");
    // With --sprites the passes' triangles are among the N.
    const long small = sprites ? std::max(0L, triangles - 2 * passes) : triangles;

    // Quads of 16 x 16 pixels in rows over the 320 x 480 screen, two triangles each; the
    // layout wraps, so quads overlap once the screen is covered.
    struct Vertex
    {
        float x, y;
        uint8_t rgba[4];
        float u, v; // the sheet's corner of the vertex (--sprites)
    };
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(small) * 3);
    for (long t = 0; t < small; ++t)
    {
        const long quad = t / 2, column = quad % 20, row = (quad / 20) % 30;
        const float x0 = -1.0f + float(column) * 0.1f, y0 = 1.0f - float(row) * (2.0f / 30.0f);
        const float x1 = x0 + 0.1f, y1 = y0 - 2.0f / 30.0f;
        const uint8_t c[4] = {uint8_t(40 + column * 10), uint8_t(40 + row * 6), 200, 160};
        const Vertex a{x0, y0, {c[0], c[1], c[2], c[3]}, 0, 0}, b{x1, y0, {c[0], c[1], c[2], c[3]}, 1, 0},
            d{x1, y1, {c[0], c[1], c[2], c[3]}, 1, 1}, e{x0, y1, {c[0], c[1], c[2], c[3]}, 0, 1};
        if (t % 2 == 0)
            vertices.insert(vertices.end(), {a, b, d});
        else
            vertices.insert(vertices.end(), {a, d, e});
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, 320, 480);

    // The full-screen quads' picture (a gradient, half transparent) and, with --scene-target,
    // the target the frame is drawn into.
    const float screen[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    GLuint quad = 0, picture = 0, target = 0, framebuffer = 0;
    glGenBuffers(1, &quad);
    glBindBuffer(GL_ARRAY_BUFFER, quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof screen, screen, GL_STATIC_DRAW);
    // The highway's corners (94, 146), (236, 146), (0, 480), (320, 480) on the 320 x 480 screen.
    const float highwayCorners[] = {
        -1, -1, 0, 1, 1, -1, 1, 1, -0.4125f, 146.0f / -240.0f + 1, 0, 0, 0.475f, 146.0f / -240.0f + 1, 1, 0};
    GLuint highwayQuad = 0;
    glGenBuffers(1, &highwayQuad);
    glBindBuffer(GL_ARRAY_BUFFER, highwayQuad);
    glBufferData(GL_ARRAY_BUFFER, sizeof highwayCorners, highwayCorners, GL_STATIC_DRAW);
    std::vector<uint8_t> texels(size_t(320) * 480 * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
        texels[i] = uint8_t(i / 4 % 320), texels[i + 1] = uint8_t(i / 4 / 320 / 2), texels[i + 2] = 90, texels[i + 3] = 128;
    auto makeTexture = [](GLuint& texture, const void* data, GLsizei width = 320, GLsizei height = 480)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    makeTexture(picture, texels.data());
    // --sprites: the sheet of the triangles (64 x 64) and the highway's (128 x 256), both from
    // the gradient's first rows.
    GLuint sheet = 0, highway = 0;
    if (sprites)
    {
        std::vector<uint8_t> rows(size_t(128) * 256 * 4);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = texels[i % texels.size()];
        makeTexture(sheet, rows.data(), 64, 64);
        makeTexture(highway, rows.data(), 128, 256);
    }
    if (sceneTarget)
    {
        makeTexture(target, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            std::fprintf(stderr, "window_probe: the 320x480 scene target is not complete\n");
            return 1;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // --post-chain: the scene, blur and compose targets, as the game's render targets are.
    struct Target
    {
        GLuint texture = 0, depth = 0, framebuffer = 0;
        GLsizei width = 0, height = 0;
    };
    auto makeTarget = [](Target& t, GLsizei width, GLsizei height, bool depth)
    {
        t.width = width, t.height = height;
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &t.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        if (depth)
        {
            glGenRenderbuffers(1, &t.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        }
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete;
    };
    Target scene, blurA, blurB, compose;
    GLuint blur = 0, composer = 0;
    GLint blurOffset = -1;
    if (postChain)
    {
        if (!makeTarget(scene, 320, 480, true) || !makeTarget(blurA, 80, 120, true) ||
            !makeTarget(blurB, 80, 120, true) || !makeTarget(compose, 320, 480, false))
        {
            std::fprintf(stderr, "window_probe: a post-chain target is not complete\n");
            return 1;
        }
        blur = link(kTexturedVertex, kBlurFragment, "p", "t");
        composer = link(kTexturedVertex, kComposeFragment, "p", "t");
        blurOffset = glGetUniformLocation(blur, "o");
        glUseProgram(composer);
        glUniform1i(glGetUniformLocation(composer, "s"), 0);
        glUniform1i(glGetUniformLocation(composer, "b"), 1);
    }
    auto drawScreen = [&](GLuint texture, bool blend, GLuint corners)
    {
        glUseProgram(textured);
        glBindBuffer(GL_ARRAY_BUFFER, corners);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glBindTexture(GL_TEXTURE_2D, texture);
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };

    auto drawTriangles = [&]
    {
        if (vertices.empty())
            return;
        glUseProgram(sprites ? sprite : program);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
        if (sprites)
        {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
            glBindTexture(GL_TEXTURE_2D, sheet);
        }
        glEnable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        if (sprites)
            glDisableVertexAttribArray(2);
    };
    // One pass of the chain: into `into`, sampling `from` (and the blurred A on unit 1 to compose).
    auto chainPass = [&](const Target& into, GLuint program, GLuint from, const float* offset)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, into.framebuffer);
        glViewport(0, 0, into.width ? into.width : 320, into.height ? into.height : 480);
        glUseProgram(program);
        if (offset)
            glUniform4fv(blurOffset, 1, offset);
        if (program == composer)
        {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, blurA.texture);
            glActiveTexture(GL_TEXTURE0);
        }
        glBindBuffer(GL_ARRAY_BUFFER, quad);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glBindTexture(GL_TEXTURE_2D, from);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    // The game's texel steps: both blurs step by the blur target's width (80).
    const float horizontal[4] = {1.0f / 80, 0, 2.0f / 80, 0}, vertical[4] = {0, 1.0f / 80, 0, 2.0f / 80};
    const Target onWindow;

    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
        {
        }
        if (postChain)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
            glViewport(0, 0, 320, 480);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            drawTriangles();
            glDisable(GL_DEPTH_TEST);
            chainPass(blurA, textured, scene.texture, nullptr);
            chainPass(blurB, blur, blurA.texture, horizontal);
            chainPass(blurA, blur, blurB.texture, vertical);
            chainPass(compose, composer, scene.texture, nullptr);
            chainPass(onWindow, textured, compose.texture, nullptr);
            vxg::swap(context);
            continue;
        }
        if (sceneTarget)
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (long p = 0; p < passes; ++p)
            drawScreen(sprites ? highway : picture, sprites || p > 0, sprites ? highwayQuad : quad);
        if (sceneTarget)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            drawScreen(target, false, quad);
        }
        drawTriangles();
        vxg::swap(context);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "{\"window_probe\":{\"frames\":%ld,\"triangles_per_frame\":%ld,\"passes\":%ld,\"scene_target\":%s,"
        "\"sprites\":%s,\"post_chain\":%s,\"seconds\":%.3f,\"mean_fps\":%.1f}}\n",
        frames, triangles, passes, sceneTarget ? "true" : "false", sprites ? "true" : "false",
        postChain ? "true" : "false", seconds,
        seconds > 0 ? double(frames) / seconds : 0.0);
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    for (Target* t : {&scene, &blurA, &blurB, &compose})
        if (t->framebuffer)
        {
            glDeleteFramebuffers(1, &t->framebuffer);
            glDeleteTextures(1, &t->texture);
            if (t->depth)
                glDeleteRenderbuffers(1, &t->depth);
        }
    if (postChain)
        glDeleteProgram(blur), glDeleteProgram(composer);
    glDeleteTextures(1, &picture);
    if (sprites)
        glDeleteTextures(1, &sheet), glDeleteTextures(1, &highway);
    if (target)
        glDeleteTextures(1, &target);
    glDeleteBuffers(1, &highwayQuad);
    glDeleteBuffers(1, &quad);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(sprite);
    glDeleteProgram(textured);
    glDeleteProgram(program);
    vxg::release(context);
    vxg::contextDestroy(context);
    vxw::windowClose(window);
    return 0;
}
