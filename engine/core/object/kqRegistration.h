#pragma once
// The registration family every reflected class uses. In the class body:
//
//     class kqThing : public kqObject
//     {
//         KQ_DECLARE_CLASS(kqThing, kqObject)
//     public:
//         int32_t _count;
//     };
//
// and in one .cpp (after including engine/core/object/kqFieldRegistrar.h):
//
//     KQ_IMPLEMENT_CLASS(kqThing)
//     KQ_FIELDS(kqThing)
//     {
//         KQ_FIELD(_count).setDefault(3);
//     }
//
// The macros generate the class's static meta slot, its creator, field callback,
// completeRegistration, getClassMetaSafe, getClassMetaBase, instantiateFromPool and getMeta.
#include <atomic>
#include <new>

#include "engine/core/object/kqObject.h"

namespace Vyx::Core
{

class kqObject;
class kqMetaObject;
class kqMetaField;
class kqMemoryPool;
struct kqFunctionList;
template <class X> class kqFieldRegistrar;

// Installs X's virtual table in raw memory; the field passes write the members.
template <class X> void kqRawConstruct(void* memory)
{
    ::new (memory) X(kqRawInit{});
}

kqMetaObject* kqMetaGetOrCreate(std::atomic<kqMetaObject*>* slot, kqFunctionList* (*creator)());
kqObject* kqMetaCreateInstance(kqMetaObject* meta, kqMemoryPool* pool);
kqMetaField* kqMetaGenericFieldSafe(std::atomic<kqMetaObject*>* slot, kqFunctionList* (*creator)(),
                                    kqMetaField* const* generic);

} // namespace Vyx::Core

// CppBase is the C++ class X derives from, MetaBase the class registered as X's parent;
// they differ for typed containers over a template (kqIntList over kqTDataList<int32_t>).
#define KQ_DECLARE_CLASS_STATICS(X, CppBase, MetaBase)                                                       \
public:                                                                                                      \
    using Self = X;                                                                                          \
    using Super = MetaBase;                                                                                  \
    explicit X(::Vyx::Core::kqRawInit r) : CppBase(r) {}                                                     \
    static std::atomic<::Vyx::Core::kqMetaObject*> _classMeta;                                               \
    static ::Vyx::Core::kqFunctionList* createClassMeta();                                                   \
    static void registerFields();                                                                            \
    static void describeFields(::Vyx::Core::kqFieldRegistrar<X>& r);                                         \
    static void completeRegistration();                                                                      \
    [[maybe_unused]] static ::Vyx::Core::kqMetaObject* (*metaClassOf())();                                   \
    static ::Vyx::Core::kqMetaObject* getClassMetaSafe()                                                     \
    {                                                                                                        \
        return ::Vyx::Core::kqMetaGetOrCreate(&_classMeta, &createClassMeta);                                \
    }                                                                                                        \
    static ::Vyx::Core::kqMetaObject* getClassMetaBase()                                                     \
    {                                                                                                        \
        return _classMeta.load(std::memory_order_acquire);                                                   \
    }                                                                                                        \
    static X* instantiateFromPool(::Vyx::Core::kqMemoryPool* pool = nullptr)                                 \
    {                                                                                                        \
        return static_cast<X*>(::Vyx::Core::kqMetaCreateInstance(getClassMetaSafe(), pool));                 \
    }
#define KQ_DECLARE_CLASS_BODY(X, CppBase, MetaBase)                                                          \
    KQ_DECLARE_CLASS_STATICS(X, CppBase, MetaBase)                                                           \
    ::Vyx::Core::kqMetaObject* getMeta() const override                                                      \
    {                                                                                                        \
        return _classMeta.load(std::memory_order_acquire);                                                   \
    }

#define KQ_DECLARE_CLASS_COMMON(X, Base) KQ_DECLARE_CLASS_BODY(X, Base, Base)

#define KQ_DECLARE_CLASS(X, Base)                                                                            \
    KQ_DECLARE_CLASS_COMMON(X, Base)                                                                         \
public:

// A class whose C++ base is a template instance and whose registered parent is another
// class: KQ_DECLARE_CLASS_OVER(kqIntList, kqTDataList<int32_t>, kqDataList). The C++ base
// has the raw-init constructor and the meta parent's fields at the same offsets (it derives
// from the meta parent, or, for lists of lists, from the same template as the parent); a
// template instance with a comma goes through an alias (using Base = kqTUHashTable<K, V>).
#define KQ_DECLARE_CLASS_OVER(X, CppBase, MetaBase)                                                          \
    KQ_DECLARE_CLASS_BODY(X, CppBase, MetaBase)                                                              \
public:

// A class whose instances answer getMeta themselves (objects of classes described at run time).
#define KQ_DECLARE_CLASS_OWN_META(X, Base)                                                                   \
    KQ_DECLARE_CLASS_STATICS(X, Base, Base)                                                                  \
public:

