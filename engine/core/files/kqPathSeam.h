#pragma once
// The thin seam between the file layer and engine path parsing: the four parts of an
// engine path and the rebuilding of a path on a device root. It keeps to the parsing
// rules of the engine's path class (device part, folder with its last separator, name,
// extension without a version suffix) and is replaced by that class once it is in the
// Core; nothing outside the file layer uses it.
//
// The file roots live here too: the application folder (the executable's folder, whose
// tree every platform device reads) and the write folder (by default the application
// folder followed by "/../tmp", the parallel tree every write goes to). Both are
// configurable so that tests and tools run in a folder of their own.
#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core {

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

// Splits an engine path; a native path under the application folder becomes a "host:"
// path, any other text without a device part hangs from the default device's root.
void kqSplitPath(const char* text, kqPathParts& parts);

// root (without its last separator) + folder + name + "." + extension, '\\' made '/'.
void kqBuildPath(kqStringBuffer& out, const char* root, const kqPathParts& parts);

// Name with its extension ("a.kqz").
void kqFileNameWithExtension(kqStringBuffer& out, const kqPathParts& parts);

// Null or empty restores the default (the current working folder for the application
// folder; application folder + "/../tmp" for the write folder). Set before the file
// context is created; devices copy the roots when they are set up.
void kqSetFileAppFolder(const char* folder);
void kqSetFileWriteFolder(const char* folder);
const char* kqGetFileAppFolder();
// Into out: the configured write folder or the default one.
void kqGetFileWriteFolder(kqStringBuffer& out);

} // namespace Vyx::Core
