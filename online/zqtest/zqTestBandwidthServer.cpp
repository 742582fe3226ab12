/*
 * Measures a numbered UDP packet stream from a client and, for a download test, sends one of the
 * same length back. Call start first, then beginTest, which clears the counters and builds the
 * parameters the client needs, then pump repeatedly while packets arrive; uploadResults reads the
 * counters at any time. There is no thread and no lock here, so the owner makes these calls from
 * one thread.
 */
#include "online/zqtest/zqTestBandwidthServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqtest {

namespace {
void put(std::vector<uint8_t>& v, uint64_t x, int n)
{
    for (int i = 0; i < n; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
uint64_t nowUs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

BandwidthServer::~BandwidthServer()
{
    if (m_socket >= 0)
        close(m_socket);
}

bool BandwidthServer::start()
{
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port was left 0, so the system picks one; getsockname reads it back for getPort and
    // beginTest.
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return false;
    // pump reads until the socket has nothing left, so a blocking socket would hang it.
    fcntl(m_socket, F_SETFL, O_NONBLOCK);
    m_port = ntohs(a.sin_port);
    return true;
}

std::vector<uint8_t> BandwidthServer::beginTest(uint32_t type)
{
    // The low 24 bits come from the clock, so late packets of an earlier test normally carry
    // another ID and are skipped by pump.
    m_testID = 0x7E57000000000000ull + (nowUs() & 0xFFFFFF);
    m_type = type;
    m_bytes = m_packets = m_lowest = m_highest = 0;
    m_sequenceTotal = m_firstUs = m_lastUs = 0;
    m_downloadSent = 0;
    m_downloadDue = false;
    std::vector<uint8_t> v;
    for (uint32_t x : {params.packetSize, params.numPackets, params.senderInitialWait, params.sendDuration,
                       params.receiverInitialWait, params.receiveDuration, params.lingerDuration})
        put(v, x, 4);
    put(v, params.port ? params.port : m_port, 2);
    // Already in network order, so it is copied byte by byte instead of going through put, which
    // writes the low byte first.
    const uint32_t address = params.address ? params.address : htonl(INADDR_LOOPBACK);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    v.insert(v.end(), a, a + 4);
    put(v, m_testID, 8);
    return v;
}

std::vector<uint8_t> BandwidthServer::uploadResults() const
{
    std::vector<uint8_t> v;
    // The period runs from the first to the last accepted packet and is reported as at least 1 ms:
    // packets 500 us apart divide to 0 and are raised to 1 below.
    const uint64_t periodMs = m_lastUs > m_firstUs ? (m_lastUs - m_firstUs) / 1000 : 1;
    put(v, m_bytes > UINT32_MAX ? UINT32_MAX : m_bytes, 4);
    put(v, periodMs ? periodMs : 1, 4);
    put(v, m_packets ? m_sequenceTotal / m_packets : 0, 4);
    put(v, m_lowest, 4);
    put(v, m_highest, 4);
    return v;
}

void BandwidthServer::pump()
{
    if (m_socket < 0)
        return;
    // Larger than any UDP datagram, so n is the true length and the exact size test below can be
    // trusted to see oversized packets.
    std::vector<uint8_t> packet(65536);
    for (;;)
    {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            break;
        uint64_t id = 0;
        uint32_t s = 0;
        if (n >= 12)
        {
            memcpy(&s, packet.data(), 4);
            memcpy(&id, packet.data() + 4, 8);
        }
        // A packet under 12 bytes keeps ID 0, which no ID from beginTest equals.
        if (uint32_t(n) != params.packetSize || id != m_testID || s >= params.numPackets)
            continue;
        const uint64_t t = nowUs();
        if (m_packets == 0)
        {
            m_firstUs = t;
            m_lowest = m_highest = s;
        }
        m_lastUs = t;
        ++m_packets;
        // Each packet counts 8 bytes more than its datagram: one of 1288 bytes adds 1296.
        m_bytes += uint64_t(n) + 8;
        m_sequenceTotal += s;
        m_lowest = s < m_lowest ? s : m_lowest;
        m_highest = s > m_highest ? s : m_highest;
        m_client.assign(reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + sizeof from);
        // Only the last sequence number starts the download. Lost packets before it don't matter,
        // but if it is lost itself nothing is sent back.
        if (m_type == 1 && params.sendDownload && s + 1 == params.numPackets)
            m_downloadDue = true;
    }
    if (!m_downloadDue || m_client.empty())
        return;
    // Cleared before sending, so one trigger gives one stream however often pump runs.
    m_downloadDue = false;
    std::vector<uint8_t> out(size_t(params.packetSize) + params.downloadExtraBytes, 0x5A);
    for (uint32_t s = 0; s < params.numPackets; ++s)
    {
        memcpy(out.data(), &s, 4);
        memcpy(out.data() + 4, &m_testID, 8);
        // The socket doesn't block, so a packet the system refuses is not sent again; it is just
        // missing from the count.
        if (sendto(m_socket, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(m_client.data()),
                   socklen_t(m_client.size())) == ssize_t(out.size()))
            ++m_downloadSent;
    }
}

} // namespace zqtest
