// Shader records and textures on a real OpenGL ES device (Mesa, surfaceless EGL): the
// built-in programs compile and link with their attributes and uniforms found, a pair that
// cannot link skips its draws, and texture uploads of every kind this host takes leave no
// GL error.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/shaders/tests/support_services.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Shaders;
using namespace Vyx::Gfx::Textures;

namespace
{

using Proc = void* (*)(const char*);

// takeCalls fills gl, so each test calls it before building a shader or texture device on that
// table. Images made by image() stay in the list until TearDown, so a texture's source outlives
// the call that handed it over.
class GlShaders : public Vyx::Gfx::Test::GlDeviceTest
{
protected:
    // The device's context current here, and the entry points of its path.
    bool takeCalls(bool es2)
    {
        // The device is acquired only when no context is current yet. The entry points are looked
        // up after that, and the && skips the lookup when there is still no context, so false
        // means either step failed.
        if (!vxg::currentContext())
            device()->acquireDevice();
        return vxg::currentContext() && gl.load(&vxg::getProcAddress, es2);
    }
    kqImage2* image(uint16_t w, uint16_t h, uint16_t levels, uint16_t count, const char* name)
    {
        kqImage2* i = kqImage2::instantiateFromPool(nullptr);
        // Listed before the first check, so TearDown releases the image even when a later
        // expectation fails.
        images.push_back(i);
        // The byte count from configure drives both the allocation and the fill below; zero means
        // the size or format was not accepted.
        uint32_t bytes = i->configure(w, h, 1, levels, count, kqMetaImage::findByName(name));
        EXPECT_NE(bytes, 0u) << name;
        EXPECT_EQ(i->allocatePixelData(bytes), Vyx::Core::kSuccess);
        kqImageLevel b{}, e{};
        EXPECT_EQ(i->lock(&b, &e, true), Vyx::Core::kSuccess);
        // The pattern wraps at 256: byte 36 holds 252 and byte 37 holds 3 (259 - 256). It runs
        // over all the bytes configure counted, so in a paletted image the palette gets it as well
        // as the indices.
        for (uint32_t k = 0; k < bytes; ++k)
            b._data[k] = uint8_t(k * 7);
        i->unlock();
        return i;
    }
    void TearDown() override
    {
        // The list holds one reference for each image. Clearing it afterwards leaves no pointer to
        // a released image.
        for (kqImage2* i : images)
            i->release();
        images.clear();
        Vyx::Gfx::Test::GlDeviceTest::TearDown();
    }
    kqGlObjectCalls gl;
    Testing::Services services;
    std::vector<kqImage2*> images;
};

} // namespace

TEST_F(GlShaders, TheBuiltInProgramsLinkWithTheirAttributesAndUniforms)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    kqShaderDevice shaders(gl, services, true);
    ASSERT_TRUE(shaders.initializeShaders());
    // With both switches on, the chosen program needs position, colour and texture coordinate at
    // once, so one draw covers the three input kinds checked below.
    services.texturing = services.vertexColor = true;
    ASSERT_TRUE(shaders.prepareProgramDraw());
    ASSERT_NE(services.inputs, nullptr);
    int kinds = 0;
    // Each component type sets one bit, so types 1, 2 and 4 give 2 + 4 + 16 = 22. A missing or an
    // additional kind changes the sum, whatever the order of the inputs. _userID is the attribute
    // location, where GL answers -1 for a name it did not find.
    for (const kqShaderInput& in : *services.inputs)
    {
        kinds |= 1 << in._componentType;
        EXPECT_GE(in._userID, 0);
    }
    EXPECT_EQ(kinds, (1 << 1) | (1 << 2) | (1 << 4)); // position, colour, texture coordinate
    ASSERT_EQ(services.pixelStates->size(), 2u);
    // The entries are checked by position, sampler first and matrix second. The sampler is listed
    // as GL_INT, since its value is a texture unit number, and the matrix has 16 floats.
    EXPECT_EQ((*services.pixelStates)[0]._parameterName, "kq_texture_bind");
    EXPECT_EQ((*services.pixelStates)[0]._reserved, uint32_t(GL_INT));
    EXPECT_EQ((*services.pixelStates)[1]._parameterName, "kq_matrix_mvp");
    EXPECT_EQ((*services.pixelStates)[1]._elementSize, 16u);
    // All four combinations of the switches must find a program that links, including the one with
    // neither texture nor vertex colour.
    for (bool t : {false, true})
        for (bool c : {false, true})
        {
            services.texturing = t, services.vertexColor = c;
            EXPECT_TRUE(shaders.prepareProgramDraw());
        }
    EXPECT_EQ(gl.getError(), 0u);
}

