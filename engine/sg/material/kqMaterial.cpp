/*
 * Turns material objects into the attributes a traversal draws with. The custom material keeps its
 * render states as attributes in one list: a getter reads the attribute or a default, a setter
 * adds, changes or removes it and marks the material dirty, and reflected properties go through
 * the same pairs. The effect material fills attribute lists from its own reflected fields, matched
 * by name to an effect's parameters and samplers. When the traversal reaches a material node, a
 * dirty material is refreshed first, then its attributes are pushed around each drawing of the
 * node's children. A locked table beside the objects remembers the file each material was read
 * from, for use in texture lookups.
 */
#include "engine/sg/material/kqMaterial.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/files/kqPathRules.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

using namespace Attrs;
using Core::kqMetaField;
using Core::kqMetaObject;

namespace
{
// Values the material shows when its list has no attribute of the class.
constexpr Gfx::KQ_GFX_ALPHA_FUNCTION kAlphaFunction = Gfx::KQ_GFX_COMPARE_GEQUAL;
// Getters fall back on these constants and setters drop an attribute that equals them. Both sides
// must use the same values, or a removed attribute would read back as something else.
constexpr Gfx::KQ_GFX_BLENDING_FUNCTION kBlendSource = Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
constexpr Gfx::KQ_GFX_BLENDING_FUNCTION kBlendDestination = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA;
constexpr Gfx::KQ_GFX_CULL_FACE_MODE kCullMode = Gfx::KQ_GFX_CULL_FACE_MODE_BACK;
// Biases this close to zero are no bias.
constexpr float kDepthBiasZero = 5e-7f;
} // namespace

// ---- custom material

Attrs::kqAttr* kqCustomMaterial::findAttr(kqMetaObject* attrClass) const
{
    // Compares the class itself, so an attribute of a derived class is not found. Without a list
    // nothing is found, and the getters then show their defaults.
    if (!_renderState || !attrClass)
        return nullptr;
    for (kqAttr* a : *_renderState)
        if (a && a->getMeta() == attrClass)
            return a;
    return nullptr;
}

// Returns the existing attribute or appends a new one. The pointer is borrowed from the list and
// ends with its entry. Null means there is no list, no class, or the attribute could not be made
// or added, so each setter tests it.
Attrs::kqAttr* kqCustomMaterial::getOrCreateAttr(kqMetaObject* attrClass)
{
    if (kqAttr* a = findAttr(attrClass))
        return a;
    if (!_renderState || !attrClass)
        return nullptr;
    kqAttr* made = kqAs<kqAttr>(kqMetaObject::createInstance(attrClass, getMemoryPool()));
    if (!made)
        return nullptr;
    const bool added = _renderState->append(made) == Core::kSuccess;
    made->release(); // the list holds it
    if (!added)
        return nullptr;
    // Only creation marks the material here; a caller that changes an attribute already present
    // must set the flag itself.
    _dirty = true;
    return made;
}

void kqCustomMaterial::removeAttr(kqMetaObject* attrClass)
{
    if (!_renderState || !attrClass)
        return;
    // Removes the first attribute of the exact class and stops. If there is none, the material is
    // not marked dirty, so setting a default twice causes no extra refresh.
    for (int32_t i = 0; i < _renderState->getCount(); ++i)
        if ((*_renderState)[i] && (*_renderState)[i]->getMeta() == attrClass)
        {
            _renderState->remove(i);
            _dirty = true;
            return;
        }
}

Gfx::KQ_GFX_ALPHA_FUNCTION kqCustomMaterial::getAlphaFunction() const
{
    const auto* a = find<kqAlphaFunctionAttr>();
    return a ? a->_func : kAlphaFunction;
}

void kqCustomMaterial::setAlphaFunction(Gfx::KQ_GFX_ALPHA_FUNCTION value)
{
    // The default is stored as the absence of the attribute, which keeps the list down to states
    // that differ.
    if (value == kAlphaFunction)
        return removeAttr(kqAlphaFunctionAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqAlphaFunctionAttr>())
        a->_func = value, _dirty = true;
}

bool kqCustomMaterial::getAlphaTestState() const
{
    const auto* a = find<kqAlphaStateAttr>();
    return a ? a->_enabled : false;
}

void kqCustomMaterial::setAlphaTestState(bool value)
{
    // Off is the default, so the attribute exists only while the test is on.
    if (!value)
        return removeAttr(kqAlphaStateAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqAlphaStateAttr>())
        a->_enabled = true, _dirty = true;
}

Gfx::KQ_GFX_BLENDING_FUNCTION kqCustomMaterial::getBlendingSource() const
{
    const auto* a = find<kqBlendFunctionAttr>();
    return a ? a->_src : kBlendSource;
}

Gfx::KQ_GFX_BLENDING_FUNCTION kqCustomMaterial::getBlendingDestination() const
{
    const auto* a = find<kqBlendFunctionAttr>();
    return a ? a->_dst : kBlendDestination;
}

