// Shader records: source preparation, compilation on both paths, linking, the program
// cache, variants and the built-in programs, against a recording GL.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/shaders/tests/support_services.h"
#include "engine/gfx/image/kqGfxPlatform.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Shaders;
using Vyx::Core::kqReportCapture;

namespace
{

// Starts each test with a reset GL and an empty set of services. Reports are captured for the
// whole test, so a count of texts covers everything since the start unless a test clears them.
struct ShaderFixture : ::testing::Test
{
    // The reset comes before the call table is taken, and both before any device exists, since a
    // device begins calling GL as soon as it is used.
    kqGlObjectCalls gl = (FakeGl::reset(), FakeGl::calls());
    Testing::Services services;

    void SetUp() override { kqReportCapture::start(); }
    void TearDown() override { kqReportCapture::stop(); }
    // Uses one name for both fields, so an entry is looked up in the source under the same name as
    // its constant.
    static kqShaderStateEntry entry(const char* name)
    {
        kqShaderStateEntry e;
        e._name = e._parameterName = name;
        return e;
    }
};

const char kVertex[] = "attribute vec4 kq_vertex_position;\nuniform mat4 kq_matrix_mvp;\nvoid main(){}\n";
const char kPixel[] = "uniform vec4 kq_color_value;\nvoid main(){}\n";

} // namespace

// The compiler translates nothing: it puts a header before the source. The first line names the
// entry point, where null, empty and "main" all count as the default; any other name also gets a
// define that turns it into main.
TEST(ShaderSource, TheEntryPointAndEnabledDefinesBecomeTheHeader)
{
    const struct
    {
        const char* entry;
        const char* expected;
    } cases[] = {
        {nullptr, "//EntryPoint default\nSRC"},
        {"", "//EntryPoint default\nSRC"},
        {"main", "//EntryPoint default\nSRC"},
        {"fx", "//EntryPoint fx\n#define fx main\nSRC"},
    };
    for (const auto& c : cases)
    {
        kqOglShaderCompiler compiler;
        ASSERT_TRUE(compiler.compilePixelShader("SRC", c.entry, "", nullptr));
        EXPECT_STREQ(compiler.getCompiledShaderData(), c.expected);
        // The size counts the terminating zero: for "fx" it is the header, the source and one
        // more. Whoever passes this text to GL with a length has to take that one off.
        EXPECT_EQ(compiler.getCompiledShaderSize(), int32_t(std::strlen(c.expected) + 1));
    }
    // B is disabled and leaves no line. The define with an empty name is still written, which
    // gives the two spaces in the expected text.
    kqShaderDefineList defines{{"A", "1", true}, {"B", "2", false}, {"", "x", true}};
    kqOglShaderCompiler compiler;
    compiler.compileVertexShader("S", "main", "", &defines);
    EXPECT_STREQ(compiler.getCompiledShaderData(), "//EntryPoint default\n#define A 1\n#define  x\nS");
    // Freeing leaves null, not an empty string, so the pointer must be read before this call.
    compiler.freeCompiledShader();
    EXPECT_EQ(compiler.getCompiledShaderData(), nullptr);
}

// Three cases in one buffer: a platform whose data is kept, one that is accepted but empties the
// buffer, and one that is refused with a report.
TEST(ShaderSource, BuffersAcceptTheirPlatformsAndHashTheirData)
{
    kqReportCapture::start();
    kqShaderBuffer b;
    EXPECT_TRUE(b.set(KQ_GFX_PLATFORM_ZORVA, KQ_PIXEL_SHADER, "a", 1));
    EXPECT_EQ(b._hash, 0xE40C292Cu); // FNV-1a of "a"
    // This call succeeds although the data is not kept, so true does not mean that there is data
    // to compile.
    EXPECT_TRUE(b.set(KQ_GFX_PLATFORM_PS3, KQ_PIXEL_SHADER, "a", 1));
    EXPECT_TRUE(b._shaderData.empty());
    EXPECT_FALSE(b.set(KQ_GFX_PLATFORM_WII, KQ_PIXEL_SHADER, "a", 1));
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
    kqReportCapture::stop();
}

