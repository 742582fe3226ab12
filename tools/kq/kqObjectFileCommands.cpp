// What kq dump and kq convert share: reading a native file through the engine's file
// context and keeping the reader's report as one line.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "tools/kq/kqObjectFileCommands.h"

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

struct Captured
{
    std::string lastError;
    std::string last;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

Captured gCaptured;

int keepReport(int severity, const char* text)
{
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    line = line.substr(0, line.find('\n'));
    if (line.empty())
        return 0;
    gCaptured.last = line;
    if (severity <= kError)
    {
        gCaptured.lastError = line;
        gCaptured.errors.push_back(line);
    }
    else if (severity == kWarning)
        gCaptured.warnings.push_back(line);
    return 0;
}

// Every occurrence of from in text made to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string kqEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (c < 0x20 || c == 0x7f)
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        else
            out += char(c);
    }
    return out;
}

std::string kqWhyNotAFile(const char* path)
{
    std::string folder, name;
    if (!kqSplitNativePath(path, folder, name))
    {
        char cwd[4096];
        return *path && *path != '/' && !getcwd(cwd, sizeof cwd) ? "the working folder cannot be read"
                                                                 : "not a file name";
    }
    // The engine's paths hold a folder and a name of bounded length.
    if (name.size() >= size_t(kPathComponentCapacity) || folder.size() >= size_t(kRootFolderCapacity))
        return "the path is too long";
    struct stat st;
    if (::lstat(path, &st) != 0)
        return errno == ENAMETOOLONG ? "the path is too long" : "";
    if (S_ISLNK(st.st_mode))
        return "is a link, not a file (give the file it names)";
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    return "";
}

namespace
{

// The temporary file being filled, removed when an interrupt (Ctrl-C) or a kill ends the tool.
char gPending[4096];
volatile sig_atomic_t gHasPending = 0;

void removePendingAndStop(int number)
{
    if (gHasPending)
        unlink(gPending);
    signal(number, SIG_DFL);
    raise(number);
}

} // namespace

std::string kqTemporaryBeside(const std::string& path, std::string& why)
{
    std::string temporary = path + ".kq-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        why = strerror(errno);
        return "";
    }
    close(fd);
    if (temporary.size() < sizeof(gPending))
    {
        memcpy(gPending, temporary.c_str(), temporary.size() + 1);
        gHasPending = 1;
        struct sigaction action = {};
        action.sa_handler = &removePendingAndStop;
        sigemptyset(&action.sa_mask);
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            sigaction(number, &action, nullptr);
    }
    return temporary;
}

void kqDiscardBeside(const std::string& temporary)
{
    gHasPending = 0;
    unlink(temporary.c_str());
}

bool kqPlaceBeside(const std::string& temporary, const std::string& path)
{
    // mkstemp makes the file 0600; what the tool writes is as readable as any other file.
    mode_t mask = umask(0);
    umask(mask);
    bool placed = chmod(temporary.c_str(), 0666 & ~mask) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
    gHasPending = 0;
    if (!placed)
    {
        int why = errno;
        unlink(temporary.c_str());
        errno = why;
    }
    return placed;
}

// The folder and file name of a native path (relative paths against the working folder).
bool kqSplitNativePath(const char* path, std::string& folder, std::string& name)
{
    std::string full = path;
    if (full.empty())
        return false;
    if (full[0] != '/')
    {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)))
            return false;
        full = std::string(cwd) + "/" + full;
    }
    size_t slash = full.rfind('/');
    folder = slash == 0 ? "/" : full.substr(0, slash);
    name = full.substr(slash + 1);
    return !name.empty();
}

void kqStartReportCapture()
{
    gCaptured = Captured{};
    kqReportHandler::setOutputFunction(&keepReport);
}

std::string kqStopReportCapture()
{
    kqReportHandler::setOutputFunction(nullptr);
    return gCaptured.lastError.empty() ? gCaptured.last : gCaptured.lastError;
}

std::vector<std::string> kqCapturedWarnings()
{
    return gCaptured.warnings;
}

