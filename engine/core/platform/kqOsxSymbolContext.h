#pragma once
// The symbol context of this platform: what kqProgramSymbolContext's meta object makes. It
// names single addresses through the system's backtrace symbolizer (the program links with
// its symbols exported) and lists the program's functions from the linker map file the
// setting "Core/@symbolsFileName" names.
#include "engine/core/diagnostics/kqProgramSymbolContext.h"

namespace Vyx::Core
{

class kqOsxSymbolContext : public kqProgramSymbolContext
{
    KQ_DECLARE_CLASS(kqOsxSymbolContext, kqProgramSymbolContext)
public:
    kqResult getSymbolName(uintptr_t address, char* buffer, int32_t size) override;
    kqResult getSymbols(kqStringRefList* names, kqUnsignedLongList* addresses, kqUnsignedIntList* sizes) override;
};

} // namespace Vyx::Core
