/*
 * Turns render-state text, such as a blend function name, into values on attribute objects. Each
 * kqRenderStateFactoryInfo_ class registers its named parameters in setUp, giving each one a
 * default and a setter member. A setter receives the parameter and its text, converts the text
 * with the helpers at the top, and writes the result into the factory's output attribute of the
 * class it asks for. The enumeration parameter classes supply the name and value tables that
 * textToEnum searches. Setters that ask for the same attribute class fill different fields of one
 * object, so within a run they don't depend on each other's order.
 */
#include "engine/sg/material/kqRenderStateFactory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/material/kqSgCast.h"

namespace Vyx::Sg
{

using Utils::kqObjectFactoryEnumData;
using Utils::kqObjectFactoryParameterBool;
using Utils::kqObjectFactoryParameterEnum;
using Utils::kqObjectFactoryParameterFloat;
using Utils::kqObjectFactoryParameterFloatMinMax;

namespace
{
// The factory's output attribute of that class (made once per factory run).
template <class A>
A* output(Utils::kqObjectFactoryInfo* info)
{
    // The cast relies on getOutputObject returning an object of the class asked for. The result
    // may be null, so setters test it and drop the value in that case.
    return static_cast<A*>(info->getOutputObject(A::getClassMetaSafe()));
}

// ALPHAREF is registered with the min-max class and DEPTHBIAS with the plain float class, so both
// are tried here and the matching one parses the text. A parameter of neither class gives 0.
float textToFloat(const kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* range = kqAs<kqObjectFactoryParameterFloatMinMax>(parameter))
        return range->stringToValue(text);
    if (auto* plain = kqAs<kqObjectFactoryParameterFloat>(parameter))
        return plain->stringToValue(text);
    return 0.0f;
}

// A lookup that matches nothing writes 0.
int32_t enumOrZero(const kqObjectFactoryParameter* parameter, const char* text)
{
    // Zero is a real entry in each table of this file: NEVER for alpha, ZERO for blending, CCW for
    // culling and CLAMP for wrapping. Unmatched text therefore selects that entry, not the
    // parameter's registered default.
    int32_t value = 0;
    return kqRenderStateFactoryInfo::textToEnum(parameter, text, &value) ? value : 0;
}
} // namespace

// Only the exact upper-case word counts: "true", "1", an empty text and null all give false.
bool kqRenderStateFactoryInfo::textToBool(const char* text)
{
    return text && std::strcmp(text, "TRUE") == 0;
}

// Accepts either a name from the parameter's table or a decimal number equal to one of the table's
// values. With the blend table, "INVSRCALPHA" and "5" both give 5, while "11" fails because no
// entry has that value. Callers must test the result before using value.
bool kqRenderStateFactoryInfo::textToEnum(const kqObjectFactoryParameter* parameter, const char* text,
                                          int32_t* value)
{
    auto* e = kqAs<kqObjectFactoryParameterEnum>(parameter);
    if (!e || !text || !value)
        return false;
    if (e->stringToValue(text, value))
        return true;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Rejects text with no digits, text with anything after the number, such as "5x", and numbers
    // that don't fit a long.
    if (end == text || *end != '\0' || errno == ERANGE)
        return false;
    const kqObjectFactoryEnumData data = e->getEnumData();
    // The comparison is made as long, so a large number isn't cut down to 32 bits and mistaken for
    // a table value.
    for (int32_t i = 0; i < data.count; ++i)
        if (data.values[i] == n)
        {
            *value = data.values[i];
            return true;
        }
    return false;
}

// ---- alpha test

void kqRenderStateFactoryInfo_AlphaFunction::setUp()
{
    // The reference value and the function share one attribute; the enable flag goes to a separate
    // one.
    addParameter<kqObjectFactoryParameterFloatMinMax>("ALPHAREF", "ar", 0.0f,
                                                      &kqRenderStateFactoryInfo_AlphaFunction::setRefValue);
    addParameter<kqObjectFactoryParameterAlphaFunction>("ALPHAFUNC", "af", Gfx::KQ_GFX_COMPARE_ALWAYS,
                                                        &kqRenderStateFactoryInfo_AlphaFunction::setFunction);
    addParameter<kqObjectFactoryParameterBool>("ALPHATESTENABLE", "ate", false,
                                               &kqRenderStateFactoryInfo_AlphaFunction::setEnabled);
}