// GL was given the data size less one: raw text lost its last character, and empty data
// passed -1, which GL reads as "up to a zero" past the buffer.
TEST_F(ShaderFixture, GlIsGivenTheTextsExactLengthAndEmptyDataIsRefused)
{
    // Data and source take different ways to GL: the first is passed as given, the second goes
    // through the compiler and gains its header. Both must end with the length of the text alone.
    kqShaderDevice device(gl, services, true);
    const char text[] = "void main(){}";
    ASSERT_NE(device.createPixelShaderFromData(text, std::strlen(text), nullptr), -1);
    ASSERT_NE(device.createPixelShaderFromSource(text, nullptr, "main", "", nullptr), -1);
    ASSERT_EQ(FakeGl::state().sourceLengths.size(), 2u);
    EXPECT_EQ(FakeGl::state().sourceLengths[0], int32_t(std::strlen(text)));
    EXPECT_EQ(FakeGl::state().sources.begin()->second, text);
    // The header is 21 characters and the text 13, so GL gets 34; the compiler's own size would be
    // 35 with the zero.
    EXPECT_EQ(FakeGl::state().sourceLengths[1], int32_t(std::strlen("//EntryPoint default\n") + std::strlen(text)));

    // Both calls are refused before GL sees a source, so the list of lengths stays at two, and
    // each leaves one report.
    EXPECT_EQ(device.createPixelShaderFromData("", 0, nullptr), -1);
    EXPECT_EQ(device.createVertexShaderFromData(nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(FakeGl::state().sourceLengths.size(), 2u);
    EXPECT_EQ(kqReportCapture::texts().size(), 2u);
}

// A failed creation has to undo two things: the GL shader and the record that was taken for it.
TEST_F(ShaderFixture, ACompileFailureAnswersNoHandleAndDeletesTheGlShader)
{
    kqShaderDevice device(gl, services, true);
    FakeGl::state().failCompile = true;
    EXPECT_EQ(device.createVertexShaderFromData(kVertex, std::strlen(kVertex), nullptr, nullptr), -1);
    EXPECT_EQ(FakeGl::state().deletedShaders.size(), 1u);
    // No built-in shaders were made here, so 0 would have been this shader's handle; its record is
    // free again.
    EXPECT_EQ(device.record(0), nullptr);
}

// The compile and link logs were read and dropped: a failing shader left no trace of why.
TEST_F(ShaderFixture, CompileAndLinkFailuresReportWhichShaderAndTheLogsFirstLines)
{
    kqShaderDevice device(gl, services, true);
    ASSERT_TRUE(device.initializeShaders());
    ASSERT_TRUE(kqReportCapture::texts().empty());
    // Made and deleted only to learn which handle the pool gives next. A failed creation returns
    // its record too, so all three failures below are reported under this same number.
    const int32_t next = device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr);
    device.deleteShader(next);
    const std::string shader = " shader " + std::to_string(next) + " does not compile: ";

    FakeGl::state().failCompile = true;
    FakeGl::state().infoLog = "ERROR: 0:3: 'vec5' : syntax error\nERROR: 1 compilation errors.\n";
    EXPECT_EQ(device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr), -1);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    // The line break between the two log lines becomes " / ", and the one at the end adds nothing.
    EXPECT_NE(kqReportCapture::texts()[0].find(
                  "pixel" + shader + "ERROR: 0:3: 'vec5' : syntax error / ERROR: 1 compilation errors."),
              std::string::npos);

    // A log longer than GL is asked for, and no log at all.
    FakeGl::state().infoLog = std::string(400, 'x');
    EXPECT_EQ(device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr), -1);
    ASSERT_EQ(kqReportCapture::texts().size(), 2u);
    EXPECT_NE(kqReportCapture::texts()[1].find("vertex" + shader + std::string(255, 'x')), std::string::npos);
    // An empty log gets a text of its own, so a report is never left with nothing after the colon.
    FakeGl::state().infoLog.clear();
    EXPECT_EQ(device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr), -1);
    ASSERT_EQ(kqReportCapture::texts().size(), 3u);
    EXPECT_NE(kqReportCapture::texts()[2].find("vertex" + shader + "(GL gave no log)"), std::string::npos);

    FakeGl::state().failCompile = false;
    // Both shaders compile with failures switched off again, so the next failure can only come
    // from linking.
    const int32_t v = device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr);
    const int32_t p = device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr);
    device.setVertexShader(v);
    device.setPixelShader(p);
    FakeGl::state().failLink = true;
    FakeGl::state().infoLog = "Varying v_uv is not written\n";
    // Linking waits until a draw needs the pair, so this is where the failure shows. The report
    // names both handles, since either shader may be the cause.
    EXPECT_FALSE(device.prepareProgramDraw());
    ASSERT_EQ(kqReportCapture::texts().size(), 4u);
    EXPECT_NE(kqReportCapture::texts()[3].find("vertex shader " + std::to_string(v) + " and pixel shader " +
                                               std::to_string(p) + " do not link"),
              std::string::npos);
    EXPECT_NE(kqReportCapture::texts()[3].find(": Varying v_uv is not written"), std::string::npos);
}

