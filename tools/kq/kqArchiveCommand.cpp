// kq pack, kq list, kq extract: the project's content packs (.kqa). Packing stores each file
// under its path relative to the current folder, the name the game opens it by; listing and
// extracting read the archive with the reader's own checks.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files/kqArchiveFormat.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;
namespace fs = std::filesystem;

namespace
{

// A stored name that stays under the folder it is taken from: relative, no "..", no empty
// or "." parts, no backslashes.
bool isContainedName(const std::string& name)
{
    // A backslash is refused anywhere because the loop below splits only at '/'. "a\..\b" would
    // pass as one harmless-looking part, yet climb on a system that takes backslash as a
    // separator.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash gets one more turn. For "a/" start becomes 2, the
    // size of the name, and the empty last part is refused. For "a/b" start goes 0, 2, 4 and the
    // loop ends past the size of 3.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string storedName(std::string path)
{
    // isContainedName refuses "." parts, so the harmless leading ones that shells and folder walks
    // produce go first: "././maps/a" becomes "maps/a". A "." further inside, as in "maps/./a",
    // stays and is refused later.
    while (path.rfind("./", 0) == 0)
        path.erase(0, 2);
    return path;
}

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    // fread returns 0 both at the end and on an error, so the loop stops alike for both and ferror
    // decides afterwards. On failure bytes may hold the part read so far.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool good = !std::ferror(file);
    std::fclose(file);
    return good;
}

int runPack(int argc, const char* const* argv, FILE* out, FILE* err)
{
    kqArchiveWriter::Options options;
    const char* output = nullptr;
    std::vector<std::string> inputs;
    // The first argument that is not an option is the archive and the later ones are inputs.
    // Options may stand anywhere between them.
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--big-endian") == 0)
            options.bigEndian = true;
        else if (std::strcmp(argv[i], "--nocase") == 0)
            options.caseInsensitiveHash = true;
        else if (argv[i][0] == '-' && argv[i][1])
        {
            // A lone "-" does not come here, because the test asks for a second character, and so
            // counts as a file name. An input that begins with a dash can be given as "./-name",
            // since storedName strips the prefix.
            std::fprintf(err, "kq pack: unknown option %s\n", argv[i]);
            return kExitUsage;
        }
        else if (!output)
            output = argv[i];
        else
            inputs.push_back(argv[i]);
    }
    if (!output || inputs.empty())
        return kqUsage(err);

