#pragma once
// The relay packets that relay routers exchange inside the data packets of their secure
// associations (the datagram's first byte set to 51). Each starts with a 2-byte length (the
// bytes after it, which is also the association payload's encrypted length), the type and a
// format byte 2. Forward: source and destination endpoints, then the payload. Final: the
// source, then the payload. Route add and remove: a count and endpoints. Relayer info: a
// load, a count and {endpoint, latency} entries.
//
// Counts come from peers: a count is checked against the bytes that are there (and the most a
// 1264-byte packet can hold) before any entry is read.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqRelay/zqRelayRouteManager.h"

enum zqRelayPacketType : uint8_t
{
    ZQ_RELAY_DATA = 51,
    ZQ_RELAY_FORWARD = 52,
    ZQ_RELAY_FINAL = 53,
    ZQ_RELAY_ROUTE_ADD = 54,
    ZQ_RELAY_ROUTE_REMOVE = 55,
    ZQ_RELAYER_INFO_REQUEST = 56,
    ZQ_RELAYER_INFO_REPLY = 57,
    ZQ_RELAY_LAST_TYPE = 59,
};

inline constexpr uint32_t ZQ_RELAY_PACKET_BUFFER = 1264;
inline constexpr uint32_t ZQ_RELAY_HEADER_SIZE = 4;
inline constexpr uint32_t ZQ_RELAY_FORWARD_HEADER = 70;
inline constexpr uint32_t ZQ_RELAY_FINAL_HEADER = 37;
inline constexpr uint32_t ZQ_RELAY_ROUTE_ENTRY = ZQ_ENDPOINT_SERIALIZED_SIZE;      // 33
inline constexpr uint32_t ZQ_RELAY_INFO_ENTRY = ZQ_ENDPOINT_SERIALIZED_SIZE + 2;   // 35
inline constexpr uint32_t ZQ_RELAY_MAX_ROUTE_ENTRIES = (ZQ_RELAY_PACKET_BUFFER - 6) / ZQ_RELAY_ROUTE_ENTRY;  // 38
inline constexpr uint32_t ZQ_RELAY_MAX_INFO_ENTRIES = (ZQ_RELAY_PACKET_BUFFER - 10) / ZQ_RELAY_INFO_ENTRY;   // 35

class zqRelayPacket
{
public:
    zqRelayPacket() = default;
    explicit zqRelayPacket(uint8_t type) : m_type(type) {}
    virtual ~zqRelayPacket() = default;
    uint8_t getType() const { return m_type; }

protected:
    bool writeHeader(uint8_t* buffer, uint32_t size, uint32_t& offset) const;
    bool readHeader(const uint8_t* buffer, uint32_t size, uint32_t& offset, uint16_t& length);
    static bool finish(uint8_t* buffer, uint32_t total);

    uint8_t m_type = 0;
    uint8_t m_format = 2;
};

class zqRelayForward : public zqRelayPacket
{
public:
    zqRelayForward() = default;
    zqRelayForward(const zqEndpoint& source, const zqEndpoint& destination)
        : zqRelayPacket(ZQ_RELAY_FORWARD), m_source(source), m_destination(destination)
    {
    }
    uint32_t serialize(uint8_t* buffer, uint32_t size, const uint8_t* payload, uint32_t payloadLength) const;
    bool deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local,
                     const uint8_t** payload, uint32_t* payloadLength);
    const zqEndpoint& getSource() const { return m_source; }
    const zqEndpoint& getDestination() const { return m_destination; }
    float getFlowAge() const { return m_flowTimer.getElapsedTimeInS(); }
    void touch() { m_flowTimer.start(); }

private:
    zqEndpoint m_source;
    zqEndpoint m_destination;
    zqElapsedTimer m_flowTimer;
};

class zqRelayFinal : public zqRelayPacket
{
public:
    zqRelayFinal() : zqRelayPacket(ZQ_RELAY_FINAL) {}
    explicit zqRelayFinal(const zqEndpoint& source) : zqRelayPacket(ZQ_RELAY_FINAL), m_source(source) {}
    uint32_t serialize(uint8_t* buffer, uint32_t size, const uint8_t* payload, uint32_t payloadLength) const;
    bool deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local,
                     const uint8_t** payload, uint32_t* payloadLength);
    const zqEndpoint& getSource() const { return m_source; }

private:
    zqEndpoint m_source;
};

// Route add (54) and route remove (55) share their form.
class zqRelayRouteList : public zqRelayPacket
{
public:
    explicit zqRelayRouteList(uint8_t type) : zqRelayPacket(type) {}
    uint32_t addEndpoint(const zqEndpoint& e) { return m_endpoints.pushBack(e), m_endpoints.getSize(); }
    uint32_t serialize(uint8_t* buffer, uint32_t size, uint32_t start, uint32_t* next) const;
    bool deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local);
    const zqArray<zqEndpoint>& getEndpoints() const { return m_endpoints; }

private:
    zqArray<zqEndpoint> m_endpoints;
};

class zqRelayRouteAdd : public zqRelayRouteList
{
public:
    zqRelayRouteAdd() : zqRelayRouteList(ZQ_RELAY_ROUTE_ADD) {}
};

class zqRelayRouteRemove : public zqRelayRouteList
{
public:
    zqRelayRouteRemove() : zqRelayRouteList(ZQ_RELAY_ROUTE_REMOVE) {}
};

class zqRelayerInfo : public zqRelayPacket
{
public:
    explicit zqRelayerInfo(uint8_t type);
    void addTarget(const zqEndpoint& e) { addTargetLatency(e, 0); }
    void addTargetLatency(const zqEndpoint& e, uint16_t latency);
    uint32_t serialize(uint8_t* buffer, uint32_t size, uint32_t start, uint32_t* next) const;
    bool deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local);
    const zqArray<zqTargetLatency>& getEntries() const { return m_entries; }
    uint32_t getLoad() const { return m_load; }
    void setLoad(uint32_t load) { m_load = load; }

private:
    zqArray<zqTargetLatency> m_entries;
    uint32_t m_load = 0;
};