// A pair made without state lists (a shader library's object files name none) still feeds its
// uniforms: each active one is taken by its name, an array by its base name. Before, the link
// kept none, so the matrix stayed zero and the program drew nothing (the lit stage was black).
TEST_F(GlShaders, APairWithoutStateListsTakesEveryActiveUniformByName)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    kqShaderDevice shaders(gl, services, true);
    ASSERT_TRUE(shaders.initializeShaders());
    const char vertex[] = "uniform mat4 kq_matrix_mvp;\nattribute vec4 kq_vertex_position;\nvoid main()\n{\n"
                          "\tgl_Position = kq_matrix_mvp * kq_vertex_position;\n}\n";
    // Both samplers and vq_on are really used in the shader. GL lists only active uniforms, and a
    // compiler may drop unused ones or report an array only up to its highest used index, so
    // without the read of element 1 the count of 2 would not be certain.
    const char pixel[] = "precision mediump float;\nuniform sampler2D kq_texture_bind[2];\nuniform bool vq_on;\n"
                         "void main()\n{\n\tvec4 c = texture2D(kq_texture_bind[0], vec2(0.5));\n\tif (vq_on)\n"
                         "\t\tc += texture2D(kq_texture_bind[1], vec2(0.5));\n\tgl_FragColor = c;\n}\n";
    // The length leaves out the terminating zero. The null arguments are the state lists this test
    // does without.
    const int32_t v = shaders.createVertexShaderFromData(vertex, sizeof vertex - 1, nullptr, nullptr);
    const int32_t p = shaders.createPixelShaderFromData(pixel, sizeof pixel - 1, nullptr);
    ASSERT_NE(v, -1);
    ASSERT_NE(p, -1);
    shaders.setVertexShader(v);
    shaders.setPixelShader(p);
    ASSERT_TRUE(shaders.prepareProgramDraw());
    ASSERT_NE(services.pixelStates, nullptr);
    struct Want
    {
        const char* name;
        uint32_t type, size, count;
    };
    // Size is the number of components in one element and count the number of elements: the matrix
    // is 16 and 1, the sampler array 1 and 2. The names carry no "[0]", although GL reports an
    // active array with it.
    for (const Want& w : {Want{"kq_matrix_mvp", GL_FLOAT_MAT4, 16, 1}, Want{"kq_texture_bind", GL_INT, 1, 2},
                          Want{"vq_on", GL_BOOL, 1, 1}})
    {
        SCOPED_TRACE(w.name);
        const kqShaderStateEntry* found = nullptr;
        for (const kqShaderStateEntry& e : *services.pixelStates)
            if (e._parameterName == w.name)
                found = &e;
        // Stops here when the name is absent, because the checks below dereference the entry.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->_name, w.name);
        EXPECT_EQ(found->_reserved, w.type);
        EXPECT_EQ(found->_elementSize, w.size);
        EXPECT_EQ(found->_elementCount, w.count);
    }
    // The total also rules out duplicates and additional entries, which the search by name would
    // not notice.
    EXPECT_EQ(services.pixelStates->size(), 3u);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(GlShaders, APairThatCannotLinkSkipsItsDraws)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    kqShaderDevice shaders(gl, services, true);
    ASSERT_TRUE(shaders.initializeShaders());
    // The pixel shader reads a varying the vertex shader never writes.
    const char vertex[] = "attribute vec4 kq_vertex_position;\nvoid main()\n{\n\tgl_Position = kq_vertex_position;\n}\n";
    // Each shader is valid by itself, so both compile and get a handle. Only the link compares the
    // varyings of the two, which makes it the one step that can fail here.
    const char pixel[] = "precision mediump float;\nvarying vec4 v_missing;\nvoid main()\n{\n\tgl_FragColor = "
                         "v_missing;\n}\n";
    int32_t v = shaders.createVertexShaderFromData(vertex, sizeof vertex - 1, nullptr, nullptr);
    int32_t p = shaders.createPixelShaderFromData(pixel, sizeof pixel - 1, nullptr);
    ASSERT_NE(v, -1);
    ASSERT_NE(p, -1);
    shaders.setVertexShader(v);
    shaders.setPixelShader(p);
    // Cleared so that the count below covers only the two draws.
    reports().clear();
    EXPECT_FALSE(shaders.prepareProgramDraw());
    // The second draw is refused too but adds no report, so a broken pair drawn in every frame
    // does not flood the log.
    EXPECT_FALSE(shaders.prepareProgramDraw());
    EXPECT_EQ(reports().size(), 1u);
    // Text without its terminating zero compiles; empty data is refused.
    EXPECT_EQ(shaders.createPixelShaderFromData("", 0, nullptr), -1);
}

