#pragma once
// The field kinds of the Core's platform values: a time of day (six 32-bit ints, written
// as its text form "Mar 07 09:05:02 2010"), a spin lock (one 32-bit word described as
// the int member _value) and a run of spin locks. A member of type kqTimeOfDay,
// kqSpinLock or kqSpinLock[N] gets its kind from KQ_FIELD.
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqSpinLock.h"
#include "engine/core/system/kqTimeOfDay.h"

namespace Vyx::Core
{

class kqTimeOfDayMetaField : public kqMetaField
{
    KQ_DECLARE_FIELD_KIND(kqTimeOfDayMetaField, kqMetaField)
public:
    uint32_t getSize() const override { return sizeof(kqTimeOfDay); }
    uint32_t getRequiredAlignment() override { return alignof(kqTimeOfDay); }
    bool isPlainValue() const override { return true; }
    void endianSwapMemory(void* memory, uint32_t count) override;
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
};

class kqSpinLockMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqSpinLockMetaField, kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqSpinLock)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqSpinLockArrayMetaField, kqSpinLockMetaField, kqSpinLock)

template <> struct kqFieldKindOf<kqTimeOfDay>
{
    using type = kqTimeOfDayMetaField;
};
template <> struct kqFieldKindOf<kqSpinLock>
{
    using type = kqSpinLockMetaField;
};
template <> struct kqArrayKindOf<kqSpinLockMetaField>
{
    using type = kqSpinLockArrayMetaField;
};

} // namespace Vyx::Core
