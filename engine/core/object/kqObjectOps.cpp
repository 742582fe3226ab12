// Creation through meta objects and the field-driven object operations: reset, copy,
// compare, traverse, dump and the serialized record.
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{

enum class Mode
{
    Full,
    Raw,
};

kqMetaObject* followProxies(kqMetaObject* meta)
{
    // Bounded: a proxy cycle must not hang creation.
    for (int guard = 0; meta && meta->hasProperty(kqMetaObject::kHasAbstractProxy) && guard < 64; ++guard)
    {
        kqMetaGetter fn = meta->getAbstractProxyFunction();
        if (!fn)
            break;
        kqMetaObject* next = fn();
        if (!next || next == meta)
            break;
        meta = next;
    }
    return meta;
}

// Most classes have no proxy and no pool name: those checks are inline, the lookups not.
inline kqMetaObject* resolveProxies(kqMetaObject* meta)
{
    return meta && meta->hasProperty(kqMetaObject::kHasAbstractProxy) ? followProxies(meta) : meta;
}

kqMemoryPool* namedPool(kqMetaObject* meta)
{
    if (const char* name = meta->getMemoryPoolName(); name && *name)
        return kqObjectPoolByName(name);
    return nullptr;
}

inline kqMemoryPool* choosePool(kqMetaObject* meta, kqMemoryPool* pool)
{
    if (pool)
        return pool;
    if (meta->hasProperty(kqMetaObject::kHasPoolName))
        if (kqMemoryPool* named = namedPool(meta))
            return named;
    return kqObjectPoolById(kqPoolId::kDefault);
}

// Class images are a few cache lines: 16-byte moves in line cost less than the library
// call and its size dispatch (the image and the block never overlap).
inline void copyImage(void* to, const void* from, size_t size)
{
    if (size < 16 || size > 512)
    {
        memcpy(to, from, size);
        return;
    }
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    size_t i = 0;
#pragma GCC unroll 4
    for (; i + 16 <= size; i += 16)
        __builtin_memcpy(d + i, s + i, 16);
    if (i < size)
        __builtin_memcpy(d + size - 16, s + size - 16, 16);
}

// Full creation starts from the class's image of plain defaults (the plan) and runs the
// passes of the fields the image cannot stand for; raw creation (file loaders) starts from
// zeros and runs every field's construct pass, since every stored field is read over it.
// In line in each creation entry (decision 771): the common path is one call deep.
[[gnu::always_inline]] inline void construct(kqMetaObject* meta, const kqMetaObject::CreationPlan* plan,
                                             kqObject* object, kqMemoryPool* pool, Mode mode, uint32_t extraFlags)
{
    if (plan)
        copyImage(static_cast<void*>(object), plan->image, size_t(meta->_sizeofSize));
    meta->_rawConstruct(object);
    object->initHeader(kqHeader::make(kqObjectPoolIndex(pool)) | extraFlags);
    if (!plan)
    {
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->constructField(object);
        if (mode == Mode::Raw)
            return;
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->allocateField(object);
        object->userAllocateFields(true);
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            if (kqMetaField* field = meta->getIndexedMetaField(i); !field->isConstructed())
                field->resetField(object);
    }
    else if (int32_t n = plan->createCount; n == 0)
        object->userAllocateFields(true);
    else
    {
        const kqMetaObject::CreationStep* steps = plan->steps;
        for (int32_t i = 0; i < n; ++i)
            meta->getIndexedMetaField(steps[i].field)->constructField(object);
        for (int32_t i = 0; i < n; ++i)
            meta->getIndexedMetaField(steps[i].field)->allocateField(object);
        object->userAllocateFields(true);
        for (int32_t i = 0; i < n; ++i)
            if (steps[i].arg)
                meta->getIndexedMetaField(steps[i].field)->resetField(object);
    }
    object->userReset(true);
    object->userInstantiate(false);
    meta->_instanceCount.fetch_add(1, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline kqObject* createWithMode(kqMetaObject* meta, kqMemoryPool* pool, Mode mode)
{
    meta = resolveProxies(meta);
    if (!meta || meta->isAbstract() || !meta->_rawConstruct || meta->_sizeofSize <= 0)
        return nullptr;
    pool = choosePool(meta, pool);
    const kqMetaObject::CreationPlan* plan = mode == Mode::Full ? meta->getCreationPlan() : nullptr;
    size_t alignment = meta->_requiredAlignment > 16 ? meta->_requiredAlignment : 0;
    // The plan's image overwrites every byte: only raw creation needs zeroed memory.
    void* memory = plan ? kqGetObjectMemoryHooks().allocate(pool, size_t(meta->_sizeofSize), alignment)
                        : kqObjectAllocate(pool, size_t(meta->_sizeofSize), alignment);
    if (!memory)
        return nullptr;
    auto* object = static_cast<kqObject*>(memory);
    construct(meta, plan, object, pool, mode, 0);
    return object;
}

} // namespace

kqMetaObject* kqMetaObject::resolveAbstractProxy(kqMetaObject* meta)
{
    return resolveProxies(meta);
}

const kqMetaObject::CreationPlan* kqMetaObject::makeCreationPlan(CreationPlan* plan)
{
    if (!hasProperty(kInternals) || _sizeofSize <= 0 || !_rawConstruct)
        return nullptr;
    int32_t n = _metaFields.count;
    size_t bytes = sizeof(CreationPlan) + sizeof(CreationStep) * size_t(2 * n);
    kqMemoryPool* metaPool = kqObjectPoolById(kqPoolId::kMetaData);
    auto* made = static_cast<CreationPlan*>(kqObjectAllocate(metaPool, bytes, 0));
    void* image = kqObjectAllocate(metaPool, size_t(_sizeofSize), 16);
    void* probe = kqObjectAllocate(metaPool, size_t(_sizeofSize), 16);
    if (!made || !image || !probe)
    {
        kqObjectFree(nullptr, made, bytes);
        kqObjectFree(nullptr, image, 0);
        kqObjectFree(nullptr, probe, 0);
        return nullptr;
    }
    made->image = image;
    made->fieldCount = n;
    // Plain fields write their defaults into the image; it is never used as an object.
    auto* holder = static_cast<kqObject*>(image);
    for (int32_t i = 0; i < n; ++i)
        if (kqMetaField* field = _metaFields[i]; field->isPlainValue() && !field->isConstructed())
            field->resetField(holder);
    // Creation runs the class's C++ member initialisers over the image. A field they write
    // keeps its passes, which run after them and so have the last word, as without a plan.
    memcpy(probe, image, size_t(_sizeofSize));
    _rawConstruct(probe);
    auto keptByInitialisers = [&](const kqMetaField* field, bool zero)
    {
        if (field->_offset < 0 || field->_offset + int32_t(field->_size) > _sizeofSize)
            return false;
        const char* at = static_cast<const char*>(probe) + field->_offset;
        if (memcmp(at, static_cast<const char*>(image) + field->_offset, field->_size) != 0)
            return false;
        for (uint16_t b = 0; zero && b < field->_size; ++b)
            if (at[b])
                return false;
        return true;
    };
    CreationStep* steps = made->steps;
    CreationStep* release = made->steps + n;
    int32_t creates = 0;
    int32_t releases = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        kqMetaField* field = _metaFields[i];
        bool constructed = field->isConstructed();
        if (field->isPlainValue() && !constructed)
        {
            // A plain value owns nothing: it has no release passes.
            if (!keptByInitialisers(field, false))
                steps[creates++] = {int16_t(i), 1};
            continue;
        }
        uint8_t shortcuts = field->getPlanShortcuts();
        if (!(shortcuts & kqMetaField::kCreatesZero) || !keptByInitialisers(field, true))
            steps[creates++] = {int16_t(i), int16_t(constructed ? 0 : 1)};
        release[releases++] = {int16_t(i),
                               int16_t(shortcuts & kqMetaField::kReleaseSkipsNull ? field->_offset : -1)};
    }
    // The probe holds no field values of its own: only its memory is given back.
    kqObjectFree(nullptr, probe, 0);
    memmove(steps + creates, release, sizeof(CreationStep) * size_t(releases));
    made->createCount = creates;
    made->releaseCount = releases;
    CreationPlan* expected = plan;
    if (!_plan.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    {
        kqObjectFree(nullptr, image, 0);
        kqObjectFree(nullptr, made, bytes);
        return expected;
    }
    // A replaced plan stays allocated: another thread may still be reading it.
    return made;
}

void kqMetaObject::dropCreationPlan()
{
    _plan.store(nullptr, std::memory_order_release);
}

kqObject* kqMetaCreateInstance(kqMetaObject* meta, kqMemoryPool* pool)
{
    return kqMetaObject::createInstance(meta, pool);
}

kqObject* kqMetaObject::createInstance(kqMetaObject* meta, kqMemoryPool* pool)
{
    return createWithMode(meta, pool, Mode::Full);
}

kqObject* kqMetaObject::createInstanceRaw(kqMetaObject* meta, kqMemoryPool* pool)
{
    return createWithMode(meta, pool, Mode::Raw);
}

kqObject* kqMetaObject::constructInPlace(kqMetaObject* meta, void* memory, kqMemoryPool* pool)
{
    if (!meta || !memory || meta->isAbstract() || !meta->_rawConstruct)
        return nullptr;
    memset(memory, 0, size_t(meta->_sizeofSize));
    auto* object = static_cast<kqObject*>(memory);
    construct(meta, meta->getCreationPlan(), object, pool, Mode::Full, kqHeader::kNotPoolOwned);
    return object;
}

kqObject* kqMetaObject::createInstanceByIndex(int32_t index)
{
    kqMetaObject* meta = getMetaObjectByIndex(index);
    return meta ? createInstance(meta, kqObjectPoolById(kqPoolId::kDefault)) : nullptr;
}

kqObject* kqMetaObject::createInstanceInDefaultPool(kqMetaObject* meta)
{
    return createInstance(meta, kqObjectPoolById(kqPoolId::kDefault));
}

kqObject* kqMetaObject::createInstanceByName(const char* name, kqMemoryPool* pool)
{
    kqMetaObject* meta = kqFindMetaObject(name);
    return meta ? createInstance(meta, pool) : nullptr;
}

kqObject* kqMetaObject::createDescendantInstance(kqMetaObject* meta, int32_t position, kqMemoryPool* pool)
{
    kqMetaObject* d = meta ? meta->getDescendant(position) : nullptr;
    return d ? createInstance(d, pool) : nullptr;
}

// ---- field-driven operations ---------------------------------------------------------

kqObject* kqObject::createCopyInPool(kqMemoryPool* pool, int mode) const
{
    kqMetaObject* meta = getMeta();
    if (!meta)
        return nullptr;
    kqObject* copyObject = kqMetaObject::createInstance(meta, pool);
    if (!copyObject)
        return nullptr;
    if (mode == 0)
        copyFields(copyObject, this);
    else if (mode == 1)
        deepCopyFields(copyObject, const_cast<kqObject*>(this));
    return copyObject;
}

void kqObject::copy(kqObject* dst, const kqObject* src, int mode)
{
    if (mode == 0)
        copyFields(dst, src);
    else if (mode == 1)
        deepCopyFields(dst, const_cast<kqObject*>(src));
}

void kqObject::copyFields(kqObject* dst, const kqObject* src)
{
    kqMetaObject* meta = dst->getMeta();
    if (!meta || meta != src->getMeta())
        return;
    dst->userPrepareCopy(src);
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        meta->getIndexedMetaField(i)->shallowCopyField(dst, src);
    dst->userShallowCopy(src);
}

void kqObject::deepCopyFields(kqObject* dst, kqObject* src)
{
    kqMetaObject* meta = dst->getMeta();
    if (!meta || meta != src->getMeta())
        return;
    dst->userPrepareCopy(src);
    dst->clean();
    src->clean();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        meta->getIndexedMetaField(i)->deepCopyField(dst, src);
    dst->userDeepCopy(src);
}

namespace
{
// Objects whose reset is running on this thread, the outermost ones first. Static TLS comes
// out of every thread's stack, so only the first few are kept: a cycle through deeper ones
// ends at the depth limit.
constexpr int32_t kResetDepthLimit = 1024;
constexpr int32_t kResetChainKept = 32;
thread_local const kqObject* tResetting[kResetChainKept];
thread_local int32_t tResetDepth = 0;
} // namespace

bool kqResetReachesBack(const kqObject* object)
{
    for (int32_t i = 0; i < tResetDepth && i < kResetChainKept; ++i)
        if (tResetting[i] == object)
            return true;
    if (tResetDepth >= kResetDepthLimit)
    {
        kqReportHandler::reportWarning("kqObject::reset: references nest deeper than %d objects; the deeper "
                                       "ones keep their values",
                                       kResetDepthLimit);
        return true;
    }
    return false;
}

void kqObject::reset()
{
    // A registered class is the meta system's, shared by every instance and later
    // registration: a reset by value (here directly or through a reference) never wipes it.
    if (auto* meta = dynamic_cast<const kqMetaObject*>(this); meta && meta->hasProperty(kqMetaObject::kRegistered))
        return;
    if (tResetDepth < kResetChainKept)
        tResetting[tResetDepth] = this;
    ++tResetDepth;
    if (kqMetaObject* meta = getMeta())
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->resetField(this);
    userReset(true);
    --tResetDepth;
}

void kqObject::resetField(kqMetaField* field)
{
    if (field)
        field->resetField(this);
}

namespace
{
template <class F> bool compareAll(const kqObject* a, const kqObject* b, F compare)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    kqMetaObject* meta = a->getMeta();
    if (!meta || meta != b->getMeta())
        return false;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        if (!compare(meta->getIndexedMetaField(i), a, b))
            return false;
    return true;
}
} // namespace

bool kqObject::isAlikeExactly(const kqObject* other) const
{
    return compareAll(this, other,
                      [](kqMetaField* f, const kqObject* a, const kqObject* b)
                      { return f->isAlikeForExact(a, b); });
}

bool kqObject::isAlikeDeep(const kqObject* other) const
{
    return compareAll(this, other,
                      [](kqMetaField* f, const kqObject* a, const kqObject* b)
                      { return f->isAlikeForDeep(a, b); });
}

bool kqObject::isAlike(const kqObject* other) const
{
    return compareAll(this, other,
                      [](kqMetaField* f, const kqObject* a, const kqObject* b)
                      { return f->isAlikeForShallow(a, b); });
}

void kqObject::traverse(kqTraverseFunction visitor, void* user)
{
    if (visitor(this, nullptr, user) == 1)
        return;
    clean();
    kqMetaObject* meta = getMeta();
    if (!meta)
        return;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (visitor(this, field, user) != 1)
            field->traverseField(this, visitor, user);
    }
}

void kqObject::dump(int depth, const char* prefix)
{
    if (!prefix)
        prefix = "";
    kqPrintf("%s%p (type %s)\n", prefix, static_cast<void*>(this), getClassName());
    if (depth == 0)
        return;
    size_t length = strlen(prefix);
    char* inner = static_cast<char*>(allocateInOwnPool(4 * length + 8));
    if (!inner)
        return;
    inner[0] = '\t';
    memcpy(inner + 1, prefix, length + 1);
    clean();
    kqPrintf("%s{\n", prefix);
    if (kqMetaObject* meta = getMeta())
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->dumpField(this, depth - 1, inner);
    kqPrintf("%s}\n", prefix);
    freeInOwnPool(inner);
}

int32_t kqObject::setFieldFromText(const char* fieldName, const char* text)
{
    kqMetaObject* meta = getMeta();
    kqMetaField* field = meta ? meta->getField(fieldName) : nullptr;
    return field && text ? field->fromTextInObject(this, text, nullptr) : 0;
}

} // namespace Vyx::Core
