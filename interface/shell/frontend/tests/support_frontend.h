#pragma once
// The front-end tests' pictures (PNGs made by hand whose alpha bytes carry a signature, a
// length and a text, the colour bytes a pattern of their own) and their stage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_core_use.h"
#include "game/core/Object.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/tests/support_png_bytes.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/tests/support_screen_stage.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQViewController.h"
#include "online/zqtest/zqTestHTTPServer.h"

namespace Vyx::Shell::Test {

// Straight RGBA of w x h whose first alpha bytes are `alphas`, the rest 255.
inline std::vector<uint8_t> alphaPixels(int w, int h, const std::vector<uint8_t>& alphas)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    {
        rgba[i * 4 + 0] = uint8_t(i * 7), rgba[i * 4 + 1] = uint8_t(i * 13), rgba[i * 4 + 2] = uint8_t(200);
        rgba[i * 4 + 3] = i < alphas.size() ? alphas[i] : 255;
    }
    return rgba;
}

// The signature, the big-endian length and the text's bytes (as many as given).
inline std::vector<uint8_t> hiddenLayout(uint32_t length, const std::string& text)
{
    std::vector<uint8_t> a{1, 2, 3, 4, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                           uint8_t(length)};
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

using Kit::Test::pngOf;

// A picture of w x h carrying the link (the whole text fits when w x h >= 8 + its size).
inline std::vector<uint8_t> linkedPng(int w, int h, const std::string& link)
{
    return pngOf(w, h, alphaPixels(w, h, hiddenLayout(uint32_t(link.size()), link)));
}

// The main menu until its screen is built: counted, made by the same class name.
class StandInMainMenu : public Kit::ViewController
{
public:
    StandInMainMenu() { ++made(); }
    const char* className() const override { return "MainMenuViewController"; }
    static int& made()
    {
        static int count = 0;
        return count;
    }
};

// The front-end screens on a navigation controller in a window over the sample data folder's
// interface bundle, on a virtual kit clock, with the program's asks recorded and pictures and
// pages served by the online test server.
// The Core, up before the stage and down after it.
struct FrontEndCore
{
    Core::Test::CoreUse core;
};

struct FrontEndStage : FrontEndCore, ScreenStage
{
    zqtest::HTTPServer server;
    std::string imageURL; // empty: no promotion server
    std::vector<std::string> declined, opened, posted;
    std::vector<bool> loadingScreen;
    int selectSounds = 0, fadeIns = 0, popUpsClosed = 0;
    bool systemOpens = true;

    FrontEndStage()
    {
        server.start(0);
        Kit::Bundle::installMain(&bundle);
        forgetNamedImages();
        registerFrontEndClasses();
        Kit::ClassRegistry::shared().registerController<StandInMainMenu>("MainMenuViewController");
        StandInMainMenu::made() = 0;
        FrontEndServices& f = frontEnd();
        f.promotionImageURL = [this] { return imageURL; };
        f.setEnableLoadingScreen = [this](bool on) { loadingScreen.push_back(on); };
        f.supportsBackgrounding = [] { return false; };
        f.closePopUp = [this] { ++popUpsClosed; };
        f.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return systemOpens;
        };
        f.playSelectSound = [this] { ++selectSounds; };
        f.startFadeIn = [this] { ++fadeIns; };
        f.isPromoAllowed = [this](const std::string& url) {
            return std::find(declined.begin(), declined.end(), url) == declined.end();
        };
        f.declinePromo = [this](const std::string& url) { declined.push_back(url); };
        VQViewController::Services& s = VQViewController::services();
        s.post = [this](const Game::ObjectMessage& m) {
            posted.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue));
        };
        s.playBackSound = [] {};
        s.setRenderEnabled = [](bool) {};
        s.menuEnum = [](const std::string&) { return -1; };
        Kit::setRootViewController(window, navigation);
    }
    ~FrontEndStage()
    {
        takeDownScreens();
        resetFrontEnd();
        VQViewController::resetServices();
        forgetNamedImages();
        Kit::Bundle::installMain(nullptr);
    }

    // A screen leaving posts through the stage's services: a derived stage takes its screens
    // down before its own members go.
    void takeDownScreens()
    {
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
    }

    // Passes (with a short sleep, for the network) until `done` or 10 s of the wall clock.
    bool passUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            passes(1);
        }
        return done();
    }
    void tap(Kit::Point p)
    {
        window.touchBegan(1, p);
        window.touchEnded(1, p);
    }
};

} // namespace Vyx::Shell::Test
