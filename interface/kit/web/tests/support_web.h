#pragma once
// The web view tests' stage: a kit scene with a web view filling the window, pages from the
// online test server, the delegate's calls recorded, and passes run until the loads settle.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_core_use.h"
#include "interface/kit/draw/tests/support_png_bytes.h"
#include "interface/kit/view/tests/support_kit_scene.h"
#include "interface/kit/web/WebView.h"
#include "online/zqtest/zqTestHTTPServer.h"

namespace Vyx::Kit::Test
{

struct WebStage
{
    // Page images go through the engine's PNG reader, which allocates from the engine's pools:
    // the Core stays registered (registrations nest) while the stage lives.
    Core::Test::CoreUse core;
    KitScene scene;
    zqtest::HTTPServer server;
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect{0, 0, 320, 480});
    std::vector<std::string> calls; // "should <url>", "start", "finish", "fail <code> <status>"
    std::vector<WebError> errors;
    bool allow = true;

    WebStage()
    {
        server.start(0);
        scene.window.addSubview(web);
        WebViewDelegate& d = web->delegate();
        d.shouldStartLoad = [this](WebView&, const std::string& url, WebNavigationType)
        {
            calls.push_back("should " + url);
            return allow;
        };
        d.didStartLoad = [this](WebView&) { calls.push_back("start"); };
        d.didFinishLoad = [this](WebView&) { calls.push_back("finish"); };
        d.didFailLoad = [this](WebView&, const WebError& e)
        {
            calls.push_back("fail " + std::to_string(int(e.code)) + " " + std::to_string(e.status));
            errors.push_back(e);
        };
    }

    void put(const std::string& path, const std::string& text)
    {
        server.putFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Passes until no load runs (at most 10 s of the wall clock: a hung transfer fails the test).
    bool settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        scene.passes(1);
        while (web->isLoading() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.passes(1);
        }
        scene.passes(1);
        return !web->isLoading();
    }

    // Passes until the server has had `n` requests (at most 10 s).
    bool awaitRequests(size_t n)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.requestCount() < n && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.passes(1);
        }
        return server.requestCount() >= n;
    }

    void tap(Point p)
    {
        scene.window.touchBegan(1, p);
        scene.window.touchEnded(1, p);
    }
};

// A PNG of a size filled with one colour, for a page's image.
inline std::vector<uint8_t> solidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    return pngOf(w, h, rgba);
}

} // namespace Vyx::Kit::Test
