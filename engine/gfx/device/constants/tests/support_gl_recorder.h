#pragma once
// A GL table that records the calls the render-state cache and the constant delivery make,
// for tests without a GL context: each call is one line ("glBlendFunc 0x302 0x303") and the
// uniform uploads keep the values GL would have read.
#include <string>
#include <vector>

#include "engine/gfx/device/constants/kqGlCalls.h"

namespace Vyx::Gfx::Testing
{

struct kqRecordedUpload
{
    std::string call; // "glUniform4fv", "glUniformMatrix3fv", ...
    int32_t location;
    int32_t count;
    std::vector<float> floats; // the values GL reads (ints bit-cast)
};

class kqGlRecorder
{
public:
    kqGlRecorder();  // installs itself
    ~kqGlRecorder(); // goes back to the EGL table
    kqGlRecorder(const kqGlRecorder&) = delete;
    kqGlRecorder& operator=(const kqGlRecorder&) = delete;

    void clear()
    {
        calls.clear();
        uploads.clear();
    }
    // The recorded calls whose line starts with prefix.
    std::vector<std::string> callsOf(const std::string& prefix) const;

    std::vector<std::string> calls;
    std::vector<kqRecordedUpload> uploads;
    GLenum pendingError = GL_NO_ERROR; // answered once by glGetError

private:
    kqGlCalls _table;
};

} // namespace Vyx::Gfx::Testing
