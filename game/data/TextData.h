#pragma once
// Display texts (found by handle), and the class-wide slot of the string-localising function.
#include <string>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/utils/time/kqFrameTime.h"
#include "game/core/GameClock.h"
#include "game/data/GameEnums.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class LocalizedString : public kqObject
{
    KQ_DECLARE_CLASS(LocalizedString, kqObject)
public:
    kqStringRef _value;
};

KQ_DECLARE_OBJECT_LIST(LocalizedStringList, LocalizedString)

class LocalizeKqx : public kqObject
{
    KQ_DECLARE_CLASS(LocalizeKqx, kqObject)
public:
    static OpaqueWord sLocalizedKqStringFunction; // registered, read by nothing
};

// The print handler: a channel mask, per channel a sub-channel mask, and the file they are
// read from when the record is created. The game's one print handler (the framework uses it).
class PrintHandler : public kqSingleton
{
    KQ_DECLARE_CLASS(PrintHandler, kqSingleton)
public:
    static PrintHandler* getInstance() { return kqTSingleton<PrintHandler>::getInstance(); }

    void userInstantiate(bool fromFile) override;
    void userRelease() override
    {
        kqTSingleton<PrintHandler>::detach(this);
        kqSingleton::userRelease();
    }
    // Applies the configuration file; without a readable file (or its ConfigFile, or its
    // entry list) the masks stay. Answers whether it was read.
    bool readConfiguration();
    bool loadChannelConfig() { return readConfiguration(); }
    // The switches of one configuration, as readConfiguration applies them.
    void applyConfig(const ConfigSwitches& switches);
    // The configuration key of a channel ("Animation" ... "UI"), "" out of range.
    static std::string channelKey(int32_t channel);

    // Channels above 10 and sub-channels outside 0 to 31 are ignored.
    void enableChannel(int32_t c);
    void enableChannelDefault(int32_t c);
    void enableSubchannel(int32_t c, int32_t s);
    void disableSubchannel(int32_t c, int32_t s);
    void disableChannel(int32_t c);
    void disableChannelCompletely(int32_t c);
    void enableAllChannels() { mPrintChannels = uint32_t(ePHC_AllChannels); }
    void disableAllChannels() { mPrintChannels = ePHC_NoChannels; }
    bool isChannelOn(int32_t c) const;
    bool isSubchannelOn(int32_t c, int32_t s) const;
    // The first entry of the name decides; only the exact text "on" switches on.
    static bool isConfigSwitchOn(const ConfigSwitches& switches, const std::string& name);

    // A text per call (2048 bytes at most, truncated): callers on any thread keep their own.
    static std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string errorLine(const char* tag, const char* file, int line, const char* message);
    static void logError(const char* tag, const char* file, int line, const char* message);

    uint32_t mPrintChannels;
    uint32_t mPrintSubchannels[ePC_ChannelCount];
    kqStringRef mConfigFilename;
};

// The game's two clocks, made at Core start-up and advanced once per frame by the game
// object; the application clock is never paused, the game clock is paused by switching its
// _active.
class GameTime : public kqSingleton
{
    KQ_DECLARE_CLASS(GameTime, kqSingleton)
public:
    static GameTime* getInstance() { return kqTSingleton<GameTime>::getInstance(); }
    // Registers the instance and limits both clocks to a 0.1 s step.
    void userInstantiate(bool fromFile) override;
    void userRelease() override
    {
        kqTSingleton<GameTime>::detach(this);
        kqSingleton::userRelease();
    }
    // Both clocks back to their start (no time, last reading 0), still limited to 0.1 s.
    void reset();
    // Steps both clocks to the game's frame clock.
    void update();

    float getAppDelta() const { return _appTime ? _appTime->_secondsDelta : 0.0f; }
    int getAppDeltaMs() const { return int(getAppDelta() * 1000.0f); }
    float getAppTime() const { return _appTime ? _appTime->_seconds : 0.0f; }
    int getAppTimeMs() const { return int(getAppTime() * 1000.0f); }
    float getGameTime() const { return _gameTime ? _gameTime->_seconds : 0.0f; }
    int getGameTimeMs() const { return int(getGameTime() * 1000.0f); }
    float getDeltaTime() const { return _gameTime ? _gameTime->_secondsDelta : 0.0f; }
    int getGameDeltaMs() const { return int(getDeltaTime() * 1000.0f); }
    void pauseGameTime() { setGameTimeActive(false); }
    void resumeGameTime() { setGameTimeActive(true); }

    Utils::kqFrameTime* _appTime;  // constructed
    Utils::kqFrameTime* _gameTime; // constructed
    // Not a field: the frame clock's integer reading of the last update, which the steps are
    // measured from (a float reading near the wrap is only good to about 2 ms).
    GameTicks _lastTicks;

private:
    void setGameTimeActive(bool on)
    {
        if (_gameTime)
            _gameTime->_active = on;
    }
};

// The text of the LocalizedString a handle name ("namespace.name") designates; null when
// the name is empty or designates none.
const char* localizedText(const char* handleName);
// The same through a handle already held.
const char* localizedText(const kqHandle& handle);

} // namespace Vyx::Game::Data
