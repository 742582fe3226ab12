// Handle and memory-handle kinds, over the services the handle manager and the
// memory-handle context install.
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqName.h"

namespace Vyx::Core
{

namespace
{
// Implements reference counting, copying, comparison, the text form and the file image for fields
// whose value is a bare handle pointer. The work goes through two function tables held in the
// atomics below: named handles use gHandles, which may be null and is tested for that, while
// memory handles fall back to kCoreMemoryHandles. A slot that holds a handle stands for one
// reference, which copy, reset and text parsing take and give back. In the image a named handle is
// two hash words and a memory handle is one directory index. Each operation fetches its table
// anew, so handles made under one table are released through whichever is installed later.
std::atomic<const kqHandleServices*> gHandles{nullptr};
std::atomic<const kqMemoryHandleServices*> gMemoryHandles{nullptr};

// The Core's own memory handles, used while nothing else is installed: a field holds the
// handle's record, exactly the bits of a kqMemoryHandle.
kqMemoryHandle& asHandle(void*& record)
{
    // The cast below is valid only while a handle is exactly one pointer wide; a wider handle
    // would read past the slot.
    static_assert(sizeof(kqMemoryHandle) == sizeof(void*));
    return *reinterpret_cast<kqMemoryHandle*>(&record);
}

// The entries are matched by position, so they must stay in the order addRef, release, ownsMemory,
// lock, unlock, create. Each lambda receives the record by value, and asHandle views that
// parameter as the handle.
const kqMemoryHandleServices kCoreMemoryHandles = {
    [](void* record)
    {
        // Raw storage keeps the copy's destructor from running at the end of the scope. A plain
        // local copy would give its reference straight back.
        alignas(kqMemoryHandle) unsigned char extra[sizeof(kqMemoryHandle)];
        ::new (extra) kqMemoryHandle(asHandle(record)); // the reference the caller now holds
    },
    [](void* record) { asHandle(record).~kqMemoryHandle(); },
    [](void* record) { return asHandle(record).ownsMemory(); },
    [](void* record, kqMemoryRefValue* out)
    {
        kqMemoryBlockRef block;
        // A failed lock returns before *out is written. A successful one stays in force after this
        // returns, so the caller pairs it with unlock.
        if (asHandle(record).lock(&block, true) != kSuccess)
            return kFailure;
        *out = kqMemoryRefValue{};
        out->_block = block.pointer;
        out->_size = block.size();
        // The code is a shift on 4: code 0 gives alignment 4, code 2 gives 16.
        out->setAlignment(4u << block.alignmentCode());
        return kSuccess;
    },
    [](void* record) { asHandle(record).unlock(); },
    [](const kqMemoryRefValue& memory, bool own) -> void*
    {
        // Raw storage again, so that leaving the scope does not end the new handle and drop the
        // reference its record carries.
        alignas(kqMemoryHandle) unsigned char made[sizeof(kqMemoryHandle)];
        auto* handle = ::new (made) kqMemoryHandle(
            kqMemoryBlockRef::make(memory._block, memory._size, memory.alignment()), own);
        return handle->getRecord(); // its one reference goes to the caller
    },
};
} // namespace

void kqSetHandleServices(const kqHandleServices* s)
{
    gHandles.store(s);
}
const kqHandleServices* kqGetHandleServices()
{
    return gHandles.load();
}
void kqSetMemoryHandleServices(const kqMemoryHandleServices* s)
{
    gMemoryHandles.store(s);
}
const kqMemoryHandleServices* kqGetMemoryHandleServices()
{
    // Loaded once, so the test and the result see the same pointer even if another thread installs
    // a table in between. Storing null brings the Core's own table back.
    const kqMemoryHandleServices* installed = gMemoryHandles.load();
    return installed ? installed : &kCoreMemoryHandles;
}

// ---- handles -------------------------------------------------------------------------

void kqHandleMetaField::setMetaObject(std::atomic<kqMetaObject*>* slot)
{
    _metaObject = kqMetaObject::ensureShell(slot);
}

void kqHandleMetaField::resetByValue(kqObject* object)
{
    const kqHandleServices* h = kqGetHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        // The field's elements lie side by side from address(object), one pointer each.
        void** slot = static_cast<void**>(address(object)) + i;
        if (*slot && h)
            h->release(*slot);
        *slot = nullptr;
    }
}

void kqHandleMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    const kqHandleServices* h = kqGetHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void** d = static_cast<void**>(address(dst)) + i;
        void* s = static_cast<void* const*>(address(src))[i];
        // The new reference is taken before the old one is released. If both slots hold the same
        // handle, with a count of one, the other order would end it before it could be kept.
        // Without services no reference can be taken, so the destination becomes null and does not
        // hold an uncounted pointer.
        if (s && h)
            h->addRef(s);
        if (*d && h)
            h->release(*d);
        *d = h ? s : nullptr;
    }
}

void kqHandleMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool*, Ownership)
{
    // The slots already hold handles copied bit for bit; this adds the reference that each copy
    // stands for. Pool and ownership play no part, because handles are shared in every mode.
    if (const kqHandleServices* h = kqGetHandleServices())
        for (uint32_t i = 0; i < count; ++i)
            if (void* handle = static_cast<void**>(first)[i])
                h->addRef(handle);
}

int32_t kqHandleMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                            bool swap)
{
    const kqHandleServices* h = kqGetHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void* handle = static_cast<void* const*>(src)[i];
        // A null handle, or no services, is written as two zero words, which readRawFieldMem turns
        // back into null.
        uint32_t name = handle && h ? h->nameHash(handle) : 0;
        uint32_t ns = handle && h ? h->namespaceHash(handle) : 0;
        if (handle && h && writer)
        {
            // The image carries only hashes. Recording the texts with the writer is what lets a
            // reader find them again through getNameForHash; a null text is left out.
            if (const char* t = h->nameText(handle))
                writer->recordHashName(name, t);
            if (const char* t = h->namespaceText(handle))
                writer->recordHashName(ns, t);
        }
        // Eight bytes for each handle, name hash first and namespace hash second: element 2 has
        // its name at byte 16 and its namespace at byte 20. The reader relies on the same layout.
        kqPutImageWord(out + 8 * i, int32_t(name), swap);
        kqPutImageWord(out + 8 * i + 4, int32_t(ns), swap);
    }
    return int32_t(8 * elementCount());
}

int32_t kqHandleMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                           kqObjectReaderContext* reader, bool swap)
{
    // Checked for all elements before any is read, so a short image leaves dst untouched. Three
    // handles need 24 bytes.
    if (avail < 8 * size_t(elementCount()))
        return -1;
    const kqHandleServices* h = kqGetHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        uint32_t name = uint32_t(kqGetImageWord(in + 8 * i, swap));
        uint32_t ns = uint32_t(kqGetImageWord(in + 8 * i + 4, swap));
        void* handle = nullptr;
        // One hash that is not zero is enough to ask for a handle. The call takes the namespace
        // before the name, the reverse of the image order.
        if ((name || ns) && h)
            handle = h->getHandle(ns, reader ? reader->getNameForHash(ns) : nullptr, name,
                                  reader ? reader->getNameForHash(name) : nullptr);
        // The slot is overwritten with no release of what it held, so dst must not hold a counted
        // handle on entry.
        static_cast<void**>(dst)[i] = handle;
    }
    return int32_t(8 * elementCount());
}

namespace
{
// One part of a handle text: "0x" and hexadecimal digits name a bare hash, anything else a
// text (hashed as names are). The text is copied out for the services to intern.
struct HandlePart
{
    // With digits that cannot be read, as in a bare "0x", the hash stays 0 and the text stays
    // null.
    uint32_t hash = 0;
    // Points into this object's own buffer, so it is valid only as long as the part lives, and a
    // copied part would still point at the first one.
    const char* text = nullptr;
    char buffer[1024];

