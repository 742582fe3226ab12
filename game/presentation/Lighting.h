#pragma once
// The scene's lighting constants (vq_* uniforms): the light parameters of unit 1 that the
// avatar and venue programs read, and on ES 2 with the dynamic lightmap a 32 x 32 lightmap of
// the avatar drawn every frame in layer 0 from the fills and the irradiance set (unit 2) and
// sampled by the avatar on unit 1. The venue's baked lightmap binds on unit 1 too. The values
// come from the lighting manager through the setters; the rim direction follows the camera.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Core
{
class kqObject;
class kqObjectDirectory;
class kqMemoryPool;
} // namespace Vyx::Core

namespace Vyx::Gfx
{
class kqVisualContext;
}

namespace Vyx::Attrs
{
class kqShaderParametersAttr;
class kqShaderConstantVector;
class kqShaderConstantVectorList;
class kqShaderConstantFloatList;
class kqShaderConstantBool;
class kqShaderConstantMatrix;
class kqSurfaceBindAttr;
class kqTextureAttr2;
class kqTextureBindAttr2;
class kqTextureStateAttr;
class kqDepthStateAttr;
class kqDepthWriteStateAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{
class kqAttrSet;
class kqNode;
} // namespace Vyx::Sg

namespace Vyx::Game
{

// How the avatar lightmap's object file is loaded and unloaded (the game's file system unless
// a test gives its own). load answers one reference or null.
struct LightmapFiles
{
    std::function<Core::kqObjectDirectory*(const std::string& name)> load;
    std::function<void(const std::string& name)> unload;
};
LightmapFiles fileSystemLightmapFiles();

class LightGroup
{
public:
    static constexpr int32_t kUnit = 1;
    static constexpr int32_t kLightmapUnit = 2; // layer 0's matrix, fills and irradiance
    static constexpr int32_t kFillCount = 6;
    static constexpr int32_t kLightmapSize = 32;
    static constexpr const char* kLightmapMaterial = "lightmap.avatarlightmap";

    // The light parameters at their initial values; no lightmap, no venue lightmap binds.
    LightGroup();
    ~LightGroup();
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;

    // Start-up with the device held: the venue lightmap binds and debug node, and with
    // `dynamicLightmap` (ES 2 and the tuning's switch) the lightmap texture, layer 0's
    // attributes, "vq_matrix_modelview", the fill and irradiance lists and the lightmap's debug
    // node. A lightmap texture that cannot be made leaves the dynamic lightmap off (reported).
    void setup(Gfx::kqVisualContext* device, Sg::kqAttrSet* layer0, bool dynamicLightmap,
               LightmapFiles files = fileSystemLightmapFiles());
    // Unloads the avatar lightmap's file and takes layer 0's lightmap node out.
    void shutdown();

    // The parameters attribute (unit 1) with every constant at its initial value.
    Attrs::kqShaderParametersAttr* parameters() const { return _parameters; }
    // Layer 0's unit-2 set (null without the dynamic lightmap).
    Attrs::kqShaderParametersAttr* lightmapParameters() const { return _lightmapParameters; }
    // The rim direction: from the eye toward the target, normalised unless nearly zero.
    void updateRim(const float target[3], const float eye[3]);
    // Every visible frame: the rim; with the dynamic lightmap "vq_matrix_modelview" from the
    // view (layer 2's model-view), and when `debugDraw` both debug nodes added to `overlay`.
    void updateFrame(const float target[3], const float eye[3], const Math::kqMatrix44f* view, bool debugDraw,
                     Sg::kqAttrSet* overlay);
    Math::kqVec4f rimDirection() const;
    Math::kqVec4f keyDirection() const;
    bool isDynamicLightmapEnabled() const;
    // A constant of unit 1 or of layer 0's unit-2 set by name, or null.
    Core::kqObject* findConstant(const char* name) const;

    // ---- the lighting manager's setters ----------------------------------------------------
    void setKeyLightDirection(float x, float y, float z);
    void setKeyLightColor(float r, float g, float b, float a);
    void setRimLightColor(float r, float g, float b, float a);
    void setAmbientLightColor(float r, float g, float b, float a);
    // Entry i of 0-5, only with the dynamic lightmap; another index is refused (reported).
    void setFillLightDirection(int32_t i, float x, float y, float z);
    void setFillLightColor(int32_t i, float r, float g, float b, float a);
    void setIrradianceCoefficient(int32_t i, float value);
    void setIrradianceColor(int32_t i, float r, float g, float b, float a);
    // The texture of both venue lightmap binds; their states enabled exactly when one is given.
    void setVenueLightmap(Attrs::kqTextureAttr2* texture);
    bool hasVenueLightmap() const;

