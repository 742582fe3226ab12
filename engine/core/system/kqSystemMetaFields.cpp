/*
 * Converts time-of-day fields between byte orders and to and from text, and describes a spin lock
 * field by its one int member.
 */
#include "engine/core/system/kqSystemMetaFields.h"

#include <cstring>

namespace Vyx::Core
{

KQ_IMPLEMENT_FIELD_KIND(kqTimeOfDayMetaField)
KQ_NO_FIELDS(kqTimeOfDayMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqSpinLockMetaField)
KQ_NO_FIELDS(kqSpinLockMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqSpinLockArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqSpinLockArrayMetaField)

// ---- time of day

void kqTimeOfDayMetaField::endianSwapMemory(void* memory, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(memory);
    // The swap works per 32-bit word, not per value: with six words each, a count of 2 reverses 12
    // words.
    for (uint32_t i = 0; i < count * (sizeof(kqTimeOfDay) / 4); ++i, bytes += 4)
    {
        uint8_t t0 = bytes[0], t1 = bytes[1];
        bytes[0] = bytes[3];
        bytes[1] = bytes[2];
        bytes[2] = t1;
        bytes[3] = t0;
    }
}

int32_t kqTimeOfDayMetaField::fromText(void* address, const char* text, void*)
{
    if (!address || !text)
        return 0;
    kqTimeOfDayFromText(text, *static_cast<kqTimeOfDay*>(address));
    // The length returned is that of the whole text, whatever the parser made of it.
    return int32_t(strlen(text));
}

kqStringRef kqTimeOfDayMetaField::toText(const void* address, void*)
{
    char text[kTimeOfDayTextSize];
    return kqStringRef(kqTimeOfDayToText(static_cast<const kqTimeOfDay*>(address), text));
}

// ---- spin locks

void kqSpinLockMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // The guard keeps a repeated call from adding _value twice.
    if (_fieldList.count == 0)
        addMember(kqNewMetaField<kqIntMetaField>(getMemoryPool()), "_value", 0);
}

} // namespace Vyx::Core
