#pragma once
// The device operations of the scene graph's shader attributes and shader-constant value
// attributes, over small records of their own (the scene graph's attribute classes and
// the device's constant helper take them over when they are built): shader attributes make
// their device shader once and select it, value attributes write their named constant, and
// variant attributes build the variant that picks a shader by constant values.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Gfx::Shaders
{

enum KQ_CONSTANT_TYPE : uint32_t
{
    KQ_CONSTANT_TYPE_VECTOR = 3,
    KQ_CONSTANT_TYPE_BOOL = 257,
    KQ_CONSTANT_TYPE_FLOAT = 261,
};

// One named constant: its value in storage of its own and its link into the changed list.
struct kqShaderConstantRecord
{
    std::string _name;
    uint32_t _type = 0;
    uint32_t _count = 0;
    std::vector<uint8_t> _value; // the constant's own copy of its value
    kqShaderConstantRecord* _nextChanged = nullptr; // null: not on the changed list
    uint32_t _sequenceId = 0;
};

// The named constants and their changed list (the list ends in a marker record, so that a
// record's null link always means "not on the list").
class kqShaderConstantTable
{
public:
    kqShaderConstantTable() = default;
    kqShaderConstantTable(const kqShaderConstantTable&) = delete;
    kqShaderConstantTable& operator=(const kqShaderConstantTable&) = delete;

    int32_t registerConstant(const char* name);
    int32_t getConstantHandle(const char* name) const;
    kqShaderConstantRecord* record(int32_t handle);
    // Links the record at the head unless it is on the list already.
    void markChanged(kqShaderConstantRecord& record);
    bool isChanged(const kqShaderConstantRecord& record) const { return record._nextChanged != nullptr; }
    // Takes every record off the changed list (what a delivery does once it uploaded them).
    void deliver();

    std::deque<kqShaderConstantRecord> _constants; // records stay where they are as it grows
    kqShaderConstantRecord _end;
    kqShaderConstantRecord* _dirtyConstants = &_end;
    uint32_t _dirtySequenceId = 0;
};

// What selects a shader in a variant: a shader attribute's device handle.
class kqShaderAttr
{
public:
    virtual ~kqShaderAttr() = default;
    virtual void setup(kqShaderDevice* device) { (void)device; }
    // The handle a variant records for this attribute (-1: none).
    virtual int32_t variantHandle(bool vertex) const
    {
        (void)vertex;
        return -1;
    }
};

// A shader attribute that only names a device shader already made.
class kqVertexShaderAttr : public kqShaderAttr
{
public:
    int32_t variantHandle(bool vertex) const override { return vertex ? _vertexShaderHandle : -1; }
    int32_t _vertexShaderHandle = -1;
};
class kqPixelShaderAttr : public kqShaderAttr
{
public:
    int32_t variantHandle(bool vertex) const override { return vertex ? -1 : _pixelShaderHandle; }
    int32_t _pixelShaderHandle = -1;
};

// Shader buffers by handle (the object-handle table of the scene graph's files).
using kqShaderBufferLookup = std::shared_ptr<kqShaderBuffer> (*)(int32_t handle);
void kqSetShaderBufferLookup(kqShaderBufferLookup lookup);

class kqPlatformShaderAttr : public kqShaderAttr
{
public:
    void setup(kqShaderDevice* device) override;
    int32_t variantHandle(bool vertex) const override
    {
        (void)vertex;
        return _shaderHandle;
    }

    kqShaderStateList _stateList;
    std::shared_ptr<kqShaderBuffer> _shaderBuffer;
    int32_t _shaderBufferHandle = -1;
    int32_t _shaderHandle = -1;

protected:
    virtual const kqShaderInputList* inputList() const { return nullptr; }
};

class kqPlatformVertexShaderAttr : public kqPlatformShaderAttr
{
public:
    void apply(kqShaderDevice* device);
    kqShaderInputList _inputList;

protected:
    const kqShaderInputList* inputList() const override { return &_inputList; }
};

class kqPlatformPixelShaderAttr : public kqPlatformShaderAttr
{
public:
    void apply(kqShaderDevice* device);
};

// The value attributes: each writes its named constant.
class kqShaderConstantData
{
public:
    std::string _name;
    bool _enabled = true;
    int32_t _handle = -1;

protected:
    kqShaderConstantRecord* resolve(kqShaderConstantTable& constants);
};

class kqShaderConstantFloatList : public kqShaderConstantData
{
public:
    void apply(kqShaderConstantTable& constants);
    std::vector<float> _data;
};

class kqShaderConstantVectorList : public kqShaderConstantData
{
public:
    void apply(kqShaderConstantTable& constants);
    std::vector<float> _data; // four floats per vector
};

class kqShaderConstantBool : public kqShaderConstantData
{
public:
    void apply(kqShaderConstantTable& constants);
    int32_t _data = 0;
};

// Builds a variant from constant names, one element index each, and one shader attribute
// per combination.
class kqShaderVariantAttr
{
public:
    explicit kqShaderVariantAttr(bool vertex) : _vertex(vertex) {}
    void setup(kqShaderDevice* device);

    std::vector<std::string> _shaderConstants;
    std::vector<int32_t> _elementIndices;
    std::vector<std::shared_ptr<kqShaderAttr>> _shaders;
    std::shared_ptr<kqShaderVariant> _variant;

private:
    bool _vertex;
};

class kqVertexShaderVariantAttr : public kqShaderVariantAttr
{
public:
    kqVertexShaderVariantAttr() : kqShaderVariantAttr(true) {}
};
class kqPixelShaderVariantAttr : public kqShaderVariantAttr
{
public:
    kqPixelShaderVariantAttr() : kqShaderVariantAttr(false) {}
};

} // namespace Vyx::Gfx::Shaders
