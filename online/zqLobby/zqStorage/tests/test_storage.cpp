#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/zqLobby/zqStats/tests/service_bytes.h"
#include "online/zqLobby/zqStorage/zqStorage.h"

using servicetest::hex;
using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using zqtest::WireWriter;

TEST(Storage, RequestBytes)
{
    static zqFileID id;
    static uint8_t buffer[16];
    static zqFileData data(buffer, sizeof buffer);
    static zqFileInfo infos[16];
    static zqFileTags tags[10];
    static const uint64_t ids[3] = {1, 2, 3};
    static const zqTag pair[1] = {zqTag(1, 2)};
    const std::vector<Row> table = {
        {"uploadFile without owner",
         [](zqLobbyService& s, auto& t) { s.getStorage()->uploadFile(t, "a", 1, "xy", 2, 0, &id); },
         "0A 03 01 10 6100 01 01 13 08 02000000 7879 00"},
        {"uploadFile with owner, flag 2 sends false",
         [](zqLobbyService& s, auto& t) { s.getStorage()->uploadFile(t, "a", 2, "xy", 2, 5, nullptr); },
         "0A 03 01 10 6100 01 00 13 08 02000000 7879 0A" + le(5, 8) + "00"},
        {"removeFile without owner", [](zqLobbyService& s, auto& t) { s.getStorage()->removeFile(t, "a", 0); },
         "0A 03 02 10 6100 00"},
        {"getFile", [](zqLobbyService& s, auto& t) { s.getStorage()->getFile(t, "a", 5, &data); },
         "0A 03 03 10 6100 0A" + le(5, 8) + "00"},
        {"getFileByID", [](zqLobbyService& s, auto& t) { s.getStorage()->getFileByID(t, 9, &data); },
         "0A 03 04 0A" + le(9, 8) + "00"},
        {"listFilesByOwner without a filter ends after the offset",
         [](zqLobbyService& s, auto& t) { s.getStorage()->listFilesByOwner(t, 5, 0, 16, 0, nullptr, infos); },
         "0A 03 05 0A" + le(5, 8) + "08 00000000 06 1000 06 0000 00"},
        {"listAllPublisherFiles with a name",
         [](zqLobbyService& s, auto& t) {
             s.getStorage()->listAllPublisherFiles(t, 0, 16, 0, "StoreInfo.kqx", infos);
         },
         "0A 03 06 08 00000000 06 1000 06 0000 10 53746F7265496E666F2E6B717800 00"},
        {"getPublisherFile", [](zqLobbyService& s, auto& t) { s.getStorage()->getPublisherFile(t, "m", &data); },
         "0A 03 07 10 6D00 00"},
        {"uploadFileByID", [](zqLobbyService& s, auto& t) { s.getStorage()->uploadFileByID(t, 9, "z", 1); },
         "0A 03 08 0A" + le(9, 8) + "13 08 01000000 7A 00"},
        {"getFilesByID", [](zqLobbyService& s, auto& t) { s.getStorage()->getFilesByID(t, ids, 2, &data); },
         "0A 03 09 6E 08 10000000 02000000" + le(1, 8) + le(2, 8) + "00"},
        {"getTags", [](zqLobbyService& s, auto& t) { s.getTags()->getTags(t, ids, 3, tags); },
         "34 03 01 6E 08 18000000 03000000" + le(1, 8) + le(2, 8) + le(3, 8) + "00"},
        {"addTags", [](zqLobbyService& s, auto& t) { s.getTags()->addTags(t, 9, pair, 1); },
         "34 03 02 0A" + le(9, 8) + "6C 08 08000000 02000000 01000000 02000000 00"},
        {"removeTags", [](zqLobbyService& s, auto& t) { s.getTags()->removeTags(t, 9, pair, 1); },
         "34 03 03 0A" + le(9, 8) + "6C 08 08000000 02000000 01000000 02000000 00"},
        {"removeAllTags", [](zqLobbyService& s, auto& t) { s.getTags()->removeAllTags(t, 9); },
         "34 03 04 0A" + le(9, 8) + "00"},
        {"searchByTags with no tags sends an empty array",
         [](zqLobbyService& s, auto& t) { s.getTags()->searchByTags(t, 0, 10, nullptr, 0, tags); },
         "34 03 05 08 00000000 08 0A000000 6C 08 00000000 00000000 00"},
    };
    servicetest::checkRows(table);
}