TEST_F(GlShaders, UploadsOfEveryKindThisHostTakesLeaveNoGlError)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    kqTextureDeviceServices none;
    kqTextureDevice textures(gl, none, true);
    // Errors still pending from opening the device would otherwise be blamed on the first case.
    gl.drainErrors();
    // The odd widths give tightly packed rows of 9, 5 and 14 bytes, none a multiple of GL's
    // default row alignment of 4. Four levels from 8x8 and three from 4x4 both run down to 1x1,
    // and a count of 6 supplies one image for each face of a cube.
    const struct
    {
        uint16_t w, h, levels, count;
        const char* format;
    } cases[] = {{3, 5, 1, 1, "r8g8b8_zorva"},      {5, 3, 1, 1, "l8_zorva"},
                 {8, 8, 4, 1, "r8g8b8a8_zorva"},    {4, 4, 3, 6, "r8g8b8a8_zorva"},
                 {8, 4, 1, 1, "p8_r8g8b8a8_zorva"}, {8, 8, 2, 1, "p4_r8g8b8a8_zorva"},
                 {7, 3, 1, 1, "r5g6b5_zorva"}};
    for (const auto& c : cases)
    {
        kqMetaImage* f = kqMetaImage::findByName(c.format);
        ASSERT_NE(f, nullptr) << c.format;
        int32_t h = textures.createTexture(c.w, c.h, f, 0, 0, c.levels, c.count);
        ASSERT_NE(h, -1) << c.format;
        EXPECT_TRUE(textures.setTextureSource(h, image(c.w, c.h, c.levels, c.count, c.format), false)) << c.format;
        // Checked inside the loop, so an error is reported with the format that raised it and does
        // not carry over to the next case.
        EXPECT_EQ(gl.getError(), 0u) << c.format;
    }
    int32_t pvrtc = textures.createTexture(8, 8, kqMetaImage::findByName("pvrtc4rgb_zorva"), 0, 0, 1, 1);
    // The image itself is well formed, so the refusal is about the format. It has to come back as
    // false and not as a pending GL error.
    EXPECT_FALSE(textures.setTextureSource(pvrtc, image(8, 8, 1, 1, "pvrtc4rgb_zorva"), false));
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(GlShaders, TheFixedFunctionPathTakesPaletteImagesWholeAndSetsItsEnvironment)
{
    KQ_OPEN_GL_DEVICE_ES11();
    // False selects the entry points of the fixed-function path, and both devices below are built
    // with the same choice.
    ASSERT_TRUE(takeCalls(false));
    kqTextureDeviceServices none;
    kqTextureDevice textures(gl, none, false);
    gl.drainErrors();
    for (const char* name : {"p8_r8g8b8a8_zorva", "p4_r8g8b8a8_zorva"})
    {
        // Four levels from 8x8 are 8, 4, 2 and 1, the whole chain.
        int32_t h = textures.createTexture(8, 8, kqMetaImage::findByName(name), 0, 0, 4, 1);
        ASSERT_NE(h, -1);
        EXPECT_TRUE(textures.setTextureSource(h, image(8, 8, 4, 1, name), false)) << name;
        EXPECT_EQ(gl.getError(), 0u) << name;
    }
    // The fixed-function objects' environment reaches GL through the texture records.
    struct Forward : Testing::Services
    {
        kqTextureDevice* t = nullptr;
        void setTextureEnvInt(int32_t s, int32_t p, int32_t v) override { t->setTextureEnvInt(s, p, v); }
    } forward;
    // Set before the shader device is built on it, since setTextureEnvInt calls through this
    // pointer.
    forward.t = &textures;
    kqShaderDevice shaders(gl, forward, false);
    ASSERT_TRUE(shaders.initializeShaders());
    int32_t bump = shaders.createPixelShaderFromSource("", nullptr, "bump", "", nullptr);
    ASSERT_NE(bump, -1);
    // The pixel shader has to be chosen before the apply call, which is what sends its environment
    // settings on through forward.
    shaders.setPixelShader(bump);
    shaders.applyFixedFunctionShaders();
    EXPECT_EQ(gl.getError(), 0u);
}

