#pragma once
// Positioned file objects over the file context: kqFile keeps an open descriptor and a
// position and turns each read and write into a blocking work item; kqBufferedFile adds a
// 4096-byte read buffer for many small reads; kqFolder names a folder and lists it.
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/strings/kqStringBuffer.h"
#include <cstdarg>

namespace Vyx::Core
{

class kqMetaEnum;

// The enumeration of kqFile::_mode ("Mode", the seven file modes), one of the Core enumerations.
kqMetaEnum* kqGetFileModeEnum();

// A file-size limit (RLIMIT_FSIZE) ends the process through SIGXFSZ unless the signal is
// ignored: writers call this first, so that such a write fails (EFBIG) and they clean up.
// A handler the program installed itself is left alone.
void kqIgnoreFileSizeSignal();

// Made through the meta object or constructed in C++ (a file on the stack).
class kqFile : public kqObject
{
    KQ_DECLARE_CLASS(kqFile, kqObject)
public:
    enum Mode : int
    {
        kModeRead = 1,
        kModeWrite = 2,
        kModeReadWrite = 3,
        kModeText = 4,
        kModeReadText = 5,
        kModeWriteText = 6,
        kModeReadWriteText = 7,
    };
    enum Seek : int
    {
        kSeekSet = 0,
        kSeekCur = 1,
        kSeekEnd = 2,
    };
    static constexpr int kScanPieceSize = 512;

    kqFile() : _file(nullptr), _mode(Mode(0)), _offset(0) {}
    // Releasing a file closes it first.
    ~kqFile() override;
    void userRelease() override;

    virtual kqResult open(const char* path, int mode);
    virtual kqResult close();
    virtual int64_t read(void* buffer, int64_t size);
    virtual int64_t write(const void* buffer, int64_t size);
    virtual kqResult seek(int64_t offset, int origin);
    // -1 while not open.
    virtual int64_t tell() { return _file ? _offset : -1; }
    virtual int64_t getSize();
    virtual const char* getName();
    virtual int printf(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    virtual int scanf(const char* format, ...);
    virtual int gets(char* buffer, int capacity);
    virtual int puts(const char* text);

    int vprintf(const char* format, va_list args) KQ_PRINTF_FORMAT(2, 0);
    int vscanf(const char* format, va_list args);
    bool isOpen() const { return _file != nullptr; }

    kqFileDescriptor* _file; // counted
    Mode _mode;
    int64_t _offset;

protected:
    // Blocking transfers at a position; the position of the file is not moved.
    int64_t readAt(void* buffer, int64_t size, int64_t offset);
    int64_t writeAt(const void* buffer, int64_t size, int64_t offset);
};

class kqBufferedFile : public kqFile
{
    KQ_DECLARE_CLASS(kqBufferedFile, kqFile)
public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kBufferAlignment = 128;
    kqBufferedFile() : _buffer(), _bufferPos(-1), _bufferLen(0) {}
    ~kqBufferedFile() override;

    kqResult open(const char* path, int mode) override;
    kqResult close() override;
    int64_t read(void* buffer, int64_t size) override;
    int64_t write(const void* buffer, int64_t size) override;

    kqMemoryRefValue _buffer; // the read buffer while open
    int64_t _bufferPos;       // file offset of the buffer's bytes
    int64_t _bufferLen;       // bytes the buffer holds

private:
    char* bufferBytes() const { return static_cast<char*>(_buffer._block); }
};

class kqFolder : public kqObject
{
    KQ_DECLARE_CLASS(kqFolder, kqObject)
public:
    static constexpr int kPathCapacity = 512;
    kqFolder() = default;
    explicit kqFolder(const char* name) { _folderName.set(name); }

    // _folderName + name, with a '/' between them unless the folder ends in one (an empty
    // folder gives "/name").
    void getPathOf(const char* name, kqStringBuffer& out) const;
    void enterFolder(const char* name);
    // A list with a reference for the caller (release it), or none.
    kqStringRefList* findFiles(bool recurse, const char* pattern);
    kqStringRefList* findFolders(bool recurse, const char* pattern);
    kqStringRefList* findAll(bool recurse, const char* pattern);

    kqFileString _folderName;

private:
    kqStringRefList* find(bool recurse, const char* pattern, int filter);
};

} // namespace Vyx::Core