    // Folders give every regular file under them, in name order.
    std::vector<std::string> files;
    for (const std::string& input : inputs)
    {
        // A path that does not exist is simply not a directory here. It joins the files and is
        // reported by the size check below.
        std::error_code ec;
        if (fs::is_directory(input, ec))
        {
            std::vector<std::string> found;
            // generic_string() puts '/' between the parts on every platform, which is the only
            // separator isContainedName accepts.
            for (auto it = fs::recursive_directory_iterator(input, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file(ec))
                    found.push_back(it->path().generic_string());
            // A directory walk has no promised order, so sorting gives the writer the same
            // sequence on every run. Each folder is sorted by itself, which keeps the inputs in
            // command-line order.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        }
        else
            files.push_back(input);
    }
    kqArchiveWriter writer(options);
    for (const std::string& path : files)
    {
        // Only the stored name is trimmed. The file is still read through the path as it was
        // given.
        std::string name = storedName(path);
        if (!isContainedName(name))
        {
            std::fprintf(err, "kq pack: %s: not a path under the current folder\n", path.c_str());
            return kExitFailure;
        }
        std::error_code ec;
        // The size goes to the writer before any bytes are read. A missing file sets ec here, and
        // the second test turns away whatever is not a regular file.
        uintmax_t size = fs::file_size(path, ec);
        if (ec || !fs::is_regular_file(path, ec))
        {
            std::fprintf(err, "kq pack: %s: cannot read\n", path.c_str());
            return kExitFailure;
        }
        // The callback owns a copy of the path and opens the file only when it is called, so
        // adding many files does not load their contents here.
        writer.add(name, size, [path](std::vector<uint8_t>& bytes) { return readWhole(path, bytes); });
    }
    std::string error;
    std::error_code folder;
    // An output that does not exist yet gives false here, which is the usual case.
    if (fs::is_directory(output, folder))
    {
        std::fprintf(err, "kq pack: %s: is a folder, not a file\n", output);
        return kExitFailure;
    }
    // Cleared so that a value found after a failure was set during the write and not by one of the
    // earlier checks.
    errno = 0;
    if (!kqWriteArchiveFile(writer, output, error))
    {
        // The file could not be made or written: the system's reason goes with it.
        if (errno && (error.rfind("cannot create ", 0) == 0 || error.rfind("cannot write ", 0) == 0))
            error += std::string(": ") + std::strerror(errno);
        std::fprintf(err, "kq pack: %s: %s\n", output, error.c_str());
        return kExitFailure;
    }
    // The count is of files after folders were expanded: one folder holding 12 files prints 12.
    std::fprintf(out, "%s: %zu files\n", output, files.size());
    return kExitOk;
}

// An archive read with the reader's checks.
struct OpenArchive
{
    // Owned by this object from open() on. The destructor closes it even when open() fails
    // halfway, so callers can just return.
    FILE* file = nullptr;
    uint64_t size = 0;
    uint32_t words[12] = {};
    // Set by the header check. The name table stays in the archive's own byte order, so nameOf
    // passes this flag on with each lookup.
    bool swapped = false;
    std::vector<uint32_t> toc; // aligned to 4
    std::vector<uint8_t> names;
    kqArchiveIndex index;

    ~OpenArchive()
    {
        if (file)
            std::fclose(file);
    }
    // Every read seeks from the start of the file, so calls can come in any order. A short read is
    // a failure, so a partly filled buffer is not taken for data.
    bool readAt(uint64_t offset, void* buffer, size_t length)
    {
        return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(buffer, 1, length, file) == length;
    }
    bool open(const char* path, std::string& why)
    {
        file = std::fopen(path, "rb");
        if (!file || fseeko(file, 0, SEEK_END) != 0)
        {
            why = std::strerror(errno);
            return false;
        }
        size = uint64_t(ftello(file));
        uint8_t header[kqArchiveHeaderSize];
        // This stands when the header read itself fails, as kqArchiveReadHeader is then not
        // reached to give a reason of its own.
        const char* reason = "too short for an archive";
        if (!readAt(0, header, sizeof header) || !kqArchiveReadHeader(header, size, words, swapped, &reason))
        {
            why = reason;
            return false;
        }
        // Rounds the byte count up to whole 32-bit words: 10 bytes give (10 + 3) / 4 = 3 words.
        // Only the real byte count is read, so the padding stays zero.
        toc.resize((size_t(words[kqArchiveWordTocSize]) + 3) / 4);
        if (!readAt(kqArchiveHeaderSize, toc.data(), words[kqArchiveWordTocSize]) ||
            !kqArchiveLoadToc(toc.data(), words, swapped, size, index, &reason))
        {
            why = reason;
            return false;
        }
        // An archive without a name table still opens. nameOf then falls back to hashes.
        names.resize(words[kqArchiveWordNameSize]);
        if (!names.empty() && !readAt(words[kqArchiveWordNameOffset], names.data(), names.size()))
        {
            why = "cannot read the name table";
            return false;
        }
        return true;
    }
    bool openOrSay(const char* command, const char* path, FILE* err)
    {
        std::string why = kqWhyNotAFile(path);
        if (why.empty() && open(path, why))
            return true;
        std::fprintf(err, "kq %s: %s: %s\n", command, path, why.c_str());
        return false;
    }
    // The i-th name, or its hash when the archive carries none.
    std::string nameOf(uint32_t i, bool& known) const
    {
        const char* name = kqArchiveNameAt(names.data(), uint32_t(names.size()), index.count, i, swapped);
        known = name != nullptr;
        if (name)
            return name;
        // '#', eight hex digits and the terminator take 10 of the 16 bytes.
        char text[16];
        std::snprintf(text, sizeof text, "#%08x", index.ids[i]);
        return text;
    }
    bool contents(uint32_t i, std::vector<uint8_t>& bytes)
    {
        const kqArchiveFileInfo& info = index.infos[i];
        bytes.assign(info.size, 0);
        // A file stored whole is one run of raw bytes at its offset. An empty one succeeds without
        // touching the archive.
        if (info.firstEntry == kqArchiveStoredWhole)
            return info.size == 0 || readAt(info.offset, bytes.data(), info.size);
        std::vector<uint8_t> stored(kqArchiveBlockSize);
        for (uint32_t k = 0; k < kqArchiveBlockCount(info.size); ++k)
        {
            kqArchiveBlockPlace place;
            if (!index.block(info, k, place))
                return false;
            // Block k starts at k times the block size in the unpacked file, so each block is
            // written straight to its final place. The product is taken in size_t.
            uint8_t* target = bytes.data() + size_t(k) * kqArchiveBlockSize;
            // place.start counts from the file's own offset, not from the start of the archive.
            uint64_t at = uint64_t(info.offset) + place.start;
            if (!place.compressed)
            {
                if (!readAt(at, target, place.length))
                    return false;
            }
            else if (!readAt(at, stored.data(), place.stored) ||
                     kqArchiveInflateBlock(stored.data(), place.stored, target, place.length) != 0)
                return false;
        }
        return true;
    }
};

int runList(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc != 1)
        return kqUsage(err);
    OpenArchive archive;
    if (!archive.openOrSay("list", argv[0], err))
        return kExitFailure;
    std::fprintf(out, "%s: %u files, %s byte order\n", argv[0], archive.index.count,
                 archive.swapped ? "other" : "this host's");
    for (uint32_t i = 0; i < archive.index.count; ++i)
    {
        bool known;
        std::string name = archive.nameOf(i, known);
        const kqArchiveFileInfo& info = archive.index.infos[i];
        // This is the unpacked size, the one contents() allocates, not the space taken in the
        // archive.
        std::fprintf(out, "%10u  %-6s  %s\n", info.size, info.firstEntry == kqArchiveStoredWhole ? "whole" : "blocks",
                     name.c_str());
    }
    return kExitOk;
}

int runExtract(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc != 2)
        return kqUsage(err);
    OpenArchive archive;
    if (!archive.openOrSay("extract", argv[0], err))
        return kExitFailure;
    // Every name is checked before anything is written.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < archive.index.count; ++i)
    {
        bool known;
        names.push_back(archive.nameOf(i, known));
        // A hash such as "#0012abcd" would pass isContainedName, so an unknown name needs its own
        // test. An archive without names can be listed but not extracted.
        if (!known || !isContainedName(names.back()))
        {
            std::fprintf(err, "kq extract: %s: name '%s' would leave %s\n", argv[0], names.back().c_str(), argv[1]);
            return kExitFailure;
        }
    }
    fs::path root(argv[1]);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < archive.index.count; ++i)
    {
        // The name must be relative by now: joining an absolute path with / would discard root.
        fs::path target = root / names[i];
        std::error_code ec;
        // The result is not looked at, because a folder that could not be made shows up when the
        // file in it fails to open.
        fs::create_directories(target.parent_path(), ec);
        // The contents are complete before the target is opened, so a damaged entry does not
        // truncate an existing file. Entries extracted earlier stay on disk.
        if (!archive.contents(i, bytes))
        {
            std::fprintf(err, "kq extract: %s: '%s' is damaged\n", argv[0], names[i].c_str());
            return kExitFailure;
        }
        FILE* file = std::fopen(target.c_str(), "wb");
        bool written = file && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
        // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first.
        // The file is closed after a short write too.
        if (file && std::fclose(file) != 0)
            written = false;
        if (!written)
        {
            std::fprintf(err, "kq extract: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            return kExitFailure;
        }
    }
    std::fprintf(out, "%s: %u files\n", argv[1], archive.index.count);
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(pack, "pack", "pack OUT.kqa [--big-endian] [--nocase] FILE...",
                "an archive of the files, each under its path from the current folder", ::Vyx::Tools::runPack)
KQ_TOOL_COMMAND(list, "list", "list ARCHIVE", "the files of an archive with their sizes and storage",
                ::Vyx::Tools::runList)
KQ_TOOL_COMMAND(extract, "extract", "extract ARCHIVE OUTDIR",
                "every file of an archive under OUTDIR (names that would leave it refused)",
                ::Vyx::Tools::runExtract)
