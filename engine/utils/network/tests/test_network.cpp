// The network kit against small servers on the loopback address: each serves one
// connection, every wait of theirs bounded, so a broken client never hangs the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/utils/network/kqHttpRequest.h"
#include "engine/utils/network/kqTransferProtocol.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{

// Tests the socket, the HTTP request and the FTP client through real TCP connections to servers
// living in the same process. A LoopbackServer listens on a free port and runs a handler on its
// own thread; the handler reads with readLine or headRequest and answers with sendText, while the
// test thread drives the client. The FTP upload tests share one handler, serveFtp, which plays an
// FtpScript and records what it was sent. A test joins the server before it looks at what the
// handler recorded. Time-out, HTTP port and registry settings are process-wide, so the NetworkTest
// fixture sets them back after each of its tests.
constexpr int kWaitMs = 3000;

// Binds port 0, left so by the zeroed address, which lets the kernel pick a free port; getsockname
// then reads the chosen number back into the same struct. Returns -1 on failure and leaves the
// port untouched.
int listenLoopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

// A bare accept would block for ever when the client never connects, so the listening socket is
// polled first. Returns -1 when the time runs out.
int acceptWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 ? accept(fd, nullptr, nullptr) : -1;
}

// One line up to "\n" (kept), or what came before the peer closed or the wait ended.
std::string readLine(int fd)
{
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    // One byte per recv, so nothing after the line end is taken from the socket: the next readLine
    // or readAll finds it still there. The wait starts again for each byte, so the bound is on
    // silence and not on the whole line.
    while (::poll(&p, 1, kWaitMs) == 1 && ::recv(fd, &c, 1, 0) == 1)
    {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

// Collects until the peer closes its side (recv gives 0), an error comes, or nothing arrives for
// kWaitMs. In each case the bytes received so far are returned, so the caller compares the content
// to tell a whole transfer from a broken one.
std::string readAll(int fd)
{
    std::string all;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    ssize_t n;
    while (::poll(&p, 1, kWaitMs) == 1 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, size_t(n));
    return all;
}

// Several tests make the client give up while the server still writes. MSG_NOSIGNAL turns the
// write to such a closed peer into an error return; without it SIGPIPE would end the test program.
void sendText(int fd, const std::string& text)
{
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// Runs a client step on a thread of its own: a step still running after the bound ends the
// program with a failure, so a client that spins never hangs the test run.
template <class Step> auto bounded(int milliseconds, Step step)
{
    // The packaged task hands the step's return value, or an exception it throws, to the future,
    // so result.get() at the end gives the caller what a direct call would have given.
    std::packaged_task<decltype(step())()> task(step);
    auto result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready)
    {
        fprintf(stderr, "a client step still runs after %d ms\n", milliseconds);
        fflush(stderr);
        // The stuck step cannot be stopped from outside. Joining the runner would wait for it
        // without end, and leaving the function with the thread still joinable would call
        // std::terminate. _Exit ends the process at once and runs no destructors.
        std::_Exit(1);
    }
    // The future being ready means that the step has returned, so this join is short. It is still
    // needed, because a joinable std::thread must not be destroyed.
    runner.join();
    return result.get();
}

// Serves one connection with the handler on its own thread.
class LoopbackServer
{
public:
    // The socket listens before the thread starts, so port() is valid and a client may connect as
    // soon as the constructor returns: the kernel queues the connection until acceptWithin takes
    // it. The thread captures this, so the object must stay where it was built until the join.
    explicit LoopbackServer(std::function<void(int)> handler)
    {
        _fd = listenLoopback(&_port);
        _thread = std::thread([this, handler] {
            int client = acceptWithin(_fd, kWaitMs);
            _accepted = client >= 0;
            if (client >= 0)
            {
                // Runs on the server's thread. The client's connection closes as soon as the
                // handler returns, so a handler that has to keep it open ends with one more read.
                handler(client);
                ::close(client);
            }
        });
    }
    // Joins before closing the listening socket, because the thread may still be polling it. This
    // also keeps whatever the handler captured by reference valid, provided it was declared before
    // the server. With no client the join lasts up to kWaitMs.
    ~LoopbackServer()
    {
        join();
        ::close(_fd);
    }
    int port() const { return _port; }
    bool accepted() const { return _accepted; }
    // Tests call this before they read strings the handler filled: the join orders the handler's
    // writes before those reads, and there is no other lock. The destructor calls it again, which
    // does nothing once the thread is no longer joinable.
    void join()
    {
        if (_thread.joinable())
            _thread.join();
    }

private:
    int _fd = -1;
    int _port = 0;
    bool _accepted = false;
    std::thread _thread;
};

// The client time-out of 2 seconds is shorter than the servers' kWaitMs of 3, so a client waiting
// in vain gives up first. TearDown also runs after a failed ASSERT, so a test that permits
// passwords or opens the listen address does not pass that on to the next one.
class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override { kqSocket::setTimeout(2.0f); }
    void TearDown() override
    {
        kqSocket::setTimeout(10.0f);
        kqHttpRequest::setPort(80);
        kqCoreGetRegistry()->setString("Network/@sendPasswords", "false");
        kqCoreGetRegistry()->setString("Network/@listenAddress", "");
    }
};

// Reads up to the empty line that ends a request head and puts that line back at the end of the
// result. Handlers call it before they answer, so that no request bytes lie unread when the
// connection closes; closing a TCP socket with unread input can reset the connection and lose the
// reply.
std::string headRequest(int fd)
{
    std::string head;
    for (std::string line; (line = readLine(fd)) != "\r\n" && !line.empty();)
        head += line;
    return head + "\r\n";
}

} // namespace

TEST(NetworkClasses, DefaultsProxiesAndAddresses)
{
    kqSocket* socket = kqSocket::instantiateFromPool(nullptr);
    ASSERT_NE(socket, nullptr);
    // -1 is the value for no descriptor; 0 would be a valid one.
    EXPECT_EQ(socket->_socket, -1);
    EXPECT_FALSE(socket->_connected);
    EXPECT_NE(kqNetworkInit::getClassMetaSafe()->getInstanceCount(false), -1);
    // Without a connection send returns 0 rather than the -1 it keeps for errors, so a caller
    // cannot treat 0 as a broken connection.
    EXPECT_EQ(socket->send("x", 1), 0);
    EXPECT_EQ(socket->receive(nullptr, 0), 0);
    EXPECT_FALSE(socket->isReadable());
    // The local name of a closed socket: AClosedSocketsLocalNameIsTheNetworkInterfacesAddress.
    socket->release();

    kqHttpRequest* request = kqHttpRequest::instantiateFromPool(nullptr);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(request->_socket, nullptr);
    EXPECT_EQ(request->_responseCode, -1);
    request->release();
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    ASSERT_NE(ftp, nullptr);
    // The field is registered with construct(true), so a new client comes with its socket.
    // connect(), sendCommand() and takeLine() fail when it is null.
    EXPECT_NE(ftp->_socket, nullptr);
    ftp->release();

    // Asking for the base class is expected to give an instance of the platform's derived class,
    // so code can name kqNetworkInit alone and still reach the real address list.
    kqObject* init = kqMetaObject::createInstance(kqNetworkInit::getClassMetaSafe(), nullptr);
    ASSERT_NE(init, nullptr);
    EXPECT_STREQ(init->getClassName(), "kqOsxNetworkInit");
    // A null list is refused with a failure instead of being written to.
    EXPECT_EQ(static_cast<kqNetworkInit*>(init)->getPublicAddresses(nullptr), kFailure);
    init->release();
}