// The ES 1.1 path looked for "EntryPoint " with no bound: data without it, or ending right
// after it, was read past its end.
TEST_F(ShaderFixture, TheFixedFunctionEntryPointIsFoundWithinTheDataOnly)
{
    // The third argument false selects the fixed-function path. There the data is not compiled; it
    // only names an object that was registered with the device.
    kqShaderDevice device(gl, services, false);
    auto object = std::make_shared<kqOglDefaultShader>();
    device.registerFixedFunctionShader(object, "glow");
    // Two results are kept apart: whether a record is made, which needs the key in the data, and
    // whether an object is bound to it, which also needs a known name after the key.
    const struct
    {
        std::string data;
        bool created;
        bool bound;
    } cases[] = {
        {"//EntryPoint glow\nrest", true, true},
        {"//EntryPoint glow", true, true},      // the name runs to the end of the data
        {"//EntryPoint ", true, false},         // an empty name finds no object
        {"//EntryPoint", false, false},         // the key is cut short by the data's end
        {"no key here", false, false},
        {std::string("x\0EntryPoint glow", 17), false, false}, // text ends at its zero
        {"//EntryPoint " + std::string(40, 'g'), true, false}, // names stop at 32 characters
    };
    for (const auto& c : cases)
    {
        // Exactly the data's bytes, no terminating zero behind them.
        std::vector<char> exact(c.data.begin(), c.data.end());
        int32_t h = device.createPixelShaderFromData(exact.data(), exact.size(), nullptr);
        EXPECT_EQ(h != -1, c.created) << c.data;
        if (h != -1)
        {
            // An unknown name still yields a valid record, only without this object, so a handle
            // alone does not prove that anything will be applied.
            EXPECT_EQ(device.record(h)->_fixedFunctionShader.get() == object.get(), c.bound) << c.data;
            // Gives the record back, so each case starts with the same pool.
            device.deleteShader(h);
        }
    }
}

