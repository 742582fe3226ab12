/*
 * Declares the records that content requests fill in: file metadata, transfer URLs, quota figures
 * and file statistics. Each overrides deserialize to read itself from a reply and sizeOf to report
 * its own full size. Text sits in fixed arrays inside the record.
 */
#pragma once
// The records of the content streaming service.
#include <cstdint>

#include "online/zqLobby/zqStats/zqStats.h"
#include "online/zqLobby/zqStorage/zqStorageRecords.h"

// These sizes count the terminator, and they serve both as array lengths and as the limits given
// to the string reads and writes, so a longer array needs no second edit.
inline constexpr uint32_t ZQ_CONTENT_OWNER_SIZE = 64;
inline constexpr uint32_t ZQ_CONTENT_NAME_SIZE = 128;
inline constexpr uint32_t ZQ_CONTENT_URL_SIZE = 512;

class zqFileMetaData : public zqResultRecord
{
public:
    // Clears the identity fields and tags first; true only when every field was read.
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileMetaData)); }

    uint64_t m_fileID = 0;
    uint32_t m_timeA = 0;
    uint32_t m_modifiedTime = 0;
    uint32_t m_fileSize = 0;
    uint64_t m_ownerID = 0;
    char m_ownerName[ZQ_CONTENT_OWNER_SIZE] = {};
    uint16_t m_fileSlot = 0;
    char m_fileName[ZQ_CONTENT_NAME_SIZE] = {};
    char m_url[ZQ_CONTENT_URL_SIZE] = {};
    uint16_t m_category = 0;
    uint64_t m_extraID = 0;
    uint32_t m_extraValue = 0;
    // Number of leading entries of m_tags in use; entries from this index on carry no meaning.
    uint32_t m_tagCount = 0;
    zqTag m_tags[ZQ_MAX_FILE_TAGS];
};

// Serves as upload target, delete target and URL override; an override uses just m_url.
class zqURL : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqURL)); }

    char m_url[ZQ_CONTENT_URL_SIZE] = {};
    // Sent back with m_serverFileName when an upload is confirmed, to tell which URL took the
    // file.
    uint16_t m_urlID = 0;
    char m_serverFileName[ZQ_CONTENT_NAME_SIZE] = {};
};

class zqQuotaUsage : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqQuotaUsage)); }
    bool serialize(zqByteBuffer& buffer) const;
    // "Used: a,b,c,d Max: e,f,g,h"
    void toString(char* text, uint32_t size) const;

    uint32_t m_used[4] = {};
    uint32_t m_max[4] = {};
};

class zqFileStatsInfo : public zqStatsInfo
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFileStatsInfo)); }
    bool serialize(zqByteBuffer& buffer) const override;

    uint64_t m_fileID = 0;
    char m_text[ZQ_STATS_NAME_SIZE] = {};
};
