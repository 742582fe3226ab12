#pragma once
// Zip files read through minizip: the names of the entries, an entry's size, a whole entry
// read into memory. minizip opens the file itself with the C library, outside the engine's
// storage devices, so a zip file is named by its native path; engine paths are refused.
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{
class kqMetaEnum;
}

namespace Vyx::Utils
{

// The enumeration of kqZipFile::_caseSensitivity ("ZipCaseSensitivity").
Core::kqMetaEnum* kqGetZipCaseSensitivityEnum();

class kqZipFile : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqZipFile, Core::kqObject)
public:
    enum ZipCaseSensitivity : int32_t
    {
        kSystemDefault = 0,
        kCaseSensitive = 1,
        kCaseInsensitive = 2,
    };

    void userRelease() override;

    // Closes what is open, then opens the native path; kFailure when minizip gives no
    // handle or the path names an engine device ("host:/...").
    Core::kqResult open(const char* nativePath);
    void close();
    bool isOpen() const { return _unzipFile != nullptr; }
    // The entry names in the zip's order, walked once; a reference for the caller.
    Core::kqStringRefList* getFileList();
    // The entry's uncompressed size; 0 when nothing is open or no such entry.
    uint32_t getFileSize(const char* name);
    // Reads the entry into *buffer (allocated from the object's pool, the caller's to free,
    // when *buffer is null) up to *size bytes. Answers the bytes read; 0 for no entry, a
    // short or failed read, a checksum that does not match, or a claimed size the zip cannot
    // hold (nothing allocated then).
    uint32_t readFile(const char* name, void** buffer, uint32_t* size);

    void* _unzipFile;
    Core::kqStringRefList* _fileList;
    ZipCaseSensitivity _caseSensitivity;

private:
    bool locate(const char* name, uint64_t* size, uint64_t* stored, int* method);
    uint64_t _zipSize; // bytes of the open zip file
};

} // namespace Vyx::Utils
