/*
 * Turns values held in variants into other values or kinds: number conversions, vector components,
 * list sums and list elements, with a round trip through text as the fallback. A class
 * registration callback makes one shared instance per concrete static transform class and files it
 * in a list and under a handle name; converters with two known kinds also enter a converter list.
 * findConverter() searches that list, then falls back to the text converter. A transform that
 * cannot handle its input returns it unchanged, so a caller must check the kind of the result.
 */
#include "engine/utils/binding/kqDataTransform.h"

#include <cmath>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqDecimalText.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Utils
{

using namespace Core;
using Math::kqVec3f;
using Math::kqVec4f;

kqStringRef kqDataTransform::_dataTransformNamespace;
// Both lists are made by setUpSharedTransforms() and set back to null by
// tearDownSharedTransforms(), so code that uses them tests for null first. The converter list
// holds a subset of the instances in the first list.
kqDataTransformList* kqDataTransform::_dataTransformList = nullptr;
kqDataTransformList* kqDataTransform::_typeConverterList = nullptr;
kqDataTransform* kqDataTransform::_defaultConverter = nullptr;

namespace
{
const char kNamespace[] = "kqDataTransformStatic";

kqMemoryPool* staticPool()
{
    return kqObjectPoolById(kqPoolId::kStatic);
}

// Instances are filed and looked up under this same pair of names, so announceTransformClass() and
// findByName() must both build it here.
kqHandleName handleNameOf(const char* className)
{
    return kqHandleName(kqName(kNamespace), kqName(className));
}

// One shared instance per concrete static transform class, past and future.
void announceTransformClass(kqMetaObject* meta)
{
    kqDataTransformList* all = kqDataTransform::_dataTransformList;
    kqMetaObject* base = kqDataTransformStatic::getClassMetaBase();
    // The callback is handed classes of other sorts too; only a concrete class below
    // kqDataTransformStatic gets a shared instance.
    if (!all || !meta || !base || meta == base || meta->isAbstract() || !meta->isOfType(base))
        return;
    // A class announced a second time keeps its first instance, so it gets no second handle or
    // converter entry.
    for (kqDataTransform* t : *all)
        if (t && t->getMeta() == meta)
            return;
    auto* instance = static_cast<kqDataTransform*>(kqMetaObject::createInstance(meta, staticPool()));
    if (!instance)
        return;
    // If the append fails, the release below gives the instance up, so no handle or converter
    // entry may be left pointing at it.
    if (all->append(instance) == kSuccess)
    {
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
            handles->add(instance, handleNameOf(meta->getName()), false);
        // The text converter itself becomes the fallback. Classes derived from it join the
        // converter list only with both kinds set, since findConverter() matches on both.
        if (instance->isOfType(kqDataTransformTypeConversion::getClassMetaBase()))
        {
            if (meta == kqDataTransformTypeConversion::getClassMetaBase())
                kqDataTransform::_defaultConverter = instance;
            else if (instance->_destinationType && instance->_sourceType && kqDataTransform::_typeConverterList)
                kqDataTransform::_typeConverterList->append(instance);
        }
    }
    instance->release(); // the list keeps it
}

// The registration hook of kqDataTransform.
void setUpSharedTransforms()
{
    if (!kqDataTransform::_dataTransformList)
    {
        kqDataTransform::_dataTransformNamespace = kNamespace;
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
            handles->addNamespace(kqDataTransform::_dataTransformNamespace);
        kqDataTransform::_dataTransformList = kqDataTransformList::instantiateFromPool(staticPool());
        kqDataTransform::_typeConverterList = kqDataTransformList::instantiateFromPool(staticPool());
    }
    // Registered last, because announceTransformClass() does nothing without the list: a class
    // announced before the list exists would get no shared instance.
    kqAddMetaObjectRegisterCallback(&announceTransformClass);
}

// A Core shut-down step: the shared instances leave the handle manager and go.
void tearDownSharedTransforms()
{
    kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
    // Handles are unbound while the list still keeps the instances alive.
    if (kqDataTransformList* all = kqDataTransform::_dataTransformList)
        for (kqDataTransform* t : *all)
            if (t && handles)
                handles->unbindObject(t);
    kqDataTransform::_defaultConverter = nullptr;
    kqDataTransformList* converters = kqDataTransform::_typeConverterList;
    kqDataTransformList* all = kqDataTransform::_dataTransformList;
    // The static pointers are cleared before the lists are released, so code reached during the
    // releases finds null and not a list that is going away.
    kqDataTransform::_typeConverterList = nullptr;
    kqDataTransform::_dataTransformList = nullptr;
    kqReleaseObject(converters);
    kqReleaseObject(all);
    // The namespace goes after its instances are unbound, and its name is cleared last because the
    // removal still needs it.
    if (handles && !kqDataTransform::_dataTransformNamespace.isNull())
        handles->removeNamespace(kqDataTransform::_dataTransformNamespace);
    kqDataTransform::_dataTransformNamespace.clear();
}

kqMetaField* objectRefKind()
{
    return kqObjectRefMetaField::getGenericMetaFieldSafe();
}

// The input when it is of kind K: its value, else null.
template <class K> bool holds(const kqVariant& input)
{
    return kqVariant::kindsMatch(input.getType(), K::getGenericMetaFieldSafe());
}

// A new value of kind K (taking a reference when it is an object).
template <class K, class T> kqVariant make(const T& value)
{
    // A type wider than the variant's storage is stopped at compile time here;
    // kqDataBinding::update() meets the same limit at run time as a variant without a type.
    static_assert(sizeof(T) <= kqVariant::kCapacity);
    return kqVariant(&value, K::getGenericMetaFieldSafe());
}

// The list an object-reference input refers to when it is of class L. Typed object lists
// are read as plain data lists of object pointers, never cast to kqObjectList.
template <class L> kqDataList* listOf(const kqVariant& input)
{
    // Null stands for three cases alike: an input that is no object reference, a null reference,
    // and an object of another class.
    if (!holds<kqObjectRefMetaField>(input))
        return nullptr;
    auto* object = input.get<kqObject*>();
    return object && object->isOfType(L::getClassMetaSafe()) ? static_cast<kqDataList*>(object) : nullptr;
}

// Element index (of type T) of the list the input refers to, as a value of kind K; a copy
// of the input for another input, another class or an index outside the list.
template <class L, class T, class K> kqVariant applyListIndexer(const kqVariant& input, int32_t index)
{
    kqDataList* list = listOf<L>(input);
    // For a list of three elements, indices 0 to 2 read an element, while -1 and 3 hand the list
    // reference back, so the result is then an object reference and not a K.
    if (!list || index < 0 || index >= list->getCount())
        return input;
    // The data is read as an array of T without a further check, so T must be the true element
    // type of L.
    return make<K>(static_cast<const T*>(list->getData())[index]);
}

// The re-declared type fields of the concrete transforms: a kind class, its generic field
// as the default, no reference held.
template <class K, class X>
void declareType(kqFieldRegistrar<X>& r, const char* name, bool withDefault = true)
{
    auto field = r.template inheritedAs<kqObjectRefMetaField>(name);
    field.template target<K>().refCounted(false).persistent(false);
    if (withDefault)
    {
        // The field's value is an object pointer, so the default is handed over as the address of
        // such a pointer, not as the generic field itself.
        kqObject* generic = K::getGenericMetaFieldSafe();
        field.setDefault(static_cast<const void*>(&generic));
    }
}

// The class is compared exactly, so a kind derived from the float or double kind goes through its
// own toText() and fromText().
bool isDecimalKind(const kqMetaField* kind)
{
    const kqMetaObject* meta = kind ? kind->getMeta() : nullptr;
    return meta && (meta == kqFloatMetaField::getClassMetaBase() || meta == kqDoubleMetaField::getClassMetaBase());
}

// Text of a value; decimal numbers in the C form whatever the locale.
kqStringRef textOf(const kqVariant& v)
{
    kqMetaField* kind = v.getType();
    if (!isDecimalKind(kind))
        return kind->toText(v.data(), nullptr);
    // Nine significant digits are enough to tell any two floats apart, and seventeen any two
    // doubles, so the text keeps the value: float 0.1 becomes 0.100000001 and reads back as the
    // same float. The longest finite double, such as -1.7976931348623157e+308, takes 24
    // characters, well within the buffer.
    char buffer[64];
    const bool isFloat = kind->getMeta() == kqFloatMetaField::getClassMetaBase();
    kqDecimalToText(buffer, sizeof(buffer), isFloat ? "%.9g" : "%.17g",
                    isFloat ? double(v.get<float>()) : v.get<double>());
    return kqStringRef(buffer);
}

// The kind already set in out picks the reader, and the value is written into out in place. After
// a false result the content of out is not to be used.
bool readText(kqVariant& out, const char* text)
{
    kqMetaField* kind = out.getType();
    if (!isDecimalKind(kind))
        return kind->fromText(out.data(), text, nullptr) > 0;
    const char* end = text;
    double d = kqDecimalFromText(text, &end);
    // An end pointer that has not moved means no number was found. What follows a number is not
    // looked at here.
    if (end == text)
        return false;
    if (kind->getMeta() == kqFloatMetaField::getClassMetaBase())
        out.set(float(d));
    else
        out.set(d);
    return true;
}
} // namespace

int32_t kqFloatToIntSaturated(float value)
{
    // Casting NaN or a value outside the int range is undefined in C++, so these cases get fixed
    // results before the cast is reached.
    if (std::isnan(value))
        return 0;
    // INT32_MAX has no exact float, so the test uses 2147483648, the first float above the range.
    // The next lower float, 2147483520, still goes through the cast.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(value);
}

// ---- kqDataTransform -------------------------------------------------------------------

kqVariant kqDataTransform::apply(const kqVariant& input)
{
    return input;
}

kqDataTransform* kqDataTransform::findConverter(kqMetaField* from, kqMetaField* to)
{
    // Null also means that no conversion is needed. Kinds are compared by class, so two different
    // field objects of one class count as the same kind.
    if (!from || !to || from->getMeta() == to->getMeta())
        return nullptr;
    // The converters are there from the first conversion on, whatever registered before.
    kqDataTransformTypeConversion::getClassMetaSafe();
    kqDataTransformFloatInt::getClassMetaSafe();
    kqDataTransformFloatBool::getClassMetaSafe();
    kqDataTransformIntFloat::getClassMetaSafe();
    kqDataTransformIntBool::getClassMetaSafe();
    // The first exact pair of kinds wins. A float to int request matches kqDataTransformFloatInt,
    // while no class here is declared for int to double, which leaves that pair to the text
    // converter unless another class covers it.
    if (_typeConverterList)
        for (kqDataTransform* t : *_typeConverterList)
            if (t && t->_destinationType && t->_sourceType && t->_destinationType->getMeta() == to->getMeta() &&
                t->_sourceType->getMeta() == from->getMeta())
                return t;
    if (!_defaultConverter)
        return nullptr;
    // There is one fallback instance and each request sets its kinds anew, so the result must be
    // applied before the next call, as kqDataBinding::update() does. The two fields hold no
    // references, so plain assignment is enough.
    _defaultConverter->_destinationType = to;
    _defaultConverter->_sourceType = from;
    return _defaultConverter;
}

kqDataTransform* kqDataTransform::findByName(const char* className)
{
    if (!className || !*className)
        return nullptr;
    kqObject* found = nullptr;
    // The list is scanned only when there is no handle manager; a handle lookup that finds nothing
    // is not tried again through the list.
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        found = handles->lookupHandle(handleNameOf(className)).getObject();
    else if (_dataTransformList)
        for (kqDataTransform* t : *_dataTransformList)
            if (t && strcmp(t->getClassName(), className) == 0)
                found = t;
    // The lookup yields a plain kqObject, so its class is checked before the downcast. An unknown
    // name gives null.
    return found && found->isOfType(kqDataTransform::getClassMetaBase()) ? static_cast<kqDataTransform*>(found)
                                                                         : nullptr;
}

KQ_IMPLEMENT_CLASS_FULL(kqDataTransform, "kqDataTransform", nullptr, &setUpSharedTransforms, nullptr, (void)0)
KQ_FIELDS(kqDataTransform)
{
    // Both kinds are bare pointers: a transform does not keep them alive, and they must outlast
    // it.
    KQ_FIELD(_destinationType).refCounted(false).persistent(false);
    KQ_FIELD(_sourceType).refCounted(false).persistent(false);
    KQ_STATIC_FIELD("_dataTransformNamespace", kqStringMetaField, &kqDataTransform::_dataTransformNamespace);
    // The set-up and tear-down functions manage the lifetime of the lists, so the reflected static
    // fields take no reference of their own.
    KQ_STATIC_FIELD("_dataTransformList", kqObjectRefMetaField, &kqDataTransform::_dataTransformList)
        .target<kqDataTransformList>()
        .refCounted(false);
    KQ_STATIC_FIELD("_typeConverterList", kqObjectRefMetaField, &kqDataTransform::_typeConverterList)
        .target<kqDataTransformList>()
        .refCounted(false);
    KQ_STATIC_FIELD("_defaultConverter", kqObjectRefMetaField, &kqDataTransform::_defaultConverter)
        .target<kqDataTransform>()
        .refCounted(false);
    kqCoreAddShutdownCallback(&tearDownSharedTransforms);
}

KQ_OBJECT_LIST_ROWS(kqDataTransformList, kqDataTransform)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqDataTransformStatic)
KQ_NO_FIELDS(kqDataTransformStatic)