// On this path there are no uniforms to link. Each state entry's name is matched instead: first
// the known texture-stage names, fields of the bound object, and otherwise the general user kind.
// The result is kept in _baseRegister.
TEST_F(ShaderFixture, FixedFunctionParametersAreClassifiedByName)
{
    // A shader object with one float field. It shows the two calls the device makes: findField
    // once to classify a name, and setField later with the index it got back.
    struct Glow : kqOglShader
    {
        float _strength = 0;
        int32_t findField(const char* name, uint32_t* kind) const override
        {
            if (std::strcmp(name, "_strength") != 0)
                return -1;
            *kind = KQ_SHADERCONSTANT_USERFLOAT;
            // The index means something only to the object. The device keeps it in the entry's
            // _reserved and passes it to setField, so any number that setField knows will do.
            return 3;
        }
        void setField(int32_t index, const void* v, int32_t) override
        {
            if (index == 3)
                std::memcpy(&_strength, v, 4);
        }
    };
    kqShaderDevice device(gl, services, false);
    auto glow = std::make_shared<Glow>();
    device.registerFixedFunctionShader(glow, "glow");
    kqShaderStateList states{entry("vector1"), entry("alphascale0"), entry("_strength"), entry("other")};
    const char data[] = "//EntryPoint glow\n";
    // The size includes the array's zero here. That does no harm to the name, which ends at the
    // line break.
    int32_t h = device.createPixelShaderFromData(data, sizeof data, &states);
    ASSERT_NE(h, -1);
    const kqShaderStateList& s = device.record(h)->_stateList;
    EXPECT_EQ(s[0]._baseRegister, KQ_SHADERCONSTANT_VECTOR1);
    EXPECT_EQ(s[1]._baseRegister, KQ_SHADERCONSTANT_ALPHASCALE0);
    EXPECT_EQ(s[2]._baseRegister, KQ_SHADERCONSTANT_USERFLOAT);
    EXPECT_EQ(s[2]._reserved, 3u);
    EXPECT_EQ(s[3]._baseRegister, KQ_SHADERCONSTANT_USER);

    // A copy, since applying writes the sequence id into the entry it is given.
    kqShaderStateEntry e = s[2];
    const float value = 2.5f;
    // One value under sequence id 9. The field is set, the object becomes dirty so that the next
    // draw applies it, and the entry remembers the 9.
    device.applyFixedFunctionConstant(h, e, 261, &value, 1, 9);
    EXPECT_EQ(glow->_strength, 2.5f);
    EXPECT_TRUE(glow->_dirty);
    EXPECT_EQ(e._seqId, 9u);
    const int32_t wrongType = 1;
    glow->_strength = 0;
    // The type does not fit a float field, so nothing is copied. The entry keeps 9 and not 10, so
    // the value does not count as delivered.
    device.applyFixedFunctionConstant(h, e, 258, &wrongType, 1, 10);
    EXPECT_EQ(glow->_strength, 0.0f);
    EXPECT_EQ(e._seqId, 9u);
    // An array constant gives the entry's element; one past its count changes nothing.
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    kqShaderStateEntry v = s[0];
    v._elementIndex = 1;
    // The top bit marks an array in external storage and the rest is the count, 0x80000002 giving
    // 2. Element 1 starts at float 1 * 4, so 5, 6, 7, 8 go out, and "vector1" makes it stage 1.
    device.applyFixedFunctionConstant(h, v, 3, vectors, int32_t(0x80000002u), 11);
    ASSERT_EQ(services.env.size(), 1u);
    EXPECT_EQ(services.env[0], (std::vector<float>{1, KQ_TEXTURE_ENV_COLOR, 5, 6, 7, 8}));
    // With two elements, index 2 is the first one outside, so no further call is recorded.
    v._elementIndex = 2;
    device.applyFixedFunctionConstant(h, v, 3, vectors, int32_t(0x80000002u), 12);
    EXPECT_EQ(services.env.size(), 1u);
}

// Unlike the stage vectors above, a field of the array kind does not get one chosen element: the
// object receives the whole array with its count and limits it itself.
TEST_F(ShaderFixture, AVectorArrayFieldTakesTheWholeArrayUpToItsLength)
{
    struct Ramp : kqOglShader
    {
        float _stops[3][4] = {};
        int32_t findField(const char* name, uint32_t* kind) const override
        {
            if (std::strcmp(name, "_stops") != 0)
                return -1;
            *kind = KQ_SHADERCONSTANT_USERVEC4F_ARRAY;
            return 0;
        }
        void setField(int32_t index, const void* v, int32_t count) override
        {
            // A count above three is cut to the field's length, and zero or less copies nothing.
            // Each element is four floats, 16 bytes, so five elements become 3 * 16 = 48 bytes.
            if (index == 0 && count > 0)
                std::memcpy(_stops, v, size_t(count < 3 ? count : 3) * 16);
        }
    };
    kqShaderDevice device(gl, services, false);
    auto ramp = std::make_shared<Ramp>();
    device.registerFixedFunctionShader(ramp, "ramp");
    kqShaderStateList states{entry("_stops")};
    const char data[] = "//EntryPoint ramp\n";
    const int32_t h = device.createPixelShaderFromData(data, sizeof data, &states);
    ASSERT_NE(h, -1);
    kqShaderStateEntry e = device.record(h)->_stateList[0];
    float vectors[5][4];
    // Each float holds its own position in the array, so the checks below can tell where it came
    // from: [1][0] is 4 and [2][3] is 11.
    for (int i = 0; i < 20; ++i)
        vectors[i / 4][i % 4] = float(i);
    // An array of external storage (the count's top bit set), five elements into three.
    device.applyFixedFunctionConstant(h, e, 3, vectors, int32_t(0x80000005u), 4);
    EXPECT_EQ(ramp->_stops[1][0], 4.0f);
    EXPECT_EQ(ramp->_stops[2][3], 11.0f);
    EXPECT_TRUE(ramp->_dirty);
    EXPECT_EQ(e._seqId, 4u);
}

