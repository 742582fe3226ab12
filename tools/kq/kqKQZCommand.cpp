// kq dump --layout FILE and the .kqz output of kq convert.
#include "tools/kq/kqKQZCommand.h"

#include <cerrno>
#include <cstring>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

int kqDumpKqzLayout(const char* path, FILE* out, FILE* err)
{
    std::string shown = kqEscaped(path);
    std::string why = kqWhyNotAFile(path);
    // The name was escaped beforehand, so no call comes between a failed fopen and the strerror
    // that explains it. A reason already in why skips the open and is printed instead.
    FILE* in = why.empty() ? fopen(path, "rb") : nullptr;
    if (!in)
    {
        fprintf(err, "kq dump: %s: %s\n", shown.c_str(), why.empty() ? strerror(errno) : why.c_str());
        return kExitFailure;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    bool readAll = !ferror(in);
    fclose(in);
    if (!readAll)
    {
        fprintf(err, "kq dump: %s: cannot be read\n", shown.c_str());
        return kExitFailure;
    }
    // Only a file that begins as a .kqz is described; any other says so in one line.
    uint32_t magic = 0;
    // With fewer than four bytes magic stays 0, and nothing is read past the buffer.
    if (bytes.size() >= sizeof(magic))
        memcpy(&magic, bytes.data(), sizeof(magic));
    if (magic != kqKQZ::kMagic)
    {
        fprintf(err, "kq dump: %s: %s\n", shown.c_str(),
                magic == __builtin_bswap32(kqKQZ::kMagic) ? "a .kqz file of the other byte order, not this host's"
                                                          : "not a .kqz file (--layout shows platform object files only)");
        return kExitFailure;
    }
    std::string text;
    bool whole = kqKQZ::describeLayout(bytes.data(), bytes.size(), text);
    if (!whole)
    {
        // The last line names what is damaged: it becomes the error line.
        std::string why = "the layout is damaged";
        // For "a\nb\n" the last newline goes, start becomes 2, "b" is the error and "a\n" goes to
        // out. With a single line start is 0, so out gets nothing; with empty text the general
        // reason stays.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        size_t last = text.rfind('\n');
        size_t start = last == std::string::npos ? 0 : last + 1;
        if (start < text.size())
            why = text.substr(start);
        text.erase(start);
        fputs(text.c_str(), out);
        fprintf(err, "kq dump: %s: %s\n", shown.c_str(), why.c_str());
        return kExitFailure;
    }
    fputs(text.c_str(), out);
    return kExitOk;
}

// The path given here only goes into the save options; the result is left in bytes, and writing it
// to disk is up to the caller.
bool kqBuildKqz(kqObjectDirectory* directory, const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    kqKQZSaveOptions options;
    options.path = path;
    return kqKQZBuildFile(directory, kqKQZ::kPlatformThis, options, bytes, error) == kSuccess;
}

} // namespace Vyx::Tools