// Without an open socket the local name is the address of the device's network interface:
// "en0" when there is one, else the first interface with an IPv4 address that is no
// loopback; empty when the device has none. Never a loopback address.
TEST(NetworkClasses, AClosedSocketsLocalNameIsTheNetworkInterfacesAddress)
{
    std::vector<std::string> addresses;
    std::string en0;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    // Works out the expected address independently of the socket, from the system's own interface
    // list. ifa_addr may be null for an interface without an address, so it is tested before the
    // family is read.
    for (ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK))
        {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            addresses.push_back(text);
            // An interface may be listed with several IPv4 addresses; the en0.empty() test keeps
            // the first, in list order.
            if (i->ifa_name && std::string(i->ifa_name) == "en0" && en0.empty())
                en0 = text;
        }
    freeifaddrs(list);
    const std::string expected = !en0.empty() ? en0 : addresses.empty() ? "" : addresses.front();

    kqSocket* socket = kqSocket::instantiateFromPool(nullptr);
    ASSERT_NE(socket, nullptr);
    const char* name = socket->getLocalName().c_str();
    // A null text counts as the empty string, so on a device whose only interface is loopback the
    // test passes with either.
    EXPECT_EQ(std::string(name ? name : ""), expected);
    EXPECT_NE(std::string(name ? name : ""), "127.0.0.1");
    socket->release();
}

// The rows of the catalogue: the status code carries no stored default, and the kept reply
// text is a stored field.
TEST(NetworkClasses, TheCatalogueRowsDefaultsAndStoredFields)
{
    kqMetaField* code = kqHttpRequest::getClassMetaSafe()->getField("_responseCode");
    ASSERT_NE(code, nullptr);
    // The table may hold no default or a zero. The -1 of a new request, checked at the end of this
    // test, therefore has to come from making the object and not from the table.
    const void* stored = code->getDefault();
    EXPECT_TRUE(!stored || *static_cast<const int32_t*>(stored) == 0) << "no default in the table";
    EXPECT_TRUE(code->isPersistent());
    kqMetaField* kept = kqTransferProtocol::getClassMetaSafe()->getField("_responseBuffer");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isPersistent());
    // Stored, the kept text may come filled to its end: a reply read from it stops there.
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    ASSERT_NE(ftp, nullptr);
    // All 1024 bytes are set, so there is no NUL at all. takeLine writes one into the last byte
    // before it searches, finds no line end in the remaining 1023, and fails on the full buffer
    // without asking the socket. Those 1023 characters become _response.
    std::memset(ftp->_responseBuffer, 'x', sizeof ftp->_responseBuffer);
    EXPECT_EQ(ftp->readReply("200", false), kFailure);
    ASSERT_NE(ftp->_response.c_str(), nullptr);
    EXPECT_EQ(std::strlen(ftp->_response.c_str()), size_t(kqTransferProtocol::kBufferSize - 1));
    ftp->release();
    // A request made anew has read no status yet.
    kqHttpRequest* request = kqHttpRequest::instantiateFromPool(nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->_responseCode, -1);
    request->release();
}

// Stored in both object-file forms and read back, the kept reply text comes back byte for
// byte, NUL or none, and a reply taken from a text filled to its end stops there; the status
// code comes back as stored, and a request whose file lacks the field reads 0.
TEST(NetworkClasses, TheKeptReplyTextAndTheStatusCodeReadBackFromFiles)
{
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    ASSERT_NE(ftp, nullptr);
    for (int32_t i = 0; i < kqTransferProtocol::kBufferSize; ++i)
        ftp->_responseBuffer[i] = char('a' + i % 26);
    // Overwrites the letters at 10 and 11, so the text starts with the 12-byte line
    // "abcdefghij\r\n" and goes on with "mno" at index 12. The buffer still holds no NUL.
    std::memcpy(ftp->_responseBuffer + 10, "\r\n", 2);
    kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
    ASSERT_NE(http, nullptr);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(d->appendNamedObject(ftp, kqName("ftp")), kSuccess);
    ASSERT_EQ(d->appendNamedObject(http, kqName("http")), kSuccess);
    std::string text;
    {
        kqXmlMemoryOutput out;
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        ASSERT_EQ(file->writeText("ram:/network.kqx", d, out), kSuccess);
        file->release();
        text.assign(out.getText(), out.getSize());
    }
    std::vector<uint8_t> binary;
    std::string error;
    ASSERT_EQ(kqKQBBuildFile(d, {}, binary, error), kSuccess) << error;
    // Runs the same checks on both forms, each read into a directory of its own, so the first pass
    // cannot lend its objects to the second.
    for (bool fromText : {true, false})
    {
        SCOPED_TRACE(fromText ? ".kqx" : ".kqb");
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        if (fromText)
        {
            kqKQXFile* file = kqKQXFile::instantiateFromPool();
            ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/network.kqx", back), kSuccess);
            file->release();
        }
        else
            ASSERT_EQ(kqKQBReadBytes(binary.data(), binary.size(), "ram:/network.kqb", back, {}, error), kSuccess)
                << error;
        auto* readFtp = dynamic_cast<kqTransferProtocol*>(back->getObjectByName(kqName("ftp")));
        auto* readHttp = dynamic_cast<kqHttpRequest*>(back->getObjectByName(kqName("http")));
        ASSERT_NE(readFtp, nullptr);
        ASSERT_NE(readHttp, nullptr);
        // Compared before any reply is read: takeLine puts a NUL into the last byte and moves the
        // rest forward, after which the bytes would no longer match.
        EXPECT_EQ(std::memcmp(readFtp->_responseBuffer, ftp->_responseBuffer, sizeof ftp->_responseBuffer), 0);
        // -1 differs from the 0 that a file without the field gives, so this shows that the value
        // really went through the file.
        EXPECT_EQ(readHttp->_responseCode, -1);
        // The first kept line is a reply; the rest, filled to the end, is no whole line.
        EXPECT_EQ(readFtp->readReply("abc", false), kFailure);
        EXPECT_STREQ(readFtp->_response.c_str(), "abcdefghij\r\n");
        EXPECT_EQ(readFtp->readReply("mno", false), kFailure);
        ASSERT_NE(readFtp->_response.c_str(), nullptr);
        // The cut at the last byte leaves 1023 characters, and the first line took 12 of them, so
        // 1011 remain. That is less than a full buffer, so takeLine asks the socket, which is not
        // connected, and hands over the unfinished text.
        EXPECT_EQ(std::strlen(readFtp->_response.c_str()), size_t(kqTransferProtocol::kBufferSize - 1 - 12));
        back->release();
    }
    d->release();
    ftp->release();
    http->release();

    kqObjectDirectory* bare = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    const std::string lacking = "<kqx><object refname=\"r\" type=\"kqHttpRequest\" root=\"true\"/></kqx>";
    ASSERT_EQ(file->readText(lacking.data(), lacking.size(), "ram:/bare.kqx", bare), kSuccess);
    file->release();
    auto* request = dynamic_cast<kqHttpRequest*>(bare->getObjectByName(kqName("r")));
    ASSERT_NE(request, nullptr);
    // An object read from a file without the field gets 0, while instantiateFromPool gives -1.
    // Code that tests for "no status yet" has to allow for both.
    EXPECT_EQ(request->_responseCode, 0);
    bare->release();
}

