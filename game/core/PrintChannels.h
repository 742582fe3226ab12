#pragma once
// Print channels: 11 areas, each with topics (subchannels), switched on from the game's
// print-channel configuration file by the print handler (game/data/TextData.h). Nothing in
// the game asks whether a channel is on.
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

// An empty object the debug build may hang tools on.
class DebugTool : public Object
{
};

} // namespace Vyx::Game