std::vector<std::string> kqCapturedErrors()
{
    return gCaptured.errors;
}

kqLoadedFile::kqLoadedFile(const char* path)
{
    std::string shown = kqEscaped(path);
    std::string folder, name;
    std::string why = kqWhyNotAFile(path);
    if (!why.empty() || !kqSplitNativePath(path, folder, name))
    {
        _error = shown + ": " + (why.empty() ? "not a file name" : why);
        return;
    }
    _folder = folder;
    // Dependencies resolve beside the file, so its folder roots the host device; the write
    // tree is that same folder, so no parallel tmp/ file can stand in for the one given.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder.c_str());
    kqSetFileWriteFolder(folder.c_str());
    // The whole Core, as a game reads: handles, memory handles and object files are started.
    kqCoreRegister(kqCoreHeaderVersion);
    _started = true;
    // Files name classes that register on first use: every class the tool links is known.
    kqRegisterToolLibraries();
    kqStartReportCapture();
    std::string enginePath = "host:/" + name;
    _directory = kqObjectDirectory::instantiateFromPool();
    kqResult result = kqObjectDirectory::read(_directory, enginePath.c_str(), kBlocking, nullptr, false);
    std::string report = kqStopReportCapture();
    // An error in a read that still succeeds (a dependency that cannot be loaded) lost
    // what it named: it is shown as the warnings are.
    std::vector<std::string> lost = kqCapturedWarnings();
    if (result == kSuccess)
        for (const std::string& error : kqCapturedErrors())
            lost.push_back(error);
    _enginePath = enginePath;
    _path = path;
    for (const std::string& warning : lost)
        _warnings.push_back(nativeText(warning));
    if (result != kSuccess)
    {
        _directory->release();
        _directory = nullptr;
        if (!kqObjectDirectory::findLoader(enginePath.c_str()))
            _error = shown + ": not an object file of a known format";
        else
        {
            // The reason follows the engine path in the reader's line of kReaderLine
            // characters; a name long enough to fill it cuts the reason, and a cut reason
            // is no reason.
            constexpr size_t kReaderLine = 255;
            size_t at = report.find(enginePath + ": ");
            std::string reason = at == std::string::npos ? "" : report.substr(at + enginePath.size() + 2);
            if (reason.empty() || enginePath.size() + 2 + reason.size() >= kReaderLine)
                reason = "cannot be read";
            _error = shown + ": " + nativeText(reason);
        }
        return;
    }
    // Objects the reader skipped (a class this tool does not know) and none kept: nothing of
    // the file was read, whatever the reader's result.
    if (_directory->getObjectCount() == 0 && !_warnings.empty())
    {
        _directory->release();
        _directory = nullptr;
        _error = shown + ": none of its objects could be read (" + std::to_string(_warnings.size()) + " warning" +
                 (_warnings.size() == 1 ? "" : "s") + " above)";
        return;
    }
    _directory->setName(name.substr(0, name.find('.')).c_str());
}

std::string kqLoadedFile::nativeText(const std::string& report) const
{
    // The reader names engine paths; the user gave native ones (dependencies sit beside it).
    if (_enginePath.empty())
        return kqEscaped(report);
    std::string shownFolder = _folder == "/" ? "/" : _folder + "/";
    return kqEscaped(replaced(replaced(report, _enginePath, _path), "host:/", shownFolder));
}

bool kqLoadedFile::sameFolder(const char* path) const
{
    std::string folder, name;
    return kqSplitNativePath(path, folder, name) && folder == _folder;
}

kqLoadedFile::~kqLoadedFile()
{
    // Dependencies were loaded through the stream manager, which holds each load (and its
    // bound handles) until it is removed: they are unloaded before the Core's memory goes.
    kqObjectStreamManager* streams = kqObjectStreamManager::getInstanceIfCreated();
    for (int32_t i = 0; streams && _directory && i < _directory->getDependencyCount(); ++i)
        streams->remove(_directory->getDependency(i));
    kqReleaseObject(_directory);
    if (_started)
        kqCoreUnregister();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
}

} // namespace Vyx::Tools
