#include "game/data/TextData.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqHandle.h"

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
