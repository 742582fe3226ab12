#include "online/zqLobby/zqLSGServices/zqBandwidthTestClient.h"

#include <cstring>

#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqBandwidthTestClient";

void putLe(uint8_t* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint64_t getLe(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}
uint32_t saturate(uint64_t v)
{
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}
uint64_t elapsedMs(const zqElapsedTimer& timer)
{
    return timer.getElapsedMicroseconds() / 1000;
}

// Reads n untyped little-endian bytes of the reply.
bool readLe(zqByteBuffer& b, uint64_t* v, uint32_t n)
{
    uint8_t bytes[8] = {};
    if (!b.read(bytes, n))
        return false;
    *v = getLe(bytes, int(n));
    return true;
}
} // namespace

bool zqBandwidthTestResults::serialize(uint8_t* out, uint32_t size) const
{
    if (!ZQ_ASSERT(out && size >= ZQ_BANDWIDTH_RESULTS_SIZE, "zqBandwidthTestResults failed to serialize."))
        return false;
    putLe(out, saturate(m_bytesReceived), 4);
    putLe(out + 4, m_receivePeriodMs, 4);
    putLe(out + 8, m_meanSequence, 4);
    putLe(out + 12, m_lowestSequence, 4);
    putLe(out + 16, m_highestSequence, 4);
    return true;
}

bool zqBandwidthTestResults::deserialize(const uint8_t* in, uint32_t size)
{
    if (!ZQ_ASSERT(in && size >= ZQ_BANDWIDTH_RESULTS_SIZE, "zqBandwidthTestResults failed to deserialize."))
        return false;
    m_bytesReceived = getLe(in, 4);
    m_receivePeriodMs = uint32_t(getLe(in + 4, 4));
    m_meanSequence = uint32_t(getLe(in + 8, 4));
    m_lowestSequence = uint32_t(getLe(in + 12, 4));
    m_highestSequence = uint32_t(getLe(in + 16, 4));
    return true;
}

float zqBandwidthTestResults::getBandwidthKbps() const
{
    const double seconds = double(m_receivePeriodMs < 2 ? 1 : m_receivePeriodMs) / 1000.0;
    return float(double(m_bytesReceived) * 8.0 / seconds / 1024.0);
}

zqBandwidthTestClient::~zqBandwidthTestClient()
{
    stop();
    quit();
}

bool zqBandwidthTestClient::init(zqLobbyService* lobby)
{
    m_error = ZQ_BANDWIDTH_ERROR_NOT_INITIALISED;
    if (m_initialised)
    {
        ZQ_LOG_WARN(kChannel, "zqBandwidthTestClient already initialized.");
        return false;
    }
    if (!create(false, false))
    {
        ZQ_LOG_ERR(kChannel, "zqBandwidthTestClient failed to create UDP socket.");
        return false;
    }
    m_error = 0;
    m_initialised = true;
    m_lobby = lobby;
    ZQ_LOG_INFO(kChannel, "Initialised client.");
    return true;
}

bool zqBandwidthTestClient::launch(const uint8_t* payload, uint32_t size)
{
    zqRemoteTaskManager* manager = m_lobby ? m_lobby->getTaskManager() : nullptr;
    zqByteBuffer request(size + 2, false);
    const uint8_t head[2] = {ZQ_SERVICE_BANDWIDTH_TEST, 1};
    if (!manager || !request.write(head, 2) || !request.write(payload, size))
    {
        m_error = ZQ_TASK_ERROR_NOT_SENT;
        return false;
    }
    m_error = uint32_t(manager->launchRawTask(m_task, request));
    if (m_error != 0)
        m_task = nullptr;
    return m_error == 0;
}

