#pragma once
// The text tests' shared font library (one per test program: fontconfig and the faces load once)
// and a log catcher.
#include <string>
#include <vector>

#include "platform/text/vxt.h"

namespace vxt::test
{

inline FontLibrary& library()
{
    static FontLibrary lib;
    return lib;
}

inline Font& sans(float size = 16.0f)
{
    return *library().font("HelveticaNeue", size);
}

// Collects what the library logs while it lives.
struct LogCatcher
{
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    LogCatcher()
    {
        lines().clear();
        setLogFunction([](const char* text) { lines().push_back(text); });
    }
    ~LogCatcher() { setLogFunction(nullptr); }
};

} // namespace vxt::test