namespace
{
// The blend function with both values, made at the material's defaults when missing.
kqBlendFunctionAttr* blendFunction(kqCustomMaterial* m, bool* made)
{
    *made = !m->findAttr(kqBlendFunctionAttr::getClassMetaSafe());
    // The presence test has to come before this call, because afterwards the attribute is there
    // either way.
    auto* a = static_cast<kqBlendFunctionAttr*>(m->getOrCreateAttr(kqBlendFunctionAttr::getClassMetaSafe()));
    // One attribute carries both factors. A fresh one gets both defaults, so that setting the
    // source leaves the destination reading as it did before.
    if (a && *made)
        a->_src = kBlendSource, a->_dst = kBlendDestination;
    return a;
}

// Culling mode and on/off state share one attribute, so a new one starts as the default mode,
// switched off, and the setter then changes just its own half.
kqCullFaceAttr* cullFace(kqCustomMaterial* m)
{
    const bool made = !m->findAttr(kqCullFaceAttr::getClassMetaSafe());
    auto* a = static_cast<kqCullFaceAttr*>(m->getOrCreateAttr(kqCullFaceAttr::getClassMetaSafe()));
    if (a && made)
        a->_mode = kCullMode, a->_enabled = false;
    return a;
}
} // namespace

void kqCustomMaterial::setBlendingSource(Gfx::KQ_GFX_BLENDING_FUNCTION value)
{
    bool made = false;
    kqBlendFunctionAttr* a = blendFunction(this, &made);
    if (!a)
        return;
    a->_src = value;
    _dirty = true;
    // The attribute goes only when both halves are back at their defaults. With a changed
    // destination, setting the source to its default keeps it; resetting the destination
    // afterwards removes it.
    if (a->_src == kBlendSource && a->_dst == kBlendDestination)
        removeAttr(kqBlendFunctionAttr::getClassMetaSafe());
}

void kqCustomMaterial::setBlendingDestination(Gfx::KQ_GFX_BLENDING_FUNCTION value)
{
    bool made = false;
    kqBlendFunctionAttr* a = blendFunction(this, &made);
    if (!a)
        return;
    a->_dst = value;
    _dirty = true;
    // Same rule as for the source, so the order in which the two factors are reset makes no
    // difference.
    if (a->_src == kBlendSource && a->_dst == kBlendDestination)
        removeAttr(kqBlendFunctionAttr::getClassMetaSafe());
}

bool kqCustomMaterial::getBlendingState() const
{
    const auto* a = find<kqBlendStateAttr>();
    return a ? a->_enabled : false;
}

void kqCustomMaterial::setBlendingState(bool value)
{
    if (!value)
        return removeAttr(kqBlendStateAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqBlendStateAttr>())
        a->_enabled = true, _dirty = true;
}

Gfx::KQ_GFX_CULL_FACE_MODE kqCustomMaterial::getCullFaceMode() const
{
    const auto* a = find<kqCullFaceAttr>();
    return a ? a->_mode : kCullMode;
}

void kqCustomMaterial::setCullFaceMode(Gfx::KQ_GFX_CULL_FACE_MODE value)
{
    kqCullFaceAttr* a = cullFace(this);
    if (!a)
        return;
    a->_mode = value;
    _dirty = true;
    // Setting the default mode while culling is on keeps the attribute, since removing it would
    // switch culling off.
    if (a->_mode == kCullMode && !a->_enabled)
        removeAttr(kqCullFaceAttr::getClassMetaSafe());
}

bool kqCustomMaterial::getCullFaceState() const
{
    const auto* a = find<kqCullFaceAttr>();
    return a ? a->_enabled : false;
}

void kqCustomMaterial::setCullFaceState(bool value)
{
    kqCullFaceAttr* a = cullFace(this);
    if (!a)
        return;
    a->_enabled = value;
    _dirty = true;
    // Switching culling off keeps a mode other than the default, so switching it on again brings
    // that mode back.
    if (a->_mode == kCullMode && !a->_enabled)
        removeAttr(kqCullFaceAttr::getClassMetaSafe());
}

float kqCustomMaterial::getDepthBias() const
{
    const auto* a = find<kqDecalAttr>();
    return a ? a->_decalOffset : 0.0f;
}

void kqCustomMaterial::setDepthBias(float value)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // counts as no bias. A value of 1e-7 removes the attribute, while 1e-6 or -1e-6 is stored.
    if (!(std::fabs(value) > kDepthBiasZero))
        return removeAttr(kqDecalAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqDecalAttr>())
        a->_decalOffset = value, _dirty = true;
}

bool kqCustomMaterial::getDepthTestState() const
{
    const auto* a = find<kqDepthStateAttr>();
    return a ? a->_enabled : true;
}

void kqCustomMaterial::setDepthTestState(bool value)
{
    // Depth testing is on by default, so here it is the true value that removes the attribute and
    // false that creates it.
    if (value)
        return removeAttr(kqDepthStateAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqDepthStateAttr>())
        a->_enabled = false, _dirty = true;
}

bool kqCustomMaterial::getDepthWriteState() const
{
    const auto* a = find<kqDepthWriteStateAttr>();
    return a ? a->_enabled : true;
}

void kqCustomMaterial::setDepthWriteState(bool value)
{
    // As with the depth test, the attribute exists only to switch writing off.
    if (value)
        return removeAttr(kqDepthWriteStateAttr::getClassMetaSafe());
    if (auto* a = getOrCreate<kqDepthWriteStateAttr>())
        a->_enabled = false, _dirty = true;
}

