#include "online/zqtest/zqFakeIGD.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqtest {

namespace {
const char* const kForeign = "198.51.100.99";

struct FaultName
{
    IGDFault fault;
    const char* name;
};
const FaultName kFaultNames[] = {
    {IGDFault::None, "none"},
    {IGDFault::ForeignLocation, "foreign-location"},
    {IGDFault::DecoyBeforeLocation, "decoy-before-location"},
    {IGDFault::LongLocationPath, "long-location-path"},
    {IGDFault::ControlByteInLocation, "control-byte-in-location"},
    {IGDFault::OversizedSearchReply, "oversized-search-reply"},
    {IGDFault::ForeignURLBase, "foreign-urlbase"},
    {IGDFault::ForeignControlURL, "foreign-control-url"},
    {IGDFault::CRLFInControlURL, "crlf-in-control-url"},
    {IGDFault::OversizedDescription, "oversized-description"},
    {IGDFault::SlowDescription, "slow-description"},
    {IGDFault::BadStatusLine, "bad-status-line"},
    {IGDFault::PrefixedTagName, "prefixed-tag-name"},
};

// The text of the first <name>...</name> in the body, or empty.
std::string element(const std::string& body, const std::string& name)
{
    const size_t open = body.find("<" + name + ">");
    if (open == std::string::npos)
        return {};
    const size_t start = open + name.size() + 2;
    const size_t end = body.find("</" + name + ">", start);
    return end == std::string::npos ? std::string() : body.substr(start, end - start);
}

std::string reply(const char* status, const std::string& body)
{
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string soapBody(const std::string& action, const std::string& inner)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + inner + "</u:" + action +
           "Response></s:Body></s:Envelope>\r\n";
}

std::string soapError(int code, const char* text)
{
    return reply("500 Internal Server Error",
                 "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                 "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                 "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                     std::to_string(code) + "</errorCode><errorDescription>" + text +
                     "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n");
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

bool parseIGDFault(const std::string& name, IGDFault& fault)
{
    for (const FaultName& f : kFaultNames)
        if (name == f.name)
        {
            fault = f.fault;
            return true;
        }
    return false;
}

const char* igdFaultName(IGDFault fault)
{
    for (const FaultName& f : kFaultNames)
        if (f.fault == fault)
            return f.name;
    return "?";
}

std::vector<IGDFault> allIGDFaults()
{
    std::vector<IGDFault> all;
    for (const FaultName& f : kFaultNames)
        if (f.fault != IGDFault::None)
            all.push_back(f.fault);
    return all;
}

FakeIGD::~FakeIGD()
{
    stop();
}

bool FakeIGD::start(const std::string& address, uint16_t ssdpPort, uint16_t httpPort, bool joinGroup)
{
    if (m_thread.joinable())
        return false;
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1)
        return false;
    m_address = address;
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // A member of the group must be bound to any address to see the group's datagrams.
    a.sin_addr.s_addr = joinGroup ? htonl(INADDR_ANY) : ip.s_addr;
    a.sin_port = htons(ssdpPort);
    socklen_t length = sizeof a;
    bool ok = m_udp >= 0 && m_listener >= 0 && ::bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::getsockname(m_udp, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    m_ssdpPort = ntohs(a.sin_port);
    if (ok && joinGroup)
    {
        ip_mreq m{};
        inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
        m.imr_interface = ip;
        ok = ::setsockopt(m_udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_addr = ip;
    a.sin_port = htons(httpPort);
    length = sizeof a;
    ok = ok && ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listener, 16) == 0 &&
         ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    m_httpPort = ntohs(a.sin_port);
    if (!ok)
    {
        closeFd(m_udp);
        closeFd(m_listener);
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void FakeIGD::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Client& c : m_clients)
        closeFd(c.fd);
    m_clients.clear();
    closeFd(m_udp);
    closeFd(m_listener);
}

void FakeIGD::setFault(IGDFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
}

void FakeIGD::setExternalAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_external = address;
}

void FakeIGD::addMapping(uint16_t port, const std::string& client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mappings[port] = client;
}

std::map<uint16_t, std::string> FakeIGD::mappings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mappings;
}

std::vector<std::string> FakeIGD::events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::string> FakeIGD::rawRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raw;
}

