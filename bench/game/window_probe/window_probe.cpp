// window_probe: what the game window gives through raw OpenGL ES 2, the bar tunelark's
// --fps-report is held to. It opens the window as the game does (SDL2 on X11, vxg's EGL
// window surface, no swap interval), then for each frame clears, draws N triangles (small
// blended quads in rows across the screen, as sprites are) and swaps, unpaced, and prints
// one JSON line with the mean frames per second.
//
//   xvfb-run -s "-screen 0 320x480x24" window_probe [--triangles N] [--frames F]
#include <GLES2/gl2.h>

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

GLuint compile(GLenum kind, const char* text)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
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
    long triangles = 2000, frames = 600;
    for (int i = 1; i < argc; ++i)
    {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--triangles") == 0 && more && number(argv[i + 1], 0, 1000000, triangles))
            ++i;
        else if (std::strcmp(argv[i], "--frames") == 0 && more && number(argv[i + 1], 1, 1000000, frames))
            ++i;
        else
        {
            std::fprintf(stderr, "usage: window_probe [--triangles 0-1000000] [--frames 1-1000000]\n");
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
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "c");
    glLinkProgram(program);
    glUseProgram(program);

    // Quads of 16 x 16 pixels in rows over the 320 x 480 screen, two triangles each; the
    // layout wraps, so quads overlap once the screen is covered.
    struct Vertex
    {
        float x, y;
        uint8_t rgba[4];
    };
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(triangles) * 3);
    for (long t = 0; t < triangles; ++t)
    {
        const long quad = t / 2, column = quad % 20, row = (quad / 20) % 30;
        const float x0 = -1.0f + float(column) * 0.1f, y0 = 1.0f - float(row) * (2.0f / 30.0f);
        const float x1 = x0 + 0.1f, y1 = y0 - 2.0f / 30.0f;
        const uint8_t c[4] = {uint8_t(40 + column * 10), uint8_t(40 + row * 6), 200, 160};
        const Vertex a{x0, y0, {c[0], c[1], c[2], c[3]}}, b{x1, y0, {c[0], c[1], c[2], c[3]}},
            d{x1, y1, {c[0], c[1], c[2], c[3]}}, e{x0, y1, {c[0], c[1], c[2], c[3]}};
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
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, 320, 480);

    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
        {
        }
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!vertices.empty())
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        vxg::swap(context);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"window_probe\":{\"frames\":%ld,\"triangles_per_frame\":%ld,\"seconds\":%.3f,\"mean_fps\":%.1f}}\n",
                frames, triangles, seconds, seconds > 0 ? double(frames) / seconds : 0.0);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    vxg::release(context);
    vxg::contextDestroy(context);
    vxw::windowClose(window);
    return 0;
}
