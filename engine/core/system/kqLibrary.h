#pragma once
// Engine libraries and the loader of library files. A library registers its classes through
// its register function, and only when it was built for the running Core version. This
// platform loads no code: the loader gives no library for any file, by design, so content
// that reaches the disk can never become executable.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core
{

// The Core version libraries must have been built for.
inline constexpr int kQuorinCoreVersion = 0x60200;

class kqLibrary;
using kqLibraryRegisterFunction = void (*)(kqLibrary* library);

// Abstract: its meta object makes no library; a platform loader makes its own kind.
class kqLibrary : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqLibrary, kqNamedObject)
public:
    kqLibrary() : _registerFunction(nullptr), _version(0) {}
    kqLibrary(const char* name, kqLibraryRegisterFunction function, int version)
        : _registerFunction(function), _version(version)
    {
        _name = name;
    }

    // Calls the register function when the version matches; reports a mismatch.
    // Answers whether the library was registered.
    bool registerLibrary();

    kqLibraryRegisterFunction _registerFunction;
    int32_t _version;
};

KQ_DECLARE_OBJECT_LIST(kqLibraryList, kqLibrary)

class kqLibraryLoader : public kqObject
{
    KQ_DECLARE_CLASS(kqLibraryLoader, kqObject)
public:
    kqLibraryLoader() = default;

    // Null: no library was loaded.
    virtual kqLibrary* loadLibrary(const char* path, int flags);
    virtual void unloadLibrary(kqLibrary* library);
    virtual void releaseLibraries();
    // False on this platform: no library file is ever mapped or run.
    virtual bool loadsCode() const { return false; }
};

class kqOsxLibrary : public kqLibrary
{
    KQ_DECLARE_CLASS(kqOsxLibrary, kqLibrary)
public:
    kqOsxLibrary() : _handle(nullptr) {}
    int getPlatformState() const { return 0; }

    void* _handle;
};

class kqOsxLibraryLoader : public kqLibraryLoader
{
    KQ_DECLARE_CLASS(kqOsxLibraryLoader, kqLibraryLoader)
public:
    kqOsxLibraryLoader() = default;
    kqLibrary* loadLibrary(const char* path, int flags) override;

    kqLibraryList* _libraries; // made with the loader
};

} // namespace Vyx::Core
