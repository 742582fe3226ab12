/*
 * Queues chunks and moves them into packets from m_head on, until one does not fit.
 */
#include "online/zqConnection/zqWindow/zqUnreliableSendWindow.h"

#include "online/zqPlatform/zqPlatformLog.h"

void zqUnreliableSendWindow::add(const zqReference<zqDataChunk>& chunk)
{
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "Chunk should never be null."))
        return;
    m_queue.pushBack(chunk);
}

void zqUnreliableSendWindow::getDataToSend(zqPacket& packet)
{
    while (m_head < m_queue.getSize())
    {
        zqReference<zqDataChunk>& chunk = m_queue[m_head];
        // Set before the fit is known; m_next rises only on success, so a chunk left waiting gets
        // the same number again.
        chunk->setSequenceNumber(m_next);
        // The queue's reference goes to the packet: none is taken and dropped per send.
        if (!packet.addOwnedChunk(chunk.get(), chunk->getSize()))
            break;
        chunk.detach();
        ++m_next;
        ++m_head;
    }
    // Cleared only when drained; until then m_head keeps counting past the sent entries.
    if (m_head == m_queue.getSize())
    {
        m_queue.clear();
        m_head = 0;
    }
}

void zqUnreliableSendWindow::reset()
{
    m_queue.clear();
    m_head = 0;
    m_next = 0;
}
