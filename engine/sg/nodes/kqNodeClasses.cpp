/*
 * Implements the class registration for graph paths, scene info, and the lists and pools that
 * carry nodes. Paths and scene info register their members row by row, some with a default or a
 * copy or reset policy. The pools register no member and only name their element class through its
 * meta getter.
 */
#include "engine/sg/nodes/kqNodeClasses.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/nodes/kqNodeFieldRows.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqGraphPath)
KQ_FIELDS(kqGraphPath)
{
    // The only row here that names its own reset policy.
    KQ_OWNED(_path).reset(Core::kResetByNoReset);
    KQ_FIELD(_center);
    KQ_FIELD(_length).setDefault(1.0f);
}

KQ_IMPLEMENT_CLASS(kqSceneInfo)
KQ_FIELDS(kqSceneInfo)
{
    KQ_FIELD(_sceneGraph);
    kqCopiedList(KQ_FIELD(_texturesDeprecated));
    kqCopiedList(KQ_FIELD(_cameras));
    KQ_FIELD(_animationBegin);
    KQ_FIELD(_animationEnd);
    // Up is +Y unless a scene says otherwise.
    KQ_FIELD(_upVector).setDefault(Math::kqVec3f{0, 1, 0});
    // Row order differs from declaration order here: the class declares _textures before
    // _sceneGraphList.
    KQ_OWNED(_sceneGraphList);
    kqCopiedList(KQ_FIELD(_textures));
}

// The element class repeats the one in the header's list declaration, so change both together.
KQ_OBJECT_LIST_ROWS(kqNodeListList, kqNodeList)
KQ_OBJECT_LIST_ROWS(kqIntersectPathList, kqNodeList)
KQ_OBJECT_LIST_ROWS(kqGeometryList, kqGeometry)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedAttrSetList, kqAttrSet)
KQ_OBJECT_LIST_ROWS(kqGraphPathList, kqGraphPath)

KQ_IMPLEMENT_CLASS(kqNodeListPool)
KQ_FIELDS(kqNodeListPool)
{
    // Passes the getter itself, not its result, so this line does not call it.
    r.ensure(&kqNodeList::getClassMetaSafe);
}
KQ_IMPLEMENT_CLASS(kqNodeListListPool)
KQ_FIELDS(kqNodeListListPool)
{
    r.ensure(&kqNodeListList::getClassMetaSafe);
}

// T must match the element class the header gives pool X; the macro does not compare them.
#define KQ_SG_OBJECT_POOL_ROWS(X, T)                                                                         \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.ensure(&T::getClassMetaSafe);                                                                      \
    }
KQ_SG_OBJECT_POOL_ROWS(kqLightStateAttrPool, Attrs::kqLightStateAttr)
KQ_SG_OBJECT_POOL_ROWS(kqModelViewMatrixAttrPool, Attrs::kqModelViewMatrixAttr)
KQ_SG_OBJECT_POOL_ROWS(kqTimeAttrPool, Attrs::kqTimeAttr)
KQ_SG_OBJECT_POOL_ROWS(kqProjectionMatrixAttrPool, Attrs::kqProjectionMatrixAttr)
KQ_SG_OBJECT_POOL_ROWS(kqMatrixObjectPool, Utils::kqMatrixObject)
KQ_SG_OBJECT_POOL_ROWS(kqTextureMatrixAttrPool, Attrs::kqTextureMatrixAttr)
KQ_SG_OBJECT_POOL_ROWS(kqBlendMatricesAttrPool, Attrs::kqBlendMatricesAttr)
KQ_SG_OBJECT_POOL_ROWS(kqShaderParametersAttrPool, Attrs::kqShaderParametersAttr)
#undef KQ_SG_OBJECT_POOL_ROWS

} // namespace Vyx::Sg
