#pragma once
// What kq dump and kq convert share: a native file read into an object directory through
// the engine's file context, with the reader's report kept as one line.
#include <string>
#include <vector>

namespace Vyx::Core
{
class kqObjectDirectory;
}

namespace Vyx::Tools
{

class kqLoadedFile
{
public:
    // Loads path (a native path) into a fresh directory; error() names the failure.
    explicit kqLoadedFile(const char* path);
    ~kqLoadedFile();
    kqLoadedFile(const kqLoadedFile&) = delete;
    kqLoadedFile& operator=(const kqLoadedFile&) = delete;

    Vyx::Core::kqObjectDirectory* directory() const { return _directory; }
    const std::string& error() const { return _error; }
    // The reader's warnings (objects it skipped, fields it dropped), native path named.
    const std::vector<std::string>& warnings() const { return _warnings; }
    // A report with the engine's paths of the file and its folder made native, control bytes escaped.
    std::string nativeText(const std::string& report) const;
    // True when the native path names a file in the loaded file's folder.
    bool sameFolder(const char* path) const;

private:
    Vyx::Core::kqObjectDirectory* _directory = nullptr;
    std::string _error;
    std::string _folder;
    std::string _enginePath;
    std::string _path;
    std::vector<std::string> _warnings;
    bool _started = false;
};

// The folder and file name of a native path (relative paths against the working folder).
bool kqSplitNativePath(const char* path, std::string& folder, std::string& name);

// Why a native path cannot be read as a file ("is a folder", ...), or empty when it can be tried.
std::string kqWhyNotAFile(const char* path);

// An empty file made beside path (path + ".kq-XXXXXX") for a writer to fill; empty, with
// why holding the system's reason, when it cannot be made. Until it is placed or discarded,
// an interrupt or a kill (SIGINT, SIGTERM, SIGHUP) removes it before the tool ends.
std::string kqTemporaryBeside(const std::string& path, std::string& why);
// The temporary file removed (the write it was for failed).
void kqDiscardBeside(const std::string& temporary);
// The filled temporary file made readable as the user's files are and renamed over path;
// on failure it is removed and errno says why.
bool kqPlaceBeside(const std::string& temporary, const std::string& path);

// Control bytes written as \xNN, so a name or a report from a file stays one readable line.
std::string kqEscaped(const std::string& text);

// Reports while capturing: the last error (else the last report) as one line; warnings kept apart.
void kqStartReportCapture();
std::string kqStopReportCapture();
std::vector<std::string> kqCapturedWarnings();
std::vector<std::string> kqCapturedErrors();

// Registers every class and enumeration of every library the tool links, in their drivers'
// order, so a file may name any of them.
void kqRegisterToolLibraries();

} // namespace Vyx::Tools
