#pragma once
// Materials: named owners of a surface's render-state attributes. kqCustomMaterial shows the
// common fixed states as properties stored in the attribute list itself; kqFxMaterial adds an
// effect file and the technique instance built from it, and binds the effect's parameters,
// samplers and defines to its own fields; kqDiffuseMaterial is the built-in one.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/sg/material/kqEffect.h"

namespace Vyx::Attrs
{
class kqShaderConstantData;
class kqVertexShaderBindAttr;
class kqPixelShaderBindAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{

class kqCustomMaterial : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqCustomMaterial, Core::kqNamedObject)
public:
    bool _dirty;
    Attrs::kqAttrList* _renderState;

    // The attribute of exactly that class, or null.
    Attrs::kqAttr* findAttr(Core::kqMetaObject* attrClass) const;
    // That attribute, made in the material's pool and appended when missing; sets _dirty.
    Attrs::kqAttr* getOrCreateAttr(Core::kqMetaObject* attrClass);
    // Drops the attribute of that class and sets _dirty; nothing when there is none.
    void removeAttr(Core::kqMetaObject* attrClass);

    Gfx::KQ_GFX_ALPHA_FUNCTION getAlphaFunction() const;
    void setAlphaFunction(Gfx::KQ_GFX_ALPHA_FUNCTION value);
    bool getAlphaTestState() const;
    void setAlphaTestState(bool value);
    Gfx::KQ_GFX_BLENDING_FUNCTION getBlendingSource() const;
    void setBlendingSource(Gfx::KQ_GFX_BLENDING_FUNCTION value);
    Gfx::KQ_GFX_BLENDING_FUNCTION getBlendingDestination() const;
    void setBlendingDestination(Gfx::KQ_GFX_BLENDING_FUNCTION value);
    bool getBlendingState() const;
    void setBlendingState(bool value);
    Gfx::KQ_GFX_CULL_FACE_MODE getCullFaceMode() const;
    void setCullFaceMode(Gfx::KQ_GFX_CULL_FACE_MODE value);
    bool getCullFaceState() const;
    void setCullFaceState(bool value);
    float getDepthBias() const;
    void setDepthBias(float value);
    bool getDepthTestState() const;
    void setDepthTestState(bool value);
    bool getDepthWriteState() const;
    void setDepthWriteState(bool value);

private:
    template <class A>
    A* find() const
    {
        return static_cast<A*>(findAttr(A::getClassMetaSafe()));
    }
    template <class A>
    A* getOrCreate()
    {
        return static_cast<A*>(getOrCreateAttr(A::getClassMetaSafe()));
    }
};

KQ_DECLARE_OBJECT_LIST(kqCustomMaterialList, kqCustomMaterial)

class kqFxMaterial : public kqCustomMaterial
{
    KQ_DECLARE_CLASS(kqFxMaterial, kqCustomMaterial)
public:
    Core::kqStringRef _fxFilename;
    kqTechniqueInstance* _techniqueInstance;

    // The object file the material was read from: its texture names are taken in that file's
    // folder, as the file's other relative names are. Empty for one made in code. Kept beside
    // the material, not in it: stored files fix the class's size.
    std::string getReadFrom() const;
    void userInstantiate(bool fromFile) override;
    void finishRead() override;
    void userRelease() override;
    void userReset(bool full) override;
    void userShallowCopy(const Core::kqObject* from) override;
    void userDeepCopy(const Core::kqObject* from) override;

    // Virtual operations in slot order.
    virtual void refresh() {}
    virtual Core::kqObject* getHolder() { return nullptr; }
    virtual int32_t getTextureCoordCount() { return 1; }
    virtual int32_t getMappingChannel(int32_t) { return 1; }
    // Failure: not handled, the generic binding runs.
    virtual Core::kqResult handleSampler(kqEffectSampler*, kqTechniquePassSampler*, Attrs::kqAttrList*)
    {
        return Core::kFailure;
    }
    virtual Core::kqResult handleParameter(kqEffectParameter*, Attrs::kqAttrList*) { return Core::kFailure; }
    // The material field named by the parameter's _shaderName into the constant's _data.
    virtual Core::kqResult setParameterValue(Attrs::kqShaderConstantData* constant, kqEffectParameter* parameter);

    // One shader-parameters attribute of the effect's parameters, appended when not empty.
    void bindParameters(Attrs::kqAttrList* output);
    // The pass's samplers: a texture per sampler from the material's string field named after
    // it (diffuseSampler -> diffuseTexture).
    void bindSamplers(kqTechniquePass* pass, Attrs::kqAttrList* output);
    // Definitions whose value is "$field" take the material field's value.
    static void resolveDefines(Core::kqObject* material, kqEffect* effect);

    static Core::kqMetaObject* getShaderConstantClass(int32_t type);
    static Attrs::kqVertexShaderBindAttr* findVertexShaderBind(const kqTechniquePass* pass);
    static Attrs::kqPixelShaderBindAttr* findPixelShaderBind(const kqTechniquePass* pass);
    // Every "Sampler" (any case) replaced by "Texture".
    static std::string samplerToTextureName(const char* samplerName);
    // The paths loadTexture tries, in order; none for a name that is not a confined relative
    // path (names come from files: no device, no "..", not absolute). The name's own folder
    // is taken in the folder of referringFile when there is one.
    static std::vector<std::string> textureCandidates(const char* fileName, const char* referringFile = nullptr);
    // A texture bind and a texture state attribute on unit, appended; nothing when no
    // candidate reads.
    void loadTexture(const char* fileName, int32_t unit, Attrs::kqAttrList* output);

    // The material applied to a node's subtree in a traversal: its render state pushed, then
    // the children drawn once per pass of its technique instance's technique (each pass with
    // that pass's and the instance's material attributes of the same index), or once when
    // there is no technique. Returns the number of times the children were drawn.
    int32_t traverseNode(kqTraversalInstance* instance, kqGroup* node);
};

class kqDiffuseMaterial : public kqFxMaterial
{
    KQ_DECLARE_CLASS(kqDiffuseMaterial, kqFxMaterial)
public:
    Core::kqStringRef _primaryTexture;
};

// Registers the common traversal's function of kqFxMaterialNode (its class hook runs it).
void kqRegisterFxMaterialNodeFunction();

// Every geometry attribute of the node and, for groups, of all descendants, depth first.
void kqCollectGeometryAttrs(kqNode* node, Attrs::kqAttrList* output);

} // namespace Vyx::Sg
