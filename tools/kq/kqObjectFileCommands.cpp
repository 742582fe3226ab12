// What kq dump and kq convert share: reading a native file through the engine's file
// context and keeping the reader's report as one line.
#include <string>
#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/system/kqReportHandler.h"
#include "tools/kq/kqObjectFileCommands.h"

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

std::string gLastReport;

int keepReport(int, const char* text)
{
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty())
        gLastReport = line.substr(0, line.find('\n'));
    return 0;
}

} // namespace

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
    gLastReport.clear();
    kqReportHandler::setOutputFunction(&keepReport);
}

std::string kqStopReportCapture()
{
    kqReportHandler::setOutputFunction(nullptr);
    return gLastReport;
}

kqLoadedFile::kqLoadedFile(const char* path)
{
    std::string folder, name;
    if (!kqSplitNativePath(path, folder, name))
    {
        _error = std::string(path) + ": not a file name";
        return;
    }
    _folder = folder;
    // The file's folder is the application folder: dependencies stay beside it.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder.c_str());
    kqObjectFilesStartUp(nullptr);
    // Files name classes that register on first use: every Core class is known to the tool.
    kqCoreRegisterMetaObjects();
    kqStartReportCapture();
    std::string enginePath = "host:/" + name;
    _directory = kqObjectDirectory::instantiateFromPool();
    kqResult result = kqObjectDirectory::read(_directory, enginePath.c_str(), kBlocking, nullptr, false);
    std::string report = kqStopReportCapture();
    if (result != kSuccess)
    {
        _directory->release();
        _directory = nullptr;
        if (!kqObjectDirectory::findLoader(enginePath.c_str()))
            _error = std::string(path) + ": not an object file of a known format";
        else
        {
            // The reader names the engine path; the user gave the native one.
            size_t at = report.find(enginePath);
            _error = at == std::string::npos ? std::string(path) + ": cannot be read"
                                             : std::string(path) + report.substr(at + enginePath.size());
        }
        return;
    }
    _directory->setName(name.substr(0, name.find('.')).c_str());
}

bool kqLoadedFile::sameFolder(const char* path) const
{
    std::string folder, name;
    return kqSplitNativePath(path, folder, name) && folder == _folder;
}

kqLoadedFile::~kqLoadedFile()
{
    kqReleaseObject(_directory);
    kqObjectFilesShutDown();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
}

} // namespace Vyx::Tools