void zqBandwidthTestClient::start(uint32_t type)
{
    m_error = ZQ_BANDWIDTH_ERROR_START;
    if (!m_initialised)
        return (void)ZQ_LOG_WARN(kChannel, "zqBandwidthTestClient not initialized.");
    if (m_state != ZQ_BANDWIDTH_TEST_IDLE && m_state != ZQ_BANDWIDTH_TEST_FINISHED)
        return (void)ZQ_LOG_WARN(kChannel, "zqBandwidthTestClient already in use.");
    if (!m_lobby)
        return (void)ZQ_LOG_WARN(kChannel, "Cannot start test as lobby service pointer is invalid.");
    if (!m_lobby->getTaskManager())
        return (void)ZQ_LOG_WARN(kChannel, "Failed to retreive task manager from lobby service.");
    uint8_t payload[16] = {};
    payload[0] = 0;
    payload[1] = uint8_t(type);
    if (!launch(payload, sizeof payload))
        return (void)ZQ_LOG_WARN(kChannel, "Failed to start task for bandwidth test of type: %u.", type);
    m_state = ZQ_BANDWIDTH_TEST_REQUESTING_TEST;
    m_replyHandled = false;
    m_type = type;
    m_upload.reset();
    m_download.reset();
    m_sent = 0;
    m_nextSequence = 0;
    ZQ_LOG_INFO(kChannel, "Started bandwidth test of type: %u.", type);
}

void zqBandwidthTestClient::pump()
{
    if (!m_initialised)
        ZQ_LOG_WARN(kChannel, "Pumping uninitialized zqBandwidthTestClient.");
    switch (m_state)
    {
    case ZQ_BANDWIDTH_TEST_IDLE:
        ZQ_LOG_WARN(kChannel, "Pumping idle zqBandwidthTestClient.");
        return;
    case ZQ_BANDWIDTH_TEST_REQUESTING_TEST:
        return pumpRequest();
    case ZQ_BANDWIDTH_TEST_UPLOAD_WAIT:
        if (elapsedMs(m_phase) >= m_senderInitialWait)
        {
            m_state = ZQ_BANDWIDTH_TEST_UPLOADING;
            m_nextSequence = 0;
            m_phase.start();
        }
        return;
    case ZQ_BANDWIDTH_TEST_UPLOADING:
        return pumpUpload();
    case ZQ_BANDWIDTH_TEST_DOWNLOAD_WAIT:
    case ZQ_BANDWIDTH_TEST_DOWNLOADING:
        return pumpDownload();
    case ZQ_BANDWIDTH_TEST_FINALIZING:
        return pumpFinalize();
    default:
        return;
    }
}

void zqBandwidthTestClient::pumpRequest()
{
    // Pumps after a rejection used to overwrite the server's code with 4 and assert each time.
    if (m_replyHandled)
        return;
    ZQ_ASSERT(m_task, "zqBandwidthTestClient status is ZQ_REQUESTING_TEST with null task handle.");
    if (!m_task)
    {
        m_error = ZQ_BANDWIDTH_ERROR_REPLY;
        return;
    }
    switch (m_task->getStatus())
    {
    case ZQ_NOT_STARTED:
        ZQ_LOG_ERR(kChannel, "zqBandwidthTestClient status is ZQ_BANDWIDTH_TEST_REQUESTING_TEST but task is "
                             "zqRemoteTask::ZQ_EMPTY.");
        return;
    case ZQ_PENDING:
        m_error = 0;
        return;
    case ZQ_DONE: {
        m_error = 0;
        zqReference<zqByteBuffer> reply = m_task->getTaskReply();
        m_task = nullptr;
        m_error = ZQ_BANDWIDTH_ERROR_REPLY;
        m_replyHandled = true;
        if (reply)
            handleStartReply(*reply);
        return;
    }
    case ZQ_TIMED_OUT:
        ZQ_LOG_WARN(kChannel, "zqBandwidthTestClient test request timed out.");
        return;
    default:
        return;
    }
}

// The lobby chooses the packets, their rate and their target: within the settings' bounds
// only, and never a broadcast, multicast or unspecified address (nor loopback unless allowed).
bool zqBandwidthTestClient::acceptParameters()
{
    const zqSettings& s = zqGetSettings();
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&m_serverAddress);
    const bool unspecified = m_serverAddress == 0;
    const bool broadcast = m_serverAddress == 0xFFFFFFFFu;
    const bool multicast = a[0] >= 224 && a[0] <= 239;
    const bool loopback = a[0] == 127;
    const char* why = nullptr;
    if (m_packetSize < ZQ_BANDWIDTH_MIN_PACKET || m_packetSize > ZQ_BANDWIDTH_MAX_PACKET)
        why = "packet size";
    else if (m_numPackets == 0 || m_numPackets > s.bandwidthMaxPackets ||
             uint64_t(m_packetSize) * m_numPackets > s.bandwidthMaxBytes)
        why = "packet count";
    else if (m_senderInitialWait > s.bandwidthMaxDurationMs || m_sendDuration > s.bandwidthMaxDurationMs ||
             m_receiverInitialWait > s.bandwidthMaxDurationMs || m_receiveDuration > s.bandwidthMaxDurationMs ||
             m_lingerDuration > s.bandwidthMaxDurationMs)
        why = "duration";
    else if (unspecified || broadcast || multicast || (loopback && !s.bandwidthAllowLoopback) || m_serverPort == 0)
        why = "test server address";
    if (!why)
        return true;
    ZQ_LOG_ERR(kChannel, "Refused bandwidth test parameters (%s): m_packetSize:%u m_numPackets:%u", why, m_packetSize,
               m_numPackets);
    return false;
}

