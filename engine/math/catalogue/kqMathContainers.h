#pragma once
// Lists, pools and hash tables of Math values: one memory block per container, values
// stored inline, created by class name like every other container.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Core
{
// A matrix value slot that is emptied holds the identity (vectors keep their bytes).
template <> struct kqHashValue<Math::kqMatrix44f>
{
    static void clear(Math::kqMatrix44f& v) { v = Math::kqMatrix44fIdentity; }
};
} // namespace Vyx::Core

namespace Vyx::Math
{

// A list of this process's addresses (function tables, matrix pointers): its elements are
// described but not written, and one that a reader made comes back empty whatever the file held
// (the text form carries an element count of its own).
#define KQ_DECLARE_MATH_ADDRESS_LIST(X, T)                                                                   \
    class X : public ::Vyx::Core::kqTDataList<T>                                                             \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, ::Vyx::Core::kqTDataList<T>, ::Vyx::Core::kqDataList)                       \
        X() = default;                                                                                       \
        void userInstantiate(bool fromFile) override                                                         \
        {                                                                                                    \
            ::Vyx::Core::kqTDataList<T>::userInstantiate(fromFile);                                          \
            if (fromFile)                                                                                    \
            {                                                                                                \
                this->setCount(0);                                                                           \
                this->setCapacity(0);                                                                        \
            }                                                                                                \
        }                                                                                                    \
    };

using Core::kqDataList;
using Core::kqHashTable;
using Core::kqMetaObject;
using Core::kqObjectList;
using Core::kqPool;
using Core::kqTDataList;
using Core::kqTObjectList;
using Core::kqTPool;
using Core::kqTRef;
using Core::kqTUHashTable;
using Core::kqStringRef;

KQ_DECLARE_DATA_LIST(kqVec2fList, kqVec2f)
KQ_DECLARE_DATA_LIST(kqVec2ucList, kqVec2uc)
KQ_DECLARE_DATA_LIST(kqVec3fList, kqVec3f)
KQ_DECLARE_DATA_LIST(kqVec3ucList, kqVec3uc)
KQ_DECLARE_DATA_LIST(kqVec4fList, kqVec4f)
KQ_DECLARE_DATA_LIST(kqVec4ucList, kqVec4uc)
KQ_DECLARE_DATA_LIST(kqVec4iList, kqVec4i)
KQ_DECLARE_DATA_LIST(kqQuaternionfList, kqQuaternionf)
KQ_DECLARE_DATA_LIST(kqMatrix44fList, kqMatrix44f)
// Matrices held elsewhere (not owned): pointer-sized elements, never written to files.
KQ_DECLARE_MATH_ADDRESS_LIST(kqMatrix44fPointerList, kqMatrix44f*)

KQ_DECLARE_OBJECT_LIST(kqVec2fListList, kqVec2fList)
KQ_DECLARE_OBJECT_LIST(kqVec3fListList, kqVec3fList)
KQ_DECLARE_OBJECT_LIST(kqVec4fListList, kqVec4fList)
KQ_DECLARE_OBJECT_LIST(kqQuaternionfListList, kqQuaternionfList)
KQ_DECLARE_OBJECT_LIST(kqMatrix44fListList, kqMatrix44fList)

// Vectors are handed out as they were left.
KQ_DECLARE_TYPED_POOL(kqVec4fPool, kqVec4f)

// Matrices are handed out as the identity, on construction and on every reset.
class kqMatrix44fPool : public kqTPool<kqMatrix44f>
{
    KQ_DECLARE_CLASS_OVER(kqMatrix44fPool, kqTPool<kqMatrix44f>, kqPool)
    kqMatrix44fPool() = default;
    void constructElement(void* element, int32_t) override { *static_cast<kqMatrix44f*>(element) = kqMatrix44fIdentity; }
    void destructElement(void*) override {}
    void resetElement(void* element) override { *static_cast<kqMatrix44f*>(element) = kqMatrix44fIdentity; }
};

// An int key equal to the empty-slot marker cannot be held: a file that holds one is
// refused with a report rather than losing the entry without a word.
using kqIntVec4fHashTableBase = kqTUHashTable<int32_t, kqVec4f>;
class kqIntVec4fHashTable : public kqIntVec4fHashTableBase
{
    KQ_DECLARE_CLASS_OVER(kqIntVec4fHashTable, kqIntVec4fHashTableBase, kqHashTable)
    kqIntVec4fHashTable() = default;
    bool insertFromMemory(const void* key, const void* value) override;
};
KQ_DECLARE_HASH_TABLE(kqStringVec4fHashTable, kqStringRef, kqVec4f)
KQ_DECLARE_HASH_TABLE(kqStringMatrix44fHashTable, kqStringRef, kqMatrix44f)
KQ_DECLARE_HASH_TABLE(kqStringVec4fListHashTable, kqStringRef, kqTRef<kqVec4fList>)
KQ_DECLARE_HASH_TABLE(kqStringMatrix44fListHashTable, kqStringRef, kqTRef<kqMatrix44fList>)
KQ_DECLARE_HASH_TABLE(kqStringVec4iHashTable, kqStringRef, kqVec4i)

} // namespace Vyx::Math
