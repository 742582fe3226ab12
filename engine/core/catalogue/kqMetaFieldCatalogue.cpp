// Registration rows of the meta-field classes: each kind's own fields and specialisations.
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_ABSTRACT_CLASS(kqMetaField)
// Only the properties word and the name are written to object files.
KQ_FIELDS(kqMetaField)
{
    KQ_FIELD_AS(_properties, kqStructMetaField).alignment(1);
    KQ_FIELD(_fieldName);
    KQ_FIELD(_default).destruct(true).persistent(false).get()->setDefault(nullptr);
    KQ_FIELD(_offset).persistent(false);
    KQ_FIELD(_parentMetaObjectIndex).persistent(false).setDefault(int16_t(-1));
    KQ_FIELD(_typeIndex).persistent(false).mutableField().setDefault(int16_t(-1));
    KQ_FIELD(_internalIndex).persistent(false).setDefault(int16_t(-1));
    KQ_FIELD(_size).persistent(false);
}

// Scalars have no fields of their own; arrays add their element count.
#define KQ_SCALAR_ROWS(N)                                                                                    \
    KQ_NO_FIELDS(kq##N##MetaField)                                                                           \
    KQ_FIELDS(kq##N##ArrayMetaField)                                                                         \
    {                                                                                                        \
        KQ_FIELD(_num).setDefault(1);                                                                        \
    }
KQ_SCALAR_ROWS(Bool)
KQ_SCALAR_ROWS(Char)
KQ_SCALAR_ROWS(UnsignedChar)
KQ_SCALAR_ROWS(Short)
KQ_SCALAR_ROWS(UnsignedShort)
KQ_SCALAR_ROWS(Int)
KQ_SCALAR_ROWS(UnsignedInt)
KQ_SCALAR_ROWS(Long)
KQ_SCALAR_ROWS(UnsignedLong)
KQ_SCALAR_ROWS(IntPtr)
KQ_SCALAR_ROWS(UnsignedIntPtr)
KQ_SCALAR_ROWS(SizeType)
KQ_SCALAR_ROWS(PtrDiffType)
KQ_SCALAR_ROWS(Float)
KQ_SCALAR_ROWS(Double)
#undef KQ_SCALAR_ROWS

#define KQ_ARRAY_ROWS(A)                                                                                     \
    KQ_FIELDS(A)                                                                                             \
    {                                                                                                        \
        KQ_FIELD(_num).setDefault(1);                                                                        \
    }
KQ_ARRAY_ROWS(kqObjectRefArrayMetaField)
KQ_ARRAY_ROWS(kqRawRefArrayMetaField)
KQ_ARRAY_ROWS(kqHandleArrayMetaField)
KQ_ARRAY_ROWS(kqMemoryRefArrayMetaField)
KQ_ARRAY_ROWS(kqMemoryRefHandleArrayMetaField)
KQ_ARRAY_ROWS(kqEnumArrayMetaField)
KQ_ARRAY_ROWS(kqStringArrayMetaField)
#undef KQ_ARRAY_ROWS

KQ_NO_FIELDS(kqStatHandleMetaField)
KQ_NO_FIELDS(kqVirtualCFuncMetaField)
KQ_NO_FIELDS(kqRawRefMetaField)
KQ_NO_FIELDS(kqNameMetaField)

KQ_FIELDS(kqRefMetaField)
{
    KQ_FIELD(_construct);
    KQ_FIELD(_destruct);
    KQ_FIELD(_reconstruct);
    KQ_FIELD(_refCounted).setDefault(true);
}

KQ_FIELDS(kqObjectRefMetaField)
{
    KQ_FIELD(_metaObject).refCounted(false).copy(kCopyByReference);
}

KQ_FIELDS(kqHandleMetaField)
{
    KQ_FIELD(_metaObject).refCounted(false).copy(kCopyByReference);
}

KQ_FIELDS(kqMemoryRefMetaField)
{
    KQ_FIELD(_memSize).persistent(false);
    KQ_FIELD(_memType).refCounted(false).deepCopy(kCopyByReference);
    KQ_FIELD(_memTypeAlignment).setDefault(-1).copy(kCopyByReset);
    KQ_FIELD(_memTypeRef).deepCopy(kCopyByReference);
    KQ_FIELD(_releaseOnCopy).setDefault(true);
    KQ_FIELD(_releaseOnReset).setDefault(true);
}

KQ_FIELDS(kqMemoryRefHandleMetaField)
{
    KQ_FIELD(_memType).refCounted(false).deepCopy(kCopyByReference);
}

KQ_FIELDS(kqVectorMetaField)
{
    KQ_FIELD(_memType).refCounted(false).deepCopy(kCopyByReference);
    KQ_FIELD(_memTypeRef).deepCopy(kCopyByReference);
    KQ_FIELD(_memTypeAlignment).setDefault(-1);
    KQ_FIELD(_elementType).refCounted(false).deepCopy(kCopyByReference);
    KQ_FIELD(_initialCapacity).persistent(false);
}

KQ_FIELDS(kqStaticMetaField)
{
    KQ_FIELD(_storageMetaField);
    KQ_FIELD(_staticPointer);
    KQ_FIELD(_owner).refCounted(false).copy(kCopyByReset);
}

KQ_FIELDS(kqStructMetaField)
{
    KQ_FIELD(_cppConstructor);
    KQ_FIELD(_cppDestructor);
    r.inheritedAs<kqUnsignedShortMetaField>("_size").setDefault(uint16_t(1)).persistent(false);
}

KQ_FIELDS(kqStructArrayMetaField)
{
    KQ_FIELD(_num).setDefault(1);
    KQ_FIELD(_baseSize);
}

KQ_FIELDS(kqStringMetaField)
{
    r.inheritedAs<kqBoolMetaField>("_destruct").setDefault(true);
}

KQ_FIELDS(kqEnumMetaField)
{
    KQ_FIELD(_getMetaEnumFunction).persistent(false);
}

// The member list is built by each compound kind when it is instantiated.
KQ_NO_FIELDS(kqCompoundMetaField)

KQ_FIELDS(kqBitFieldMetaField)
{
    KQ_FIELD(_shift);
    KQ_FIELD(_bits);
    KQ_FIELD(_storageMetaField).refCounted(false);
    KQ_FIELD(_assignmentMetaField);
}

KQ_FIELDS(kqPropertyFieldMetaField)
{
    KQ_FIELD(_setCallbackFunction);
    KQ_FIELD(_getCallbackFunction);
    KQ_FIELD(_innerMetaField);
}

void kqRegisterMetaFieldKinds()
{
    static const kqMetaGetter kinds[] = {
        &kqBoolMetaField::getClassMetaSafe,
        &kqCharMetaField::getClassMetaSafe,
        &kqUnsignedCharMetaField::getClassMetaSafe,
        &kqShortMetaField::getClassMetaSafe,
        &kqUnsignedShortMetaField::getClassMetaSafe,
        &kqIntMetaField::getClassMetaSafe,
        &kqUnsignedIntMetaField::getClassMetaSafe,
        &kqLongMetaField::getClassMetaSafe,
        &kqUnsignedLongMetaField::getClassMetaSafe,
        &kqIntPtrMetaField::getClassMetaSafe,
        &kqUnsignedIntPtrMetaField::getClassMetaSafe,
        &kqSizeTypeMetaField::getClassMetaSafe,
        &kqPtrDiffTypeMetaField::getClassMetaSafe,
        &kqFloatMetaField::getClassMetaSafe,
        &kqDoubleMetaField::getClassMetaSafe,
        &kqVirtualCFuncMetaField::getClassMetaSafe,
        &kqRawRefMetaField::getClassMetaSafe,
        &kqNameMetaField::getClassMetaSafe,
        &kqBoolArrayMetaField::getClassMetaSafe,
        &kqCharArrayMetaField::getClassMetaSafe,
        &kqUnsignedCharArrayMetaField::getClassMetaSafe,
        &kqShortArrayMetaField::getClassMetaSafe,
        &kqUnsignedShortArrayMetaField::getClassMetaSafe,
        &kqIntArrayMetaField::getClassMetaSafe,
        &kqUnsignedIntArrayMetaField::getClassMetaSafe,
        &kqLongArrayMetaField::getClassMetaSafe,
        &kqUnsignedLongArrayMetaField::getClassMetaSafe,
        &kqIntPtrArrayMetaField::getClassMetaSafe,
        &kqUnsignedIntPtrArrayMetaField::getClassMetaSafe,
        &kqSizeTypeArrayMetaField::getClassMetaSafe,
        &kqPtrDiffTypeArrayMetaField::getClassMetaSafe,
        &kqFloatArrayMetaField::getClassMetaSafe,
        &kqDoubleArrayMetaField::getClassMetaSafe,
        &kqRawRefArrayMetaField::getClassMetaSafe,
        &kqObjectRefArrayMetaField::getClassMetaSafe,
        &kqMemoryRefArrayMetaField::getClassMetaSafe,
        &kqMemoryRefHandleArrayMetaField::getClassMetaSafe,
        &kqHandleArrayMetaField::getClassMetaSafe,
        &kqEnumArrayMetaField::getClassMetaSafe,
        &kqStringArrayMetaField::getClassMetaSafe,
        &kqStructArrayMetaField::getClassMetaSafe,
        &kqRefMetaField::getClassMetaSafe,
        &kqObjectRefMetaField::getClassMetaSafe,
        &kqHandleMetaField::getClassMetaSafe,
        &kqMemoryRefMetaField::getClassMetaSafe,
        &kqMemoryRefHandleMetaField::getClassMetaSafe,
        &kqVectorMetaField::getClassMetaSafe,
        &kqStaticMetaField::getClassMetaSafe,
        &kqStructMetaField::getClassMetaSafe,
        &kqStringMetaField::getClassMetaSafe,
        &kqEnumMetaField::getClassMetaSafe,
        &kqCompoundMetaField::getClassMetaSafe,
        &kqBitFieldMetaField::getClassMetaSafe,
        &kqPropertyFieldMetaField::getClassMetaSafe,
    };
    static_assert(KQ_ARRAY_COUNT(kinds) == 54, "the catalogue lists 54 meta-field classes");
    for (kqMetaGetter kind : kinds)
        kind();
}

} // namespace Vyx::Core
