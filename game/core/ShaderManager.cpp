/*
 * Loads the three shader libraries, gives each shader buffer a named handle and has each program's
 * shaders made on the render device. loadLibraries picks the file variant and passes each loaded
 * directory to loadLibrary, which sorts the objects into buffers and programs. File access and the
 * device context come in through replaceable functions, so they must be set before loading. What
 * is loaded stays held in member lists until unloadLibraries, which the destructor also calls,
 * gives it back.
 */
#include "game/core/ShaderManager.h"

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"

namespace Vyx::Game
{

KQ_IMPLEMENT_CLASS(kqShaderBufferInfo)
KQ_FIELDS(kqShaderBufferInfo)
{
    Gfx::kqShaderBuffer::getClassMetaSafe();
    KQ_FIELD(_shaderBuffer);
}

KQ_IMPLEMENT_CLASS(kqShaderProgramInfo)
KQ_FIELDS(kqShaderProgramInfo)
{
    Attrs::kqShaderAttr::getClassMetaSafe();
    KQ_FIELD(_pixelShader);
    KQ_FIELD(_vertexShader);
}

namespace
{
// The device shader a program's attribute made: -1 none; 0 or more made (a source attribute
// with nothing to make answers 0). Other shader kinds are not judged here.
int32_t madeShader(const Attrs::kqShaderAttr* shader)
{
    // Each shader kind keeps its handle in a field of its own, so the type has to be settled
    // before the cast.
    if (shader->isOfType(Attrs::kqPlatformShaderAttr::getClassMetaSafe()))
        return static_cast<const Attrs::kqPlatformShaderAttr*>(shader)->_shaderHandle;
    if (shader->isOfType(Attrs::kqPixelShaderAttr::getClassMetaSafe()))
        return static_cast<const Attrs::kqPixelShaderAttr*>(shader)->_pixelShaderHandle;
    if (shader->isOfType(Attrs::kqVertexShaderAttr::getClassMetaSafe()))
        return static_cast<const Attrs::kqVertexShaderAttr*>(shader)->_vertexShaderHandle;
    return 0;
}
} // namespace

ShaderManager::ShaderManager()
{
    // The file system and the pool are looked up when a library is loaded, not when the manager is
    // built. Loading and unloading must name the same mode, kPlain.
    _load = [](const std::string& path) -> Core::kqObjectDirectory*
    {
        MemorySystem& memory = MemorySystem::getInstance();
        return FileSystem::getInstance().loadFile(path, memory.getPool(MP_SHADER), FileSystem::kPlain);
    };
    _unload = [](const std::string& path) { FileSystem::getInstance().unloadFile(path, FileSystem::kPlain); };
}

// Unloading twice does no harm, because unloadLibraries empties every list it walks.
ShaderManager::~ShaderManager() { unloadLibraries(); }

// Replace the two as a pair and before loading, since paths opened by one loader are later handed
// to whichever unloader is set. An empty loader makes every library count as not loaded; an empty
// unloader is skipped.
void ShaderManager::setFileAccess(Loader load, Unloader unload)
{
    _load = std::move(load);
    _unload = std::move(unload);
}

void ShaderManager::setContextBracket(Acquire acquire, Release release)
{
    _acquire = std::move(acquire);
    _release = std::move(release);
}

void ShaderManager::registerLibraryClasses()
{
    kqShaderBufferInfo::getClassMetaSafe();
    kqShaderProgramInfo::getClassMetaSafe();
    // The shader attributes the program descriptions hold: a file naming a class not yet
    // registered does not load.
    Attrs::kqPlatformPixelShaderAttr::getClassMetaSafe();
    Attrs::kqPlatformVertexShaderAttr::getClassMetaSafe();
    Attrs::kqPixelShaderAttr::getClassMetaSafe();
    Attrs::kqVertexShaderAttr::getClassMetaSafe();
    // The binds through which the materials' passes name those programs.
    Attrs::kqPixelShaderBindAttr::getClassMetaSafe();
    Attrs::kqVertexShaderBindAttr::getClassMetaSafe();
}

void ShaderManager::loadLibraries()
{
    registerLibraryClasses();
    // Any one of the three is enough: the manager's own setting, the game flag or the device. The
    // device is asked last, only when the other two are off.
    const bool fixedFunction =
        _fixedFunction || gameFlags().fixedFunctionShaders.load() || gameServices().render->hasFixedFunction();
    // Kept so that loadLibrary can name the right file variant in its reports.
    _fixedFunctionNow = fixedFunction;
    for (const char* library : kLibraries)
    {
        const std::string path = libraryPath(library, fixedFunction);
        Core::kqObjectDirectory* directory = _load ? _load(path) : nullptr;
        if (!directory)
        {
            // One missing library leaves the others to load.
            VQ_ERROR("ShaderManager", "%s: the shader library did not load; its programs are skipped", path.c_str());
            continue;
        }
        // Recorded only after a successful load, so a library that failed is not unloaded later.
        _loadedFiles.push_back(path);
        // The loader's reference is kept here until unloadLibraries releases it.
        _directories.push_back(directory);
        loadLibrary(library, directory);
    }
}

void ShaderManager::loadLibrary(const char* library, Core::kqObjectDirectory* directory)
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = directory->getObject(i);
        const char* name = directory->getObjectName(i).getText();
        // An object without a name gets an empty one, because the texts built below cannot take a
        // null pointer.
        const Core::kqName shortName(name ? name : "");
        if (object && object->isOfType(kqShaderBufferInfo::getClassMetaSafe()))
        {
            auto* info = static_cast<kqShaderBufferInfo*>(object);
            // Without a handle manager no buffer could be reached by name, so none is taken or
            // referenced.
            if (!info->_shaderBuffer || !handles)
                continue;
            Core::kqHandle handle =
                handles->add(info->_shaderBuffer, Core::kqHandleName(Core::kqName(library), shortName), false);
            if (handle.isNull())
            {
                VQ_ERROR("ShaderManager", "%s.%s: no handle could be made for the shader buffer", library,
                         name ? name : "");
                continue;
            }
            // The manager's own reference, matched by the release in unloadLibraries. It is taken
            // only once the handle exists, so the skipped cases above leave nothing to give back.
            info->_shaderBuffer->addRef();
            _buffers.push_back(info->_shaderBuffer);
            _handles.push_back(std::move(handle));
        }
        else if (object && object->isOfType(kqShaderProgramInfo::getClassMetaSafe()))
        {
            auto* program = static_cast<kqShaderProgramInfo*>(object);
            const std::string programName = std::string(library) + "." + (name ? name : "");
            // The context is taken and given back for each program, not held across the whole
            // library.
            Gfx::kqVisualContext* device = _acquire ? _acquire() : nullptr;
            if (!device)
            {
                // Without a device no shader is made, yet the name is still listed and findProgram
                // will find it. No context was obtained, so none is released.
                _programs.push_back(programName);
                continue;
            }
            // A program may have only one of the two shaders; having neither is reported as a
            // failure below.
            if (program->_pixelShader)
                program->_pixelShader->setup(device);
            if (program->_vertexShader)
                program->_vertexShader->setup(device);
            // Programs and constants are bound afresh at the next draw.
            if (device->_shaderConstantHelper)
                device->_shaderConstantHelper->markAllConstantsChanged();
            // Given back before the result is judged, so the skip for a failed program cannot
            // leave the context held.
            if (_release)
                _release();
            // A shader whose buffer is missing or did not compile leaves the program unmade:
            // it is reported and not found by name.
            const char* failed = !program->_pixelShader && !program->_vertexShader ? "holds no shader"
                                 : program->_pixelShader && madeShader(program->_pixelShader) < 0
                                     ? "its pixel shader was not made (its buffer is missing or did not compile)"
                                 : program->_vertexShader && madeShader(program->_vertexShader) < 0
                                     ? "its vertex shader was not made (its buffer is missing or did not compile)"
                                     : nullptr;
            if (failed)
            {
                VQ_ERROR("ShaderManager", "%s: program %s %s; it is skipped", libraryPath(library, _fixedFunctionNow).c_str(),
                         programName.c_str(), failed);
                continue;
            }
            // The position in this list is the program's index. A skipped program leaves no gap:
            // if the second of three fails, the third gets index 1.
            _programs.push_back(programName);
        }
    }
}

void ShaderManager::unloadLibraries()
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    for (Gfx::kqShaderBuffer* buffer : _buffers)
    {
        // Unbound before the reference is dropped, so that no handle is left naming a buffer that
        // may be gone.
        if (handles)
            handles->unbindObject(buffer);
        buffer->release();
    }
    _buffers.clear();
    _handles.clear();
    _programs.clear();
    // The directories are released before their files are unloaded, the reverse of the order in
    // which they were obtained.
    for (Core::kqObjectDirectory* directory : _directories)
        directory->release();
    _directories.clear();
    for (const std::string& path : _loadedFiles)
        if (_unload)
            _unload(path);
    _loadedFiles.clear();
}

int32_t ShaderManager::findProgram(const std::string& name) const
{
    // A linear, case-sensitive search over the programs of all libraries; the first match wins.
    // Indexes are valid only until the libraries are unloaded.
    for (size_t i = 0; i < _programs.size(); ++i)
        if (_programs[i] == name)
            return int32_t(i);
    return -1;
}

} // namespace Vyx::Game
