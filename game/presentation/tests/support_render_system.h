#pragma once
// The render system's test fixture: the engine's graphics, attribute and scene-graph classes
// and the game's registered over a fresh Core, reports recorded; startUp() brings a render
// system up on the surfaceless EGL display (320 x 480, ES 2) or skips the test with one line.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/SystemData.h"
#include "game/presentation/RenderSystem.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Game::Test
{

class RenderSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        registerGameClasses();
        _oldOutput = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&RenderSystemTest::record);
        clearReports();
    }
    void TearDown() override
    {
        _render.reset();
        resetGameServices();
        Core::kqReportHandler::setOutputFunction(_oldOutput);
        Core::kqCoreUnregister();
    }

    // A render system made (not started).
    GameRenderSystem& render()
    {
        if (!_render)
            _render = std::make_unique<GameRenderSystem>();
        return *_render;
    }
    void dropRender() { _render.reset(); }
    Data::SystemData& systemData() { return *Data::SystemDataManager::get()->getData(); }

    static std::vector<std::string> reports()
    {
        std::lock_guard<std::mutex> hold(lock());
        return store();
    }
    static void clearReports()
    {
        std::lock_guard<std::mutex> hold(lock());
        store().clear();
    }
    static bool reported(const char* part)
    {
        for (const std::string& r : reports())
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& store()
    {
        static std::vector<std::string> r;
        return r;
    }
    static int record(int, const char* text)
    {
        std::lock_guard<std::mutex> hold(lock());
        store().emplace_back(text ? text : "");
        return 0;
    }
    std::unique_ptr<GameRenderSystem> _render;
    Core::kqReportHandler::OutputFunction _oldOutput = nullptr;
};

} // namespace Vyx::Game::Test

// Starts the render system on the surfaceless display, or skips the test when there is none.
#define VQ_START_RENDER_SYSTEM()                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (!::vxg::displayAvailable())                                                                      \
            GTEST_SKIP() << "no surfaceless EGL display here";                                               \
        ASSERT_TRUE(render().initialiseGraphics()) << "the render system did not start";                    \
    } while (0)