// ---- the text converter ------------------------------------------------------------------

kqVariant kqDataTransformTypeConversion::apply(const kqVariant& input)
{
    // Nothing is done without a target kind, without an input kind, or when the input already has
    // the target kind.
    if (!_destinationType || !input.getType() || input.hasType(_destinationType))
        return input;
    // A variant built from the kind alone gives readText() a value to fill. It has no type when
    // the variant cannot hold that kind.
    kqVariant out(nullptr, _destinationType);
    if (!out.getType())
        return input;
    kqStringRef text = textOf(input);
    // A failed read returns the input and not the partly filled out, so the caller still sees the
    // old kind and can tell that nothing was converted.
    if (text.isNull() || !readText(out, text.c_str()))
        return input;
    return out;
}

KQ_IMPLEMENT_CLASS(kqDataTransformTypeConversion)
KQ_NO_FIELDS(kqDataTransformTypeConversion)

// ---- the concrete transforms -------------------------------------------------------------

// Rows of a transform whose two type fields name the kinds Out and In.
#define KQ_DATA_TRANSFORM_ROWS(X, Out, In)                                                                   \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        declareType<Out>(r, "_destinationType");                                                             \
        declareType<In>(r, "_sourceType");                                                                   \
    }                                                                                                        \
    void X::userInstantiate(bool fromFile)                                                                   \
    {                                                                                                        \
        Super::userInstantiate(fromFile);                                                                    \
        if (!_destinationType)                                                                               \
            _destinationType = Out::getGenericMetaFieldSafe();                                               \
        if (!_sourceType)                                                                                    \
            _sourceType = In::getGenericMetaFieldSafe();                                                     \
    }

