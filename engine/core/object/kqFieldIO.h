#pragma once
// What the field kinds need of an object-file writer and reader: the directory of objects
// and memory blocks, the unique string list, the pool list and the hash-to-name table.
// The object-file code implements these; tests use a small in-memory stand-in.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqObject;
class kqMetaField;
class kqMetaObject;
class kqMemoryPool;

class kqObjectWriterContext
{
public:
    virtual ~kqObjectWriterContext() = default;
    // Directory position of an object or raw pointer, -1 when it has no entry.
    virtual int32_t findEntry(const void* address) = 0;
    // Adds an entry for a raw pointer; -1 when null or already present.
    virtual int32_t addPointer(const void* address) = 0;
    // Adds a memory block; its position (the existing one when present).
    virtual int32_t addMemory(const void* block, uint32_t size, kqMetaField* elementKind, int32_t alignment,
                              bool counted) = 0;
    // Position of the text in the file's unique string list (inserted when absent).
    virtual int32_t insertString(const char* text) = 0;
    // Position of a pool in the file's pool list, -1 when none.
    virtual int32_t getMemoryPoolIndex(kqMemoryPool* pool) = 0;
    virtual void recordHashName(uint32_t hash, const char* text) = 0;
    // Position of a class in the file's type list, adding it and its ancestors.
    virtual int32_t getTypeIndex(kqMetaObject* meta) = 0;
};

struct kqMemoryEntry
{
    void* block;
    uint32_t size;
    uint32_t alignment;
    kqMetaField* elementKind;
};

class kqObjectReaderContext
{
public:
    virtual ~kqObjectReaderContext() = default;
    // Null for a position outside the entries.
    virtual kqObject* getObject(int32_t position) = 0;
    virtual bool getMemory(int32_t position, kqMemoryEntry* out) = 0;
    virtual const char* getString(int32_t position) = 0;
    virtual bool stringsStoredInPlace() = 0;
    virtual kqMemoryPool* getMemoryPool(int32_t position) = 0;
    virtual const char* getNameForHash(uint32_t hash) = 0;
    // The class stored at a type index, null when out of range.
    virtual kqMetaObject* getType(int32_t typeIndex) = 0;
    // Ascending persistent-field ordinals stored for a type; null with count 0 for none.
    virtual const uint16_t* getFieldOrdinals(int32_t typeIndex, uint32_t* count) = 0;
};

} // namespace Vyx::Core
