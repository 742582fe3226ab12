#pragma once
// A GL context for the geometry tests: surfaceless EGL, ES 2 (Mesa gives 3.2) or ES 1.1 on a
// pbuffer. open() answers false, with the reason, when the host has no such EGL.
#include <string>

namespace Vyx::Gfx
{

class kqTestGlContext
{
public:
    ~kqTestGlContext();
    bool open(int majorVersion); // 1 or 2
    void close();
    const std::string& why() const { return _why; }

private:
    void* _display = nullptr;
    void* _context = nullptr;
    void* _surface = nullptr;
    std::string _why;
};

} // namespace Vyx::Gfx
