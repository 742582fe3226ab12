/*
 * Registers the two test attributes with _value as the one field each lists, and records the
 * applies of kqTraceAttr in a shared static vector.
 */
#include "engine/attrs/core/tests/support_attr_test.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Attrs::Test
{

void kqTraceAttr::apply(Gfx::kqVisualContext*)
{
    trace().push_back(_value);
}
std::vector<int32_t>& kqTraceAttr::trace()
{
    static std::vector<int32_t> t;
    return t;
}

KQ_IMPLEMENT_CLASS(kqTraceAttr)
KQ_FIELDS(kqTraceAttr)
{
    KQ_FIELD(_value);
}

KQ_IMPLEMENT_CLASS(kqIdleAttr)
KQ_FIELDS(kqIdleAttr)
{
    KQ_FIELD(_value);
}

} // namespace Vyx::Attrs::Test
