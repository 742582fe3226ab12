#include <gtest/gtest.h>

#include "online/zqLobby/zqHTTPWrapper/tests/http_fixture.h"

using httptest::Http;

// The caller aborts while the worker is inside a transfer that has delivered its first bytes;
// every transfer ends failed, joined, with nothing written past what arrived.
TEST(HTTPWrapperThreads, TwoHundredTransfersAbortedMidway)
{
    Http h;
    h.server.putFile("/slow", httptest::pattern(200000));
    h.server.setFault("/slow", zqtest::HTTPFault::Stall);
    std::vector<uint8_t> buffer(200000);
    const std::string url = h.server.url("/slow");
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(h.http->startDownload(url.c_str(), buffer.data(), buffer.size(), nullptr, uint64_t(i), 0, 0), 1);
        for (int k = 0; k < 5000 && h.http->getBytesTransferred() == 0; ++k)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        h.http->abortOperation();
        ASSERT_EQ(h.wait(), ZQ_HTTP_FAILED) << i;
        EXPECT_EQ(h.http->getBytesTransferred(), 1024u) << i;
        h.http->resetProgress();
    }
    EXPECT_EQ(h.server.requestCount(), 200u);
    EXPECT_EQ(h.finish(), 0u);
}
