// kq convert IN OUT: reads an object file and writes it in the format OUT's extension names
// (.kqb in this machine's byte order, or the other one with --big-endian).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/text/kqXmlOutput.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqKQZCommand.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

// The whole text into a file beside path, renamed over path only once it is all on disk:
// a failed write leaves path (which may be the input) as it was.
bool writeWhole(const std::string& path, const char* text, size_t size)
{
    std::string temporary = path + ".kq-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    FILE* out = fdopen(fd, "wb");
    if (!out)
    {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    // Past the file size limit the write fails (EFBIG) instead of the signal ending the
    // tool with the temporary file left behind.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    bool written = fwrite(text, 1, size, out) == size;
    written = fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    written = fclose(out) == 0 && written;
    signal(SIGXFSZ, previous);
    if (written)
        return kqPlaceBeside(temporary, path);
    int why = errno;
    unlink(temporary.c_str());
    errno = why;
    return false;
}

// The dependencies of a written document that its reader would refuse (a path on another
// device, absolute or climbing out of its folder), each as a line naming it.
std::vector<std::string> unreadableDependencies(const char* text, size_t size)
{
    std::vector<std::string> lines;
    std::string document(text ? text : "", text ? size : 0);
    auto attribute = [](const std::string& element, const char* name) {
        std::string key = std::string(" ") + name + "=\"";
        size_t at = element.find(key);
        if (at == std::string::npos)
            return std::string();
        at += key.size();
        return element.substr(at, element.find('"', at) - at);
    };
    for (size_t at = document.find("<dependency "); at != std::string::npos; at = document.find("<dependency ", at + 1))
    {
        std::string element = document.substr(at, document.find('>', at) - at);
        std::string path = attribute(element, "path");
        if (path.find(':') != std::string::npos || path.rfind('/', 0) == 0 || path.find("..") != std::string::npos)
            lines.push_back("dependency '" + attribute(element, "name") + "' is out of the output's reach ('" + path +
                            "'): written into another folder than its input's, the file could not name it");
    }
    return lines;
}

int commandConvert(int argc, const char* const* argv, FILE*, FILE* err)
{
    bool allowLoss = false;
    bool bigEndian = false;
    std::vector<const char*> paths;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--allow-loss") == 0)
            allowLoss = true;
        else if (strcmp(argv[i], "--big-endian") == 0)
            bigEndian = true;
        else if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq convert: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2)
    {
        fprintf(err, "kq convert: expected IN and OUT\n");
        return kqUsage(err);
    }
    const char* outPath = paths[1];
    std::string shownOut = kqEscaped(outPath);
    // OUT is refused for what would refuse it as IN (a folder, a link, a too-long path)
    // before anything is read.
    std::string outFolder, outBase;
    struct stat folderState;
    std::string why = kqWhyNotAFile(outPath);
    if (why.empty() && kqSplitNativePath(outPath, outFolder, outBase) && stat(outFolder.c_str(), &folderState) != 0)
        why = std::string("cannot be written: ") + strerror(errno);
    if (!why.empty())
    {
        fprintf(err, "kq convert: %s: %s\n", shownOut.c_str(), why.c_str());
        return kExitFailure;
    }
    kqObjectSaver* saver = kqObjectDirectory::findSaver(outPath);
    bool platform = saver && strcmp(saver->getExtension(), "kqz") == 0;
    bool binary = saver && strcmp(saver->getExtension(), "kqb") == 0;
    if (bigEndian && !binary)
    {
        fprintf(err, "kq convert: --big-endian is for .kqb output only\n");
        return kqUsage(err);
    }
    if (!saver || (strcmp(saver->getExtension(), "kqx") != 0 && !platform && !binary))
    {
        fprintf(err, "kq convert: %s: no writer for this extension\n", shownOut.c_str());
        return kExitFailure;
    }
    kqLoadedFile file(paths[0]);
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq convert: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq convert: %s\n", file.error().c_str());
        return kExitFailure;
    }
    if (platform || binary)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        size_t lost = file.warnings().size();
        kqKQBWriteOptions options;
        options.bigEndian = bigEndian;
        // Named on the input's device beside the input, as the .kqx output below.
        std::string outName = strrchr(outPath, '/') ? strrchr(outPath, '/') + 1 : outPath;
        std::string enginePath = file.sameFolder(outPath) ? "host:/" + outName : std::string(outPath);
        options.path = enginePath.c_str();
        bool built = binary ? kqKQBBuildFile(file.directory(), options, bytes, error) == kSuccess
                            : kqBuildKqz(file.directory(), options.path, bytes, error);
        if (!built)
        {
            fprintf(err, "kq convert: %s: %s\n", shownOut.c_str(), kqEscaped(error).c_str());
            return kExitFailure;
        }
        // What the reader would refuse to load: a path on another device, absolute or climbing.
        for (kqObjectDirectory* d : file.directory()->dependencies())
        {
            std::string path = kqDependencyPathRelativeTo(d && d->_path.c_str() ? d->_path.c_str() : "",
                                                          options.path);
            if (path.find(':') != std::string::npos || path.rfind('/', 0) == 0 ||
                path.find("..") != std::string::npos)
            {
                fprintf(err, "kq convert: dependency '%s' is out of the output's reach ('%s'): written into "
                             "another folder than its input's, the file could not name it\n",
                        kqEscaped(d->_name.getText() ? d->_name.getText() : "").c_str(),
                        file.nativeText(path).c_str());
                ++lost;
            }
        }
        if (lost && !allowLoss)
        {
            fprintf(err, "kq convert: %s: not written: it would hold less than %s (%zu warning%s above; "
                         "--allow-loss writes it anyway)\n",
                    shownOut.c_str(), kqEscaped(paths[0]).c_str(), lost, lost == 1 ? "" : "s");
            return kExitFailure;
        }
        if (!writeWhole(outPath, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        {
            fprintf(err, "kq convert: %s: cannot be written: %s\n", shownOut.c_str(), strerror(errno));
            return kExitFailure;
        }
        return kExitOk;
    }
    kqXmlMemoryOutput text;
    kqKQXFile* writer = kqKQXFile::instantiateFromPool();
    kqStartReportCapture();
    // Beside the input the output is named on the input's device, so dependencies beside
    // both are written relative to it.
    std::string outName = strrchr(outPath, '/') ? strrchr(outPath, '/') + 1 : outPath;
    std::string enginePath = file.sameFolder(outPath) ? "host:/" + outName : std::string(outPath);
    kqResult built = writer->writeText(enginePath.c_str(), file.directory(), text);
    std::string report = kqStopReportCapture();
    std::vector<std::string> dropped = kqCapturedWarnings();
    // An error while the document still builds left something out of it.
    if (built == kSuccess)
        for (const std::string& error : kqCapturedErrors())
            dropped.push_back(error);
    writer->release();
    if (built == kSuccess)
        for (const std::string& path : unreadableDependencies(text.getText(), text.getSize()))
            dropped.push_back(path);
    for (const std::string& warning : dropped)
        fprintf(err, "kq convert: %s\n", file.nativeText(warning).c_str());
    if (built != kSuccess)
    {
        fprintf(err, "kq convert: %s\n",
                report.empty() ? "the document could not be built" : file.nativeText(report).c_str());
        return kExitFailure;
    }
    size_t lost = file.warnings().size() + dropped.size();
    if (lost && !allowLoss)
    {
        fprintf(err, "kq convert: %s: not written: it would hold less than %s (%zu warning%s above; "
                     "--allow-loss writes it anyway)\n",
                shownOut.c_str(), kqEscaped(paths[0]).c_str(), lost, lost == 1 ? "" : "s");
        return kExitFailure;
    }
    if (!writeWhole(outPath, text.getText(), text.getSize()))
    {
        fprintf(err, "kq convert: %s: cannot be written: %s\n", shownOut.c_str(), strerror(errno));
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(convert, "convert", "convert [--allow-loss] [--big-endian] IN OUT",
                "write an object file as OUT's format, all of it (unless --allow-loss)",
                &Vyx::Tools::commandConvert)
