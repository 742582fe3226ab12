// Authentication replies come from the network: any bytes must give an error code without
// a crash, and only a success may change the login block. The first byte is the reply type,
// the rest the reply stream; replies are decrypted with the user key of "pw".
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    if (size < 1 || size > 4096)
        return 0;
    zqAuthState state;
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    zqAuthCommon::getUserKey("pw", key);
    state.setUserKey(key);
    uint8_t before[ZQ_AUTH_BLOCK_SIZE];
    std::memcpy(before, state.getAuthInfo(), sizeof before);
    zqReference<zqBitBuffer> payload = new zqBitBuffer(data + 1, uint32_t((size - 1) * 8), true);
    const uint32_t error = state.handleReply(data[0], *payload, zqSettings().ticketMagic);
    if (error != ZQ_AUTH_SUCCESS && std::memcmp(before, state.getAuthInfo(), sizeof before) != 0)
        __builtin_trap();
    return 0;
}
