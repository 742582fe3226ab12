/*
 * Turns a code address into "name + offset" text and passes the map-file path from the registry to
 * the symbol reader. A single address goes through backtrace_symbols first and dladdr second;
 * whichever finds a symbol leaves its mangled name and offset for one shared step that demangles
 * and prints. Nothing is kept between calls.
 */
#include "engine/core/platform/kqOsxSymbolContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqOsxSymbolContext)
KQ_FIELDS(kqOsxSymbolContext)
{
    r.writeProxy(&kqProgramSymbolContext::getClassMetaSafe);
}

kqResult kqOsxSymbolContext::getSymbolName(uintptr_t address, char* buffer, int32_t size)
{
    if (!buffer || size <= 0 || address == 0)
        return kFailure;
    char mangled[1024];
    int32_t offset = 0;
    bool found = false;
    void* frame = reinterpret_cast<void*>(address);
    if (char** lines = backtrace_symbols(&frame, 1))
    {
        found = kqParseBacktraceLine(lines[0], mangled, int32_t(sizeof mangled), &offset);
        // The pointer array and its strings share one malloc block, so this single free releases
        // both.
        free(lines);
    }
    if (!found)
    {
        // The symbolizer's text names no symbol: ask the loader directly.
        Dl_info info{};
        if (dladdr(frame, &info) && info.dli_sname && info.dli_saddr)
        {
            snprintf(mangled, sizeof mangled, "%s", info.dli_sname);
            offset = int32_t(address - uintptr_t(info.dli_saddr));
            found = true;
        }
    }
    if (!found)
        return kFailure;
    int status = -1;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // A name that does not demangle, such as the C function main, is printed as it stands: "main +
    // 12". Text longer than the buffer is cut, and the call still succeeds.
    snprintf(buffer, size_t(size), "%s + %d", status == 0 && readable ? readable : mangled, offset);
    free(readable);
    return kSuccess;
}

kqResult kqOsxSymbolContext::getSymbols(kqStringRefList* names, kqUnsignedLongList* addresses,
                                        kqUnsignedIntList* sizes)
{
    kqRegistry* registry = kqCoreGetRegistry();
    kqStringRef path;
    if (!registry || registry->getString("Core/@symbolsFileName", path) != kSuccess || path.isNull() ||
        !*path.c_str() || strlen(path.c_str()) > 1023)
        return kFailure;
    return kqReadMapFileSymbols(path.c_str(), addresses, names, sizes);
}

} // namespace Vyx::Core
