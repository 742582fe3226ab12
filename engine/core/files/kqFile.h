#pragma once
// Positioned file objects over the file context: kqFile keeps an open descriptor and a
// position and turns each read and write into a blocking work item; kqBufferedFile adds a
// 4096-byte read buffer for many small reads; kqFolder names a folder and lists it.
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/strings/kqStringBuffer.h"
#include <cstdarg>

namespace Vyx::Core
{

class kqFile : public kqObject
{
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

    kqFile() = default;
    // Releasing a file closes it first.
    ~kqFile() override;

    virtual kqResult open(const char* path, int mode);
    virtual kqResult close();
    virtual int64_t read(void* buffer, int64_t size);
    virtual int64_t write(const void* buffer, int64_t size);
    virtual kqResult seek(int64_t offset, int origin);
    virtual int64_t tell() { return _offset; }
    virtual int64_t getSize();
    virtual const char* getName();
    virtual int printf(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    virtual int scanf(const char* format, ...);
    virtual int gets(char* buffer, int capacity);
    virtual int puts(const char* text);

    int vprintf(const char* format, va_list args) KQ_PRINTF_FORMAT(2, 0);
    int vscanf(const char* format, va_list args);
    bool isOpen() const { return _file != nullptr; }

    kqFileDescriptor* _file = nullptr;
    int _mode = 0;
    int64_t _offset = -1;

protected:
    // Blocking transfers at a position; the position of the file is not moved.
    int64_t readAt(void* buffer, int64_t size, int64_t offset);
    int64_t writeAt(const void* buffer, int64_t size, int64_t offset);
};

class kqBufferedFile : public kqFile
{
public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kBufferAlignment = 128;
    kqBufferedFile() = default;
    ~kqBufferedFile() override;

    kqResult open(const char* path, int mode) override;
    kqResult close() override;
    int64_t read(void* buffer, int64_t size) override;
    int64_t write(const void* buffer, int64_t size) override;

    void* _buffer = nullptr;
    int64_t _bufferPos = -1;
    int64_t _bufferLen = 0;
};

class kqFolder : public kqObject
{
public:
    static constexpr int kPathCapacity = 512;
    kqFolder() = default;
    explicit kqFolder(const char* name) { _folderName.set(name); }

    // _folderName + name, with a '/' between them unless the folder ends in one.
    void getPathOf(const char* name, kqStringBuffer& out) const;
    void enterFolder(const char* name);
    // A list with a reference for the caller (release it), or none.
    kqFileNameList* findFiles(bool recurse, const char* pattern);
    kqFileNameList* findFolders(bool recurse, const char* pattern);
    kqFileNameList* findAll(bool recurse, const char* pattern);

    kqFileString _folderName;

private:
    kqFileNameList* find(bool recurse, const char* pattern, int filter);
};

} // namespace Vyx::Core
