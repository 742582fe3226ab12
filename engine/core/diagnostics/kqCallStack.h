#pragma once
// Call stacks and their text, and the linker map reader. Addresses are full 64-bit code
// addresses. The text functions keep their text in buffers of the calling thread, so two
// threads never write into one another's text.
#include <cstdint>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqStringRefList;
class kqUnsignedIntList;
class kqUnsignedLongList;

// Return addresses of the calling thread, innermost first; their number.
int32_t kqBacktrace(void** frames, int32_t capacity);
// Captures count + skip frames and copies those after the skipped ones: their number, 0 when
// nothing is left.
int32_t kqCaptureCallStack(void** destination, int32_t count, int32_t skip);
// One kqAddressToString line per frame after the skipped ones, each ended by "\n".
const char* kqCallStackToString(int32_t count, int32_t skip);
// "%p\t" and the symbol context's name of the address, or "[???]" when it has none.
const char* kqAddressToString(uintptr_t address);

// The name and offset a backtrace line of this host holds ("image(name+0x1f) [0x...]"):
// the mangled name into the buffer and the offset; false when the line names no symbol.
bool kqParseBacktraceLine(const char* line, char* name, int32_t size, int32_t* offset);

// The offset at which the running program was loaded: 0 for a program linked at a fixed
// address. Link-time addresses (map files) are running addresses minus this.
uintptr_t kqGetProgramLoadOffset();

// Reads the entries of a linker map file after its section header line; any list may be
// null. Without the header line the file yields nothing and still succeeds.
kqResult kqReadMapFileSymbols(const char* path, kqUnsignedLongList* addresses, kqStringRefList* names,
                              kqUnsignedIntList* sizes);

} // namespace Vyx::Core
