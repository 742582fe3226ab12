/*
 * Drives the HTTP wrapper against a small content server on the loopback address and checks both
 * ends: what the wrapper reports and what the server received. Each test builds its own Http
 * fixture, plants files or faults on the server, starts one operation and waits for its final
 * status before it looks at buffers, counters or logged text. Refusals are told apart from
 * failures: a refused start returns ZQ_HTTP_NOT_STARTED and sends nothing, while a started
 * transfer that goes wrong returns 1 first and ends as ZQ_HTTP_FAILED. The last test leaves the
 * wrapper aside and sends raw bytes to the content server itself.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqHTTPWrapper/tests/http_fixture.h"

using httptest::Http;
using httptest::pattern;
using zqtest::HTTPFault;

TEST(HTTPWrapper, DownloadsIntoTheBufferWithTheTransactionID)
{
    Http h;
    const std::vector<uint8_t> file = pattern(5000);
    h.server.putFile("/f", file);
    std::vector<uint8_t> buffer(5000);
    // Range arguments of 0 and 0 ask for the whole file. The largest 64-bit transaction ID is used
    // because its 20 digits make the longest header the wrapper has to format.
    ASSERT_EQ(h.http->startDownload(h.server.url("/f").c_str(), buffer.data(), buffer.size(), nullptr, UINT64_MAX, 0,
                                    0),
              ZQ_HTTP_IN_PROGRESS);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    EXPECT_EQ(buffer, file);
    EXPECT_EQ(h.http->getBytesTransferred(), 5000u);
    EXPECT_EQ(h.http->getHTTPResponseCode(), 200);
    const auto requests = h.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server's header map is looked up by lower-case name, although the wrapper sends
    // X-TransactionID.
    EXPECT_EQ(requests[0].headers.at("x-transactionid"), "18446744073709551615");
    EXPECT_EQ(requests[0].headers.count("range"), 0u);
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, RangesGoOutInTheirTwoForms)
{
    Http h;
    h.server.putFile("/f", pattern(300));
    struct Case
    {
        // An end of 0 means an open range: in a 300-byte file, 100 and 0 give the 200 bytes from
        // 100 on, while 0 and 99 give 100 bytes because both ends are included.
        uint32_t start, end;
        const char* header;
        uint64_t bytes;
    };
    for (const Case& c : {Case{100, 0, "bytes=100-", 200}, Case{0, 99, "bytes=0-99", 100}})
    {
        // Emptying the record for each case lets requests()[0] below be this case's request.
        h.server.clearRequests();
        std::vector<uint8_t> buffer(300);
        ASSERT_EQ(h.http->startDownload(h.server.url("/f").c_str(), buffer.data(), buffer.size(), nullptr, 7, c.start,
                                        c.end),
                  ZQ_HTTP_IN_PROGRESS);
        EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
        EXPECT_EQ(h.http->getHTTPResponseCode(), 206);
        EXPECT_EQ(h.http->getBytesTransferred(), c.bytes);
        // The body is written from the start of the buffer whatever the range, so buffer[0] holds
        // file byte 100 in the first case, not buffer[100].
        EXPECT_EQ(buffer[0], pattern(300)[c.start]);
        ASSERT_EQ(h.server.requestCount(), 1u);
        EXPECT_EQ(h.server.requests()[0].headers.at("range"), c.header);
    }
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, AFullBufferEndsTheDownloadWithoutWritingPastIt)
{
    Http h;
    h.server.putFile("/exact", pattern(1000));
    h.server.putFile("/more", pattern(1001));
    // The buffer is one byte larger than the capacity given to the wrapper; the 0xEE in that last
    // byte shows whether anything was written past the limit.
    std::vector<uint8_t> buffer(1001, 0xEE);
    ASSERT_EQ(h.http->startDownload(h.server.url("/exact").c_str(), buffer.data(), 1000, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    // With 1000 bytes of capacity and 1001 arriving, the write callback refuses the chunk that
    // does not fit, and libcurl then ends the transfer with an error.
    ASSERT_EQ(h.http->startDownload(h.server.url("/more").c_str(), buffer.data(), 1000, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    EXPECT_EQ(h.sdk.log.count("Not enough space in user supplied userBuffer"), 1u);
    EXPECT_EQ(buffer[1000], 0xEE);
    // No buffer but a capacity is refused before anything is sent.
    h.server.clearRequests();
    EXPECT_EQ(h.http->startDownload(h.server.url("/exact").c_str(), nullptr, 1000, nullptr, 1, 0, 0),
              ZQ_HTTP_NOT_STARTED);
    EXPECT_EQ(h.http->getStatus(), ZQ_HTTP_NOT_STARTED);
    EXPECT_EQ(h.server.requestCount(), 0u);
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, ErrorCodesFailWithTheirCode)
{
    Http h;
    h.server.setFault("/gone", HTTPFault::NotFound);
    h.server.setFault("/broken", HTTPFault::ServerError);
    h.server.putFile("/short", pattern(4000));
    h.server.setFault("/short", HTTPFault::ShortBody);
    // The body of an error answer goes through the same write callback as a file, so these
    // downloads need a real buffer too.
    uint8_t buffer[4000];
    for (const char* path : {"/gone", "/broken"})
    {
        ASSERT_EQ(h.http->startDownload(h.server.url(path).c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0), 1);
        EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    }
    // The loop asked for /broken last, so the code kept is 500; the 404 of /gone is checked
    // through the log instead.
    EXPECT_EQ(h.http->getHTTPResponseCode(), 500);
    EXPECT_EQ(h.sdk.log.count("HTTP operation returned error 404"), 1u);
    // Here the failure comes from the transfer itself and not from a status code: the body ends
    // early.
    ASSERT_EQ(h.http->startDownload(h.server.url("/short").c_str(), buffer, sizeof buffer, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, UploadsFromMemoryAndInterceptorAndDeletes)
{
    Http h;
    // 70000 bytes are more than libcurl's default upload buffer of 64 KB, so the read callback
    // must carry its offset over more than one call.
    const std::vector<uint8_t> data = pattern(70000);
    ASSERT_EQ(h.http->startUpload(h.server.url("/up").c_str(), data.data(), nullptr, data.size(), 42), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    EXPECT_EQ(h.server.getFile("/up"), data);
    EXPECT_EQ(h.server.requests()[0].method, "PUT");
    EXPECT_EQ(h.server.requests()[0].headers.count("expect"), 0u);

    // Null data is accepted when the size is 0; the result must be an existing, empty file and not
    // a refused start.
    ASSERT_EQ(h.http->startUpload(h.server.url("/empty").c_str(), nullptr, nullptr, 0, 42), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    EXPECT_TRUE(h.server.hasFile("/empty"));
    EXPECT_TRUE(h.server.getFile("/empty").empty());

    struct Source : zqUploadInterceptor
    {
        uint32_t onUploadData(uint8_t* destination, uint32_t capacity, uint64_t offset) override
        {
            // The offset is the number of bytes already handed over, so once it reaches 3000
            // nothing is left and the return value of 0 ends the upload.
            const uint64_t left = 3000 - offset;
            const uint32_t n = uint32_t(left < capacity ? left : capacity);
            for (uint32_t i = 0; i < n; ++i)
                destination[i] = uint8_t(offset + i);
            return n;
        }
    } source;
    ASSERT_EQ(h.http->startUpload(h.server.url("/fed").c_str(), nullptr, &source, 3000, 42), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    const std::vector<uint8_t> fed = h.server.getFile("/fed");
    ASSERT_EQ(fed.size(), 3000u);
    // Each byte is its own offset modulo 256: the last one, 2999, must be 183. A chunk fed with a
    // wrong offset would break the pattern.
    EXPECT_EQ(fed[2999], uint8_t(2999));

    ASSERT_EQ(h.http->startDelete(h.server.url("/up").c_str(), 43), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    EXPECT_FALSE(h.server.hasFile("/up"));
    // The delete went out last, so it is the back of the list, and it must carry its own ID and
    // not the 42 of the uploads.
    EXPECT_EQ(h.server.requests().back().headers.at("x-transactionid"), "43");
    EXPECT_EQ(h.finish(), 0u);
}

// The server's answer to a PUT (here with terminal escapes in it) is dropped, never printed.
TEST(HTTPWrapper, AnUploadsAnswerBodyStaysOffStandardOutput)
{
    Http h;
    const std::string answer = "\x1b]0;owned\x07\x1b[2J created";
    h.server.setFault("/answered", HTTPFault::PutAnswer, answer);
    const std::vector<uint8_t> data = pattern(5000);
    testing::internal::CaptureStdout();
    ASSERT_EQ(h.http->startUpload(h.server.url("/answered").c_str(), data.data(), nullptr, data.size(), 42), 1);
    // The status is kept and checked only after the capture ends, so that a failed expectation's
    // message is not swallowed by it.
    const int32_t status = h.wait();
    // Text still held in the C library's buffer would otherwise miss the capture.
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, ZQ_HTTP_DONE);
    EXPECT_EQ(h.server.getFile("/answered"), data);
    // On failure only the number of printed bytes is shown, which keeps the escape sequences off
    // the terminal.
    EXPECT_EQ(printed.find("owned"), std::string::npos) << printed.size() << " bytes printed";
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, HostileURLsAndRedirectsReadAndSendNothing)
{
    Http h;
    std::vector<uint8_t> buffer(1024, 0);
    const std::string tooLong = h.server.url("/" + std::string(600, 'a'));
    // One URL for each refusal: three foreign schemes, a line break that would add a header of its
    // own, a URL over 512 bytes, and an empty one.
    for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                   std::string("gopher://127.0.0.1/x"), h.server.url("/a\r\nX-Evil: 1"), tooLong,
                                   std::string()})
    {
        SCOPED_TRACE(url);
        EXPECT_EQ(h.http->startDownload(url.c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
                  ZQ_HTTP_NOT_STARTED);
        EXPECT_EQ(h.http->startUpload(url.c_str(), buffer.data(), nullptr, 10, 1), ZQ_HTTP_NOT_STARTED);
        EXPECT_EQ(h.http->startDelete(url.c_str(), 1), ZQ_HTTP_NOT_STARTED);
    }
    EXPECT_EQ(h.http->startDownload(nullptr, buffer.data(), buffer.size(), nullptr, 1, 0, 0), ZQ_HTTP_NOT_STARTED);
    // A URL read into a 512-byte record holds at most 511 characters: one that long may have
    // been cut short, so it is refused; one character less is a whole URL.
    const std::string head = h.server.url("/");
    // The padding brings the URL to exactly 511 characters whatever the length of the server's
    // address: 512 - 1 - head.size() letters after the head.
    const std::string filled = head + std::string(ZQ_HTTP_URL_SIZE - 1 - head.size(), 'a');
    EXPECT_EQ(h.http->startDownload(filled.c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
              ZQ_HTTP_NOT_STARTED);
    EXPECT_EQ(h.http->startDelete(filled.c_str(), 1), ZQ_HTTP_NOT_STARTED);
    // Up to here every start was refused, so the server must not have seen a single request.
    EXPECT_EQ(h.server.requestCount(), 0u);
    const std::string whole = filled.substr(0, filled.size() - 1);
    ASSERT_EQ(h.http->startDownload(whole.c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED); // not on the server
    EXPECT_EQ(h.http->getHTTPResponseCode(), 404);
    h.server.clearRequests();
    EXPECT_EQ(h.server.requestCount(), 0u);
    EXPECT_TRUE(h.http->isIdle());

    h.server.setFault("/tofile", HTTPFault::Redirect, "file:///etc/passwd");
    h.server.setFault("/loop", HTTPFault::Redirect, h.server.url("/loop"));
    h.server.putFile("/real", pattern(10));
    h.server.setFault("/hop", HTTPFault::Redirect, h.server.url("/real"));
    ASSERT_EQ(h.http->startDownload(h.server.url("/tofile").c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
              1);
    // The start is accepted because the first URL is plain http; the transfer fails when the
    // redirect names a scheme outside the permitted ones. The one request counted below is the one
    // that got the redirect.
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    EXPECT_EQ(h.http->getBytesTransferred(), 0u);
    EXPECT_EQ(h.server.requestCount(), 1u);
    h.server.clearRequests();
    ASSERT_EQ(h.http->startDownload(h.server.url("/loop").c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
              1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    // Six is the first request plus the five redirects the wrapper allows.
    EXPECT_EQ(h.server.requestCount(), 6u);
    // An http redirect is followed.
    ASSERT_EQ(h.http->startDownload(h.server.url("/hop").c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    EXPECT_EQ(h.http->getBytesTransferred(), 10u);
    // With https required the worker speaks only https, in redirects too: nothing goes out
    // over http.
    h.server.clearRequests();
    // The wrapper reads the settings at every start, so the change reaches the next download
    // without a new wrapper.
    zqSettings settings = zqGetSettings();
    settings.requireHttps = true;
    zqSetSettings(settings);
    for (const char* path : {"/hop", "/real"})
    {
        // The URL check still accepts http, so the start returns 1; the refusal comes from
        // libcurl's protocol list inside the worker.
        ASSERT_EQ(h.http->startDownload(h.server.url(path).c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
                  1);
        EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED) << path;
    }
    // The settings do not belong to the fixture, so they are put back by hand for whatever runs
    // next.
    settings.requireHttps = false;
    zqSetSettings(settings);
    EXPECT_EQ(h.server.requestCount(), 0u);
    EXPECT_EQ(h.finish(), 0u);
}

TEST(HTTPWrapper, AbortEndsAStalledTransferAndABusyStartIsRefused)
{
    Http h;
    h.server.putFile("/slow", pattern(100000));
    h.server.setFault("/slow", HTTPFault::Stall);
    h.server.putFile("/other", pattern(10));
    std::vector<uint8_t> buffer(100000);
    ASSERT_EQ(h.http->startDownload(h.server.url("/slow").c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0),
              1);
    // Waits up to about five seconds for the first bytes, so that the abort hits a transfer under
    // way and not one still connecting.
    for (int i = 0; i < 5000 && h.http->getBytesTransferred() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(h.http->getBytesTransferred(), 1024u);
    // The running transfer is left alone.
    EXPECT_EQ(h.http->startDownload(h.server.url("/other").c_str(), buffer.data(), 10, nullptr, 1, 0, 0),
              ZQ_HTTP_NOT_STARTED);
    // The refused start returned before it replaced the buffer, the capacity or the status, so the
    // stalled transfer still owns them.
    EXPECT_FALSE(h.http->isIdle());
    h.http->abortOperation();
    // The abort shows as ZQ_HTTP_ABORTED only until the worker ends, which then stores
    // ZQ_HTTP_FAILED.
    EXPECT_EQ(h.wait(), ZQ_HTTP_FAILED);
    EXPECT_TRUE(h.http->isIdle());
    EXPECT_EQ(h.http->getBytesTransferred(), 1024u);
    EXPECT_EQ(h.finish(), 0u);
}

namespace {
// One raw request to the content server; its whole answer (it closes after one).
std::string rawRequest(uint16_t port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // MSG_NOSIGNAL turns a closed connection into an error return where SIGPIPE would end the test
    // program. A failed connect or a partial send leaves the answer empty.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()))
    {
        char chunk[4096];
        // Reads until the server closes the connection (0) or an error occurs (-1); a server that
        // kept the connection open would block this loop.
        for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;)
            answer.append(chunk, size_t(n));
    }
    if (fd >= 0)
        close(fd);
    return answer;
}
} // namespace

// Broken numbers in a request's headers are answered, and the server keeps serving.
TEST(HTTPWrapper, TheContentServerAnswersBrokenHeaders)
{
    Http h;
    h.server.putFile("/f", pattern(10));
    // The lengths cover no number at all, one too large for 64 bits, and one that fits but is far
    // too big to accept (413, not 400). The ranges break the start, the end and the missing dash;
    // the final one is valid and must still give 206.
    const struct
    {
        const char* request;
        const char* status;
    } cases[] = {
        {"PUT /f HTTP/1.1\r\nContent-Length: lots\r\n\r\n", "HTTP/1.1 400"},
        {"PUT /f HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", "HTTP/1.1 400"},
        {"PUT /f HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\n", "HTTP/1.1 413"},
        {"GET /f HTTP/1.1\r\nRange: bytes=x-3\r\n\r\n", "HTTP/1.1 400"},
        {"GET /f HTTP/1.1\r\nRange: bytes=2-y\r\n\r\n", "HTTP/1.1 400"},
        {"GET /f HTTP/1.1\r\nRange: bytes=4\r\n\r\n", "HTTP/1.1 400"},
        {"GET /f HTTP/1.1\r\nRange: bytes=2-3\r\n\r\n", "HTTP/1.1 206"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; an empty answer fails it.
        EXPECT_EQ(rawRequest(h.server.getPort(), c.request).rfind(c.status, 0), 0u);
    }
    std::vector<uint8_t> buffer(10, 0);
    ASSERT_EQ(h.http->startDownload(h.server.url("/f").c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0), 1);
    EXPECT_EQ(h.wait(), ZQ_HTTP_DONE);
    // The original ten bytes must still be there: none of the rejected PUTs may have replaced the
    // file.
    EXPECT_EQ(buffer, pattern(10));
    EXPECT_EQ(h.finish(), 0u);
}
