/*
 * Buffers reliable data chunks that may arrive out of order, hands them out in sequence and
 * maintains a SACK describing what has arrived. Chunks sit in a ring of slots indexed by sequence
 * number modulo the slot count, and reading empties a slot and frees its credit. Adding and
 * reading both update the pending SACK, which leaves with the next packet that has room for it.
 */
#include "online/zqConnection/zqWindow/zqReliableReceiveWindow.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace
{
const char* const kChannel = "zqConnection/windows";

// Out of line, so the read's path keeps no frame for the log call's arguments.
[[gnu::noinline, gnu::cold]] void logUnexpected(uint32_t expected, uint32_t n)
{
    ZQ_LOG_INFO(kChannel, "unexpected seq number. (%d != %d)", int32_t(expected), int32_t(n));
}
[[gnu::noinline, gnu::cold]] void logNoSAck()
{
    ZQ_LOG_ERR(kChannel, "No SACK available");
}
[[gnu::noinline, gnu::cold]] void logInfo(const char* text)
{
    ZQ_LOG_INFO(kChannel, "%s", text);
}
[[gnu::noinline, gnu::cold]] void logClash()
{
    ZQ_LOG_ERR(kChannel, "Window overflow (b) - error");
}
} // namespace

bool zqReliableReceiveWindow::add(const zqReference<zqDataChunk>& chunk)
{
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "zqReliableReceiveWindow::add, null chunk."))
        return false;
    const uint32_t s = zqSeqWiden(m_highest, chunk->getSequenceNumber());
    const uint32_t size = chunk->getSize();
    bool result = true;
    // Credit limits only numbers at or past the highest held. A chunk filling a hole gets in
    // regardless, or reading could stall for good: with credit 15000 and 14500 buffered, a
    // 1000-byte filler brings the total to 15500.
    if (!zqSeqBefore(s, m_highest) && int64_t(m_buffered) + size > m_credit)
    {
        logInfo("Not enough recv window credit.");
        result = false;
    }
    else if (zqSeqAfter(s, m_lastRead + ZQ_WINDOW_SLOTS))
    {
        logInfo("Window overflow (a) - info only");
        result = false;
    }
    else if (zqSeqAfter(s, m_lastRead))
    {
        // The range accepted, m_lastRead + 1 to m_lastRead + ZQ_WINDOW_SLOTS, maps each number to
        // a slot of its own.
        const uint32_t i = s % ZQ_WINDOW_SLOTS;
        if (m_slots[i].isNull())
        {
            m_slots[i] = chunk;
            m_sizes[i] = size;
            m_buffered += int32_t(size);
            if (zqSeqAfter(s, m_highest))
                m_highest = s;
            // The next in order with nothing held past it: the cumulative number moves to it,
            // and the SACK only we hold takes the new number and credit (what rebuildSAck
            // would do, without its searches).
            if (s == m_highest && s == m_cumulative + 1 && s != m_start && !zqSeqAfter(m_lastRead, m_cumulative))
            {
                m_cumulative = s;
                zqSAckChunk* sack = m_lastSAck.get();
                if (sack && !sack->getGapBlockCount() &&
                    sack->getReferenceCount() == 1 + (m_pendingSAck.get() == sack ? 1u : 0u))
                {
                    sack->setAdvertisedWindow(freeCredit());
                    sack->setCumulativeNumber(uint16_t(s));
                    m_pendingSAck = sack;
                    return true;
                }
            }
        }
        else if (m_slots[i]->getSequenceNumber() != chunk->getSequenceNumber())
        {
            // A duplicate with the held number does not get here: the first copy stays and the add
            // succeeds.
            logClash();
            result = false;
        }
    }
    // Refused and repeated chunks come here too, so a sender that missed an earlier SACK is told
    // again.
    rebuildSAck();
    return result;
}

void zqReliableReceiveWindow::rebuildSAck()
{
    // Slots up to m_lastRead are already emptied, so the search starts after whichever number is
    // later.
    uint32_t c = (zqSeqAfter(m_lastRead, m_cumulative) ? m_lastRead : m_cumulative) + 1;
    for (; !zqSeqAfter(c, m_highest) && !m_slots[c % ZQ_WINDOW_SLOTS].isNull(); ++c)
        m_cumulative = c;
    if (zqSeqAfter(m_lastRead, m_cumulative))
        m_cumulative = m_lastRead;
    // Nothing has arrived in order yet, so no SACK is made, even if chunks past a hole are held.
    if (m_cumulative == m_start)
        return;
    // Looked at through a plain pointer: a reference held here would count as a holder.
    zqSAckChunk* sack = m_lastSAck.get();
    // A higher count means a packet still holds this SACK; rewriting it would change that packet's
    // contents, so a new one is made.
    const uint32_t holders = 1 + (m_pendingSAck.get() == sack ? 1 : 0);
    if (!sack || sack->getReferenceCount() != holders)
    {
        m_lastSAck = new zqSAckChunk(freeCredit(), 0);
        sack = m_lastSAck.get();
    }
    else
    {
        sack->setAdvertisedWindow(freeCredit());
        if (sack->getGapBlockCount())
            sack->removeGapBlocks(ZQ_SACK_MAX_GAP_BLOCKS);
    }
    sack->setCumulativeNumber(uint16_t(m_cumulative));
    // In order, nothing held past the cumulative number: no gap blocks to find.
    if (m_highest == m_cumulative)
    {
        m_pendingSAck = sack;
        return;
    }
    bool open = false;
    uint32_t start = 0;
    // Gap blocks are offsets from the cumulative number, both ends included: with 1 cumulative and
    // 3 and 4 held, the block is 2 to 3.
    for (uint32_t r = m_cumulative + 1; !zqSeqAfter(r, m_highest); ++r)
    {
        const bool held = !m_slots[r % ZQ_WINDOW_SLOTS].isNull();
        if (held && !open)
        {
            open = true;
            start = r - m_cumulative;
        }
        else if (!held && open)
        {
            open = false;
            sack->addGapBlock(uint16_t(start), uint16_t(r - 1 - m_cumulative));
        }
    }
    if (open)
        sack->addGapBlock(uint16_t(start), uint16_t(m_highest - m_cumulative));
    m_pendingSAck = sack;
}

zqReference<zqDataChunk> zqReliableReceiveWindow::getNextToRead()
{
    const uint32_t expected = m_lastRead + 1;
    const uint32_t i = expected % ZQ_WINDOW_SLOTS;
    zqReference<zqDataChunk> chunk = m_slots[i];
    if (chunk.isNull())
        return chunk;
    const uint32_t n = zqSeqWiden(m_lastRead, chunk->getSequenceNumber());
    if (n != expected)
    {
        logUnexpected(expected, n);
        return zqReference<zqDataChunk>();
    }
    m_slots[i] = zqReference<zqDataChunk>();
    m_lastRead = n;
    // Subtracts the size recorded on arrival, so the total matches what add counted.
    m_buffered -= int32_t(m_sizes[i]);
    if (m_pendingSAck.isNull())
        logNoSAck();
    else
        m_pendingSAck->setAdvertisedWindow(freeCredit());
    return chunk;
}

void zqReliableReceiveWindow::getDataToSend(zqPacket& packet)
{
    if (m_pendingSAck.isNull())
        return;
    // The SACK stays pending if the packet has no room; m_lastSAck keeps it for reuse either way.
    if (packet.addChunk(zqReference<zqPacketChunk>(m_pendingSAck)))
        m_pendingSAck = zqReference<zqSAckChunk>();
    else
        ZQ_LOG_INFO(kChannel, "SACK chunk didn't fit in packet");
}
