#pragma once
// NAT traversal, client side: turns a peer's common address into an address at which its
// datagrams get through. Stage 1 sends direct requests to each of the peer's addresses,
// stage 2 asks the first introducer to forward a request to the peer's public address (the
// peer answers from behind its NAT), stage 3 repeats the direct requests. Each request
// carries an HMAC under a key only this host holds, so a reply altered on the way is dropped.
//
// A forwarded request makes this host send to the address inside it, so it is answered only
// when it comes from one of the introducers. Keep-alives to the introducers start as soon as
// they are known, so that an introducer forwards to this host. Destruction tells no listener
// (listeners may already be gone); cancelConnect and the pump's failures do.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqNAT/zqPacket/zqNATTraversalPacket.h"
#include "online/zqSocket/zqSocketRouter.h"

inline constexpr uint32_t ZQ_NAT_TRAV_HMAC_KEY_SIZE = 28;

struct zqNATTravClientData
{
    ZQ_MEMORY_OPERATORS
    uint32_t m_stage = 1;
    zqReference<zqCommonAddr> m_localCommonAddr;
    zqReference<zqCommonAddr> m_remoteCommonAddr;
    zqNATTravListener* m_listener = nullptr;
    zqNATTravListener* m_secondListener = nullptr;
    uint32_t m_tries = 0;
    zqElapsedTimer m_lastSendTimer;
    bool m_throttled = false;
    zqElapsedTimer m_pendingTimer;
};

class zqNATTravClient : public zqAddrLookupService
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : uint32_t
    {
        ZQ_NAT_TRAV_UNINITIALIZED = 0,
        ZQ_NAT_TRAV_IDLE = 1,
        ZQ_NAT_TRAV_PENDING = 2,
    };
    // Pending traversals at once; a connect beyond them is refused.
    static constexpr uint32_t kMaxRequests = 256;
    // A peer's local addresses tried per stage-1 round; the rest are not sent to.
    static constexpr uint32_t kMaxTargetLocalAddrs = 8;

    zqNATTravClient();
    ~zqNATTravClient() override;
    zqNATTravClient(const zqNATTravClient&) = delete;
    zqNATTravClient& operator=(const zqNATTravClient&) = delete;

    bool init(zqSocket* socket, zqServiceBandwidthArbitrator* arbitrator,
              const zqReference<zqCommonAddr>& localCommonAddr) override;
    bool quit() override;
    bool isInitialized() const override { return m_status != ZQ_NAT_TRAV_UNINITIALIZED; }
    void pump() override;
    bool connect(const zqReference<zqCommonAddr>& target, zqNATTravListener* listener, bool throttled) override;
    void cancelConnect(const zqReference<zqCommonAddr>& target) override;
    bool isConnecting(const zqReference<zqCommonAddr>& target) const override;
    void updateLocalCommonAddr(const zqReference<zqCommonAddr>& localCommonAddr) override;
    bool hasIntroducers() const override { return m_introducers.getSize() != 0; }
    // Also sends a keep-alive to the new introducers at once.
    bool setupIntroducers(const zqArray<zqAddr>& introducers) override;
    bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type) override;
    bool traversedRecently(const zqAddr& addr) const override;
    static constexpr uint32_t kRecentPeers = 64;
    static constexpr uint64_t kRecentMicroseconds = 60000000;

    uint32_t getStatus() const { return m_status; }
    uint32_t getPendingCount() const { return m_requests.getSize(); }
    // The stage of the pending request for the target, 0 when none.
    uint32_t getStage(const zqReference<zqCommonAddr>& target) const;
    const zqArray<zqAddr>& getIntroducers() const { return m_introducers; }

private:
    bool sendStage1(zqNATTravClientData& request);
    bool sendStage2(zqNATTravClientData& request);
    bool sendKeepAlive();
    bool computeHMAC(const zqNATTraversalPacket& packet, uint8_t* out) const;
    bool sendPacket(const zqNATTraversalPacket& packet, const zqAddr& to, zqNATTravClientData* throttledBy);
    void receiveFrom(const zqAddr& sender, zqNATTraversalPacket& packet);
    bool isIntroducer(const zqAddr& addr) const;
    void answer(zqNATTraversalPacket& packet, const zqAddr& to);
    // Remembers a host that traversed with this one (the oldest record makes room).
    void noteTraversal(const zqAddr& addr);
    static void tellFailed(const zqNATTravClientData& request);
    // Takes the request out of the table (the caller then owns it).
    zqNATTravClientData* take(uint32_t key);

    zqServiceBandwidthArbitrator* m_arbitrator = nullptr;
    zqArray<zqAddr> m_introducers;
    zqSocket* m_socket = nullptr;
    zqHashMap<uint32_t, zqNATTravClientData*> m_requests; // owned
    zqElapsedTimer m_keepAliveTimer;
    uint8_t m_hmacKey[ZQ_NAT_TRAV_HMAC_KEY_SIZE] = {};
    uint32_t m_status = ZQ_NAT_TRAV_UNINITIALIZED;
    zqReference<zqCommonAddr> m_localCommonAddr;
    struct RecentPeer
    {
        zqAddr addr;
        uint64_t stamp = 0;
        bool used = false;
    };
    RecentPeer m_recent[kRecentPeers];
};