TEST_F(NetworkTest, GetReadsTheStatusAndTheHeaders)
{
    std::string request;
    LoopbackServer server([&](int fd) {
        request = headRequest(fd);
        // The line starting with a tab continues the header above it. The line break between them
        // is dropped and the tab kept, which gives the value "a\tcontinued". The four bytes of the
        // body come after the empty line.
        sendText(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Folded: a\r\n\tcontinued\r\n\r\nbody");
    });
    // The URLs in these tests carry no port, so the server's port has to be set here before get().
    // The setting is static and holds for every request until TearDown sets 80.
    kqHttpRequest::setPort(server.port());
    kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
    ASSERT_EQ(http->addHeader("Host", "127.0.0.1"), kSuccess);
    ASSERT_EQ(http->get("http://127.0.0.1/scores?top=10"), kSuccess);
    server.join();
    // The request line carries the whole URL, scheme and host included, and not the path alone.
    // The Host line is there only because the test added it.
    EXPECT_EQ(request, "GET http://127.0.0.1/scores?top=10 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(http->_responseCode, 200);
    EXPECT_STREQ(http->_response.c_str(), "HTTP/1.0 200 OK");
    kqStringRef value;
    // Names match without regard to case. The return value tells found (1) from missing (0).
    ASSERT_EQ(http->getHeader("content-TYPE", &value), 1);
    EXPECT_STREQ(value.c_str(), "text/plain");
    ASSERT_EQ(http->getHeader("x-folded", &value), 1);
    EXPECT_STREQ(value.c_str(), "a\tcontinued");
    EXPECT_EQ(http->getHeader("missing", &value), 0);
    EXPECT_EQ(http->_bufferLength, 0u) << "the body is dropped";
    http->release();
}

TEST_F(NetworkTest, MalformedUrlsAndLineBreaksAreRefusedBeforeConnecting)
{
    kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
    // The rows are another scheme, a host with no slash after it, an empty host, a scheme in
    // capitals, and two URLs with line breaks. A break inside the URL would end the request line
    // early and let the rest pass as a header line.
    for (const char* url : {"ftp://127.0.0.1/x", "http://127.0.0.1", "http:///x", "HTTP://127.0.0.1/x",
                            "http://127.0.0.1/a\r\nX-Evil: 1", "http://127.0.0.1/a\nb"})
        EXPECT_EQ(http->get(url), kFailure) << url;
    EXPECT_EQ(http->addHeader("X-Name", "a\r\nX-Evil: 1"), kFailure);
    EXPECT_EQ(http->addHeader("X-Na\nme", "a"), kFailure);
    // A colon in the name would move the point at which the receiver splits name from value.
    EXPECT_EQ(http->addHeader("X:Name", "a"), kFailure);
    EXPECT_EQ(http->getHeaderCount(), 0);
    kqStringRefList* names = kqStringRefList::instantiateFromPool(nullptr);
    names->append(kqStringRef("a"));
    EXPECT_EQ(http->postForm("http://127.0.0.1/f", names, nullptr), kFailure);
    // One name against an empty list of values: the lists are read as pairs, so unequal counts are
    // refused.
    kqStringRefList* values = kqStringRefList::instantiateFromPool(nullptr);
    EXPECT_EQ(http->postForm("http://127.0.0.1/f", names, values), kFailure) << "counts differ";
    names->release();
    values->release();
    http->release();
}

TEST_F(NetworkTest, FormsEncodeAndEmptyFormsPostNothing)
{
    kqStringRef encoded;
    kqHttpRequest::urlEncode("a b~c-d._&=\xC3\xA9", &encoded);
    // Letters and "-._~" stay as they are, and a space becomes %20, not a plus sign. "&" and "="
    // are escaped because they separate the fields of a form. The two UTF-8 bytes C3 A9 are
    // escaped one by one.
    EXPECT_STREQ(encoded.c_str(), "a%20b~c-d._%26%3D%C3%A9");
    std::string request, body;
    LoopbackServer server([&](int fd) {
        request = headRequest(fd);
        sendText(fd, "HTTP/1.0 204 No Content\r\n\r\n");
    });
    kqHttpRequest::setPort(server.port());
    kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
    kqStringRefList* names = kqStringRefList::instantiateFromPool(nullptr);
    kqStringRefList* values = kqStringRefList::instantiateFromPool(nullptr);
    ASSERT_EQ(http->postForm("http://127.0.0.1/form", names, values), kSuccess);
    server.join();
    // Two empty lists have equal counts, so the form is valid and still goes out, with a body of
    // length 0.
    EXPECT_EQ(request, "POST http://127.0.0.1/form HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(http->_responseCode, 204);
    names->release();
    values->release();
    http->release();
}

TEST_F(NetworkTest, ReplyHeadersAreCappedInLengthAndNumber)
{
    struct Row
    {
        const char* what;
        std::string reply;
    };
    std::string many = "HTTP/1.0 200 OK\r\n";
    // 200 short lines test the limit on the number of headers apart from the limit on their
    // length, which the row with 3000 characters tests.
    for (int i = 0; i < 200; ++i)
        many += "X-" + std::to_string(i) + ": v\r\n";
    const Row rows[] = {
        {"too many header lines", many + "\r\n"},
        {"a header line too long", "HTTP/1.0 200 OK\r\nX: " + std::string(3000, 'v') + "\r\n\r\n"},
        {"a continuation without a header", "HTTP/1.0 200 OK\r\n\tfolded\r\n\r\n"},
        {"a header without a colon", "HTTP/1.0 200 OK\r\nnocolon\r\n\r\n"},
        {"a status line of one part", "HTTP/1.0\r\n\r\n"},
        {"a status code beyond 32 bits", "HTTP/1.0 99999999999999999999 OK\r\n\r\n"},
        {"a negative status code", "HTTP/1.0 -200 OK\r\n\r\n"},
        {"the peer closes in the head", "HTTP/1.0 200 OK\r\nX: 1\r\n"},
    };
    // Each row gets its own server and request. The server is destroyed at the end of the round
    // and joins its thread there, so the reference to the row stays valid for as long as the
    // handler runs.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LoopbackServer server([&](int fd) {
            headRequest(fd);
            sendText(fd, row.reply);
        });
        kqHttpRequest::setPort(server.port());
        kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
        EXPECT_EQ(http->get("http://127.0.0.1/"), kFailure);
        // Headers read before the failure may remain, but never more than the cap allows.
        EXPECT_LE(http->getHeaderCount(), kqHttpRequest::kMaxHeaders);
        http->release();
    }
}

