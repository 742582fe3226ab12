#pragma once
// The security layer under a peer's connection: a four-way handshake (init, init ack, cookie
// echo, cookie ack) with 16-bit verification tags and a stateless signed cookie on the
// responding side, a shared key from an ECDH exchange mixed with the pre-shared security key,
// then data packets encrypted and authenticated under that key with a replay window.
//
// Key pairs: each association makes its own pair, the first time it sends or handles a cookie
// echo (never for an init, which any host can send for free), and a new one when the peer
// restarts; so two hosts that associate again never reuse a key or an IV. After 2^22 data
// packets the association starts over as a restarted peer (new tag, new pair).
//
// The responder signs its cookies with a process nonce that is renewed every 60 s; the one
// before stays valid, so a cookie is good for 59 s and never after two renewals.
#include <cstdint>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqAddressMap.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSInitAck.h"
#include "online/zqSocket/zqSecurityKeyMap.h"

class zqSocket;

enum zqSocketLinkStatus : uint32_t
{
    ZQ_SOCKET_IDLE = 0,
    ZQ_SOCKET_PENDING = 1,
    ZQ_SOCKET_CONNECTED = 2,
    ZQ_SOCKET_LOST = 3,
};

class zqDTLSAssociation
{
public:
    ZQ_MEMORY_OPERATORS
    enum State : uint32_t
    {
        ZQ_DTLS_CLOSED = 0,
        ZQ_DTLS_COOKIE_WAIT = 1,
        ZQ_DTLS_COOKIE_ECHOED = 2,
        ZQ_DTLS_ESTABLISHED = 3,
    };
    static constexpr uint32_t kMaxResends = 5;
    static constexpr float kResendSeconds = 1.0f;
    static constexpr uint32_t kCookieLifetimeSeconds = 59;
    static constexpr uint32_t kNonceRenewSeconds = 60;
    // 3DES has 64-bit blocks: a key carries at most this many packets.
    static constexpr uint32_t kRekeyPackets = 1u << 22;

    zqDTLSAssociation(zqSocket* socket, zqSecurityKeyMap* keyMap, const zqAddr& peerAddr,
                      const zqReference<zqAddrHandle>& addrHandle, const zqReference<zqCommonAddr>& localCommonAddr,
                      zqAddressMap* addressMap, float receiveTimeout);
    virtual ~zqDTLSAssociation();
    zqDTLSAssociation(const zqDTLSAssociation&) = delete;
    zqDTLSAssociation& operator=(const zqDTLSAssociation&) = delete;

    int connect();
    // State 3: sends the payload (L, L bytes to encrypt, clear bytes) as one data packet.
    virtual int sendTo(const zqAddr& peerAddr, const uint8_t* data, uint32_t length);
    // Handles one received datagram. Data gives the payload length in out (which may be the
    // datagram's own buffer), the peer's address and handle; everything else gives -2.
    virtual int receiveFrom(zqAddr& sender, uint8_t* data, uint32_t length, zqReference<zqAddrHandle>& handle,
                            uint8_t* out, uint32_t outSize);
    void pump();
    uint32_t getStatus() const;
    uint32_t getState() const { return m_state; }
    zqReference<zqAddrHandle> getAddrHandle() const { return m_addrHandle; }
    zqSecurityID getSecID() const { return m_secID; }
    const zqAddr& getPeerAddr() const { return m_peerAddr; }
    uint16_t getLocalTag() const { return m_localTag; }
    uint16_t getPeerTag() const { return m_peerTag; }
    uint32_t getSequenceNumber() const { return m_seqNumber; }
    // Builds a data packet as sendTo would, without sending it; the buffer must be exactly
    // ZQ_MAX_DATAGRAM_SIZE bytes. 0 on failure.
    uint32_t prepareData(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize, uint8_t type = 6);
    // True when the association has made a key pair (it never does for an init alone).
    bool hasKeyPair() const { return m_ECCKey != nullptr; }

    // The process nonce that signs init acks: renewed when 60 s old, the previous one kept.
    static const uint8_t* currentNonce();
    static bool verifyWithNonce(const zqDTLSInitAck& ack);

    // Test support: moves the sent-packet counter (to reach the re-key point quickly).
    void setSequenceNumberForTest(uint32_t value) { m_seqNumber = value; }

private:
    struct Window
    {
        bool known = false;
        uint32_t last = 0;
        uint32_t mask = 0;
        // 1 newer, 2 far newer, -1 older unseen, 0 duplicate, -2 too old; by difference.
        int check(uint32_t value);
        void reset() { *this = Window(); }
    };

    void resetAsNew();
    bool makeKeyPair();
    void sendInit();
    void handleInit(const zqAddr& sender, const uint8_t* data, uint32_t length);
    void sendInitAck(const zqAddr& to, uint16_t initTag, const zqSecurityID& secID);
    void handleInitAck(const zqAddr& sender, const uint8_t* data, uint32_t length);
    void sendCookieEcho(const zqAddr& to);
    void handleCookieEcho(const zqAddr& sender, const uint8_t* data, uint32_t length);
    bool keyStep(const zqAddr& sender, const zqSecurityID& secID, const uint8_t* peerKey, bool freshPair,
                 const char* failure);
    // False (closed) when the address map has no room for the peer's handle.
    bool establishWith(const zqAddr& sender, const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID);
    void sendCookieAck(const zqAddr& to);
    void handleCookieAck(const zqAddr& sender, const uint8_t* data, uint32_t length);
    bool calculateSharedKey(const uint8_t* peerKey, const zqSecurityID& secID);
    int sendData(const uint8_t* data, uint32_t length, const zqAddr& to);
    int handleData(zqAddr& sender, uint8_t* data, uint32_t length, zqReference<zqAddrHandle>& handle, uint8_t* out,
                   uint32_t outSize);
    void handleError(const zqAddr& sender, const uint8_t* data, uint32_t length);
    void sendError(const zqAddr& to, const zqSecurityID& secID, uint8_t type);
    int send(const zqAddr& to, const uint8_t* packet, uint32_t length);
    void forgetKey();

    zqSocket* m_socket;
    zqSecurityKeyMap* m_keyMap;
    zqECCKey* m_ECCKey = nullptr; // owned; made when a cookie echo is sent or handled
    zqCypher3Des m_cypher;
    uint8_t m_sharedKey[ZQ_3DES_KEY_SIZE] = {};
    bool m_keyed = false;
    zqAddr m_peerAddr;
    zqReference<zqAddrHandle> m_addrHandle;
    uint32_t m_state = ZQ_DTLS_CLOSED;
    zqElapsedTimer m_lastReceiveTimer;
    zqElapsedTimer m_initTimer;
    uint8_t m_initResends = 0;
    zqElapsedTimer m_cookieEchoTimer;
    uint8_t m_cookieEchoResends = 0;
    uint16_t m_localTag = 0;
    uint16_t m_peerTag = 0;
    uint32_t m_seqNumber = 0;
    Window m_window;
    zqDTLSInitAck m_initAck;
    zqSecurityID m_secID;
    zqReference<zqCommonAddr> m_localCommonAddr;
    zqAddressMap* m_addressMap;
    float m_receiveTimeout;
};
