#pragma once
// The symbol context of this platform: what kqProgramSymbolContext's meta object makes.
// It has no fields of its own and answers with the engine class's answers until the
// platform's symbol look-ups are built.
#include "engine/core/diagnostics/kqProgramSymbolContext.h"

namespace Vyx::Core
{

class kqOsxSymbolContext : public kqProgramSymbolContext
{
    KQ_DECLARE_CLASS(kqOsxSymbolContext, kqProgramSymbolContext)
};

} // namespace Vyx::Core
