#include "engine/utils/containers/kqStacks.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

int32_t kqObjectStack::pushObject(kqObject* object)
{
    int32_t at = push(object);
    if (at >= 0)
        kqAddRefObject(object);
    return at;
}

void kqObjectStack::popObject()
{
    if (_count == 0)
        return;
    kqObject* gone = top();
    top() = nullptr;
    pop();
    kqReleaseObject(gone);
}

void kqObjectStack::userRelease()
{
    kqTDataStack<kqObject*>::userRelease();
    for (int32_t i = 0; i < _count; ++i)
    {
        kqReleaseObject((*this)[i]);
        (*this)[i] = nullptr;
    }
    _count = 0;
}

// The field copies the element pointers without counting them (the field is not counted).
void kqObjectStack::holdElements()
{
    for (int32_t i = 0; i < _count; ++i)
        kqAddRefObject((*this)[i]);
}

// The copy writes over the elements; a stack copied onto itself keeps them as they are.
void kqObjectStack::userPrepareCopy(const kqObject* source)
{
    kqTDataStack<kqObject*>::userPrepareCopy(source);
    if (source == this)
        return;
    for (int32_t i = 0; i < _count; ++i)
    {
        kqReleaseObject((*this)[i]);
        (*this)[i] = nullptr;
    }
}

void kqObjectStack::userShallowCopy(const kqObject* source)
{
    kqTDataStack<kqObject*>::userShallowCopy(source);
    if (source != this)
        holdElements();
}

void kqObjectStack::userDeepCopy(const kqObject* source)
{
    kqTDataStack<kqObject*>::userDeepCopy(source);
    if (source != this)
        holdElements();
}

#define KQ_UTILS_STACK_ROWS(X, Kind)                                                                         \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_data").elements<Kind>();                                      \
    }

KQ_UTILS_STACK_ROWS(kqIntStack, kqIntMetaField)
KQ_UTILS_STACK_ROWS(kqFloatStack, kqFloatMetaField)

// Object elements held without counting by the field: the object stack counts them itself.
#define KQ_UTILS_OBJECT_STACK_ROWS(X)                                                                        \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqObjectRefMetaField>().refCounted(false);    \
    }

KQ_UTILS_OBJECT_STACK_ROWS(kqObjectStack)
KQ_UTILS_OBJECT_STACK_ROWS(kqNonRefCountedObjectStack)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPriorityQueue)
KQ_FIELDS(kqPriorityQueue)
{
    KQ_FIELD(_comparisonFunc).persistent(false);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqObjectPriorityQueue)
KQ_NO_FIELDS(kqObjectPriorityQueue)

KQ_IMPLEMENT_CLASS(kqIntPriorityQueue)
KQ_FIELDS(kqIntPriorityQueue)
{
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqIntMetaField>();
}

KQ_IMPLEMENT_CLASS(kqUnsignedIntPriorityQueue)
KQ_FIELDS(kqUnsignedIntPriorityQueue)
{
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqUnsignedIntMetaField>();
}

} // namespace Vyx::Utils
