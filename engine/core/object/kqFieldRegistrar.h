/*
 * Turns C++ member declarations into registered field descriptions. A kqFieldRegistrar for class X
 * derives a field kind from the member's type, allocates it from the metadata pool, gives it its
 * size or element count and hands it to kqRegisterOwnField, which checks it and appends it to X's
 * meta object. The caller gets a kqFieldSetup, whose chained setters change the field in place
 * after it has joined the list. Kinds are chosen at compile time, while offsets and widths are
 * checked when the field is registered.
 */
#pragma once
// What a class's field callback uses: the field kind that follows from a member's C++
// type, offsets from member pointers, and a set-up handle with one method per attribute.
// Fields are described in declaration order, one line each (see docs/how-to-add-a-class.md).
#include <cstring>
#include <type_traits>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// ---- kind of a member type -----------------------------------------------------------

template <class T, class = void> struct kqFieldKindOf
{
    // Plain structures: a structure field of the member's size.
    using type = kqStructMetaField;
};
// These are full specialisations, so they match the exact type only: a const int32_t member misses
// them and falls back to the structure kind.
#define KQ_FIELD_KIND_OF(T, K)                                                                               \
    template <> struct kqFieldKindOf<T>                                                                      \
    {                                                                                                        \
        using type = K;                                                                                      \
    };
// char and int8_t are distinct types, as are long and long long, so each needs its own entry;
// int64_t may be either of the last two depending on the platform. Aliases such as size_t resolve
// to a built-in type listed here, so kinds like kqSizeTypeMetaField are not deduced and must be
// named through fieldAs.
KQ_FIELD_KIND_OF(bool, kqBoolMetaField)
KQ_FIELD_KIND_OF(char, kqCharMetaField)
KQ_FIELD_KIND_OF(int8_t, kqCharMetaField)
KQ_FIELD_KIND_OF(uint8_t, kqUnsignedCharMetaField)
KQ_FIELD_KIND_OF(int16_t, kqShortMetaField)
KQ_FIELD_KIND_OF(uint16_t, kqUnsignedShortMetaField)
KQ_FIELD_KIND_OF(int32_t, kqIntMetaField)
KQ_FIELD_KIND_OF(uint32_t, kqUnsignedIntMetaField)
KQ_FIELD_KIND_OF(long, kqLongMetaField)
KQ_FIELD_KIND_OF(unsigned long, kqUnsignedLongMetaField)
KQ_FIELD_KIND_OF(long long, kqLongMetaField)
KQ_FIELD_KIND_OF(unsigned long long, kqUnsignedLongMetaField)
KQ_FIELD_KIND_OF(float, kqFloatMetaField)
KQ_FIELD_KIND_OF(double, kqDoubleMetaField)
KQ_FIELD_KIND_OF(kqStringRef, kqStringMetaField)
KQ_FIELD_KIND_OF(kqMemoryRefValue, kqMemoryRefMetaField)
KQ_FIELD_KIND_OF(kqVectorValue, kqVectorMetaField)
KQ_FIELD_KIND_OF(kqNameFieldValue, kqNameMetaField)
#undef KQ_FIELD_KIND_OF

template <class E> struct kqFieldKindOf<E, std::enable_if_t<std::is_enum_v<E>>>
{
    using type = kqEnumMetaField;
};
// is_base_of needs the complete definition of a class P, so a header that only forward-declares
// the pointed-to class must be completed before the field is described.
template <class P> struct kqFieldKindOf<P*, std::enable_if_t<std::is_base_of_v<kqObject, P>>>
{
    using type = kqObjectRefMetaField;
};
// Takes the remaining pointers, including void* and pointers to plain structures; no target class
// is set for these.
template <class P> struct kqFieldKindOf<P*, std::enable_if_t<!std::is_base_of_v<kqObject, P>>>
{
    using type = kqRawRefMetaField;
};
// Shares the kind of a plain object pointer, but fieldAs does not set the target class for it, so
// the caller adds target<P>() itself.
template <class P> struct kqFieldKindOf<kqSmartPointer<P>>
{
    using type = kqObjectRefMetaField;
};

// Array kinds of element kinds.
template <class K> struct kqArrayKindOf;
// The primary template has no definition, so an array whose element kind is not listed, such as
// kqVectorMetaField, stops at compile time instead of getting a wrong kind.
#define KQ_ARRAY_KIND_OF(K, A)                                                                               \
    template <> struct kqArrayKindOf<K>                                                                      \
    {                                                                                                        \
        using type = A;                                                                                      \
    };
