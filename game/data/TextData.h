#pragma once
// Display texts (found by handle), and the class-wide slot of the string-localising function.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/strings/kqHandle.h"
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

// The text of the LocalizedString a handle name ("namespace.name") designates; null when
// the name is empty or designates none.
const char* localizedText(const char* handleName);
// The same through a handle already held.
const char* localizedText(const kqHandle& handle);

} // namespace Vyx::Game::Data
