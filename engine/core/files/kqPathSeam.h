#pragma once
// The file layer's use of engine paths: parsing goes through the platform's path class
// (kqOsxFilePath), whose device lookups the file context answers; the four parts come
// back in a small record, and device roots are rebuilt with the same joining rule.
//
// The file roots live here too: the application folder (the executable's folder, whose
// tree every platform device reads) and the write folder (by default the application
// folder followed by "/../tmp", the parallel tree every write goes to). Both are
// configurable so that tests and tools run in a folder of their own.
#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core
{

class kqFilePath;

inline constexpr const char* kDefaultMediaName = "host:";
inline constexpr int kPathComponentCapacity = 256;
inline constexpr int kRootFolderCapacity = 512;

struct kqPathParts
{
    kqStackStringBuf<kPathComponentCapacity> _media;
    kqStackStringBuf<kPathComponentCapacity> _directory;
    kqStackStringBuf<kPathComponentCapacity> _file;
    kqStackStringBuf<kPathComponentCapacity> _extension;
};

// Splits an engine path; a native path under the application folder becomes the path of
// a device, any other text without a device part hangs from the default device's root.
// False when the path is refused (a part too long): the parts are then empty.
// parser: the path object to parse with (the platform's class), or null for one of its own.
bool kqSplitPath(const char* text, kqPathParts& parts, kqFilePath* parser = nullptr);

// The native path an operation on text works on; false when the path is refused.
bool kqNativePathOf(const char* text, kqStringBuffer& out, kqFilePath* parser = nullptr);

// root (without its last separator) + folder + name + "." + extension, '\\' made '/'.
void kqBuildPath(kqStringBuffer& out, const char* root, const kqPathParts& parts);

// Name with its extension ("a.kqz").
void kqFileNameWithExtension(kqStringBuffer& out, const kqPathParts& parts);

// The application folder is the executable's folder (kqOsxSetExecutableFolder);
// kqSetFileAppFolder records a folder as that directly. The write folder: null or empty
// restores the default (application folder + "/../tmp"). Set before the file context is
// created; devices copy the roots when they are set up. Without a recorded executable
// folder the application folder is the current working folder.
void kqSetFileAppFolder(const char* folder);
void kqSetFileWriteFolder(const char* folder);
const char* kqGetFileAppFolder();
// Into out: the configured write folder or the default one.
void kqGetFileWriteFolder(kqStringBuffer& out);

} // namespace Vyx::Core
