// The client's worker against the main thread: answers are handed over through the queue
// while the main thread asks more, and a session destroyed with requests in flight drops
// their answers without touching freed memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/social/tests/support_social.h"

namespace
{

using namespace socialtest;

TEST(SessionThreads, AnswersCrossToTheMainThreadAndDieWithTheSession)
{
    char pattern[] = "/tmp/vxs_mt_XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    zqtest::ProviderServer server;
    ASSERT_TRUE(server.start(0));
    server.addApp(kAppKey, kUser);
    TestQueue queue;
    ScriptedDialogs dialogs(server);
    {
        vxs::Session s(config(server, queue, folder + "/s.session", 3));
        struct Done : vxs::DialogDelegate
        {
            void dialogDidSucceed() override { ok = true; }
            bool ok = false;
        } done;
        s.permissionDialog(dialogs, "publish_stream", &done);
        ASSERT_TRUE(pumpUntil(queue, [&] { return done.ok; }));
        int answered = 0;
        for (int i = 0; i < 20; ++i)
            s.request("facebook.Stream.publish", {{"message", std::to_string(i)}}, {}, {},
                      [&](const vxs::Response& r) { answered += r.ok() ? 1 : 0; });
        ASSERT_TRUE(pumpUntil(queue, [&] { return answered == 20; }));
        for (int i = 0; i < 20; ++i)
            s.request("facebook.Stream.publish", {{"message", "late"}}, {}, {}, [&](const vxs::Response&) { ++answered; });
    }
    // What the worker posted after the session went does nothing.
    queue.drain();
    server.stop();
    EXPECT_GE(server.callCount(), 20u);
    std::filesystem::remove_all(folder);
}

} // namespace