void kqRenderStateFactoryInfo_AlphaFunction::setRefValue(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqAlphaFunctionAttr>(this))
        a->_refValue = textToFloat(parameter, text);
}

void kqRenderStateFactoryInfo_AlphaFunction::setFunction(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqAlphaFunctionAttr>(this))
        a->_func = Gfx::KQ_GFX_ALPHA_FUNCTION(enumOrZero(parameter, text));
}

void kqRenderStateFactoryInfo_AlphaFunction::setEnabled(kqObjectFactoryParameter*, const char* text)
{
    if (auto* a = output<Attrs::kqAlphaStateAttr>(this))
        a->_enabled = textToBool(text);
}

// ---- blending

void kqRenderStateFactoryInfo_Blending::setUp()
{
    addParameter<kqObjectFactoryParameterBlendModeFunction>("SRCBLEND", "as", Gfx::KQ_GFX_BLENDING_FUNCTION_ONE,
                                                            &kqRenderStateFactoryInfo_Blending::setSource);
    addParameter<kqObjectFactoryParameterBlendModeFunction>("DESTBLEND", "ad", Gfx::KQ_GFX_BLENDING_FUNCTION_ZERO,
                                                            &kqRenderStateFactoryInfo_Blending::setDestination);
    addParameter<kqObjectFactoryParameterBool>("ALPHABLENDENABLE", "ab", false,
                                               &kqRenderStateFactoryInfo_Blending::setEnabled);
}

void kqRenderStateFactoryInfo_Blending::setSource(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqBlendFunctionAttr>(this))
        a->_src = Gfx::KQ_GFX_BLENDING_FUNCTION(enumOrZero(parameter, text));
}

void kqRenderStateFactoryInfo_Blending::setDestination(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqBlendFunctionAttr>(this))
        a->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION(enumOrZero(parameter, text));
}

void kqRenderStateFactoryInfo_Blending::setEnabled(kqObjectFactoryParameter*, const char* text)
{
    if (auto* a = output<Attrs::kqBlendStateAttr>(this))
        a->_enabled = textToBool(text);
}

// ---- culling

void kqRenderStateFactoryInfo_CullFace::setUp()
{
    addParameter<kqObjectFactoryParameterCullFaceMode>("CULLMODE", "cm", Gfx::KQ_GFX_CULL_FACE_MODE_BACK,
                                                       &kqRenderStateFactoryInfo_CullFace::setMode);
}

// One text sets two fields. "CW" gives 1, so mode 1 is stored and culling enabled; "NONE" or "2"
// gives 2, which only disables it. Unmatched text enables culling with mode 0, the value of CCW.
void kqRenderStateFactoryInfo_CullFace::setMode(kqObjectFactoryParameter* parameter, const char* text)
{
    auto* a = output<Attrs::kqCullFaceAttr>(this);
    if (!a)
        return;
    int32_t value = 0;
    if (!textToEnum(parameter, text, &value))
    {
        a->_mode = Gfx::KQ_GFX_CULL_FACE_MODE(0);
        a->_enabled = true;
    }
    else if (value < 2)
    {
        // Relies on kCullValues keeping the real modes below 2 and NONE at 2.
        a->_mode = Gfx::KQ_GFX_CULL_FACE_MODE(value);
        a->_enabled = true;
    }
    else
        a->_enabled = false; // NONE keeps the mode
}

// ---- texture wrap

void kqRenderStateFactoryInfo_WrapMode::setUp()
{
    addParameter<kqObjectFactoryParameterWrapMode>("ADDRESSU", "wu", Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT,
                                                   &kqRenderStateFactoryInfo_WrapMode::setWrapU);
    addParameter<kqObjectFactoryParameterWrapMode>("ADDRESSV", "wv", Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT,
                                                   &kqRenderStateFactoryInfo_WrapMode::setWrapV);
}

void kqRenderStateFactoryInfo_WrapMode::setWrapU(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqTextureWrapAttr>(this))
        a->_wrapU = Gfx::KQ_GFX_TEXTURE_WRAP(enumOrZero(parameter, text));
}

void kqRenderStateFactoryInfo_WrapMode::setWrapV(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqTextureWrapAttr>(this))
        a->_wrapV = Gfx::KQ_GFX_TEXTURE_WRAP(enumOrZero(parameter, text));
}

// ---- depth

