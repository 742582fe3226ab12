/*
 * Registers the text, print and clock classes with the object system and holds their working code.
 * Print switches travel from a configuration file into one channel mask and one sub-channel mask
 * per channel, and the two levels are tested separately. The two clocks are stepped together from
 * a single integer tick reading. Text lookup goes from a name to a handle, to an object, to its
 * string, and gives null at the first stage that fails.
 */
#include "game/data/TextData.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/FileSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(LocalizedString)
KQ_FIELDS(LocalizedString)
{
    KQ_FIELD(_value).setDefault("");
}

KQ_OBJECT_LIST_ROWS(LocalizedStringList, LocalizedString)

OpaqueWord LocalizeKqx::sLocalizedKqStringFunction{};

KQ_IMPLEMENT_CLASS(LocalizeKqx)
KQ_FIELDS(LocalizeKqx)
{
    // Registered by the address of the class-wide slot, because no object holds a copy of it.
    KQ_STATIC_FIELD("_localizedKqStringFunction", kqStructMetaField, &LocalizeKqx::sLocalizedKqStringFunction)
        .alignment(4);
}

KQ_IMPLEMENT_CLASS(PrintHandler)
KQ_FIELDS(PrintHandler)
{
    // Signed kinds, as the catalogue registers them: the masks are kept unsigned in memory
    // for their bit operations (the same 4 bytes; no mask uses the sign bit).
    KQ_FIELD_AS(mPrintChannels, kqIntMetaField);
    KQ_FIELD_AS(mPrintSubchannels, kqIntArrayMetaField);
    KQ_FIELD(mConfigFilename).setDefault("Kqx/PrintChannelConfig.kqx");
}

// Only a record that was not created from a file reads the configuration here. That comes last
// because readConfiguration takes the file name from mConfigFilename, which must have its value by
// then.
void PrintHandler::userInstantiate(bool fromFile)
{
    kqTSingleton<PrintHandler>::attach(this);
    // applyConfig has no step that switches a sub-channel off, so the masks must start at 0 or
    // leftover bits would count as enabled.
    for (uint32_t& mask : mPrintSubchannels)
        mask = 0;
    kqSingleton::userInstantiate(fromFile);
    if (!fromFile)
        readConfiguration();
}

namespace {
// Per channel, the enumeration of its sub-channels.
const kqMetaEnumGetter kSubchannelEnums[ePC_ChannelCount] = {
    &getEAnimationSubchannelEnum, &getECameraSubchannelEnum,      &getEChallengesSubchannelEnum,
    &getECommonPrintSubchannelEnum, &getEContentPackSubchannelEnum, &getEGameplaySubchannelEnum,
    &getELightingSubchannelEnum,  &getEMemorySubchannelEnum,      &getEOrbweaveSubchannelEnum,
    &getESaveGameSubchannelEnum,  &getEUISubchannelEnum,
};

bool validChannel(int32_t c) { return c >= 0 && c < ePC_ChannelCount; }
// 32 is the width of one mask; shifting a 32-bit value by 32 or more, or by a negative amount, is
// undefined in C++.
bool validSubchannel(int32_t s) { return s >= 0 && s < 32; }
} // namespace

// Cuts the four-character prefix off the enumerator's name, so "ePC_UI" becomes "UI". A name of
// four characters or fewer gives an empty key.
std::string PrintHandler::channelKey(int32_t channel)
{
    if (!validChannel(channel))
        return "";
    const char* name = getEPrintChannelEnum()->getValueString(channel).c_str();
    return name && strlen(name) > 4 ? std::string(name + 4) : std::string();
}

bool PrintHandler::isConfigSwitchOn(const ConfigSwitches& switches, const std::string& name)
{
    for (const auto& entry : switches)
        if (entry.first == name)
            return entry.second == "on";
    return false;
}

// A channel's key switches on its whole mask; a key of the form channel, two dashes, sub-channel
// switches on one bit. For example, if channel "UI" had a sub-channel enumerator "eUI_Menu" of
// value 3, the entry "UI--Menu" set to "on" would add 1 << 3, which is 8.
void PrintHandler::applyConfig(const ConfigSwitches& switches)
{
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
    {
        std::string key = channelKey(c);
        if (isConfigSwitchOn(switches, key))
            mPrintSubchannels[c] = uint32_t(ePHC_AllChannels);
        kqMetaEnum* sub = kSubchannelEnums[c]();
        for (int32_t i = 0; sub && i < sub->getCount(); ++i)
        {
            int32_t v = sub->getValue(i);
            const char* name = sub->getValueName(i).c_str();
            const char* tail = name ? strchr(name, '_') : nullptr;
            // Value 0 is not taken from the file, and values of 32 or more have no bit in the
            // mask. A name without an underscore has no tail and is skipped.
            if (v > 0 && v < 32 && tail && isConfigSwitchOn(switches, key + "--" + (tail + 1)))
                mPrintSubchannels[c] |= 1u << v;
        }
    }
    // Runs for every channel whatever the switches say: the file selects sub-channels only and
    // cannot turn a channel off.
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
    {
        mPrintChannels |= 1u << c;
        mPrintSubchannels[c] |= 1u << ePHC_DefaultChannel;
    }
}