// The property callbacks: the value through a pointer (32-bit enumeration, one byte for a
// bool whose lowest bit counts, 32-bit float).
namespace
{
// The cast is not checked: these callbacks must be given a custom material, which holds as long as
// they are registered on that class alone.
kqCustomMaterial* self(Core::kqObject* o)
{
    return static_cast<kqCustomMaterial*>(o);
}
// Makes the getter and setter pair for an enumeration. The value travels as a 32-bit integer, and
// copying its four bytes asks nothing of the pointer's alignment.
#define KQ_MATERIAL_ENUM_PROPERTY(Name, Type)                                                                \
    void propGet##Name(Core::kqObject* o, void* v)                                                               \
    {                                                                                                        \
        const int32_t value = self(o)->get##Name();                                                          \
        std::memcpy(v, &value, 4);                                                                           \
    }                                                                                                        \
    void propSet##Name(Core::kqObject* o, void* v)                                                               \
    {                                                                                                        \
        int32_t value;                                                                                       \
        std::memcpy(&value, v, 4);                                                                           \
        self(o)->set##Name(Type(value));                                                                     \
    }
// Makes the pair for a bool held in one byte. The getter writes 0 or 1, and the setter looks at
// the lowest bit only: 3 sets true, 2 sets false.
#define KQ_MATERIAL_BOOL_PROPERTY(Name)                                                                      \
    void propGet##Name(Core::kqObject* o, void* v)                                                               \
    {                                                                                                        \
        *static_cast<uint8_t*>(v) = self(o)->get##Name() ? 1 : 0;                                            \
    }                                                                                                        \
    void propSet##Name(Core::kqObject* o, void* v)                                                               \
    {                                                                                                        \
        self(o)->set##Name((*static_cast<const uint8_t*>(v) & 1) != 0);                                      \
    }
KQ_MATERIAL_ENUM_PROPERTY(AlphaFunction, Gfx::KQ_GFX_ALPHA_FUNCTION)
KQ_MATERIAL_BOOL_PROPERTY(AlphaTestState)
KQ_MATERIAL_ENUM_PROPERTY(BlendingSource, Gfx::KQ_GFX_BLENDING_FUNCTION)
KQ_MATERIAL_ENUM_PROPERTY(BlendingDestination, Gfx::KQ_GFX_BLENDING_FUNCTION)
KQ_MATERIAL_BOOL_PROPERTY(BlendingState)
KQ_MATERIAL_ENUM_PROPERTY(CullFaceMode, Gfx::KQ_GFX_CULL_FACE_MODE)
KQ_MATERIAL_BOOL_PROPERTY(CullFaceState)
KQ_MATERIAL_BOOL_PROPERTY(DepthTestState)
KQ_MATERIAL_BOOL_PROPERTY(DepthWriteState)
#undef KQ_MATERIAL_ENUM_PROPERTY
#undef KQ_MATERIAL_BOOL_PROPERTY
void propGetDepthBias(Core::kqObject* o, void* v)
{
    // The bias is the one float among these states, so its pair is written out instead of coming
    // from a macro.
    const float value = self(o)->getDepthBias();
    std::memcpy(v, &value, 4);
}
void propSetDepthBias(Core::kqObject* o, void* v)
{
    float value;
    std::memcpy(&value, v, 4);
    self(o)->setDepthBias(value);
}
} // namespace

KQ_IMPLEMENT_ABSTRACT_CLASS(kqCustomMaterial)
KQ_FIELDS(kqCustomMaterial)
{
    using Core::kqBoolMetaField;
    using Core::kqFloatMetaField;
    using Core::kqIntMetaField;
    // Each row gives a render state a field name without storage of its own. Reading or writing it
    // by reflection goes through the normal getter or setter, so the rules on defaults and the
    // dirty flag hold there too.
    KQ_PROPERTY("_alphaFunction", kqIntMetaField, &propGetAlphaFunction, &propSetAlphaFunction);
    KQ_PROPERTY("_alphaTestState", kqBoolMetaField, &propGetAlphaTestState, &propSetAlphaTestState);
    KQ_PROPERTY("_blendingSource", kqIntMetaField, &propGetBlendingSource, &propSetBlendingSource);
    KQ_PROPERTY("_blendingDestination", kqIntMetaField, &propGetBlendingDestination, &propSetBlendingDestination);
    KQ_PROPERTY("_blendingState", kqBoolMetaField, &propGetBlendingState, &propSetBlendingState);
    KQ_PROPERTY("_cullFaceMode", kqIntMetaField, &propGetCullFaceMode, &propSetCullFaceMode);
    KQ_PROPERTY("_cullFaceState", kqBoolMetaField, &propGetCullFaceState, &propSetCullFaceState);
    KQ_PROPERTY("_depthBias", kqFloatMetaField, &propGetDepthBias, &propSetDepthBias);
    KQ_PROPERTY("_depthTestState", kqBoolMetaField, &propGetDepthTestState, &propSetDepthTestState);
    KQ_PROPERTY("_depthWriteState", kqBoolMetaField, &propGetDepthWriteState, &propSetDepthWriteState);
    // Starting dirty makes the first material node that meets a new material refresh it before
    // drawing.
    KQ_FIELD(_dirty).setDefault(true);
    KQ_OWNED(_renderState).persistent(false);
}

KQ_OBJECT_LIST_ROWS(kqCustomMaterialList, kqCustomMaterial)

// ---- FX material

