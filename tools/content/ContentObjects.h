#pragma once
// What the content writers share to make an engine object file by code: the objects of one
// file held until it is written, handles, the write itself and a material's shader pass.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqMaterial.h"

namespace Vyx::Game::Content {

// Every object made for one file, released once the file is written: fields and lists take
// their own references (ref() for a plain pointer field).
class Made
{
public:
    ~Made()
    {
        for (Core::kqObject* o : _objects)
            o->release();
    }
    template <class T> T* make()
    {
        T* o = static_cast<T*>(T::instantiateFromPool(nullptr));
        if (o)
            _objects.push_back(o);
        else
            _failed = true;
        return o;
    }
    template <class T> static T* ref(T* o)
    {
        Core::kqAddRefObject(o);
        return o;
    }
    bool failed() const { return _failed; }
    void fail() { _failed = true; }

private:
    std::vector<Core::kqObject*> _objects;
    bool _failed = false;
};

inline Core::kqHandle handleOf(const char* space, const char* name)
{
    return Core::kqHandle(Core::kqHandleName(Core::kqName(space), Core::kqName(name)));
}

// The directory's objects as a platform file at the data path rel.
inline bool writeFile(Core::kqObjectDirectory* d, const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder, const std::string& rel,
               std::string* error)
{
    const std::filesystem::path file = dataRoot / rel;
    std::filesystem::create_directories(file.parent_path());
    const std::string enginePath = std::filesystem::relative(file, appFolder).string();
    std::string why;
    if (Core::kqKQZWriteFile(d, enginePath.c_str(), Core::kqKQZ::kPlatformThis, Core::kqKQZSaveOptions{}, why) ==
        Core::kSuccess)
        return true;
    *error = enginePath + ": " + why;
    return false;
}

// ---- materials: kqEffect passes binding the shader libraries' programs

struct Program
{
    const char* library;
    const char* vertex;
    const char* pixel;
};

// One technique of one pass drawing with the program; the samplers name the material's texture
// fields (diffuseSampler: _diffuseTexture) on their units.
inline bool bindProgram(Made& m, Sg::kqFxMaterial* material, const Program& program,
                 std::initializer_list<std::pair<const char*, int32_t>> samplers, uint32_t texcoordBits)
{
    auto* effect = m.make<Sg::kqEffect>();
    auto* technique = m.make<Sg::kqTechnique>();
    auto* pass = m.make<Sg::kqTechniquePass>();
    auto* vertex = m.make<Attrs::kqPlatformVertexShaderAttr>();
    auto* pixel = m.make<Attrs::kqPlatformPixelShaderAttr>();
    auto* vertexBind = m.make<Attrs::kqVertexShaderBindAttr>();
    auto* pixelBind = m.make<Attrs::kqPixelShaderBindAttr>();
    Sg::kqTechniqueInstance* instance = material ? material->_techniqueInstance : nullptr;
    if (m.failed() || !instance || !effect->_techniqueList || !technique->_passList || !pass->_attrs ||
        !pass->_samplerList)
        return false;
    vertex->_shaderBufferHandle = handleOf(program.library, program.vertex);
    pixel->_shaderBufferHandle = handleOf(program.library, program.pixel);
    vertexBind->_vertexShader = Made::ref(vertex);
    pixelBind->_pixelShader = Made::ref(pixel);
    pass->_attrs->append(vertexBind);
    pass->_attrs->append(pixelBind);
    pass->_texcoordBits = texcoordBits;
    for (const auto& [name, unit] : samplers)
    {
        auto* sampler = m.make<Sg::kqTechniquePassSampler>();
        auto* declared = m.make<Sg::kqEffectSampler>();
        if (!sampler || !declared || !effect->_samplerList)
            return false;
        sampler->setName(name);
        sampler->_unitID = unit;
        pass->_samplerList->append(sampler);
        declared->_samplerName = name;
        declared->_type = Sg::SAMPLER_TYPE_2D;
        effect->_samplerList->append(declared);
    }
    technique->setName("main");
    technique->_passList->append(pass);
    effect->setName(program.pixel);
    effect->_techniqueList->append(technique);
    instance->_effect = Made::ref(effect);
    instance->_techniqueIndex = 0;
    return true;
}

// A square image of SIDE pixels in FORMAT (a meta-image name), one level, filled from BYTES (as
// many as it holds); null when it cannot be made.
inline Gfx::kqImage2* squareImage(Made& m, int side, const char* format, const std::vector<uint8_t>& bytes)
{
    auto* image = m.make<Gfx::kqImage2>();
    const uint32_t size =
        image ? image->configure(uint16_t(side), uint16_t(side), 1, 1, 1, Gfx::kqMetaImage::findByName(format)) : 0;
    if (!size || image->allocatePixelData(size) != Core::kSuccess)
        return nullptr;
    Gfx::kqImageLevel level{};
    if (image->lock(&level, nullptr, true) != Core::kSuccess)
        return nullptr;
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), size), level.getLevelData());
    image->unlock();
    return image;
}

} // namespace Vyx::Game::Content
