/*
 * Applies a display list by applying its entries in order; an entry that is itself a display list
 * comes back into the same method. A per-thread path of the lists in progress stops cycles and
 * limits the depth, so threads do not see each other's nesting.
 */
#include "engine/attrs/core/kqAttrLists.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs
{

namespace
{
// The display lists being applied on this thread, outermost first.
thread_local kqDisplayListAttr* tApplyPath[kqMaxDisplayListDepth];
thread_local int32_t tApplyDepth = 0;
} // namespace

void kqDisplayListAttr::apply(Gfx::kqVisualContext* context)
{
    if (!_contents)
        return;
    // Only lists still in progress count as repeats. If A holds B and B holds A, the inner A is
    // refused, but B listed twice in A is applied twice.
    for (int32_t i = 0; i < tApplyDepth; ++i)
        if (tApplyPath[i] == this)
        {
            Core::kqReportHandler::reportError("kqDisplayListAttr: a display list holds itself; the repeat is not applied");
            return;
        }
    if (tApplyDepth >= kqMaxDisplayListDepth)
    {
        Core::kqReportHandler::reportError("kqDisplayListAttr: display lists nested deeper than %d are not applied",
                                           int(kqMaxDisplayListDepth));
        return;
    }
    tApplyPath[tApplyDepth++] = this;
    for (kqAttr* attr : *_contents)
        if (attr)
            attr->apply(context);
    // Pairs with the push above. The early returns all come before that push, so they leave the
    // depth unchanged.
    --tApplyDepth;
}

void kqDisplayListAttr::reset()
{
    if (_contents)
        _contents->setCount(0);
}

KQ_OBJECT_LIST_ROWS(kqAttrList, kqAttr)
KQ_OBJECT_LIST_ROWS(kqAttrListList, kqAttrList)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedAttrList, kqAttr)
KQ_OBJECT_LIST_ROWS(kqVisualAttributeList, kqVisualAttribute)
KQ_OBJECT_LIST_ROWS(kqDrawableAttrList, kqDrawableAttr)

KQ_IMPLEMENT_CLASS(kqDisplayListAttr)
KQ_FIELDS(kqDisplayListAttr)
{
    KQ_OWNED(_contents);
}

} // namespace Vyx::Attrs
