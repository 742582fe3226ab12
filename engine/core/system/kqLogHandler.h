#pragma once
// A channel filter for log lines: each named channel is muted or not; a channel seen for
// the first time takes the default status and is remembered, up to _maxChannels channels.
// One of the Core's start-up singletons.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqSemaphore;

// Channel name to mute status.
KQ_DECLARE_HASH_TABLE(kqLogChannelHashTable, kqStringRef, bool)

class kqLogHandler : public kqSingleton
{
    KQ_DECLARE_CLASS(kqLogHandler, kqSingleton)
public:
    using OutputFunction = void (*)(const char* channel, const char* text);
    static constexpr int kMessageBufferSize = 1024;

    static kqLogHandler* getInstance() { return kqTSingleton<kqLogHandler>::getInstance(); }
    // The handler made last (null when none lives).
    static kqLogHandler* getCurrent();

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    void log(const char* channel, const char* format, ...) KQ_PRINTF_FORMAT(3, 4);
    bool isMuted(const char* channel);
    void setMuteStatus(const char* channel, bool muted);
    void setDefaultMuteStatus(bool muted) { _defaultMuteStatus = muted; }
    void setMaxChannels(uint32_t count);
    int32_t getChannelCount() const { return _channels ? _channels->getCount() : 0; }
    void setOutputFunction(OutputFunction fn) { _output = fn ? fn : &defaultOutput; }
    static void defaultOutput(const char* channel, const char* text);

    kqSemaphore* _mutex;
    bool _defaultMuteStatus;
    uint32_t _maxChannels;
    kqLogChannelHashTable* _channels; // owned
    OutputFunction _output;

private:
    void lock();
    void unlock();
};

} // namespace Vyx::Core
