#include "game/data/TextData.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/FileSystem.h"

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
    KQ_STATIC_FIELD("_localizedKqStringFunction", kqStructMetaField, &LocalizeKqx::sLocalizedKqStringFunction)
        .alignment(4);
}

KQ_IMPLEMENT_CLASS(PrintHandler)
KQ_FIELDS(PrintHandler)
{
    KQ_FIELD(mPrintChannels);
    KQ_FIELD(mPrintSubchannels);
    KQ_FIELD(mConfigFilename).setDefault("Kqx/PrintChannelConfig.kqx");
}

void PrintHandler::userInstantiate(bool fromFile)
{
    kqTSingleton<PrintHandler>::attach(this);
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

// The first entry with the key decides; only the exact text "on" switches on.
bool switchedOn(const ConfigSwitches& switches, const std::string& key)
{
    for (const auto& entry : switches)
        if (entry.first == key)
            return entry.second == "on";
    return false;
}
} // namespace

std::string PrintHandler::channelKey(int32_t channel)
{
    if (channel < 0 || channel >= ePC_ChannelCount)
        return "";
    const char* name = getEPrintChannelEnum()->getValueString(channel).c_str();
    return name && strlen(name) > 4 ? std::string(name + 4) : std::string();
}

bool PrintHandler::readConfiguration()
{
    ConfigSwitches switches;
    const char* file = mConfigFilename.c_str();
    if (!file || !*file || !FileSystem::getInstance().loadConfigSwitches(file, switches))
        return false;
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
    {
        std::string key = channelKey(c);
        if (switchedOn(switches, key))
            mPrintSubchannels[c] = uint32_t(ePHC_AllChannels);
        kqMetaEnum* sub = kSubchannelEnums[c]();
        for (int32_t i = 0; sub && i < sub->getCount(); ++i)
        {
            int32_t v = sub->getValue(i);
            const char* name = sub->getValueName(i).c_str();
            const char* tail = name ? strchr(name, '_') : nullptr;
            if (v > 0 && v < 32 && tail && switchedOn(switches, key + "--" + (tail + 1)))
                mPrintSubchannels[c] |= 1u << v;
        }
    }
    for (int32_t c = 0; c < ePC_ChannelCount; ++c)
    {
        mPrintChannels |= 1u << c;
        mPrintSubchannels[c] |= 1u << ePHC_DefaultChannel;
    }
    return true;
}

KQ_IMPLEMENT_CLASS(GameTime)
KQ_FIELDS(GameTime)
{
    KQ_FIELD(_appTime).construct(true).reconstruct(true);
    KQ_FIELD(_gameTime).construct(true).reconstruct(true);
}
KQ_STARTUP_SINGLETON(GameTime)

const char* localizedText(const kqHandle& handle)
{
    kqObject* object = handle.getObject();
    if (!object || !object->isOfType(LocalizedString::getClassMetaSafe()))
        return nullptr;
    return static_cast<LocalizedString*>(object)->_value.c_str();
}

const char* localizedText(const char* handleName)
{
    if (!handleName || !*handleName)
        return nullptr;
    kqHandle handle;
    handle.setFromText(handleName);
    return localizedText(handle);
}

} // namespace Vyx::Game::Data
