#include "online/zqCore/zqCrypto/zqCrypto.h"

namespace {
// Written once by zqCore::init before any SDK thread runs; read-only afterwards.
int gTiger = -1;
int gSha1 = -1;
int gDes3 = -1;
int gYarrow = -1;
} // namespace

namespace zqCore {
// The library's descriptor tables and its math descriptor are plain globals (Debian's
// build has no locking in them), so they are filled once here, on the thread that starts
// the SDK, before any other SDK thread exists. Registering again is harmless. The indexes
// are kept, so no wrapper searches the tables by name on its way.
void registerCryptoAlgorithms()
{
    ltc_mp = ltm_desc;
    gTiger = register_hash(&tiger_desc);
    gSha1 = register_hash(&sha1_desc);
    gDes3 = register_cipher(&des3_desc);
    gYarrow = register_prng(&yarrow_desc);
}
} // namespace zqCore

namespace zqCryptoIndex {
int tiger()
{
    return gTiger;
}
int sha1()
{
    return gSha1;
}
int des3()
{
    return gDes3;
}
int yarrow()
{
    return gYarrow;
}
} // namespace zqCryptoIndex
