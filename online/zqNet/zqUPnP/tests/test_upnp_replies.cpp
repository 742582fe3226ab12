/*
 * Feeds reply texts straight to the readers, with no sockets, and checks both what they refuse and
 * what they extract. Small wrappers turn the readers' output buffers into result structs, and
 * reads reduces the four readers to one yes or no for the table of hostile replies. Further tests
 * pin down how URLs are joined, which status lines count and which description paths the device
 * itself takes. The last one ties the seeds to the files stored for the fuzz target, or writes
 * those files when asked to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqNet/zqUPnP/tests/support_upnp.h"
#include "online/zqNet/zqUPnP/zqUPnPDevice.h"
#include "online/zqNet/zqUPnP/zqUPnPReplies.h"
#include "online/zqtest/zqTestLog.h"

using namespace upnptest;
namespace r = zqUPnPReplies;

namespace {
// Plays the host a reply came from. A URL in a reply must name this same address, while its port
// may differ.
const zqInetAddr kSender(kGateway);
const std::string kOk = "http://127.0.0.1:5000";

struct SearchResult
{
    bool ok = false;
    zqAddr device;
    std::string path;
};
// Runs the reader with a buffer of the real size, so the length limit under test is the one in
// use. The buffer starts zeroed, which makes copying it into a string valid even if a refused
// reply wrote nothing.
SearchResult readSearch(const std::string& text, const zqInetAddr& sender = kSender)
{
    SearchResult out;
    char path[r::kDescriptionPathSize] = {};
    uint32_t length = 0;
    out.ok = r::readSearchResponse(text.c_str(), sender, out.device, path, sizeof path, &length);
    out.path = path;
    return out;
}

struct DescriptionResult
{
    bool ok = false;
    r::Description d;
};
// The device is filled in before the call, because the reader holds the URLs in the text against
// its address. On success it carries the port from the URLs: 5000 goes in, and a URLBase with port
// 6000 makes it 6000.
DescriptionResult readDescription(const std::string& text)
{
    DescriptionResult out;
    out.d.device = zqAddr("127.0.0.1:5000");
    out.ok = r::readDescription(text.c_str(), out.d);
    return out;
}

// One row per hostile reply: which reader, the text, and whether it reads.
struct HostileRow
{
    const char* what;
    char reader;
    // Text only, without the leading reader byte that a Seed carries.
    std::string text;
    // True rows are harmless variants that must still read, so a reader that refused everything
    // would fail the table.
    bool reads;
};

std::vector<HostileRow> hostileRows()
{
    // The limits are tested from both sides where it matters: a slash and 62 letters make a
    // 63-byte description path, which reads, and one letter more is refused. For the controlURL, a
    // slash and 127 letters make the refused 128 bytes. Several rows put "200 OK" somewhere after
    // a failing status, so searching the whole text for it would wrongly accept them.
    return {
        {"LOCATION on another host", kSearch, searchAnswer("http://198.51.100.99:5000/d.xml"), false},
        {"LOCATION on another host, sender's port", kSearch, searchAnswer("http://127.0.0.2:5000/d.xml"), false},
        {"an http:// URL of another host before LOCATION", kSearch,
         searchAnswer(kOk + "/d.xml", "SERVER: http://198.51.100.99/x\r\n"), true},
        {"LOCATION only inside another header's value", kSearch,
         "HTTP/1.1 200 OK\r\nX-LOCATION: " + kOk + "/d.xml\r\n\r\n", false},
        {"location header in lower case", kSearch, "HTTP/1.1 200 OK\r\nlocation: " + kOk + "/d.xml\r\n\r\n", true},
        {"description path of 63 bytes", kSearch, searchAnswer(kOk + "/" + std::string(62, 'd')), true},
        {"description path of 64 bytes", kSearch, searchAnswer(kOk + "/" + std::string(63, 'd')), false},
        {"space in the description path", kSearch, searchAnswer(kOk + "/a b"), false},
        {"TAB in the description path", kSearch, searchAnswer(kOk + "/a\tb"), false},
        {"LF alone ends the LOCATION line", kSearch,
         "HTTP/1.1 200 OK\r\nLOCATION: " + kOk + "/d.xml\nHost: x\r\n\r\n", false},
        {"search answer with status 404", kSearch, "HTTP/1.1 404 Not Found\r\nLOCATION: " + kOk + "/d.xml\r\n\r\n",
         false},
        {"search answer with status 2000", kSearch, "HTTP/1.1 2000 OK\r\nLOCATION: " + kOk + "/d.xml\r\n\r\n", false},
        {"search answer with no status line", kSearch, "LOCATION: " + kOk + "/d.xml\r\n\r\n", false},
        {"host of 22 characters", kSearch, searchAnswer("http://127.000.000.001:05000/d.xml"), false},
        {"URLBase on another host", kDescription, description(urlBase("http://198.51.100.99:5000/"), "/ctl"), false},
        {"URLBase on the device's IP, another port", kDescription, description(urlBase("http://127.0.0.1:6000/"), "/ctl"),
         true},
        {"absolute controlURL on another host", kDescription,
         description(urlBase(kOk + "/"), "http://198.51.100.99:5000/ctl"), false},
        {"CR LF in the controlURL", kDescription, description(urlBase(kOk + "/"), "/ctl\r\nHost: 198.51.100.99"), false},
        {"space in the controlURL", kDescription, description(urlBase(kOk + "/"), "/ctl HTTP/1.0"), false},
        {"CR LF in the URLBase path", kDescription, description(urlBase(kOk + "/b\r\nX: 1/"), "/ctl"), false},
        {"controlURL of 128 bytes", kDescription, description(urlBase(kOk), "/" + std::string(127, 'c')), false},
        {"description with status 404 and 200 OK later", kDescription,
         description(urlBase(kOk + "/"), "/ctl", "HTTP/1.1 404 Not Found\r\nX: 200 OK"), false},
        {"only a longer tag name than URLBase", kDescription,
         description("<URLBaseX>" + kOk + "/</URLBaseX>", "/ctl"), false},
        {"controlURL closed by another end tag", kDescription,
         description(urlBase(kOk + "/"), "/ctl</controlURLX>"), false},
        {"only a longer tag name than controlURL", kDescription,
         "HTTP/1.1 200 OK\r\n\r\n" + urlBase(kOk + "/") + "WANIPConnection:1<controlURLs>/ctl</controlURLs>", false},
        {"external address with status 500 and 200 OK in the body", kExternal,
         soapReply("<!-- 200 OK --><NewExternalIPAddress>203.0.113.1</NewExternalIPAddress>",
                   "HTTP/1.1 500 Internal Server Error"),
         false},
        {"only a longer tag name than NewExternalIPAddress", kExternal,
         soapReply("<NewExternalIPAddressX>203.0.113.1</NewExternalIPAddressX>"), false},
        {"external address that is no address", kExternal,
         soapReply("<NewExternalIPAddress>gateway</NewExternalIPAddress>"), false},
        {"owner under a longer tag name", kOwner, soapReply("<NewInternalClientX>192.0.2.77</NewInternalClientX>"),
         false},
        {"owner of 22 characters", kOwner, soapReply("<NewInternalClient>192.000.002.077:12345</NewInternalClient>"),
         false},
    };
}

// Tells only whether the text was accepted; the values read are dropped, and other tests check
// those.
bool reads(char reader, const std::string& text)
{
    zqInetAddr address;
    switch (reader)
    {
    case kSearch: return readSearch(text).ok;
    case kDescription: return readDescription(text).ok;
    case kExternal: return r::readExternalAddress(text.c_str(), address);
    // The result is compared with 1 and not used as a truth value, so another non-zero result
    // would not count as an owner read.
    case kOwner: return r::readMappingOwner(text.c_str(), address) == 1;
    default: return false;
    }
}

TEST(UPnPReplies, HostileRepliesAreRefused)
{
    zqtest::SdkScope sdk;
    // EXPECT lets the loop go on after a mismatch, so one run lists every row that fails.
    for (const HostileRow& row : hostileRows())
        EXPECT_EQ(reads(row.reader, row.text), row.reads) << row.what;
}

TEST(UPnPReplies, SearchAnswerGivesTheSendersAddressAndThePath)
{
    zqtest::SdkScope sdk;
    // The SERVER URL names the sender's own host, so a host check alone would not catch its use;
    // port 9 or path /x in the result would.
    const SearchResult a = readSearch(searchAnswer(kOk + "/rootDesc.xml", "SERVER: http://127.0.0.1:9/x\r\n"));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.device, zqAddr("127.0.0.1:5000"));
    EXPECT_EQ(a.path, "/rootDesc.xml");
    const SearchResult b = readSearch(searchAnswer("http://127.0.0.1/d.xml"));
    ASSERT_TRUE(b.ok);
    // A URL without a port is accepted and leaves port 0 in the device, not a default.
    EXPECT_EQ(b.device, zqAddr("127.0.0.1:0"));
    EXPECT_EQ(b.path, "/d.xml");
    // The same answer from another sender is refused.
    EXPECT_FALSE(readSearch(searchAnswer(kOk + "/d.xml"), zqInetAddr("192.0.2.1")).ok);
    EXPECT_GE(sdk.log.count("names another host than its sender"), 1u);
}

TEST(UPnPReplies, DescriptionJoinsTheBaseAndTheControlPath)
{
    zqtest::SdkScope sdk;
    struct Case
    {
        std::string base, control, url, device;
        bool ppp;
    };
    // A relative path is appended to the base's path, so /base/ and ctl give /base/ctl, and a
    // slash on both sides collapses into one. An absolute controlURL overrides the base, including
    // its port: 6000 becomes 7000.
    const Case cases[] = {
        {urlBase("http://127.0.0.1:6000/"), "/ctl/IPConn", "/ctl/IPConn", "127.0.0.1:6000", false},
        {urlBase("http://127.0.0.1:6000/base/"), "ctl", "/base/ctl", "127.0.0.1:6000", false},
        {urlBase("http://127.0.0.1:6000"), "/ctl", "/ctl", "127.0.0.1:6000", false},
        {urlBase("http://127.0.0.1:6000/"), "http://127.0.0.1:7000/abs", "/abs", "127.0.0.1:7000", false},
        {urlBase("http://127.0.0.1:6000/"), "/ppp", "/ppp", "127.0.0.1:6000", true},
    };
    for (const Case& c : cases)
    {
        const DescriptionResult d = readDescription(
            description(c.base, c.control, "HTTP/1.1 200 OK", c.ppp ? "WANPPPConnection:1" : "WANIPConnection:1"));
        ASSERT_TRUE(d.ok) << c.control;
        EXPECT_STREQ(d.d.controlURL, c.url.c_str());
        EXPECT_EQ(d.d.device, zqAddr(c.device.c_str()));
        // ipService records which of the two service types was found: true for WANIPConnection,
        // false for WANPPPConnection.
        EXPECT_EQ(d.d.ipService, !c.ppp);
    }
    EXPECT_FALSE(readDescription(description("", "/ctl")).ok); // no URLBase
}

TEST(UPnPReplies, StatusLineMustBeHttp1x200)
{
    // The code must be exactly 200 and must end there, by a space, CR LF or the end of the text;
    // 2000 only starts with it. The line has to open the text, so even one leading space is
    // refused.
    const std::pair<const char*, bool> cases[] = {
        {"HTTP/1.1 200 OK\r\n", true},   {"HTTP/1.0 200\r\n", true},      {"HTTP/1.1 200", true},
        {"HTTP/1.1 2000 OK\r\n", false}, {"HTTP/2 200 OK\r\n", false},    {" HTTP/1.1 200 OK", false},
        {"HTTP/1.1 500 200 OK", false},  {"XHTTP/1.1 200 OK\r\n", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r::hasOkStatus(c.first), c.second) << c.first;
}

// init is called directly here, so this covers the device's own check of the path, whatever the
// search reader has let through.
TEST(UPnPReplies, DeviceRefusesALongOrUnsafeDescriptionPath)
{
    zqtest::SdkScope sdk;
    zqArray<zqInetAddr> local;
    local.pushBack(zqInetAddr("127.0.0.1"));
    // 63 bytes, the longest path accepted; the first entry below is one letter longer.
    const std::string good = "/" + std::string(62, 'a');
    // The explicit length 4 keeps the zero byte and the b behind it. Built from the literal alone,
    // the string would stop at "/a" and test nothing.
    const std::string paths[] = {"/" + std::string(63, 'a'), "/a\r\nHost: x", "/a b", std::string("/a\0b", 4), ""};
    for (const std::string& p : paths)
    {
        // A new device for each path, so state 0 afterwards cannot be left over from an earlier
        // round.
        zqUPnPDevice device;
        EXPECT_FALSE(device.init(zqUPnPConfig(), &local, zqAddr("127.0.0.1:5000"), p.data(), uint32_t(p.size()), 3074))
            << p;
        EXPECT_EQ(device.getDeviceState(), 0u);
    }
    zqUPnPDevice device;
    // Same arguments apart from the path, which shows that the refusals above were due to the
    // path.
    EXPECT_TRUE(device.init(zqUPnPConfig(), &local, zqAddr("127.0.0.1:5000"), good.data(), uint32_t(good.size()), 3074));
}

// Derives the directory from this source file's own location, so the test does not depend on the
// working directory. The result ends in a slash and a seed's name can be appended as it is.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_upnp_replies/";
}

// ZQ_WRITE_UPNP_SEEDS=1 writes the seeds afresh; otherwise each must be stored as built.
TEST(UPnPReplies, SeedCorpusHoldsEveryReplyKindAndFault)
{
    // Only the presence of the variable counts, so setting it to 0 writes too. A writing run
    // compares nothing; run again without it to check the files.
    const bool writing = std::getenv("ZQ_WRITE_UPNP_SEEDS") != nullptr;
    for (const Seed& s : seeds())
    {
        const std::string path = corpus() + s.name;
        if (writing)
        {
            // Binary mode here and on reading keeps the CR LF pairs byte for byte. The directory
            // must already exist, as a stream does not create it.
            std::ofstream(path, std::ios::binary).write(s.bytes.data(), std::streamsize(s.bytes.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, s.bytes) << s.name;
    }
}
} // namespace
