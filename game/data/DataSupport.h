#pragma once
// Shapes shared by the game's data classes.
#include <cstdint>

#include "engine/core/object/kqSingleton.h"

// The instance hooks of a game singleton: creation records the one instance, release forgets it.
#define VQ_SINGLETON_HOOKS(X)                                                                                \
    void userInstantiate(bool fromFile) override                                                             \
    {                                                                                                        \
        ::Vyx::Core::kqTSingleton<X>::attach(this);                                                          \
        ::Vyx::Core::kqSingleton::userInstantiate(fromFile);                                                 \
    }                                                                                                        \
    void userRelease() override                                                                              \
    {                                                                                                        \
        ::Vyx::Core::kqTSingleton<X>::detach(this);                                                          \
        ::Vyx::Core::kqSingleton::userRelease();                                                             \
    }

namespace Vyx::Core {
class kqObjectDirectory;
class kqMemoryRefMetaField;
class kqMetaEnum;
} // namespace Vyx::Core

namespace Vyx::Game::Data {

// A 4-byte value the meta system keeps as raw bytes (a structure field).
struct OpaqueWord
{
    uint32_t word;
};

// A name from data (content packs too) that becomes part of a path: the name when it is a
// plain relative name (no "..", no absolute path, no device), else null.
const char* safeDataName(const char* name);

// Binds the named objects of a loaded file to handles in the namespace of another file's
// base name: a content pack's table read on its own is named by the game file it merges into
// ("Localizable.bio_x" for "Localized/en.lproj/LocalizablePack0001.kqx" bound as
// "Localized/en.lproj/Localizable.kqx").
void bindUnderBaseName(Core::kqObjectDirectory* directory, const char* path);

// A data list's inherited "_data" field given elements of an enumeration of its own, so lists
// in files are written and read as the enumeration's names. Nothing without the field.
void giveEnumElements(Core::kqMemoryRefMetaField* data, Core::kqMetaEnum* (*getEnum)());

// Debug switches of the data take effect only in debug builds: tuning files can come from
// downloaded content.
#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif

} // namespace Vyx::Game::Data
