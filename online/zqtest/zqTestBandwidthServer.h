#pragma once
// A UDP bandwidth test server on 127.0.0.1 for tests and tools, pumped by its owner. The
// lobby test server hands out its parameters (start reply) and its measure of the upload
// (finalize reply); after the last upload packet of a download test it sends the stream back.
#include <cstdint>
#include <map>
#include <vector>

namespace zqtest {

struct BandwidthParams
{
    uint32_t packetSize = 1288;
    uint32_t numPackets = 64;
    uint32_t senderInitialWait = 0;
    uint32_t sendDuration = 40;
    uint32_t receiverInitialWait = 1000;
    uint32_t receiveDuration = 40;
    uint32_t lingerDuration = 20;
    // 0: this server's own address and port.
    uint32_t address = 0; // network order
    uint16_t port = 0;
    // Off: a download test gets no stream back (the client times out).
    bool sendDownload = true;
    // Bytes added to each download packet beyond the packet size (a malformed stream).
    uint32_t downloadExtraBytes = 0;
};

class BandwidthServer
{
public:
    BandwidthServer() = default;
    ~BandwidthServer();
    BandwidthServer(const BandwidthServer&) = delete;
    BandwidthServer& operator=(const BandwidthServer&) = delete;

    bool start();
    uint16_t getPort() const { return m_port; }
    void pump();

    BandwidthParams params;
    // The start reply's bytes after the result byte, for a new test of the type.
    std::vector<uint8_t> beginTest(uint32_t type);
    // The upload results (20 bytes) of the last test.
    std::vector<uint8_t> uploadResults() const;
    // What the last finalize carried (the client's download results).
    std::vector<uint8_t> lastDownloadResults;
    uint64_t bytesReceived() const { return m_bytes; }
    uint32_t packetsReceived() const { return m_packets; }
    uint32_t downloadPacketsSent() const { return m_downloadSent; }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
    uint64_t m_testID = 0;
    uint32_t m_type = 0;
    uint64_t m_bytes = 0;
    uint32_t m_packets = 0;
    uint32_t m_lowest = 0;
    uint32_t m_highest = 0;
    uint64_t m_sequenceTotal = 0;
    uint64_t m_firstUs = 0;
    uint64_t m_lastUs = 0;
    uint32_t m_downloadSent = 0;
    bool m_downloadDue = false;
    std::vector<uint8_t> m_client; // sockaddr bytes of the uploader
};

} // namespace zqtest