KQ_DATA_TRANSFORM_ROWS(kqDataTransformFloatInt, kqIntMetaField, kqFloatMetaField)
kqVariant kqDataTransformFloatInt::apply(const kqVariant& input)
{
    // Saturation keeps large inputs in range: 1e10 gives 2147483647, and NaN gives 0.
    return holds<kqFloatMetaField>(input) ? make<kqIntMetaField>(kqFloatToIntSaturated(input.get<float>())) : input;
}

KQ_DATA_TRANSFORM_ROWS(kqDataTransformFloatBool, kqBoolMetaField, kqFloatMetaField)
kqVariant kqDataTransformFloatBool::apply(const kqVariant& input)
{
    // Magnitudes up to 5e-7 count as zero, so 1e-7 gives false and 0.001 gives true. Comparisons
    // with NaN are false, so the negated form turns NaN into true; a plain greater-than test would
    // give false.
    return holds<kqFloatMetaField>(input) ? make<kqBoolMetaField>(bool(!(std::fabs(input.get<float>()) <= 5e-7f))) : input;
}

KQ_DATA_TRANSFORM_ROWS(kqDataTransformIntFloat, kqFloatMetaField, kqIntMetaField)
kqVariant kqDataTransformIntFloat::apply(const kqVariant& input)
{
    // A float has 24 significant bits, so whole numbers beyond 16777216 can be rounded: 16777217
    // becomes 16777216.
    return holds<kqIntMetaField>(input) ? make<kqFloatMetaField>(float(input.get<int32_t>())) : input;
}

