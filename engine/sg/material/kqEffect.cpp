/*
 * Registers the fields of the effect model with the reflection system and gives the technique
 * instance its drawing. A class hook ties a node function to the common traversal; that function
 * calls renderTechnique, which looks the technique up by index in the effect and hands it to
 * renderPasses. For each pass, renderPasses pushes the pass's attributes and then the material's,
 * traverses the children, and pops both in reverse order. The instance can also take a matrix,
 * either by passing it to its children or by putting a transform node over them.
 */
#include "engine/sg/material/kqEffect.h"

#include <strings.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/traversal/kqTraversal.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg
{

// ---- effect parts

KQ_IMPLEMENT_CLASS(kqEffectParameter)
KQ_FIELDS(kqEffectParameter)
{
    const int32_t unknown = PARAMETER_TYPE_UNKNOWN;
    KQ_FIELD(_shaderName);
    KQ_FIELD(_engineName);
    KQ_FIELD(_isEngine);
    KQ_FIELD(_type).enumType(&kqGetParameterTypeEnum).setDefault(&unknown);
    KQ_FIELD(_vectorWidth).setDefault(4);
    KQ_FIELD(_elementIndex);
    KQ_FIELD(_elementSize).setDefault(1);
    KQ_FIELD(_elementCount).setDefault(1);
}

KQ_IMPLEMENT_CLASS(kqEffectSampler)
KQ_FIELDS(kqEffectSampler)
{
    const int32_t oneD = SAMPLER_TYPE_1D;
    KQ_FIELD(_samplerName);
    KQ_FIELD(_type).enumType(&kqGetSamplerTypeEnum).setDefault(&oneD);
    KQ_FIELD(_formatHint);
}

KQ_IMPLEMENT_CLASS(kqVertexComponentDefinition)
KQ_FIELDS(kqVertexComponentDefinition)
{
    const int32_t position = VERTEX_COMPONENT_POSITION;
    KQ_FIELD(_type).enumType(&kqGetVertexComponentTypeEnum).setDefault(&position);
    KQ_FIELD(_index);
}

KQ_IMPLEMENT_CLASS(kqParameterDefine)
KQ_FIELDS(kqParameterDefine)
{
    KQ_FIELD(_parameter);
    KQ_FIELD(_defines);
}

KQ_IMPLEMENT_CLASS(kqTechniquePassSampler)
KQ_FIELDS(kqTechniquePassSampler)
{
    KQ_FIELD(_unitID);
}

KQ_OBJECT_LIST_ROWS(kqEffectParameterList, kqEffectParameter)
KQ_OBJECT_LIST_ROWS(kqEffectSamplerList, kqEffectSampler)
KQ_OBJECT_LIST_ROWS(kqVertexComponentDefinitionList, kqVertexComponentDefinition)
KQ_OBJECT_LIST_ROWS(kqParameterDefineList, kqParameterDefine)
KQ_OBJECT_LIST_ROWS(kqTechniquePassSamplerList, kqTechniquePassSampler)

KQ_IMPLEMENT_CLASS(kqTechniquePass)
KQ_FIELDS(kqTechniquePass)
{
    KQ_OWNED(_attrs);
    KQ_FIELD(_texcoordBits);
    KQ_OWNED(_samplerList);
}

KQ_OBJECT_LIST_ROWS(kqTechniquePassList, kqTechniquePass)

KQ_IMPLEMENT_CLASS(kqTechnique)
KQ_FIELDS(kqTechnique)
{
    KQ_OWNED(_passList);
    KQ_FIELD(_appFlags);
}

KQ_OBJECT_LIST_ROWS(kqTechniqueList, kqTechnique)

KQ_IMPLEMENT_CLASS(kqEffect)
KQ_FIELDS(kqEffect)
{
    KQ_OWNED(_parameterList);
    KQ_OWNED(_samplerList);
    KQ_OWNED(_techniqueList);
    KQ_OWNED(_vertexComponentDefinitionList);
}

// A linear search, so with techniques "Glow" and "glow" the name "GLOW" gives the index of
// whichever comes first.
int32_t kqEffect::findTechniqueIndex(const char* name) const
{
    const char* wanted = name ? name : "";
    const int32_t n = _techniqueList ? _techniqueList->getCount() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const kqTechnique* t = (*_techniqueList)[i];
        const char* own = t && t->getNameOrNull() ? t->getNameOrNull() : "";
        // The null test matters: a null entry also yields an empty name here and would otherwise
        // match a request without a name.
        if (t && strcasecmp(own, wanted) == 0)
            return i;
    }
    return -1;
}

// An index of -1 from a failed name search may be passed straight in and gives null. An entry
// inside the list may be null as well, so callers test the result either way.
kqTechnique* kqEffect::getTechnique(int32_t index) const
{
    if (!_techniqueList || index < 0 || index >= _techniqueList->getCount())
        return nullptr;
    return (*_techniqueList)[index];
}

KQ_OBJECT_LIST_ROWS(kqEffectList, kqEffect)

// ---- technique instance

namespace
{

// Called by the traversal for technique instances. The number of passes drawn is dropped, and the
// traversal goes on even when nothing was drawn.
KQ_TRAVERSAL_RETURN techniqueInstanceFunction(kqTraversalInstance* instance, kqNode*& node)
{
    static_cast<kqTechniqueInstance*>(node)->renderTechnique(instance);
    return KQ_TRAVERSAL_CONTINUE;
}

// Handed to the class macro below, so the node function belongs to the class's own registration
// and applies to the common traversal.
void techniqueInstanceHook()
{
    kqTraversal::registerNodeFunction(kqTechniqueInstance::getClassMetaSafe(), &techniqueInstanceFunction,
                                      kqCommonTraversal::getClassMetaSafe());
}

} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTechniqueInstance, &techniqueInstanceHook)
KQ_FIELDS(kqTechniqueInstance)
{
    KQ_FIELD(_tiFlags);
    KQ_OWNED(_materialPass);
    KQ_FIELD(_effect);
    // With -1 no technique is chosen, and the instance draws nothing until an index is set.
    KQ_FIELD(_techniqueIndex).setDefault(-1);
}

