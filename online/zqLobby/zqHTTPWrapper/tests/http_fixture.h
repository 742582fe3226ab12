#pragma once
// An HTTP wrapper and the content test server on 127.0.0.1, with the SDK started.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "online/zqLobby/zqHTTPWrapper/zqHTTPWrapper.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestLog.h"

namespace httptest {

inline std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + 7);
    return v;
}

struct Http
{
    Http()
    {
        EXPECT_TRUE(server.start());
        http = zqMemory::create<zqHTTPWrapper>();
    }
    ~Http() { finish(); }
    // Polls until the worker is joined (at most 10 s); the final status.
    int32_t wait()
    {
        for (int i = 0; i < 10000; ++i)
        {
            const int32_t s = http->getStatus();
            if (http->isIdle())
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }
    uint64_t finish()
    {
        zqMemory::destroy(http);
        http = nullptr;
        return sdk.stop();
    }
    zqtest::SdkScope sdk;
    zqtest::HTTPServer server;
    zqHTTPWrapper* http = nullptr;
};

} // namespace httptest