// The first draw of a pair links it and builds its two lists: inputs from the attributes, state
// entries from the uniforms. Entries that match no uniform are taken out.
TEST_F(ShaderFixture, LinkingBindsAttributesAndUniformsByName)
{
    kqShaderDevice device(gl, services, true);
    // The names mix upper and lower case on purpose: matching ignores case. The list also holds a
    // matrix attribute and a name with no known meaning, to show what becomes of them.
    const char vertex[] = "attribute vec4 kq_vertex_POSITION;\nattribute vec2 kq_vertex_texcoord1;\n"
                          "attribute vec4 kq_vertex_COLOR;\nattribute mat4 kq_vertex_weight;\n"
                          "attribute vec4 other;\nuniform mat4 kq_matrix_mvp;\nuniform vec4 kq_lights[4];\n";
    // The second uniform has GL's own prefix and no state entry; the merged list must not grow
    // because of it.
    const char pixel[] = "uniform sampler2D kq_texture_bind;\nuniform vec4 gl_Thing;\n";
    kqShaderStateList vs{entry("kq_matrix_mvp"), entry("kq_lights"), entry("kq_unused")};
    kqShaderStateList ps{entry("kq_texture_bind")};
    device.initializeShaders();
    int32_t v = device.createVertexShaderFromData(vertex, sizeof vertex - 1, &vs, nullptr);
    int32_t p = device.createPixelShaderFromData(pixel, sizeof pixel - 1, &ps);
    device.setVertexShader(v);
    device.setPixelShader(p);
    ASSERT_TRUE(device.prepareProgramDraw());
    ASSERT_NE(services.inputs, nullptr);
    const kqShaderInputList& in = *services.inputs;
    // One slot for each attribute, known or not, so the positions in the list still match the
    // program's attributes.
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[0]._componentType, 1);
    EXPECT_EQ(in[1]._componentType, 4);
    // The digit at the end of the name gives the index: texcoord1 becomes index 1, and vec2 gives
    // the size 2.
    EXPECT_EQ(in[1]._componentIndex, 1);
    EXPECT_EQ(in[1]._componentSize, 2);
    EXPECT_EQ(in[2]._componentType, 2);
    EXPECT_EQ(in[3]._componentType, 0); // a matrix attribute leaves its slot empty
    EXPECT_EQ(in[4]._componentType, 0);
    const kqShaderStateList& s = *services.vertexStates;
    // One pixel and three vertex entries make four, less kq_unused.
    ASSERT_EQ(s.size(), 3u); // pixel entries first; the unused one removed
    EXPECT_EQ(s[0]._parameterName, "kq_texture_bind");
    // A sampler is set as a single integer, so it is stored as one int element; the 4x4 matrix
    // below takes 16 floats.
    EXPECT_EQ(s[0]._reserved, uint32_t(GL_INT));
    EXPECT_EQ(s[0]._elementSize, 1u);
    EXPECT_EQ(s[1]._parameterName, "kq_matrix_mvp");
    EXPECT_EQ(s[1]._elementSize, 16u);
    EXPECT_EQ(s[2]._parameterName, "kq_lights");
    // The size of the GL array becomes the element count, so delivery can send all four vectors of
    // kq_lights at once.
    EXPECT_EQ(s[2]._elementCount, 4u);
    EXPECT_EQ(s[2]._baseRegister, 101u);
}

