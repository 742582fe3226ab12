#pragma once
// The QoS probe: measures the path to remote hosts and answers their probes. Probing a host
// reaches it through NAT traversal, sends it up to four small requests about 0.9 s apart and
// reports the time to the first valid reply, with the block of data the host's listener
// gives. Sending is paced by the router's shared byte budget.
//
// A request costs 17 bytes and draws a reply of up to 1288, so replies go only to known peers
// (an association, or NAT traversal with this host within the last 60 s), at most two a
// second each. Probe ids are random and a reply counts only when it echoes a time stamp this
// host sent for that probe, so a stranger can neither guess a pending probe nor fake a latency.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqQoS/zqPacket/zqQoSPackets.h"
#include "online/zqSocket/zqSocketRouter.h"

struct zqQoSProbeInfo
{
    zqReference<zqCommonAddr> m_target;
    zqAddr m_probedAddr;
    float m_latency = 0.0f;
    const uint8_t* m_data = nullptr; // valid only during the call
    uint32_t m_dataSize = 0;
    bool m_disabled = false;
};

class zqQoSProbeListener
{
public:
    virtual ~zqQoSProbeListener() = default;
    virtual void onQoSProbeSuccess(const zqQoSProbeInfo&) {}
    virtual void onQoSProbeFailed(const zqReference<zqCommonAddr>&) {}
};

struct zqQoSProbeTarget
{
    zqReference<zqCommonAddr> m_target;
    zqSecurityID m_secID;
    zqSecurityKey m_secKey;
};

class zqQoSProbe : public zqNATTravListener, public zqProbeService
{
public:
    ZQ_MEMORY_OPERATORS
    static constexpr uint32_t kDefaultMaxBandwidth = 16384;
    static constexpr uint32_t kRequestsPerProbe = 4;
    static constexpr float kRetrySeconds = 0.9f;
    static constexpr float kRefillSeconds = 0.2f;
    // Probes at once, pending and active together; a probe beyond them is refused.
    static constexpr uint32_t kMaxProbes = 256;
    // Replies per known peer: a bucket of this rate and burst per address and port.
    static constexpr float kRepliesPerSecond = 2.0f;

    struct zqQoSProbeEntryWrapper
    {
        zqReference<zqCommonAddr> m_target;
        zqSecurityID m_secID;
        zqSecurityKey m_secKey;
        zqQoSProbeListener* m_listener = nullptr;
        zqAddr m_probedAddr;
        uint32_t m_sendCount = 0;
        zqElapsedTimer m_sendTimer;
        // The time stamps of the requests sent, which a reply must echo.
        uint64_t m_sentStamps[kRequestsPerProbe] = {};
    };

    zqQoSProbe();
    zqQoSProbe(zqSocket* socket, zqAddrLookupService* natTrav, zqServiceBandwidthArbitrator* arbitrator);
    ~zqQoSProbe() override;
    zqQoSProbe(const zqQoSProbe&) = delete;
    zqQoSProbe& operator=(const zqQoSProbe&) = delete;

    bool init(zqSocket* socket, zqAddrLookupService* natTrav, zqServiceBandwidthArbitrator* arbitrator) override;
    bool quit() override;
    void pump() override;
    void setKnownPeers(const zqKnownPeers* peers) override { m_knownPeers = peers; }

    bool probe(const zqReference<zqCommonAddr>& target, const zqSecurityID& secID, const zqSecurityKey& secKey,
               zqQoSProbeListener* listener);
    bool probe(const zqQoSProbeTarget& target, zqQoSProbeListener* listener);
    bool probe(const zqArray<zqQoSProbeTarget>& targets, zqQoSProbeListener* listener);
    void cancelProbes();
    bool isProbing() const { return m_pending.getSize() != 0 || m_active.getSize() != 0; }
    void setMaxBandwidth(uint32_t bitsPerSecond);
    uint32_t getMaxBandwidth() const { return m_maxBandwidth; }

    bool listen(const zqSecurityID& secID, const uint8_t* data, uint32_t size);
    bool setListenData(const uint8_t* data, uint32_t size) { return m_reply.setData(data, size); }
    void enableListener();
    void disableListener();
    void stopListening() { m_listenState = 0; }
    uint32_t getListenState() const { return m_listenState; }
    bool isInitialized() const { return m_initialized; }

    bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type) override;
    void onNATAddrDiscovery(const zqReference<zqCommonAddr>& target, const zqAddr& addr) override;
    void onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>& target) override;

private:
    struct PendingTarget
    {
        zqReference<zqCommonAddr> m_target;
        zqArray<zqQoSProbeEntryWrapper> m_entries;
    };

    bool handleRequest(const zqQoSRequestPacket& request, const zqAddr& sender);
    bool handleReply(const zqQoSReplyPacket& reply, const zqAddr& sender);
    // Whether sender may have one more reply now.
    bool admitReply(const zqAddr& sender);
    uint32_t findPending(const zqReference<zqCommonAddr>& target) const;
    uint32_t probeCount() const;
    uint32_t newProbeID() const;

    uint32_t m_maxBandwidth = kDefaultMaxBandwidth;
    zqSocket* m_socket = nullptr;
    zqAddrLookupService* m_natTrav = nullptr;
    zqServiceBandwidthArbitrator* m_arbitrator = nullptr;
    const zqKnownPeers* m_knownPeers = nullptr;
    zqElapsedTimer m_bandwidthTimer;
    uint32_t m_listenSecurityValue = 0;
    zqQoSReplyPacket m_reply;
    uint32_t m_listenState = 0;
    bool m_initialized = false;
    zqArray<PendingTarget> m_pending;
    zqHashMap<uint32_t, zqQoSProbeEntryWrapper> m_active;
    zqSourceBuckets m_replies;
};
