#pragma once
// The eager registration of the Core's classes, in the Core's fixed order.
#include <cstddef>
#include <cstdint>

namespace Vyx::Core
{

class kqMetaObject;
class kqMetaEnum;
using kqMetaEnumGetter = kqMetaEnum* (*)();

// One place of the Core's class order: the name the class registers under and its
// accessor, or no accessor while the class is not part of the code base yet.
struct kqCoreClassPlace
{
    const char* name;
    kqMetaObject* (*getClassMetaSafe)();
};

// Registers every Core class that is not registered yet, with its parents, the classes its
// fields name and its platform subclass; running it again registers nothing new.
void kqCoreRegisterMetaObjects();

// The Core's class order, every place of it (absent classes included); count in *count.
const kqCoreClassPlace* kqGetCoreClassPlaces(int32_t* count);

// What every catalogue's accessors share: a table's rows with their count in *count, the
// registration of its present places in order, and of its enumerations in order (a null
// getter is a place not in the code base yet; the last one made is answered).
template <class Row, size_t N>
const Row* kqCatalogueRows(const Row (&rows)[N], int32_t* count)
{
    if (count)
        *count = int32_t(N);
    return rows;
}
void kqRegisterPlaces(const kqCoreClassPlace* places, int32_t count);
kqMetaEnum* kqRegisterEnumsInOrder(const kqMetaEnumGetter* getters, int32_t count);

template <size_t N>
void kqRegisterPlaces(const kqCoreClassPlace (&places)[N])
{
    kqRegisterPlaces(places, int32_t(N));
}
template <size_t N>
kqMetaEnum* kqRegisterEnumsInOrder(const kqMetaEnumGetter (&getters)[N])
{
    return kqRegisterEnumsInOrder(getters, int32_t(N));
}

} // namespace Vyx::Core
