#pragma once
// The reliable connection to one peer over the socket router: a four-way handshake with
// verification tags and a stateless cookie (a responder keeps nothing before the cookie comes
// back), reliable ordered messages with selective acknowledgement and congestion control,
// unreliable messages, heartbeats, a receive time-out and a three-step shutdown. The store
// feeds it every datagram from its peer and asks it for one datagram at a time.
//
// Peers are outside input: a chunk that would not fit a packet is refused at send (it would
// stall the window), an init ack without a cookie is refused (the init is sent again), and
// the control queue holds a bounded number of chunks.
#include <cstdint>
#include <memory>

#include "online/zqConnection/zqConnection.h"
#include "online/zqConnection/zqPacket/zqInitAckChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"
#include "online/zqConnection/zqWindow/zqReliableReceiveWindow.h"
#include "online/zqConnection/zqWindow/zqReliableSendWindow.h"
#include "online/zqConnection/zqWindow/zqUnreliableReceiveWindow.h"
#include "online/zqConnection/zqWindow/zqUnreliableSendWindow.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

class zqAddressMap;
class zqCookieEchoChunk;
class zqSAckChunk;

// The largest chunk a packet built for the store's 1264-byte send buffer holds: the buffer
// less the 6 bytes the packet keeps back and its 6-byte header.
inline constexpr uint32_t ZQ_MAX_CHUNK_SIZE = 1252;

// Traffic of one connection. Byte counts add 28 (IP and UDP headers) per datagram.
struct zqConnectionStats
{
    uint32_t m_bytesSent = 0;
    uint32_t m_sendRate = 0;
    uint32_t m_smoothedSendDelta = 0;
    uint32_t m_bytesSentSnapshot = 0;
    uint32_t m_bytesReceived = 0;
    uint32_t m_averageSentSize = 0;
    uint32_t m_averageReceivedSize = 0;
    uint32_t m_largestSent = 0;
    uint32_t m_smallestSent = UINT32_MAX;
    uint32_t m_largestReceived = 0;
    uint32_t m_smallestReceived = UINT32_MAX;
    uint32_t m_datagramsSent = 0;
    uint32_t m_datagramsReceived = 0;
    float m_largestRTT = 0.0f;
    float m_smallestRTT = 0.0f;
    float m_lastRTT = 0.0f;

    void recordSent(uint32_t length);
    void recordReceived(uint32_t length);
    // Nothing for an interval that is not positive.
    void updateRate(float intervalSeconds);
};

class zqUnicastConnection : public zqConnection
{
public:
    ZQ_MEMORY_OPERATORS
    enum State : uint32_t
    {
        ZQ_UC_CLOSED = 0,
        ZQ_UC_COOKIE_WAIT = 1,
        ZQ_UC_COOKIE_ECHOED = 2,
        ZQ_UC_ESTABLISHED = 3,
        ZQ_UC_SHUTDOWN_PENDING = 4,
        ZQ_UC_SHUTDOWN_SENT = 5,
        ZQ_UC_SHUTDOWN_RECEIVED = 6,
        ZQ_UC_SHUTDOWN_ACK_SENT = 7,
    };
    static constexpr uint32_t kAdvertisedWindow = 15000;
    static constexpr uint8_t kMaxSends = 5;
    static constexpr float kRetransmitInterval = 0.5f;
    static constexpr float kReceiveTimeout = 9.0f;
    static constexpr float kHeartbeatInterval = 1.8f;
    static constexpr float kShutdownGuard = 5.0f;
    // Control chunks waiting at most; beyond them a new one is dropped (each is sent again or
    // asked for again by its peer).
    static constexpr uint32_t kMaxControlChunks = 64;

    // A null common address: the connection for a peer that opens one.
    zqUnicastConnection(const zqReference<zqCommonAddr>& commonAddr, zqAddressMap* addressMap);
    ~zqUnicastConnection() override;

    bool receive(const uint8_t* datagram, uint32_t length) override;
    bool send(const zqReference<zqMessage>& message, bool reliable) override;
    bool receiveMessage(zqReference<zqMessage>& message) override;
    uint32_t getStatus() const override;
    bool connect() override;
    void close() override;
    void disconnect() override;
    uint32_t getDataToSend(uint8_t* buffer, uint32_t size) override;
    bool sendHeartbeat();

    const zqConnectionStats& getStats() const { return m_stats; }
    zqConnectionStats& getStats() { return m_stats; }
    uint32_t getState() const { return m_state; }
    uint32_t getLocalTag() const { return m_localTag; }
    uint32_t getPeerTag() const { return m_peerTag; }
    float getSmoothedRTT() const { return m_srtt; }
    float getRTTVariance() const { return m_rttVariance; }
    const zqReliableSendWindow* getReliableSendWindow() const { return m_reliableSend.get(); }
    uint32_t getControlQueueCount() const { return m_control.getCount(); }

private:
    struct ControlEntry
    {
        zqReference<zqPacketChunk> chunk;
        uint8_t sendAlone = 0;
    };
    enum Event
    {
        kConnect,
        kConnectFailed,
        kDisconnect,
        kReconnect
    };

    void reset();
    void notify(Event event);
    bool queueControl(zqPacketChunk* chunk, bool sendAlone = false);
    bool refreshCommonAddr();

    bool handleInit(const zqReference<zqPacketChunk>& chunk);
    bool sendInitAck(uint32_t initiateTag);
    bool handleInitAck(const zqReference<zqPacketChunk>& chunk, uint32_t packetTag);
    bool handleCookieEcho(const zqReference<zqPacketChunk>& chunk);
    bool handleCookieAck(uint32_t packetTag);
    bool sendInit();
    bool sendCookieEcho(const zqReference<zqInitAckChunk>& initAck);
    bool sendCookieAck();
    bool handleData(const zqReference<zqPacketChunk>& chunk);
    bool handleSAck(const zqReference<zqPacketChunk>& chunk, uint64_t now);
    bool sendHeartbeatAck();
    bool sendShutdown();
    bool sendShutdownAck();
    // Counts one more try of the shutdown exchange and queues the chunk; false past the limit.
    template <class Chunk> bool sendShutdownStep(const char* what);
    bool sendShutdownComplete();
    void handleShutdown();
    bool handleShutdownAck();

    zqConnectionStats m_stats;
    std::unique_ptr<zqReliableSendWindow> m_reliableSend;
    std::unique_ptr<zqReliableReceiveWindow> m_reliableReceive;
    zqUnreliableSendWindow m_unreliableSend;
    zqUnreliableReceiveWindow m_unreliableReceive;
    zqQueue<ControlEntry> m_control;
    zqElapsedTimer m_lastSendTimer;
    zqElapsedTimer m_lastReceiveTimer;
    uint32_t m_state = ZQ_UC_CLOSED;
    uint32_t m_localTag = 0;
    uint32_t m_peerTag = 0;
    zqElapsedTimer m_initTimer;
    uint8_t m_initSends = 0;
    zqElapsedTimer m_cookieEchoTimer;
    uint8_t m_cookieEchoSends = 0;
    zqElapsedTimer m_shutdownTimer;
    uint8_t m_shutdownSends = 0;
    zqElapsedTimer m_shutdownGuardTimer;
    zqReference<zqInitAckChunk> m_initAck;
    float m_srtt = 0.0f;
    float m_rttVariance = 0.0f;
    zqAddressMap* m_addressMap = nullptr;
    // Left state 0 since the last reset: a later connect starts a new association.
    bool m_associated = false;
};
