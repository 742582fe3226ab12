#pragma once
// Base of every engine and game data object: a virtual table and one 32-bit header word
// holding the reference count and flags. (Seed declaration; the object model grows it.)
#include <atomic>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

class kqObject
{
public:
    kqObject() = default;
    virtual ~kqObject() = default;
    kqObject(const kqObject&) = delete;
    kqObject& operator=(const kqObject&) = delete;

protected:
    std::atomic<uint32_t> _header{1};
};

} // namespace Vyx::Core
