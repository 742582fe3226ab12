#pragma once
// The connected fixture with the login monitor and the upload queue over it: a fake
// reachability, a save bridge that keeps the account it is given, the game messages posted,
// and one frame of the online world (servers, connection manager, monitor, queue).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/OrbweaveAccountHandler.h"
#include "game/online/OrbweaveLoginMonitor.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "game/online/StoreCatalogue.h"
#include "game/online/tests/support_connection.h"
#include "platform/posix/kqPlatformReachability.h"

namespace onlinetest {

struct KeptAccountSaves : NullSaveBridge
{
    void writeAccount(const SavedAccount& account) override
    {
        saved = account;
        ++writes;
    }
    SavedAccount saved;
    int writes = 0;
};

struct CountingCatalogue : StoreCatalogueService
{
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

struct WorldFixture : ConnectionFixture
{
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        gameServices().saves = &saves;
        setStoreCatalogue(&catalogue);
        observers.push_back(centre.addObserver("gameNotifyXcode", [this](const std::string&, const std::string& value) {
            messages.push_back(value);
        }));
        handler = std::make_unique<OrbweaveAccountHandler>(centre);
    }
    void TearDown() override
    {
        OrbweaveUploadQueue::destroy();
        OrbweaveLoginMonitor::destroy();
        handler.reset();
        setStoreCatalogue(nullptr);
        ConnectionFixture::TearDown();
    }
    OrbweaveLoginMonitor* makeMonitor(bool offlineDemo = false)
    {
        OrbweaveLoginMonitor::Settings settings;
        settings.offlineDemo = offlineDemo;
        settings.reachability = &reachability;
        return OrbweaveLoginMonitor::create(settings);
    }
    // The online world's frame: the servers and the manager, then the monitor and the queue.
    void frame() override
    {
        ConnectionFixture::frame();
        if (OrbweaveLoginMonitor* monitor = OrbweaveLoginMonitor::getInstance())
            monitor->update();
        if (OrbweaveUploadQueue* queue = OrbweaveUploadQueue::getInstance())
            queue->update();
    }
    bool posted(const std::string& message) const
    {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    Vyx::Platform::FakeReachability reachability{false};
    KeptAccountSaves saves;
    CountingCatalogue catalogue;
    std::vector<std::string> messages;
    std::unique_ptr<OrbweaveAccountHandler> handler;
};

} // namespace onlinetest
