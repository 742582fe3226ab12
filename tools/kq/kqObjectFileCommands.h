#pragma once
// What kq dump and kq convert share: a native file read into an object directory through
// the engine's file context, with the reader's report kept as one line.
#include <string>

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
    // True when the native path names a file in the loaded file's folder.
    bool sameFolder(const char* path) const;

private:
    Vyx::Core::kqObjectDirectory* _directory = nullptr;
    std::string _error;
    std::string _folder;
};

// The folder and file name of a native path (relative paths against the working folder).
bool kqSplitNativePath(const char* path, std::string& folder, std::string& name);

// The last report text while capturing, one line.
void kqStartReportCapture();
std::string kqStopReportCapture();

} // namespace Vyx::Tools