// The array lookup goes through the element: int32_t[4] first gives kqIntMetaField, and this table
// then gives kqIntArrayMetaField. A two-dimensional array finds no entry, because its element kind
// is already an array kind.
KQ_ARRAY_KIND_OF(kqBoolMetaField, kqBoolArrayMetaField)
KQ_ARRAY_KIND_OF(kqCharMetaField, kqCharArrayMetaField)
KQ_ARRAY_KIND_OF(kqUnsignedCharMetaField, kqUnsignedCharArrayMetaField)
KQ_ARRAY_KIND_OF(kqShortMetaField, kqShortArrayMetaField)
KQ_ARRAY_KIND_OF(kqUnsignedShortMetaField, kqUnsignedShortArrayMetaField)
KQ_ARRAY_KIND_OF(kqIntMetaField, kqIntArrayMetaField)
KQ_ARRAY_KIND_OF(kqUnsignedIntMetaField, kqUnsignedIntArrayMetaField)
KQ_ARRAY_KIND_OF(kqLongMetaField, kqLongArrayMetaField)
KQ_ARRAY_KIND_OF(kqUnsignedLongMetaField, kqUnsignedLongArrayMetaField)
KQ_ARRAY_KIND_OF(kqIntPtrMetaField, kqIntPtrArrayMetaField)
KQ_ARRAY_KIND_OF(kqUnsignedIntPtrMetaField, kqUnsignedIntPtrArrayMetaField)
KQ_ARRAY_KIND_OF(kqSizeTypeMetaField, kqSizeTypeArrayMetaField)
KQ_ARRAY_KIND_OF(kqPtrDiffTypeMetaField, kqPtrDiffTypeArrayMetaField)
KQ_ARRAY_KIND_OF(kqFloatMetaField, kqFloatArrayMetaField)
KQ_ARRAY_KIND_OF(kqDoubleMetaField, kqDoubleArrayMetaField)
KQ_ARRAY_KIND_OF(kqEnumMetaField, kqEnumArrayMetaField)
KQ_ARRAY_KIND_OF(kqStringMetaField, kqStringArrayMetaField)
KQ_ARRAY_KIND_OF(kqObjectRefMetaField, kqObjectRefArrayMetaField)
KQ_ARRAY_KIND_OF(kqRawRefMetaField, kqRawRefArrayMetaField)
KQ_ARRAY_KIND_OF(kqHandleMetaField, kqHandleArrayMetaField)
KQ_ARRAY_KIND_OF(kqMemoryRefMetaField, kqMemoryRefArrayMetaField)
KQ_ARRAY_KIND_OF(kqMemoryRefHandleMetaField, kqMemoryRefHandleArrayMetaField)
KQ_ARRAY_KIND_OF(kqStructMetaField, kqStructArrayMetaField)
#undef KQ_ARRAY_KIND_OF

template <class T, size_t N> struct kqFieldKindOf<T[N]>
{
    using type = typename kqArrayKindOf<typename kqFieldKindOf<T>::type>::type;
};

// Byte offset of a member, from its member pointer.
template <class X, class T> size_t kqMemberOffset(T X::*member)
{
    // A raw-constructed instance that is never used otherwise.
    alignas(X) static unsigned char probe[sizeof(X)];
    // Built once per member type in static bytes and never destroyed, so X must have a constructor
    // taking kqRawInit. The global placement new bypasses any operator new that X declares.
    static X* object = ::new (probe) X(kqRawInit{});
    return size_t(reinterpret_cast<unsigned char*>(&(object->*member)) - probe);
}

// ---- registration of one field -------------------------------------------------------

// Names, places and checks a new own field; null (reported) when the class cannot hold it.
kqMetaField* kqRegisterOwnField(kqMetaObject* meta, kqMetaField* field, const char* name, size_t offset,
                                size_t memberSize, kqMetaGetter kindClass);
kqMetaField* kqSpecialiseInherited(kqMetaObject* meta, const char* name);

