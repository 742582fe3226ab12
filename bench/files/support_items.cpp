/*
 * Registers the benchmark item's fields, through which the .kqz benchmark finds _samples by name
 * and allocates its blocks.
 */
#include "bench/files/support_items.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqBenchFileItem)
KQ_FIELDS(kqBenchFileItem)
{
    KQ_FIELD(_value);
    KQ_FIELD(_weight).setDefault(1.0f);
    KQ_FIELD(_label);
    // The .kqz benchmark links items by plain assignment, taking no reference, so this field must
    // not count one.
    KQ_FIELD(_next).refCounted(false);
    KQ_FIELD(_samples).elements<kqUnsignedCharMetaField>();
}

} // namespace Vyx::Core
