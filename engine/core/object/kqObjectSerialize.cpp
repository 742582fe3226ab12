// The serialized record of an object, as the object-file code stores it.
#include <cstring>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{

// Picks the class whose type index goes into the record: the proxy if the property, the getter and
// its result are all there, otherwise meta itself. serialize and deserialize both ask here, so the
// index written and the type expected on reading agree.
kqMetaObject* writtenAs(kqMetaObject* meta)
{
    if (meta->hasProperty(kqMetaObject::kHasWriteProxy))
        if (kqMetaGetter fn = meta->getWriteProxyFunction())
            if (kqMetaObject* proxy = fn())
                return proxy;
    return meta;
}

// Unsigned words of the stream header.
void put32(uint8_t* out, uint32_t v, bool swap)
{
    // The cast keeps the bits, so a value above INT32_MAX survives; get32 casts it back.
    kqPutImageWord(out, int32_t(v), swap);
}

uint32_t get32(const uint8_t* in, bool swap)
{
    return uint32_t(kqGetImageWord(in, swap));
}

} // namespace

// Adds the share of each non-static persistent field to the 8 header bytes; shares of 4 and 12
// give 24. serialize filters fields the same way and checks its buffer against this sum, so the
// two loops must change together.
uint32_t kqObject::computeSerializedSize()
{
    kqMetaObject* meta = getMeta();
    uint32_t size = 8;
    if (!meta)
        return size;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (!field->getStatic() && field->isPersistent())
            size += field->getSerializedSize();
    }
    return size;
}

int32_t kqObject::serialize(uint8_t* out, size_t capacity, kqObjectWriterContext* writer, bool swap)
{
    kqMetaObject* meta = getMeta();
    if (!meta || !out)
        return -1;
    // Has to come before the fields are written, so that whatever it changes in the object reaches
    // the record.
    preWrite();
    uint32_t size = computeSerializedSize();
    if (capacity < size)
        return -1;
    // Zeroed first, so bytes a field leaves unused in its share are 0 rather than old buffer
    // contents.
    memset(out, 0, size);
    int32_t typeIndex = writer ? writer->getTypeIndex(writtenAs(meta)) : 0;
    put32(out, uint32_t(typeIndex), swap);
    put32(out + 4, size, swap);
    uint32_t at = 8;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (field->getStatic() || !field->isPersistent())
            continue;
        uint32_t part = field->getSerializedSize();
        int32_t written = field->writeField(this, out + at, writer, swap);
        // A field may fill less than its share but not more, because the header already holds the
        // sum of the shares.
        if (written < 0 || uint32_t(written) > part)
        {
            kqReportHandler::reportError("%s->%s: value does not fit its stored form", getClassName(),
                                         field->name());
            return -1;
        }
        at += part;
    }
    return int32_t(at);
}

kqResult kqObject::deserialize(const uint8_t* in, size_t avail, kqObjectReaderContext* reader, bool swap)
{
    kqMetaObject* meta = getMeta();
    if (!meta || !in || avail < 8)
        return kFailure;
    int32_t typeIndex = int32_t(get32(in, swap));
    uint32_t size = get32(in + 4, swap);
    // With 64 bytes given, a size of 24 passes; 4 is shorter than the header, 72 runs past the
    // input and 26 is no multiple of 4.
    if (size < 8 || size > avail || (size & 3))
    {
        kqReportHandler::reportError("%s: record size %u does not fit the %zu bytes given", getClassName(),
                                     size, avail);
        return kFailure;
    }
    uint32_t ordinalCount = 0;
    const uint16_t* ordinals = nullptr;
    if (reader)
    {
        kqMetaObject* stored = reader->getType(typeIndex);
        if (!stored || stored != writtenAs(meta))
        {
            kqReportHandler::reportError("%s: stored type index %d does not name this class", getClassName(),
                                         typeIndex);
            return kFailure;
        }
        // The ordinals tell which persistent fields the record holds; a null list counts as none.
        ordinals = reader->getFieldOrdinals(typeIndex, &ordinalCount);
        if (!ordinals)
            ordinalCount = 0;
    }
    else
        ordinalCount = UINT32_MAX; // no reader: every persistent field is present in order
    uint32_t nextOrdinal = 0, at = 8;
    int32_t persistent = 0;
    int32_t previous = -1;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (field->getStatic())
            continue;
        bool present = false;
        if (field->isPersistent())
        {
            if (ordinalCount == UINT32_MAX)
                present = true;
            else if (nextOrdinal < ordinalCount)
            {
                // Ordinals count the non-static persistent fields from 0. With {0, 2} and three
                // such fields, the first and third are read and the second is treated as absent.
                int32_t want = ordinals[nextOrdinal];
                // The running position only grows, so an ordinal at or below the last match could
                // not be met any more.
                if (want <= previous)
                {
                    kqReportHandler::reportError("%s: field ordinals are not ascending", getClassName());
                    return kFailure;
                }
                if (want == persistent)
                {
                    present = true;
                    previous = want;
                    ++nextOrdinal;
                }
            }
            ++persistent;
        }
        if (present)
        {
            int32_t used = field->readField(this, in + at, size - at, reader, swap);
            if (used < 0 || uint32_t(used) > size - at)
            {
                kqReportHandler::reportError("%s->%s: stored value is truncated or invalid", getClassName(),
                                             field->name());
                return kFailure;
            }
            at += uint32_t(used);
        }
        else if (!field->isConstructed())
        {
            // Reached for fields the record lacks and for non-persistent ones; a field that is
            // already constructed keeps its value.
            field->allocateField(this);
            field->resetField(this);
        }
    }
    // An ordinal still waiting here, such as 5 in a class with three persistent fields, was never
    // matched.
    if (ordinalCount != UINT32_MAX && nextOrdinal < ordinalCount)
    {
        kqReportHandler::reportError("%s: stored field ordinal %u names no persistent field", getClassName(),
                                     unsigned(ordinals[nextOrdinal]));
        return kFailure;
    }
    // A failure above returns without this call, possibly with some fields already changed.
    postRead();
    return kSuccess;
}

} // namespace Vyx::Core