// A NUL byte ends no line of the head: the reply fails, with the headers before it kept.
TEST_F(NetworkTest, ANulByteInTheReplyHeadFailsTheReply)
{
    using namespace std::string_literals;
    struct Row
    {
        const char* what;
        std::string reply;
        int32_t headersKept;
    };
    // The s suffix makes std::string literals that keep an embedded NUL; a plain char pointer
    // would end at it. In the status line "\00" is a single octal escape, so the bytes are "2",
    // NUL, " OK". A header counts as kept only if its line ended before the NUL: one in the first
    // and last rows, none in the other two.
    const Row rows[] = {
        {"between two header lines", "HTTP/1.0 200 OK\r\nA: 1\r\n\0B: 2\r\n\r\n"s, 1},
        {"inside a header line", "HTTP/1.0 200 OK\r\nA: 1\0B: 2\r\n\r\n"s, 0},
        {"inside the status line", "HTTP/1.0 2\00 OK\r\nA: 1\r\n\r\n"s, 0},
        {"in place of the empty line", "HTTP/1.0 200 OK\r\nA: 1\r\n\0\r\n"s, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LoopbackServer server([&](int fd) {
            headRequest(fd);
            sendText(fd, row.reply);
        });
        kqHttpRequest::setPort(server.port());
        kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
        // Runs under a bound, because a reader that neither accepts nor refuses the NUL could wait
        // or loop on it.
        EXPECT_EQ(bounded(5000, [&] { return http->get("http://127.0.0.1/"); }), kFailure);
        EXPECT_EQ(http->getHeaderCount(), row.headersKept);
        EXPECT_EQ(http->getHeader("B", nullptr), 0) << "nothing after the NUL is read";
        http->release();
    }
}

// A NUL at any place of the head fails the reply and keeps no header that follows it; the
// bytes after the head's end are the body's and are never read as head, NUL or not. A line
// may end with a lone carriage return: the empty line "\r" then ends the head at once, and
// a NUL after it is the body's.
TEST_F(NetworkTest, ANulAnywhereInTheHeadFailsTheReplyAndNoneInTheBodyDoes)
{
    using namespace std::string_literals;
    struct Reply
    {
        std::string head;    // through the empty line that ends it
        int32_t headersInIt; // what a whole head gives
        size_t bodyFrom;     // where a NUL put in lies past the head's end
    };
    // This head is 38 bytes long and its body starts at 37 for this test. A NUL put in at 37 falls
    // between the last "\r" and "\n", where the lone "\r" has already ended the head.
    const std::string crlf = "HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\n\tmore\r\n\r\n";
    const Reply replies[] = {
        {crlf, 2, crlf.size() - 1},
        {"HTTP/1.0 200 OK\rA: 1\rB: 2\r\r", 2, 27}, // every line ended by a lone carriage return
        {"HTTP/1.0 204 No\n\n", 0, 17},
    };
    for (const Reply& reply : replies)
        for (size_t at = 0; at <= reply.head.size(); ++at)
        {
            std::string bytes = reply.head + "body"s;
            bytes.insert(at, 1, '\0');
            SCOPED_TRACE(::testing::PrintToString(bytes));
            LoopbackServer server([&](int fd) {
                headRequest(fd);
                sendText(fd, bytes);
            });
            kqHttpRequest::setPort(server.port());
            kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
            const kqResult result = bounded(5000, [&] { return http->get("http://127.0.0.1/"); });
            if (at >= reply.bodyFrom)
            {
                EXPECT_EQ(result, kSuccess) << "a NUL in the body";
                EXPECT_EQ(http->getHeaderCount(), reply.headersInIt);
            }
            else
            {
                EXPECT_EQ(result, kFailure);
                // No line from the NUL on is taken: only the headers wholly before it count.
                int32_t before = 0;
                // Counts the headers whose own line ended before the NUL. In the first head the
                // line "A: 1" covers bytes 17 to 20 and its "\r" is byte 21: a NUL put in at 21
                // comes before the line end and gives 0, one at 22 gives 1. "B" counts from the
                // end of its own line, even when its folded line is cut off.
                for (size_t end = reply.head.find(':'); end != std::string::npos && end < at;
                     end = reply.head.find(':', end + 1))
                {
                    const size_t lineEnd = reply.head.find_first_of("\r\n", end);
                    before += lineEnd < at ? 1 : 0;
                }
                EXPECT_EQ(http->getHeaderCount(), before);
            }
            http->release();
            server.join();
        }
}

TEST_F(NetworkTest, ASilentServerTimesOut)
{
    kqSocket::setTimeout(0.3f);
    // The client waits for the 220 greeting, which never comes. The handler's read ends when the
    // client sends QUIT or closes, or after kWaitMs.
    LoopbackServer server([](int fd) { readLine(fd); }); // reads, never answers
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ftp->connect("127.0.0.1", server.port(), "anonymous", nullptr), kFailure);
    // Leaves wide room above the 0.3 seconds set here, yet stays below the fixture's 2 seconds, so
    // a client that ignored the new time-out would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ftp->close();
    ftp->release();
}

// The address a listening socket took, in dotted form ("" when it has none).
static std::string boundAddress(int fd)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    char text[INET_ADDRSTRLEN] = "";
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

