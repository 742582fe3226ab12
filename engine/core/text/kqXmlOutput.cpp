/*
 * Takes printed text in pieces and lands it in a file or in a growing block of memory. The
 * printer's flush hands its waiting characters to the output's write and remembers a failure, so
 * later pieces are dropped. A caller has to flush once after printing, or the last characters stay
 * in the buffer.
 */
#include "engine/core/text/kqXmlOutput.h"

#include <cstring>

#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core
{

kqXmlFileOutput::~kqXmlFileOutput()
{
    close();
}

kqResult kqXmlFileOutput::open(const char* path, kqMemoryPool* pool)
{
    close();
    if (!path)
        return kFailure;
    _file = kqFile::instantiateFromPool(pool);
    if (!_file)
        return kFailure;
    if (_file->open(path, kqFile::kModeWriteText) != kSuccess)
    {
        _file->release();
        _file = nullptr;
        return kFailure;
    }
    return kSuccess;
}

kqResult kqXmlFileOutput::close()
{
    if (!_file)
        return kSuccess;
    kqResult closed = _file->close();
    _file->release();
    _file = nullptr;
    return closed;
}

kqResult kqXmlFileOutput::write(const char* data, size_t size)
{
    if (!_file)
        return kFailure;
    return _file->write(data, int64_t(size)) == int64_t(size) ? kSuccess : kFailure;
}

kqXmlMemoryOutput::~kqXmlMemoryOutput()
{
    kqFreeMemory(_text);
}

kqResult kqXmlMemoryOutput::write(const char* data, size_t size)
{
    if (_size + size + 1 > _capacity)
    {
        size_t capacity = _capacity ? _capacity : 4096;
        // A first write of 5000 characters needs 5001 bytes with the terminator, so 4096 doubles
        // once to 8192.
        while (capacity < _size + size + 1)
            capacity *= 2;
        char* text = static_cast<char*>(kqDefaultReallocate(_text, capacity));
        if (!text)
            return kFailure;
        _text = text;
        _capacity = capacity;
    }
    memcpy(_text + _size, data, size);
    _size += size;
    _text[_size] = 0;
    return kSuccess;
}

kqResult kqXmlStreamPrinter::flush()
{
    if (!_failed && _waiting && _output->write(_buffer, _waiting) != kSuccess)
        _failed = true;
    // Reset even after a failure, because put stores at this index right after flushing a full
    // buffer.
    _waiting = 0;
    return _failed ? kFailure : kSuccess;
}

} // namespace Vyx::Core
