#pragma once
// The records of the storage and file-tag services.
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

inline constexpr uint32_t ZQ_STORAGE_NAME_SIZE = 128;
inline constexpr uint32_t ZQ_MAX_FILE_TAGS = 20;

// A file's bytes into the caller's buffer. The announced size and the bytes stored are kept
// apart: a file larger than the buffer fills it and reports its full size.
class zqFileData : public zqResultRecord
{
public:
    zqFileData() = default;
    zqFileData(void* data, uint32_t capacity) : m_data(data), m_capacity(capacity) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileData)); }
    uint32_t getSize() const { return m_size; }
    uint32_t getStored() const { return m_stored; }

    void* m_data = nullptr;
    uint32_t m_capacity = 0;
    // The size the reply announced, and the bytes copied into m_data (never above m_capacity).
    uint32_t m_size = 0;
    uint32_t m_stored = 0;
};

class zqFileDataWithID : public zqResultRecord
{
public:
    zqFileDataWithID() = default;
    zqFileDataWithID(void* data, uint32_t capacity) : m_file(data, capacity) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileDataWithID)); }
    void setBuffer(void* data, uint32_t capacity)
    {
        m_file.m_data = data;
        m_file.m_capacity = capacity;
    }
    // "FileID : <id>"
    void toString(char* text, uint32_t size) const;

    uint64_t m_fileID = 0;
    zqFileData m_file;
};

class zqFileInfo : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileInfo)); }

    uint64_t m_fileID = 0;
    uint32_t m_timeA = 0;
    uint32_t m_timeB = 0;
    // 2 until read; then 0 or 1 (0 after a failed read).
    uint8_t m_fileFlag = 2;
    uint64_t m_ownerID = 0;
    char m_fileName[ZQ_STORAGE_NAME_SIZE] = {};
    uint32_t m_firstWord = 0;
};

class zqFileID : public zqResultRecord
{
public:
    zqFileID() = default;
    explicit zqFileID(uint64_t id) : m_fileID(id) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_fileID); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileID)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_fileID); }
    void toString(char* text, uint32_t size) const;

    uint64_t m_fileID = 0;
};

class zqTag : public zqResultRecord
{
public:
    zqTag() = default;
    zqTag(uint32_t key, uint32_t value) : m_key(key), m_value(value) {}
    void set(uint32_t key, uint32_t value)
    {
        m_key = key;
        m_value = value;
    }
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override
    {
        return buffer->read(m_key) && buffer->read(m_value);
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTag)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_key) && buffer.write(m_value); }

    uint32_t m_key = 0;
    uint32_t m_value = 0;
};

// Tag pairs as an array of UInt32 (key, value, key, value ...), raw inside the array.
bool zqWriteTagArray(zqByteBuffer& buffer, const zqTag* tags, uint32_t count);
// Reads a tag array into at most capacity tags; the rest of the array is consumed. An odd or
// unreadable element count fails.
bool zqReadTagArray(zqByteBuffer& buffer, zqTag* tags, uint32_t capacity, uint32_t* count);

class zqFileTags : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileTags)); }
    // Only the tag array.
    bool serialize(zqByteBuffer& buffer) const;
    // "FileID[<id>] : Tags{[k,v] ...}"
    void toString(char* text, uint32_t size) const;

    uint64_t m_fileID = 0;
    uint32_t m_tagCount = 0;
    zqTag m_tags[ZQ_MAX_FILE_TAGS];
};