size_t FakeIGD::countEvents(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const std::string& e : m_events)
        n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
}

void FakeIGD::loop()
{
    while (!m_stop)
    {
        std::vector<pollfd> fds;
        fds.push_back({m_udp, POLLIN, 0});
        fds.push_back({m_listener, POLLIN, 0});
        for (const Client& c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN)
            handleSearch();
        if (fds[1].revents & POLLIN)
        {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
            if (fd >= 0)
                m_clients.push_back({fd, {}, false});
        }
        for (size_t i = 0; i < m_clients.size() && i + 2 < fds.size(); ++i)
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                handleClient(m_clients[i]);
        for (size_t i = m_clients.size(); i-- > 0;)
            if (m_clients[i].fd < 0)
                m_clients.erase(m_clients.begin() + long(i));
    }
}

void FakeIGD::handleSearch()
{
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(m_udp, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n <= 0)
        return;
    buffer[n] = '\0';
    // One answer per search pair: the WANIPConnection search.
    if (strncmp(buffer, "M-SEARCH", 8) != 0 || !strstr(buffer, "WANIPConnection:1"))
        return;
    IGDFault fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back("SEARCH");
        fault = m_fault;
    }
    const std::string self = m_address + ":" + std::to_string(m_httpPort);
    std::string location = "http://" + self + "/rootDesc.xml";
    std::string extra;
    if (fault == IGDFault::ForeignLocation)
        location = std::string("http://") + kForeign + ":" + std::to_string(m_httpPort) + "/rootDesc.xml";
    else if (fault == IGDFault::DecoyBeforeLocation)
        extra = std::string("X-NOTE: http://") + kForeign + ":80/rootDesc.xml\r\n";
    else if (fault == IGDFault::LongLocationPath)
        location = "http://" + self + "/" + std::string(63, 'd');
    else if (fault == IGDFault::ControlByteInLocation)
        location = "http://" + self + "/root\tDesc.xml";
    else if (fault == IGDFault::OversizedSearchReply)
        extra = "X-PAD: " + std::string(1500, 'p') + "\r\n";
    const std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nEXT:\r\n" + extra +
                               "ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
                               "USN: uuid:00000000-0000-0000-0000-000000000001::urn:schemas-upnp-org:service:"
                               "WANIPConnection:1\r\nSERVER: fake/1.0 UPnP/1.0\r\nLOCATION: " +
                               location + "\r\n\r\n";
    ::sendto(m_udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
}

void FakeIGD::handleClient(Client& c)
{
    char buffer[4096];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
    {
        closeFd(c.fd);
        return;
    }
    if (n < 0 || c.answered)
        return;
    c.in.append(buffer, size_t(n));
    const size_t headerEnd = c.in.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return;
    size_t contentLength = 0;
    for (size_t at = c.in.find("\r\n"); at != std::string::npos && at < headerEnd; at = c.in.find("\r\n", at + 2))
        if (strncasecmp(c.in.c_str() + at + 2, "content-length:", 15) == 0)
            contentLength = size_t(strtoul(c.in.c_str() + at + 17, nullptr, 10));
    if (c.in.size() < headerEnd + 4 + contentLength)
        return;
    const std::string out = answer(c.in);
    c.answered = true;
    if (out.empty())
        return; // stalled: the connection stays open, unanswered
    size_t sent = 0;
    for (int tries = 0; sent < out.size() && tries < 1000; ++tries)
    {
        const ssize_t s = ::send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (s > 0)
            sent += size_t(s);
        else if (s < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        else
            ::usleep(1000);
    }
    closeFd(c.fd);
}

std::string FakeIGD::answer(const std::string& request)
{
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raw.push_back(request);
    }
    if (line.compare(0, 4, "GET ") == 0)
    {
        const std::string path = line.substr(4, line.find(' ', 4) - 4);
        IGDFault fault;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back("GET " + path);
            fault = m_fault;
        }
        if (fault == IGDFault::SlowDescription)
            return {};
        return reply("200 OK", description());
    }
    if (line.compare(0, 5, "POST ") == 0)
    {
        const size_t soapAt = request.find("#");
        const size_t soapEnd = request.find('"', soapAt);
        const std::string action = soapAt == std::string::npos || soapEnd == std::string::npos
                                       ? std::string()
                                       : request.substr(soapAt + 1, soapEnd - soapAt - 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back("POST " + action);
        }
        return soap(action, request.substr(request.find("\r\n\r\n") + 4));
    }
    return reply("400 Bad Request", {});
}

