// The draw's GL calls, recorded: runs and offsets into draw calls, index types and byte
// offsets, attribute binding from the program's inputs, unpack matrices put back after the
// draw, and what the fixed-function path enables.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/constants/kqGlCalls.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqDrawGl.h"
#include "engine/gfx/device/draw/kqDrawPath.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// The recorders below are lambdas that capture nothing, so what they write to and read from has to
// live at file scope. The log outlasts a test, and SetUp clears it.
std::vector<std::string> gCalls;
bool gEs2 = true;
kqVisualContext* gDevice = nullptr;
// The device's path follows the recorded version.
void setPath(bool es2)
{
    // The version string the table answers and the version kept in the device change together, or
    // the draw could be told two different things. gDevice must be set before the first call.
    gEs2 = es2;
    gDevice->_glVersion = KQ_GLES_VERSION(es2 ? 1 : 0);
}

void rec(const std::string& s) { gCalls.push_back(s); }
std::string n(long long v) { return std::to_string(v); }

kqDrawGl recordingGl()
{
    // Entries not filled in below stay null, so a draw that calls another GL function needs a
    // recorder here first.
    kqDrawGl t{};
    // 0 is GL_NO_ERROR, so a check after a call finds nothing wrong.
    t.getError = [] { return kqGlEnum(0); };
    t.bindBuffer = [](kqGlEnum target, kqGlUint name) { rec("bind " + n(target) + " " + n(name)); };
    t.drawArrays = [](kqGlEnum mode, kqGlInt first, kqGlSizei count)
    { rec("arrays " + n(mode) + " " + n(first) + " " + n(count)); };
    // With an index buffer bound, GL takes the pointer as a byte offset into it, so it is logged
    // as a number.
    t.drawElements = [](kqGlEnum mode, kqGlSizei count, kqGlEnum type, const void* at)
    { rec("elements " + n(mode) + " " + n(count) + " " + n(type) + " " + n(reinterpret_cast<intptr_t>(at))); };
    t.vertexAttribPointer = [](kqGlUint loc, kqGlInt size, kqGlEnum type, uint8_t norm, kqGlSizei stride, const void* at)
    {
        rec("attrib " + n(loc) + " " + n(size) + " " + n(type) + " " + n(norm) + " " + n(stride) + " " +
            n(reinterpret_cast<intptr_t>(at)));
    };
    t.enableVertexAttribArray = [](kqGlUint loc) { rec("enable attrib " + n(loc)); };
    t.disableVertexAttribArray = [](kqGlUint loc) { rec("disable attrib " + n(loc)); };
    t.vertexPointer = [](kqGlInt size, kqGlEnum type, kqGlSizei stride, const void*)
    { rec("vertexPointer " + n(size) + " " + n(type) + " " + n(stride)); };
    t.texCoordPointer = [](kqGlInt size, kqGlEnum, kqGlSizei, const void*) { rec("texCoordPointer " + n(size)); };
    t.enableClientState = [](kqGlEnum a) { rec("enableClient " + n(a)); };
    t.disableClientState = [](kqGlEnum a) { rec("disableClient " + n(a)); };
    // Texture unit changes are left out of the log, which keeps them out of the exact lists the
    // tests compare. One test puts its own recorder here.
    t.activeTexture = [](kqGlEnum) {};
    t.clientActiveTexture = [](kqGlEnum) {};
    t.matrixMode = [](kqGlEnum m) { rec("matrixMode " + n(m)); };
    t.pushMatrix = [] { rec("push"); };
    t.popMatrix = [] { rec("pop"); };
    t.loadMatrixf = [](const float*) { rec("load"); };
    t.multMatrixf = [](const float*) { rec("mult"); };
    t.getString = [](kqGlEnum) -> const uint8_t*
    { return reinterpret_cast<const uint8_t*>(gEs2 ? "OpenGL ES 3.2 Mesa" : "OpenGL ES-CM 1.1 Mesa"); };
    return t;
}

