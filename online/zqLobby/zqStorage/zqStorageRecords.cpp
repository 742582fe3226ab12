#include "online/zqLobby/zqStorage/zqStorageRecords.h"

#include <cinttypes>
#include <cstdio>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"
#include "online/zqPlatform/zqPlatformLog.h"

bool zqFileData::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // A null buffer stores nothing; the bytes past the buffer are consumed, so the next record
    // starts where it should.
    return zqReadCappedBlob(*buffer, m_data, m_capacity, &m_stored, &m_size);
}

bool zqFileDataWithID::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->read(m_fileID) && m_file.deserialize(buffer);
}

void zqFileDataWithID::toString(char* text, uint32_t size) const
{
    if (text && size)
        snprintf(text, size, "FileID : %" PRId64, int64_t(m_fileID));
}

bool zqFileInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    bool flag = false;
    const bool ok = buffer->read(m_firstWord) && buffer->read(m_fileID) && buffer->read(m_timeA) &&
                    buffer->read(m_timeB) && buffer->read(flag);
    m_fileFlag = ok && flag ? 1 : 0;
    return ok && buffer->read(m_ownerID) && buffer->readString(m_fileName, ZQ_STORAGE_NAME_SIZE);
}

void zqFileID::toString(char* text, uint32_t size) const
{
    if (text && size)
        snprintf(text, size, "FileID : %" PRId64, int64_t(m_fileID));
}

bool zqWriteTagArray(zqByteBuffer& buffer, const zqTag* tags, uint32_t count)
{
    if (count && !tags)
        return false;
    if (count > UINT32_MAX / 2)
        return false;
    bool ok = buffer.writeArrayStart(ZQ_BUFFER_UINT32, 2 * count, 4);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = buffer.write(&tags[i].m_key, 4) && buffer.write(&tags[i].m_value, 4);
    buffer.writeArrayEnd();
    return ok;
}

bool zqReadTagArray(zqByteBuffer& buffer, zqTag* tags, uint32_t capacity, uint32_t* count)
{
    *count = 0;
    uint32_t elements = 0;
    bool ok = buffer.readArrayStart(ZQ_BUFFER_UINT32, &elements);
    if (ok && elements % 2 != 0)
    {
        ZQ_LOG_ERR("storage", "Tag array of %u elements is not made of pairs", elements);
        ok = false;
    }
    for (uint32_t i = 0; ok && i < elements / 2; ++i)
    {
        uint32_t pair[2] = {};
        ok = buffer.read(pair, 8);
        if (ok && i < capacity)
        {
            tags[i].set(pair[0], pair[1]);
            *count = i + 1;
        }
    }
    buffer.readArrayEnd();
    return ok;
}

bool zqFileTags::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    m_tagCount = 0;
    return buffer->read(m_fileID) && zqReadTagArray(*buffer, m_tags, ZQ_MAX_FILE_TAGS, &m_tagCount);
}

bool zqFileTags::serialize(zqByteBuffer& buffer) const
{
    return zqWriteTagArray(buffer, m_tags, m_tagCount < ZQ_MAX_FILE_TAGS ? m_tagCount : ZQ_MAX_FILE_TAGS);
}

void zqFileTags::toString(char* text, uint32_t size) const
{
    if (!text || !size)
        return;
    int at = snprintf(text, size, "FileID[%" PRIu64 "] : Tags{", m_fileID);
    for (uint32_t i = 0; i < m_tagCount && i < ZQ_MAX_FILE_TAGS && at >= 0 && uint32_t(at) < size; ++i)
        at += snprintf(text + at, size - uint32_t(at), "[%d,%d] ", int(m_tags[i].m_key), int(m_tags[i].m_value));
    if (at >= 0 && uint32_t(at) < size)
        snprintf(text + at, size - uint32_t(at), "}");
}
