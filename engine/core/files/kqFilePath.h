#pragma once
// The engine's parsed file path "<device>:<folder>/<name>.<extension>". A kqFilePath splits
// a text into device, folder, file name and extension, rebuilds the engine path and makes
// the native path the platform's file calls take. The native rules are virtual operations
// a platform class answers (kqOsxFilePath here); every path the engine makes is one.
//
// Parsing refuses a component, or a built path, longer than 255 characters: the path is
// then left empty and invalid rather than cut into the name of another file.
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core {

enum KQ_CORE_MEDIA : int
{
    KQ_CORE_MEDIA_HOST = 0,
    KQ_CORE_MEDIA_DISC = 1,
    KQ_CORE_MEDIA_HDD = 2,
    KQ_CORE_MEDIA_MEM = 3,
    KQ_CORE_MEDIA_RAM = 4,
    KQ_CORE_MEDIA_AUTO = 5,
    KQ_CORE_MEDIA_MAX_COUNT = 6,
};

// "host:", "disc:", "hdd:", "mem:", "ram:" and the empty text for AUTO; null outside.
const char* kqGetMediaName(int medium);

// The medium a path without a device falls back to (a Core setting: AUTO until Core
// start-up replaces it by HOST, which is what this platform starts with).
int kqGetDefaultMedium();
void kqSetDefaultMedium(int medium);

// What parsing needs of a registered storage device.
struct kqFilePathDevice
{
    const char* name = "";               // "host:"
    const char* internalNativePath = ""; // ends in '/'; may be empty
    const char* nativePath = "";
    const char* nativeMedia = "";
};

// The file context answers which device serves a text: the first in its device order whose
// name, or non-empty internal native path, is a prefix of the text. Returns true when found.
using kqFilePathDeviceLookup = bool (*)(const char* text, bool caseSensitive, kqFilePathDevice* device);
// Installs the lookup (null: no devices); returns the previous one.
kqFilePathDeviceLookup kqSetFilePathDeviceLookup(kqFilePathDeviceLookup lookup);

class kqFilePath : public kqObject
{
    KQ_DECLARE_CLASS(kqFilePath, kqObject)
public:
    static constexpr int kComponentSize = 256; // 255 characters and the terminator
    using Buffer = kqStackStringBuf<kComponentSize>;

    kqFilePath() = default;
    // Binds every buffer to its own storage (also after a read: stored bytes never
    // carry a usable buffer address) and leaves them empty.
    void userInstantiate(bool fromFile) override;
    // Copies the texts; the buffers stay bound to this object's storage.
    void userShallowCopy(const kqObject* source) override;
    void userDeepCopy(const kqObject* source) override;

    // Parses a path into device, folder, file and extension. Failure (reported) when a part
    // would not fit: the path is left empty and invalid.
    kqResult setPath(const char* path);
    const char* getFullPath();
    const char* getNativePath();
    const char* getInternalPath();
    const char* getNativeMedia();
    const char* getMediaDirectory();
    const char* getFileNameWithExtension();
    kqResult setFileName(const char* name);
    kqResult appendPath(const char* text);
    bool hasExtension(const char* extension) const;
    bool isValid() const { return !_invalid; }

    const char* getMedia() const { return _media.c_str(); }
    const char* getDirectory() const { return _directory.c_str(); }
    const char* getFile() const { return _file.c_str(); }
    const char* getExtension() const { return _extension.c_str(); }

    // The native rules, per medium or per path text.
    virtual const char* getNativePrefix(int medium);
    virtual const char* getNativeInternalPath(int medium);
    // The class of the storage device that serves the medium, or null.
    virtual kqMetaObject* getNativeStorageDeviceType(int medium);
    virtual int getNativeAllowRelativePaths(const char* path);
    virtual const char* getNativePostfix(const char* path);
    virtual const char* getNativeSeparator(const char* path);
    virtual const char* getNativeActivePrefix();
    virtual int getNativeCapitalize(const char* path);
    virtual int getNativeCaseSensitive();

    kqStackStringBuf<kComponentSize> _media;
    kqStackStringBuf<kComponentSize> _directory;
    kqStackStringBuf<kComponentSize> _file;
    kqStackStringBuf<kComponentSize> _extension;
    kqStackStringBuf<kComponentSize> _mediaDirectory;
    kqStackStringBuf<kComponentSize> _fileExtension;
    kqStackStringBuf<kComponentSize> _path;
    kqStackStringBuf<kComponentSize> _nativePath;

protected:
    // Root, folder, file and extension into one of the buffers; false (reported, buffer
    // emptied, path invalid) when it does not fit.
    bool buildPath(kqStringBuffer& buffer, const char* root);
    bool findDevice(const char* text, kqFilePathDevice* device);
    bool prefixEquals(const char* text, const char* prefix, int length);
    void refuse(const char* what, const char* text);

    bool _invalid = false; // run-time state, not a stored field
};

} // namespace Vyx::Core