// The first number picks the vertex element and the last is the attribute location, so the
// position goes to location 3 and the texture coordinates to 7. The locations are neither 0 nor in
// sequence, so a draw that used the element's place in the list would show.
const kqDrawProgramInput kInputs[] = {{0, 0, false, 3}, {5, 0, false, 7}};
const kqDrawProgramInput* program(kqBaseVisualContext*, int32_t* count, void*)
{
    *count = 2;
    return kInputs;
}
// Each model-view matrix set through the service, in order. This is how a test sees a matrix that
// is gone again when draw() returns.
std::vector<Math::kqMatrix44f> gModelviews;
void recordMatrix(kqBaseVisualContext* d, uint32_t stack, const Math::kqMatrix44f& m, void*)
{
    // The matrix still has to reach the device, since the tests compare _matrices after the draw.
    // Stack 1 is the model-view one and is logged as well.
    d->_matrices[stack] = m;
    if (stack == 1)
        gModelviews.push_back(m);
}

// Runs real draws on a device whose GL table and draw services belong to the test, so no GL
// context is needed. Both are handed over by address: a change to the table member during a test
// takes effect at once.
class DrawPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        table = recordingGl();
        // The table and the services are in place before the device is made, so nothing done while
        // making it can reach a real GL.
        kqSetDrawGl(&table);
        services.prepareProgram = program;
        services.setMatrix = recordMatrix;
        kqSetDrawServices(&services);
        device = kqVisualContext::instantiateFromPool(nullptr);
        ASSERT_EQ(device->instantiateGeometry(8, 8, 0, false), Core::kSuccess);
        // Calls made while the device was set up are not part of what a test compares.
        gCalls.clear();
        gModelviews.clear();
        gDevice = device;
        setPath(true);
    }
    void TearDown() override
    {
        // The arrays go back to the device's pools before releaseGeometry() takes the pools down.
        for (kqVertexArray* a : arrays)
            device->deleteVertexArray(a);
        device->releaseGeometry();
        device->releaseShaderConstants();
        device->release();
        // Drops the reference each format got when it was created. The arrays had references of
        // their own.
        for (kqVertexFormat* f : formats)
            f->release();
        // The services and the table are members of the fixture and are about to go, so no pointer
        // to them may stay behind.
        kqSetDrawServices(nullptr);
        kqSetDrawGl(nullptr);
        kqSetGlCalls(nullptr);
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    // An array without a buffer object of its own (the recording table makes none).
    kqVertexArray* array(std::vector<uint32_t>& runs, const kqVertexElement* table, KQ_GFX_DRAW primitive)
    {
        kqVertexFormat* f = kqVertexFormat::create(table);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(f->setPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformZorva)), Core::kSuccess);
        formats.push_back(f);
        kqVertexArray* a = kqTakeVertexArrayElement(*device);
        // One reference for the array, besides the one from create() that the formats list holds.
        f->addRef();
        a->_format = f;
        a->_vertexCountArray = runs.data();
        a->_vertexCounts = uint32_t(runs.size());
        for (uint32_t r : runs)
            a->_vertexCount += r;
        a->_primitiveType = primitive;
        // Just a number the log can show, as in "bind 34962 5". No GL object stands behind it.
        a->_bufferObject = 5;
        arrays.push_back(a);
        return a;
    }
    // The draw calls alone, picked out by the start of the text, for tests that don't care how the
    // attributes were bound.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> out;
        for (const std::string& c : gCalls)
            if (c.rfind("arrays", 0) == 0 || c.rfind("elements", 0) == 0)
                out.push_back(c);
        return out;
    }
    kqDrawGl table;
    kqDrawServices services;
    kqVisualContext* device = nullptr;
    std::vector<kqVertexArray*> arrays;
    std::vector<kqVertexFormat*> formats;
};

// Three floats of position and two of texture coordinates: the stride is 12 + 8 = 20 bytes and the
// coordinates start at byte 12.
const kqVertexElement kPosTex[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},
                                   {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

} // namespace

