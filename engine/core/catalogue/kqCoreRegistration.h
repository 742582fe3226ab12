#pragma once
// The eager registration of the Core's classes, in the Core's fixed order.
#include <cstdint>

namespace Vyx::Core
{

class kqMetaObject;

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

} // namespace Vyx::Core