// A full-screen quad through the WHITE and COLOR programs renders the colour constant and
// the vertex colour.
TEST_F(GlShaders, TheBuiltInProgramsRender)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    Proc get = &vxg::getProcAddress;
    auto viewport = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei)>(get("glViewport"));
    auto attrib = reinterpret_cast<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>(
        get("glVertexAttribPointer"));
    auto enableAttrib = reinterpret_cast<void (*)(GLuint)>(get("glEnableVertexAttribArray"));
    auto draw = reinterpret_cast<void (*)(GLenum, GLint, GLsizei)>(get("glDrawArrays"));
    auto read = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(get("glReadPixels"));
    auto uniform4f = reinterpret_cast<void (*)(GLint, GLfloat, GLfloat, GLfloat, GLfloat)>(get("glUniform4f"));
    auto matrix = reinterpret_cast<void (*)(GLint, GLsizei, GLboolean, const GLfloat*)>(get("glUniformMatrix4fv"));
    // Stops before a null entry point could be called.
    ASSERT_TRUE(viewport && attrib && enableAttrib && draw && read && uniform4f && matrix);

    kqShaderDevice shaders(gl, services, true);
    ASSERT_TRUE(shaders.initializeShaders());
    viewport(0, 0, 320, 480);
    // The device opens with depth test and culling on; this quad needs neither.
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    // Four corners of four floats in strip order. With the identity matrix they are already clip
    // coordinates, so the two triangles cover the whole viewport.
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    const float colours[] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Red comes from the uniform and green from the vertex array. They share no channel, so a
    // program reading the wrong source fails clearly.
    const struct
    {
        bool colour;
        uint8_t expected[4];
    } cases[] = {{false, {255, 0, 0, 255}}, {true, {0, 255, 0, 255}}};
    for (const auto& c : cases)
    {
        services.vertexColor = c.colour;
        // Has to come before the uniforms are set, because glUniform calls act on the program in
        // use. The state and input lists are read again for each case, since locations belong to
        // one program.
        ASSERT_TRUE(shaders.prepareProgramDraw());
        for (const kqShaderStateEntry& e : *services.vertexStates)
        {
            // _baseRegister is used as the uniform location. The transpose argument must be
            // GL_FALSE in OpenGL ES 2.
            if (e._parameterName == "kq_matrix_mvp")
                matrix(GLint(e._baseRegister), 1, GL_FALSE, identity);
            if (e._parameterName == "kq_color_value")
                uniform4f(GLint(e._baseRegister), 1, 0, 0, 1);
        }
        for (const kqShaderInput& in : *services.inputs)
        {
            if (in._componentType == 0)
                continue;
            enableAttrib(GLuint(in._userID));
            // The pointer is to client memory, which GL reads only at the draw, so the arrays must
            // live until then. A stride of 0 means tightly packed.
            attrib(GLuint(in._userID), 4, GL_FLOAT, GL_FALSE, 0, in._componentType == 1 ? quad : colours);
        }
        draw(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t pixel[4] = {};
        // Reads the centre of the 320x480 viewport; glReadPixels waits until the draw is done.
        read(160, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // An exact match is possible because 0 and 1 convert to 0 and 255 without rounding.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixel[i], c.expected[i]) << (c.colour ? "COLOR" : "WHITE") << " channel " << i;
    }
    EXPECT_EQ(gl.getError(), 0u);
}

// A paletted image expanded on upload, bound at draw time and sampled by the TEXTURE program.
TEST_F(GlShaders, AnExpandedPaletteTextureSamplesItsPaletteColour)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(takeCalls(true));
    Proc get = &vxg::getProcAddress;
    auto attrib = reinterpret_cast<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>(
        get("glVertexAttribPointer"));
    auto enableAttrib = reinterpret_cast<void (*)(GLuint)>(get("glEnableVertexAttribArray"));
    auto draw = reinterpret_cast<void (*)(GLenum, GLint, GLsizei)>(get("glDrawArrays"));
    auto read = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(get("glReadPixels"));
    auto uniform4f = reinterpret_cast<void (*)(GLint, GLfloat, GLfloat, GLfloat, GLfloat)>(get("glUniform4f"));
    auto uniform1i = reinterpret_cast<void (*)(GLint, GLint)>(get("glUniform1i"));
    auto matrix = reinterpret_cast<void (*)(GLint, GLsizei, GLboolean, const GLfloat*)>(get("glUniformMatrix4fv"));
    auto viewport = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei)>(get("glViewport"));

    kqTextureDeviceServices none;
    kqTextureDevice textures(gl, none, true);
    int32_t h = textures.createTexture(4, 4, kqMetaImage::findByName("p8_r8g8b8a8_zorva"), 0, 0, 1, 1);
    kqImage2* img = image(4, 4, 1, 1, "p8_r8g8b8a8_zorva");
    kqImageLevel b{}, e{};
    ASSERT_EQ(img->lock(&b, &e, true), Vyx::Core::kSuccess);
    // The channels all differ by more than the tolerance of 1 used below, so swapped red and blue
    // would show.
    const uint8_t colour[4] = {10, 200, 30, 255};
    // Entry 5 starts at byte 5 * 4 = 20. The indices follow the 256 entries of 4 bytes, at byte
    // 1024, one byte for each of the 4 * 4 pixels.
    std::memcpy(b._data + 5 * 4, colour, 4);
    std::memset(b._data + 1024, 5, 16); // every pixel is palette entry 5
    img->unlock();
    ASSERT_TRUE(textures.setTextureSource(h, img, false));
    textures.setTextureStageState(0, true);
    // The texture has a single 4x4 level. A minifying filter that reads mipmaps would make it
    // incomplete, and it would sample as black.
    textures.setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    textures.setTexture(h, 0);
    textures.bindTextures();

    kqShaderDevice shaders(gl, services, true);
    ASSERT_TRUE(shaders.initializeShaders());
    services.texturing = true;
    ASSERT_TRUE(shaders.prepareProgramDraw());
    viewport(0, 0, 320, 480);
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const kqShaderStateEntry& s : *services.vertexStates)
    {
        if (s._parameterName == "kq_matrix_mvp")
            matrix(GLint(s._baseRegister), 1, GL_FALSE, identity);
        // White leaves the texel unchanged where the program multiplies by this constant.
        if (s._parameterName == "kq_color_value")
            uniform4f(GLint(s._baseRegister), 1, 1, 1, 1);
        // The sampler takes a unit number, here 0, the stage the texture was set on above.
        if (s._parameterName == "kq_texture_bind")
            uniform1i(GLint(s._baseRegister), 0);
    }
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    const float uv[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0};
    for (const kqShaderInput& in : *services.inputs)
        if (in._componentType != 0)
        {
            enableAttrib(GLuint(in._userID));
            // Positions are four packed floats. Texture coordinates use the first two of every
            // four floats, hence the stride of 16 bytes.
            attrib(GLuint(in._userID), in._componentType == 1 ? 4 : 2, GL_FLOAT, GL_FALSE,
                   in._componentType == 1 ? 0 : 16, in._componentType == 1 ? quad : uv);
        }
    draw(GL_TRIANGLE_STRIP, 0, 4);
    uint8_t pixel[4] = {};
    // The place does not matter much, as the quad fills the viewport and all texels have the same
    // colour.
    read(100, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // One step of tolerance allows for rounding between the texel, the shader's floats and the
    // framebuffer.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], colour[i], 1) << "channel " << i;
    EXPECT_EQ(gl.getError(), 0u);
}
