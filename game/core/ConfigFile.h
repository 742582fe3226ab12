#pragma once
// The game's switch files (print channels): a ConfigFile holds a list of named values.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

// The registration macros name the engine's types unqualified.
namespace Vyx::Game::Data {

using namespace Vyx::Core;

class ConfigEntry : public kqObject
{
    KQ_DECLARE_CLASS(ConfigEntry, kqObject)
public:
    kqStringRef _configField;
    kqStringRef _configValue;
};

KQ_DECLARE_OBJECT_LIST(ConfigEntryList, ConfigEntry)

class ConfigFile : public kqObject
{
    KQ_DECLARE_CLASS(ConfigFile, kqObject)
public:
    ConfigEntryList* _entryList;
};

} // namespace Vyx::Game::Data

namespace Vyx::Game {
using Data::ConfigEntry;
using Data::ConfigEntryList;
using Data::ConfigFile;
} // namespace Vyx::Game