    // A lit model's attributes. Avatar: with the dynamic lightmap its texture bind and state
    // (unit 1), then the light parameters. Venue: the venue lightmap bind and state (unit 1).
    void addLightingAttrs(Sg::kqAttrSet* set, bool avatar) const;

    // Replaces the avatar lightmap (only with the dynamic lightmap): the file loaded before
    // is unloaded by its whole name and its node taken out of layer 0; an empty name stops
    // there; a name that is not a safe game path, or whose file does not load, is reported.
    // True when a new lightmap node is in layer 0.
    bool loadAvatarLightmap(const std::string& fileName);
    const std::string& getAvatarLightmapFile() const { return _avatarLightmapFile; }

    Math::kqVec4f fillDirection(int32_t i) const;
    Math::kqVec4f fillColor(int32_t i) const;
    float irradianceCoefficient(int32_t i) const;
    Math::kqVec4f irradianceColor(int32_t i) const;
    Attrs::kqTextureBindAttr2* lightmapTexture() const { return _lightmap; }
    Attrs::kqTextureStateAttr* lightmapState() const { return _lightmapState; }
    Attrs::kqTextureBindAttr2* venueLightmapBind() const { return _venueBind; }
    Attrs::kqTextureStateAttr* venueLightmapState() const { return _venueState; }
    Sg::kqAttrSet* lightmapDebugNode() const { return _lightmapDebug; }
    Sg::kqAttrSet* venueLightmapDebugNode() const { return _venueDebug; }
    Attrs::kqShaderConstantMatrix* modelViewConstant() const { return _modelView; }

private:
    bool indexed(const char* what, int32_t i) const;
    void releaseAll();

    Gfx::kqVisualContext* _device = nullptr;
    LightmapFiles _files;
    Attrs::kqShaderParametersAttr* _parameters = nullptr;
    Attrs::kqShaderConstantVector* _key = nullptr;
    Attrs::kqShaderConstantVector* _rim = nullptr;
    Attrs::kqShaderConstantVector* _keyColour = nullptr;
    Attrs::kqShaderConstantVector* _rimColour = nullptr;
    Attrs::kqShaderConstantVector* _ambient = nullptr;
    Attrs::kqShaderConstantBool* _dynamicLightmap = nullptr;
    // With the dynamic lightmap.
    Attrs::kqShaderParametersAttr* _lightmapParameters = nullptr;
    Attrs::kqShaderConstantMatrix* _modelView = nullptr;
    Attrs::kqShaderConstantVectorList* _fillDirections = nullptr;
    Attrs::kqShaderConstantVectorList* _fillColours = nullptr;
    Attrs::kqShaderConstantFloatList* _irradianceCoefficients = nullptr;
    Attrs::kqShaderConstantVectorList* _irradianceColours = nullptr;
    Attrs::kqTextureBindAttr2* _lightmap = nullptr;
    Attrs::kqSurfaceBindAttr* _lightmapSurface = nullptr;
    Attrs::kqTextureStateAttr* _lightmapState = nullptr;
    Attrs::kqDepthStateAttr* _depthOff = nullptr;
    Attrs::kqDepthWriteStateAttr* _depthWriteOff = nullptr;
    Sg::kqAttrSet* _lightmapDebug = nullptr;
    // The venue's baked lightmap.
    Attrs::kqTextureBindAttr2* _venueBind = nullptr;
    Attrs::kqTextureStateAttr* _venueState = nullptr;
    Attrs::kqTextureBindAttr2* _venueDebugBind = nullptr;
    Attrs::kqTextureStateAttr* _venueDebugState = nullptr;
    Sg::kqAttrSet* _venueDebug = nullptr;
    // The avatar lightmap: its file's whole name (decision 1083) and its node in layer 0.
    Sg::kqAttrSet* _layer0 = nullptr;
    std::string _avatarLightmapFile;
    Core::kqObjectDirectory* _avatarLightmapDirectory = nullptr;
    Sg::kqNode* _avatarLightmapNode = nullptr;
};

} // namespace Vyx::Game