void kqRenderStateFactoryInfo_DepthBias::setUp()
{
    addParameter<kqObjectFactoryParameterFloat>("DEPTHBIAS", "db", 0.0f, &kqRenderStateFactoryInfo_DepthBias::setBias);
}

void kqRenderStateFactoryInfo_DepthBias::setBias(kqObjectFactoryParameter* parameter, const char* text)
{
    if (auto* a = output<Attrs::kqDecalAttr>(this))
        a->_decalOffset = textToFloat(parameter, text);
}

void kqRenderStateFactoryInfo_ZWrite::setUp()
{
    addParameter<kqObjectFactoryParameterBool>("ZWRITEENABLE", "zw", true, &kqRenderStateFactoryInfo_ZWrite::setEnabled);
}

// The registered default is true, yet any text other than TRUE writes false.
void kqRenderStateFactoryInfo_ZWrite::setEnabled(kqObjectFactoryParameter*, const char* text)
{
    if (auto* a = output<Attrs::kqDepthWriteStateAttr>(this))
        a->_enabled = textToBool(text);
}

// ---- enumeration tables (names in effect-file order)

namespace
{
// Names and values pair by index, so an entry must be added, moved or removed in both arrays and
// the count in the matching getEnumData kept equal to their length.
const char* const kAlphaNames[] = {"NEVER", "LESS", "EQUAL", "LESSEQUAL", "GREATER", "NOTEQUAL", "GREATEREQUAL", "ALWAYS"};
const int32_t kAlphaValues[] = {0, 1, 2, 3, 4, 5, 6, 7};
const char* const kBlendNames[] = {"ZERO",      "ONE",          "SRCCOLOR",  "INVSRCCOLOR",  "SRCALPHA",   "INVSRCALPHA",
                                   "DESTALPHA", "INVDESTALPHA", "DESTCOLOR", "INVDESTCOLOR", "SRCALPHASAT"};
// The values don't follow the name order: DESTALPHA is 8 and INVDESTALPHA 9, while DESTCOLOR is 6
// and INVDESTCOLOR 7.
const int32_t kBlendValues[] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10};
const char* const kCullNames[] = {"NONE", "CCW", "CW"};
const int32_t kCullValues[] = {2, 0, 1};
const char* const kWrapNames[] = {"WRAP", "CLAMP"};
const int32_t kWrapValues[] = {1, 0};
// Guards the blend pair only, and doesn't check the literal count returned below.
static_assert(sizeof(kBlendNames) / sizeof(kBlendNames[0]) == sizeof(kBlendValues) / sizeof(kBlendValues[0]));
} // namespace

kqObjectFactoryEnumData kqObjectFactoryParameterAlphaFunction::getEnumData() const
{
    return {8, kAlphaNames, kAlphaValues};
}
kqObjectFactoryEnumData kqObjectFactoryParameterBlendModeFunction::getEnumData() const
{
    // A count above the array length would make the search in textToEnum read past the end; a
    // smaller one would hide the last entries.
    return {11, kBlendNames, kBlendValues};
}
kqObjectFactoryEnumData kqObjectFactoryParameterCullFaceMode::getEnumData() const
{
    return {3, kCullNames, kCullValues};
}
kqObjectFactoryEnumData kqObjectFactoryParameterWrapMode::getEnumData() const
{
    return {2, kWrapNames, kWrapValues};
}

// The classes are registered without fields, since converted values are stored in the output
// attributes.
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo)
KQ_NO_FIELDS(kqRenderStateFactoryInfo)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_AlphaFunction)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_AlphaFunction)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_Blending)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_Blending)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_CullFace)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_CullFace)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_WrapMode)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_WrapMode)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_DepthBias)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_DepthBias)
KQ_IMPLEMENT_CLASS(kqRenderStateFactoryInfo_ZWrite)
KQ_NO_FIELDS(kqRenderStateFactoryInfo_ZWrite)
KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterAlphaFunction)
KQ_NO_FIELDS(kqObjectFactoryParameterAlphaFunction)
KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterBlendModeFunction)
KQ_NO_FIELDS(kqObjectFactoryParameterBlendModeFunction)
KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterCullFaceMode)
KQ_NO_FIELDS(kqObjectFactoryParameterCullFaceMode)
KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterWrapMode)
KQ_NO_FIELDS(kqObjectFactoryParameterWrapMode)

} // namespace Vyx::Sg
