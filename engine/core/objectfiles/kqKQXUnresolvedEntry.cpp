// The unresolved-entry field kinds and their list.
#include "engine/core/objectfiles/kqKQXUnresolvedEntry.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

// Describes the unresolved-entry record to the field system: its kind gets one member per struct
// field, placed by offsetof, and the list class then names that kind as the element of its
// storage.
void kqKQXUnresolvedEntryMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // A repeated call finds the members already present and leaves, so none is added twice.
    if (_fieldList.count != 0)
        return;
    // Matches the five addMember calls below; a new struct field needs its own call and a higher
    // count.
    _fieldList.reserve(5);
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kMetaData);
    // The texts and pointers are addresses of this process: raw references, never stored.
    addMember(kqNewMetaField<kqRawRefMetaField>(pool), "_object",
              int32_t(offsetof(kqKQXUnresolvedEntry, _object)));
    addMember(kqNewMetaField<kqRawRefMetaField>(pool), "_field",
              int32_t(offsetof(kqKQXUnresolvedEntry, _field)));
    // A plain number rather than an address, so it alone takes an ordinary int kind.
    addMember(kqNewMetaField<kqIntMetaField>(pool), "_index",
              int32_t(offsetof(kqKQXUnresolvedEntry, _index)));
    addMember(kqNewMetaField<kqRawRefMetaField>(pool), "_key", int32_t(offsetof(kqKQXUnresolvedEntry, _key)));
    addMember(kqNewMetaField<kqRawRefMetaField>(pool), "_value",
              int32_t(offsetof(kqKQXUnresolvedEntry, _value)));
}

KQ_IMPLEMENT_FIELD_KIND(kqKQXUnresolvedEntryMetaField)
KQ_NO_FIELDS(kqKQXUnresolvedEntryMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqKQXUnresolvedEntryArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqKQXUnresolvedEntryArrayMetaField)

KQ_IMPLEMENT_CLASS(kqKQXUnresolvedEntryList)
KQ_FIELDS(kqKQXUnresolvedEntryList)
{
    // Only the element kind of the inherited field is set here.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqKQXUnresolvedEntryMetaField>();
}

} // namespace Vyx::Core