void zqBandwidthTestClient::handleStartReply(zqByteBuffer& reply)
{
    reply.setTypeCheck(false);
    uint64_t v = 0;
    if (!readLe(reply, &v, 1))
        return;
    if (v == 1)
    {
        if (!readLe(reply, &v, 2))
            return (void)ZQ_LOG_ERR(kChannel, "Failed to parse bandwidth test error code.");
        m_error = uint32_t(v);
        ZQ_LOG_INFO(kChannel, "Request for bandwidth test rejected (%u).", m_error);
        return;
    }
    if (v != 0)
        return;
    uint32_t* const fields[7] = {&m_packetSize,         &m_numPackets,      &m_senderInitialWait, &m_sendDuration,
                                 &m_receiverInitialWait, &m_receiveDuration, &m_lingerDuration};
    bool ok = true;
    for (uint32_t* f : fields)
    {
        ok = ok && readLe(reply, &v, 4);
        *f = uint32_t(v);
    }
    ok = ok && readLe(reply, &v, 2);
    m_serverPort = uint16_t(v);
    ok = ok && reply.read(&m_serverAddress, 4) && reply.read(m_testID, 8);
    if (!ok)
        return (void)ZQ_LOG_ERR(kChannel, "Failed to parse bandwidth test reply.");
    if (!acceptParameters())
        return;
    zqMemory::deallocate(m_packet);
    // One spare byte: a datagram longer than the packet size reads as one byte too long,
    // not cut to the packet size and counted.
    m_packet = static_cast<uint8_t*>(zqMemory::allocate(size_t(m_packetSize) + 1));
    if (!m_packet)
        return (void)ZQ_LOG_ERR(kChannel, "Failed to parse bandwidth test reply.");
    // The filler is drawn once per test; each packet then only writes its header.
    zqRandom filler;
    filler.nextBytes(m_packet + ZQ_BANDWIDTH_MIN_PACKET, m_packetSize - ZQ_BANDWIDTH_MIN_PACKET);
    m_error = 0;
    ZQ_LOG_INFO(kChannel,
                "Starting upload test: m_packetSize:%u m_numPackets:%u m_senderInitialWait:%u m_sendDuration:%u "
                "m_receiverInitialWait:%u m_receiveDuration:%u m_lingerDuration:%u m_lsgPort:%u m_lsgAddr:%u ",
                m_packetSize, m_numPackets, m_senderInitialWait, m_sendDuration, m_receiverInitialWait,
                m_receiveDuration, m_lingerDuration, unsigned(m_serverPort), m_serverAddress);
    m_phase.start();
    m_state = ZQ_BANDWIDTH_TEST_UPLOAD_WAIT;
    m_replyHandled = false;
}

