// Registration rows of the object contexts, the handle and memory-handle classes and the
// meta data classes.
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqHandleMemory)
KQ_FIELDS(kqHandleMemory)
{
    KQ_FIELD_AS(_memory, kqRawRefMetaField);
    KQ_FIELD_AS(_pointerLock, kqRawRefMetaField);
    KQ_FIELD(_memProperties);
    KQ_FIELD_AS(_label, kqUnsignedIntMetaField);
    KQ_FIELD_AS(_internalRefLockCountAndMemLock, kqUnsignedIntMetaField);
    r.bitField<kqUnsignedIntMetaField>("_size", &Self::_memProperties, 0, 27);
    r.bitField<kqUnsignedIntMetaField>("_alignment2", &Self::_memProperties, 27, 4);
    r.bitField<kqBoolMetaField>("_ownsMemory", &Self::_memProperties, 31, 1).get()->setDefaultInt(1);
}

} // namespace Vyx::Core