// A chainable handle on a field it does not own. With a null field the setters do nothing, so a
// description line can go on chaining after a refused field. Members are instantiated on use only,
// so a setter for an attribute that K lacks, such as memSize on an integer kind, fails to compile
// only where it is called.
template <class K> class kqFieldSetup
{
public:
    explicit kqFieldSetup(K* field, kqMetaObject* meta = nullptr) : _field(field), _meta(meta) {}
    // Unlike the setters, this and get() hand out the pointer unchecked, so test it for null
    // before use.
    K* operator->() const { return _field; }
    K* get() const { return _field; }

    template <class... A> kqFieldSetup& setDefault(A&&... args)
    {
        if (_field)
            _field->setDefault(static_cast<A&&>(args)...);
        return *this;
    }
    kqFieldSetup& persistent(bool on) { return bit(kqMetaField::kPersistent, on); }
    kqFieldSetup& mutableField() { return bit(kqMetaField::kMutable, true); }
    // The mask is given before shifting: 3 leaves room for values 0 to 3 and 7 for values 0 to 7.
    // A new enumerator beyond that range needs a wider mask and later shifts moved up.
    kqFieldSetup& reset(ResetType t) { return bits(0, 3, t); }
    kqFieldSetup& shallowCopy(CopyType t) { return bits(kqMetaField::kShallowShift, 7, t); }
    kqFieldSetup& deepCopy(CopyType t) { return bits(kqMetaField::kDeepShift, 7, t); }
    // Sets both copy modes, so a differing shallowCopy or deepCopy must come later in the chain to
    // take effect.
    kqFieldSetup& copy(CopyType t) { return shallowCopy(t).deepCopy(t); }
    kqFieldSetup& alikeExactly(IsAlikeCompareType t) { return bits(kqMetaField::kExactShift, 3, t); }
    kqFieldSetup& alikeDeep(IsAlikeCompareType t) { return bits(kqMetaField::kAlikeDeepShift, 3, t); }
    kqFieldSetup& alikeShallow(IsAlikeCompareType t) { return bits(kqMetaField::kAlikeShallowShift, 3, t); }
    kqFieldSetup& alignment(uint8_t a)
    {
        if (_field)
            _field->setRequiredAlignment(a);
        return *this;
    }
    kqFieldSetup& poolName(const char* name)
    {
        if (_field)
            _field->setMemoryPoolName(name);
        return *this;
    }
    // Reference kinds.
    kqFieldSetup& construct(bool on) { return flag(&K::_construct, on); }
    kqFieldSetup& destruct(bool on) { return flag(&K::_destruct, on); }
    kqFieldSetup& reconstruct(bool on) { return flag(&K::_reconstruct, on); }
    kqFieldSetup& refCounted(bool on) { return flag(&K::_refCounted, on); }
    kqFieldSetup& releaseOnCopy(bool on) { return flag(&K::_releaseOnCopy, on); }
    kqFieldSetup& releaseOnReset(bool on) { return flag(&K::_releaseOnReset, on); }
    // Object references and vectors: the class of the referenced objects.
    template <class T> kqFieldSetup& target()
    {
        if (_field)
        {
            // Runs before the address of T's class pointer is handed to the field. The field
            // receives the address of that slot, not the meta object it currently holds.
            kqMetaObject::ensureShell(&T::_classMeta, T::metaClassOf());
            if constexpr (std::is_base_of_v<kqVectorMetaField, K>)
                _field->setElementType(&T::_classMeta);
            else
                _field->setMetaObject(&T::_classMeta);
            // A class that refers to its own type, such as a list node, is not made a dependency
            // of itself. A handle created without a meta object records no dependency.
            if (_meta && T::_classMeta.load() != _meta)
                _meta->addDependency(&T::getClassMetaSafe);
        }
        return *this;
    }
    // Memory references and vectors: the element kind.
    template <class E> kqFieldSetup& elements()
    {
        if (_field)
            _field->template setElementKind<E>();
        return *this;
    }
    kqFieldSetup& enumType(kqMetaEnumGetter getter)
    {
        if (_field)
            _field->_getMetaEnumFunction = getter;
        return *this;
    }
    kqFieldSetup& structFunctions(kqStructFunction ctor, kqStructFunction dtor)
    {
        // The comma keeps both assignments under the one null check.
        if (_field)
            _field->_cppConstructor = ctor, _field->_cppDestructor = dtor;
        return *this;
    }
    kqFieldSetup& initialCapacity(int32_t n)
    {
        if (_field)
            _field->_initialCapacity = n;
        return *this;
    }
    kqFieldSetup& memTypeAlignment(int32_t n)
    {
        if (_field)
            _field->_memTypeAlignment = n;
        return *this;
    }
    kqFieldSetup& memSize(int32_t n)
    {
        if (_field)
            _field->_memSize = n;
        return *this;
    }

private:
    kqFieldSetup& bit(uint32_t mask, bool on)
    {
        if (_field)
            _field->_properties = on ? (_field->_properties | mask) : (_field->_properties & ~mask);
        return *this;
    }
    kqFieldSetup& bits(uint32_t shift, uint32_t mask, int value)
    {
        if (_field)
            _field->setBits(shift, mask, uint32_t(value));
        return *this;
    }
    // M is deduced because a member pointer such as &K::_construct has the type of the base class
    // that declares the member, which need not be K.
    template <class M> kqFieldSetup& flag(M member, bool on)
    {
        if (_field)
            _field->*member = on;
        return *this;
    }

    K* _field;
    kqMetaObject* _meta;
};