    HandlePart(const char* begin, size_t length)
    {
        // Longer parts are cut to 1023 characters to leave room for the ending zero, and the hash
        // is taken from the cut text.
        if (length >= sizeof(buffer))
            length = sizeof(buffer) - 1;
        memcpy(buffer, begin, length);
        buffer[length] = 0;
        unsigned value = 0;
        if (buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X'))
        {
            // The literal prefix in a scan format matches by case, so both spellings are tried.
            // "0x1f" gives hash 31 with no text.
            if (sscanf(buffer, "0x%x", &value) == 1 || sscanf(buffer, "0X%x", &value) == 1)
                hash = value;
        }
        else
        {
            text = buffer;
            hash = kqNameHash(buffer);
        }
    }
};
} // namespace

// The text form handles are written in reads back to the same handle, hash-only parts too.
int32_t kqHandleMetaField::fromText(void* address, const char* text, void*)
{
    // The result is the number of characters taken, with 0 for failure. An empty or null text also
    // gives 0, though it does clear the slot.
    if (!address)
        return 0;
    const kqHandleServices* h = kqGetHandleServices();
    void** slot = static_cast<void**>(address);
    int32_t length = text ? int32_t(strlen(text)) : 0;
    if (!text || !*text || strcmp(text, "0") == 0 || strcmp(text, "(null)") == 0)
    {
        if (*slot && h)
            h->release(*slot);
        *slot = nullptr;
        return length;
    }
    const char* dot = strchr(text, '.');
    // Text without a dot counts as taken and leaves the slot as it is; text with a dot gives 0
    // when there are no services to look it up.
    if (!dot || !h)
        return dot ? 0 : length;
    // The first dot divides the text: "a.b.c" is namespace "a" and name "b.c".
    HandlePart ns(text, size_t(dot - text));
    HandlePart name(dot + 1, strlen(dot + 1));
    void* handle = h->getHandle(ns.hash, ns.text, name.hash, name.text);
    if (!handle)
        return 0;
    // The old handle is let go only once the new one exists, so a failed lookup leaves the field
    // unchanged. The reference from getHandle passes to the slot.
    if (*slot)
        h->release(*slot);
    *slot = handle;
    return length;
}

// "namespace.name"; a part without text, or whose text begins with "0x" (it would read back
// as a hash), is written as its hash, so the text reads back to the same handle.
kqStringRef kqHandleMetaField::toText(const void* address, void*)
{
    const kqHandleServices* h = kqGetHandleServices();
    void* handle = address ? *static_cast<void* const*>(address) : nullptr;
    if (!h || !handle)
        return kqStringRef();
    auto part = [](char* out, size_t size, const char* text, uint32_t hash)
    {
        if (text && !(text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))
            snprintf(out, size, "%s", text);
        else
            snprintf(out, size, "0x%x", hash);
    };
    // Each part is at most 1023 characters, so the two with the dot and the ending zero come to
    // 2048 and just fit.
    char ns[1024], name[1024], text[2048];
    part(ns, sizeof(ns), h->namespaceText(handle), h->namespaceHash(handle));
    part(name, sizeof(name), h->nameText(handle), h->nameHash(handle));
    snprintf(text, sizeof(text), "%s.%s", ns, name);
    return kqStringRef(text);
}

void kqHandleArrayMetaField::initKind()
{
    kqHandleMetaField::initKind();
    // Set after the parent's initKind so that nothing done there can replace it. A new array kind
    // counts one element.
    _num = 1;
}

uint32_t kqHandleArrayMetaField::getSize() const
{
    // The product is formed in 64 bits and kept to the low 16. With eight-byte pointers, 8191
    // elements give 65528, the largest size that fits. A negative count is taken as 0.
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(void*)) & 0xffff);
}

// ---- memory handles ------------------------------------------------------------------

void kqMemoryRefHandleMetaField::resetByValue(kqObject* object)
{
    // This getter falls back to the Core's table, so the result is not null and each held handle
    // is released.
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void** slot = static_cast<void**>(address(object)) + i;
        if (*slot && m)
            m->release(*slot);
        *slot = nullptr;
    }
}

void kqMemoryRefHandleMetaField::copyByReference(kqObject* dst, const kqObject* src)
{
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void** d = static_cast<void**>(address(dst)) + i;
        void* s = static_cast<void* const*>(address(src))[i];
        // As with named handles, the new reference comes first, so copying a slot onto itself
        // cannot end the handle.
        if (s && m)
            m->addRef(s);
        if (*d && m)
            m->release(*d);
        *d = m ? s : nullptr;
    }
}

void kqMemoryRefHandleMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void** d = static_cast<void**>(address(dst)) + i;
        void* s = static_cast<void* const*>(address(src))[i];
        // Equal slots need nothing: either both are null or they already share one handle.
        if (*d == s)
            continue;
        void* made = nullptr;
        if (s && m)
        {
            // A handle that does not own its memory is shared with one more reference. One that
            // does gets a new block with the same bytes, so later changes through one handle do
            // not show in the other.
            if (!m->ownsMemory(s))
            {
                m->addRef(s);
                made = s;
            }
            else
            {
                kqMemoryRefValue locked{};
                if (m->lock(s, &locked) == kSuccess)
                {
                    kqMemoryRefValue copy{};
                    // The pool is set before allocate so that the block comes from the destination
                    // object's pool, not from the source's.
                    copy.setPoolIndex(dst->getPoolIndex());
                    if (copy.allocate(locked._size, locked.alignment()) == kSuccess)
                    {
                        memcpy(copy._block, locked._block, locked._size);
                        made = m->create(copy, true);
                    }
                    // Reached whether or not the allocation worked, so the lock is always paired.
                    // If a step fails, made stays null and the field ends up empty.
                    m->unlock(s);
                }
            }
        }
        if (*d && m)
            m->release(*d);
        *d = made;
    }
}

void kqMemoryRefHandleMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool*, Ownership)
{
    // Each ownership mode shares the handle here; only copyByValue duplicates memory.
    if (const kqMemoryHandleServices* h = kqGetMemoryHandleServices())
        for (uint32_t i = 0; i < count; ++i)
            if (void* handle = static_cast<void**>(first)[i])
                h->addRef(handle);
}

int32_t kqMemoryRefHandleMetaField::collectReferences(const void* v, kqObjectWriterContext* writer)
{
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    void* handle = *static_cast<void* const*>(v);
    if (!isPersistent() || !writer || !handle || !m)
        return -1;
    kqMemoryRefValue locked{};
    if (m->lock(handle, &locked) != kSuccess)
        return -1;
    m->unlock(handle);
    // Alignment 4 is passed as -1; any other value goes through as it is, 16 as 16.
    return writer->addMemory(locked._block, locked._size, _memType,
                             locked.alignment() == 4 ? -1 : int32_t(locked.alignment()), false);
}

bool kqMemoryRefHandleMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    // Compares the stored pointers, not the memory behind them, so two handles on equal blocks
    // still differ here.
    return memcmp(address(a), address(b), _size) == 0;
}

bool kqMemoryRefHandleMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void* x = static_cast<void* const*>(address(a))[i];
        void* y = static_cast<void* const*>(address(b))[i];
        if (x == y)
            continue;
        if (!x || !y || !m)
            return false;
        kqMemoryRefValue p{}, q{};
        bool okP = m->lock(x, &p) == kSuccess;
        // The second lock is tried only after the first worked, and each flag guards its own
        // unlock, so a failure halfway leaves nothing locked. Sizes are compared before the bytes
        // so that memcmp stays inside both blocks.
        bool okQ = okP && m->lock(y, &q) == kSuccess;
        bool same = okQ && p._size == q._size && memcmp(p._block, q._block, p._size) == 0;
        if (okQ)
            m->unlock(y);
        if (okP)
            m->unlock(x);
        if (!same)
            return false;
    }
    return true;
}

int32_t kqMemoryRefHandleMetaField::writeRawFieldMem(const void* src, uint8_t* out,
                                                     kqObjectWriterContext* writer, bool swap)
{
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        void* handle = static_cast<void* const*>(src)[i];
        // -1 stands for no block and is kept for null handles, failed locks and a missing writer.
        // The reader makes a handle only from an index of 0 or more, so -1 comes back as null.
        int32_t index = -1;
        kqMemoryRefValue locked{};
        if (handle && writer && m && m->lock(handle, &locked) == kSuccess)
        {
            index = writer->findEntry(locked._block);
            m->unlock(handle);
            if (index < 0)
                reportNotInDirectory(&static_cast<void* const*>(src)[i], locked._block);
        }
        kqPutImageWord(out + 4 * i, index, swap);
    }
    return int32_t(4 * elementCount());
}

int32_t kqMemoryRefHandleMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                                    kqObjectReaderContext* reader, bool swap)
{
    if (avail < 4 * size_t(elementCount()))
        return -1;
    const kqMemoryHandleServices* m = kqGetMemoryHandleServices();
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        int32_t index = kqGetImageWord(in + 4 * i, swap);
        kqMemoryEntry entry{};
        void* handle = nullptr;
        if (reader && m && index >= 0 && reader->getMemory(index, &entry))
        {
            kqMemoryRefValue block{};
            block._block = entry.block;
            block._size = entry.size;
            // The block stays the property of the reader's directory: both this mark and the false
            // passed to create say that the handle does not own it.
            block._properties = kqMemoryRefValue::kNotOwned;
            block.setAlignment(entry.alignment);
            handle = m->create(block, false);
        }
        static_cast<void**>(dst)[i] = handle;
    }
    return int32_t(4 * elementCount());
}

void kqMemoryRefHandleArrayMetaField::initKind()
{
    kqMemoryRefHandleMetaField::initKind();
    _num = 1;
}

uint32_t kqMemoryRefHandleArrayMetaField::getSize() const
{
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(void*)) & 0xffff);
}

KQ_IMPLEMENT_FIELD_KIND(kqMemoryRefHandleMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqMemoryRefHandleArrayMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqHandleMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqHandleArrayMetaField)

} // namespace Vyx::Core