TEST(Storage, ALongFileNameIsCutTo127Characters)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    const std::string name(200, 'f');
    zqReference<zqRemoteTask> task;
    lobby.service->getStorage()->removeFile(task, name.c_str(), 0);
    ASSERT_TRUE(task);
    lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; });
    ASSERT_EQ(lobby.server.getRequestLog().size(), 1u);
    const std::vector<uint8_t>& r = lobby.server.getRequestLog()[0];
    ASSERT_EQ(r.size(), 3u + 1 + 127 + 1 + 1);
    EXPECT_EQ(r[3 + 127], 'f');
    EXPECT_EQ(r[4 + 127], 0);
    // A missing name sends nothing.
    lobby.service->getStorage()->removeFile(task, nullptr, 0);
    EXPECT_FALSE(task);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(Storage, RecordsReadFromFixtureReplies)
{
    zqtest::SdkScope sdk;
    // A file larger than its buffer fills it, reports its size and leaves the next record readable.
    {
        WireWriter w;
        w.blob({1, 2, 3, 4, 5, 6}).u32(77);
        uint8_t small[4] = {};
        zqFileData data(small, sizeof small);
        zqReference<zqByteBuffer> b = replyBytes(w.bytes);
        ASSERT_TRUE(data.deserialize(b));
        EXPECT_EQ(data.getSize(), 6u);
        EXPECT_EQ(data.getStored(), 4u);
        EXPECT_EQ(small[3], 4);
        uint32_t next = 0;
        EXPECT_TRUE(b->read(next));
        EXPECT_EQ(next, 77u);
        // A null buffer with room is never written to.
        zqFileData none(nullptr, 100);
        ASSERT_TRUE(none.deserialize(replyBytes(w.bytes)));
        EXPECT_EQ(none.getSize(), 6u);
        EXPECT_EQ(none.getStored(), 0u);
        b = nullptr;
    }
    // File info: the first word first on the wire, the flag 2 until read.
    {
        WireWriter w;
        w.u32(7).u64(0x55).u32(1000).u32(2000).boolean(true).u64(0x66).text("song.kqa");
        zqFileInfo info;
        EXPECT_EQ(info.m_fileFlag, 2);
        ASSERT_TRUE(info.deserialize(replyBytes(w.bytes)));
        EXPECT_EQ(info.m_firstWord, 7u);
        EXPECT_EQ(info.m_fileID, 0x55u);
        EXPECT_EQ(info.m_timeB, 2000u);
        EXPECT_EQ(info.m_fileFlag, 1);
        EXPECT_EQ(info.m_ownerID, 0x66u);
        EXPECT_STREQ(info.m_fileName, "song.kqa");
        for (size_t n = 0; n < w.bytes.size(); ++n)
        {
            zqFileInfo cut;
            EXPECT_FALSE(cut.deserialize(replyBytes({w.bytes.begin(), w.bytes.begin() + long(n)}))) << n;
        }
    }
    {
        WireWriter w;
        w.u64(0x1234).blob({9, 8});
        uint8_t bytes[2] = {};
        zqFileDataWithID data(bytes, 2);
        ASSERT_TRUE(data.deserialize(replyBytes(w.bytes)));
        char text[64];
        data.toString(text, sizeof text);
        EXPECT_STREQ(text, "FileID : 4660");
        EXPECT_EQ(bytes[1], 8);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Storage, TagRecordsKeepTwentyAndRefuseOddCounts)
{
    zqtest::SdkScope sdk;
    auto tagsReply = [](uint32_t elements, uint32_t written) {
        WireWriter w;
        w.u64(0x42).put8(108).put8(8).le(elements * 4, 4).le(elements, 4);
        for (uint32_t i = 0; i < written; ++i)
            w.le(i, 4);
        w.u32(0xABCD);
        return w.bytes;
    };
    zqFileTags tags;
    zqReference<zqByteBuffer> b = replyBytes(tagsReply(42, 42));
    ASSERT_TRUE(tags.deserialize(b));
    EXPECT_EQ(tags.m_tagCount, 20u);
    EXPECT_EQ(tags.m_tags[19].m_key, 38u);
    EXPECT_EQ(tags.m_tags[19].m_value, 39u);
    // The 21st tag was consumed, type checking is back on.
    uint32_t next = 0;
    EXPECT_TRUE(b->read(next));
    EXPECT_EQ(next, 0xABCDu);
    char text[512];
    tags.toString(text, sizeof text);
    EXPECT_EQ(std::string(text).substr(0, 28), "FileID[66] : Tags{[0,1] [2,3");

    zqFileTags odd;
    EXPECT_FALSE(odd.deserialize(replyBytes(tagsReply(3, 3))));
    zqFileTags shortArray;
    EXPECT_FALSE(shortArray.deserialize(replyBytes(tagsReply(40, 10))));
    b = nullptr;
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Storage, FilesAndTagsLoopback)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqStorage* storage = lobby.service->getStorage();
    zqFileTagging* tagging = lobby.service->getTags();
    ASSERT_TRUE(storage && tagging);
    auto wait = [&](zqReference<zqRemoteTask>& t) {
        return t && lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }) && t->getStatus() == ZQ_DONE;
    };
    zqReference<zqRemoteTask> task;
    zqFileID id;
    storage->uploadFile(task, "avatar.png", 1, "pixels", 6, 0, &id);
    ASSERT_TRUE(wait(task));
    EXPECT_NE(id.m_fileID, 0u);

    char bytes[16] = {};
    zqFileData data(bytes, sizeof bytes);
    storage->getFile(task, "avatar.png", lobby.account.userID, &data);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(std::string(bytes, data.getStored()), "pixels");

    zqFileInfo infos[4];
    storage->listFilesByOwner(task, lobby.account.userID, 0, 4, 0, nullptr, infos);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(task->getNumRead(), 1u);
    EXPECT_STREQ(infos[0].m_fileName, "avatar.png");
    EXPECT_EQ(infos[0].m_fileID, id.m_fileID);

    const zqTag tags[2] = {zqTag(1, 10), zqTag(2, 20)};
    tagging->addTags(task, id.m_fileID, tags, 2);
    ASSERT_TRUE(wait(task));
    zqFileTags found[10];
    tagging->searchByTags(task, 0, 10, &tags[1], 1, found);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(found[0].m_fileID, id.m_fileID);
    EXPECT_EQ(found[0].m_tagCount, 2u);
    EXPECT_EQ(found[0].m_tags[1].m_value, 20u);

    const uint64_t ids[3] = {id.m_fileID, 1, 2};
    zqFileTags three[3];
    tagging->getTags(task, ids, 3, three);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(task->getNumRead(), 3u);

    storage->removeFile(task, "avatar.png", 0);
    ASSERT_TRUE(wait(task));
    storage->getFile(task, "avatar.png", lobby.account.userID, &data);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
