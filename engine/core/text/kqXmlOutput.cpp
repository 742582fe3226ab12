#include "engine/core/text/kqXmlOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core
{

kqXmlFileOutput::~kqXmlFileOutput()
{
    close();
}

kqResult kqXmlFileOutput::open(const char* path)
{
    close();
    _fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return _fd >= 0 ? kSuccess : kFailure;
}

kqResult kqXmlFileOutput::close()
{
    if (_fd < 0)
        return kSuccess;
    int rc = ::close(_fd);
    _fd = -1;
    return rc == 0 ? kSuccess : kFailure;
}

kqResult kqXmlFileOutput::write(const char* data, size_t size)
{
    if (_fd < 0)
        return kFailure;
    while (size)
    {
        ssize_t n = ::write(_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return kFailure;
        data += n;
        size -= size_t(n);
    }
    return kSuccess;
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
    _waiting = 0;
    return _failed ? kFailure : kSuccess;
}

} // namespace Vyx::Core
