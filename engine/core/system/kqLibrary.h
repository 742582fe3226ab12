#pragma once
// Engine libraries and the loader of library files. A library registers its classes through
// its register function, and only when it was built for the running Core version. This
// platform loads no code: the loader gives no library for any file, by design, so content
// that reaches the disk can never become executable.
#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/text/kqRegistryList.h"

namespace Vyx::Core
{

// The Core version libraries must have been built for.
inline constexpr int kQuorinCoreVersion = 0x60200;

class kqLibrary;
using kqLibraryRegisterFunction = void (*)(kqLibrary* library);

class kqLibrary : public kqObject
{
public:
    kqLibrary() = default;
    kqLibrary(const char* name, kqLibraryRegisterFunction function, int version)
        : _name(name), _registerFunction(function), _version(version)
    {
    }

    // Calls the register function when the version matches; reports a mismatch.
    // Answers whether the library was registered.
    bool registerLibrary();

    kqStringRef _name; // inherited from the named-object base once the object model lands
    kqLibraryRegisterFunction _registerFunction = nullptr;
    int _version = 0;
};

// Non-owning list of libraries (stands in for the engine's object list).
using kqLibraryList = kqTInterimList<kqLibrary*>;

class kqLibraryLoader : public kqObject
{
public:
    // Null: no library was loaded.
    virtual kqLibrary* loadLibrary(const char* path, int flags);
    virtual void unloadLibrary(kqLibrary* library);
    virtual void releaseLibraries();
    // False on this platform: no library file is ever mapped or run.
    virtual bool loadsCode() const { return false; }
};

class kqOsxLibrary : public kqLibrary
{
public:
    int getPlatformState() const { return 0; }

    void* _handle = nullptr;
};

class kqOsxLibraryLoader : public kqLibraryLoader
{
public:
    kqLibrary* loadLibrary(const char* path, int flags) override;

    kqLibraryList _libraries;
};

} // namespace Vyx::Core
