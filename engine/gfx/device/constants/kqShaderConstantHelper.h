#pragma once
// Named shader constants: every render state and every value a shader program reads is a
// kqVCConstant of the device's kqShaderConstantHelper (declared in kqGfxDeviceClasses.h).
//
// - getConstantHandle (name) answers the record's handle (its pool index), making a record
//   without value or type when there is none; findConstantHandle answers -1 instead.
// - registerConstant<T> (name, value) and setConstant<T> (handle, value) give a value: the
//   first one takes storage from the pool of T's type; later ones compare bitwise (0.0 and
//   -0.0 differ) and, on a change, put the record on the changed list with a fresh sequence
//   number. A value of another type than the record's is refused (reported once per record):
//   the storage is sized for the record's type.
// - bindConstant points a record at storage the caller keeps (arrays of the device).
// - setVertexShaderStateList / setPixelShaderStateList attach the bindings (uniforms) of the
//   current program; a binding that has not seen the constant's latest value re-queues it.
// - updateShaderConstants (device) delivers the changed constants to the bindings of the
//   current lists; kqOglShaderConstantHelper uploads them through the device's uploadUniform.
#include "engine/gfx/device/kqGfxDeviceClasses.h"

#include <cstring>
#include <type_traits>

namespace Vyx::Gfx
{

// Value type codes of kqVCConstant::_type. Bit 8 marks a one-word value.
enum : uint32_t
{
    KQ_VC_TYPE_NONE = 0,
    KQ_VC_TYPE_VEC4I = 2,
    KQ_VC_TYPE_VEC4F = 3,
    KQ_VC_TYPE_MATRIX = 4,
    KQ_VC_TYPE_BOOL = 0x101,
    KQ_VC_TYPE_FLOAT = 0x105,
    KQ_VC_TYPE_INT = 0x106,
    KQ_VC_TYPE_WORD_BIT = 0x100,
};
inline constexpr uint32_t kqVCExternal = 0x80000000u;
inline constexpr uint32_t kqVCCountMask = 0x7fffffffu;

// Bytes of one element of a type code (0 for none or an unknown code).
constexpr uint32_t kqVCElementBytes(uint32_t type)
{
    return (type & KQ_VC_TYPE_WORD_BIT) ? 4u
           : type == KQ_VC_TYPE_VEC4I || type == KQ_VC_TYPE_VEC4F ? 16u
           : type == KQ_VC_TYPE_MATRIX                             ? 64u
                                                                   : 0u;
}
// Bytes the record's storage holds.
inline uint64_t kqVCStorageBytes(const kqVCConstant& c)
{
    return c._value ? uint64_t(c._count & kqVCCountMask) * kqVCElementBytes(c._type) : 0;
}

template <class T> struct kqVCTypeOf;
template <> struct kqVCTypeOf<bool> { static constexpr uint32_t value = KQ_VC_TYPE_BOOL; };
template <> struct kqVCTypeOf<int32_t> { static constexpr uint32_t value = KQ_VC_TYPE_INT; };
template <> struct kqVCTypeOf<uint32_t> { static constexpr uint32_t value = KQ_VC_TYPE_INT; };
template <> struct kqVCTypeOf<float> { static constexpr uint32_t value = KQ_VC_TYPE_FLOAT; };
template <> struct kqVCTypeOf<Math::kqVec4i> { static constexpr uint32_t value = KQ_VC_TYPE_VEC4I; };
template <> struct kqVCTypeOf<Math::kqVec4f> { static constexpr uint32_t value = KQ_VC_TYPE_VEC4F; };
template <> struct kqVCTypeOf<Math::kqMatrix44f> { static constexpr uint32_t value = KQ_VC_TYPE_MATRIX; };

// The end of the changed list: the last record links here, so that a record is on the list
// exactly when its link is not null.
kqVCConstant* kqVCChangedEnd();

// Finds a reflected state object of a shader handle (ES 1.1 fixed function). Without one
// (or when it answers null) the bindings go to the fixed-function object of the device's
// shader record of that handle, and without that to uniforms.
using kqStateObjectLookup = kqOglShader* (*)(kqBaseVisualContext* device, int32_t shaderHandle);
void kqSetStateObjectLookup(kqStateObjectLookup lookup);

// Uploads count elements of a uniform of a GL type from data through glUniform*: MAT2 and
// MAT3 are repacked on the stack from 4x4 source matrices (at most kqMaxRepackedMatrices;
// more is clamped and reported once); a type without a call does nothing.
inline constexpr uint32_t kqMaxRepackedMatrices = 256;
void kqUploadUniform(uint32_t glType, int32_t location, int32_t count, const void* data);

namespace Constants
{
// The storage of a fresh value of one of the pools; null (reported) when the pool is spent.
void* takeStorage(kqShaderConstantHelper& helper, uint32_t type);
// Reports a refusal once per record and reason.
void reportOnce(kqVCConstant& c, uint32_t reason, const char* format, ...) KQ_PRINTF_FORMAT(3, 4);
enum : uint32_t
{
    kReportedType = 1,
    kReportedStorage = 2,
    kReportedOffset = 4,
    kReportedCount = 8,
};

// The one-word image of a value (bool as 0 or 1).
template <class T> uint32_t asWord(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1u : 0u;
    else
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }
}
} // namespace Constants

inline void kqShaderConstantHelper::markChanged(kqVCConstant* c)
{
    if (c->_nextChanged)
        return;
    c->_sequenceId = ++_dirtySequenceId;
    c->_nextChanged = _dirtyConstants ? dirtyHead() : kqVCChangedEnd();
    _dirtyConstants = c;
}

template <class T> bool kqShaderConstantHelper::setConstantValue(kqVCConstant* c, const T& value)
{
    constexpr uint32_t type = kqVCTypeOf<T>::value;
    constexpr uint32_t bytes = kqVCElementBytes(type);
    if (!c)
        return false;
    if (!c->_value)
    {
        void* storage = Constants::takeStorage(*this, type);
        if (!storage)
            return false;
        c->_value = storage;
        c->_count = 1;
        c->_type = type;
        markChanged(c);
    }
    else if (c->_type != type)
    {
        Constants::reportOnce(*c, Constants::kReportedType,
                              "Shader constant \"%s\" holds type %u; a value of type %u is refused.",
                              c->_name.c_str() ? c->_name.c_str() : "", c->_type, type);
        return false;
    }
    if constexpr (bytes == 4)
    {
        uint32_t word = Constants::asWord(value);
        if (*static_cast<uint32_t*>(c->_value) == word)
            return false;
        *static_cast<uint32_t*>(c->_value) = word;
    }
    else
    {
        if (std::memcmp(c->_value, &value, bytes) == 0)
            return false;
        std::memcpy(c->_value, &value, bytes);
    }
    markChanged(c);
    return true;
}

template <class T> void kqShaderConstantHelper::setConstant(int32_t handle, const T& value)
{
    if (handle == -1)
        return;
    setConstantValue(getConstant(handle), value);
}

template <class T> kqVCConstant* kqShaderConstantHelper::registerConstant(const kqStringRef& name, const T& value)
{
    kqVCConstant* c = getConstant(getConstantHandle(name));
    setConstantValue(c, value);
    return c;
}

} // namespace Vyx::Gfx
