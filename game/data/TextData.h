#pragma once
// Display texts (found by handle), and the class-wide slot of the string-localising function.
#include <string>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/utils/time/kqFrameTime.h"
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

// The print handler's switches: a channel mask, per channel a sub-channel mask, and the file
// they are read from when the record is created.
class PrintHandler : public kqSingleton
{
    KQ_DECLARE_CLASS(PrintHandler, kqSingleton)
public:
    void userInstantiate(bool fromFile) override;
    void userRelease() override
    {
        kqTSingleton<PrintHandler>::detach(this);
        kqSingleton::userRelease();
    }
    // Applies the configuration file; without a readable file (or its ConfigFile) the masks
    // stay. Answers whether it was read.
    bool readConfiguration();
    // The configuration key of a channel ("Animation" ... "UI"), "" out of range.
    static std::string channelKey(int32_t channel);

    uint32_t mPrintChannels;
    uint32_t mPrintSubchannels[ePC_ChannelCount];
    kqStringRef mConfigFilename;
};

// The game's two clocks; the application clock is never paused, the game clock is paused by
// switching its _active.
class GameTime : public kqSingleton
{
    KQ_DECLARE_CLASS(GameTime, kqSingleton)
public:
    VQ_SINGLETON_HOOKS(GameTime)
    Utils::kqFrameTime* _appTime;  // constructed
    Utils::kqFrameTime* _gameTime; // constructed
};

// The text of the LocalizedString a handle name ("namespace.name") designates; null when
// the name is empty or designates none.
const char* localizedText(const char* handleName);
// The same through a handle already held.
const char* localizedText(const kqHandle& handle);

} // namespace Vyx::Game::Data
