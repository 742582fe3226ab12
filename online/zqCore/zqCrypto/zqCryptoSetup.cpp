#include "online/zqCore/zqCrypto/zqTomcrypt.h"

namespace zqCore {
// The library's descriptor tables and its math descriptor are plain globals (Debian's
// build has no locking in them), so they are filled once here, on the thread that starts
// the SDK, before any other SDK thread exists. Registering again is harmless.
void registerCryptoAlgorithms()
{
    ltc_mp = ltm_desc;
    register_hash(&tiger_desc);
    register_hash(&sha1_desc);
    register_cipher(&des3_desc);
    register_prng(&yarrow_desc);
}
} // namespace zqCore
