#pragma once
// Loading the platform object file (.kqz): kqKQZLoader (declared with the catalogue's
// classes) reads the sections straight into their blocks and patches them in place once
// the whole file has been checked; kqKQZObjectLoader is the file-type handler for "kqz".
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

class kqKQZObjectLoader : public kqObjectLoader
{
    KQ_DECLARE_CLASS(kqKQZObjectLoader, kqObjectLoader)
public:
    kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                  const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqz"; }
    const char* getFormatName() const override { return "Quorin Platform"; }
    bool testFileMemory(const void* bytes, uint32_t count) const override;
    uint32_t getTestFileMemorySize() const override { return 4; }
    kqResult updateRead(kqObjectDirectory* directory, kqBlockingType blocking) override;
};

// Test seam: makes the next loads fail after every patch was applied, so the unwinding of
// a patched load can be tested.
void kqKQZFailAfterFixUpsForTest(bool fail);
// Test seam: sections are read in pieces of pieceSize bytes (0: the usual size); with
// checkLate, the checks take no object before they need it, so every reference and block
// ahead of the walk is checked after the last read.
void kqKQZPiecesForTest(uint32_t pieceSize, bool checkLate);

} // namespace Vyx::Core
