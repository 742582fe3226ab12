/*
 * Hands out the Audio library's class and enumeration tables and passes registration on to
 * registerAudioLibraryClasses and registerAudioEnumMetas. The tables hold getter functions, so
 * fetching a table registers nothing; running a getter does. Whoever adds a class or enumeration
 * has to keep the row order in step with those functions.
 */
#include "engine/audio/catalogue/kqAudioRegistration.h"

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"

namespace Vyx::Audio
{

namespace
{
// The order registerAudioLibraryClasses ensures them in.
const Core::kqCoreClassPlace kPlaces[] = {
    {"kqZorvaAudioContext", &kqZorvaAudioContext::getClassMetaSafe},
    {"kqSound", &kqSound::getClassMetaSafe},
    {"kqAudioContext", &kqAudioContext::getClassMetaSafe},
};

const Core::kqMetaEnumGetter kEnumOrder[] = {&kqGetOpenStateEnum, &kqGetCodecTypeEnum, &kqGetModeFlagsEnum,
                                             &kqGetDebugLevelEnum, &kqGetStreamBufferUnitsEnum};
} // namespace

const Core::kqCoreClassPlace* kqGetAudioClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

const Core::kqMetaEnumGetter* kqGetAudioEnumOrder(int32_t* count)
{
    return Core::kqCatalogueRows(kEnumOrder, count);
}

Core::kqMetaEnum* kqAudioRegisterEnums()
{
    return registerAudioEnumMetas();
}

void kqAudioRegisterMetaObjects()
{
    registerAudioLibraryClasses();
}

} // namespace Vyx::Audio
