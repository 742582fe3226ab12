/*
 * Opens a zip through minizip and serves its entries by name: their listing, their size and their
 * bytes. The methods share one minizip handle and its cursor; open sets the handle and the file's
 * size, and close clears both and empties the name list. Size and read requests go through locate,
 * which moves the cursor to the named entry, and readFile then opens whatever the cursor stands
 * on, so nothing may move it in between. A read compares the entry's claimed size with the zip's
 * real size before it allocates.
 */
#include "engine/utils/zip/kqZipFile.h"

#include <cstring>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Utils
{

using namespace Vyx::Core;

namespace
{
const char* const kCaseNames[] = {"kSystemDefault", "kCaseSensitive", "kCaseInsensitive"};
// Paired by index with the names above, and equal to the values unzLocateFile takes, since locate
// passes the setting straight through.
const int32_t kCaseValues[] = {0, 1, 2};

// Deflate expands at most about 1032 to 1; an entry claiming more than that of its stored
// bytes, or stored bytes beyond the zip itself, is damaged.
constexpr uint64_t kMostExpansion = 1032;
constexpr int kStored = 0;

unzFile handleOf(void* handle)
{
    return static_cast<unzFile>(handle);
}
} // namespace

KQ_META_ENUM_GETTER(kqGetZipCaseSensitivityEnum, "ZipCaseSensitivity", kCaseNames, kCaseValues, false)

KQ_IMPLEMENT_CLASS(kqZipFile)
KQ_FIELDS(kqZipFile)
{
    const int32_t systemDefault = kSystemDefault;
    KQ_FIELD(_unzipFile).persistent(false); // minizip's handle of the open file
    KQ_OWNED(_fileList);
    KQ_FIELD(_caseSensitivity).enumType(&kqGetZipCaseSensitivityEnum).setDefault(&systemDefault);
}

void kqZipFile::userRelease()
{
    close();
}

kqResult kqZipFile::open(const char* nativePath)
{
    close();
    if (!nativePath || !*nativePath)
        return kFailure;
    // An engine device part before the first separator: minizip would not go through it.
    const char* colon = std::strchr(nativePath, ':');
    const char* slash = std::strchr(nativePath, '/');
    // A colon counts as a device when it comes before the first slash: in "host:/songs.zip" it is
    // at 4 and the slash at 5, so the path is refused, while "/data/a:b.zip" goes on.
    if (colon && (!slash || colon < slash))
    {
        kqReportHandler::reportWarning("kqZipFile: '%s' is an engine path; zip files are opened by native path",
                                       nativePath);
        return kFailure;
    }
    struct stat info;
    if (stat(nativePath, &info) != 0 || !S_ISREG(info.st_mode))
        return kFailure;
    _unzipFile = unzOpen64(nativePath);
    if (!_unzipFile)
        return kFailure;
    _zipSize = uint64_t(info.st_size);
    return kSuccess;
}

void kqZipFile::close()
{
    if (_unzipFile)
        unzClose(handleOf(_unzipFile));
    _unzipFile = nullptr;
    _zipSize = 0;
    // An empty list is what makes getFileList walk the next zip. It is the same object callers
    // hold, so theirs empties too.
    if (_fileList)
        _fileList->setCount(0);
}

kqStringRefList* kqZipFile::getFileList()
{
    if (_unzipFile && _fileList && _fileList->getCount() == 0 &&
        unzGoToFirstFile(handleOf(_unzipFile)) == UNZ_OK)
    {
        do
        {
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(handleOf(_unzipFile), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
                break;
            // The first call gives just the length; the second fills the name, with one byte more
            // for the terminator set below.
            uLong length = info.size_filename;
            char* name = static_cast<char*>(kqDefaultAllocate(length + 1, 0, getMemoryPool()));
            if (!name)
                break;
            bool named = unzGetCurrentFileInfo64(handleOf(_unzipFile), &info, name, length + 1, nullptr, 0, nullptr,
                                                 0) == UNZ_OK;
            name[length] = 0;
            if (named)
                _fileList->append(kqStringRef(name));
            kqFreeMemory(name); // the list keeps its own copy
            if (!named)
                break;
        } while (unzGoToNextFile(handleOf(_unzipFile)) == UNZ_OK);
    }
    if (_fileList)
        _fileList->addRef();
    return _fileList;
}

bool kqZipFile::locate(const char* name, uint64_t* size, uint64_t* stored, int* method)
{
    if (!_unzipFile || !name || unzLocateFile(handleOf(_unzipFile), name, int(_caseSensitivity)) != UNZ_OK)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(handleOf(_unzipFile), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    *size = info.uncompressed_size;
    *stored = info.compressed_size;
    *method = int(info.compression_method);
    return true;
}

uint32_t kqZipFile::getFileSize(const char* name)
{
    uint64_t size = 0, stored = 0;
    int method = 0;
    if (!locate(name, &size, &stored, &method))
        return 0;
    // A size over 32 bits gives 0 rather than a cut value: 4294967297 would otherwise read as 1.
    return size > 0xFFFFFFFFull ? 0 : uint32_t(size);
}

uint32_t kqZipFile::readFile(const char* name, void** buffer, uint32_t* size)
{
    uint64_t claimed = 0, stored = 0;
    int method = 0;
    if (!buffer || !size || !locate(name, &claimed, &stored, &method))
        return 0;
    // The order of the tests bounds stored by the zip's size before it is multiplied. Ten deflated
    // bytes may claim up to 10 * 1032 + 64 = 10384; a stored entry may claim no more than its
    // stored bytes.
    bool possible = claimed <= 0xFFFFFFFFull && stored <= _zipSize &&
                    claimed <= (method == kStored ? stored : stored * kMostExpansion + 64);
    if (!possible)
    {
        kqReportHandler::reportWarning("kqZipFile: entry '%s' claims %llu bytes the zip cannot hold", name,
                                       static_cast<unsigned long long>(claimed));
        return 0;
    }
    bool allocated = false;
    if (!*buffer)
    {
        *buffer = kqDefaultAllocate(claimed ? size_t(claimed) : 1, 0, getMemoryPool());
        if (!*buffer)
            return 0;
        *size = uint32_t(claimed);
        allocated = true;
    }
    uint32_t wanted = *size < claimed ? *size : uint32_t(claimed);
    uint32_t done = 0;
    bool good = unzOpenCurrentFile(handleOf(_unzipFile)) == UNZ_OK;
    while (good && done < wanted)
    {
        // unzReadCurrentFile answers in an int, so a chunk of at most 1 GiB keeps its count from
        // turning negative.
        unsigned chunk = wanted - done < (1u << 30) ? wanted - done : (1u << 30);
        int n = unzReadCurrentFile(handleOf(_unzipFile), static_cast<char*>(*buffer) + done, chunk);
        if (n <= 0)
            good = false; // an error, or the entry ended before its size
        else
            done += uint32_t(n);
    }
    // A whole entry read is checked against its checksum at the close.
    if (unzCloseCurrentFile(handleOf(_unzipFile)) != UNZ_OK)
        good = false;
    // An empty entry also returns 0 here, with its one-byte block left for the caller to free. A
    // read of 5 out of 12 bytes passes without a checksum test, which minizip makes just when the
    // entry was read to its end.
    if (good && done == wanted)
        return done;
    if (allocated)
    {
        kqFreeMemory(*buffer);
        *buffer = nullptr;
        *size = 0;
    }
    return 0;
}

} // namespace Vyx::Utils
