#pragma once
// Where printed XML goes. The stream printer collects characters in one 64 KB buffer and
// hands them to an output in whole pieces; any failed write makes the whole print fail.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqFile;
class kqMemoryPool;

class kqXmlOutput
{
public:
    virtual ~kqXmlOutput() = default;
    virtual kqResult write(const char* data, size_t size) = 0;
};

// Writes through an engine file (device paths, native paths under the device roots); opening
// truncates. The file is made in the given memory pool and released on close.
class kqXmlFileOutput : public kqXmlOutput
{
public:
    ~kqXmlFileOutput() override;
    kqResult open(const char* path, kqMemoryPool* pool = nullptr);
    // Closing can report a failed write-back; the result says so.
    kqResult close();
    kqResult write(const char* data, size_t size) override;

private:
    kqFile* _file = nullptr;
};

// Collects the text in engine memory, zero-terminated.
class kqXmlMemoryOutput : public kqXmlOutput
{
public:
    ~kqXmlMemoryOutput() override;
    kqResult write(const char* data, size_t size) override;
    const char* getText() const { return _text ? _text : ""; }
    size_t getSize() const { return _size; }
    void clear() { _size = 0; }

private:
    char* _text = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

class kqXmlStreamPrinter
{
public:
    static constexpr size_t kCapacity = 65536;

    // The buffer must hold kCapacity characters.
    kqXmlStreamPrinter(kqXmlOutput* output, char* buffer) : _output(output), _buffer(buffer) {}

    void put(char c)
    {
        if (_waiting == kCapacity)
            flush();
        _buffer[_waiting++] = c;
    }
    // Writes what is waiting; after one failure nothing more is written.
    kqResult flush();
    bool hasFailed() const { return _failed; }

    // The output iterator rapidxml's printer writes through.
    struct Iterator
    {
        kqXmlStreamPrinter* printer;
        Iterator& operator*() { return *this; }
        Iterator& operator=(char c)
        {
            printer->put(c);
            return *this;
        }
        Iterator& operator++() { return *this; }
        Iterator operator++(int) { return *this; }
    };
    Iterator iterator() { return Iterator{this}; }

private:
    kqXmlOutput* _output;
    char* _buffer;
    size_t _waiting = 0;
    bool _failed = false;
};

} // namespace Vyx::Core