void kqTechniqueInstance::pushAttrs(kqTraversalInstance* instance, const Attrs::kqAttrList* list)
{
    // The type test makes the cast valid. Other traversals have no builder here, so for them the
    // call does nothing.
    if (list && instance && instance->isOfType(kqCommonTraversalInstance::getClassMetaSafe()))
        kqCommonTraversalInstance::pushAttrList(&static_cast<kqCommonTraversalInstance*>(instance)->_rpBuilder, list);
}

void kqTechniqueInstance::popAttrs(kqTraversalInstance* instance, const Attrs::kqAttrList* list)
{
    // The same condition as in pushAttrs, so that a list is popped exactly when it was pushed.
    if (list && instance && instance->isOfType(kqCommonTraversalInstance::getClassMetaSafe()))
        kqCommonTraversalInstance::popAttrList(&static_cast<kqCommonTraversalInstance*>(instance)->_rpBuilder, list);
}

bool kqTechniqueInstance::isTransformable() const
{
    // An instance below two parents is shared, and a matrix applied for one of them would move it
    // under the other too.
    return getParentCount() < 2;
}

void kqTechniqueInstance::transform(const Math::kqMatrix44f& m)
{
    // First finds out whether each child can take the matrix, before any is changed, so a refusal
    // never leaves the children half transformed.
    const int32_t n = getChildCount();
    bool childrenTake = getParentCount() <= 1;
    for (int32_t i = 0; childrenTake && i < n; ++i)
        childrenTake = getChild(i) && getChild(i)->isTransformable();
    if (childrenTake)
    {
        for (int32_t i = 0; i < n; ++i)
            getChild(i)->transform(m);
        return;
    }
    // Otherwise a new transform goes between the instance and its children. If it cannot be made,
    // the graph stays untouched.
    kqTransform* t = kqTransform::instantiateFromPool(getMemoryPool());
    if (!t)
        return;
    t->setMatrix(&m);
    // Taking the first child and appending it keeps the order: children A, B become a transform
    // holding A, B.
    while (getChildCount() > 0)
    {
        // The smart pointer keeps the child alive while it belongs to neither list.
        kqSmartPointer<kqNode> child = removeChild(0);
        if (child)
            t->appendChild(child.get());
    }
    appendChild(t);
    // Gives up the creation reference; the instance holds the transform as its child.
    t->release();
}

kqTechnique* kqTechniqueInstance::getTechnique() const
{
    return _effect && _techniqueIndex != -1 ? _effect->getTechnique(_techniqueIndex) : nullptr;
}

Attrs::kqAttrList* kqTechniqueInstance::getMaterialPass(int32_t i) const
{
    if (!_materialPass || i < 0 || i >= _materialPass->getCount())
        return nullptr;
    return (*_materialPass)[i];
}

int32_t kqTechniqueInstance::renderTechnique(kqTraversalInstance* instance)
{
    kqTechnique* technique = getTechnique();
    return technique ? renderPasses(instance, technique, nullptr, nullptr) : 0;
}

int32_t kqTechniqueInstance::renderPasses(kqTraversalInstance* instance, kqTechnique* technique, PassCallback before,
                                          PassCallback after)
{
    // The count is taken once, so passes added by a callback are not drawn in this call.
    const int32_t n = technique ? technique->getPassCount() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        // A pass list that shrank under a callback leaves the later passes empty.
        const kqTechniquePass* pass = i < technique->getPassCount() ? (*technique->_passList)[i] : nullptr;
        const Attrs::kqAttrList* passAttrs = pass ? pass->_attrs : nullptr;
        const Attrs::kqAttrList* materialAttrs = getMaterialPass(i);
        // Material attributes go on after the pass's own. Both callbacks run while the two lists
        // are in force.
        pushAttrs(instance, passAttrs);
        pushAttrs(instance, materialAttrs);
        if (before)
            before(instance, this, i);
        traverseChildren(instance);
        if (after)
            after(instance, this, i);
        // Pops the pointers saved above rather than reading the lists again, so a callback that
        // replaces an entry cannot unbalance push and pop.
        popAttrs(instance, materialAttrs);
        popAttrs(instance, passAttrs);
    }
    return n > 0 ? n : 0;
}

int32_t kqTechniqueInstance::traverseChildren(kqTraversalInstance* instance)
{
    // Without an instance or a child list this reports a plain continue, while the pass loop and
    // its callbacks still run.
    return instance && _childList ? instance->traverseChildren(_childList) : KQ_TRAVERSAL_CONTINUE;
}

KQ_OBJECT_LIST_ROWS(kqTechniqueInstanceList, kqTechniqueInstance)

// ---- material node and loader

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqFxMaterialNode, &kqRegisterFxMaterialNodeFunction)
KQ_FIELDS(kqFxMaterialNode)
{
    KQ_FIELD_AS(_materialInstance, Core::kqHandleMetaField).target<kqFxMaterial>();
}

KQ_IMPLEMENT_LOADER_CLASS(kqEffectLoader)
KQ_NO_FIELDS(kqEffectLoader)

Core::kqResult kqEffectLoader::read(Core::kqObjectDirectory*, const char*, Core::kqBlockingType,
                                    const Core::kqObjectFileOptions*)
{
    // The arguments are not looked at and the directory is left unchanged.
    return Core::kFailure;
}

} // namespace Vyx::Sg
