// The lobby client on the test thread against the test server on a thread of its own, as the
// tools and benchmarks run them: many tasks in flight, then a disconnect with one still out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/zqLobby/tests/lobby_fixture.h"

using lobbytest::Counting;

// The server is pumped on the second thread, while the service and its tasks are used from the
// test thread alone. The inner scope ends before sdk.stop(), so the server, the results and the
// task references are gone when the leak count is taken.
TEST(LobbyThreads, TasksInFlightAgainstAServerThreadThenADisconnectMidTask)
{
    zqtest::SdkScope sdk;
    {
        zqtest::LobbyAccount account = lobbytest::testAccount(5);
        zqtest::LobbyServer server;
        server.setAccount(account);
        server.setEncrypted(true);
        ASSERT_TRUE(server.start(0));
        std::atomic<bool> stop{false};
        std::thread serving([&] {
            while (!stop)
                server.pump(1);
        });
        zqLobbyService* service = zqMemory::create<zqLobbyService>();
        uint8_t info[ZQ_AUTH_INFO_SIZE];
        account.toAuthInfo(info);
        ASSERT_TRUE(service->connect(zqAddr(zqInetAddr::getLoopback(), server.getPort()), info, true));
        // Real time, as the server thread does not follow a virtual clock here. This one deadline
        // of 10 seconds covers the connect and all four rounds together.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!service->getTaskManager() && std::chrono::steady_clock::now() < deadline)
            service->pump();
        ASSERT_NE(service->getTaskManager(), nullptr);
        constexpr int kInFlight = 32;
        zqReference<zqRemoteTask> tasks[kInFlight];
        Counting results[kInFlight][3];
        for (int round = 0; round < 4; ++round)
        {
            for (int i = 0; i < kInFlight; ++i)
            {
                zqByteBuffer request(32, true);
                // Odd slots send kTaskOk with the argument 3 and expect three records; even slots
                // send kTaskAsync without an argument and expect one. Both kinds are therefore in
                // flight together.
                zqTaskRequestBuffer::writeTaskHeader(request, zqtest::kTestService,
                                                     i % 2 ? zqtest::kTaskOk : zqtest::kTaskAsync);
                if (i % 2)
                    request.write(uint32_t(3));
                ASSERT_EQ(service->getTaskManager()->launchTask(tasks[i], request), 0);
                // No pump() runs between the launch and this call, so the results are attached
                // before this thread goes on to handle replies.
                tasks[i]->setTaskResult(results[i], 3);
            }
            auto pending = [&] {
                for (auto& t : tasks)
                    if (t->getStatus() == ZQ_PENDING)
                        return true;
                return false;
            };
            // A lost connection or a passed deadline also ends the loop, and the status checks
            // below then report it instead of the test hanging.
            while (pending() && service->getStatus() == ZQ_LOBBY_CONNECTED &&
                   std::chrono::steady_clock::now() < deadline)
                service->pump();
            for (int i = 0; i < kInFlight; ++i)
            {
                SCOPED_TRACE(i);
                ASSERT_EQ(tasks[i]->getStatus(), ZQ_DONE);
                EXPECT_EQ(tasks[i]->getNumRead(), i % 2 ? 3u : 1u);
            }
        }
        // One held by the server when the client goes: it fails, it does not stay pending.
        zqByteBuffer request(32, true);
        zqTaskRequestBuffer::writeTaskHeader(request, zqtest::kTestService, zqtest::kTaskHold);
        zqReference<zqRemoteTask> held;
        ASSERT_EQ(service->getTaskManager()->launchTask(held, request), 0);
        service->pump();
        // Nothing pumps after this, so the held task has to change from pending to failed within
        // disconnect() itself.
        service->disconnect();
        EXPECT_EQ(held->getStatus(), ZQ_FAILED);
        EXPECT_EQ(held->getErrorCode(), ZQ_TASK_ERROR_DISCONNECTED);
        held = nullptr;
        for (auto& t : tasks)
            t = nullptr;
        zqMemory::destroy(service);
        // The thread's lambda holds stop and server by reference, so it must be joined before
        // either leaves scope.
        stop = true;
        serving.join();
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
