#pragma once
// A fake Internet gateway device for tests and the zq-fake-igd program: it answers SSDP
// searches with a LOCATION on its own HTTP port, serves a device description there and keeps
// a UDP port-mapping table behind the SOAP actions (GetExternalIPAddress,
// GetSpecificPortMappingEntry, AddPortMapping, DeletePortMapping). One scripted fault at a
// time makes it hostile. It runs on a thread of its own; every call is locked.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zqtest {

enum class IGDFault
{
    None,
    ForeignLocation,       // LOCATION names another host
    DecoyBeforeLocation,   // a header before LOCATION holds an http:// URL of another host
    LongLocationPath,      // a description path of 64 bytes
    ControlByteInLocation, // a TAB inside the description path
    OversizedSearchReply,  // a 1,500-byte search answer
    ForeignURLBase,        // URLBase names another host
    ForeignControlURL,     // an absolute controlURL on another host
    CRLFInControlURL,      // CR LF and a header inside the controlURL
    OversizedDescription,  // 8 KB of padding before the service list
    SlowDescription,       // the description's headers, then nothing
    BadStatusLine,         // external-address reply 500 with "200 OK" in its body
    PrefixedTagName,       // <NewExternalIPAddressX> in place of the element
};

// Parses a fault name as the program takes it ("foreign-location", ...); false when unknown.
bool parseIGDFault(const std::string& name, IGDFault& fault);
const char* igdFaultName(IGDFault fault);
std::vector<IGDFault> allIGDFaults();

class FakeIGD
{
public:
    FakeIGD() = default;
    ~FakeIGD();
    FakeIGD(const FakeIGD&) = delete;
    FakeIGD& operator=(const FakeIGD&) = delete;

    // Binds SSDP (UDP) and HTTP (TCP) on the address; port 0: the system's choice. With
    // joinGroup the SSDP socket also joins 239.255.255.250 on that address.
    bool start(const std::string& address = "127.0.0.1", uint16_t ssdpPort = 0, uint16_t httpPort = 0,
               bool joinGroup = false);
    void stop();
    uint16_t getSSDPPort() const { return m_ssdpPort; }
    uint16_t getHTTPPort() const { return m_httpPort; }

    void setFault(IGDFault fault);
    void setExternalAddress(const std::string& address);
    // A mapping another host already holds (a collision).
    void addMapping(uint16_t port, const std::string& client);
    std::map<uint16_t, std::string> mappings();
    // "SEARCH", "GET <path>", "POST <action>" in arrival order.
    std::vector<std::string> events();
    // The raw requests received over HTTP.
    std::vector<std::string> rawRequests();
    size_t countEvents(const std::string& prefix);

private:
    struct Client
    {
        int fd = -1;
        std::string in;
        bool answered = false;
    };
    void loop();
    void handleSearch();
    void handleClient(Client& c);
    std::string answer(const std::string& request);
    std::string description();
    std::string soap(const std::string& action, const std::string& body);

    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_udp = -1;
    int m_listener = -1;
    std::vector<Client> m_clients;
    std::string m_address;
    uint16_t m_ssdpPort = 0;
    uint16_t m_httpPort = 0;
    IGDFault m_fault = IGDFault::None;
    std::string m_external = "203.0.113.1";
    std::map<uint16_t, std::string> m_mappings;
    std::vector<std::string> m_events;
    std::vector<std::string> m_raw;
};

} // namespace zqtest
