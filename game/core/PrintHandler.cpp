/*
 * Keeps one on/off bit per print channel and a separate 32-bit topic mask for each, and switches
 * both on from name and value pairs. loadChannelConfig reads the pairs from the configured file
 * and hands them to applyConfig, which works through the enable methods. Channel bits and topic
 * bits are independent: isChannelOn and isSubchannelOn each read their own and do not consult the
 * other. The message helpers are static and use none of this state.
 */
#include "game/core/PrintHandler.h"

#include <cstdarg>
#include <cstdio>

#include "game/core/FileSystem.h"

namespace Vyx::Game {

namespace {

// Indexed by channel number, so the order must follow EPrintChannel; applyConfig also uses these
// texts as the switch names.
const char* const kChannelNames[ePC_ChannelCount] = {"Animation", "Camera",  "Challenges", "Common",
                                                     "ContentPack", "Gameplay", "Lighting", "Memory",
                                                     "Orbweave", "SaveGame", "UI"};

struct SubchannelSwitch
{
    const char* name;
    int32_t channel;
    int32_t bit;
};

// Bit 0 has no entry because applyConfig sets it for every channel. "Common--AudioSync" is bit 2
// of channel 3, so it adds 4 to that mask.
const SubchannelSwitch kSwitches[] = {
    {"Animation--Stageshow", 0, 1}, {"Animation--Preload", 0, 2},    {"Animation--Playback", 0, 3},
    {"Animation--Combiner", 0, 4},  {"Camera--Status", 1, 1},        {"Challenges--Status", 2, 1},
    {"Common--Status", 3, 1},       {"Common--AudioSync", 3, 2},     {"ContentPack--Status", 4, 1},
    {"Gameplay--InputHandling", 5, 1}, {"Gameplay--StatTracking", 5, 2}, {"Lighting--Status", 6, 1},
    {"Memory--Status", 7, 1},       {"Orbweave--Status", 8, 1},      {"Orbweave--Event", 8, 2},
    {"Orbweave--Manager", 8, 3},    {"Orbweave--Task", 8, 4},        {"Orbweave--DownloadInterceptor", 8, 5},
    {"Orbweave--Keys", 8, 6},       {"SaveGame--Status", 9, 1},      {"UI--Store", 10, 1},
};

bool validChannel(int32_t c) { return c >= 0 && c < ePC_ChannelCount; }
// Shifting a 32-bit value by a negative count or by 32 or more is undefined, hence the range.
bool validSubchannel(int32_t s) { return s >= 0 && s < 32; }

} // namespace

PrintHandler& PrintHandler::getInstance()
{
    static PrintHandler handler;
    return handler;
}

void PrintHandler::enableChannel(int32_t c)
{
    if (!validChannel(c))
        return;
    mPrintChannels |= 1u << c;
    // The constant has its low 31 bits set, so topics 0 to 30 come on and bit 31 stays as it was.
    mPrintSubchannels[c] |= uint32_t(ePHC_AllChannels);
}

void PrintHandler::enableChannelDefault(int32_t c)
{
    if (!validChannel(c))
        return;
    mPrintChannels |= 1u << c;
    mPrintSubchannels[c] |= 1u;
}

// The channel's own bit is not touched, so a topic can be on while its channel is off.
void PrintHandler::enableSubchannel(int32_t c, int32_t s)
{
    if (validChannel(c) && validSubchannel(s))
        mPrintSubchannels[c] |= 1u << s;
}

void PrintHandler::disableSubchannel(int32_t c, int32_t s)
{
    if (validChannel(c) && validSubchannel(s))
        mPrintSubchannels[c] &= ~(1u << s);
}

void PrintHandler::disableChannel(int32_t c)
{
    // The topic mask survives, so enabling the channel again brings its earlier topics back.
    if (validChannel(c))
        mPrintChannels &= ~(1u << c);
}

void PrintHandler::disableChannelCompletely(int32_t c)
{
    if (!validChannel(c))
        return;
    mPrintChannels &= ~(1u << c);
    mPrintSubchannels[c] = 0;
}

bool PrintHandler::isChannelOn(int32_t c) const { return validChannel(c) && (mPrintChannels >> c & 1u); }

bool PrintHandler::isSubchannelOn(int32_t c, int32_t s) const
{
    return validChannel(c) && validSubchannel(s) && (mPrintSubchannels[c] >> s & 1u);
}

bool PrintHandler::isConfigSwitchOn(const ConfigSwitches& switches, const std::string& name)
{
    // The first entry with the name decides and later duplicates are ignored; the value must be
    // exactly "on".
    for (const auto& [field, value] : switches)
        if (field == name)
            return value == "on";
    return false;
}

void PrintHandler::applyConfig(const ConfigSwitches& switches)
{
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
        if (isConfigSwitchOn(switches, kChannelNames[c]))
            enableChannel(c);
    for (const SubchannelSwitch& s : kSwitches)
        if (isConfigSwitchOn(switches, s.name))
            enableSubchannel(s.channel, s.bit);
    // This runs for every channel whatever the switches say, so a configuration can add topics but
    // cannot keep a channel off.
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
        enableChannelDefault(c);
}

void PrintHandler::loadChannelConfig()
{
    ConfigSwitches switches;
    FileSystem::getInstance().loadConfigSwitches(mConfigFilename, switches);
    applyConfig(switches);
}

std::string PrintHandler::formatMessage(const char* format, ...)
{
    char buffer[ePHC_BufferSize];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative count is a formatting failure, after which the buffer's content cannot be relied
    // on.
    return n < 0 ? std::string() : std::string(buffer);
}

std::string PrintHandler::errorLine(const char* tag, const char* file, int line, const char* message)
{
    // A null message needs the shorter format, since passing null to %s is undefined.
    return message ? formatMessage("ERROR(%s): %s : %d : %s\n", tag, file, line, message)
                   : formatMessage("ERROR(%s): %s : %d\n", tag, file, line);
}

void PrintHandler::logError(const char* tag, const char* file, int line, const char* message)
{
    fputs(errorLine(tag, file, line, message).c_str(), stdout);
}

} // namespace Vyx::Game
