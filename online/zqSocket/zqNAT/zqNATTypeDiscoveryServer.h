#pragma once
// NAT-type discovery, server side. With a primary address P:p (the router's socket) and a
// second address S:s it holds three more sockets, on S:p, P:s and S:s, and answers each
// request from the socket its kind names (0 P:p, 1 P:s, 2 S:p, 3 S:s) with the address the
// request came from and S:p. Requests reach it through the router (acceptPacket) and on S:p
// (pump). Replies to one source address are limited (zqDiscoveryLimits.h), and one pump reads
// at most kMaxDatagramsPerPump datagrams.
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqNAT/zqDiscoveryLimits.h"

struct zqNATTypeDiscoveryPacket;

class zqNATTypeDiscoveryServer : public zqPacketInterceptor
{
public:
    ZQ_MEMORY_OPERATORS
    static constexpr uint32_t kMaxDatagramsPerPump = 256;

    zqNATTypeDiscoveryServer() = default;
    explicit zqNATTypeDiscoveryServer(const zqDiscoveryServerLimits& limits) { m_limiter.configure(limits); }
    zqNATTypeDiscoveryServer(const zqNATTypeDiscoveryServer&) = delete;
    zqNATTypeDiscoveryServer& operator=(const zqNATTypeDiscoveryServer&) = delete;

    // The second address must differ from the primary in both its IP and its port.
    bool init(zqSocket* primary, const zqAddr& primaryAddr, const zqAddr& secondAddr);
    void pump();
    bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type) override;

    const zqAddr& getSocket2Addr() const { return m_socket2Addr; }
    const zqAddr& getSocket3Addr() const { return m_socket3Addr; }
    const zqAddr& getSocket4Addr() const { return m_socket4Addr; }
    const zqDiscoveryReplyLimiter& getLimiter() const { return m_limiter; }

private:
    bool readRequest(const uint8_t* data, uint32_t length, zqNATTypeDiscoveryPacket& request) const;
    bool acceptSerializedPacket(const zqAddr& sender, const zqNATTypeDiscoveryPacket& request, zqSocket* primary);

    zqSocket* m_socket = nullptr;
    zqSocket m_socket2;
    zqSocket m_socket3;
    zqSocket m_socket4;
    zqAddr m_primaryAddr;
    zqAddr m_socket2Addr;
    zqAddr m_socket3Addr;
    zqAddr m_socket4Addr;
    zqDiscoveryReplyLimiter m_limiter;
};
