#include "game/presentation/Lighting.h"

#include <cmath>
#include <cstring>

#include "engine/attrs/shader/kqShaderParameters.h"

namespace Vyx::Game {

namespace {

template <class T> T* constant(Attrs::kqShaderParametersAttr* set, const char* name)
{
    T* c = T::instantiateFromPool(nullptr);
    if (!c)
        return nullptr;
    c->setName(name);
    c->_enabled = true;
    if (set && set->_dataList)
        set->_dataList->append(c);
    c->release(); // the list holds it
    return c;
}

Attrs::kqShaderConstantVector* vector(Attrs::kqShaderParametersAttr* set, const char* name, Math::kqVec4f v)
{
    Attrs::kqShaderConstantVector* c = constant<Attrs::kqShaderConstantVector>(set, name);
    if (c)
        c->_data = v;
    return c;
}

void vectorList(Attrs::kqShaderParametersAttr* set, const char* name, Math::kqVec4f v)
{
    auto* c = constant<Attrs::kqShaderConstantVectorList>(set, name);
    if (!c)
        return;
    if (!c->_data)
        c->_data = Math::kqVec4fList::instantiateFromPool(nullptr);
    if (c->_data)
        for (int32_t i = 0; i < LightGroup::kFillCount; ++i)
            c->_data->append(v);
}

} // namespace

LightGroup::LightGroup()
{
    _parameters = Attrs::kqShaderParametersAttr::instantiateFromPool(nullptr);
    if (!_parameters)
        return;
    _parameters->_unitID = kUnit;
    if (!_parameters->_dataList)
        _parameters->_dataList = Attrs::kqShaderConstantDataList::instantiateFromPool(nullptr);
    const float s = 0.7071f;
    _key = vector(_parameters, "vq_light_direction_key", {0, -s, s, 0});
    _rim = vector(_parameters, "vq_light_direction_rim", {0, -s, s, 0});
    vector(_parameters, "vq_light_color_key", {1, 1, 1, 1});
    vector(_parameters, "vq_light_color_rim", {1, 1, 1, 1});
    vector(_parameters, "vq_light_color_ambient", {0, 0, 0, 1});
    vectorList(_parameters, "vq_light_direction_fill", {1, 0, 0, 0});
    vectorList(_parameters, "vq_light_color_fill", {0, 0, 0, 1});
    if (auto* c = constant<Attrs::kqShaderConstantFloatList>(_parameters, "vq_light_coeff_irradiance"))
    {
        if (!c->_data)
            c->_data = Core::kqFloatList::instantiateFromPool(nullptr);
        if (c->_data)
            for (int32_t i = 0; i < kFillCount; ++i)
                c->_data->append(0.0f);
    }
    vectorList(_parameters, "vq_light_color_irradiance", {0, 0, 0, 1});
    _dynamicLightmap = constant<Attrs::kqShaderConstantBool>(_parameters, "vq_dynamic_lightmap_enabled");
    if (_dynamicLightmap)
        _dynamicLightmap->_data = 0;
}

LightGroup::~LightGroup()
{
    if (_parameters)
        _parameters->release();
}

void LightGroup::updateRim(const float target[3], const float eye[3])
{
    if (!_rim)
        return;
    float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (length2 > 5e-7f)
    {
        const float length = std::sqrt(length2);
        for (float& c : d)
            c /= length;
    }
    _rim->_data = Math::kqVec4f{d[0], d[1], d[2], 0};
}

Math::kqVec4f LightGroup::rimDirection() const { return _rim ? _rim->_data : Math::kqVec4f{0, 0, 0, 0}; }

Math::kqVec4f LightGroup::keyDirection() const { return _key ? _key->_data : Math::kqVec4f{0, 0, 0, 0}; }

bool LightGroup::isDynamicLightmapEnabled() const { return _dynamicLightmap && _dynamicLightmap->_data != 0; }

Core::kqObject* LightGroup::findConstant(const char* name) const
{
    if (!_parameters || !_parameters->_dataList || !name)
        return nullptr;
    for (int32_t i = 0; i < _parameters->_dataList->getCount(); ++i)
    {
        Attrs::kqShaderConstantData* c = (*_parameters->_dataList)[i];
        if (c && c->getNameOrNull() && std::strcmp(c->getNameOrNull(), name) == 0)
            return c;
    }
    return nullptr;
}

} // namespace Vyx::Game