KQ_DATA_TRANSFORM_ROWS(kqDataTransformIntBool, kqBoolMetaField, kqIntMetaField)
kqVariant kqDataTransformIntBool::apply(const kqVariant& input)
{
    // Unlike the float version there is no tolerance: 0 alone is false, and negative numbers are
    // true.
    return holds<kqIntMetaField>(input) ? make<kqBoolMetaField>(bool(input.get<int32_t>() != 0)) : input;
}

// Both kinds are the same, so findConverter() never returns this transform: it answers null for
// equal kinds before it searches. It has to be named as a step.
KQ_DATA_TRANSFORM_ROWS(kqDataTransformBoolNegator, kqBoolMetaField, kqBoolMetaField)
kqVariant kqDataTransformBoolNegator::apply(const kqVariant& input)
{
    // The value is read as a byte and its lowest bit alone counts: 1 gives false, while 0 and 2
    // give true.
    return holds<kqBoolMetaField>(input) ? make<kqBoolMetaField>(bool(!(input.get<uint8_t>() & 1))) : input;
}

// The component selectors.
#define KQ_SELECTOR(X, V, Kind, c)                                                                           \
    KQ_DATA_TRANSFORM_ROWS(X, kqFloatMetaField, Math::Kind)                                                  \
    kqVariant X::apply(const kqVariant& input)                                                               \
    {                                                                                                        \
        return holds<Math::Kind>(input) ? make<kqFloatMetaField>(input.get<V>().c) : input;                  \
    }
