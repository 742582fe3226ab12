#pragma once
// A reference or memory field that waits for the end of an XML object-file read, its field
// kinds (one record, a fixed array of them) and the registered list of them. The texts
// point into the read document and stay valid while it lives.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

struct kqKQXUnresolvedEntry
{
    kqObject* _object;
    kqMetaField* _field;
    int32_t _index;
    const char* _key;
    const char* _value;
};

class kqKQXUnresolvedEntryMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqKQXUnresolvedEntryMetaField, kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqKQXUnresolvedEntry)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqKQXUnresolvedEntryArrayMetaField, kqKQXUnresolvedEntryMetaField, kqKQXUnresolvedEntry)

KQ_DECLARE_DATA_LIST(kqKQXUnresolvedEntryList, kqKQXUnresolvedEntry)

} // namespace Vyx::Core
