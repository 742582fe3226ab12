#pragma once
// A small typed value: up to 16 bytes of storage and the field kind that says what they
// hold. Object references, interned strings and handles are held by reference (one each);
// kinds whose values are wider than the storage, or that own memory, are not held at all.
#include <cstdint>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

class kqVariant
{
public:
    static constexpr uint32_t kCapacity = 16;

    kqVariant() = default;
    // The kind is kept and the storage zeroed; with a value the value is taken in. A kind
    // the storage cannot hold leaves the variant without a kind.
    kqVariant(const void* value, Core::kqMetaField* kind);
    kqVariant(const kqVariant& other) { assign(other); }
    kqVariant& operator=(const kqVariant& other)
    {
        if (this != &other)
        {
            clear();
            assign(other);
        }
        return *this;
    }
    ~kqVariant() { clear(); }

    // Lets go of what the storage holds; the kind goes too.
    void clear();
    bool hasType(const Core::kqMetaField* kind) const { return kindsMatch(_type, kind); }
    Core::kqMetaField* getType() const { return _type; }
    void* data() { return _data; }
    const void* data() const { return _data; }
    template <class T> T get() const
    {
        static_assert(sizeof(T) <= kCapacity);
        T v;
        std::memcpy(&v, _data, sizeof(T));
        return v;
    }
    template <class T> void set(const T& v)
    {
        static_assert(sizeof(T) <= kCapacity);
        std::memcpy(_data, &v, sizeof(T));
    }

    // Two kinds match when they are of one field-kind class and describe values of one size
    // (arrays of one kind but other lengths do not match).
    static bool kindsMatch(const Core::kqMetaField* a, const Core::kqMetaField* b);
    // Bytes of one value of the kind.
    static uint32_t valueSize(const Core::kqMetaField* kind);
    // Whether a variant can hold values of the kind.
    static bool canHold(const Core::kqMetaField* kind);
    // Writes value (of the field's own kind) into the field of object, keeping the counts of
    // what it refers to right (handles included). False, nothing written, for a kind whose
    // values own memory or are run-time pointers, for a field of a list, hash table or pool
    // (their counts describe their memory), and for an object that is not of the class the
    // field refers to.
    static bool writeField(Core::kqMetaField* field, Core::kqObject* object, const void* value);
    // Writes the held value into the field; failure (nothing written) when the kinds differ.
    Core::kqResult writeInto(Core::kqMetaField* field, Core::kqObject* object) const;

    alignas(16) uint8_t _data[kCapacity] = {};
    Core::kqMetaField* _type = nullptr;

private:
    void assign(const kqVariant& other);
    void take(const void* value);
};

static_assert(sizeof(kqVariant) == 32 && alignof(kqVariant) == 16, "storage, kind, aligned to 16");

class kqVariantMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqVariantMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqVariant)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqVariantArrayMetaField, kqVariantMetaField, kqVariant)

} // namespace Vyx::Utils

namespace Vyx::Core
{
template <> struct kqFieldKindOf<Utils::kqVariant>
{
    using type = Utils::kqVariantMetaField;
};
template <> struct kqArrayKindOf<Utils::kqVariantMetaField>
{
    using type = Utils::kqVariantArrayMetaField;
};
} // namespace Vyx::Core