// After a link failure the draw went on with whatever program GL had current; it is now
// skipped, and the failure is reported once however many draws follow.
TEST_F(ShaderFixture, ADrawWhoseProgramFailedToLinkIsSkippedAndReportedOnce)
{
    kqShaderDevice device(gl, services, true);
    ASSERT_TRUE(device.initializeShaders());
    // The built-in pair links and draws first, so GL has a program in use that the failed pair
    // could wrongly draw with.
    ASSERT_TRUE(device.prepareProgramDraw());
    const int usesBefore = FakeGl::state().uses;
    int32_t v = device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr);
    int32_t p = device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr);
    device.setVertexShader(v);
    device.setPixelShader(p);
    FakeGl::state().failLink = true;
    const int uploadsBefore = services.uploads;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(device.prepareProgramDraw());
    EXPECT_EQ(FakeGl::state().uses, usesBefore);
    EXPECT_EQ(services.uploads, uploadsBefore);
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
    // One link for the built-in pair and one for the failed pair. The failure is remembered, so
    // the second and third draws do not link again.
    EXPECT_EQ(FakeGl::state().links, 2);
}

// With no shader set, each draw chooses a built-in pair from the two service flags, so the choice
// can change between draws without a call to the device.
TEST_F(ShaderFixture, TheBuiltInProgramFollowsTexturingAndVertexColour)
{
    kqShaderDevice device(gl, services, true);
    ASSERT_TRUE(device.initializeShaders());
    // Initialising hands over the texture stages for the samplers once, before any draw.
    EXPECT_EQ(services.bindStages, (std::vector<int32_t>{0, 1}));
    const struct
    {
        bool texturing, colour;
        int32_t which;
    } cases[] = {{false, false, KQ_DEFAULT_SHADER_WHITE},
                 {false, true, KQ_DEFAULT_SHADER_COLOR},
                 {true, false, KQ_DEFAULT_SHADER_TEXTURE},
                 {true, true, KQ_DEFAULT_SHADER_COLORTEXTURE}};
    for (const auto& c : cases)
    {
        services.texturing = c.texturing, services.vertexColor = c.colour;
        ASSERT_TRUE(device.prepareProgramDraw());
        const uint32_t program = FakeGl::state().current;
        // Shaders are attached with the vertex shader first. Comparing their GL names shows which
        // pair was really linked, whatever the handles say.
        const auto& attached = FakeGl::state().attached[program];
        ASSERT_EQ(attached.size(), 2u);
        EXPECT_EQ(attached[0], device.record(device._defaultVertexShaderHandles[c.which])->_glShader);
        EXPECT_EQ(attached[1], device.record(device._defaultPixelShaderHandles[c.which])->_glShader);
    }
    // WHITE reads its colour from the colour constant.
    services.texturing = services.vertexColor = false;
    device.prepareProgramDraw();
    ASSERT_EQ(services.pixelStates->size(), 2u);
    EXPECT_EQ((*services.pixelStates)[0]._parameterName, "kq_color_value");
}

// Making a program current is skipped when the device knows it already is. That knowledge ends
// with the scene, since other code may use GL between frames.
TEST_F(ShaderFixture, TheProgramIsMadeCurrentOnlyWhenItChangesOrAFrameBegins)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    device.prepareProgramDraw();
    device.prepareProgramDraw();
    EXPECT_EQ(FakeGl::state().uses, 1);
    // Makes the device forget its current program, so the same pair is made current once more.
    device.endScene();
    device.prepareProgramDraw();
    EXPECT_EQ(FakeGl::state().uses, 2);
}

