#pragma once
// The pool that holds interned strings. One process-wide default pool serves almost all
// of the engine. (Seed implementation: entries are separate blocks and a mutex guards the
// chains; the block allocator replaces it.)
#include <mutex>

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core {

class kqStringPool : public kqObject
{
public:
    static kqStringPool* getDefault();

    kqResult activate();
    // Returns the characters of the entry for the text, with one reference for the caller.
    const char* intern(const char* text);
    void release(kqStringPoolEntry* entry);

    uint32_t getCount() const { return _count; }

    uint32_t _count = 0;
    kqStringPoolEntry** _items = nullptr;
    int32_t _emptyPages = 0;
    void* _container = nullptr;
    uint32_t _containerSize = 16384;
    uint32_t _capacity = 1024;
    uint32_t _maxCount = 0;
    uint32_t _maxSize = 0;

private:
    std::mutex _mutex;
};

} // namespace Vyx::Core
