// Authentication replies come from the network: any bytes must give an error code without
// a crash, and only a success may change the login block. The first byte is the reply type,
// the rest the reply stream; replies are decrypted with the user key of "pw". Each input is
// read over the state a good anonymous login left, so a failure that clears or half-writes
// the block shows.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"

namespace {
// A reply 17 with a readable ticket (magic, first value, lobby key) and a lobby ticket.
bool logIn(zqAuthState& state, uint32_t magic)
{
    zqAuthTicket ticket;
    ticket.magic = magic;
    ticket.value1 = 0x01020304;
    for (uint32_t i = 0; i < ZQ_AUTH_TICKET_KEY_SIZE; ++i)
        ticket.lobbyKey[i] = uint8_t(0xA0 + i);
    uint8_t bytes[ZQ_AUTH_TICKET_SIZE], lobby[ZQ_AUTH_TICKET_SIZE];
    for (uint32_t i = 0; i < sizeof lobby; ++i)
        lobby[i] = uint8_t(i * 3 + 1);
    const uint32_t success = ZQ_AUTH_SUCCESS, seed = 9;
    zqReference<zqBitBuffer> reply = new zqBitBuffer(4096, true);
    const bool built = ticket.serialize(bytes, sizeof bytes) && reply->writeDataType(ZQ_BUFFER_UINT32) &&
                       reply->writeBits(&success, 32) && reply->writeDataType(ZQ_BUFFER_UINT32) &&
                       reply->writeBits(&seed, 32) && reply->writeBits(bytes, 1024) && reply->writeBits(lobby, 1024);
    zqReference<zqBitBuffer> payload = new zqBitBuffer(reply->getData(), reply->getBitLength(), true);
    return built && state.handleReply(ZQ_AUTH_ANONYMOUS_TICKET + 1, *payload, magic) == ZQ_AUTH_SUCCESS;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    if (size < 1 || size > 4096)
        return 0;
    const uint32_t magic = zqSettings().ticketMagic;
    zqAuthState state;
    if (!logIn(state, magic))
        __builtin_trap();
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    zqAuthCommon::getUserKey("pw", key);
    state.setUserKey(key);
    uint8_t before[ZQ_AUTH_BLOCK_SIZE];
    std::memcpy(before, state.getAuthInfo(), sizeof before);
    const uint32_t firstBefore = state.getTicket().value1;
    zqReference<zqBitBuffer> payload = new zqBitBuffer(data + 1, uint32_t((size - 1) * 8), true);
    const uint32_t error = state.handleReply(data[0], *payload, magic);
    if (error != ZQ_AUTH_SUCCESS &&
        (std::memcmp(before, state.getAuthInfo(), sizeof before) != 0 || state.getTicket().value1 != firstBefore))
        __builtin_trap();
    return 0;
}