// Field kinds also carry their shared generic instance.
#define KQ_DECLARE_FIELD_KIND(X, Base)                                                                       \
    KQ_DECLARE_CLASS_COMMON(X, Base)                                                                         \
    static ::Vyx::Core::kqMetaField* _genericMetaField;                                                      \
    static ::Vyx::Core::kqMetaField* getGenericMetaFieldSafe()                                               \
    {                                                                                                        \
        return ::Vyx::Core::kqMetaGenericFieldSafe(&_classMeta, &createClassMeta, &_genericMetaField);       \
    }                                                                                                        \
    ::Vyx::Core::kqMetaField* getGenericMetaField() const override                                           \
    {                                                                                                        \
        return _genericMetaField;                                                                            \
    }                                                                                                        \
    size_t instanceSize() const override                                                                     \
    {                                                                                                        \
        return sizeof(X);                                                                                    \
    }                                                                                                        \
                                                                                                             \
public:

// Definitions. NAME is the registered class name; RAW the raw constructor or nullptr for
// an abstract class; HOOK a post-registration function or nullptr; METACLASS the getter of
// the meta-object class or nullptr (metaClassOf answers it, so a reference that names X
// before X registers makes X's meta object of that class); FINISH runs after registerMeta
// (field kinds).
#define KQ_IMPLEMENT_CLASS_FULL(X, NAME, RAW, HOOK, METACLASS, FINISH)                                       \
    std::atomic<::Vyx::Core::kqMetaObject*> X::_classMeta{nullptr};                                          \
    ::Vyx::Core::kqFunctionList* X::createClassMeta()                                                        \
    {                                                                                                        \
        static const ::Vyx::Core::kqVoidFunction ensure[] = {&X::completeRegistration, nullptr};             \
        return ::Vyx::Core::kqMetaObject::create(&_classMeta, METACLASS, &Super::createClassMeta,            \
                                                 &Super::getClassMetaBase, NAME, int32_t(sizeof(X)), RAW,    \
                                                 &X::registerFields, ensure);                                \
    }                                                                                                        \
    void X::registerFields()                                                                                 \
    {                                                                                                        \
        ::Vyx::Core::kqFieldRegistrar<X> registrar;                                                          \
        describeFields(registrar);                                                                           \
    }                                                                                                        \
    [[maybe_unused]] ::Vyx::Core::kqMetaObject* (*X::metaClassOf())()                                        \
    {                                                                                                        \
        return METACLASS;                                                                                    \
    }                                                                                                        \
    void X::completeRegistration()                                                                           \
    {                                                                                                        \
        ::Vyx::Core::kqMetaObject::registerMeta(_classMeta.load(std::memory_order_acquire), HOOK);           \
        FINISH;                                                                                              \
    }

#define KQ_IMPLEMENT_CLASS(X)                                                                                \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, &::Vyx::Core::kqRawConstruct<X>, nullptr, nullptr, (void)0)
#define KQ_IMPLEMENT_CLASS_WITH_HOOK(X, HOOK)                                                                \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, &::Vyx::Core::kqRawConstruct<X>, HOOK, nullptr, (void)0)
#define KQ_IMPLEMENT_ABSTRACT_CLASS(X) KQ_IMPLEMENT_CLASS_FULL(X, #X, nullptr, nullptr, nullptr, (void)0)
#define KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(X, HOOK)                                                       \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, nullptr, HOOK, nullptr, (void)0)
// A class whose meta object is an instance of the meta-object class METACLASS names (its
// getClassMetaSafe), so the meta object itself carries what the family keeps per class.
#define KQ_IMPLEMENT_CLASS_WITH_META(X, METACLASS)                                                           \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, &::Vyx::Core::kqRawConstruct<X>, nullptr, METACLASS, (void)0)
#define KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_META(X, METACLASS)                                                  \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, nullptr, nullptr, METACLASS, (void)0)
// A field kind registered under NAME (object files know some kinds by other names).
#define KQ_IMPLEMENT_NAMED_FIELD_KIND(X, NAME)                                                               \
    ::Vyx::Core::kqMetaField* X::_genericMetaField = nullptr;                                                \
    KQ_IMPLEMENT_CLASS_FULL(X, NAME, &::Vyx::Core::kqRawConstruct<X>, nullptr, nullptr,                      \
                            ::Vyx::Core::kqCreateGenericMetaField(_classMeta.load(), &_genericMetaField))
#define KQ_IMPLEMENT_FIELD_KIND(X) KQ_IMPLEMENT_NAMED_FIELD_KIND(X, #X)
#define KQ_IMPLEMENT_ABSTRACT_FIELD_KIND(X)                                                                  \
    ::Vyx::Core::kqMetaField* X::_genericMetaField = nullptr;                                                \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, nullptr, nullptr, nullptr, (void)0)

// The field callback body: one line per field.
#define KQ_FIELDS(X) void X::describeFields([[maybe_unused]] ::Vyx::Core::kqFieldRegistrar<X>& r)
// A field whose kind follows from the member's type.
#define KQ_FIELD(member) r.field(#member, &Self::member)
// An object the field makes with its owner and makes again after a reset.
#define KQ_OWNED(member) KQ_FIELD(member).construct(true).reconstruct(true)
// A field of an explicit kind (pointer-sized integers, function addresses, ...).
#define KQ_FIELD_AS(member, Kind) r.template fieldAs<Kind>(#member, &Self::member)
// A differently described inherited field.
#define KQ_INHERITED(name) r.inherited(name)
// A class without own fields.
#define KQ_NO_FIELDS(X)                                                                                      \
    KQ_FIELDS(X) {}