std::string FakeIGD::description()
{
    IGDFault fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fault = m_fault;
    }
    const std::string self = m_address + ":" + std::to_string(m_httpPort);
    std::string base = "http://" + self + "/";
    std::string control = "/ctl/IPConn";
    std::string padding;
    if (fault == IGDFault::ForeignURLBase)
        base = std::string("http://") + kForeign + ":" + std::to_string(m_httpPort) + "/";
    else if (fault == IGDFault::ForeignControlURL)
        control = std::string("http://") + kForeign + ":" + std::to_string(m_httpPort) + "/ctl/IPConn";
    else if (fault == IGDFault::CRLFInControlURL)
        control = "/ctl/IPConn HTTP/1.1\r\nHost: " + std::string(kForeign) + "\r\n\r\nPOST /x";
    else if (fault == IGDFault::OversizedDescription)
        padding = "<!-- " + std::string(8192, 'x') + " -->";
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + padding +
           "<specVersion><major>1</major><minor>0</minor></specVersion><URLBase>" + base +
           "</URLBase><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
           "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>" +
           control +
           "</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service>"
           "</serviceList></device></deviceList></device></deviceList></device></root>\r\n";
}

std::string FakeIGD::soap(const std::string& action, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int port = atoi(element(body, "NewExternalPort").c_str());
    if (action == "GetExternalIPAddress")
    {
        if (m_fault == IGDFault::BadStatusLine)
            return "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n<!-- 200 OK -->"
                   "<NewExternalIPAddress>" +
                   m_external + "</NewExternalIPAddress>\r\n";
        if (m_fault == IGDFault::PrefixedTagName)
            return reply("200 OK", soapBody(action, "<NewExternalIPAddressX>" + m_external +
                                                        "</NewExternalIPAddressX>"));
        return reply("200 OK", soapBody(action, "<NewExternalIPAddress>" + m_external + "</NewExternalIPAddress>"));
    }
    if (action == "GetSpecificPortMappingEntry")
    {
        const auto it = m_mappings.find(uint16_t(port));
        if (it == m_mappings.end())
            return soapError(714, "NoSuchEntryInArray");
        return reply("200 OK", soapBody(action, "<NewInternalPort>" + std::to_string(port) +
                                                    "</NewInternalPort><NewInternalClient>" + it->second +
                                                    "</NewInternalClient><NewEnabled>1</NewEnabled>"
                                                    "<NewPortMappingDescription>x</NewPortMappingDescription>"
                                                    "<NewLeaseDuration>0</NewLeaseDuration>"));
    }
    if (action == "AddPortMapping")
    {
        const std::string client = element(body, "NewInternalClient");
        const auto it = m_mappings.find(uint16_t(port));
        if (port <= 0 || port > 65535 || (it != m_mappings.end() && it->second != client))
            return soapError(718, "ConflictInMappingEntry");
        m_mappings[uint16_t(port)] = client;
        return reply("200 OK", soapBody(action, {}));
    }
    if (action == "DeletePortMapping")
    {
        if (!m_mappings.erase(uint16_t(port)))
            return soapError(714, "NoSuchEntryInArray");
        return reply("200 OK", soapBody(action, {}));
    }
    return soapError(401, "Invalid Action");
}

} // namespace zqtest
