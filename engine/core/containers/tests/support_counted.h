#pragma once
// A counted test object: records every release in order so tests can check which
// element a list dropped and when.
#include <string>
#include <vector>

#include "engine/core/object/kqObject.h"

namespace VyxTest
{

inline std::vector<std::string>& releaseLog()
{
    static std::vector<std::string> log;
    return log;
}

struct Counted : Vyx::Core::kqObject
{
    explicit Counted(const char* n = "") : name(n) {}
    void addRef() { ++refs; }
    void release()
    {
        --refs;
        releaseLog().push_back(name);
    }
    std::string name;
    int refs = 1;
};

} // namespace VyxTest
