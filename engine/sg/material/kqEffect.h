#pragma once
// The effect model: an effect's parameters, samplers, techniques and vertex-component
// definitions; a technique's passes, each an attribute list with samplers; the technique
// instance, the group that draws its subtree once per pass; the material node; and the
// loader class registered for effect files, which reads nothing.
#include <cstdint>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

class kqTraversalInstance;
class kqTechnique;

// The registered enumerations PARAMETER_TYPE, SAMPLER_TYPE and VERTEX_COMPONENT_TYPE.
enum PARAMETER_TYPE : int32_t
{
    PARAMETER_TYPE_MATRIX = 0,
    PARAMETER_TYPE_VECTOR = 1,
    PARAMETER_TYPE_INTEGER = 2,
    PARAMETER_TYPE_BOOL = 3,
    PARAMETER_TYPE_BOOL_ARRAY = 4,
    PARAMETER_TYPE_VECTORI = 5,
    PARAMETER_TYPE_MATRIX_ARRAY = 6,
    PARAMETER_TYPE_VECTOR_ARRAY = 7,
    PARAMETER_TYPE_INTEGER_ARRAY = 8,
    PARAMETER_TYPE_VECTORI_ARRAY = 9,
    PARAMETER_TYPE_FLOAT = 10,
    PARAMETER_TYPE_FLOAT_ARRAY = 11,
    PARAMETER_TYPE_UNKNOWN = 65536,
};
enum SAMPLER_TYPE : int32_t
{
    SAMPLER_TYPE_1D = 0,
    SAMPLER_TYPE_2D = 1,
    SAMPLER_TYPE_3D = 2,
    SAMPLER_TYPE_CUBE = 3,
};
enum VERTEX_COMPONENT_TYPE : int32_t
{
    VERTEX_COMPONENT_POSITION = 0,
    VERTEX_COMPONENT_COLOR = 1,
    VERTEX_COMPONENT_NORMAL = 2,
    VERTEX_COMPONENT_TEXCOORD = 3,
    VERTEX_COMPONENT_BINORMAL = 4,
    VERTEX_COMPONENT_TANGENT = 5,
};

class kqEffectParameter : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqEffectParameter, Core::kqObject)
public:
    Core::kqStringRef _shaderName;
    Core::kqStringRef _engineName;
    bool _isEngine;
    PARAMETER_TYPE _type;
    int32_t _vectorWidth;
    int32_t _elementIndex;
    int32_t _elementSize;
    int32_t _elementCount;
};

class kqEffectSampler : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqEffectSampler, Core::kqObject)
public:
    Core::kqStringRef _samplerName;
    SAMPLER_TYPE _type;
    uint32_t _formatHint;
};

class kqVertexComponentDefinition : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexComponentDefinition, Core::kqObject)
public:
    VERTEX_COMPONENT_TYPE _type;
    int32_t _index;
};

// Ties an effect parameter to shader defines.
class kqParameterDefine : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqParameterDefine, Core::kqObject)
public:
    kqEffectParameter* _parameter;
    Gfx::kqGfxShaderDefineList* _defines;
};

class kqTechniquePassSampler : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqTechniquePassSampler, Core::kqNamedObject)
public:
    int32_t _unitID;
};

KQ_DECLARE_OBJECT_LIST(kqEffectParameterList, kqEffectParameter)
KQ_DECLARE_OBJECT_LIST(kqEffectSamplerList, kqEffectSampler)
KQ_DECLARE_OBJECT_LIST(kqVertexComponentDefinitionList, kqVertexComponentDefinition)
KQ_DECLARE_OBJECT_LIST(kqParameterDefineList, kqParameterDefine)
KQ_DECLARE_OBJECT_LIST(kqTechniquePassSamplerList, kqTechniquePassSampler)

class kqTechniquePass : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTechniquePass, Core::kqObject)
public:
    uint32_t _texcoordBits;
    Attrs::kqAttrList* _attrs;
    kqTechniquePassSamplerList* _samplerList;
};

KQ_DECLARE_OBJECT_LIST(kqTechniquePassList, kqTechniquePass)

class kqTechnique : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqTechnique, Core::kqNamedObject)
public:
    kqTechniquePassList* _passList;
    int32_t _appFlags;

    int32_t getPassCount() const { return _passList ? _passList->getCount() : 0; }
};

KQ_DECLARE_OBJECT_LIST(kqTechniqueList, kqTechnique)

class kqEffect : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqEffect, Core::kqNamedObject)
public:
    kqEffectParameterList* _parameterList;
    kqEffectSamplerList* _samplerList;
    kqTechniqueList* _techniqueList;
    kqVertexComponentDefinitionList* _vertexComponentDefinitionList;

    // The first technique whose name equals name, case ignored (no name counts as empty); -1.
    int32_t findTechniqueIndex(const char* name) const;
    // Null for an index outside the list.
    kqTechnique* getTechnique(int32_t index) const;
};

KQ_DECLARE_OBJECT_LIST(kqEffectList, kqEffect)

// Draws its subtree once per pass of one technique of an effect, each time with the pass's
// attributes and the material's attributes of the same pass in force.
class kqTechniqueInstance : public kqGroup
{
    KQ_DECLARE_CLASS(kqTechniqueInstance, kqGroup)
public:
    using PassCallback = void (*)(kqTraversalInstance* instance, kqTechniqueInstance* node, int32_t pass);

    uint32_t _tiFlags;
    Attrs::kqAttrListList* _materialPass;
    kqEffect* _effect;
    int32_t _techniqueIndex;

    bool isTransformable() const override;
    void transform(const Math::kqMatrix44f& m) override;

    // The technique in use, or null (no effect, index -1 or outside the list).
    kqTechnique* getTechnique() const;
    // The material's attributes of pass i; null when _materialPass has no entry i (a short
    // list means empty passes, never a read past it).
    Attrs::kqAttrList* getMaterialPass(int32_t i) const;
    // renderPasses with the technique in use and no callbacks; 0 when there is none.
    int32_t renderTechnique(kqTraversalInstance* instance);
    // The number of passes drawn (the technique's pass count when the call starts).
    int32_t renderPasses(kqTraversalInstance* instance, kqTechnique* technique, PassCallback before,
                         PassCallback after);
    // The instance's children operation on the child list.
    int32_t traverseChildren(kqTraversalInstance* instance);
};

KQ_DECLARE_OBJECT_LIST(kqTechniqueInstanceList, kqTechniqueInstance)

// Names the material instance applied to its subtree.
class kqFxMaterialNode : public kqGroup
{
    KQ_DECLARE_CLASS(kqFxMaterialNode, kqGroup)
public:
    Core::kqHandle _materialInstance;
};

// The loader registered for effect files: "fx", "FX File", family "Shader". Effects reach
// the program as stored objects; reading an effect file always fails.
class kqEffectLoader : public Core::kqObjectLoader
{
    KQ_DECLARE_CLASS(kqEffectLoader, Core::kqObjectLoader)
public:
    Core::kqResult read(Core::kqObjectDirectory* directory, const char* fileName, Core::kqBlockingType blocking,
                        const Core::kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "fx"; }
    const char* getFormatName() const override { return "FX File"; }
    const char* getFamilyName() const override { return "Shader"; }
};

} // namespace Vyx::Sg