TEST_F(NetworkTest, AListeningSocketTakesLoopbackUnlessTheSettingNamesAnother)
{
    struct Case
    {
        const char* setting;
        const char* bound; // null: listening is refused
    };
    // The empty setting falls back to loopback. "::1" is a valid IPv6 address, but the listener
    // takes IPv4 only and refuses it like any text that is no address.
    const Case cases[] = {{"", "127.0.0.1"}, {"0.0.0.0", "0.0.0.0"}, {"not an address", nullptr}, {"::1", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        kqCoreGetRegistry()->setString("Network/@listenAddress", c.setting);
        kqSocket* s = kqSocket::instantiateFromPool(nullptr);
        ASSERT_NE(s, nullptr);
        // The first call opens the listening socket and then reports failure because nobody is
        // waiting yet. A failure alone therefore does not mean that listening failed; _socket
        // tells the two apart. Port 0 lets the kernel choose.
        EXPECT_EQ(s->pollListen(0), kFailure) << "no client yet";
        if (!c.bound)
        {
            EXPECT_EQ(s->_socket, -1);
            s->release();
            continue;
        }
        ASSERT_GE(s->_socket, 0);
        EXPECT_EQ(boundAddress(s->_socket), c.bound);
        // A client of the port is taken by the next poll once it is waiting.
        sockaddr_in a{};
        socklen_t length = sizeof a;
        ASSERT_EQ(getsockname(s->_socket, reinterpret_cast<sockaddr*>(&a), &length), 0);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        pollfd p{s->_socket, POLLIN, 0};
        // Waits until the connection is ready to be accepted, so that the single pollListen call
        // below is sure to find it.
        ASSERT_EQ(::poll(&p, 1, kWaitMs), 1);
        EXPECT_EQ(s->pollListen(0), kSuccess);
        EXPECT_TRUE(s->_connected);
        // Once a client is held, further calls keep reporting success without a second client.
        EXPECT_EQ(s->pollListen(0), kSuccess);
        ::close(client);
        s->release();
    }
}

TEST(NetworkPassive, RepliesNeedSixNumbersOfOneByte)
{
    struct Row
    {
        const char* reply;
        bool ok;
        int port;
    };
    // The first row gives 4 * 256 + 1 = 1025. The others have five parts, seven parts, a part
    // above 255, a negative part, an empty part, no parentheses, and letters where strtol stops
    // before the end of the part.
    const Row rows[] = {
        {"227 Entering Passive Mode (127,0,0,1,4,1)", true, 1025},
        {"227 (127,0,0,1,4)", false, 0},
        {"227 (127,0,0,1,4,1,9)", false, 0},
        {"227 (127,0,0,256,4,1)", false, 0},
        {"227 (127,0,0,1,4,-1)", false, 0},
        {"227 (127,0,0,1,,1)", false, 0},
        {"227 127,0,0,1,4,1", false, 0},
        {"227 (a,b,c,d,e,f)", false, 0},
    };
    for (const Row& row : rows)
    {
        uint32_t address = 0;
        int port = 0;
        EXPECT_EQ(kqTransferProtocol::parsePassiveReply(row.reply, &address, &port) == kSuccess, row.ok) << row.reply;
        if (row.ok)
        {
            EXPECT_EQ(port, row.port);
            // The address comes back in network byte order, the same order getPeerAddress() uses,
            // so that upload() can compare the two directly.
            EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
        }
    }
}

namespace
{

// What serveFtp answers, and what it was sent. A test changes the answers before the server starts
// and reads received and commands after the join, since the server's thread writes them without a
// lock.
struct FtpScript
{
    // The first two lines form one whole reply; the third is surplus. connect() drops such a line
    // when it already lies in the response buffer, since it would otherwise be taken as the reply
    // to USER.
    std::string greeting = "220-welcome\r\n220 ready\r\n220 and more\r\n";
    std::string cwdMissing = "games"; // answered 550 the first time
    std::string cwdRefused;           // answered with refusedReply
    std::string refusedReply = "450 busy\r\n";
    std::string cwdHangUp;            // the connection closed instead of a reply
    std::string passiveHost = "127,0,0,1";
    // The port parts of the passive reply: the port's high and low byte unless changed.
    std::function<std::string(int)> passivePort = [](int port) {
        // Port 1025 becomes "4,1", which parsePassiveReply turns back into 4 * 256 + 1.
        return std::to_string(port / 256) + "," + std::to_string(port % 256);
    };
    // Runs on the server's thread before storReply goes out. upload() reads its first block only
    // after that reply, so a change made here to the local file is in place by then.
    std::function<void()> onStore; // runs when the transfer is asked for
    std::string storReply = "150 go\r\n";
    std::string finalReply = "226 done\r\n";
    std::string received;
    std::string commands;
};

// Answers one command per line until QUIT, a hang-up, or an empty read, which means that the
// client closed or stayed silent for kWaitMs. Commands are recorded with their "\r\n", so tests
// compare the exact bytes and their order. The caller closes the control connection after the
// return.
void serveFtp(int fd, FtpScript& s)
{
    sendText(fd, s.greeting);
    int dataFd = -1;
    // Set by any MKD; from then on the missing folder answers 250, as the client's second CWD
    // expects.
    bool made = false;
    for (std::string line; !(line = readLine(fd)).empty();)
    {
        s.commands += line;
        std::string c = line.substr(0, line.size() - 2);
        if (c.rfind("USER", 0) == 0)
            sendText(fd, "331 password\r\n");
        else if (c.rfind("PASS", 0) == 0)
            sendText(fd, "230 in\r\n");
        else if (c == "TYPE I")
            sendText(fd, "200 binary\r\n");
        else if (c.rfind("CWD ", 0) == 0)
        {
            std::string f = c.substr(4);
            // Leaving the loop closes the connection with the command unanswered. An empty script
            // field matches no folder, because upload() never sends an empty folder name.
            if (f == s.cwdHangUp)
                break;
            if (f == s.cwdRefused)
                sendText(fd, s.refusedReply);
            else if (f == s.cwdMissing && !made)
                sendText(fd, "550 no such folder\r\n");
            else
                sendText(fd, "250 ok\r\n");
        }
        else if (c.rfind("MKD ", 0) == 0)
        {
            made = true;
            sendText(fd, "257 made\r\n");
        }
        else if (c == "PASV")
        {
            int port = 0;
            dataFd = listenLoopback(&port);
            sendText(fd, "227 Entering Passive Mode (" + s.passiveHost + "," + s.passivePort(port) + ")\r\n");
        }
        else if (c.rfind("STOR ", 0) == 0)
        {
            if (s.onStore)
                s.onStore();
            // The data connection is accepted before the 150 goes out. This works because the
            // client connects right after sending STOR and reads the reply only afterwards. A
            // client that refuses the passive reply never sends STOR and does not get here.
            int client = acceptWithin(dataFd, kWaitMs);
            sendText(fd, s.storReply);
            if (client >= 0)
            {
                // The end of the file is marked by the client closing the data connection, so the
                // final reply can go out only after this read. The client in turn closes that
                // connection before it waits for the 226.
                s.received = readAll(client);
                ::close(client);
            }
            sendText(fd, s.finalReply);
        }
        else if (c == "QUIT")
        {
            sendText(fd, "221 bye\r\n");
            break;
        }
        else
            sendText(fd, "502 what\r\n");
    }
    if (dataFd >= 0)
        ::close(dataFd);
}

// The pattern repeats every 26 bytes, which does not divide the client's block of 8192: the second
// block starts with 'c' and the third with 'e'. A block sent twice, left out or out of order
// therefore changes the text.
std::string fileBytes(size_t n)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

// True only when the file opened and took all the bytes, so a test does not go on with a
// half-written file.
bool writeRam(const char* path, const std::string& bytes)
{
    kqFile file;
    return file.open(path, kqFile::kModeWrite) == kSuccess &&
           file.write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
}

// Logs in to a loopback server playing the script and uploads one file, expecting success.
void uploadThrough(FtpScript& script, const char* local, const char* remote)
{
    LoopbackServer server([&](int fd) { serveFtp(fd, script); });
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    struct Release
    {
        kqTransferProtocol* ftp;
        // A failed ASSERT returns from the function at once, so the release sits in a destructor
        // that runs on every way out. Callers wrap the helper in ASSERT_NO_FATAL_FAILURE because
        // such a return does not stop the calling test.
        ~Release() { ftp->release(); }
    } release{ftp};
    ASSERT_EQ(ftp->connect("127.0.0.1", server.port(), "player", "secret"), kSuccess);
    EXPECT_EQ(ftp->upload(local, remote), kSuccess);
    // Sends QUIT, which ends serveFtp's loop; without it the join below would last until the
    // server's wait ran out.
    ftp->close();
    server.join();
}

} // namespace

TEST_F(NetworkTest, UploadMakesMissingFoldersAndSendsTheWholeFile)
{
    // connect() refuses a password that is not empty unless this setting is true, and does so
    // before it opens the connection.
    ASSERT_EQ(kqCoreGetRegistry()->setString("Network/@sendPasswords", "true"), kSuccess);
    // 20000 bytes take three blocks: 8192, 8192 and a last one of 3616.
    const std::string bytes = fileBytes(20000);
    ASSERT_TRUE(writeRam("ram:/upload.bin", bytes));
    FtpScript script;
    // Both kinds of slash split the path, and the leading one gives no empty folder: the folders
    // are "/", "games" and "saves", the file name is "slot1.bin".
    ASSERT_NO_FATAL_FAILURE(uploadThrough(script, "ram:/upload.bin", "/games\\saves/slot1.bin"));
    EXPECT_EQ(script.received, bytes);
    // "games" is answered 550, made, and changed to again. "saves" is answered 250 at once, so no
    // MKD follows it. Only the bare file name goes with STOR, as the folder changes have already
    // led there.
    EXPECT_EQ(script.commands, "USER player\r\nPASS secret\r\nTYPE I\r\nCWD /\r\nCWD games\r\nMKD games\r\n"
                               "CWD games\r\nCWD saves\r\nPASV\r\nSTOR slot1.bin\r\nQUIT\r\n");
}

// A folder change answered neither 250 nor 550 is passed over: the upload goes on.
TEST_F(NetworkTest, AFolderChangeAnsweredOtherwiseIsPassedOver)
{
    ASSERT_EQ(kqCoreGetRegistry()->setString("Network/@sendPasswords", "true"), kSuccess);
    const std::string bytes = fileBytes(3000);
    ASSERT_TRUE(writeRam("ram:/passed.bin", bytes));
    FtpScript script;
    script.cwdRefused = "games";
    ASSERT_NO_FATAL_FAILURE(uploadThrough(script, "ram:/passed.bin", "/games/saves/slot.bin"));
    EXPECT_EQ(script.received, bytes);
    // No "MKD games" appears: only a 550 counts as a missing folder, and the 450 given here does
    // not.
    EXPECT_EQ(script.commands, "USER player\r\nPASS secret\r\nTYPE I\r\nCWD /\r\nCWD games\r\nCWD saves\r\n"
                               "PASV\r\nSTOR slot.bin\r\nQUIT\r\n");
}

// A folder change answered by a whole reply of any class but 250 and 550 is passed over,
// whatever its text; one that does not come whole (past the line limit, or holding a NUL)
// ends the upload there, before any further command.
TEST_F(NetworkTest, AFolderChangeIsPassedOverOnlyWhenItsReplyCameWhole)
{
    ASSERT_EQ(kqCoreGetRegistry()->setString("Network/@sendPasswords", "true"), kSuccess);
    const std::string bytes = fileBytes(500);
    ASSERT_TRUE(writeRam("ram:/classes.bin", bytes));
    std::string endless;
    for (int i = 0; i < 150; ++i)
        endless += "450-still busy\r\n";
    // This last line would complete the reply. The client stops after 100 of the 150 lines before
    // it, so the failure comes from the line limit and not from a missing end.
    endless += "450 busy\r\n";
    struct Row
    {
        std::string reply;
        bool passed;
    };
    // "2501" is not 250 because the fourth character must end the code, and the 550 at the end of
    // the 553 line does not count because only the first three characters do. The last row gives
    // its length, 10 characters and the NUL, since a plain literal would lose the NUL.
    const Row rows[] = {
        {"110 restart marker\r\n", true},
        {"200 fine\r\n", true},
        {"257 \"games\" made\r\n", true},
        {"2501 almost\r\n", true},
        {"331 more\r\n", true},
        {"421-closing\r\n421 soon\r\n", true},
        {"500 what\r\n", true},
        {"553 not allowed 550\r\n", true},
        {"55 short\r\n", true},
        {"busy, no code\r\n", true},
        {endless, false},
        {std::string("450 busy\r\n\0", 11), false},
    };
    for (const Row& row : rows)
    {
        // Prints only the first 40 characters, as the endless reply runs to 150 lines, and shows
        // the NUL as an escape.
        SCOPED_TRACE(::testing::PrintToString(row.reply.substr(0, 40)));
        FtpScript script;
        script.cwdRefused = "games";
        script.refusedReply = row.reply;
        LoopbackServer server([&](int fd) { serveFtp(fd, script); });
        kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
        ASSERT_EQ(ftp->connect("127.0.0.1", server.port(), "player", "secret"), kSuccess);
        const kqResult result = bounded(5000, [&] { return ftp->upload("ram:/classes.bin", "/games/saves/a.bin"); });
        ftp->close();
        ftp->release();
        server.join();
        const std::string sent = "USER player\r\nPASS secret\r\nTYPE I\r\nCWD /\r\nCWD games\r\n";
        if (row.passed)
        {
            EXPECT_EQ(result, kSuccess);
            EXPECT_EQ(script.received, bytes);
            EXPECT_EQ(script.commands, sent + "CWD saves\r\nPASV\r\nSTOR a.bin\r\nQUIT\r\n");
        }
        else
        {
            EXPECT_EQ(result, kFailure);
            // Only the start is compared. After the endless reply the connection is still open, so
            // close() adds a QUIT; after the NUL the client has already closed it and none
            // follows.
            EXPECT_EQ(script.commands.substr(0, sent.size()), sent);
            EXPECT_EQ(script.commands.find("CWD saves"), std::string::npos) << "nothing after the broken reply";
        }
    }
}

TEST_F(NetworkTest, UploadFailuresAreReportedAsSuch)
{
    ASSERT_EQ(kqCoreGetRegistry()->setString("Network/@sendPasswords", "true"), kSuccess);
    ASSERT_TRUE(writeRam("ram:/small.bin", fileBytes(100)));
    struct Row
    {
        const char* what;
        std::function<void(FtpScript&)> change;
        const char* local;
    };
    // Each row breaks one step of upload(): the final 226, the comparison of the passive address
    // with the peer, a folder reply, the 1xx after STOR, opening the local file, parsing the
    // passive reply, or reading a block. Apart from that change the script is one that succeeds.
    const Row rows[] = {
        {"a final reply naming 226 after its own code", [](FtpScript& s) { s.finalReply = "550 failed, 226 bytes\r\n"; },
         "ram:/small.bin"},
        {"a passive address that is not the server's", [](FtpScript& s) { s.passiveHost = "10,0,0,1"; },
         "ram:/small.bin"},
        {"the connection lost at a folder change", [](FtpScript& s) { s.cwdHangUp = "games"; }, "ram:/small.bin"},
        {"the transfer not taken", [](FtpScript& s) { s.storReply = "553 not allowed 150\r\n"; }, "ram:/small.bin"},
        {"no local file", [](FtpScript&) {}, "ram:/absent.bin"},
        // The true port with its low part above 255: read as is, p1 * 256 + p2 would still
        // reach the server's data port.
        {"a passive port part above 255",
         [](FtpScript& s) {
             s.passivePort = [](int port) {
                 // Port 40000 is properly "156,64" and is sent here as "155,320". 155 * 256 + 320
                 // is again 40000, so only the range check on each part can refuse it.
                 return std::to_string(port / 256 - 1) + "," + std::to_string(port % 256 + 256);
             };
         },
         "ram:/small.bin"},
        {"a passive reply of five parts",
         [](FtpScript& s) { s.passivePort = [](int port) { return std::to_string(port); }; }, "ram:/small.bin"},
        // The local file shrinks after its size was taken: what is sent is no whole file.
        {"a short local read",
         [](FtpScript& s) { s.onStore = [] { writeRam("ram:/shrinking.bin", fileBytes(10)); }; },
         "ram:/shrinking.bin"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Written afresh for each row, because the last row's onStore cuts the file down to 10
        // bytes.
        ASSERT_TRUE(writeRam("ram:/shrinking.bin", fileBytes(20000)));
        FtpScript script;
        // Applied before the server starts, so the handler's thread sees the finished script.
        row.change(script);
        LoopbackServer server([&](int fd) { serveFtp(fd, script); });
        kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
        ASSERT_EQ(ftp->connect("127.0.0.1", server.port(), "player", "secret"), kSuccess);
        EXPECT_EQ(ftp->upload(row.local, "/games/slot.bin"), kFailure);
        // The path is checked before any command is sent, so this fails the same way whatever
        // state the first upload left the connection in.
        EXPECT_EQ(ftp->upload("ram:/small.bin", "/games/a\r\nDELE x"), kFailure) << "a line break in the path";
        ftp->close();
        ftp->release();
    }
}

TEST_F(NetworkTest, LoginRefusesLineBreaksAndUnpermittedPasswords)
{
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    {
        LoopbackServer server([](int fd) { readLine(fd); });
        // The fixture leaves the setting at "false" and this test does not change it. A refusal
        // that came only after the connection opened would already have shown itself to the
        // server; the check on _connected below rules that out.
        EXPECT_EQ(ftp->connect("127.0.0.1", server.port(), "player", "secret"), kFailure)
            << "no setting asks for passwords to be sent";
        EXPECT_FALSE(ftp->_socket->_connected);
        // Let the server's wait end: it sees one connection from the next attempt.
        kqSocket* poke = kqSocket::instantiateFromPool(nullptr);
        poke->connect("127.0.0.1", server.port());
        poke->release();
    }
    // The line break is found before the socket is used, so nothing is ever tried on port 1.
    EXPECT_EQ(ftp->connect("127.0.0.1", 1, "pla\r\nyer", nullptr), kFailure);
    EXPECT_EQ(ftp->sendCommand("NOOP\r\nDELE x", nullptr), kFailure);
    ftp->release();
}

TEST_F(NetworkTest, ARepliesCodeIsItsLeadingDigitsAndAFullBufferEndsTheRead)
{
    LoopbackServer server([](int fd) {
        sendText(fd, "220 ready\r\n");
        readLine(fd);
        // The server lets the user in without asking for a password. connect() expects 331, sees
        // 230 instead and skips PASS, so the next line the server reads is TYPE I.
        sendText(fd, "230 in without a password\r\n");
        readLine(fd);
        sendText(fd, "200 binary\r\n");
        readLine(fd);
        sendText(fd, "500 refused, not 200\r\n");
        readLine(fd);
        // More than the 1023 characters the client can hold. The buffer fills with no line end in
        // it, and takeLine gives up without waiting for more.
        sendText(fd, std::string(1500, 'x')); // no line end, the connection stays open
        readLine(fd);
    });
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    ASSERT_EQ(ftp->connect("127.0.0.1", server.port(), "anonymous", nullptr), kSuccess);
    EXPECT_EQ(ftp->sendCommand("NOOP", "200"), kFailure) << "500 is no 200";
    EXPECT_STREQ(ftp->_response.c_str(), "500 refused, not 200\r\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bounded(5000, [&] { return ftp->sendCommand("NOOP", "200"); }), kFailure);
    // Less than the 2-second time-out, so a client that failed only by waiting it out would not
    // pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "a full buffer fails at once instead of waiting";
    ftp->close();
    ftp->release();
}

TEST_F(NetworkTest, AServerStreamingNulBytesFailsTheReplyAtOnce)
{
    // NUL bytes never fill the text buffer: read on, they would keep the client for as long
    // as the server sends them.
    LoopbackServer server([](int fd) {
        const std::string zeros(4096, '\0');
        auto start = std::chrono::steady_clock::now();
        // Streams for up to 4 seconds, or until the client closes and send fails. The bound of 8
        // seconds on the client is longer, so a client that reads on to the end of the stream
        // fails the checks below instead of ending the whole program.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4) &&
               ::send(fd, zeros.data(), zeros.size(), MSG_NOSIGNAL) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bounded(8000, [&] { return ftp->connect("127.0.0.1", server.port(), "anonymous", nullptr); }),
              kFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    ftp->close();
    ftp->release();
}

TEST_F(NetworkTest, RepliesOfSeveralLinesAreReadWhole)
{
    // A reply of several lines runs from "ddd-" to the line "ddd " of the same code: the
    // next command's reply is never one of its lines.
    LoopbackServer server([](int fd) {
        sendText(fd, "220-first\r\n220-second\r\n220 ready\r\n");
        readLine(fd);
        // Neither the line without a code nor "230-rules" ends the reply; only "230 Logged in",
        // with a space after the code, does. Were the client to stop earlier, the remaining lines
        // would be taken as the reply to TYPE I.
        sendText(fd, "230-Welcome\r\n text between\r\n230-rules\r\n230 Logged in\r\n");
        readLine(fd);
        sendText(fd, "200 binary\r\n");
        readLine(fd);
        sendText(fd, "211-status\r\n211 end\r\n");
        readLine(fd);
        sendText(fd, "200 noop\r\n");
        readLine(fd);
        // Each line is 10 bytes and none of them ends the reply. The client gives up after
        // kMaxReplyLines, 100 of them; the loop stops early once the client has closed and send no
        // longer takes all 10.
        for (int i = 0; i < 1000 && ::send(fd, "214-more\r\n", 10, MSG_NOSIGNAL) == 10; ++i)
            ;
        readLine(fd);
    });
    kqTransferProtocol* ftp = kqTransferProtocol::instantiateFromPool(nullptr);
    ASSERT_EQ(ftp->connect("127.0.0.1", server.port(), "anonymous", nullptr), kSuccess);
    EXPECT_EQ(ftp->sendCommand("STAT", "211"), kSuccess);
    // Only the last line of a reply stays in _response; the earlier ones are overwritten as they
    // are read.
    EXPECT_STREQ(ftp->_response.c_str(), "211 end\r\n") << "the reply's last line";
    EXPECT_EQ(ftp->sendCommand("NOOP", "200"), kSuccess);
    EXPECT_EQ(bounded(5000, [&] { return ftp->sendCommand("HELP", "214"); }), kFailure)
        << "a reply that never ends fails after its line limit";
    ftp->close();
    ftp->release();
}

TEST(NetworkClasses, CatalogueRowsAndTheHeaderKinds)
{
    auto names = [](kqMetaObject* meta) {
        std::string text;
        // Field indexes run on from the parent's, so starting at the parent's count lists only the
        // class's own fields. The order counts as well: it is the one in which the class registers
        // them.
        for (int32_t i = meta->_parent->getMetaFieldCount(); i < meta->getMetaFieldCount(); ++i)
            text += std::string(meta->getIndexedMetaField(i)->name()) + ":" +
                    meta->getIndexedMetaField(i)->getClassName() + " ";
        return text;
    };
    EXPECT_EQ(names(kqSocket::getClassMetaSafe()), "_socket:kqIntMetaField _connected:kqBoolMetaField ");
    EXPECT_EQ(names(kqTransferProtocol::getClassMetaSafe()),
              "_socket:kqObjectRefMetaField _responseBuffer:kqCharArrayMetaField _response:kqStringMetaField ");
    EXPECT_EQ(names(kqHttpRequest::getClassMetaSafe()),
              "_socket:kqObjectRefMetaField _headers:kqVectorMetaField _response:kqStringMetaField "
              "_responseCode:kqIntMetaField _bufferLength:kqUnsignedIntMetaField _buffer:kqUnsignedCharArrayMetaField ");
    auto* headers = static_cast<kqVectorMetaField*>(kqHttpRequest::getClassMetaSafe()->getField("_headers"));
    ASSERT_NE(headers, nullptr);
    ASSERT_NE(headers->_memType, nullptr);
    EXPECT_STREQ(headers->_memType->getClassName(), "headerMetaField");
    auto* kind = static_cast<kqCompoundMetaField*>(kqHttpRequest::headerMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(kind, nullptr);
    // The size the catalogue gives for one header must equal that of the C++ struct, or code that
    // steps through the vector by this size would land inside an element.
    EXPECT_EQ(kind->getSize(), uint32_t(sizeof(kqHttpRequest::header)));
    ASSERT_EQ(kind->_fieldList.count, 2u);
    EXPECT_STREQ(kqHttpRequest::headerArrayMetaField::getClassMetaSafe()->_parent->getName(), "headerMetaField");
}

TEST(NetworkClasses, HeaderStringsGoWithTheRequest)
{
    kqStringPool* pool = kqStringPool::getDefault();
    kqHttpRequest* http = kqHttpRequest::instantiateFromPool(nullptr);
    // Taken after the request was made, so that strings the request itself brings do not count.
    const uint32_t before = pool->getCount();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(http->addHeader(("X-Unique-Name-" + std::to_string(i)).c_str(),
                                  ("unique value " + std::to_string(i)).c_str()),
                  kSuccess);
    EXPECT_EQ(http->getHeaderCount(), 40);
    // 40 headers with a name and a value each, all of them different, give 80 new strings. Equal
    // texts would share an entry and spoil the count.
    EXPECT_EQ(pool->getCount(), before + 80);
    http->reset();
    EXPECT_EQ(http->getHeaderCount(), 0);
    EXPECT_EQ(pool->getCount(), before) << "a reset lets the lines' strings go";
    ASSERT_EQ(http->addHeader("X-Once-More", "value once more"), kSuccess);
    kqObject* copy = http->createCopy(1);
    ASSERT_NE(copy, nullptr);
    // The copy starts with no headers, so releasing the copy and then the request cannot let the
    // same string go twice.
    EXPECT_EQ(static_cast<kqHttpRequest*>(copy)->getHeaderCount(), 0) << "a copy shares no lines";
    copy->release();
    http->release();
    EXPECT_EQ(pool->getCount(), before) << "the request's release lets them go";
}

TEST_F(NetworkTest, AListenerTakesLocalClientsOnlyUnlessASettingSaysOtherwise)
{
    kqRegistry* registry = kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    {
        kqSocket* listener = kqSocket::instantiateFromPool();
        EXPECT_EQ(listener->pollListen(0), kFailure) << "no client yet";
        ASSERT_GE(listener->_socket, 0);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(getsockname(listener->_socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = bound;
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        bool accepted = false;
        // Polls up to 200 times, 5 ms apart, about a second in all, as the listener may not see
        // the new connection at the first try.
        for (int i = 0; i < 200 && !accepted; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            accepted = listener->pollListen(0) == kSuccess;
        EXPECT_TRUE(accepted);
        ::close(client);
        listener->release();
    }
    for (const char* address : {"0.0.0.0", "not an address"})
    {
        ASSERT_EQ(registry->setString("Network/@listenAddress", address), kSuccess);
        kqSocket* listener = kqSocket::instantiateFromPool();
        // The result is not looked at: with no client the call fails for both settings. What
        // counts is the socket it leaves behind.
        listener->pollListen(0);
        if (strcmp(address, "0.0.0.0") == 0)
        {
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            ASSERT_EQ(getsockname(listener->_socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
            EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
        }
        else
            EXPECT_EQ(listener->_socket, -1) << "a setting that names no address opens nothing";
        listener->release();
    }
    registry->setString("Network/@listenAddress", "127.0.0.1");
}

// A request read from a file may claim more buffered reply bytes than its buffer holds:
// reads take at most the buffer.
TEST(NetworkClasses, ARequestFromAFileReadsNoMoreThanItsBuffer)
{
    kqHttpRequest::getClassMetaSafe();
    // The file claims 100000 buffered bytes for an object whose buffer is far smaller. Trusting
    // the number would make read() copy memory beyond the buffer.
    const std::string text = "<kqx><object refname=\"r\" type=\"kqHttpRequest\" root=\"true\">"
                             "<var name=\"_bufferLength\" value=\"100000\"/></object></kqx>";
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/request.kqx", directory), kSuccess);
    file->release();
    auto* request = dynamic_cast<kqHttpRequest*>(directory->getObjectByName(kqName("r")));
    ASSERT_NE(request, nullptr);
    std::string out(4096, '\0');
    int32_t count = -1;
    EXPECT_EQ(request->read(out.data(), int32_t(out.size()), &count), kSuccess);
    // The count is the buffer's size and neither the claimed 100000 nor the 4096 asked for.
    EXPECT_EQ(count, int32_t(kqHttpRequest::kBufferSize));
    // The first read used up everything buffered, and an object read from a file has no open
    // connection to get more from.
    EXPECT_EQ(request->read(out.data(), int32_t(out.size()), &count), kFailure) << "nothing more, no connection";
    directory->release();
}
