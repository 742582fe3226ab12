/*
 * Checks how a model name chooses the device class. detectLowEndDevice writes its result to three
 * process-wide places, the memory system, the game flags and the statistics upload, and the tests
 * read it back from there. A reset object restores all three after each use.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/progress/StatisticsUpload.h"
#include "interface/shell/GameThreadHost.h"

using namespace Vyx::Shell;
namespace Game = Vyx::Game;

namespace {

// Puts the device class back as a fresh program has it.
struct DeviceClassReset
{
    ~DeviceClassReset()
    {
        Game::MemorySystem::getInstance().setHighEnd(true);
        Game::gameFlags().fixedFunctionShaders.store(false);
        Game::Progress::StatsUpload::recordDeviceModel(nullptr);
    }
};

} // namespace

// Names match whole: a trailing space or a lower-case "iphone1,1" falls to code 7 and the large
// class. Having a code of its own does not make a model small, as "iPod1,1" with code 4 shows.
TEST(DetectLowEndDevice, OnlyTheThreeSmallModelsTakeTheSmallPoolsAndFixedFunctionShaders)
{
    struct Case
    {
        const char* model;
        bool small;
        int32_t modelCode;
    };
    const Case cases[] = {
        {"iPhone1,1", true, 1}, {"iPhone1,2", true, 2}, {"iPod2,1", true, 5},
        {"iPhone2,1", false, 3}, {"iPod1,1", false, 4},  {"iPod3,1", false, 6},
        {"x86_64", false, 7},    {"aarch64", false, 7},  {"", false, 7},
        {"iPhone1,1 ", false, 7}, {"iphone1,1", false, 7},
    };
    for (const Case& c : cases)
    {
        // Lives for one case, so a small model's settings cannot carry over into the next.
        DeviceClassReset reset;
        detectLowEndDevice(c.model);
        EXPECT_EQ(Game::MemorySystem::getInstance().isHighEnd(), !c.small) << c.model;
        EXPECT_EQ(Game::gameFlags().fixedFunctionShaders.load(), c.small) << c.model;
        EXPECT_EQ(Game::Progress::StatsUpload::programDeviceModel(), c.modelCode) << c.model;
        EXPECT_EQ(Game::Progress::StatsUpload().deviceModel(), c.modelCode) << c.model;
    }
}

// Expects the machine running the test not to be one of the three small models.
TEST(DetectLowEndDevice, TheModelIsUnamesMachine)
{
    const std::string model = hardwareModel();
    EXPECT_FALSE(model.empty());
    DeviceClassReset reset;
    detectLowEndDevice(model);
    EXPECT_TRUE(Game::MemorySystem::getInstance().isHighEnd());
    EXPECT_FALSE(Game::gameFlags().fixedFunctionShaders.load());
}