void zqBandwidthTestClient::pumpUpload()
{
    const zqAddr server(zqInetAddr(m_serverAddress), m_serverPort);
    // A send duration of 0 sends everything at once (and divides by nothing).
    auto target = [&]() -> uint32_t {
        if (m_sendDuration == 0)
            return m_numPackets;
        const uint64_t ms = elapsedMs(m_phase);
        if (ms >= m_sendDuration)
            return m_numPackets;
        return uint32_t(uint64_t(m_numPackets) * ms / m_sendDuration);
    };
    uint32_t due = target();
    uint32_t sentNow = 0;
    while (m_nextSequence < due)
    {
        putLe(m_packet, m_nextSequence, 4);
        memcpy(m_packet + 4, m_testID, 8);
        const int n = sendTo(server, m_packet, m_packetSize);
        if (n < 0 || uint32_t(n) != m_packetSize)
            break;
        ++m_nextSequence;
        ++m_sent;
        ++sentNow;
    }
    due = target();
    if (sentNow > 0 && m_nextSequence < due && sentNow < due - m_nextSequence)
        m_nextSequence = due; // late packets are skipped, not sent late
    if (m_nextSequence < m_numPackets)
        return;
    ZQ_LOG_INFO(kChannel, "Upload bandwidth test took %.2fs to send %u/%u packets of %u bytes each.",
                double(m_phase.getElapsedTimeInS()), m_sent, m_numPackets, m_packetSize);
    if (m_type == 0)
        return finalize();
    if (m_type != 1)
        return;
    ZQ_LOG_INFO(kChannel,
                "Starting download test: m_packetSize:%u m_numPackets:%u m_senderInitialWait:%u m_sendDuration:%u "
                "m_receiverInitialWait:%u m_receiveDuration:%u m_lingerDuration:%u m_lsgPort:%u m_lsgAddr:%u ",
                m_packetSize, m_numPackets, m_senderInitialWait, m_sendDuration, m_receiverInitialWait,
                m_receiveDuration, m_lingerDuration, unsigned(m_serverPort), m_serverAddress);
    m_state = ZQ_BANDWIDTH_TEST_DOWNLOAD_WAIT;
    m_phase.start();
    m_sequenceTotal = 0;
}

void zqBandwidthTestClient::pumpDownload()
{
    const zqAddr server(zqInetAddr(m_serverAddress), m_serverPort);
    for (;;)
    {
        zqAddr from;
        const int n = receiveFrom(from, m_packet, m_packetSize + 1);
        if (n < 0)
            break;
        const uint32_t s = n >= 4 ? uint32_t(getLe(m_packet, 4)) : 0;
        if (uint32_t(n) != m_packetSize || from != server || s >= m_numPackets || memcmp(m_packet + 4, m_testID, 8) != 0)
        {
            ZQ_LOG_WARN(kChannel, "Received malformed bandwidth test packet.");
            continue;
        }
        if (m_download.m_bytesReceived == 0)
        {
            m_state = ZQ_BANDWIDTH_TEST_DOWNLOADING;
            m_phase.start();
            ZQ_ASSERT(m_download.m_bytesReceived == 0, "Bandwidth test download results not cleared.");
            ZQ_ASSERT(m_download.m_receivePeriodMs == 1, "Bandwidth test download results not cleared.");
            ZQ_ASSERT(m_sequenceTotal == 0, "Bandwidth test download results not cleared.");
            m_download.m_meanSequence = m_download.m_lowestSequence = m_download.m_highestSequence = s;
        }
        m_download.m_bytesReceived += uint64_t(n) + 8;
        m_download.m_receivePeriodMs = saturate(elapsedMs(m_phase));
        if (s < m_download.m_lowestSequence)
            m_download.m_lowestSequence = s;
        if (s > m_download.m_highestSequence)
            m_download.m_highestSequence = s;
        m_sequenceTotal += s;
        const uint64_t packets = m_download.m_bytesReceived / (uint64_t(m_packetSize) + 8);
        m_download.m_meanSequence = uint32_t(m_sequenceTotal / (packets ? packets : 1));
        m_lastPacket.start();
    }
    const uint64_t ms = elapsedMs(m_phase);
    if (m_state == ZQ_BANDWIDTH_TEST_DOWNLOAD_WAIT)
    {
        // The receive duration may be shorter than the send duration: the excess is 0 then.
        const uint64_t excess = m_receiveDuration > m_sendDuration ? uint64_t(m_receiveDuration) - m_sendDuration : 0;
        const uint64_t limit = uint64_t(m_receiverInitialWait) + excess;
        if (ms >= limit)
        {
            ZQ_LOG_WARN(kChannel, "Download test timed out. Failed to receive any download packets in %.2fs.",
                        double(limit) / 1000.0);
            finalize();
        }
        return;
    }
    if (ms >= m_receiveDuration &&
        elapsedMs(m_lastPacket) >= uint64_t(m_download.m_receivePeriodMs) + m_lingerDuration)
    {
        ZQ_LOG_INFO(kChannel, "Download test complete. Received %u bytes in %.2fs.",
                    saturate(m_download.m_bytesReceived), double(m_download.m_receivePeriodMs) / 1000.0);
        finalize();
    }
}

