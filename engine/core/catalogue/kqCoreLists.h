#pragma once
// The Core's lists of objects of one class and the typed pools over classes outside the
// containers: each a registered class whose element class registers first.
#include "engine/core/containers/kqHandlePool.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core
{

KQ_DECLARE_OBJECT_LIST(kqBoolListList, kqBoolList)
KQ_DECLARE_OBJECT_LIST(kqIntListList, kqIntList)
KQ_DECLARE_OBJECT_LIST(kqUnsignedIntListList, kqUnsignedIntList)
KQ_DECLARE_OBJECT_LIST(kqShortListList, kqShortList)
KQ_DECLARE_OBJECT_LIST(kqUnsignedShortListList, kqUnsignedShortList)
KQ_DECLARE_OBJECT_LIST(kqUnsignedCharListList, kqUnsignedCharList)
KQ_DECLARE_OBJECT_LIST(kqFloatListList, kqFloatList)
KQ_DECLARE_OBJECT_LIST(kqRawRefListList, kqRawRefList)
KQ_DECLARE_OBJECT_LIST(kqObjectListList, kqObjectList)
KQ_DECLARE_OBJECT_LIST(kqStringRefListList, kqStringRefList)
KQ_DECLARE_OBJECT_LIST(kqMetaObjectList, kqMetaObject)
KQ_DECLARE_OBJECT_LIST(kqMetaObjectListList, kqMetaObjectList)
KQ_DECLARE_OBJECT_LIST(kqMetaFieldList, kqMetaField)
KQ_DECLARE_OBJECT_LIST(kqNamedObjectList, kqNamedObject)
KQ_DECLARE_OBJECT_LIST(kqHandleMemoryList, kqHandleMemory)

KQ_DECLARE_TYPED_POOL(kqHandleMemoryPool, kqHandleMemory)

} // namespace Vyx::Core
