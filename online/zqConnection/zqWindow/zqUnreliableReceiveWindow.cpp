/*
 * Queues chunks whose number is newer than the last accepted and hands them out from m_head on.
 * After 5 and 7, a late 6 is dropped.
 */
#include "online/zqConnection/zqWindow/zqUnreliableReceiveWindow.h"

#include "online/zqPlatform/zqPlatformLog.h"

bool zqUnreliableReceiveWindow::add(const zqReference<zqDataChunk>& chunk)
{
    // A null chunk, like an old one below, is dropped and still reported as true.
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "Chunk should never be null."))
        return true;
    const uint32_t s = zqSeqWiden(m_lastAccepted, chunk->getSequenceNumber());
    if (zqSeqAfter(s, m_lastAccepted))
    {
        m_queue.pushBack(chunk);
        m_lastAccepted = s;
    }
    return true;
}

zqReference<zqDataChunk> zqUnreliableReceiveWindow::getNextToRead()
{
    if (m_head >= m_queue.getSize())
        return zqReference<zqDataChunk>();
    zqReference<zqDataChunk> chunk = m_queue[m_head];
    m_queue[m_head] = zqReference<zqDataChunk>();
    // The queue is cleared only once every chunk in it was read.
    if (++m_head == m_queue.getSize())
    {
        m_queue.clear();
        m_head = 0;
    }
    return chunk;
}

void zqUnreliableReceiveWindow::reset()
{
    m_queue.clear();
    m_head = 0;
    m_lastAccepted = ZQ_SEQUENCE_START;
}
