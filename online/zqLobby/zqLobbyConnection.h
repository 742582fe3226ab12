#pragma once
// One TCP connection to the lobby (or authentication) server. Messages are framed with a
// 32-bit size and an encrypted flag, queued in a fixed outgoing buffer and sent without
// blocking; the incoming stream is split back into messages. With a session key, outgoing
// frames are 3DES-CBC under an IV derived from a per-frame counter and carry a 4-byte
// HMAC-SHA1; incoming encrypted frames open with a fixed check value. Game thread only.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqContainers/zqCircularBuffer.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqMemory/zqReferencable.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

class zqLobbyConnection;

inline constexpr uint32_t ZQ_AUTH_INFO_SIZE = 160;
inline constexpr uint32_t ZQ_AUTH_INFO_KEY_OFFSET = 136;
inline constexpr uint32_t ZQ_SESSION_KEY_SIZE = 24;

enum zqLobbyConnectionStatus : int32_t
{
    ZQ_LOBBY_NOT_CONNECTED = 0,
    ZQ_LOBBY_CONNECTING = 1,
    ZQ_LOBBY_CONNECTED = 2,
    ZQ_LOBBY_CLOSING = 3,
    ZQ_LOBBY_CLOSED = 4,
};

class zqLobbyLinkListener
{
public:
    virtual ~zqLobbyLinkListener() = default;
    virtual void onConnect(const zqReference<zqLobbyConnection>&) {}
    virtual void onConnectFailed(const zqReference<zqLobbyConnection>&) {}
    virtual void onDisconnect(const zqReference<zqLobbyConnection>&) {}
};

// Client-side strictness the server's protocol does not promise, off by default: close on a
// plain frame once a session key is set, or on a server counter that does not rise.
struct zqLobbyConnectionOptions
{
    bool rejectPlainAfterLogin = false;
    bool requireRisingCounter = false;
};

class zqLobbyConnection : public zqReferencable
{
public:
    static constexpr uint32_t kDefaultBufferSize = 65535;
    static constexpr uint32_t kPlainHeaderSize = 5;
    static constexpr uint32_t kEncryptedHeaderSize = 9;
    // Room the size test keeps free below the capacity.
    static constexpr uint32_t kFrameReserve = 10;

    zqLobbyConnection(const zqReference<zqCommonAddr>& server, zqLobbyLinkListener* listener);
    // Memory null: that buffer is allocated (and owned) here.
    zqLobbyConnection(const zqReference<zqCommonAddr>& server, uint8_t* outgoing, uint32_t outgoingCapacity,
                      uint8_t* incoming, uint32_t incomingCapacity, zqLobbyLinkListener* listener);
    ~zqLobbyConnection() override;
    zqLobbyConnection(const zqLobbyConnection&) = delete;
    zqLobbyConnection& operator=(const zqLobbyConnection&) = delete;

    // authInfo: the 160-byte record; its bytes 136-159 are the session key.
    bool connect(const uint8_t* authInfo);
    void setSessionKey(const uint8_t* key);
    virtual bool send(const void* bytes, uint32_t length, bool encrypt);
    // Queues bytes as they are, unframed (the lobby hello).
    bool appendRaw(const void* bytes, uint32_t length);
    bool pump();
    bool getMessageToDispatch(uint8_t* type, zqReference<zqByteBuffer>* message);
    bool getMessageToDispatch(uint8_t* type, zqReference<zqBitBuffer>* message);
    void disconnect();
    int32_t getStatus() const { return m_status; }
    uint32_t getFreeReceiveSpace() const { return m_incoming.getTotalFreeSize(); }

    void setCheckValue(uint32_t value) { m_checkValue = value; }
    void setOptions(const zqLobbyConnectionOptions& options) { m_options = options; }
    // An empty frame after keepAliveMs without sending; a close after timeoutMs without receiving.
    void setTimes(uint32_t keepAliveMs, uint32_t timeoutMs)
    {
        m_keepAliveUs = uint64_t(keepAliveMs) * 1000u;
        m_receiveTimeoutUs = uint64_t(timeoutMs) * 1000u;
    }
    uint32_t getSendCounter() const { return m_sendCounter; }
    uint32_t getOutgoingCapacity() const { return m_outgoing.getCapacity(); }
    uint32_t getIncomingCapacity() const { return m_incoming.getCapacity(); }

protected:
    // Every counter value is used once: after 2^32 - 1 the connection closes instead of
    // wrapping back to the IV of counter 0.
    uint32_t m_sendCounter = 0;
    bool m_counterSpent = false;

private:
    bool receiveMessage(uint8_t* type, const uint8_t** payload, uint32_t* length);
    bool isMessageComplete();
    bool checkFrameHeader();
    void onConnected();
    void checkReceiveTimeout();
    bool pumpAfterQueueing();
    // Makes room for a whole frame in one block of the outgoing buffer, sending first if
    // needed; false when the connection closed or the frame does not fit.
    bool reserveFrame(uint32_t frameSize, const char* alignCondition);
    void close(const char* reason);
    bool sendEncrypted(const void* bytes, uint32_t length);
    // Drops the message's length bytes and wipes the whole frame being returned.
    void dropFrame(uint32_t length);

    zqReference<zqCommonAddr> m_server;
    zqCircularBuffer<uint8_t> m_incoming;
    zqCircularBuffer<uint8_t> m_outgoing;
    uint32_t m_currentSize = 0;
    uint8_t* m_frameStart = nullptr;
    uint32_t m_frameSize = 0;
    bool m_haveSize = false;
    zqStreamSocket m_socket;
    int32_t m_status = ZQ_LOBBY_NOT_CONNECTED;
    zqLobbyLinkListener* m_listener;
    zqCypher3Des m_cipher;
    uint8_t m_sessionKey[ZQ_SESSION_KEY_SIZE] = {};
    bool m_sessionKeySet = false;
    uint32_t m_checkValue = zqGetSettings().checkValue;
    uint64_t m_keepAliveUs = uint64_t(zqGetSettings().keepAliveMs) * 1000u;
    uint64_t m_receiveTimeoutUs = uint64_t(zqGetSettings().receiveTimeoutMs) * 1000u;
    zqLobbyConnectionOptions m_options;
    uint32_t m_lastServerCounter = 0;
    bool m_haveServerCounter = false;
    zqElapsedTimer m_keepAliveTimer;
    zqElapsedTimer m_receiveTimer;
};
