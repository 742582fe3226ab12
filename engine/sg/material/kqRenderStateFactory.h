#pragma once
// The render-state factory: infos that turn the render-state keywords of effect files
// (ALPHAREF, SRCBLEND, CULLMODE ...) into state attributes, and the enumeration parameters
// whose names and values are those of effect files.
#include <cstdint>

#include "engine/utils/factory/kqObjectFactory.h"

namespace Vyx::Sg
{

using Utils::kqObjectFactoryParameter;

// Base of the render-state infos; its set-up adds nothing.
class kqRenderStateFactoryInfo : public Utils::kqObjectFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo, Utils::kqObjectFactoryInfo)
public:
    // Bool keywords are true only for the exact text "TRUE".
    static bool textToBool(const char* text);
    // The value of a name of the parameter's table (case ignored), failing that of a decimal
    // integer that equals one of the table's values; false when neither.
    static bool textToEnum(const kqObjectFactoryParameter* parameter, const char* text, int32_t* value);
};

class kqRenderStateFactoryInfo_AlphaFunction : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_AlphaFunction, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setRefValue(kqObjectFactoryParameter* parameter, const char* text);
    void setFunction(kqObjectFactoryParameter* parameter, const char* text);
    void setEnabled(kqObjectFactoryParameter* parameter, const char* text);
};

class kqRenderStateFactoryInfo_Blending : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_Blending, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setSource(kqObjectFactoryParameter* parameter, const char* text);
    void setDestination(kqObjectFactoryParameter* parameter, const char* text);
    void setEnabled(kqObjectFactoryParameter* parameter, const char* text);
};

class kqRenderStateFactoryInfo_CullFace : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_CullFace, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setMode(kqObjectFactoryParameter* parameter, const char* text);
};

class kqRenderStateFactoryInfo_WrapMode : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_WrapMode, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setWrapU(kqObjectFactoryParameter* parameter, const char* text);
    void setWrapV(kqObjectFactoryParameter* parameter, const char* text);
};

class kqRenderStateFactoryInfo_DepthBias : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_DepthBias, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setBias(kqObjectFactoryParameter* parameter, const char* text);
};

class kqRenderStateFactoryInfo_ZWrite : public kqRenderStateFactoryInfo
{
    KQ_DECLARE_CLASS(kqRenderStateFactoryInfo_ZWrite, kqRenderStateFactoryInfo)
public:
    void setUp() override;
    void setEnabled(kqObjectFactoryParameter* parameter, const char* text);
};

#define KQ_SG_FACTORY_ENUM(X)                                                                                \
    class X : public Utils::kqObjectFactoryParameterEnum                                                     \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Utils::kqObjectFactoryParameterEnum)                                             \
    public:                                                                                                  \
        Utils::kqObjectFactoryEnumData getEnumData() const override;                                         \
    };
KQ_SG_FACTORY_ENUM(kqObjectFactoryParameterAlphaFunction)
KQ_SG_FACTORY_ENUM(kqObjectFactoryParameterBlendModeFunction)
KQ_SG_FACTORY_ENUM(kqObjectFactoryParameterCullFaceMode)
KQ_SG_FACTORY_ENUM(kqObjectFactoryParameterWrapMode)
#undef KQ_SG_FACTORY_ENUM

} // namespace Vyx::Sg
