#pragma once
// The survey's and the social tests' world: the connected fixture with an application folder
// (its Documents), a virtual main run loop the test passes, and a pop-up host that records.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/PopUpHost.h"
#include "game/online/tests/support_connection.h"
#include "interface/kit/runloop/RunLoop.h"

namespace onlinetest {

struct RecordingPopUps : PopUpHost
{
    void showOkPopUp(const std::string& key, std::function<void()> onClose) override
    {
        calls.push_back("ok " + key);
        if (onClose)
            onClose();
    }
    void closePopUp() override { calls.push_back("close"); }
    void showActivityAlert(const std::string& title, const std::string& message) override
    {
        calls.push_back("alert " + title + " " + message);
    }
    void dismissActivityAlert() override { calls.push_back("dismiss"); }
    std::vector<std::string> calls;
};

struct MainLoopFixture : ConnectionFixture
{
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (HasFatalFailure())
            return;
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        std::filesystem::create_directories(documents());
        for (const char* n : {"UploadFileTask", "RemoveFileTask", "PostTwitterMessageTask"})
            for (const char* end : {"Done", "Failed"})
                observers.push_back(centre.addInfoObserver(std::string("Orbweave") + n + end,
                                                           [this, n, end](const NotificationInfo&) {
                                                               ends.push_back(std::string(n) + " " + end);
                                                           }));
    }
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    // One pass of the main run loop, then one frame of the online world.
    void frame() override
    {
        loop.runPass();
        ConnectionFixture::frame();
    }
    bool online() { return goOnline() && connect(); }
    std::string documents() const { return app.path + "/Documents"; }
    size_t endsOf(const std::string& what) const { return size_t(std::count(ends.begin(), ends.end(), what)); }

    onlinetest::TempFolder app;
    Vyx::Kit::RunLoop loop{Vyx::Kit::KitClock::Mode::Virtual};
    Vyx::Kit::ScopedMainRunLoop mainLoop{loop};
    RecordingPopUps popUps;
    std::vector<std::string> ends;
};

} // namespace onlinetest
