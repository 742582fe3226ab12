#pragma once
// A stage for screens: a navigation controller in a 320x480 window over the sample data
// folder's interface bundle, on a virtual kit clock, and the passes that step it. What has to
// come up before it and go after it (the Core, the game's data) is a base listed before it.
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Shell::Test {

struct ScreenStage
{
    explicit ScreenStage(std::shared_ptr<Kit::ViewController> root = std::make_shared<Kit::ViewController>())
        : navigation(std::make_shared<Kit::NavigationController>(std::move(root)))
    {
    }
    ScreenStage(const ScreenStage&) = delete;
    ScreenStage& operator=(const ScreenStage&) = delete;

    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Kit::ScopedMainRunLoop installed{loop};
    Kit::Bundle bundle{std::string(VQ_SAMPLE_DATA) + "/Data/Interface"};
    Kit::Window window{Kit::Rect(0, 0, 320, 480)};
    std::shared_ptr<Kit::NavigationController> navigation;

    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            loop.runPass();
            window.layoutPass();
        }
    }
    // Passes for that much of the kit clock.
    void passSeconds(double seconds)
    {
        const double end = loop.now() + seconds;
        while (loop.now() < end - 1e-9)
            passes(1);
    }
    // The class names of the navigation stack, bottom first.
    std::vector<std::string> stack() const
    {
        std::vector<std::string> names;
        for (const auto& s : navigation->viewControllers())
            names.push_back(s->className());
        return names;
    }
    std::shared_ptr<Kit::ViewController> top() const { return navigation->viewControllers().back(); }
};

} // namespace Vyx::Shell::Test
