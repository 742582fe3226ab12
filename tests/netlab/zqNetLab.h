#pragma once
// A test network of network namespaces: an "internet" bridge, routers that each put a LAN
// behind a NAT kind, and hosts on the LANs or on the internet, joined by veth pairs (or, for
// a delayed link, by two vde switches with a wirefilter between them). Tests open sockets in
// a host's namespace and drive them from their own thread, or run code and programs there.
//
// Every namespace is named zqt<pid>-<role>. The root namespace gets no interface, address,
// route or rule, and no route anywhere leads out of the test network. A Network tears down
// all it made in its destructor; before it builds, it sweeps what test processes that no
// longer run left behind (tests run side by side, and a killed one leaves its namespaces).
//
// Needs root and the ip, nft, vde_switch and wirefilter tools (missingPrerequisite()).
// Builder errors throw std::runtime_error naming the step, the namespace and the tool's words.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace zqnetlab {

enum class NatKind
{
    None,           // a plain router: the LAN's addresses are routed on the internet
    FullCone,       // 1:1 address mapping, anyone may send in
    Restricted,     // 1:1, in only from addresses the inside mapping has contacted lately
    PortRestricted, // 1:1, in only from address.port pairs it has contacted lately
    Symmetric,      // masquerade fully-random: a new mapping per destination
};

const char* toString(NatKind kind);

struct LinkOptions
{
    int lossPercent = 0;  // each direction drops this share of IPv4 packets
    bool delayed = false; // 40 +- 10 ms each way (80 +- 20 ms round trip)
};

struct RunResult
{
    bool started = false;  // the child was forked and entered the namespace
    bool timedOut = false; // killed at the time limit
    int exitCode = -1;     // exit status, or -1 when it did not exit normally
    std::string output;    // its stdout and stderr, interleaved
};

// A background program in a namespace (a test server). Its output is kept; it is stopped
// (SIGTERM, then SIGKILL) by stop() or when its Network goes.
class Process
{
public:
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int getPid() const { return m_pid; }
    bool isRunning();
    // The first whole line of output that starts with prefix, read for at most limit; empty
    // when none came (or the program ended).
    std::string waitForLine(const std::string& prefix, std::chrono::milliseconds limit);
    // Everything read so far.
    const std::string& getOutput() const { return m_output; }
    // SIGTERM, at most limit for it to end, then SIGKILL. Its exit code, or -1 when it was
    // killed by a signal (or was never started).
    int stop(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

private:
    friend class Node;
    Process() = default;
    void readSome(int waitMs);

    int m_pid = -1;
    int m_out = -1; // read end of its stdout and stderr
    int m_status = -1;
    bool m_reaped = false;
    std::string m_output;
    size_t m_scanned = 0; // output before this holds no wanted line
};

// One namespace of the network.
class Node
{
public:
    enum class Kind
    {
        Internet, // the bridge all internet-side links meet on
        Router,
        Host,
    };

    const std::string& getName() const { return m_name; } // zqt<pid>-<role>
    const std::string& getRole() const { return m_role; }
    Kind getKind() const { return m_kind; }
    // The address it is reached at on its own segment (a LAN host's LAN address, a router's
    // WAN address); empty for the internet bridge.
    const std::string& getAddress() const { return m_address; }
    // Extra internet addresses given by Network::addAddress.
    const std::vector<std::string>& getExtraAddresses() const { return m_extra; }
    // A router's NAT kind (None for others) and, for the 1:1 kinds, the outside address its
    // LAN host at inside is mapped to (empty when none).
    NatKind getNatKind() const { return m_nat; }
    std::string getMappedAddress(const std::string& inside) const;
    // The interface of its link to the segment above (a host's "eth0", a router's "wan").
    const std::string& getUplink() const { return m_uplink; }

