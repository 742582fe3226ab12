#pragma once
// The typed attribute lists and the display-list attribute.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqObjectList.h"

namespace Vyx::Attrs
{

KQ_DECLARE_OBJECT_LIST(kqAttrList, kqAttr)
KQ_DECLARE_OBJECT_LIST(kqAttrListList, kqAttrList)
// Raw attribute pointers, no references: the halves of the double-buffered lists and the
// contents of display lists.
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedAttrList, kqAttr)
KQ_DECLARE_OBJECT_LIST(kqVisualAttributeList, kqVisualAttribute)
KQ_DECLARE_OBJECT_LIST(kqDrawableAttrList, kqDrawableAttr)

// An ordered list of attributes applied as one; appended to a queue it is flattened into
// its contents, never queued itself.
class kqDisplayListAttr : public kqAttr
{
    KQ_DECLARE_CLASS(kqDisplayListAttr, kqAttr)
public:
    kqNonRefCountedAttrList* _contents;

    // Every attribute of _contents in order; a display list that holds itself (directly or
    // through others) is refused at the repeat, with a report, instead of recursing for ever.
    void apply(Gfx::kqVisualContext* context) override;
    // Empties _contents; the entries hold no references, so nothing is released.
    void reset() override;
    kqResult append(kqAttr* attr) { return _contents ? _contents->append(attr) : Core::kFailure; }
};

// The deepest nesting of display lists that apply and flattening follow.
inline constexpr int32_t kqMaxDisplayListDepth = 64;

} // namespace Vyx::Attrs
