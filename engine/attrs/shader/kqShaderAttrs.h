#pragma once
// Programmable shading as render attributes: vertex and pixel programs (source, compiled
// bytes or a platform shader buffer), their binds and variants, and the shader-specifier
// attribute. The pipeline-mode and register-count attributes are the state attributes'.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Attrs
{

using Core::kqStringRef;

class kqShaderAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqShaderAttr, kqVisualAttribute)
};

class kqPlatformShaderAttr : public kqShaderAttr
{
    KQ_DECLARE_CLASS(kqPlatformShaderAttr, kqShaderAttr)
public:
    Gfx::kqGfxShaderConstantList* _stateList;
    Gfx::kqShaderBuffer* _shaderBuffer;
    Core::kqHandle _shaderBufferHandle; // wins over _shaderBuffer when set
    int32_t _shaderHandle;

    // The vertex inputs of the program; null for the base and for pixel programs.
    virtual Gfx::kqVertexDataList* getInputList() { return nullptr; }
    // The buffer (from the handle when set), with one reference for the caller.
    Gfx::kqShaderBuffer* getShaderBuffer() const;
    void setShaderBuffer(Gfx::kqShaderBuffer* buffer);
    // true: the vertex-shader slot of the device; false: the pixel one.
    virtual bool isVertexProgram() const { return false; }

    void apply(Gfx::kqVisualContext* device) override;
    void setup(Gfx::kqVisualContext* device) override;
    void reset() override;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 1; }
};

class kqPlatformPixelShaderAttr : public kqPlatformShaderAttr
{
    KQ_DECLARE_CLASS(kqPlatformPixelShaderAttr, kqPlatformShaderAttr)
};

class kqPlatformVertexShaderAttr : public kqPlatformShaderAttr
{
    KQ_DECLARE_CLASS(kqPlatformVertexShaderAttr, kqPlatformShaderAttr)
public:
    Gfx::kqVertexDataList* _inputList;
    Gfx::kqVertexDataList* getInputList() override { return _inputList; }
    bool isVertexProgram() const override { return true; }
};

class kqPixelShaderAttr : public kqShaderAttr
{
    KQ_DECLARE_CLASS(kqPixelShaderAttr, kqShaderAttr)
public:
    int32_t _pixelShaderHandle;
    kqStringRef _textDefinition;
    kqStringRef _entryPoint;
    kqStringRef _profile;
    Gfx::kqTextureSamplerSourceList* _samplerList;
    Gfx::kqGfxShaderConstantList* _stateList;
    Gfx::kqGfxShaderDefineList* _defineList;
    Core::kqUnsignedCharList* _binaryDefinition;
    kqStringRef _name;

    // The device shader, made first while it is -1 (0 with neither a definition nor a text).
    int32_t createShader(Gfx::kqVisualContext* device);

    void apply(Gfx::kqVisualContext* device) override;
    void setup(Gfx::kqVisualContext* device) override { createShader(device); }
    void reset() override;
    void userRelease() override;
    void userReset(bool full) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
};

class kqVertexShaderAttr : public kqShaderAttr
{
    KQ_DECLARE_CLASS(kqVertexShaderAttr, kqShaderAttr)
public:
    Core::kqUnsignedCharList* _binaryDefinition;
    kqStringRef _textDefinition;
    kqStringRef _entryPoint;
    kqStringRef _profile;
    Core::kqUnsignedIntList* _dxDeclaration;
    int32_t _vertexShaderHandle;
    uint32_t _usageFlags;
    Gfx::kqGfxShaderConstantList* _stateList;
    Gfx::kqVertexDataList* _inputList;
    Gfx::kqGfxShaderDefineList* _defineList;
    kqStringRef _name;

    int32_t createShader(Gfx::kqVisualContext* device);

    void apply(Gfx::kqVisualContext* device) override;
    void setup(Gfx::kqVisualContext* device) override { createShader(device); }
    void reset() override;
    void userRelease() override;
    void userReset(bool full) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
};

KQ_DECLARE_OBJECT_LIST(kqShaderAttrList, kqShaderAttr)

// A vertex or pixel shader attribute released on a thread that does not hold the device
// cannot delete its device shader there: the handle waits, and is deleted by the next
// thread that holds that device and applies a shader attribute, or calls this. Answers how
// many waiting shaders of the device were deleted (0 when the calling thread does not hold it).
int32_t kqDeleteReleasedShaders(Gfx::kqVisualContext* device);
// How many device shaders wait for a thread that holds their device.
int32_t kqReleasedShaderCount();
KQ_DECLARE_OBJECT_LIST(kqPixelShaderAttrList, kqPixelShaderAttr)
KQ_DECLARE_OBJECT_LIST(kqVertexShaderAttrList, kqVertexShaderAttr)

// A variant: which of its programs the device draws with, chosen by constant values.
class kqPixelShaderVariantAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqPixelShaderVariantAttr, kqVisualAttribute)
public:
    Core::kqStringRefList* _shaderConstants;
    Core::kqIntList* _elementIndices;
    kqShaderAttrList* _pixelShaders;
    Gfx::kqShaderVariant* _variant; // built on first use

    void setup(Gfx::kqVisualContext* device) override;
    void apply(Gfx::kqVisualContext* device) override;
    void reset() override;
    void userRelease() override;
};

class kqVertexShaderVariantAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqVertexShaderVariantAttr, kqVisualAttribute)
public:
    Core::kqStringRefList* _shaderConstants;
    Core::kqIntList* _elementIndices;
    kqShaderAttrList* _vertexShaders;
    Gfx::kqShaderVariant* _variant;

    void setup(Gfx::kqVisualContext* device) override;
    void apply(Gfx::kqVisualContext* device) override;
    void reset() override;
    void userRelease() override;
};

class kqPixelShaderBindAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqPixelShaderBindAttr, kqVisualAttribute)
public:
    kqShaderAttr* _pixelShader;
    kqPixelShaderVariantAttr* _shaderVariant;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
};

class kqVertexShaderBindAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqVertexShaderBindAttr, kqVisualAttribute)
public:
    kqShaderAttr* _vertexShader;
    kqVertexShaderVariantAttr* _shaderVariant;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
};

// Data for its owner; every operation is the base one.
class kqRozirShaderSpecifierAttr : public kqAttr
{
    KQ_DECLARE_CLASS(kqRozirShaderSpecifierAttr, kqAttr)
public:
    bool _isVertexShader;
    int32_t _shader;
};

} // namespace Vyx::Attrs