    // A socket made inside the namespace (it stays there wherever it is used); -1 with errno
    // on failure. An open socket keeps its namespace alive: close it before the Network goes.
    int openSocket(int type = SOCK_DGRAM, int protocol = 0) const;
    // A UDP socket in the namespace bound to address:port (0.0.0.0 and 0 for any), with a
    // receive time-out of timeoutMs; -1 on failure.
    int openUdp(const std::string& address = "0.0.0.0", uint16_t port = 0, int timeoutMs = 2000) const;
    // Runs fn in a forked child that entered the namespace; its return value is the exit
    // code. The child is killed at the limit. Only the calling thread lives on in the child:
    // with other threads running, fn should not need locks they might hold (malloc's aside).
    RunResult run(const std::function<int()>& fn, std::chrono::milliseconds limit) const;
    // Runs a program (argv[0] looked up on PATH) the same way; stdin may be fed.
    RunResult exec(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                   const std::string& input = {}) const;
    // Starts a program in the namespace and leaves it running; the Network stops it.
    Process& spawn(const std::vector<std::string>& argv) const;

private:
    friend class Network;
    Node(class Network& network, Kind kind, std::string role);
    int openNamespace() const;

    class Network& m_network;
    Kind m_kind;
    std::string m_role;
    std::string m_name;
    std::string m_address;
    std::vector<std::string> m_extra;
    std::string m_uplink;
    NatKind m_nat = NatKind::None;
    int m_lan = -1; // a router's LAN number (its 198.51.100.16n/28)
    Node* m_router = nullptr; // a LAN host's router
    std::vector<std::pair<std::string, std::string>> m_mapped; // inside, outside
    int m_contactSeconds = 60;
};

struct RouterOptions
{
    LinkOptions wan;         // the router's link to the internet
    int contactSeconds = 60; // how long a contact admits inbound (Restricted, PortRestricted)
};

class Network
{
public:
    // Sweeps leftovers of dead test processes and makes the internet bridge.
    Network();
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // role: 1 to 6 characters of a-z and 0-9, unique in the network.
    Node& addRouter(const std::string& role, NatKind kind, const RouterOptions& options = {});
    // On the internet when router is null, else on the router's LAN.
    Node& addHost(const std::string& role, Node* router = nullptr, const LinkOptions& link = {});
    // One more address for an internet host, from 192.0.2/24; returns it.
    std::string addAddress(Node& host);
    // Changes the loss of node's uplink (both ends, each direction); 0 removes it.
    void setLoss(Node& node, int percent);

    Node& getInternet() { return *m_nodes.front(); }
    const std::vector<std::unique_ptr<Node>>& getNodes() const { return m_nodes; }
    // The namespaces this network made, the internet bridge first.
    std::vector<std::string> getNamespaceNames() const;

    // Tears everything down now (the destructor does it otherwise); safe to call twice.
    void teardown();

    // Empty when the network can be built here, else why not (one line).
    static std::string missingPrerequisite();
    // Removes zqt<pid>-* namespaces (and the processes in them) and vde folders whose
    // <pid> no longer runs; returns how many namespaces went.
    static int sweepStale();
    // zqt<pid>- of this process.
    static std::string prefix();

private:
    friend class Node;
    struct Helper
    {
        int pid = -1;
        int in = -1; // its stdin: vde tools end when it closes
    };

    Node& addNode(Node::Kind kind, const std::string& role);
    void step(const Node& where, const std::vector<std::string>& argv, const std::string& input = {});
    void ip(const Node& where, const std::vector<std::string>& args);
    // Joins lower's uplink (named uplink there) to the bridge of upper (port named port).
    void link(Node& upper, const std::string& bridge, Node& lower, const std::string& uplink,
              const LinkOptions& options);
    void startHelper(const Node& where, const std::vector<std::string>& argv);
    void waitForInterface(const Node& where, const std::string& name);
    void applyLoss(const Node& where, const std::string& device, int percent);
    void writeNat(Node& router);
    std::string nextInternet();
    std::string nextExtra();

    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<std::unique_ptr<Process>> m_processes;
    std::vector<Helper> m_helpers;
    std::string m_vdeDir; // sockets of the vde switches
    int m_nextInternet = 10;
    int m_nextExtra = 10;
    int m_lans = 0;
    bool m_down = false;
};

// sockaddr_in of a dotted address and a port.
sockaddr_in makeAddress(const std::string& address, uint16_t port);
// "a.b.c.d:port" of a sockaddr_in.
std::string toString(const sockaddr_in& address);
// Sends text to address from fd; true when the whole datagram went.
bool sendText(int fd, const std::string& text, const sockaddr_in& to);
// One datagram into text (and its sender) within timeoutMs; false on time-out.
bool receiveText(int fd, std::string* text, sockaddr_in* from, int timeoutMs);

} // namespace zqnetlab
