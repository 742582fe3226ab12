/*
 * Holds the two root folders in fixed buffers and turns engine paths into parts, native paths or
 * joined paths. gRootLock guards those buffers, while parsing runs outside it. Results are copied
 * from the path object into the caller's buffers, so they outlive a parser made for one call. The
 * write folder's default is built on the application folder, which is settled on first use if
 * nothing has set it.
 */
#include "engine/core/files/kqPathSeam.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

#include "engine/core/platform/kqOsxFilePath.h"

namespace Vyx::Core
{

namespace
{
std::mutex gRootLock;
char gAppFolder[kRootFolderCapacity] = "";
char gWriteFolder[kRootFolderCapacity] = "";

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

void slashes(kqStringBuffer& text)
{
    char* c = text.getCharacters();
    for (int i = 0; c && i < text.getLength(); ++i)
        if (c[i] == '\\')
            c[i] = '/';
}

void copyRoot(char* target, const char* folder)
{
    if (!folder || !*folder)
    {
        target[0] = 0;
        return;
    }
    std::strncpy(target, folder, kRootFolderCapacity - 1);
    // strncpy writes no terminator when the folder fills the limit. Longer text is cut to 511
    // characters.
    target[kRootFolderCapacity - 1] = 0;
    size_t n = std::strlen(target);
    // "/data//" becomes "/data", while the n > 1 test keeps a root of "/" whole.
    while (n > 1 && isSeparator(target[n - 1]))
        target[--n] = 0;
}
} // namespace

void kqSetFileAppFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gRootLock);
    copyRoot(gAppFolder, folder);
    // The executable's folder is the text before the last '/' of the path it is given.
    kqStackStringBuf<kRootFolderCapacity + 2> executable(gAppFolder);
    // For "/app" this hands over "/app/", whose text before the last slash is "/app" again.
    executable.appendChar('/');
    kqOsxSetExecutableFolder(executable.c_str());
}

void kqSetFileWriteFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gRootLock);
    copyRoot(gWriteFolder, folder);
}

const char* kqGetFileAppFolder()
{
    if (*kqOsxGetExecutableFolder())
        return kqOsxGetExecutableFolder();
    std::lock_guard<std::mutex> lock(gRootLock);
    // getcwd also fails when the path does not fit the buffer; the relative "." is used then.
    if (!gAppFolder[0] && !getcwd(gAppFolder, sizeof(gAppFolder)))
        std::strcpy(gAppFolder, ".");
    kqStackStringBuf<kRootFolderCapacity + 2> executable(gAppFolder);
    executable.appendChar('/');
    kqOsxSetExecutableFolder(executable.c_str());
    return kqOsxGetExecutableFolder();
}

void kqGetFileWriteFolder(kqStringBuffer& out)
{
    // Must come before the lock: kqGetFileAppFolder may take gRootLock itself, and a std::mutex
    // cannot be locked twice by one thread.
    const char* app = kqGetFileAppFolder();
    std::lock_guard<std::mutex> lock(gRootLock);
    if (gWriteFolder[0])
        out.set(gWriteFolder);
    else
    {
        out.set(app);
        out.append("/../tmp");
    }
}

namespace
{
bool splitWith(kqFilePath& path, const char* text, kqPathParts& parts)
{
    bool valid = path.setPath(text ? text : "") == kSuccess && path.isValid();
    parts._media.set(valid ? path.getMedia() : "");
    parts._directory.set(valid ? path.getDirectory() : "");
    parts._file.set(valid ? path.getFile() : "");
    parts._extension.set(valid ? path.getExtension() : "");
    return valid;
}

bool nativeWith(kqFilePath& path, const char* text, kqStringBuffer& out)
{
    out.clear();
    if (path.setPath(text ? text : "") != kSuccess || !path.isValid())
        return false;
    // Building the native path can itself make the path invalid, hence the second test after it.
    // out is still empty in that case.
    const char* native = path.getNativePath();
    if (!path.isValid())
        return false;
    out.set(native);
    return true;
}
// The caller's path object, or one on the stack for this call.
template <class Parse> bool withParser(kqFilePath* parser, Parse parse)
{
    if (parser)
        return parse(*parser);
    kqOsxFilePath path;
    return parse(path);
}
} // namespace

bool kqSplitPath(const char* text, kqPathParts& parts, kqFilePath* parser)
{
    return withParser(parser, [&](kqFilePath& path) { return splitWith(path, text, parts); });
}

bool kqNativePathOf(const char* text, kqStringBuffer& out, kqFilePath* parser)
{
    return withParser(parser, [&](kqFilePath& path) { return nativeWith(path, text, out); });
}

void kqFileNameWithExtension(kqStringBuffer& out, const kqPathParts& parts)
{
    out.set(parts._file.c_str());
    if (!parts._extension.isEmpty())
    {
        if (parts._extension.c_str()[0] != '.')
            out.appendChar('.');
        out.append(parts._extension.c_str());
    }
}

void kqBuildPath(kqStringBuffer& out, const char* root, const kqPathParts& parts)
{
    out.set(root ? root : "");
    int n = out.getLength();
    // Drops one separator only, and the directory must bring its own leading one: "/data/",
    // "/sub", "a" and "kqz" give "/data/sub/a.kqz".
    if (n > 0 && isSeparator(out.c_str()[n - 1]))
        out.resize(n - 1, 0);
    out.append(parts._directory.c_str());
    int d = parts._directory.getLength();
    if (d > 0 && !isSeparator(parts._directory.c_str()[d - 1]))
        out.appendChar('/');
    out.append(parts._file.c_str());
    if (!parts._file.isEmpty() && !parts._extension.isEmpty() && parts._extension.c_str()[0] != '.')
        out.appendChar('.');
    out.append(parts._extension.c_str());
    slashes(out);
}

} // namespace Vyx::Core
