// The shader libraries the build writes into the sample data folder, loaded by the shader
// manager on the render system's device: nothing reported, every buffer reachable by its
// handle, every shader compiled and each program's pair linked (the post chain's among them,
// its materials found); on ES 1.1 the fixed-function variants, whose pixel shaders are the
// registered looks.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/ShaderManager.h"
#include "game/presentation/PostProcessing.h"
#include "tools/content/Shaders.h"
#include "game/play/tests/support_data_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// Checks the shader manager from outside against a live GL device: the handles it fills, the
// programs it finds by name and the reports it makes. Each test brings the render system up, loads
// the libraries through load() in an inner scope, makes its lookups, unloads, and shuts the
// graphics down last. The fixture swaps the game log sink for the length of a test, so reports
// collect in errors, which a test either expects to be empty or searches for a file path.
// recordOf() goes from a library and shader name to the device's record, and links() uses it to
// link a pair directly in GL.
class ShaderLibrariesGl : public Game::Test::DataRenderSystemTest
{
protected:
    void SetUp() override
    {
        DataRenderSystemTest::SetUp();
        // Swapped in after the base's SetUp, so what the base reports while setting up does not
        // count against the test.
        _oldSink = setGameLogSink([this](const std::string& line) { errors.push_back(line); });
    }
    void TearDown() override
    {
        // The sink's lambda holds this fixture, so the old sink goes back before anything of the
        // fixture is torn down; reports from the base's TearDown go there again.
        setGameLogSink(_oldSink);
        DataRenderSystemTest::TearDown();
    }

    // The device shader of "<library>.<name>", or null.
    const Gfx::Shaders::kqShaderRecord* recordOf(GameRenderSystem& r, const char* library, const char* name)
    {
        Core::kqObject* o = Core::kqObjectHandleManager::getCurrent()
                                ->lookupHandle(Core::kqHandleName(Core::kqName(library), Core::kqName(name)))
                                .getObject();
        // A handle name can lead to any kind of object, so the type is tested before the cast; an
        // object of another class ends as null, just as a missing one does.
        auto* buffer = o && o->isOfType(Gfx::kqShaderBuffer::getClassMetaSafe()) ? static_cast<Gfx::kqShaderBuffer*>(o)
                                                                                 : nullptr;
        // A negative handle counts as a buffer without a device shader and must not reach record()
        // as an index.
        if (!buffer || buffer->_shaderHandle < 0)
            return nullptr;
        auto* device = static_cast<Gfx::kqOglVisualContext*>(r.getVisualContext());
        return device->getShaderDevice() ? device->getShaderDevice()->record(buffer->_shaderHandle) : nullptr;
    }
    // Whether the two shaders of "<library>.<vertex>" and "<library>.<pixel>" compiled and link
    // (the context held); the link log in *log.
    bool links(GameRenderSystem& r, const char* library, const char* vertexName, const char* pixelName, std::string* log)
    {
        const Gfx::Shaders::kqShaderRecord* vertex = recordOf(r, library, vertexName);
        const Gfx::Shaders::kqShaderRecord* pixel = recordOf(r, library, pixelName);
        // Zero is GL's name for no shader object. The comma expression fills the log and still
        // returns false, so the caller has a text to print.
        if (!vertex || !vertex->_glShader || !pixel || !pixel->_glShader)
            return *log = "a shader did not compile", false;
        // A throwaway program, separate from whatever the manager made, so the answer depends on
        // the two shader objects alone.
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex->_glShader);
        glAttachShader(program, pixel->_glShader);
        glLinkProgram(program);
        // Starts at 0 so that a status query which writes nothing counts as not linked.
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // GL cuts a longer log to fit and ends it with a zero. The log belongs to the program, so
        // it has to be copied before the program is deleted.
        char text[512] = {};
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        *log = text;
        // Deleting the program detaches both shaders but leaves them alive for the device's
        // records, so the same shader can be linked again with another partner.
        glDeleteProgram(program);
        return linked != 0;
    }
    void load(GameRenderSystem& r, ShaderManager& shaders)
    {
        // The bracket lends the manager the context only between acquire and release, with null
        // when it can't be acquired. It must be set before loadLibraries(), and since both lambdas
        // hold r by reference, the render system has to outlive the manager.
        shaders.setContextBracket([&r]() { return r.acquireContext() ? r.getVisualContext() : nullptr; },
                                  [&r]() { r.releaseContext(); });
        shaders.loadLibraries();
    }

    std::vector<std::string> errors;

private:
    GameLogSink _oldSink;
};

