/*
 * Gives each Math container its class record and tells the meta object system what one element of
 * its memory block is, so that generic code can handle the block without knowing the C++ type. Row
 * macros pair a container class with the field kind of its elements: lists describe "_data", hash
 * tables describe "_values" and "_keys", and the pools add no fields of their own. The one method
 * with logic is the key check of the int-keyed table, which runs before the shared insertion of
 * its base class.
 */
#include "engine/math/catalogue/kqMathContainers.h"

#include <cstring>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Math
{

using Core::kqIntMetaField;
using Core::kqMemoryRefMetaField;
using Core::kqObjectRefMetaField;
using Core::kqStringMetaField;
using Core::kqStructMetaField;

// Takes key and value as untyped memory, the route by which entries arrive from a file. The key is
// checked first and the base class does the storing, so a refused entry never reaches the slots
// and the table stays as it was.
bool kqIntVec4fHashTable::insertFromMemory(const void* key, const void* value)
{
    // Copied byte by byte because the pointer carries no type and no promise of alignment for an
    // int32_t.
    int32_t k;
    std::memcpy(&k, key, sizeof(k));
    // The marker is an unsigned pattern, so the key is compared as uint32_t. For example the key
    // -84215046 has the bits 0xFAFAFAFA and is refused, while 7 goes through.
    if (uint32_t(k) == Core::kqIntEmptyKey)
    {
        // The report prints the key as a signed decimal, the form in which a caller would have
        // written it; the container tests search for that text.
        Core::kqReportHandler::reportError("kqIntVec4fHashTable: the key %d marks an empty slot and cannot be stored", k);
        return false;
    }
    // The base gets the original pointers, not the local copy, and its result is returned
    // unchanged.
    return kqIntVec4fHashTableBase::insertFromMemory(key, value);
}

// "_data" describes one element; vectors and matrices are stored at 4-byte alignment.
#define KQ_MATH_LIST_ROWS(X, Kind)                                                                           \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_data").elements<Kind>();                                      \
    }
// Same as the row above plus alignment(4), for element types whose field kind would otherwise not
// state that the block is packed to 4 bytes.
#define KQ_MATH_ALIGNED_LIST_ROWS(X, Kind)                                                                   \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_data").elements<Kind>().alignment(4);                         \
    }
// The kind named here has to match the element type the list was declared with in the header:
// kqVec3fList holds 12-byte kqVec3f values, so it takes kqVec3fMetaField. Nothing in the macro
// compares the two.
KQ_MATH_LIST_ROWS(kqVec2fList, kqVec2fMetaField)
KQ_MATH_LIST_ROWS(kqVec2ucList, kqVec2ucMetaField)
KQ_MATH_LIST_ROWS(kqVec3fList, kqVec3fMetaField)
KQ_MATH_LIST_ROWS(kqVec3ucList, kqVec3ucMetaField)
KQ_MATH_ALIGNED_LIST_ROWS(kqVec4fList, kqVec4fMetaField)
KQ_MATH_LIST_ROWS(kqVec4ucList, kqVec4ucMetaField)
KQ_MATH_LIST_ROWS(kqVec4iList, kqVec4iMetaField)
KQ_MATH_LIST_ROWS(kqQuaternionfList, kqQuaternionfMetaField)
KQ_MATH_ALIGNED_LIST_ROWS(kqMatrix44fList, kqMatrix44fMetaField)
#undef KQ_MATH_ALIGNED_LIST_ROWS
// Addresses of this process: described, never written (KQ_DECLARE_MATH_ADDRESS_LIST).
KQ_IMPLEMENT_CLASS(kqMatrix44fPointerList)
KQ_FIELDS(kqMatrix44fPointerList)
{
    // persistent(false) keeps the addresses out of files. It works together with userInstantiate
    // of the list class, which sets count and capacity to 0 on an object made by a reader.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqStructMetaField>().persistent(false);
}
#undef KQ_MATH_LIST_ROWS

// Each row names the outer list and then the class of the lists it holds, in the same pairs as the
// header's declarations.
KQ_OBJECT_LIST_ROWS(kqVec2fListList, kqVec2fList)
KQ_OBJECT_LIST_ROWS(kqVec3fListList, kqVec3fList)
KQ_OBJECT_LIST_ROWS(kqVec4fListList, kqVec4fList)
KQ_OBJECT_LIST_ROWS(kqQuaternionfListList, kqQuaternionfList)
KQ_OBJECT_LIST_ROWS(kqMatrix44fListList, kqMatrix44fList)

KQ_IMPLEMENT_CLASS(kqVec4fPool)
KQ_NO_FIELDS(kqVec4fPool)
KQ_IMPLEMENT_CLASS(kqMatrix44fPool)
KQ_NO_FIELDS(kqMatrix44fPool)

// "_values" first, then "_keys".
#define KQ_MATH_TABLE_ROWS(X, KeyKind, ValueRow)                                                             \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_values").ValueRow;                                             \
        r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<KeyKind>();                                    \
    }
KQ_MATH_TABLE_ROWS(kqIntVec4fHashTable, kqIntMetaField, elements<kqVec4fMetaField>().alignment(4))
KQ_MATH_TABLE_ROWS(kqStringVec4fHashTable, kqStringMetaField, elements<kqVec4fMetaField>().alignment(4))
KQ_MATH_TABLE_ROWS(kqStringMatrix44fHashTable, kqStringMetaField, elements<kqMatrix44fMetaField>().alignment(4))
KQ_MATH_TABLE_ROWS(kqStringVec4fListHashTable, kqStringMetaField, elements<kqObjectRefMetaField>())
KQ_MATH_TABLE_ROWS(kqStringMatrix44fListHashTable, kqStringMetaField, elements<kqObjectRefMetaField>())
KQ_MATH_TABLE_ROWS(kqStringVec4iHashTable, kqStringMetaField, elements<kqVec4iMetaField>())
#undef KQ_MATH_TABLE_ROWS

} // namespace Vyx::Math
