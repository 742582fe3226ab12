#pragma once
// Runs a client-built request through the test server's handler without a socket.
#include <cstdint>
#include <vector>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqtest/zqTestAuthServer.h"

namespace zqtest {

inline std::vector<uint8_t> requestBytes(uint8_t type, zqBitBuffer* stream)
{
    std::vector<uint8_t> bytes{type};
    const zqReference<zqBitBuffer> owner = stream;
    if (stream)
        bytes.insert(bytes.end(), stream->getData(), stream->getData() + (stream->getBitLength() + 7) / 8);
    return bytes;
}

// The reply's error code as the client's state reads it.
inline uint32_t exchange(AuthServer& server, zqAuthState& state, uint8_t type, zqBitBuffer* stream,
                         const zqSettings& settings = zqSettings())
{
    const std::vector<uint8_t> request = requestBytes(type, stream);
    uint8_t replyType = 0;
    const std::vector<uint8_t> reply = server.handle(request.data(), request.size(), &replyType);
    zqReference<zqBitBuffer> payload = new zqBitBuffer(reply.data(), uint32_t(reply.size() * 8), true);
    return state.handleReply(replyType, *payload, settings.ticketMagic);
}

} // namespace zqtest
