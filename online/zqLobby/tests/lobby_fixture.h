/*
 * Joins a client and a test server for one test: Lobby starts the server when built, connect()
 * logs in with the account both ends share, launch() sends a test-service request, and finish()
 * destroys the client and returns the leak count. The fixture starts no thread of its own; the two
 * ends advance through pumpUntil(), so a test has to pump before it looks at a reply.
 */
#pragma once
// A lobby service connected to the in-process test server on 127.0.0.1, on the virtual
// clock, with the log captured and the leak check at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestLog.h"

namespace lobbytest {

inline zqtest::LobbyAccount testAccount(uint8_t keySeed = 1)
{
    // Only the session key depends on keySeed: byte i is keySeed * 31 + i * 11 + 1 modulo 256, so
    // seed 1 gives 32, 43, 54 and so on.
    zqtest::LobbyAccount a;
    a.word = 0x11223344u;
    a.ivSeed = 0xA5A55A5Au;
    for (int i = 0; i < 128; ++i)
        a.ticket[i] = uint8_t(i * 7 + 3);
    for (int i = 0; i < 24; ++i)
        a.sessionKey[i] = uint8_t(keySeed * 31 + i * 11 + 1);
    a.userID = 77000001;
    return a;
}

struct Counting : zqResultRecord
{
    bool deserialize(const zqReference<zqByteBuffer>& b) override { return b->read(value); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(Counting)); }
    uint32_t value = 0xFFFF;
};

class Lobby
{
public:
    explicit Lobby(bool encrypt = true, zqLobbyServiceOptions options = {}) : encrypt(encrypt), options(options)
    {
        account = testAccount();
        server.setEncrypted(encrypt);
        server.setAccount(account);
        EXPECT_TRUE(server.start(0));
        service = zqMemory::create<zqLobbyService>();
        service->setOptions(options);
    }
    ~Lobby() { zqMemory::destroy(service); }

    bool connect()
    {
        uint8_t info[ZQ_AUTH_INFO_SIZE];
        account.toAuthInfo(info);
        return connectWith(info);
    }
    bool connectWith(const uint8_t* info)
    {
        if (!service->connect(zqAddr(zqInetAddr::getLoopback(), server.getPort()), info, encrypt))
            return false;
        // Both ends are checked, so true means the server has the login and the client has its
        // connection.
        return pumpUntil([&] { return server.isLoggedIn() && service->getStatus() == ZQ_LOBBY_CONNECTED; });
    }
    // Pumps both sides until the condition holds (a bounded number of rounds).
    bool pumpUntil(const std::function<bool()>& done, int rounds = 400)
    {
        for (int i = 0; i < rounds; ++i)
        {
            // The client is pumped on both sides of the server, so a request and its reply can
            // pass in one round.
            service->pump();
            server.pump(i < 2 ? 0 : 2);
            service->pump();
            if (done())
                return true;
        }
        return false;
    }
    void pumpRounds(int rounds)
    {
        pumpUntil([] { return false; }, rounds);
    }
    zqRemoteTaskManager* tasks() { return service->getTaskManager(); }
    // A test-service request through the service's manager.
    zqReference<zqRemoteTask> launch(uint8_t task, int64_t param = -1)
    {
        zqByteBuffer request(64, true);
        zqTaskRequestBuffer::writeTaskHeader(request, zqtest::kTestService, task);
        // A negative param writes no argument, while 0 is a real one. The 64-bit type leaves room
        // for every uint32 value beside the -1 marker.
        if (param >= 0)
            request.write(uint32_t(param));
        zqReference<zqRemoteTask> t;
        EXPECT_EQ(tasks()->launchTask(t, request), 0);
        return t;
    }
    // Destroys the client and returns the bytes it left outstanding.
    uint64_t finish()
    {
        zqMemory::destroy(service);
        // Cleared so that the destructor does not destroy the same client twice.
        service = nullptr;
        return sdk.stop();
    }

    // Members are built in this order and torn down in reverse: the clock and the SDK scope come
    // before the server and go after it.
    FakeTime::Scope clock;
    zqtest::SdkScope sdk;
    bool encrypt;
    zqLobbyServiceOptions options;
    zqtest::LobbyAccount account;
    zqtest::LobbyServer server;
    zqLobbyService* service = nullptr;
};

inline void stepSeconds(double s)
{
    // The cast truncates and needs s to be zero or more: 1.5 adds 1500000000.
    FakeTime::gNanoseconds += uint64_t(s * 1e9);
}

} // namespace lobbytest
