#pragma once
// Test support: a log output that keeps every line, and a scope that registers it, starts
// the SDK and at its end stops the SDK and checks that nothing leaked.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace zqtest {

struct LogLine
{
    int32_t level;
    std::string channel;
    std::string function;
    std::string message;
};

class CaptureOutput : public zqLogOutput
{
public:
    void output(int32_t level, const char* channel, const char*, const char* function, int32_t,
                const char* message) override
    {
        // The SDK logs from its worker threads too (an HTTP transfer's end).
        std::lock_guard<std::mutex> hold(m_lock);
        ++total;
        if (keep)
            lines.push_back({level, channel ? channel : "", function ? function : "", message ? message : ""});
    }
    // Lines whose message contains the text.
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const LogLine& l : lines)
            n += l.message.find(text) != std::string::npos;
        return n;
    }
    size_t countAtLeast(int32_t level) const
    {
        size_t n = 0;
        for (const LogLine& l : lines)
            n += l.level >= level;
        return n;
    }
    std::vector<LogLine> lines;
    // Off: lines are only counted, so a test can measure the heap around a logging call.
    bool keep = true;
    size_t total = 0;

private:
    std::mutex m_lock;
};

// Registers a capturing output (before the SDK starts, as outputs must be), starts the SDK
// with the default back end, and on leaving stops it and records what was outstanding.
class SdkScope
{
public:
    explicit SdkScope(bool start = true)
    {
        log.addChannel("");
        bytesBefore = zqMallocMemory::getOutstandingBytes();
        if (start)
            zqCore::init(1);
    }
    ~SdkScope()
    {
        if (zqCore::isStarted())
            zqCore::quit();
        log.removeChannel("");
    }
    // Stops the SDK and returns the bytes left outstanding by the test.
    uint64_t stop()
    {
        if (zqCore::isStarted())
            zqCore::quit();
        return zqMallocMemory::getOutstandingBytes() - bytesBefore;
    }
    CaptureOutput log;
    uint64_t bytesBefore = 0;
};

} // namespace zqtest
