// The shader manager over libraries made in memory: buffer handles by library and name, the
// fixed-function file names, a library that does not load, programs found by name, and the
// handles gone after the unload.
#include <gtest/gtest.h>

#include <map>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ShaderManager.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// Runs a ShaderManager with its file access replaced by a map from path to directory, noting each
// path asked for, each path unloaded and each log line. A test fills the map with library, calls
// loadLibraries and then looks at the handles and program numbers.
class ShaderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Core comes up before the two registrations that build on it, and TearDown takes it
        // down last.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        _oldSink = setGameLogSink([this](const std::string& line) { errors.push_back(line); });
        shaders.setFileAccess(
            [this](const std::string& path) -> Core::kqObjectDirectory*
            {
                asked.push_back(path);
                auto found = files.find(path);
                if (found == files.end())
                    return nullptr;
                // The map keeps its own reference and the caller gets another, so the manager can
                // let go of its directory on unload while the map's entry stays valid until
                // TearDown.
                found->second->addRef();
                return found->second;
            },
            [this](const std::string& path) { unloaded.push_back(path); });
    }
    // Unloading comes first, while the map, the lists the callbacks write to and the Core's handle
    // table are all still there. The map's references are released after that, and the Core goes
    // when no pooled object of the test is held here any longer.
    void TearDown() override
    {
        shaders.unloadLibraries();
        for (auto& f : files)
            f.second->release();
        files.clear();
        setGameLogSink(_oldSink);
        Core::kqCoreUnregister();
    }
    // A library file holding a buffer description and a program description.
    Gfx::kqShaderBuffer* library(const std::string& path, const char* bufferName, const char* programName)
    {
        Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
        auto* info = kqShaderBufferInfo::instantiateFromPool();
        info->_shaderBuffer = Gfx::kqShaderBuffer::instantiateFromPool();
        directory->appendNamedObject(info, Core::kqName(bufferName));
        auto* program = kqShaderProgramInfo::instantiateFromPool();
        directory->appendNamedObject(program, Core::kqName(programName));
        Gfx::kqShaderBuffer* buffer = info->_shaderBuffer;
        info->release();
        program->release();
        files[path] = directory;
        return buffer;
    }
    // Resolves a handle by library and object name as the game's data would, without asking the
    // manager. The result is null when nothing is registered under that pair.
    static Core::kqObject* lookUp(const char* library, const char* name)
    {
        return Core::kqObjectHandleManager::getCurrent()
            ->lookupHandle(Core::kqHandleName(Core::kqName(library), Core::kqName(name)))
            .getObject();
    }

    ShaderManager shaders;
    std::map<std::string, Core::kqObjectDirectory*> files;
    std::vector<std::string> asked, unloaded, errors;

private:
    GameLogSink _oldSink;
};

} // namespace

// The three libraries are asked for in a fixed order. Slide is not in the map, so the loader
// returns null, one error is logged and loading goes on with Venue. The skipped library takes no
// program number: Avatar's program is 0 and Venue's is 1.
TEST_F(ShaderManagerTest, BuffersAreReachableByLibraryAndNameAndALibraryThatDoesNotLoadIsSkipped)
{
    Gfx::kqShaderBuffer* skin = library("ShaderLibrary/Avatar.kqz", "Skin", "skinned");
    Gfx::kqShaderBuffer* lit = library("ShaderLibrary/Venue.kqz", "Lit", "lit");
    shaders.loadLibraries();
    EXPECT_EQ(asked, (std::vector<std::string>{"ShaderLibrary/Avatar.kqz", "ShaderLibrary/Slide.kqz",
                                               "ShaderLibrary/Venue.kqz"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ShaderLibrary/Slide.kqz"), std::string::npos);
    EXPECT_EQ(lookUp("Avatar", "Skin"), skin);
    EXPECT_EQ(lookUp("Venue", "Lit"), lit);
    EXPECT_EQ(shaders.getHandles().size(), 2u);
    EXPECT_EQ(shaders.findProgram("Avatar.skinned"), 0);
    EXPECT_EQ(shaders.findProgram("Venue.lit"), 1);
    EXPECT_EQ(shaders.findProgram("Slide.lit"), -1);

    shaders.unloadLibraries();
    EXPECT_EQ(lookUp("Avatar", "Skin"), nullptr);
    // Slide was not loaded, so no unload is reported for it.
    EXPECT_EQ(unloaded, (std::vector<std::string>{"ShaderLibrary/Avatar.kqz", "ShaderLibrary/Venue.kqz"}));
    EXPECT_EQ(shaders.findProgram("Venue.lit"), -1);
}

// The suffix belongs to the file name alone. The handle is still found under "Venue", so data that
// names a library works on both kinds of device.
TEST_F(ShaderManagerTest, ADeviceWithoutShadersLoadsTheFixedFunctionVariants)
{
    library("ShaderLibrary/Venue_fixedFunction.kqz", "Lit", "lit");
    shaders.setFixedFunction(true);
    shaders.loadLibraries();
    EXPECT_EQ(asked.back(), "ShaderLibrary/Venue_fixedFunction.kqz");
    EXPECT_EQ(asked.front(), "ShaderLibrary/Avatar_fixedFunction.kqz");
    EXPECT_NE(lookUp("Venue", "Lit"), nullptr);
}

TEST_F(ShaderManagerTest, TheProgramsSmallDeviceFlagLoadsTheFixedFunctionVariants)
{
    library("ShaderLibrary/Venue_fixedFunction.kqz", "Lit", "lit");
    // The flag is global and is read during loadLibraries. It is cleared straight afterwards so
    // that later tests load the ordinary files.
    gameFlags().fixedFunctionShaders.store(true);
    shaders.loadLibraries();
    gameFlags().fixedFunctionShaders.store(false);
    EXPECT_EQ(asked.back(), "ShaderLibrary/Venue_fixedFunction.kqz");
    EXPECT_NE(lookUp("Venue", "Lit"), nullptr);
}

// The manager asks for the graphics context once in this load with its single library. A null
// answer means no context was taken, so the release callback must not run. The program is still
// listed under its number, 0, although nothing was made on a device.
TEST_F(ShaderManagerTest, ProgramsAreMadeOnlyWithTheContextHeld)
{
    library("ShaderLibrary/Avatar.kqz", "Skin", "skinned");
    int acquired = 0, released = 0;
    shaders.setContextBracket(
        [&]() -> Gfx::kqVisualContext*
        {
            ++acquired;
            return nullptr; // no device here: nothing is made, nothing released
        },
        [&]() { ++released; });
    shaders.loadLibraries();
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(shaders.findProgram("Avatar.skinned"), 0);
}