KQ_IMPLEMENT_CLASS(kqFxMaterial)
KQ_FIELDS(kqFxMaterial)
{
    KQ_FIELD(_fxFilename).setDefault("");
    KQ_OWNED(_techniqueInstance);
}

namespace
{
// The file each material read from a file came from. Never destroyed: a material may be let
// go after the statics at exit.
struct ReadFrom
{
    // Guards the map below; each access in this file takes it first.
    std::mutex lock;
    std::unordered_map<const kqFxMaterial*, std::string> files;
};
ReadFrom& readFrom()
{
    // Made at first use, which the language guarantees happens once even when several threads
    // arrive together.
    static ReadFrom* const table = new ReadFrom;
    return *table;
}
void setReadFrom(const kqFxMaterial* material, const std::string* file)
{
    ReadFrom& t = readFrom();
    std::lock_guard<std::mutex> guard(t.lock);
    // A null or empty name erases the entry, so the table holds only materials that have a file.
    if (file && !file->empty())
        t.files[material] = *file;
    else
        t.files.erase(material);
}
} // namespace

// Returns a copy made under the lock, which stays valid after another thread changes or erases the
// entry. It is empty for a material that was not read from a file.
std::string kqFxMaterial::getReadFrom() const
{
    ReadFrom& t = readFrom();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find(this);
    return it == t.files.end() ? std::string() : it->second;
}

void kqFxMaterial::userInstantiate(bool fromFile)
{
    // A new object at the address of one let go without its release: nothing of that one.
    setReadFrom(this, nullptr);
    kqCustomMaterial::userInstantiate(fromFile);
}

void kqFxMaterial::finishRead()
{
    kqCustomMaterial::finishRead();
    // The name is known only while a read is under way; outside one the entry stays as it is.
    if (const char* file = Core::kqObjectDirectory::getFileBeingRead())
    {
        const std::string name(file);
        setReadFrom(this, &name);
    }
}

void kqFxMaterial::userRelease()
{
    // The table is keyed by address and does not keep the material alive, so the entry has to go
    // when the material does.
    setReadFrom(this, nullptr);
    kqCustomMaterial::userRelease();
}

void kqFxMaterial::userReset(bool full)
{
    // Back at its defaults, the material holds nothing of its file (a read after the reset
    // names its own when it finishes).
    setReadFrom(this, nullptr);
    kqCustomMaterial::userReset(full);
}

void kqFxMaterial::userShallowCopy(const Core::kqObject* from)
{
    kqCustomMaterial::userShallowCopy(from);
    // The lock is taken and given back inside getReadFrom before setReadFrom takes it again;
    // holding it across both would deadlock. A source without a file clears this material's entry
    // as well.
    const std::string file = static_cast<const kqFxMaterial*>(from)->getReadFrom();
    setReadFrom(this, &file);
}

void kqFxMaterial::userDeepCopy(const Core::kqObject* from)
{
    kqCustomMaterial::userDeepCopy(from);
    // A deep copy keeps the source's file too, so its relative texture names are looked up in the
    // same folder.
    const std::string file = static_cast<const kqFxMaterial*>(from)->getReadFrom();
    setReadFrom(this, &file);
}

// The cases follow the numbers of PARAMETER_TYPE. The unknown type, 65536, falls to the default
// and gives null, which makes the caller skip the parameter.
kqMetaObject* kqFxMaterial::getShaderConstantClass(int32_t type)
{
    switch (type)
    {
    case 0: return kqShaderConstantMatrix::getClassMetaSafe();
    case 1: return kqShaderConstantVector::getClassMetaSafe();
    case 2: return kqShaderConstantInt::getClassMetaSafe();
    case 3: return kqShaderConstantBool::getClassMetaSafe();
    case 4: return kqShaderConstantBoolList::getClassMetaSafe();
    case 5: return kqShaderConstantInteger::getClassMetaSafe();
    case 6: return kqShaderConstantMatrixList::getClassMetaSafe();
    case 7: return kqShaderConstantVectorList::getClassMetaSafe();
    case 8: return kqShaderConstantIntList::getClassMetaSafe();
    case 9: return kqShaderConstantVec4iList::getClassMetaSafe();
    case 10: return kqShaderConstantFloat::getClassMetaSafe();
    case 11: return kqShaderConstantFloatList::getClassMetaSafe();
    default: return nullptr;
    }
}