// Describes the fields of X in the order of the calls, since each registration appends to the
// list. It works directly on X's shared meta object and keeps no list of its own.
template <class X> class kqFieldRegistrar
{
public:
    // X's meta object must already be stored in _classMeta, because most methods use _meta without
    // a null check. The acquire load pairs with a release store, so its contents are visible here
    // too.
    kqFieldRegistrar() : _meta(X::_classMeta.load(std::memory_order_acquire)) {}
    kqMetaObject* meta() const { return _meta; }

    template <class T> auto field(const char* name, T X::*member)
    {
        return fieldAs<typename kqFieldKindOf<T>::type>(name, member);
    }

    // For kinds that the member type does not give away. K must be as wide as the member, or
    // kqRegisterOwnField refuses the field; for an array member, K is the array kind, not the
    // element kind.
    template <class K, class T> kqFieldSetup<K> fieldAs(const char* name, T X::*member)
    {
        K* field = kqNewMetaField<K>(kqObjectPoolById(kqPoolId::kMetaData));
        if (!field)
            return kqFieldSetup<K>(nullptr);
        // Size and count are set before registration, because kqRegisterOwnField compares
        // getSize() with sizeof(T): a float[4] gets _num 4 and must then report 16 bytes.
        if constexpr (std::is_base_of_v<kqStructMetaField, K>)
        {
            // The cast is unchecked, so a structure array needs kqStructArrayMetaField as K, which
            // field() selects. A structure too large for uint16_t passes 0 instead of a truncated
            // size (70000 would become 4464), and registration then refuses it because sizeof(T)
            // exceeds 65535.
            if constexpr (std::is_array_v<T>)
                static_cast<kqStructArrayMetaField*>(static_cast<kqMetaField*>(field))
                    ->setElement(uint16_t(sizeof(std::remove_all_extents_t<T>) <= 0xffff
                                              ? sizeof(std::remove_all_extents_t<T>)
                                              : 0),
                                 int32_t(std::extent_v<T>));
            else
                field->setStructSize(uint16_t(sizeof(T) <= 0xffff ? sizeof(T) : 0));
        }
        else if constexpr (std::is_array_v<T>)
            field->_num = int32_t(std::extent_v<T>);
        auto* placed = static_cast<K*>(
            kqRegisterOwnField(_meta, field, name, kqMemberOffset(member), sizeof(T), &K::getClassMetaSafe));
        kqFieldSetup<K> setup(placed, _meta);
        using Element = std::remove_all_extents_t<T>;
        // Only raw object pointers, single or in arrays, get their target class here. Const is
        // stripped, so a const Foo* member targets Foo.
        if constexpr (std::is_pointer_v<Element> && std::is_base_of_v<kqObjectRefMetaField, K>)
            setup.template target<std::remove_cv_t<std::remove_pointer_t<Element>>>();
        return setup;
    }

    // A bit field over an earlier field of this class.
    template <class A = kqUnsignedIntMetaField, class T>
    kqFieldSetup<kqBitFieldMetaField> bitField(const char* name, T X::*storage, uint32_t shift, uint32_t bits)
    {
        kqMetaField* storageField = nullptr;
        size_t offset = kqMemberOffset(storage);
        // Searches backwards for the latest field with a non-zero size at the storage member's
        // offset, so that member must be registered before the bit fields laid over it.
        for (int32_t i = _meta->getMetaFieldCount() - 1; i >= 0 && !storageField; --i)
            if (size_t(_meta->getIndexedMetaField(i)->_offset) == offset &&
                _meta->getIndexedMetaField(i)->_size)
                storageField = _meta->getIndexedMetaField(i);
        auto* field = kqNewMetaField<kqBitFieldMetaField>(kqObjectPoolById(kqPoolId::kMetaData));
        if (!field)
            return kqFieldSetup<kqBitFieldMetaField>(nullptr);
        field->_shift = shift;
        field->_bits = bits;
        field->setStorage(storageField, kqNewMetaField<A>(kqObjectPoolById(kqPoolId::kMetaData)));
        // The member size of 0 turns off the width comparison, since a bit field shares the bytes
        // of its storage instead of having a member of its own.
        auto* placed = static_cast<kqBitFieldMetaField*>(
            kqRegisterOwnField(_meta, field, name, offset, 0, &kqBitFieldMetaField::getClassMetaSafe));
        _meta->addDependency(&A::getClassMetaSafe);
        return kqFieldSetup<kqBitFieldMetaField>(placed, _meta);
    }

    // A class-wide value of kind K at a static address.
    template <class K, class T> kqFieldSetup<K> staticField(const char* name, T* storage)
    {
        // Two fields are made: the static one enters the class's list, and the inner one of kind K
        // describes the value.
        auto* field = kqNewMetaField<kqStaticMetaField>(kqObjectPoolById(kqPoolId::kMetaData));
        K* inner = kqNewMetaField<K>(kqObjectPoolById(kqPoolId::kMetaData));
        if (!field || !inner)
            return kqFieldSetup<K>(nullptr);
        if constexpr (std::is_base_of_v<kqStructMetaField, K>)
            inner->setStructSize(uint16_t(sizeof(T)));
        inner->updateTypeInfo();
        field->_storageMetaField = inner;
        // The address is kept, not the value, so the storage must live as long as the class
        // description. K is not compared with T, so the caller must name a kind that fits.
        field->_staticPointer = storage;
        field->_owner = _meta;
        kqRegisterOwnField(_meta, field, name, 0, 0, &kqStaticMetaField::getClassMetaSafe);
        _meta->addDependency(&K::getClassMetaSafe);
        // The handle wraps the inner field, so chained attributes such as a default go to the
        // value's description and not to the listed static field.
        return kqFieldSetup<K>(inner, _meta);
    }

    // A value behind get and set callbacks, of kind K.
    template <class K>
    kqFieldSetup<kqPropertyFieldMetaField> property(const char* name, kqPropertyCallback get,
                                                    kqPropertyCallback set)
    {
        // Like a static field, a property pairs a listed field with an inner one of kind K, but
        // its value is reached through the two callbacks and takes no offset in the object.
        auto* field = kqNewMetaField<kqPropertyFieldMetaField>(kqObjectPoolById(kqPoolId::kMetaData));
        K* inner = kqNewMetaField<K>(kqObjectPoolById(kqPoolId::kMetaData));
        if (!field || !inner)
            return kqFieldSetup<kqPropertyFieldMetaField>(nullptr);
        inner->updateTypeInfo();
        field->_getCallbackFunction = get;
        field->_setCallbackFunction = set;
        field->_innerMetaField = inner;
        kqRegisterOwnField(_meta, field, name, 0, 0, &kqPropertyFieldMetaField::getClassMetaSafe);
        _meta->addDependency(&K::getClassMetaSafe);
        // Here the handle wraps the listed property field, unlike staticField, so chained
        // attributes apply to the property and not to the inner kind.
        return kqFieldSetup<kqPropertyFieldMetaField>(field, _meta);
    }

    // An inherited field described differently in this class (a deep copy replaces it).
    kqFieldSetup<kqMetaField> inherited(const char* name)
    {
        // Typed as the base field class, so only attributes common to all kinds can be changed;
        // inheritedAs gives access to the rest.
        return kqFieldSetup<kqMetaField>(kqSpecialiseInherited(_meta, name), _meta);
    }
    template <class K> kqFieldSetup<K> inheritedAs(const char* name)
    {
        // The cast is unchecked: K must be the kind the inherited field was registered with, or a
        // base of it.
        return kqFieldSetup<K>(static_cast<K*>(kqSpecialiseInherited(_meta, name)), _meta);
    }

    // Creation of this class redirected to another (a platform subclass).
    void abstractProxy(kqMetaGetter getter) { _meta->setAbstractProxyFunction(getter); }
    void writeProxy(kqMetaGetter getter) { _meta->setWriteProxyFunction(getter); }
    // Another class registered together with this one.
    void ensure(kqMetaGetter getter) { _meta->addDependency(getter); }

private:
    kqMetaObject* _meta;
};

// Bit fields, statics and properties.
#define KQ_BIT_FIELD(name, storage, shift, bits) r.bitField(name, &Self::storage, shift, bits)
// Expects a registrar named r in scope, and KQ_BIT_FIELD also a type named Self. The template
// keyword is needed where the type of r depends on a template parameter.
#define KQ_STATIC_FIELD(name, Kind, address) r.template staticField<Kind>(name, address)
#define KQ_PROPERTY(name, Kind, get, set) r.template property<Kind>(name, get, set)

} // namespace Vyx::Core