TEST_F(ShaderLibrariesGl, TheBuiltLibrariesLoadCompileAndLink)
{
    if (!haveData())
        GTEST_SKIP() << "no sample data folder at " << _data;
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    {
        // The inner scope ends the manager's life while the device is still up; shutdownGraphics()
        // comes after it.
        ShaderManager shaders;
        load(r, shaders);
        for (const std::string& e : errors)
            ADD_FAILURE() << e;
        // The whole list is compared, so a further file, such as a fixed-function variant loaded
        // on this device, fails the test too.
        EXPECT_EQ(shaders.getLoadedFiles(), (std::vector<std::string>{"ShaderLibrary/Avatar.kqz", "ShaderLibrary/Slide.kqz",
                                                                      "ShaderLibrary/Venue.kqz"}));
        // links() calls GL directly and takes no context itself, so the test holds it from here
        // until the post chain is shut down.
        ASSERT_TRUE(r.acquireContext());
        for (const Content::ShaderLibrarySource& library : Content::shaderLibrarySources())
        {
            // The fixed-function sources are for the other kind of device, and the next test
            // covers them.
            if (library.fixedFunction)
                continue;
            for (const Content::ShaderProgramSource& p : library.programs)
            {
                SCOPED_TRACE(std::string(library.library) + "." + p.name);
                // An index from 0 up means found; the missing-shader test below shows -1 for a
                // program that was not made.
                EXPECT_GE(shaders.findProgram(std::string(library.library) + "." + p.name), 0);
                std::string log;
                EXPECT_TRUE(links(r, library.library, p.vertex, p.pixel, &log)) << log;
            }
        }
        // Among them the dynamic lightmap's and the post chain's, whose materials file binds the
        // three materials the chain goes live with.
        for (const char* program : {"Avatar.lightmap", "Venue.downsample", "Venue.blur", "Venue.compose"})
            EXPECT_GE(shaders.findProgram(program), 0) << program;
        PostProcessing post;
        PostProcessingSettings settings;
        settings.postEffectsEnable = true;
        settings.bloomEnable = true;
        // Asserted, because the answer of materialsBound() says something only after a setup that
        // worked.
        ASSERT_TRUE(post.setup(r.getVisualContext(), settings));
        EXPECT_TRUE(post.materialsBound()) << "\"" << PostProcessing::kMaterialFile << "\" binds not all three";
        post.shutdown();
        // The list was not cleared after the load, so this pass also catches what the linking and
        // the post chain reported.
        for (const std::string& e : errors)
            ADD_FAILURE() << e;
        r.releaseContext();
        shaders.unloadLibraries();
    }
    r.shutdownGraphics();
}

TEST_F(ShaderLibrariesGl, AFixedFunctionDeviceLoadsTheVariantsWithTheRegisteredLooks)
{
    if (!haveData())
        GTEST_SKIP() << "no sample data folder at " << _data;
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    // The flag has to be set before the graphics start, where the device is chosen. It is put back
    // before the assertion that may leave the test, since the registry is shared and a later test
    // in this process would otherwise get the ES 1.1 device.
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", true);
    GameRenderSystem& r = render();
    const bool up = r.initialiseGraphics();
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", false);
    ASSERT_TRUE(up);
    ASSERT_TRUE(r.hasFixedFunction());
    {
        ShaderManager shaders;
        load(r, shaders);
        for (const std::string& e : errors)
            ADD_FAILURE() << e;
        EXPECT_EQ(shaders.getLoadedFiles(),
                  (std::vector<std::string>{"ShaderLibrary/Avatar_fixedFunction.kqz", "ShaderLibrary/Slide_fixedFunction.kqz",
                                            "ShaderLibrary/Venue_fixedFunction.kqz"}));
        // The files carry the _fixedFunction suffix but the program names don't:
        // Avatar_fixedFunction.kqz still answers to "Avatar.avatar", so callers use one name on
        // both kinds of device.
        EXPECT_GE(shaders.findProgram("Avatar.avatar"), 0);
        EXPECT_GE(shaders.findProgram("Venue.venue"), 0);
        for (auto [library, name] : {std::pair{"Avatar", "avatarPS"}, std::pair{"Venue", "venuePS"}})
        {
            const Gfx::Shaders::kqShaderRecord* look = recordOf(r, library, name);
            EXPECT_NE(look, nullptr) << library << "." << name << " is no fixed-function look";
        }
        shaders.unloadLibraries();
    }
    r.shutdownGraphics();
}