namespace
{
// A field's value as its kind sees it: a property (the custom material's render states) has no
// storage, so its getter fills buffer (a value of at most 64 bytes) and its inner kind stands for it.
struct FieldValue
{
    kqMetaField* kind = nullptr;
    const void* address = nullptr; // null for a property holding a text
    alignas(16) unsigned char buffer[64] = {};
};
// Finds the kind and address of a field's value for three cases: a property, a class-wide value
// and an ordinary member. False means nothing could be read. True with a null address means a text
// property, of which only the kind is known.
bool readField(Core::kqObject* object, kqMetaField* field, FieldValue& out)
{
    // A property comes first, because its value exists only after its getter has been called on
    // the object.
    if (auto* property = kqAs<Core::kqPropertyFieldMetaField>(field))
    {
        kqMetaField* inner = property->_innerMetaField;
        if (!inner || !property->_getCallbackFunction)
            return false;
        out.kind = inner;
        // A text behind the getter would be copied into raw bytes, its reference never given
        // back: only its kind is taken (its text comes from the field's own text form).
        if (inner->isOfType(Core::kqStringMetaField::getClassMetaSafe()))
            return true;
        // The getter writes the whole value: a value larger than the buffer is not read.
        if (inner->_size > sizeof(out.buffer))
            return false;
        property->_getCallbackFunction(object, out.buffer);
        // The address points into the caller's own FieldValue, so the value lasts only as long as
        // that object and must not be used through a copy of it.
        out.address = out.buffer;
        return true;
    }
    // A class-wide value: its storage's kind, at the class's address.
    if (auto* shared = kqAs<Core::kqStaticMetaField>(field))
    {
        if (!shared->_storageMetaField || !shared->_staticPointer)
            return false;
        out.kind = shared->_storageMetaField;
        out.address = shared->_staticPointer;
        return true;
    }
    // An ordinary member is read in place, so a later change to the object shows through this
    // address.
    out.kind = field;
    out.address = field->address(object);
    return true;
}
bool isBoolKind(const kqMetaField* kind)
{
    return kind->isOfType(Core::kqBoolMetaField::getClassMetaSafe());
}
// References (objects, lists, raw blocks, handles) and code pointers: their value is an
// address or an object, nothing a shader's source can take. Strings are text.
bool isReferenceKind(const kqMetaField* kind)
{
    // Strings are ruled out before the reference test below, so that they still count as text
    // whatever class their kind derives from.
    if (kind->isOfType(Core::kqStringMetaField::getClassMetaSafe()))
        return false;
    return kind->isOfType(Core::kqRefMetaField::getClassMetaSafe()) ||
           kind->isOfType(Core::kqVirtualCFuncMetaField::getClassMetaSafe());
}
// Plain structures are bytes without a text form (theirs is the field's own name).
bool isStructureKind(const kqMetaField* kind)
{
    return kind->isOfType(Core::kqStructMetaField::getClassMetaSafe());
}
} // namespace

// Copies the material's field named by the parameter's shader name into the constant. It fails,
// leaving the constant as it was, when the field is missing, unreadable or of another kind;
// bindParameters then drops the constant.
Core::kqResult kqFxMaterial::setParameterValue(kqShaderConstantData* constant, kqEffectParameter* parameter)
{
    if (!constant || !parameter || !parameter->_shaderName.c_str())
        return Core::kFailure;
    // Looks in the actual class of the object, so fields added by a derived material are found
    // too.
    kqMetaField* field = getMeta()->getField(parameter->_shaderName.c_str());
    FieldValue own;
    if (!field || !readField(this, field, own) || !own.address)
        return Core::kFailure;
    if (isBoolKind(own.kind) && constant->isOfType(kqShaderConstantBool::getClassMetaSafe()))
    {
        // Any byte other than 0 becomes 1, so the constant holds one of two values.
        static_cast<kqShaderConstantBool*>(constant)->_data = *static_cast<const uint8_t*>(own.address) != 0 ? 1 : 0;
        return Core::kSuccess;
    }
    kqMetaField* data = constant->getMeta()->getField("_data");
    // The two field kinds must be the same class, since the value is handed over by raw address. A
    // float field cannot fill an integer constant, for example.
    if (!data || data->getMeta() != own.kind->getMeta())
        return Core::kFailure;
    // Both are references: the parameter (from a file) may name a field holding an object of
    // another class, which the constant would hand the device as its list.
    if (auto* ref = kqAs<Core::kqObjectRefMetaField>(data))
    {
        const Core::kqObject* value = *static_cast<Core::kqObject* const*>(own.address);
        // A null reference passes the test; an object must be of the class that the constant's
        // field declares.
        if (value && (!ref->_metaObject || !value->isOfType(ref->_metaObject)))
            return Core::kFailure;
    }
    data->setFieldValue(constant, own.address);
    return Core::kSuccess;
}

// Gathers the effect's parameters into one shader-parameters attribute and appends it to output. A
// parameter that handleParameter deals with is left out of the attribute, as are engine parameters
// and those whose type has no constant class.
void kqFxMaterial::bindParameters(kqAttrList* output)
{
    kqEffect* effect = _techniqueInstance ? _techniqueInstance->_effect : nullptr;
    if (!output || !effect || !effect->_parameterList)
        return;
    kqShaderParametersAttr* attr = kqShaderParametersAttr::instantiateFromPool(getMemoryPool());
    if (!attr)
        return;
    for (kqEffectParameter* p : *effect->_parameterList)
    {
        if (!p || handleParameter(p, output) == Core::kSuccess)
            continue;
        kqMetaObject* kind = getShaderConstantClass(p->_type);
        if (!kind || p->_isEngine || !attr->_dataList)
            continue;
        auto* constant = kqAs<kqShaderConstantData>(kqMetaObject::createInstance(kind, getMemoryPool()));
        if (!constant)
            continue;
        // The constant carries the engine name, while the value is looked up by the shader name.
        constant->setName(p->_engineName.c_str());
        if (setParameterValue(constant, p) == Core::kSuccess)
            attr->_dataList->append(constant);
        // Drops the creation reference in both cases: an appended constant lives on in the list,
        // and one without a value goes away.
        constant->release();
    }
    // An attribute without constants is not added, so an effect whose parameters were all handled
    // elsewhere leaves output as it was.
    if (attr->_dataList && attr->_dataList->getCount() > 0)
        output->append(attr);
    attr->release();
}

