#include "online/zqLobby/zqLobbyCommon/zqAuthTicket.h"

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqPlatform/zqPlatformLog.h"

using zqBytePacker::appendBuffer;
using zqBytePacker::removeBuffer;

zqAuthTicket::zqAuthTicket() = default;

zqAuthTicket::~zqAuthTicket()
{
    wipe();
}

void zqAuthTicket::wipe()
{
    zeromem(this, sizeof *this);
}

bool zqAuthTicket::serialize(uint8_t* buffer, uint32_t size) const
{
    uint32_t o = 0;
    const bool ok = appendBuffer(buffer, size, o, &o, &magic, 4) && appendBuffer(buffer, size, o, &o, &type, 1) &&
                    appendBuffer(buffer, size, o, &o, &value1, 4) && appendBuffer(buffer, size, o, &o, &value2, 4) &&
                    appendBuffer(buffer, size, o, &o, &value3, 4) && appendBuffer(buffer, size, o, &o, &value64a, 8) &&
                    appendBuffer(buffer, size, o, &o, &value64b, 8) &&
                    appendBuffer(buffer, size, o, &o, userName, sizeof userName) &&
                    appendBuffer(buffer, size, o, &o, lobbyKey, sizeof lobbyKey) &&
                    appendBuffer(buffer, size, o, &o, reserved, sizeof reserved);
    if (!ZQ_ASSERT_TEXT(ok, "status", "Failed to serialize the ticket."))
        return false;
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t length = sizeof digest;
    zqHashTiger192 tiger;
    if (!ZQ_ASSERT_TEXT(tiger.hash(buffer, ZQ_AUTH_TICKET_CHECKED_SIZE, digest, &length), "status",
                        "Hash function failed.") ||
        !ZQ_ASSERT(appendBuffer(buffer, size, o, &o, digest, 4), "Failed to serialize the ticket."))
        return false;
    return ZQ_ASSERT_TEXT(o == ZQ_AUTH_TICKET_SIZE, "offset == ZQ_AUTH_TICKET_SIZE", "Encoded auth ticket was the wrong size.");
}

bool zqAuthTicket::deserialize(const uint8_t* buffer, uint32_t size)
{
    uint32_t o = 0;
    const bool ok = removeBuffer(buffer, size, o, &o, &magic, 4) && removeBuffer(buffer, size, o, &o, &type, 1) &&
                    removeBuffer(buffer, size, o, &o, &value1, 4) && removeBuffer(buffer, size, o, &o, &value2, 4) &&
                    removeBuffer(buffer, size, o, &o, &value3, 4) && removeBuffer(buffer, size, o, &o, &value64a, 8) &&
                    removeBuffer(buffer, size, o, &o, &value64b, 8) &&
                    removeBuffer(buffer, size, o, &o, userName, sizeof userName) &&
                    removeBuffer(buffer, size, o, &o, lobbyKey, sizeof lobbyKey) &&
                    removeBuffer(buffer, size, o, &o, reserved, sizeof reserved) &&
                    removeBuffer(buffer, size, o, &o, &checksum, 4);
    return ZQ_ASSERT_TEXT(ok && o == ZQ_AUTH_TICKET_SIZE, "offset == ZQ_AUTH_TICKET_SIZE",
                          "Decoded auth ticket was the wrong size.");
}