TEST_F(DrawPath, RunsAndOffsetsBecomeDrawCalls)
{
    // A draw is cut at the borders of the runs. Three runs of 3 with two triangles from vertex 2
    // need 6 vertices: 1 is left in the first run, 3 come from the second and 2 from the third.
    // The first numbers are therefore 2, 3 and 6.
    struct Case
    {
        std::vector<uint32_t> runs;
        // The count is in primitives and the offset in vertices. A triangle strip adds two
        // vertices for each run, so 4 triangles over two runs take 4 + 2 * 2 = 8 vertices.
        int32_t primitive, count, offset;
        // Each text holds the GL mode, the first vertex and the number of vertices. The GL mode is
        // not the engine's primitive number: 4 becomes 5, GL_TRIANGLE_STRIP, and 3 becomes 4,
        // GL_TRIANGLES.
        std::vector<std::string> expected;
    } cases[] = {
        {{4, 4}, 4, 4, 0, {"arrays 5 0 4", "arrays 5 4 4"}},
        {{6}, 3, 1, 3, {"arrays 4 3 3"}},
        {{6}, 3, 2, 0, {"arrays 4 0 6"}},
        {{3, 3, 3}, 3, 2, 2, {"arrays 4 2 1", "arrays 4 3 3", "arrays 4 6 2"}},
        {{4, 4}, 4, 2, 4, {"arrays 5 4 4"}}, // the first run ends at the offset
        {{5}, 2, 3, 0, {"arrays 3 0 4"}},    // a line strip: count + runs
        {{4}, 6, 2, 0, {}},                  // QUADS draw nothing
        {{10}, 0, 4, 0, {"arrays 0 0 4"}},
    };
    for (Case& c : cases)
    {
        gCalls.clear();
        device->setVertexArray(array(c.runs, kPosTex, KQ_GFX_DRAW(c.primitive)));
        device->setIndexArray(nullptr);
        // The draw succeeds even where the expected list is empty: a primitive that draws nothing
        // is not an error.
        EXPECT_EQ(device->draw(KQ_GFX_DRAW(c.primitive), c.count, c.offset), Core::kSuccess);
        EXPECT_EQ(draws(), c.expected) << c.primitive << " " << c.count << " " << c.offset;
    }
}

TEST_F(DrawPath, IndexedDrawsUseTheIndexWidthAndByteOffsets)
{
    std::vector<uint32_t> vruns = {8};
    device->setVertexArray(array(vruns, kPosTex, KQ_GFX_DRAW(3)));
    kqIndexArray2* ia = kqTakeIndexArrayElement(*device);
    ia->_format = kqIndexFormat::findWithFallback(2, kqPlatformZorva);
    uint32_t iruns[2] = {6, 6};
    ia->_indexCountArray = iruns;
    ia->_indexCounts = 2;
    ia->_bufferObject = 9;
    // The index formats may not have been made yet. They are then made here and the search is done
    // again.
    if (!ia->_format)
    {
        kqIndexFormat::createAll();
        ia->_format = kqIndexFormat::findWithFallback(2, kqPlatformZorva);
    }
    ASSERT_NE(ia->_format, nullptr);
    // The array's own reference to a shared format.
    ia->_format->addRef();
    device->setIndexArray(ia);
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 3, 3), Core::kSuccess);
    // Three triangles are 9 indices from index 3 on. The first run has 3 left, at byte 3 * 2 = 6,
    // and the second gives 6, at byte 6 * 2 = 12. 5123 is GL_UNSIGNED_SHORT, two bytes wide.
    EXPECT_EQ(draws(), (std::vector<std::string>{"elements 4 3 5123 6", "elements 4 6 5123 12"}));
    // Not in the fixture's list, so it is deleted here, while the counts on this stack still exist
    // and before the formats are released.
    device->deleteIndexArray(ia);
    kqIndexFormat::releaseAll();
}

TEST_F(DrawPath, ProgramInputsBindTheirElementsAndAreDisabledAfter)
{
    std::vector<uint32_t> runs = {3};
    device->setVertexArray(array(runs, kPosTex, KQ_GFX_DRAW(3)));
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    // The whole log, in order: the buffer is bound before the pointers, because GL ties a pointer
    // to the buffer bound at that moment. 5126 is GL_FLOAT. An attribute left enabled would still
    // be read from this buffer by a later draw that doesn't use it.
    const std::vector<std::string> expected = {"bind 34962 5",           "attrib 3 3 5126 0 20 0", "enable attrib 3",
                                               "attrib 7 2 5126 0 20 12", "enable attrib 7",        "arrays 4 0 3",
                                               "disable attrib 3",        "disable attrib 7"};
    EXPECT_EQ(gCalls, expected);
    // One call, one triangle and three vertices are added to the device's counters.
    EXPECT_EQ(device->_drawCallCount, 1);
    EXPECT_EQ(device->_primitiveCount, 1);
    EXPECT_EQ(device->_vertexCount, 3);
}

