#pragma once
// The game's shader libraries: "Avatar", "Slide" and "Venue" from "ShaderLibrary", each an
// object file of shader-buffer and shader-program descriptions, loaded once graphics are up
// (the fixed-function variants on a device without shaders). Every shader buffer is reachable
// through the handle "<library>.<description name>"; every program's shaders are made on the
// render device while its context is held. The real ShaderService.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/PresentationServices.h"

namespace Vyx::Gfx
{
class kqShaderBuffer;
class kqVisualContext;
} // namespace Vyx::Gfx
namespace Vyx::Attrs
{
class kqShaderAttr;
}

namespace Vyx::Game
{

// The object-directory description of one shader buffer.
class kqShaderBufferInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqShaderBufferInfo, Core::kqInfo)
public:
    Gfx::kqShaderBuffer* _shaderBuffer;
};

// The description of one program: its pixel and its vertex shader.
class kqShaderProgramInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqShaderProgramInfo, Core::kqInfo)
public:
    Attrs::kqShaderAttr* _pixelShader;
    Attrs::kqShaderAttr* _vertexShader;
};

class ShaderManager : public ShaderService
{
public:
    // Loads a library file (one reference for the caller, null when it does not load).
    using Loader = std::function<Core::kqObjectDirectory*(const std::string& path)>;
    using Unloader = std::function<void(const std::string& path)>;
    // The render device held by the calling thread (null: none), and its release.
    using Acquire = std::function<Gfx::kqVisualContext*()>;
    using Release = std::function<void()>;

    ShaderManager();
    ~ShaderManager() override;

    // The game's file system (mode 0, the shader pool) unless replaced.
    void setFileAccess(Loader load, Unloader unload);
    // The render system's context bracket; without one programs are not made.
    void setContextBracket(Acquire acquire, Release release);
    void setFixedFunction(bool on) { _fixedFunction = on; }

    // The classes a library file holds (the info classes and the shader attributes) and the
    // shader binds of the materials that draw with its programs.
    static void registerLibraryClasses();
    void loadLibraries() override;
    void unloadLibraries() override;
    // The index of the program "<library>.<name>" among those loaded, -1 when none.
    int32_t findProgram(const std::string& name) const override;

    // The buffer handles made, in load order.
    const std::vector<Core::kqHandle>& getHandles() const { return _handles; }
    // The files loaded (by path), in load order.
    const std::vector<std::string>& getLoadedFiles() const { return _loadedFiles; }

private:
    void loadLibrary(const char* library, Core::kqObjectDirectory* directory);

    Loader _load;
    Unloader _unload;
    Acquire _acquire;
    Release _release;
    bool _fixedFunction = false;
    bool _fixedFunctionNow = false; // the variants being loaded (for reports)
    std::vector<Core::kqHandle> _handles;
    std::vector<Gfx::kqShaderBuffer*> _buffers; // the buffers behind the handles (held)
    std::vector<std::string> _programs;
    std::vector<std::string> _loadedFiles;
    std::vector<Core::kqObjectDirectory*> _directories;
};

} // namespace Vyx::Game