void zqBandwidthTestClient::finalize()
{
    m_state = ZQ_BANDWIDTH_TEST_FINALIZING;
    m_replyHandled = false;
    m_error = ZQ_BANDWIDTH_ERROR_START;
    if (!m_lobby)
        return (void)ZQ_LOG_WARN(kChannel, "Finalize bandwidth test failed, lobby service invalid.");
    if (!m_lobby->getTaskManager())
        return (void)ZQ_LOG_WARN(kChannel, "Failed to retreive task manager from lobby service.");
    uint8_t payload[1 + ZQ_BANDWIDTH_RESULTS_SIZE] = {1};
    if (!m_download.serialize(payload + 1, ZQ_BANDWIDTH_RESULTS_SIZE))
        return (void)ZQ_LOG_WARN(kChannel, "Failed to pack request buffer for finalize bandwidth test.");
    if (launch(payload, sizeof payload))
        ZQ_LOG_INFO(kChannel, "Finalize bandwidth test task started.");
    else
        ZQ_LOG_WARN(kChannel, "Failed to start task for finalize bandwidth test.");
}

void zqBandwidthTestClient::pumpFinalize()
{
    if (m_replyHandled)
        return;
    ZQ_ASSERT(m_task, "zqBandwidthTestClient status is ZQ_BANDWIDTH_TEST_FINALIZING with null task handle.");
    if (!m_task)
    {
        m_error = ZQ_BANDWIDTH_ERROR_REPLY;
        return;
    }
    switch (m_task->getStatus())
    {
    case ZQ_NOT_STARTED:
        ZQ_LOG_ERR(kChannel,
                   "zqBandwidthTestClient status is ZQ_BANDWIDTH_TEST_FINALIZING but task is zqRemoteTask::ZQ_EMPTY.");
        return;
    case ZQ_PENDING:
        m_error = 0;
        return;
    case ZQ_DONE: {
        zqReference<zqByteBuffer> reply = m_task->getTaskReply();
        m_task = nullptr;
        m_error = ZQ_BANDWIDTH_ERROR_REPLY;
        m_replyHandled = true;
        if (!reply)
            return;
        reply->setTypeCheck(false);
        uint64_t v = 0;
        if (!readLe(*reply, &v, 1))
            return;
        if (v == 1)
        {
            if (!readLe(*reply, &v, 2))
                return (void)ZQ_LOG_ERR(kChannel, "Failed to parse bandwidth test error code.");
            m_error = uint32_t(v);
            ZQ_LOG_INFO(kChannel, "Request for bandwidth finalize rejected (%u).", m_error);
            return;
        }
        uint8_t results[ZQ_BANDWIDTH_RESULTS_SIZE];
        if (v != 0 || !reply->read(results, sizeof results) || !m_upload.deserialize(results, sizeof results))
            return;
        ZQ_LOG_INFO(kChannel, "Bandwidth test finalize complete.");
        m_state = ZQ_BANDWIDTH_TEST_FINISHED;
        m_error = 0;
        return;
    }
    case ZQ_TIMED_OUT:
        ZQ_LOG_WARN(kChannel, "zqBandwidthTestClient finalize request timed out.");
        return;
    default:
        return;
    }
}

void zqBandwidthTestClient::stop()
{
    ZQ_LOG_INFO(kChannel, "Stopping bandwidth test of type: %u.", m_type);
    m_task = nullptr;
    zqMemory::deallocate(m_packet);
    m_packet = nullptr;
    m_state = ZQ_BANDWIDTH_TEST_IDLE;
    m_error = 0;
    m_replyHandled = false;
}

void zqBandwidthTestClient::quit()
{
    if (!m_initialised)
        return (void)ZQ_LOG_INFO(kChannel, "quit called on uninitialized zqBandwidthTestClient instance.");
    if (!close())
        ZQ_LOG_ERR(kChannel, "zqBandwidthTestClient failed to close UDP socket.");
    m_initialised = false;
    ZQ_LOG_INFO(kChannel, "Quit client.");
}