// Replaces each "Sampler", in any case, by "Texture" and keeps the rest: "BaseSampler" gives
// "BaseTexture" and "sampler2" gives "Texture2". A null name gives an empty string.
std::string kqFxMaterial::samplerToTextureName(const char* samplerName)
{
    std::string out;
    const char* s = samplerName ? samplerName : "";
    while (*s)
    {
        if (strncasecmp(s, "Sampler", 7) == 0)
        {
            out += "Texture";
            // Skips the seven letters just matched, so the search goes on behind them and several
            // occurrences are all replaced.
            s += 7;
        }
        else
            out += *s++;
    }
    return out;
}

// For each sampler of the pass, handleSampler has the first say. If it does not succeed, a string
// field of the material named after the sampler supplies a texture file to load.
void kqFxMaterial::bindSamplers(kqTechniquePass* pass, kqAttrList* output)
{
    if (!pass || !pass->_samplerList || !output)
        return;
    kqEffect* effect = _techniqueInstance ? _techniqueInstance->_effect : nullptr;
    for (kqTechniquePassSampler* ps : *pass->_samplerList)
    {
        if (!ps)
            continue;
        const char* name = ps->getNameOrNull() ? ps->getNameOrNull() : "";
        kqEffectSampler* sampler = nullptr;
        if (effect && effect->_samplerList)
            for (kqEffectSampler* s : *effect->_samplerList)
                if (s && s->_samplerName.c_str() && std::strcmp(s->_samplerName.c_str(), name) == 0)
                {
                    sampler = s;
                    break;
                }
        // The sampler is null when the effect declares none of that name, so an override of
        // handleSampler must expect that.
        if (handleSampler(sampler, ps, output) == Core::kSuccess)
            continue;
        const std::string fieldName = samplerToTextureName(name);
        kqMetaField* field = getMeta()->getField(fieldName.c_str());
        // The field itself must be a string field, because its address is read as a kqStringRef
        // just below.
        if (!field || !field->isOfType(Core::kqStringMetaField::getClassMetaSafe()))
            continue;
        const char* text = static_cast<const Core::kqStringRef*>(field->address(this))->c_str();
        // An unset or empty file name binds nothing and leaves the unit alone.
        if (text && *text)
            loadTexture(text, ps->_unitID, output);
    }
}

namespace
{
// The folder of a file as the object files take it (the text before the last separator); a
// file at the top of a device ("dev:name") has the device's top folder.
std::string folderOf(const char* file)
{
    const std::string path(file);
    // Either kind of slash ends the folder: "fx/water/a.fx" gives "fx/water".
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        return path.substr(0, slash);
    const size_t colon = path.find(':');
    // "dev:a.fx" gives "dev:", with its colon, and a bare "a.fx" gives an empty folder.
    return colon != std::string::npos ? path.substr(0, colon + 1) : std::string();
}
} // namespace

// Lists the files to try for a texture name, best first. With no referring file, "maps/wall.dds"
// gives maps/wall with .dds, .png and .tga, then textures:/wall with the same three. A name that
// is not a confined relative path gives an empty list.
std::vector<std::string> kqFxMaterial::textureCandidates(const char* fileName, const char* referringFile)
{
    std::vector<std::string> out;
    if (!fileName || !Core::kqIsConfinedRelativePath(fileName))
        return out;
    const bool inFile = referringFile && *referringFile;
    const std::string folder = inFile ? folderOf(referringFile) : std::string();
    const std::string name(fileName);
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // The dot has to come after the last slash: "v1.2/wall" has a dot in its folder but no
    // extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string own = hasExtension ? name.substr(dot) : std::string();
    // The slash position still fits the shortened stem, since an extension is cut only behind it.
    const std::string file = slash == std::string::npos ? stem : stem.substr(slash + 1);
    const std::string bases[] = {stem, "textures:/" + file};
    for (const std::string& base : bases)
        for (const std::string& extension : {own, std::string(".png"), std::string(".tga")})
        {
            // A name without an extension has nothing of its own to try, which leaves four
            // candidates instead of six.
            if (extension.empty())
                continue;
            const std::string candidate = base + extension;
            // The shared textures folder is used as it stands. Only the first base is relative, so
            // it alone is resolved against the referring file. The comparison is by address, so
            // bases must be walked by reference.
            if (!inFile || &base != &bases[0])
            {
                out.push_back(candidate);
                continue;
            }
            // Kept on the referring file's device and below its folder, as its dependencies are.
            char path[1024];
            // A candidate that cannot be placed within that folder, or in the buffer, is passed
            // over and the next one is tried.
            if (Core::kqDependencyPathWithin(referringFile, folder.c_str(), candidate.c_str(), path, sizeof(path)))
                out.push_back(path);
        }
    return out;
}

