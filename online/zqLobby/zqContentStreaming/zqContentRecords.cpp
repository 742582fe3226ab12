/*
 * Moves the content service's records between byte buffers and their fixed-size fields. Each
 * method is one chain of reads or writes that stops at the first failure, so the order of calls is
 * the wire layout. A false return can leave a record partly filled, so callers must check it
 * before using the fields.
 */
#include "online/zqLobby/zqContentStreaming/zqContentRecords.h"

#include <cinttypes>
#include <cstdio>

bool zqFileMetaData::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // A record may be reused, so stale values are dropped before the first read can fail. For the
    // strings a zero first character is enough to make them empty.
    m_fileID = 0;
    m_timeA = 0;
    m_modifiedTime = 0;
    m_fileSize = 0;
    m_ownerID = 0;
    m_ownerName[0] = 0;
    m_fileSlot = 0;
    m_fileName[0] = 0;
    m_url[0] = 0;
    m_tagCount = 0;
    return buffer->read(m_fileID) && buffer->read(m_timeA) && buffer->read(m_modifiedTime) &&
           buffer->read(m_fileSize) && buffer->read(m_ownerID) &&
           buffer->readString(m_ownerName, ZQ_CONTENT_OWNER_SIZE) && buffer->read(m_fileSlot) &&
           buffer->readString(m_fileName, ZQ_CONTENT_NAME_SIZE) && buffer->readString(m_url, ZQ_CONTENT_URL_SIZE) &&
           buffer->read(m_category) && buffer->read(m_extraID) && buffer->read(m_extraValue) &&
           zqReadTagArray(*buffer, m_tags, ZQ_MAX_FILE_TAGS, &m_tagCount);
}

bool zqURL::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->readString(m_url, ZQ_CONTENT_URL_SIZE) && buffer->read(m_urlID) &&
           buffer->readString(m_serverFileName, ZQ_CONTENT_NAME_SIZE);
}

bool zqQuotaUsage::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    for (uint32_t& v : m_used)
        if (!buffer->read(v))
            return false;
    // The four maximums follow all four used values; serialize must keep this same order.
    for (uint32_t& v : m_max)
        if (!buffer->read(v))
            return false;
    return true;
}

bool zqQuotaUsage::serialize(zqByteBuffer& buffer) const
{
    for (uint32_t v : m_used)
        if (!buffer.write(v))
            return false;
    for (uint32_t v : m_max)
        if (!buffer.write(v))
            return false;
    return true;
}

void zqQuotaUsage::toString(char* text, uint32_t size) const
{
    // A null or zero-sized target is left untouched; otherwise snprintf cuts the text to size and
    // terminates it.
    if (text && size)
        snprintf(text, size, "Used: %" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 " Max: %" PRId32 ",%" PRId32
                             ",%" PRId32 ",%" PRId32,
                 int32_t(m_used[0]), int32_t(m_used[1]), int32_t(m_used[2]), int32_t(m_used[3]), int32_t(m_max[0]),
                 int32_t(m_max[1]), int32_t(m_max[2]), int32_t(m_max[3]));
}

bool zqFileStatsInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // The base part comes first on the wire, here and in serialize.
    return zqStatsInfo::deserialize(buffer) && buffer->read(m_fileID) &&
           buffer->readString(m_text, ZQ_STATS_NAME_SIZE);
}

bool zqFileStatsInfo::serialize(zqByteBuffer& buffer) const
{
    return zqStatsInfo::serialize(buffer) && buffer.write(m_fileID) && buffer.writeString(m_text, ZQ_STATS_NAME_SIZE);
}
