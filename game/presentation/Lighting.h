#pragma once
// The scene's light parameters: the shader constants the avatar and venue programs read
// (unit 1). Only the parameters exist here: without a dynamic lightmap layer 0 stays empty
// and the frame update sets only the rim direction.
#include <cstdint>

#include "engine/math/linear/kqVector.h"

namespace Vyx::Core
{
class kqObject;
}

namespace Vyx::Attrs
{
class kqShaderParametersAttr;
class kqShaderConstantVector;
class kqShaderConstantBool;
} // namespace Vyx::Attrs

namespace Vyx::Game
{

class LightGroup
{
public:
    static constexpr int32_t kUnit = 1;
    static constexpr int32_t kFillCount = 6;

    LightGroup();
    ~LightGroup();
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;

    // The parameters attribute (unit 1) with every constant at its initial value.
    Attrs::kqShaderParametersAttr* parameters() const { return _parameters; }
    // The rim direction: from the eye toward the target, normalised unless nearly zero.
    void updateRim(const float target[3], const float eye[3]);
    Math::kqVec4f rimDirection() const;
    Math::kqVec4f keyDirection() const;
    bool isDynamicLightmapEnabled() const;
    // A constant of the set by name, or null.
    Core::kqObject* findConstant(const char* name) const;

private:
    Attrs::kqShaderParametersAttr* _parameters = nullptr;
    Attrs::kqShaderConstantVector* _key = nullptr;
    Attrs::kqShaderConstantVector* _rim = nullptr;
    Attrs::kqShaderConstantBool* _dynamicLightmap = nullptr;
};

} // namespace Vyx::Game
