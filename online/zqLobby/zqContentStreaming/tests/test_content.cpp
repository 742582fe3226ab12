#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"
#include "online/zqLobby/zqStats/tests/service_bytes.h"
#include "online/zqtest/zqTestHTTPServer.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using zqtest::HTTPFault;
using zqtest::WireWriter;

namespace {
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + 1);
    return v;
}

struct Content
{
    Content()
    {
        EXPECT_TRUE(http.start());
        lobby.server.setContentServer(&http);
        EXPECT_TRUE(lobby.connect());
        content = lobby.service->getContentStreaming();
    }
    // Pumps the lobby, both servers and the service until the task ends (bounded).
    bool run(const zqReference<zqRemoteTask>& task)
    {
        for (int i = 0; i < 4000; ++i)
        {
            lobby.service->pump();
            lobby.server.pump(0);
            lobby.service->pump();
            content->pump();
            if (task->getStatus() != ZQ_PENDING && content->getOperation() == ZQ_CONTENT_NONE)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    uint64_t finish() { return lobby.finish(); }
    zqtest::HTTPServer http;
    lobbytest::Lobby lobby;
    zqContentStreaming* content = nullptr;
};
} // namespace

TEST(ContentStreaming, RequestBytes)
{
    static zqFileMetaData meta[16];
    static zqURL url;
    static zqQuotaUsage quota;
    static const uint64_t ids[2] = {5, 6};
    const std::vector<Row> table = {
        {"getFilesMetaData",
         [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getFilesMetaData(t, ids, 2, meta); },
         "32 03 01 08 02000000 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"listFilesByOwner without a name ends at its category",
         [](zqLobbyService& s, auto& t) {
             s.getContentStreaming()->listFilesByOwner(t, 9, 0, 16, 0, 0, nullptr, meta);
         },
         "32 03 02 0A" + le(9, 8) + "08 00000000 06 1000 06 0000 06 0000 00"},
        {"listAllPublisherFiles of the store catalogue",
         [](zqLobbyService& s, auto& t) {
             s.getContentStreaming()->listAllPublisherFiles(t, 0, 16, 0, 3, "StoreInfo.kqx", meta);
         },
         "32 03 03 08 00000000 06 1000 06 0000 06 0300 10 53746F7265496E666F2E6B717800 00"},
        {"listFilesByOwners",
         [](zqLobbyService& s, auto& t) {
             s.getContentStreaming()->listFilesByOwners(t, ids, 2, 0, 16, 0, 0, nullptr, meta);
         },
         "32 03 0E 6E 08 10000000 02000000" + le(5, 8) + le(6, 8) + "08 00000000 06 1000 06 0000 06 0000 00"},
        {"getUserFileMetaDataBySlot",
         [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getUserFileMetaDataBySlot(t, 9, 1, 999, meta); },
         "32 03 07 0A" + le(9, 8) + "06 0100 08 E7030000 00"},
        {"getUserFileMetaData",
         [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getUserFileMetaData(t, 5, 999, meta); },
         "32 03 09 0A" + le(5, 8) + "08 E7030000 00"},
        {"getPublisherFileMetaData",
         [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getPublisherFileMetaData(t, 5, 999, meta); },
         "32 03 0A 0A" + le(5, 8) + "08 E7030000 00"},
        {"getDeleteURL", [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getDeleteURL(t, 2, &url); },
         "32 03 08 06 0200 00"},
        {"getQuotaUsage", [](zqLobbyService& s, auto& t) { s.getContentStreaming()->getQuotaUsage(t, &quota); },
         "32 03 0B 00"},
        {"sendFileID", [](zqLobbyService& s, auto& t) { s.getContentStreaming()->sendFileID(t, 5); },
         "35 03 0C 0A" + le(5, 8) + "00"},
    };
    servicetest::checkRows(table);
}

TEST(ContentStreaming, MetaDataReadsTwentyTagsOfTwentyOneAndShortRepliesFail)
{
    zqtest::SdkScope sdk;
    WireWriter w;
    w.u64(1).u32(2).u32(3).u32(4).u64(5).text("owner").u16(6).text("name").text("http://h/u").u16(7).u64(8).u32(9);
    w.put8(108).put8(8).le(42 * 4, 4).le(42, 4);
    for (uint32_t i = 0; i < 42; ++i)
        w.le(i, 4);
    zqFileMetaData meta;
    ASSERT_TRUE(meta.deserialize(replyBytes(w.bytes)));
    EXPECT_EQ(meta.m_fileSize, 4u);
    EXPECT_STREQ(meta.m_url, "http://h/u");
    EXPECT_EQ(meta.m_category, 7u);
    EXPECT_EQ(meta.m_extraValue, 9u);
    EXPECT_EQ(meta.m_tagCount, 20u);
    EXPECT_EQ(meta.m_tags[19].m_value, 39u);
    for (size_t n = 0; n < w.bytes.size(); n += 7)
    {
        zqFileMetaData cut;
        EXPECT_FALSE(cut.deserialize(replyBytes({w.bytes.begin(), w.bytes.begin() + long(n)}))) << n;
    }
    WireWriter u;
    u.text("http://h/p").u16(3).text("server");
    zqURL url;
    ASSERT_TRUE(url.deserialize(replyBytes(u.bytes)));
    EXPECT_EQ(url.m_urlID, 3u);
    WireWriter q;
    for (uint32_t i = 0; i < 8; ++i)
        q.u32(i);
    zqQuotaUsage quota;
    ASSERT_TRUE(quota.deserialize(replyBytes(q.bytes)));
    char text[128];
    quota.toString(text, sizeof text);
    EXPECT_STREQ(text, "Used: 0,1,2,3 Max: 4,5,6,7");
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ContentStreaming, ListsAndDownloadsTheStoreCatalogueWholeAndRanged)
{
    Content c;
    const std::vector<uint8_t> catalogue = pattern(3000);
    const uint64_t id = c.lobby.server.addPublisherFile("StoreInfo.kqx", 3, catalogue);
    zqFileMetaData listed[16];
    zqReference<zqRemoteTask> task;
    c.content->listAllPublisherFiles(task, 0, 16, 0, 3, "StoreInfo.kqx", listed);
    ASSERT_TRUE(c.run(task));
    ASSERT_EQ(task->getStatus(), ZQ_DONE);
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(listed[0].m_fileID, id);

    std::vector<uint8_t> buffer(3000);
    zqFileMetaData meta;
    c.content->downloadPublisherFile(task, id, buffer.data(), uint32_t(buffer.size()), &meta);
    ASSERT_TRUE(task);
    ASSERT_TRUE(c.run(task));
    ASSERT_EQ(task->getStatus(), ZQ_DONE) << task->getErrorCode();
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(buffer, catalogue);
    EXPECT_EQ(c.content->getState(), ZQ_CONTENT_DONE);
    EXPECT_EQ(c.lobby.server.getLastMaxSize(), 3000u);
    // The URL's query stays out of the log.
    EXPECT_EQ(c.lobby.sdk.log.count("sig=secret"), 0u);
    EXPECT_EQ(c.lobby.sdk.log.count("Downloaded file"), 1u);

    // Ranged, straight after the first.
    std::vector<uint8_t> part(1000);
    c.content->downloadPublisherFile(task, id, part.data(), uint32_t(part.size()), &meta, 2000, 0);
    ASSERT_TRUE(c.run(task));
    ASSERT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(c.content->getHTTPResponseCode(), 206);
    EXPECT_EQ(part[0], catalogue[2000]);
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, DownloadsThatCannotFitFailBeforeTheirGet)
{
    Content c;
    const uint64_t id = c.lobby.server.addPublisherFile("big", 1, pattern(1000));
    std::vector<uint8_t> buffer(999);
    zqFileMetaData meta;
    zqReference<zqRemoteTask> task;
    c.content->downloadPublisherFile(task, id, buffer.data(), 999, &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_TRANSFER);
    // 2 GiB announced into 1 MiB.
    c.lobby.server.setAnnouncedSize(2147483648u);
    std::vector<uint8_t> mib(1 << 20);
    c.content->downloadPublisherFile(task, id, mib.data(), uint32_t(mib.size()), &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_TRANSFER);
    EXPECT_EQ(c.http.requestCount(), 0u);
    // Capacity 0 with a buffer is refused outright; an interceptor announces a gibibyte.
    c.content->downloadPublisherFile(task, id, buffer.data(), 0, &meta);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_REFUSED);
    c.lobby.server.setAnnouncedSize(0);
    struct Sink : zqDownloadInterceptor
    {
        uint32_t onData(const uint8_t*, uint32_t count) override
        {
            total += count;
            return count;
        }
        uint64_t total = 0;
    } sink;
    c.content->downloadPublisherFile(task, id, &sink, &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(sink.total, 1000u);
    EXPECT_EQ(c.lobby.server.getLastMaxSize(), 1073741824u);
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

// The GET must bring the size the lobby announced: a whole answer of another size fails.
TEST(ContentStreaming, ABodyOfAnotherSizeThanAnnouncedFails)
{
    Content c;
    const std::vector<uint8_t> file = pattern(500);
    const uint64_t id = c.lobby.server.addPublisherFile("cut", 1, file);
    struct Row
    {
        uint32_t announced, rangeStart, rangeEnd;
        uint32_t status;
    };
    const Row rows[] = {
        {1000, 0, 0, ZQ_FAILED},  // the server's body ends at half the announced size
        {400, 0, 0, ZQ_FAILED},   // more than announced
        {1000, 200, 0, ZQ_FAILED}, // the rest of a file that is shorter than announced
        {0, 0, 0, ZQ_DONE},       // the size the server has
        {0, 100, 299, ZQ_DONE},
    };
    for (const Row& row : rows)
    {
        c.lobby.server.setAnnouncedSize(row.announced);
        std::vector<uint8_t> buffer(1000);
        zqFileMetaData meta;
        zqReference<zqRemoteTask> task;
        c.content->downloadPublisherFile(task, id, buffer.data(), uint32_t(buffer.size()), &meta, row.rangeStart,
                                         row.rangeEnd);
        ASSERT_TRUE(task);
        ASSERT_TRUE(c.run(task));
        EXPECT_EQ(task->getStatus(), row.status) << row.announced << " from " << row.rangeStart;
        if (row.status == ZQ_FAILED)
        {
            EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_TRANSFER);
            EXPECT_EQ(task->getNumResults(), 0u);
            EXPECT_EQ(c.content->getState(), ZQ_CONTENT_FAILED);
        }
        else
            EXPECT_EQ(buffer[0], file[row.rangeStart]);
    }
    EXPECT_EQ(c.lobby.sdk.log.count("Downloaded 500 bytes of the 1000 announced"), 1u);
    EXPECT_EQ(c.lobby.sdk.log.count("Downloaded 300 bytes of the 800 announced"), 1u);
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, UploadTriesTheNextURLAndDeletes)
{
    Content c;
    const std::vector<uint8_t> data = pattern(5000);
    const zqTag tags[2] = {zqTag(1, 2), zqTag(3, 4)};
    const uint8_t thumb[8192] = {};
    c.http.setFault("/put/4/0", HTTPFault::ServerError);
    zqFileID id;
    zqReference<zqRemoteTask> task;
    c.content->uploadFile(task, 4, data.data(), uint32_t(data.size()), "avatar.png", 2, thumb, sizeof thumb, 2, tags,
                          &id);
    ASSERT_TRUE(task);
    ASSERT_TRUE(c.run(task));
    ASSERT_EQ(task->getStatus(), ZQ_DONE) << task->getErrorCode();
    EXPECT_EQ(c.http.requestCount(), 2u);
    ASSERT_EQ(c.lobby.server.contentFiles().count(id.m_fileID), 1u);
    const auto& stored = c.lobby.server.contentFiles()[id.m_fileID];
    EXPECT_EQ(stored.tags.size(), 2u);
    EXPECT_EQ(stored.thumbnail.size(), 8192u);
    EXPECT_EQ(c.http.getFile("/put/4/1"), data);

    c.content->deleteUserFile(task, 4);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_FALSE(c.http.hasFile("/put/4/1"));

    // Five failing URLs: five PUTs, then 2020.
    c.lobby.server.setUploadURLCount(5);
    for (int i = 0; i < 5; ++i)
        c.http.setFault("/put/6/" + std::to_string(i), HTTPFault::NotFound);
    c.http.clearRequests();
    c.content->uploadFile(task, 6, data.data(), uint32_t(data.size()), "x", 2, nullptr, 0, 0, nullptr, &id);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_TRANSFER);
    EXPECT_EQ(c.http.requestCount(), 5u);
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, RefusedStartsLeaveTheRunningTransferAlone)
{
    Content c;
    const uint64_t id = c.lobby.server.addPublisherFile("f", 1, pattern(100));
    std::vector<uint8_t> buffer(100);
    zqFileMetaData meta;
    zqReference<zqRemoteTask> first;
    c.content->downloadPublisherFile(first, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(first);
    zqReference<zqRemoteTask> second;
    c.content->downloadPublisherFile(second, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getStatus(), ZQ_FAILED);
    EXPECT_EQ(second->getErrorCode(), ZQ_CONTENT_ERROR_REFUSED);
    EXPECT_EQ(c.content->getState(), ZQ_CONTENT_PRE_HTTP);
    ASSERT_TRUE(c.run(first));
    EXPECT_EQ(first->getStatus(), ZQ_DONE);

    // 21 tags and a thumbnail over 8192 bytes give no task; nothing is sent.
    zqTag tags[21];
    const uint8_t thumb[8193] = {};
    c.lobby.server.clearRequestLog();
    zqReference<zqRemoteTask> task;
    c.content->uploadFile(task, 1, buffer.data(), 100, "x", 0, nullptr, 0, 21, tags, nullptr);
    EXPECT_FALSE(task);
    c.content->uploadFile(task, 1, buffer.data(), 100, "x", 0, thumb, sizeof thumb, 0, nullptr, nullptr);
    EXPECT_FALSE(task);
    EXPECT_EQ(c.lobby.sdk.log.count("zqMaxThumbDataSizeExceeded"), 1u);
    c.lobby.pumpRounds(2);
    EXPECT_TRUE(c.lobby.server.getRequestLog().empty());

    // Only https when asked: the http URL is refused before its GET.
    zqSettings settings = zqGetSettings();
    settings.requireHttps = true;
    zqSetSettings(settings);
    c.content->downloadPublisherFile(task, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(c.run(task));
    settings.requireHttps = false;
    zqSetSettings(settings);
    EXPECT_EQ(task->getErrorCode(), ZQ_CONTENT_ERROR_REFUSED);
    EXPECT_EQ(c.http.requestCount(), 1u);
    first = second = task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, CancellingDuringTheURLWaitCancelsTheLobbyStep)
{
    Content c;
    const uint64_t id = c.lobby.server.addPublisherFile("f", 1, pattern(100));
    std::vector<uint8_t> buffer(100);
    zqFileMetaData meta;
    zqReference<zqRemoteTask> task;
    c.content->downloadPublisherFile(task, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(task);
    task->cancel();
    c.content->pump();
    EXPECT_EQ(c.content->getState(), ZQ_CONTENT_FAILED);
    EXPECT_EQ(c.content->getOperation(), ZQ_CONTENT_NONE);
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(task->getErrorCode(), 0u);
    EXPECT_EQ(c.lobby.sdk.log.count("Aborting HTTP operation while in state PRE_HTTP_OPERATION"), 1u);
    c.lobby.pumpRounds(3);
    EXPECT_EQ(c.http.requestCount(), 0u);
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, OverridesReplaceTheHeadOfAURLAndTheLastRecordIsNotCompared)
{
    Content c;
    const uint64_t id = c.lobby.server.addPublisherFile("f", 1, pattern(100));
    // The head of "http://127.0.0.1:<port>/files/<id>" is "http:".
    zqURL overrides[2];
    strcpy(overrides[0].m_url, "nohost:");
    strcpy(overrides[1].m_url, "http:");
    c.content->setURLOverrides(overrides, 2);
    std::vector<uint8_t> buffer(100);
    zqFileMetaData meta;
    zqReference<zqRemoteTask> task;
    // The last record matches the URL's head but has nothing after it: left alone.
    c.content->downloadPublisherFile(task, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    strcpy(overrides[0].m_url, "http:");
    strcpy(overrides[1].m_url, "ftp:");
    c.content->setURLOverrides(overrides, 2);
    c.content->downloadPublisherFile(task, id, buffer.data(), 100, &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(std::string(meta.m_url).substr(0, 6), "ftp://");
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}

TEST(ContentStreaming, TransferStepsSendTheirBytes)
{
    Content c;
    c.lobby.server.setUploadURLCount(1);
    const zqTag tag(1, 2);
    zqFileID id;
    zqReference<zqRemoteTask> task;
    c.content->uploadFile(task, 4, "abc", 3, "a.txt", 2, "T", 1, 1, &tag, &id);
    ASSERT_TRUE(c.run(task));
    ASSERT_EQ(task->getStatus(), ZQ_DONE);
    const auto& log = c.lobby.server.getRequestLog();
    ASSERT_EQ(log.size(), 2u);
    const std::string name = "10 612E74787400";
    EXPECT_EQ(servicetest::toHex(log[0]),
              servicetest::toHex(servicetest::hex("32 03 05" + name + "06 0400 08 03000000 06 0200 00")));
    const std::string server = "10" + servicetest::toHex(std::vector<uint8_t>({'s', 'e', 'r', 'v', 'e', 'r', '-', 'a',
                                                                              '.', 't', 'x', 't', '-', '0'})) +
                               "00";
    EXPECT_EQ(servicetest::toHex(log[1]),
              servicetest::toHex(servicetest::hex("32 03 06" + name + "06 0400 06 6400" + server +
                                                  "08 03000000 06 0200 13 08 01000000 54"
                                                  "6C 08 08000000 02000000 01000000 02000000 00")));
    // The delete step, then a download step with its buffer's capacity as the maximum size.
    c.lobby.server.clearRequestLog();
    c.content->deleteUserFile(task, 4);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(servicetest::toHex(c.lobby.server.getRequestLog()[0]),
              servicetest::toHex(servicetest::hex("32 03 08 06 0400 00")));
    c.lobby.server.clearRequestLog();
    std::vector<uint8_t> buffer(100);
    zqFileMetaData meta;
    c.content->downloadUserFileBySlot(task, 9, 1, buffer.data(), 100, &meta);
    ASSERT_TRUE(c.run(task));
    EXPECT_EQ(servicetest::toHex(c.lobby.server.getRequestLog()[0]),
              servicetest::toHex(servicetest::hex("32 03 07 0A" + le(9, 8) + "06 0100 08 64000000 00")));
    task = nullptr;
    EXPECT_EQ(c.finish(), 0u);
}
