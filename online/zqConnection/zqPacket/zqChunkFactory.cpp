/*
 * Turns a chunk's type code into a new default-made object of the matching class, to be filled by
 * its deserialize.
 */
#include "online/zqConnection/zqPacket/zqChunkFactory.h"

#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"
#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqInitAckChunk.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"

// The object comes from a plain new with no reference held, so the caller has to put it in a
// zqReference.
zqPacketChunk* zqCreateChunk(uint8_t type)
{
    switch (type)
    {
    case ZQ_CT_DATA:
        // Holds no message until deserialize succeeds, and would be written as a single byte
        // before that.
        return new zqDataChunk();
    case ZQ_CT_INIT:
        return new zqInitChunk();
    case ZQ_CT_INIT_ACK:
        return new zqInitAckChunk();
    case ZQ_CT_SACK:
        return new zqSAckChunk();
    case ZQ_CT_HEARTBEAT:
        return new zqHeartbeatChunk();
    case ZQ_CT_HEARTBEAT_ACK:
        return new zqHeartbeatAckChunk();
    case ZQ_CT_SHUTDOWN:
        return new zqShutdownChunk();
    case ZQ_CT_SHUTDOWN_ACK:
        return new zqShutdownAckChunk();
    case ZQ_CT_SHUTDOWN_COMPLETE:
        return new zqShutdownCompleteChunk();
    case ZQ_CT_COOKIE_ECHO:
        return new zqCookieEchoChunk();
    case ZQ_CT_COOKIE_ACK:
        return new zqCookieAckChunk();
    default:
        return nullptr;
    }
}