// Loads the first candidate that can be read and appends a texture binding and an enabled texture
// state for the unit. If no file loads, or one of the objects cannot be made, output stays
// unchanged.
void kqFxMaterial::loadTexture(const char* fileName, int32_t unit, kqAttrList* output)
{
    if (!output)
        return;
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(getMemoryPool());
    if (!image)
        return;
    bool read = false;
    const std::string file = getReadFrom();
    // One image object serves all attempts, and the loop stops at the first success.
    for (const std::string& path : textureCandidates(fileName, file.c_str()))
        if ((read = Gfx::kqLoadImageFile(path.c_str(), image, true) == Core::kSuccess))
            break;
    // The attributes are made only once an image has been read, so a failed search leaves all
    // three null.
    auto* bind = read ? kqTextureBindAttr2::instantiateFromPool(getMemoryPool()) : nullptr;
    auto* texture = read ? kqTextureAttr2::instantiateFromPool(getMemoryPool()) : nullptr;
    auto* state = read ? kqTextureStateAttr::instantiateFromPool(getMemoryPool()) : nullptr;
    if (bind && texture && state)
    {
        texture->setImage(image);
        bind->_texture = texture;
        // The plain pointer assignment takes no reference, so the binding's own is added by hand;
        // without it the release at the end would take the texture away from the binding.
        texture->addRef();
        bind->_unitID = unit;
        state->_enabled = true;
        state->_unitID = unit;
        output->append(bind);
        output->append(state);
    }
    // Gives up the creation references on success and failure alike, skipping what was never made.
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(bind), static_cast<Core::kqObject*>(texture),
                              static_cast<Core::kqObject*>(state), static_cast<Core::kqObject*>(image)})
        if (o)
            o->release();
}

kqVertexShaderBindAttr* kqFxMaterial::findVertexShaderBind(const kqTechniquePass* pass)
{
    // The first vertex shader binding in the pass counts, and any after it are ignored. A pass
    // without attributes gives null, as does a null pass.
    if (pass && pass->_attrs)
        for (kqAttr* a : *pass->_attrs)
            if (auto* b = kqAs<kqVertexShaderBindAttr>(a))
                return b;
    return nullptr;
}

kqPixelShaderBindAttr* kqFxMaterial::findPixelShaderBind(const kqTechniquePass* pass)
{
    // The same search for the pixel shader binding.
    if (pass && pass->_attrs)
        for (kqAttr* a : *pass->_attrs)
            if (auto* b = kqAs<kqPixelShaderBindAttr>(a))
                return b;
    return nullptr;
}

namespace
{
void addDefines(std::vector<Gfx::kqGfxShaderDefine*>& out, Gfx::kqGfxShaderDefineList* list)
{
    // Null lists and null entries are dropped here, so the loop that resolves the defines need not
    // test for them.
    if (list)
        for (Gfx::kqGfxShaderDefine* d : *list)
            if (d)
                out.push_back(d);
}
void addShaderDefines(std::vector<Gfx::kqGfxShaderDefine*>& out, kqShaderAttr* shader)
{
    // Vertex and pixel shaders each have a define list of their own. A null shader, or one of
    // another class, adds nothing.
    if (auto* v = kqAs<kqVertexShaderAttr>(shader))
        addDefines(out, v->_defineList);
    else if (auto* p = kqAs<kqPixelShaderAttr>(shader))
        addDefines(out, p->_defineList);
}
} // namespace

// Replaces each shader define whose value has the form "$field" by the text of that field of the
// material. With alpha testing on, "$_alphaTestState" becomes "1". The text is written into the
// effect's own defines, so each material that shares the effect sees it.
void kqFxMaterial::resolveDefines(Core::kqObject* material, kqEffect* effect)
{
    if (!material || !effect || !effect->_techniqueList)
        return;
    for (kqTechnique* t : *effect->_techniqueList)
    {
        if (!t || !t->_passList)
            continue;
        for (kqTechniquePass* pass : *t->_passList)
        {
            kqVertexShaderBindAttr* vb = findVertexShaderBind(pass);
            kqPixelShaderBindAttr* pb = findPixelShaderBind(pass);
            // Only passes that bind both a vertex and a pixel shader are worked on.
            if (!vb || !pb)
                continue;
            // Collects the defines of the bound shaders and of all their variants first, so that
            // one loop can treat them alike. The pointers are borrowed from the define lists.
            std::vector<Gfx::kqGfxShaderDefine*> defines;
            addShaderDefines(defines, vb->_vertexShader);
            addShaderDefines(defines, pb->_pixelShader);
            if (vb->_shaderVariant && vb->_shaderVariant->_vertexShaders)
                for (kqShaderAttr* s : *vb->_shaderVariant->_vertexShaders)
                    addShaderDefines(defines, s);
            if (pb->_shaderVariant && pb->_shaderVariant->_pixelShaders)
                for (kqShaderAttr* s : *pb->_shaderVariant->_pixelShaders)
                    addShaderDefines(defines, s);
            for (Gfx::kqGfxShaderDefine* d : defines)
            {
                const char* value = d->_value.c_str();
                // Plain values stay as written. A define reached a second time through another
                // list already holds its text and is normally passed over here.
                if (!value || value[0] != '$')
                    continue;
                kqMetaField* field = material->getMeta()->getField(value + 1);
                FieldValue own;
                // An unknown or unreadable field leaves the define with its dollar sign in place.
                if (!field || !readField(material, field, own))
                    continue;
                // Bools are written as 1 or 0, the form a preprocessor condition can test.
                if (isBoolKind(own.kind))
                    d->_value = *static_cast<const uint8_t*>(own.address) != 0 ? "1" : "0";
                else if (isReferenceKind(own.kind) || isStructureKind(own.kind))
                {
                    const char* name = material->getMeta()->getName();
                    Core::kqReportHandler::reportError(
                        "material %s: shader define \"%s\" names the %s field '%s', which has no "
                        "text for a shader; the define is left as it is",
                        name ? name : "", value, isStructureKind(own.kind) ? "structure" : "reference", value + 1);
                }
                else
                {
                    // A class-wide value is its storage's text, not the field's name.
                    const Core::kqStringRef written = kqAs<Core::kqStaticMetaField>(field)
                                                          ? own.kind->toText(own.address, nullptr)
                                                          : field->toTextInObject(material, nullptr);
                    std::string text = written.c_str() ? written.c_str() : "";
                    // Longer texts are cut to 255 characters.
                    if (text.size() > 255)
                        text.resize(255);
                    d->_value = text.c_str();
                }
            }
        }
    }
}

