#include "engine/core/files/kqPathSeam.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

namespace Vyx::Core {

namespace {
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
    target[kRootFolderCapacity - 1] = 0;
    size_t n = std::strlen(target);
    while (n > 1 && isSeparator(target[n - 1]))
        target[--n] = 0;
}
} // namespace

void kqSetFileAppFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gRootLock);
    copyRoot(gAppFolder, folder);
}

void kqSetFileWriteFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gRootLock);
    copyRoot(gWriteFolder, folder);
}

const char* kqGetFileAppFolder()
{
    std::lock_guard<std::mutex> lock(gRootLock);
    if (!gAppFolder[0] && !getcwd(gAppFolder, sizeof(gAppFolder)))
        std::strcpy(gAppFolder, ".");
    return gAppFolder;
}

void kqGetFileWriteFolder(kqStringBuffer& out)
{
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

void kqSplitPath(const char* text, kqPathParts& parts)
{
    parts._media.clear();
    parts._directory.clear();
    parts._file.clear();
    parts._extension.clear();
    if (!text)
        text = "";
    const char* rest = text;
    if (const char* colon = std::strchr(text, ':'))
    {
        parts._media.appendN(text, int(colon - text + 1));
        rest = colon + 1;
    }
    else
    {
        // A native path under the application folder is a path of the default device.
        const char* app = kqGetFileAppFolder();
        size_t n = std::strlen(app);
        if (n > 1 && std::strncmp(text, app, n) == 0 && isSeparator(text[n]))
            rest = text + n;
        parts._media.set(kDefaultMediaName);
    }

    const char* last = nullptr;
    for (const char* c = rest; *c; ++c)
        if (isSeparator(*c))
            last = c;
    if (!isSeparator(rest[0]))
        parts._directory.set("/");
    if (last)
        parts._directory.appendN(rest, int(last - rest + 1));
    slashes(parts._directory);

    const char* name = last ? last + 1 : rest;
    const char* dot = name;
    while (*dot == '.')
        ++dot;
    dot = std::strchr(dot, '.');
    if (dot)
    {
        parts._file.appendN(name, int(dot - name));
        parts._extension.set(dot + 1);
    }
    else
        parts._file.set(name);

    // A version suffix (";1") goes.
    if (const char* semi = std::strrchr(parts._extension.c_str(), ';'))
        parts._extension.resize(int(semi - parts._extension.c_str()), 0);
    else if (const char* fsemi = std::strrchr(parts._file.c_str(), ';'))
        parts._file.resize(int(fsemi - parts._file.c_str()), 0);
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
