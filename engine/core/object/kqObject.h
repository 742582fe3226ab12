#pragma once
// Base of every engine and game data object: a virtual table and one 32-bit header word
// holding the reference count (bits 0-18), three flags (19 not pool-owned, 20 read-only,
// 21 has handle) and the index of the pool the memory came from (bits 22-31). The last
// release tears the object down through its class's meta fields; no C++ destructor runs
// for objects made by a meta object.
#include <atomic>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;
class kqMetaObject;
class kqMetaField;

// Tag of the constructor that only installs the virtual table: the meta object writes
// the header and the field passes write every member.
struct kqRawInit
{
};

namespace kqHeader
{
inline constexpr uint32_t kCountMask = 0x7ffffu;
inline constexpr uint32_t kNotPoolOwned = 1u << 19;
inline constexpr uint32_t kReadOnly = 1u << 20;
inline constexpr uint32_t kHasHandle = 1u << 21;
inline constexpr uint32_t kPoolShift = 22;
inline constexpr uint32_t kPoolMask = 0x3ffu;
// Pool index of objects constructed in C++: their owner ends their life, so their last
// release runs userRelease only, whether or not their class is registered.
inline constexpr uint32_t kConstructedInCpp = kPoolMask;
inline constexpr uint32_t make(uint32_t poolIndex)
{
    return 1u | ((poolIndex & kPoolMask) << kPoolShift);
}
} // namespace kqHeader

template <class T> class kqSmartPointer;

// Visitor of kqObject::traverse: return 1 to stop descending.
using kqTraverseFunction = int (*)(class kqObject* object, kqMetaField* field, void* user);

class kqObject
{
public:
    // C++-constructed objects (bootstrap objects, classes not yet registered) own their
    // memory themselves: release never hands it to a pool.
    kqObject() : _header(1u | kqHeader::kNotPoolOwned | (kqHeader::kConstructedInCpp << kqHeader::kPoolShift)) {}
    explicit kqObject(kqMemoryPool* pool);
    explicit kqObject(kqRawInit) {}
    virtual ~kqObject() = default;
    kqObject(const kqObject&) = delete;
    kqObject& operator=(const kqObject&) = delete;

