/*
 * Keeps one symbol context as the singleton and supplies the base answers, all failures, for a
 * platform class to override. gCurrent decides which context that is: userInstantiate claims it
 * and userRelease gives it up, both by compare-and-exchange, so attach and detach run only for the
 * context that holds the claim.
 */
#include "engine/core/diagnostics/kqProgramSymbolContext.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/platform/kqOsxSymbolContext.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqProgramSymbolContext)
KQ_FIELDS(kqProgramSymbolContext)
{
    r.abstractProxy(&kqOsxSymbolContext::getClassMetaSafe);
    KQ_FIELD(_active);
}

KQ_IMPLEMENT_CLASS(kqExceptionContext)
KQ_FIELDS(kqExceptionContext)
{
    KQ_FIELD(_checkDivByZero).setDefault(true);
    KQ_FIELD(_handlingException);
    KQ_FIELD(_active);
}

kqProgramSymbolContext* kqProgramSymbolContext::getInstance()
{
    return kqTSingleton<kqProgramSymbolContext>::getInstance();
}

namespace
{
// The context that is the singleton: the first one made while none is.
std::atomic<kqProgramSymbolContext*> gCurrent{nullptr};
} // namespace

void kqProgramSymbolContext::userInstantiate(bool)
{
    kqProgramSymbolContext* none = nullptr;
    if (gCurrent.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        kqTSingleton<kqProgramSymbolContext>::attach(this);
}

void kqProgramSymbolContext::userRelease()
{
    // Done for every context, singleton or not. One that never won the claim fails the exchange
    // below and leaves the singleton alone.
    deactivate();
    kqProgramSymbolContext* self = this;
    if (gCurrent.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
        kqTSingleton<kqProgramSymbolContext>::detach(this);
}

kqResult kqProgramSymbolContext::getSymbolName(uintptr_t, char*, int32_t)
{
    return kFailure;
}

kqResult kqProgramSymbolContext::getSourceLocation(uintptr_t, char*, int32_t, int32_t*)
{
    return kFailure;
}

kqResult kqProgramSymbolContext::getSymbols(kqStringRefList*, kqUnsignedLongList*, kqUnsignedIntList*)
{
    return kFailure;
}

} // namespace Vyx::Core