// Draws the node's children once per pass of the material's technique, or once when there is no
// technique or it has no passes. Returns the number of drawings: three passes give 3, and no
// passes give 1.
int32_t kqFxMaterial::traverseNode(kqTraversalInstance* instance, kqGroup* node)
{
    if (!node)
        return 0;
    Core::kqObject* children = node->_childList;
    // The render states go on first and come off last, so they are in force around all passes and
    // the lists of each pass are pushed on top of them.
    kqTechniqueInstance::pushAttrs(instance, _renderState);
    // Without a technique instance the pass count is 0, so the loop below, which uses the instance
    // unchecked, is never entered.
    kqTechnique* technique = _techniqueInstance ? _techniqueInstance->getTechnique() : nullptr;
    const int32_t n = technique ? technique->getPassCount() : 0;
    int32_t drawn = 0;
    if (n == 0)
    {
        if (instance && children)
            instance->traverseChildren(children);
        drawn = 1;
    }
    for (int32_t i = 0; i < n; ++i, ++drawn)
    {
        // The count is checked again for each pass, since drawing the children may have shortened
        // the list; a pass that is gone is drawn with no attributes of its own.
        const kqTechniquePass* pass = i < technique->getPassCount() ? (*technique->_passList)[i] : nullptr;
        const kqAttrList* passAttrs = pass ? pass->_attrs : nullptr;
        const kqAttrList* materialAttrs = _techniqueInstance->getMaterialPass(i);
        kqTechniqueInstance::pushAttrs(instance, passAttrs);
        kqTechniqueInstance::pushAttrs(instance, materialAttrs);
        if (instance && children)
            instance->traverseChildren(children);
        // Popped in the reverse order of the pushes, from the pointers saved before the children
        // were drawn.
        kqTechniqueInstance::popAttrs(instance, materialAttrs);
        kqTechniqueInstance::popAttrs(instance, passAttrs);
    }
    kqTechniqueInstance::popAttrs(instance, _renderState);
    return drawn;
}

// ---- material node function

namespace
{
// The node's material, refreshed when dirty, applied to the subtree; no material, nothing drawn.
KQ_TRAVERSAL_RETURN fxMaterialNodeFunction(kqTraversalInstance* instance, kqNode*& node)
{
    auto* n = static_cast<kqFxMaterialNode*>(node);
    // A handle that names nothing, or an object of another class, gives null, and then the subtree
    // is not drawn at all.
    kqFxMaterial* material = kqAs<kqFxMaterial>(n->_materialInstance.getObject());
    if (!material)
        return KQ_TRAVERSAL_CONTINUE;
    // The flag belongs to the material, not the node, so several nodes sharing one material
    // refresh it only at the first visit after a change.
    if (material->_dirty)
    {
        material->refresh();
        // Cleared after the refresh, so render states that the refresh itself sets do not leave
        // the material dirty for the next visit.
        material->_dirty = false;
    }
    material->traverseNode(instance, n);
    return KQ_TRAVERSAL_CONTINUE;
}
} // namespace

void kqRegisterFxMaterialNodeFunction()
{
    // Ties the function to the material node class for the common traversal; it is the hook named
    // where that class is implemented.
    kqTraversal::registerNodeFunction(kqFxMaterialNode::getClassMetaSafe(), &fxMaterialNodeFunction,
                                      kqCommonTraversal::getClassMetaSafe());
}

// ---- diffuse material

KQ_IMPLEMENT_CLASS(kqDiffuseMaterial)
KQ_FIELDS(kqDiffuseMaterial)
{
    // Gives the inherited file name another default for this class only; the base material keeps
    // its empty one.
    r.inheritedAs<Core::kqStringMetaField>("_fxFilename").setDefault("diffuse.fx");
    KQ_FIELD(_primaryTexture);
}

// ---- geometry collection

void kqCollectGeometryAttrs(kqNode* node, kqAttrList* output)
{
    // Walks the subtree depth first and adds the geometry attributes it meets to output, which is
    // not emptied beforehand. Null children end the walk here.
    if (!node || !output)
        return;
    // The two tests are independent, so a node that is both an attribute set and a group gives its
    // own attributes first and then those of its children.
    if (auto* set = kqAs<kqAttrSet>(node))
        for (int32_t i = 0; i < set->getAttrCount(); ++i)
            if (kqGeometryAttr* g = kqAs<kqGeometryAttr>(set->getAttr(i)))
                output->append(g);
    if (auto* group = kqAs<kqGroup>(node))
        for (int32_t i = 0; i < group->getChildCount(); ++i)
            kqCollectGeometryAttrs(group->getChild(i), output);
}

} // namespace Vyx::Sg