// A program whose shader buffer is missing is reported, naming the library and the program,
// and is not found by name, as is a program holding no shader.
TEST_F(ShaderLibrariesGl, AProgramWhoseShaderIsMissingIsReportedAndNotFound)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    Core::kqObjectDirectory* file = Core::kqObjectDirectory::instantiateFromPool();
    {
        // "broken": its vertex shader names a buffer no library holds; "empty": no shader.
        auto* broken = kqShaderProgramInfo::instantiateFromPool();
        auto* vertex = Attrs::kqPlatformVertexShaderAttr::instantiateFromPool();
        // A handle can be made from names alone, so this one is valid as a value but leads to no
        // buffer.
        vertex->_shaderBufferHandle = Core::kqObjectHandleManager::getCurrent()->getHandle(
            Core::kqHandleName(Core::kqName("Avatar"), Core::kqName("noSuchVS")));
        broken->_vertexShader = vertex;
        file->appendNamedObject(broken, Core::kqName("broken"));
        // The directory keeps the object from here on, so the local reference is given up.
        broken->release();
        auto* empty = kqShaderProgramInfo::instantiateFromPool();
        file->appendNamedObject(empty, Core::kqName("empty"));
        empty->release();
    }
    {
        ShaderManager shaders;
        // Replaces the file access before the load, so this test needs no data folder: one path
        // yields the directory made above and every other path yields null.
        shaders.setFileAccess(
            [file](const std::string& path) -> Core::kqObjectDirectory*
            {
                if (path != "ShaderLibrary/Avatar.kqz")
                    return nullptr;
                // The manager gets a reference of its own, which keeps the test's reference good
                // until the release at the end.
                file->addRef();
                return file;
            },
            [](const std::string&) {});
        load(r, shaders);
        EXPECT_EQ(shaders.findProgram("Avatar.broken"), -1);
        EXPECT_EQ(shaders.findProgram("Avatar.empty"), -1);
        int named = 0;
        // A report counts only when it has both the file's path and one of the two program names,
        // so reports about the libraries answered with null don't disturb the count.
        for (const std::string& e : errors)
            if (e.find("ShaderLibrary/Avatar.kqz") != std::string::npos &&
                (e.find("Avatar.broken") != std::string::npos || e.find("Avatar.empty") != std::string::npos))
                ++named;
        EXPECT_EQ(named, 2) << "each unmade program reported by library and name";
        shaders.unloadLibraries();
    }
    file->release();
    r.shutdownGraphics();
}

// Library files from the data folder that are cut short or name a class this build does not
// have: each is reported by its path and skipped, the sound ones still load, nothing crashes.
TEST_F(ShaderLibrariesGl, AShortFileOrAnUnknownClassIsReportedAndSkipped)
{
    if (!haveData())
        GTEST_SKIP() << "no sample data folder at " << _data;
    const std::filesystem::path from = std::filesystem::path(_data) / "Data" / "ShaderLibrary";
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gl_shader_libraries_" + std::to_string(::getpid()));
    const std::filesystem::path to = folder / "Data" / "ShaderLibrary";
    std::filesystem::create_directories(to);
    auto read = [](const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto write = [](const std::filesystem::path& p, const std::string& bytes)
    { std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size())); };
    std::string avatar = read(from / "Avatar.kqz");
    const std::string venue = read(from / "Venue.kqz");
    ASSERT_FALSE(avatar.empty());
    const size_t at = avatar.find("kqShaderProgramInfo");
    ASSERT_NE(at, std::string::npos);
    // One letter is replaced by one letter, so the file keeps its size and every offset in it, and
    // only the class name is wrong.
    avatar[at + 2] = 'Q'; // "kqQhaderProgramInfo": a class no build registers
    write(to / "Avatar.kqz", avatar);
    write(to / "Slide.kqz", read(from / "Slide.kqz"));
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    // Nothing at all, a few bytes, half, and all but the last byte: a file of 1000 bytes would be
    // cut to 0, 7, 500 and 999.
    for (const size_t cut : {size_t(0), size_t(7), venue.size() / 2, venue.size() - 1})
    {
        SCOPED_TRACE("Venue.kqz cut to " + std::to_string(cut) + " bytes");
        write(to / "Venue.kqz", venue.substr(0, cut));
        // Each cut gets a fresh file system over the temporary folder. The old one is shut down
        // and its context destroyed before the folder is set, and init() comes last.
        FileSystem::getInstance().shutdown();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(folder.string().c_str());
        FileSystem::getInstance().init();
        // Without this, the reports of an earlier cut would satisfy the check for a later one.
        errors.clear();
        {
            ShaderManager shaders;
            load(r, shaders);
            EXPECT_EQ(shaders.getLoadedFiles(), std::vector<std::string>{"ShaderLibrary/Slide.kqz"});
            EXPECT_GE(shaders.findProgram("Slide.slide"), 0);
            bool avatarNamed = false, venueNamed = false;
            for (const std::string& e : errors)
                avatarNamed |= e.find("ShaderLibrary/Avatar.kqz") != std::string::npos,
                    venueNamed |= e.find("ShaderLibrary/Venue.kqz") != std::string::npos;
            EXPECT_TRUE(avatarNamed && venueNamed);
            shaders.unloadLibraries();
        }
    }
    r.shutdownGraphics();
    std::error_code ignored;
    // The error_code overload doesn't throw, so a folder that can't be removed doesn't fail the
    // test.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