// The program cache holds 32 pairs, so one more pair than that forces a choice of what to drop.
TEST_F(ShaderFixture, TheThirtyThirdPairEvictsTheLeastRecentlyUsedProgram)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    std::vector<int32_t> pixels;
    int32_t v = device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr);
    for (int i = 0; i < 33; ++i)
        pixels.push_back(device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr));
    device.setVertexShader(v);
    for (int i = 0; i < 32; ++i)
    {
        device.setPixelShader(pixels[size_t(i)]);
        ASSERT_TRUE(device.prepareProgramDraw());
    }
    EXPECT_EQ(FakeGl::state().links, 32);
    device.setPixelShader(pixels[0]); // refreshes the first pair: the second is now oldest
    // A hit in the cache: it links nothing, which is why the count goes from 32 to 33 and not to
    // 34.
    device.prepareProgramDraw();
    device.setPixelShader(pixels[32]);
    device.prepareProgramDraw();
    EXPECT_EQ(FakeGl::state().links, 33);
    int found = 0;
    for (const kqOglShaderCacheItem& item : device._shaderCache)
    {
        // The second pair's place was taken over by the new pair. Had a hit not counted as a use,
        // pixels[0] would have gone instead.
        EXPECT_NE(item._pixelShader, pixels[1]);
        // Adds 1 for a match, so the total also shows that the new pair is stored only once.
        found += item._pixelShader == pixels[32];
    }
    EXPECT_EQ(found, 1);
}

// Variant patterns and element indices were used unchecked; out of range they now select the
// default shader, reported once per variant.
TEST_F(ShaderFixture, AVariantOutsideItsListsSelectsTheDefaultShader)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    int32_t a = services.add("kq_a", {0, 1});
    int32_t b = services.add("kq_b", {1});
    int32_t v0 = device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr);
    int32_t v1 = device.createVertexShaderFromData(kVertex, sizeof kVertex - 1, nullptr, nullptr);
    auto variant = std::make_shared<kqShaderVariant>();
    // A variant picks one element from each constant and makes a bit of the pattern from it.
    // Element 1 of kq_a and element 0 of kq_b are both 1, so both bits are set and the pattern is
    // 3, the fourth handle.
    variant->_shaderConstantIndices = {a, b};
    variant->_elementIndices = {1, 0};
    variant->_shaderHandles = {v0, v1, v0, v1}; // pattern 0b11 = 3
    // Resolving only answers a handle. The current shader changes when a draw is prepared, as the
    // lines below show.
    EXPECT_EQ(device.resolveVariant(*variant), v1);
    device.setVertexShaderVariant(variant);
    ASSERT_TRUE(device.prepareProgramDraw());
    EXPECT_EQ(device._currentVertexShaderHandle, v1);

    // Every way a variant's lists can fail to fit each other or the constants. The last one has a
    // negative element, which is what attributes use for a missing index.
    const struct
    {
        std::vector<int32_t> constants, elements, handles;
    } bad[] = {
        {{a, b}, {1, 0}, {v0, v1}},      // pattern 3 past two handles
        {{a, b}, {2, 0}, {v0, v1, v0, v1}}, // element 2 of a two-element constant
        {{a, 99}, {0, 0}, {v0, v1, v0, v1}}, // no such constant
        {{a, b}, {0}, {v0, v1, v0, v1}},  // lists of different lengths
        {{a}, {-1}, {v0, v1}},
    };
    for (const auto& c : bad)
    {
        kqReportCapture::texts().clear();
        auto v = std::make_shared<kqShaderVariant>();
        v->_shaderConstantIndices = c.constants, v->_elementIndices = c.elements, v->_shaderHandles = c.handles;
        device.setVertexShaderVariant(v);
        device.prepareProgramDraw();
        // A second draw with the same variant must fall back again without a second report.
        device.prepareProgramDraw();
        EXPECT_EQ(device._currentVertexShaderHandle, device._defaultVertexShaderHandle);
        EXPECT_TRUE(device._vertexShaderIsDefault);
        EXPECT_EQ(kqReportCapture::texts().size(), 1u);
    }
}