TEST_F(DrawPath, AnUnpackMatrixIsPutBackAfterTheDraw)
{
    // A fixed-point position: its unpack matrix scales the model-view for the draw only.
    const kqVertexElement packed[] = {{30, 0, 0, 4, 0, 0, 0, 2, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    std::vector<uint32_t> runs = {3};
    kqVertexArray* a = array(runs, packed, KQ_GFX_DRAW(3));
    // Three vertices of 8 bytes, then 4 more bytes for the shift, which starts at byte 3 * 8 = 24.
    std::vector<uint8_t> data(3 * 8 + 4, 0);
    data[24] = 4; // shift 4
    // The format takes the shift out of the data here. Without this step the draw would not know
    // the scale.
    ASSERT_EQ(a->_format->_platformFormat->setupBuffer(a->_format, data.data(), static_cast<unsigned*>(a->_vertexCountArray),
                                                       1, KQ_GFX_DRAW(3)),
              Core::kSuccess);
    Math::kqMatrix44f mv;
    mv.makeTranslation(Math::kqVec3f{1, 2, 3});
    device->_matrices[1] = mv;
    device->setVertexArray(a);
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    // Set once with the unpack scale for the draw and once more to put the old matrix back.
    ASSERT_EQ(gModelviews.size(), 2u);
    // A shift of 4 means a scale of 1 / 2^4 = 1/16. The model-view itself has 1 in that place.
    EXPECT_FLOAT_EQ(gModelviews[0].m[0], 1.0f / 16);
    EXPECT_TRUE(device->_matrices[1].isEqual(mv));
    // The same array again on the fixed-function path, where the matrix is saved and put back on
    // GL's own stack. An unequal number of pushes and pops would leave that stack changed for the
    // next draw.
    setPath(false);
    gCalls.clear();
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    EXPECT_TRUE(device->_matrices[1].isEqual(mv));
    int pushes = 0, pops = 0;
    for (const std::string& c : gCalls)
        pushes += c == "push", pops += c == "pop";
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
}

TEST_F(DrawPath, TheFixedFunctionPathDisablesWhatTheFormatLacks)
{
    // An array left enabled by an earlier draw would have GL read data this format doesn't have,
    // so the draw disables them itself.
    setPath(false);
    const kqVertexElement posOnly[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    std::vector<uint32_t> runs = {3};
    device->setVertexArray(array(runs, posOnly, KQ_GFX_DRAW(3)));
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    auto has = [](const char* c) { return std::find(gCalls.begin(), gCalls.end(), c) != gCalls.end(); };
    // Three floats, tightly packed: 3 * 4 = 12 bytes of stride.
    EXPECT_TRUE(has("vertexPointer 3 5126 12"));
    EXPECT_TRUE(has("disableClient 32885")); // normals
    EXPECT_TRUE(has("disableClient 32886")); // colours
    EXPECT_TRUE(has("disableClient 32888")); // texture coordinates
    EXPECT_TRUE(has("arrays 4 0 3"));
}

TEST_F(DrawPath, NoVertexArrayIsRefused)
{
    Core::kqReportCapture::start();
    // No array was set on the new device. The draw must fail before any draw call reaches GL.
    EXPECT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kFailure);
    Core::kqReportCapture::stop();
    EXPECT_TRUE(draws().empty());
}

// After a draw with a colour array GL's current colour is undefined: a draw without one sets
// the constant colour again before it disables the array, and a draw with one leaves it.
TEST_F(DrawPath, TheConstantColourIsSetAgainBeforeTheColourArrayIsDisabled)
{
    setPath(false);
    ASSERT_NE(device->_shaderConstantHelper, nullptr);
    // The constant colour may not have been registered yet, and setColor() below needs it.
    if (!device->_colorConstant)
        device->registerStandardConstants();
    ASSERT_NE(device->_colorConstant, nullptr);
    // Starts from a table of calls that do nothing and replaces just the one the test watches. The
    // colour is logged in hundredths, which keeps float formatting out of the comparison.
    kqGlCalls calls = kqNullGlCalls();
    calls.color4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a)
    { rec("color " + n(int(r * 100)) + " " + n(int(g * 100)) + " " + n(int(b * 100)) + " " + n(int(a * 100))); };
    kqSetGlCalls(&calls);
    // The device's own services take the place of the recording ones, because it is their handling
    // of the colour that is tested.
    kqSetDrawServices(kqGetDeviceDrawServices());
    device->setColor(Math::kqVec4f{0.25f, 0.5f, 0.75f, 1.0f});
    const kqVertexElement posColor[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 4, 4, 0, 0, 0, 0, 0},
                                        {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const kqVertexElement posOnly[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    std::vector<uint32_t> runs = {3};
    kqVertexArray* coloured = array(runs, posColor, KQ_GFX_DRAW(3));
    kqVertexArray* plain = array(runs, posOnly, KQ_GFX_DRAW(3));
    // A call that was not made gives the size of the log, which is why the tests below compare
    // with gCalls.size().
    auto positionOf = [](const char* call)
    { return std::find(gCalls.begin(), gCalls.end(), call) - gCalls.begin(); };

    gCalls.clear();
    device->setVertexArray(coloured);
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    // The format has colours, so the array stays enabled and the constant colour is not sent.
    EXPECT_EQ(positionOf("disableClient 32886"), std::ptrdiff_t(gCalls.size()));
    EXPECT_EQ(positionOf("color 25 50 75 100"), std::ptrdiff_t(gCalls.size()));

    gCalls.clear();
    device->setVertexArray(plain);
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(3), 1, 0), Core::kSuccess);
    const std::ptrdiff_t colour = positionOf("color 25 50 75 100"), disable = positionOf("disableClient 32886");
    // Both calls must have been found before their order means anything, since a missing one
    // counts as being at the end.
    ASSERT_LT(colour, std::ptrdiff_t(gCalls.size()));
    ASSERT_LT(disable, std::ptrdiff_t(gCalls.size()));
    // Colour first, then the disabling, then the draw itself.
    EXPECT_LT(colour, disable);
    EXPECT_LT(disable, positionOf("arrays 4 0 3"));
}

// The draw keeps a program's inputs by its address and generation: a program made where a
// freed one was must not take that one's generation at its first link.
TEST(ProgramGeneration, AProgramMadeWhereAFreedOneWasNeverRepeatsItsGeneration)
{
    // Placement new puts both programs at one address, so the generation is all that tells them
    // apart. The storage needs the class's alignment for that.
    alignas(Shaders::kqOglShaderProgram) unsigned char storage[sizeof(Shaders::kqOglShaderProgram)];
    auto* freed = new (storage) Shaders::kqOglShaderProgram;
    // Stands for a link, which is when a program gets a new generation.
    ++freed->_generation;
    const uint32_t before = freed->_generation;
    freed->~kqOglShaderProgram();
    // Takes a generation between the two, so the values must differ across programs at different
    // addresses as well.
    Shaders::kqOglShaderProgram elsewhere;
    ++elsewhere._generation;
    auto* made = new (storage) Shaders::kqOglShaderProgram;
    EXPECT_EQ(uint32_t(made->_generation), 0u); // not linked yet
    ++made->_generation;
    // A counter that simply started from 0 in each program would give 1 both times, and the draw
    // would go on using the inputs of the freed program.
    EXPECT_NE(uint32_t(made->_generation), before);
    EXPECT_NE(uint32_t(made->_generation), uint32_t(elsewhere._generation));
    // 0 means not linked yet, so no link may produce it.
    EXPECT_NE(uint32_t(made->_generation), 0u);
    made->~kqOglShaderProgram();
}

// The device keeps the GL active unit as GL_TEXTURE0 + unit (setActiveTextureUnit and the
// texture records share that cache); the fixed-function draw kept the bare unit there, so
// it selected a unit already active and left a value no other path matches.
TEST_F(DrawPath, TheFixedFunctionDrawKeepsTheActiveUnitAsGlTextureZeroPlusTheUnit)
{
    setPath(false);
    // Static because the lambda below captures nothing. It keeps its contents between runs of the
    // test, hence the clear.
    static std::vector<kqGlEnum> selected;
    selected.clear();
    // The draw sees the new entry because it was given the table's address in SetUp.
    table.activeTexture = [](kqGlEnum unit) { selected.push_back(unit); };
    std::vector<uint32_t> runs = {4};
    device->setVertexArray(array(runs, kPosTex, KQ_GFX_DRAW(5)));
    // 0x84C0 is GL_TEXTURE0. With this in the cache, selecting unit 0 again would be a wasted
    // call.
    device->_activeTexture = 0x84C0; // unit 0, as setActiveTextureUnit(0) leaves it
    ASSERT_EQ(device->draw(KQ_GFX_DRAW(5), 2, 0), Core::kSuccess);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), kqGlEnum(0x84C0)), 0) << "unit 0 was active already";
    ASSERT_FALSE(selected.empty()); // the unused unit's coordinates are turned off
    // What the cache holds after the draw must be the last unit GL was given, or a later change of
    // unit could be skipped wrongly.
    EXPECT_EQ(device->_activeTexture, int32_t(selected.back()));
}
