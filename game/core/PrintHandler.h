#pragma once
// Print channels: 11 areas, each with topics (subchannels), switched on from the game's
// print-channel configuration file. Nothing in the game asks whether a channel is on.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/core/Object.h"

namespace Vyx::Game {

enum EPrintChannel : int32_t
{
    ePC_Animation = 0,
    ePC_Camera = 1,
    ePC_Challenges = 2,
    ePC_Common = 3,
    ePC_ContentPack = 4,
    ePC_Gameplay = 5,
    ePC_Lighting = 6,
    ePC_Memory = 7,
    ePC_Orbweave = 8,
    ePC_SaveGame = 9,
    ePC_UI = 10,
    ePC_ChannelCount = 11,
    ePC_Invalid = -1,
};

enum EPrintPriority : int32_t
{
    ePP_Notice = 0,
    ePP_Warning = 1,
    ePP_Error = 2,
};

enum EPrintHandlerConstants : int32_t
{
    ePHC_AllChannels = 2147483647,
    ePHC_NoChannels = 0,
    ePHC_DefaultChannel = 0,
    ePHC_BufferSize = 2048,
};

// Switch names and values of a configuration file, in file order.
using ConfigSwitches = std::vector<std::pair<std::string, std::string>>;

class PrintHandler
{
public:
    static constexpr const char* kDefaultConfigFile = "Kqx/PrintChannelConfig.kqx";

    static PrintHandler& getInstance();

    // Loads the configuration file through the game file system; a missing or empty file
    // leaves every channel on with only its Default topic.
    void loadChannelConfig();
    void applyConfig(const ConfigSwitches& switches);

    void enableChannel(int32_t c);
    void enableChannelDefault(int32_t c);
    void enableSubchannel(int32_t c, int32_t s);
    void disableSubchannel(int32_t c, int32_t s);
    void disableChannel(int32_t c);
    void disableChannelCompletely(int32_t c);
    void enableAllChannels() { mPrintChannels = ePHC_AllChannels; }
    void disableAllChannels() { mPrintChannels = ePHC_NoChannels; }
    bool isChannelOn(int32_t c) const;
    bool isSubchannelOn(int32_t c, int32_t s) const;
    static bool isConfigSwitchOn(const ConfigSwitches& switches, const std::string& name);

    // A text per call (2048 bytes at most, truncated): callers on any thread keep their own.
    static std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string errorLine(const char* tag, const char* file, int line, const char* message);
    static void logError(const char* tag, const char* file, int line, const char* message);

    uint32_t mPrintChannels = 0;
    uint32_t mPrintSubchannels[ePC_ChannelCount] = {};
    std::string mConfigFilename = kDefaultConfigFile;

private:
    PrintHandler() = default;
};

// An empty object the debug build may hang tools on.
class DebugTool : public Object
{
};

} // namespace Vyx::Game
