#pragma once
// A named table of enumeration names and values, registered like a class, so texts,
// dumps and tools turn values into names and back.
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqStringPool;
class kqStringRefList;
class kqIntList;

class kqMetaEnum : public kqObject
{
    KQ_DECLARE_CLASS(kqMetaEnum, kqObject)
public:
    static kqMetaEnum* registerEnum(const char* name, const char* const* names, const int32_t* values,
                                    int32_t count, bool flags, kqStringPool* pool = nullptr);

    kqStringRef getValueName(int32_t index) const;
    kqStringRef getValueString(int32_t value) const;
    kqResult getValueFromText(const char* text, int32_t* value) const;
    int32_t getIndexOfName(const char* name) const;
    int32_t getCount() const { return _count; }
    int32_t getValue(int32_t index) const;

    void userRelease() override;

    bool _flags;
    kqStringRef _name;
    kqStringRefList* _names;
    kqIntList* _values;
    // The names' count, kept beside the lists for the lookups.
    int32_t _count;
};

int32_t kqGetMetaEnumCount();
kqMetaEnum* kqGetMetaEnum(int32_t index);
// Core shut-down: releases every enumeration, last to first, and invalidates every getter's
// cache, so the next call of a getter registers its enumeration again.
void kqReleaseMetaEnums();
// Takes the enumeration out of the list (searched from the end; the last entry takes its
// place) and releases it; failure when it is not listed.
kqResult kqRemoveMetaEnum(kqMetaEnum* metaEnum);

// A getter's enumeration, valid for one generation of the enumeration list. Constant
// initialised, so a getter may run during static initialisation.
struct kqMetaEnumCache
{
    std::atomic<kqMetaEnum*> _enum{nullptr};
    std::atomic<uint32_t> _generation{0};
    kqMetaEnum* get(const char* name, const char* const* names, const int32_t* values, int32_t count,
                    bool flags);
};

// A lazily registered enumeration getter: KQ_META_ENUM(getResetTypeEnum, "ResetType", names, values).
#define KQ_META_ENUM_GETTER(getter, NAME, names, values, flags)                                              \
    ::Vyx::Core::kqMetaEnum* getter()                                                                        \
    {                                                                                                        \
        static ::Vyx::Core::kqMetaEnumCache cache;                                                           \
        return cache.get(NAME, names, values, int32_t(KQ_ARRAY_COUNT(values)), flags);                       \
    }

// An enumeration with an empty name and no values, registered on first use.
kqMetaEnum* kqCoreGetEmptyMetaEnum();

// The Core enumerations of the properties word.
kqMetaEnum* kqGetResetTypeEnum();
kqMetaEnum* kqGetCopyTypeEnum();
kqMetaEnum* kqGetIsAlikeCompareTypeEnum();
kqMetaEnum* kqGetMetaObjectPropertiesEnum();

} // namespace Vyx::Core