TEST_F(ShaderFixture, AFixedFunctionSwitchIsCompleteWhenItsStateListIsHandedOver)
{
    // The device's delivery reads the current handles as the list arrives.
    struct Watching : Testing::Services
    {
        const kqShaderDevice* device = nullptr;
        // -2 is neither a handle nor the -1 for no shader, so it shows that no call has been noted
        // yet.
        int32_t seen = -2;
        void setPixelStateList(const kqShaderStateList* l) override
        {
            Services::setPixelStateList(l);
            seen = device ? device->_currentPixelShaderHandle : -2;
        }
    } watching;
    kqShaderDevice device(gl, watching, false);
    ASSERT_TRUE(device.initializeShaders());
    // Set after initialising, so the lists handed over while the defaults are being made are not
    // noted.
    watching.device = &device;
    const char data[] = "//EntryPoint bump\n";
    const int32_t bump = device.createPixelShaderFromData(data, sizeof data, nullptr);
    ASSERT_NE(bump, -1);
    device.setPixelShader(bump);
    EXPECT_EQ(watching.seen, bump);
    // -1 asks for the default. What is seen must already be the default's real handle, not the -1
    // that was passed in.
    device.setPixelShader(-1);
    EXPECT_EQ(watching.seen, device._defaultPixelShaderHandle);
}

// Deleting a shader has to clear each place that still refers to it: the current handle, the
// default handle, the lists held by the services, and the programs linked with it.
TEST_F(ShaderFixture, DeletingTheCurrentDefaultPixelShaderLeavesNoneSelected)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    services.vertexColor = true; // the built-in choice is then the default pair, COLOR
    device.prepareProgramDraw();
    const int32_t p = device._defaultPixelShaderHandle;
    ASSERT_EQ(device._currentPixelShaderHandle, p);
    device.deleteShader(p);
    EXPECT_EQ(device._currentPixelShaderHandle, -1);
    EXPECT_EQ(device._defaultPixelShaderHandle, -1);
    // The lists belonged to the program that is deleted, so the pointers would be left hanging if
    // they were not cleared.
    EXPECT_EQ(services.vertexStates, nullptr); // the helper's lists were cleared
    EXPECT_EQ(device.record(p), nullptr);
    // Only one pair was drawn, so only one program contained this shader.
    EXPECT_EQ(FakeGl::state().deletedPrograms.size(), 1u);
}

TEST_F(ShaderFixture, TheFixedFunctionPathBuildsItsObjectsAndAppliesThemWhenDirty)
{
    kqShaderDevice device(gl, services, false);
    ASSERT_TRUE(device.initializeShaders());
    EXPECT_EQ(device._fixedFunctionShaders.size(), 2u);
    // Initialising already selects a default pixel shader on this path, so the first draw has an
    // object to apply.
    ASSERT_NE(device._currentPixelShaderHandle, -1);
    device.applyFixedFunctionShaders();
    ASSERT_EQ(services.env.size(), 1u);
    // The default object is dirty when made, so the first call applies it: one setting on stage 0.
    // Applying ends the dirty state, and the second call sends nothing.
    EXPECT_EQ(services.env[0], (std::vector<float>{0, KQ_TEXTURE_ENV_MODE, KQ_MODULATE}));
    device.applyFixedFunctionShaders();
    EXPECT_EQ(services.env.size(), 1u);
}

// On this path applyFixedFunctionShaders is the draw's preparation, so it has to bring the
// constants up to date itself, once for each draw. Without that, objects would be applied with old
// values.
TEST_F(ShaderFixture, AFixedFunctionDrawDeliversTheChangedConstantsFirst)
{
    kqShaderDevice device(gl, services, false);
    ASSERT_TRUE(device.initializeShaders());
    const int before = services.uploads;
    device.applyFixedFunctionShaders();
    EXPECT_EQ(services.uploads, before + 1);
}

TEST_F(ShaderFixture, ANewRecordWhenThePoolIsFullIsRefused)
{
    // The last argument limits the pool to one record. The built-in shaders are not made here, as
    // they need records too.
    kqShaderDevice device(gl, services, true, 1);
    EXPECT_NE(device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr), -1);
    // The caller gets the same -1 as for a failed compile; only the report tells that the pool was
    // full.
    EXPECT_EQ(device.createPixelShaderFromData(kPixel, sizeof kPixel - 1, nullptr), -1);
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
}