// Each line defines the type rows and the apply() of one class, with the last argument naming the
// member to read. From (1, 2, 3, 4) the z selector gives 3. A three-component vector sent to a
// four-component selector comes back unchanged.
KQ_SELECTOR(kqDataTransformVec4fXSelector, kqVec4f, kqVec4fMetaField, x)
KQ_SELECTOR(kqDataTransformVec4fYSelector, kqVec4f, kqVec4fMetaField, y)
KQ_SELECTOR(kqDataTransformVec4fZSelector, kqVec4f, kqVec4fMetaField, z)
KQ_SELECTOR(kqDataTransformVec4fWSelector, kqVec4f, kqVec4fMetaField, w)
KQ_SELECTOR(kqDataTransformVec3fXSelector, kqVec3f, kqVec3fMetaField, x)
KQ_SELECTOR(kqDataTransformVec3fYSelector, kqVec3f, kqVec3fMetaField, y)
KQ_SELECTOR(kqDataTransformVec3fZSelector, kqVec3f, kqVec3fMetaField, z)
#undef KQ_SELECTOR

KQ_DATA_TRANSFORM_ROWS(kqDataTransformFloatListAccumulator, kqFloatMetaField, kqObjectRefMetaField)
kqVariant kqDataTransformFloatListAccumulator::apply(const kqVariant& input)
{
    kqDataList* list = listOf<kqFloatList>(input);
    if (!list)
        return input;
    // An empty list gives 0 of the float kind, which differs from the unchanged input returned for
    // a missing list. The elements 1.5, 2 and -0.5 give 3.
    float sum = 0.0f;
    const float* values = static_cast<const float*>(list->getData());
    for (int32_t i = 0; i < list->getCount(); ++i)
        sum += values[i];
    return make<kqFloatMetaField>(sum);
}

// ---- the indexers ------------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS(kqDataTransformDataListIndexer)
KQ_FIELDS(kqDataTransformDataListIndexer)
{
    KQ_FIELD(_index);
    // The declared kind says only that the input is an object reference; which list class it must
    // be is checked in apply().
    declareType<kqObjectRefMetaField>(r, "_sourceType");
}

KQ_IMPLEMENT_CLASS(kqDataTransformFloatListIndexer)
KQ_FIELDS(kqDataTransformFloatListIndexer)
{
    // The field is narrowed to float kinds but gets no default, so code that reads it must allow
    // for null.
    declareType<kqFloatMetaField>(r, "_destinationType", false);
}
void kqDataTransformFloatListIndexer::userInstantiate(bool fromFile)
{
    // The one transform whose produced kind starts unset: its results say their kind.
    Super::userInstantiate(fromFile);
}
kqVariant kqDataTransformFloatListIndexer::apply(const kqVariant& input)
{
    // With _index 1 the list 4, 5, 6 gives 5.
    return applyListIndexer<kqFloatList, float, kqFloatMetaField>(input, _index);
}

KQ_IMPLEMENT_CLASS(kqDataTransformObjectListIndexer)
KQ_FIELDS(kqDataTransformObjectListIndexer)
{
    declareType<kqObjectRefMetaField>(r, "_destinationType");
}
void kqDataTransformObjectListIndexer::userInstantiate(bool fromFile)
{
    Super::userInstantiate(fromFile);
    // A kind that is already set is kept; only a null field is filled.
    if (!_destinationType)
        _destinationType = objectRefKind();
}
// A null element inside the list is still a result: an object reference holding null, not a copy
// of the input.
kqVariant kqDataTransformObjectListIndexer::apply(const kqVariant& input)
{
    // Any object list, typed ones included: their elements are object pointers too.
    return applyListIndexer<kqObjectList, kqObject*, kqObjectRefMetaField>(input, _index);
}

} // namespace Vyx::Utils