    // Reference counting: one atomic operation on the whole header word.
    void addRef() { _header.fetch_add(1, std::memory_order_relaxed); }
    // Only while no other thread can see the object (a load setting up its images).
    void addRefUnshared() { _header.store(_header.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // One atomic operation; the slow path only for the last reference or a bound handle.
    // The last reference needs no locked operation (decision 772): no other thread holds
    // one, so none may change the count; the acquire load still orders their releases
    // before the end.
    void release()
    {
        if (uint32_t word = _header.load(std::memory_order_acquire); (word & kqHeader::kCountMask) == 1)
        {
            _header.store(word - 1, std::memory_order_relaxed);
            releaseSlow(1);
            return;
        }
        uint32_t before = _header.fetch_sub(1, std::memory_order_acq_rel);
        uint32_t count = before & kqHeader::kCountMask;
        if (count == 1 || (count == 2 && (before & kqHeader::kHasHandle)))
            releaseSlow(count);
    }
    void releaseSlow(uint32_t countBefore);
    uint32_t getRefCount() const { return _header.load(std::memory_order_relaxed) & kqHeader::kCountMask; }
    uint32_t getHeader() const { return _header.load(std::memory_order_relaxed); }
    uint32_t getPoolIndex() const { return getHeader() >> kqHeader::kPoolShift; }
    void setHeaderFlags(uint32_t flags) { _header.fetch_or(flags, std::memory_order_relaxed); }
    void clearHeaderFlags(uint32_t flags) { _header.fetch_and(~flags, std::memory_order_relaxed); }
    // Meta-object creation writes the whole word once, before the object is shared.
    void initHeader(uint32_t word) { _header.store(word, std::memory_order_relaxed); }

    kqMemoryPool* getMemoryPool() const;
    void* allocateInOwnPool(size_t size);
    void* allocateZeroedInOwnPool(size_t count, size_t size);
    void freeInOwnPool(void* block);
    void* allocateAlignedInOwnPool(size_t size, size_t alignment);
    void* allocateZeroedAlignedInOwnPool(size_t count, size_t size, size_t alignment);
    // Null block allocates; null on failure with the old block still valid.
    void* reallocateInOwnPool(void* block, size_t size) { return reallocateAlignedInOwnPool(block, size, 0); }
    void* reallocateAlignedInOwnPool(void* block, size_t size, size_t alignment);
    char* duplicateStringInOwnPool(const char* text);

    // Blocks for objects made before the meta system runs come from the Bootstrap pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    bool isOfType(const kqMetaObject* meta) const;
    const char* getClassName() const;
    void instantiateAfterRead();

    // Virtual operations every class inherits, in the engine's slot order.
    virtual kqObject* __dummy() { return this; }
    virtual kqObject* createCopy(int mode);
    virtual void userRelease() {}
    virtual kqMetaObject* getMeta() const;
    virtual void userAllocateFields(bool) {}
    virtual void userDeallocateFields() {}
    virtual void userDeepCopy(const kqObject*) {}
    virtual void userShallowCopy(const kqObject*) {}
    virtual void userInstantiate(bool) {}
    virtual void userReset(bool) {}
    virtual void preWrite();
    virtual void postWrite() {}
    virtual void prepareWrite() {}
    virtual void finishWrite() {}
    virtual void postRead() {}
    virtual void finishRead() {}
    virtual void clean();
    virtual bool rootAllInstances() { return false; }
    // After the slots above: the destination of a copy, before its fields are copied over,
    // lets go of what it holds that its fields do not count.
    virtual void userPrepareCopy(const kqObject*) {}

    // Field-driven operations (kqObjectOps.cpp).
    kqObject* createCopyInPool(kqMemoryPool* pool, int mode) const;
    // The copy into a smart pointer, which takes the creation reference.
    template <class T> static void createCopyRef(kqSmartPointer<T>& out, const T* object, kqMemoryPool* pool, int mode)
    {
        out.adopt(object ? static_cast<T*>(object->createCopyInPool(pool, mode)) : nullptr);
    }
    template <class T> static void createCopyInto(kqSmartPointer<T>& out, T* object, int mode)
    {
        out.adopt(object ? static_cast<T*>(object->createCopy(mode)) : nullptr);
    }
    static void copy(kqObject* dst, const kqObject* src, int mode);
    static void copyFields(kqObject* dst, const kqObject* src);
    static void deepCopyFields(kqObject* dst, kqObject* src);
    void reset();
    void resetField(kqMetaField* field);
    bool isAlikeExactly(const kqObject* other) const;
    bool isAlikeDeep(const kqObject* other) const;
    bool isAlike(const kqObject* other) const;
    void traverse(kqTraverseFunction visitor, void* user);
    void dump(int depth, const char* prefix);
    int32_t setFieldFromText(const char* fieldName, const char* text);

    // Serialized record: type index, record size, then each persistent field's part.
    uint32_t computeSerializedSize();
    // Bytes written, -1 on failure (a value that does not fit its stored form, no room).
    int32_t serialize(uint8_t* out, size_t capacity, class kqObjectWriterContext* writer, bool swap);
    // Reads a record into a raw-created object; every size, index and ordinal is checked.
    kqResult deserialize(const uint8_t* in, size_t avail, class kqObjectReaderContext* reader, bool swap);

    // The class's meta object, registering kqObject itself on first use.
    static std::atomic<kqMetaObject*> _classMeta;
    static struct kqFunctionList* createClassMeta();
    static kqMetaObject* getClassMetaSafe();
    static kqMetaObject* getClassMetaBase() { return _classMeta.load(std::memory_order_acquire); }
    // Described by a plain kqMetaObject: no meta-object class of its own.
    static kqMetaObject* (*metaClassOf())() { return nullptr; }
    // A bare object made through kqObject's meta object (count 1) in the pool, or the
    // Default pool when none is given.
    static kqObject* instantiateFromPool(kqMemoryPool* pool = nullptr);

    void destroy();

private:
    std::atomic<uint32_t> _header;
};

static_assert(sizeof(kqObject) == 16, "kqObject is a virtual table pointer and a header word");

inline void kqAddRefObject(kqObject* object)
{
    if (object)
        object->addRef();
}
inline void kqReleaseObject(kqObject* object)
{
    if (object)
        object->release();
}
inline void kqReleaseObjectNonNull(kqObject* object)
{
    object->release();
}

// Handle-manager seam: called while an object with the has-handle flag drops to count 1.
// The handle manager installs it; without it nothing more happens.
using kqUnbindHandleFunction = void (*)(kqObject* object);
void kqSetUnbindHandleFunction(kqUnbindHandleFunction fn);

// One pointer to an object; takes the new reference before dropping the old one.
template <class T> class kqSmartPointer
{
public:
    kqSmartPointer() = default;
    kqSmartPointer(T* object) : _object(object) { kqAddRefObject(_object); }
    kqSmartPointer(const kqSmartPointer& other) : kqSmartPointer(other._object) {}
    ~kqSmartPointer() { kqReleaseObject(_object); }
    kqSmartPointer& operator=(T* object)
    {
        kqAddRefObject(object);
        kqReleaseObject(_object);
        _object = object;
        return *this;
    }
    kqSmartPointer& operator=(const kqSmartPointer& other) { return *this = other._object; }
    // Takes over a creation reference.
    void adopt(T* object)
    {
        kqReleaseObject(_object);
        _object = object;
    }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    operator T*() const { return _object; }

private:
    T* _object = nullptr;
};

// Reset by value follows references into the objects they hold: true when object's reset is
// already running further up this thread (a cycle) or references nest too deep to go on.
bool kqResetReachesBack(const kqObject* object);

} // namespace Vyx::Core
