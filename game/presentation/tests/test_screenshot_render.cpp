// A screenshot request that reaches a render system whose graphics are not up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameServices.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/Screenshot.h"
#include "game/presentation/tests/support_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

class ScreenshotRenderTest : public Test::RenderSystemTest
{
};

// The photo screen waits for "ScreenShotCaptured": it is posted whether or not anything
// takes the request, and a render system that is not up draws nothing for it.
TEST_F(ScreenshotRenderTest, ARequestBeforeGraphicsAreUpIsReportedAndStillTold)
{
    for (bool withTargets : {false, true})
    {
        clearReports();
        RenderTargets targets;
        GameRenderSystem& r = render();
        if (withTargets)
            r.setPlugin(&targets);
        LocalNotificationCentre centre;
        NotificationCentre* oldCentre = gameServices().notifications;
        gameServices().notifications = &centre;
        std::vector<std::string> events;
        centre.addObserver("gameNotifyXcode",
                           [&](const std::string&, const std::string& value) { events.push_back(value); });
        ScreenshotRequest request;
        r.captureScreenshot(&request);
        gameServices().notifications = oldCentre;
        EXPECT_EQ(events, std::vector<std::string>{"ScreenShotCaptured"}) << withTargets;
        EXPECT_TRUE(reported("graphics are not up: the screenshot request is not taken")) << withTargets;
        EXPECT_FALSE(r.isSlideShowMode()) << withTargets;
        dropRender();
    }
}

} // namespace