bool PrintHandler::readConfiguration()
{
    ConfigSwitches switches;
    const char* file = mConfigFilename.c_str();
    // Leaving here skips applyConfig altogether, so without a file even the default sub-channel
    // bits stay unset.
    if (!file || !*file || !FileSystem::getInstance().loadConfigSwitches(file, switches))
        return false;
    applyConfig(switches);
    return true;
}

void PrintHandler::enableChannel(int32_t c)
{
    if (!validChannel(c))
        return;
    mPrintChannels |= 1u << c;
    mPrintSubchannels[c] |= uint32_t(ePHC_AllChannels);
}

void PrintHandler::enableChannelDefault(int32_t c)
{
    if (!validChannel(c))
        return;
    mPrintChannels |= 1u << c;
    mPrintSubchannels[c] |= 1u;
}

// Does not touch the channel's own bit, so isSubchannelOn can be true while isChannelOn is false.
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

// Keeps the sub-channel mask, so the earlier selection is still there when the channel's bit is
// set again; disableChannelCompletely discards it.
void PrintHandler::disableChannel(int32_t c)
{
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

std::string PrintHandler::formatMessage(const char* format, ...)
{
    char buffer[ePHC_BufferSize];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so a large n means a cut but terminated text. Only a
    // negative n is an error, and it gives an empty string.
    return n < 0 ? std::string() : std::string(buffer);
}

std::string PrintHandler::errorLine(const char* tag, const char* file, int line, const char* message)
{
    return message ? formatMessage("ERROR(%s): %s : %d : %s\n", tag, file, line, message)
                   : formatMessage("ERROR(%s): %s : %d\n", tag, file, line);
}

void PrintHandler::logError(const char* tag, const char* file, int line, const char* message)
{
    // fputs writes the finished line as it is; percent signs in a message are not read as format
    // codes again.
    fputs(errorLine(tag, file, line, message).c_str(), stdout);
}

KQ_IMPLEMENT_CLASS(GameTime)
KQ_FIELDS(GameTime)
{
    KQ_FIELD(_appTime).construct(true).reconstruct(true);
    KQ_FIELD(_gameTime).construct(true).reconstruct(true);
}
KQ_STARTUP_SINGLETON(GameTime)

namespace {
constexpr float kMaximumClockStep = 0.1f;

void limitStep(Utils::kqFrameTime* clock)
{
    if (clock)
        clock->_maximumStep = kMaximumClockStep;
}

// The clock's own update from a zero reading to the step takes the step whole, so its scale,
// limits and wrapped sum apply to the difference of integer ticks; the true reading is kept.
void advance(Utils::kqFrameTime* clock, float step, float reading)
{
    if (!clock)
        return;
    // With a step of 0.016 the clock sees a move from 0 to 0.016. Subtracting two large float
    // readings would lose the low digits.
    clock->_lastUpdateTime = 0.0f;
    clock->updateAt(step);
    clock->_lastUpdateTime = reading;
}
} // namespace

void GameTime::userInstantiate(bool fromFile)
{
    kqTSingleton<GameTime>::attach(this);
    kqSingleton::userInstantiate(fromFile);
    _lastTicks = 0;
    limitStep(_appTime);
    limitStep(_gameTime);
}

void GameTime::reset()
{
    for (Utils::kqFrameTime* clock : {_appTime, _gameTime})
        if (clock)
        {
            clock->reset();
            limitStep(clock);
        }
    _lastTicks = 0;
}

// The tick clock is read once so that both clocks get the same step. After creation or reset the
// step is measured from tick 0, and the step limit keeps that first one from becoming a jump.
void GameTime::update()
{
    GameTicks now = gameClockNow();
    float step = wrappedTickDifference(_lastTicks, now);
    _lastTicks = now;
    advance(_appTime, step, ticksToSeconds(now));
    advance(_gameTime, step, ticksToSeconds(now));
}

const char* localizedText(const kqHandle& handle)
{
    kqObject* object = handle.getObject();
    // A handle may designate an object of another class, so the type is tested before the
    // static_cast, which checks nothing itself.
    if (!object || !object->isOfType(LocalizedString::getClassMetaSafe()))
        return nullptr;
    return static_cast<LocalizedString*>(object)->_value.c_str();
}

// Resolves the name on each call; code that needs the same text often can hold a kqHandle and use
// the other overload.
const char* localizedText(const char* handleName)
{
    if (!handleName || !*handleName)
        return nullptr;
    kqHandle handle;
    handle.setFromText(handleName);
    return localizedText(handle);
}

} // namespace Vyx::Game::Data
