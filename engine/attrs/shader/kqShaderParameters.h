#pragma once
// Shader constants (one named value each), the two shader-parameter attributes that carry a
// block of constants for one unit, and the field kinds of the 16-byte parameter record.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/catalogue/kqMathContainers.h"

namespace Vyx::Attrs
{

using Core::kqStringRef;

// ---- shader constants ------------------------------------------------------------------

class kqShaderConstantData : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqShaderConstantData, Core::kqNamedObject)
public:
    bool _enabled;
    int32_t _handle; // the device constant, looked up by name on first use; not stored

    // Writes the value into the device's constant; nothing while the name finds no constant.
    virtual void apply(Gfx::kqVisualContext* device);

protected:
    // The device constant's handle, looked up while it is -1; -1 when there is none.
    int32_t lookUp(Gfx::kqVisualContext* device);
    // Points the constant at list storage of count elements of a type code (the data lives
    // outside the helper).
    void applyList(Gfx::kqVisualContext* device, void* first, uint32_t count, uint32_t type);
};

#define KQ_DECLARE_SHADER_CONSTANT(X, T)                                                                     \
    class X : public kqShaderConstantData                                                                    \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqShaderConstantData)                                                            \
    public:                                                                                                  \
        T _data;                                                                                             \
        void apply(Gfx::kqVisualContext* device) override;                                                   \
    };
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantBool, int32_t)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantInt, int32_t)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantFloat, float)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantVector, Math::kqVec4f)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantInteger, Math::kqVec4i)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantMatrix, Math::kqMatrix44f)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantBoolList, Core::kqIntList*)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantIntList, Core::kqIntList*)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantFloatList, Core::kqFloatList*)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantVectorList, Math::kqVec4fList*)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantVec4iList, Math::kqVec4iList*)
KQ_DECLARE_SHADER_CONSTANT(kqShaderConstantMatrixList, Math::kqMatrix44fList*)
#undef KQ_DECLARE_SHADER_CONSTANT

KQ_DECLARE_OBJECT_LIST(kqShaderConstantDataList, kqShaderConstantData)
KQ_DECLARE_OBJECT_LIST(kqShaderConstantDataListList, kqShaderConstantDataList)

// ---- the parameter record and its field kinds ------------------------------------------

struct kqShaderParameter
{
    int32_t _handle;     // device constant; -1: skipped
    int32_t _dataOffset; // byte offset in the owner's _rawData; -1: no data yet
    int32_t _count;      // values
    int32_t _type;       // value type code of the device constant
};
static_assert(sizeof(kqShaderParameter) == 16, "a parameter record is four 32-bit words");

class kqShaderParameterMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqShaderParameterMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqShaderParameter)
};

// _num records in one field; fewer than one or more than 65535 bytes is refused (size 0)
// instead of a size cut to 16 bits and an element size divided by zero.
KQ_DECLARE_COMPOUND_ARRAY_KIND(kqShaderParameterArrayMetaField, kqShaderParameterMetaField, kqShaderParameter)

class kqShaderParameterList : public Core::kqTDataList<kqShaderParameter>
{
    KQ_DECLARE_CLASS_OVER(kqShaderParameterList, Core::kqTDataList<kqShaderParameter>, Core::kqDataList)
public:
    kqShaderParameterList() = default;
};

// ---- shader-parameter attributes -------------------------------------------------------

class kqShaderParametersAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqShaderParametersAttr, kqVisualAttribute)
public:
    int32_t _unitID;
    kqShaderConstantDataList* _dataList;
    static int32_t _maxUnitID;
    static kqShaderConstantDataListList* _defaultParameters;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    void finishRead() override;
};

class kqShaderParametersAttr2List;

class kqShaderParametersAttr2 : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqShaderParametersAttr2, kqVisualAttribute)
public:
    kqShaderParameterList* _paramList;
    Core::kqStringRefList* _nameList;
    Core::kqVectorValue _rawData; // 16-byte aligned bytes
    int32_t _rawOffset;
    static int32_t _maxUnitID;
    static kqShaderParametersAttr2List* _defaultParameters;

    // Appends a record {handle of the name on the current device, -1, 0, type}; its index.
    int32_t addParameter(const kqStringRef& name, int32_t type);
    int32_t findParameter(const kqStringRef& name) const;
    // Hands out size x count bytes (rounded up to 16) of _rawData; -1 when refused.
    int32_t allocateData(int32_t elementSize, int32_t count);
    static void setDefaultParameters(kqShaderParametersAttr2* attribute, int32_t unit);
    // Why the records cannot be applied (counts that differ, data outside _rawData), null when
    // they can.
    const char* checkRecords(int32_t* badRecord) const;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return _maxUnitID; }
    void userDeepCopy(const Core::kqObject* source) override;
    void finishRead() override;
};

KQ_DECLARE_OBJECT_LIST(kqShaderParametersAttr2List, kqShaderParametersAttr2)

} // namespace Vyx::Attrs
