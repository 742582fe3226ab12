// The test network's topology, NAT tables, lossy and delayed links, and its clean-up.
//
// Addresses: the internet segment is 203.0.113.0/24 (routers' WAN addresses, internet hosts and
// the outside addresses of 1:1 NATs, from .10 up) with 192.0.2.0/24 on the same segment for
// hosts' extra addresses (from .10 up); LAN n is 198.51.100.16n/28, its router at .16n+1 and
// its hosts from .16n+2. No namespace has a default route.
#include "tests/netlab/zqNetLab.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <net/if.h>

namespace zqnetlab {

namespace {

constexpr std::chrono::milliseconds kToolLimit(10000);
constexpr int kMaxLans = 16;
constexpr int kMaxLanHosts = 13;

bool onPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string file = dirs.substr(start, end - start) + "/" + tool;
        if (::access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Alive unless it is gone or a zombie (a zombie's parent may never reap it).
bool pidRuns(int pid)
{
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(line, ')');
    return n > 0 && !(close && close[1] == ' ' && close[2] == 'Z');
}

// The pid in "zqt<pid>-..." or -1.
int pidOfName(const std::string& name)
{
    if (name.compare(0, 3, "zqt") != 0)
        return -1;
    size_t i = 3;
    long pid = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[i++] - '0');
    if (i == 3 || i >= name.size() || name[i] != '-')
        return -1;
    return static_cast<int>(pid);
}

RunResult runHere(const std::vector<std::string>& argv)
{
    // A node-less child: the tools that make and drop namespaces run where the test runs.
    const int pid = ::fork();
    RunResult r;
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0)
        return r;
    r.started = true;
    int status = 0;
    for (int i = 0; i < static_cast<int>(kToolLimit.count()); ++i)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return r;
        }
        ::usleep(1000);
    }
    r.timedOut = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return r;
}

bool validRole(const std::string& role)
{
    if (role.empty() || role.size() > 6)
        return false;
    for (char c : role)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string lanAddress(int lan, int index)
{
    return "198.51.100." + std::to_string(16 * lan + index);
}

bool isOneToOne(NatKind kind)
{
    return kind == NatKind::FullCone || kind == NatKind::Restricted || kind == NatKind::PortRestricted;
}

} // namespace

const char* toString(NatKind kind)
{
    switch (kind)
    {
    case NatKind::None: return "none";
    case NatKind::FullCone: return "full-cone";
    case NatKind::Restricted: return "restricted";
    case NatKind::PortRestricted: return "port-restricted";
    case NatKind::Symmetric: return "symmetric";
    }
    return "?";
}

// --- Node ---

Node::Node(Network& network, Kind kind, std::string role)
    : m_network(network), m_kind(kind), m_role(std::move(role)), m_name(Network::prefix() + m_role)
{
}

std::string Node::getMappedAddress(const std::string& inside) const
{
    for (const auto& m : m_mapped)
        if (m.first == inside)
            return m.second;
    return {};
}

// --- Network ---

std::string Network::prefix()
{
    return "zqt" + std::to_string(::getpid()) + "-";
}

std::string Network::missingPrerequisite()
{
    if (::geteuid() != 0)
        return "needs root to make network namespaces";
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
        if (!onPath(tool))
            return std::string("the ") + tool + " tool is missing (packages iproute2, nftables, vde2)";
    return {};
}

int Network::sweepStale()
{
    int swept = 0;
    if (DIR* d = ::opendir("/run/netns"))
    {
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d))
        {
            const int pid = pidOfName(e->d_name);
            if (pid > 0 && pid != ::getpid() && !pidRuns(pid))
                stale.push_back(e->d_name);
        }
        ::closedir(d);
        for (const std::string& name : stale)
        {
            // Processes still inside (a server a killed test started) hold its links alive.
            struct stat ns{};
            if (::stat(("/run/netns/" + name).c_str(), &ns) == 0)
            {
                if (DIR* p = ::opendir("/proc"))
                {
                    while (const dirent* e = ::readdir(p))
                    {
                        const int pid = std::atoi(e->d_name);
                        struct stat s{};
                        if (pid > 1 && pid != ::getpid() &&
                            ::stat(("/proc/" + std::string(e->d_name) + "/ns/net").c_str(), &s) == 0 &&
                            s.st_ino == ns.st_ino && s.st_dev == ns.st_dev)
                            ::kill(pid, SIGKILL);
                    }
                    ::closedir(p);
                }
            }
            if (runHere({"ip", "netns", "delete", name}).exitCode == 0)
                ++swept;
        }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec))
    {
        const std::string name = entry.path().filename().string();
        const int pid = pidOfName(name);
        if (pid > 0 && pid != ::getpid() && !pidRuns(pid))
            std::filesystem::remove_all(entry.path(), ec);
    }
    return swept;
}

Network::Network()
{
    sweepStale();
    try
    {
        Node& inet = addNode(Node::Kind::Internet, "inet");
        ip(inet, {"link", "add", "br0", "type", "bridge", "mcast_snooping", "0"});
        ip(inet, {"link", "set", "br0", "up"});
    }
    catch (...)
    {
        teardown();
        throw;
    }
}

Network::~Network()
{
    teardown();
}

void Network::teardown()
{
    if (m_down)
        return;
    m_down = true;
    for (auto& p : m_processes)
        p->stop(std::chrono::milliseconds(2000));
    m_processes.clear();
    for (Helper& h : m_helpers)
    {
        ::close(h.in);
        ::kill(h.pid, SIGTERM);
    }
    for (Helper& h : m_helpers)
    {
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 2000 && !reaped; ++i)
        {
            reaped = ::waitpid(h.pid, &status, WNOHANG) == h.pid;
            if (!reaped)
                ::usleep(1000);
        }
        if (!reaped)
        {
            ::kill(h.pid, SIGKILL);
            ::waitpid(h.pid, &status, 0);
        }
    }
    m_helpers.clear();
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
    {
        const RunResult r = runHere({"ip", "netns", "delete", (*it)->getName()});
        if (r.exitCode != 0)
            std::fprintf(stderr, "netlab: could not delete namespace %s\n", (*it)->getName().c_str());
    }
    m_nodes.clear();
    if (!m_vdeDir.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_vdeDir, ec);
    }
}

std::vector<std::string> Network::getNamespaceNames() const
{
    std::vector<std::string> names;
    for (const auto& n : m_nodes)
        names.push_back(n->getName());
    return names;
}

Node& Network::addNode(Node::Kind kind, const std::string& role)
{
    if (m_down)
        throw std::logic_error("netlab: the network was torn down");
    if (!validRole(role))
        throw std::invalid_argument("netlab: role \"" + role + "\" is not 1 to 6 characters of a-z and 0-9");
    for (const auto& n : m_nodes)
        if (n->getRole() == role)
            throw std::invalid_argument("netlab: role \"" + role + "\" is taken");
    std::unique_ptr<Node> node(new Node(*this, kind, role));
    const RunResult r = runHere({"ip", "netns", "add", node->getName()});
    if (r.exitCode != 0)
        throw std::runtime_error("netlab: ip netns add " + node->getName() + " failed");
    m_nodes.push_back(std::move(node));
    Node& n = *m_nodes.back();
    ip(n, {"link", "set", "lo", "up"});
    return n;
}

void Network::step(const Node& where, const std::vector<std::string>& argv, const std::string& input)
{
    const RunResult r = where.exec(argv, kToolLimit, input);
    if (r.exitCode == 0)
        return;
    std::string command;
    for (const std::string& a : argv)
        command += (command.empty() ? "" : " ") + a;
    std::string why = r.timedOut ? "timed out" : !r.started ? "did not start" : "exit " + std::to_string(r.exitCode);
    throw std::runtime_error("netlab: in " + where.getName() + ", \"" + command + "\" failed (" + why + "): " +
                             r.output + (input.empty() ? "" : "\ninput:\n" + input));
}

void Network::ip(const Node& where, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    step(where, argv);
}

std::string Network::nextInternet()
{
    if (m_nextInternet > 250)
        throw std::runtime_error("netlab: no internet address left in 203.0.113/24");
    return "203.0.113." + std::to_string(m_nextInternet++);
}

std::string Network::nextExtra()
{
    if (m_nextExtra > 250)
        throw std::runtime_error("netlab: no extra address left in 192.0.2/24");
    return "192.0.2." + std::to_string(m_nextExtra++);
}

void Network::startHelper(const Node& where, const std::vector<std::string>& argv)
{
    // The vde tools run until their stdin closes: this end dies with the test, so they do too.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("netlab: pipe for " + argv[0] + ": " + std::strerror(errno));
    const int ns = where.openNamespace();
    std::fflush(nullptr);
    const int parent = static_cast<int>(::getpid());
    const int pid = ::fork();
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent || ::setns(ns, CLONE_NEWNET) != 0)
            ::_exit(126);
        ::dup2(in[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(ns);
    ::close(in[0]);
    if (pid < 0)
    {
        ::close(in[1]);
        throw std::runtime_error("netlab: fork for " + argv[0] + ": " + std::strerror(errno));
    }
    m_helpers.push_back({pid, in[1]});
}

void Network::waitForInterface(const Node& where, const std::string& name)
{
    const int ns = where.openNamespace();
    bool found = false;
    std::thread look([&] {
        if (::setns(ns, CLONE_NEWNET) != 0)
            return;
        for (int i = 0; i < 300 && !found; ++i)
        {
            found = ::if_nametoindex(name.c_str()) != 0;
            if (!found)
                ::usleep(10000);
        }
    });
    look.join();
    ::close(ns);
    if (!found)
        throw std::runtime_error("netlab: the tap " + name + " did not appear in " + where.getName() + " within 3 s");
}

void Network::link(Node& upper, const std::string& bridge, Node& lower, const std::string& uplink,
                   const LinkOptions& options)
{
    if (options.lossPercent < 0 || options.lossPercent > 100)
        throw std::invalid_argument("netlab: loss of " + std::to_string(options.lossPercent) + " % for " +
                                    lower.getName() + " is not 0 to 100");
    const std::string port = "p-" + lower.getRole();
    if (!options.delayed)
        ip(upper, {"link", "add", port, "type", "veth", "peer", "name", uplink, "netns", lower.getName()});
    else
    {
        if (m_vdeDir.empty())
        {
            m_vdeDir = "/tmp/" + prefix() + "vde";
            std::filesystem::create_directories(m_vdeDir);
        }
        const std::string up = m_vdeDir + "/" + lower.getRole() + "-up";
        const std::string down = m_vdeDir + "/" + lower.getRole() + "-down";
        startHelper(upper, {"vde_switch", "-s", up, "-t", port});
        startHelper(lower, {"vde_switch", "-s", down, "-t", uplink});
        waitForInterface(upper, port);
        waitForInterface(lower, uplink);
        startHelper(lower, {"wirefilter", "-v", up + ":" + down, "-d", "40+10"});
        // Connected when each switch has a data socket besides its control socket.
        bool joined = false;
        for (int i = 0; i < 300 && !joined; ++i)
        {
            int plugs = 0;
            for (const std::string& dir : {up, down})
            {
                std::error_code ec;
                for (const auto& e : std::filesystem::directory_iterator(dir, ec))
                    if (e.path().filename() != "ctl")
                    {
                        ++plugs;
                        break;
                    }
            }
            joined = plugs == 2;
            if (!joined)
                ::usleep(10000);
        }
        if (!joined)
            throw std::runtime_error("netlab: wirefilter did not join " + up + " and " + down + " within 3 s");
    }
    lower.m_uplink = uplink;
    ip(upper, {"link", "set", port, "master", bridge, "up"});
    ip(lower, {"link", "set", uplink, "up"});
    if (options.lossPercent > 0)
    {
        applyLoss(upper, port, options.lossPercent);
        applyLoss(lower, uplink, options.lossPercent);
    }
}

void Network::applyLoss(const Node& where, const std::string& device, int percent)
{
    // Only IPv4 is dropped: a lost ARP exchange would stall and drop more than the share asked.
    std::string name = "zqloss_" + device;
    for (char& c : name)
        if (c == '-')
            c = '_';
    std::string rules = "table netdev " + name + " {}\ndelete table netdev " + name + "\n";
    if (percent > 0)
        rules += "table netdev " + name + " {\n  chain lossy {\n    type filter hook ingress device \"" + device +
                 "\" priority 0; policy accept;\n    meta protocol ip " +
                 // nft refuses "< 100" (a mod-100 value is 0 to 99): all of it is a plain drop.
                 (percent >= 100 ? std::string() : "numgen random mod 100 < " + std::to_string(percent) + " ") +
                 "drop\n  }\n}\n";
    step(where, {"nft", "-f", "-"}, rules);
}

void Network::setLoss(Node& node, int percent)
{
    if (percent < 0 || percent > 100)
        throw std::invalid_argument("netlab: loss of " + std::to_string(percent) + " % for " + node.getName() +
                                    " is not 0 to 100");
    if (node.m_uplink.empty())
        throw std::invalid_argument("netlab: " + node.getName() + " has no uplink");
    Node& upper = node.m_router ? *node.m_router : getInternet();
    applyLoss(upper, "p-" + node.getRole(), percent);
    applyLoss(node, node.m_uplink, percent);
}

void Network::writeNat(Node& router)
{
    const NatKind kind = router.m_nat;
    if (kind == NatKind::None)
        return;
    std::string t = "table ip zqnat {}\ndelete table ip zqnat\ntable ip zqnat {\n";
    if (kind == NatKind::Symmetric)
        t += "  chain post {\n    type nat hook postrouting priority srcnat; policy accept;\n"
             "    oifname \"wan\" masquerade fully-random\n  }\n";
    else
    {
        t += "  chain pre {\n    type nat hook prerouting priority dstnat; policy accept;\n";
        for (const auto& m : router.m_mapped)
            t += "    iifname \"wan\" ip daddr " + m.second + " dnat to " + m.first + "\n";
        t += "  }\n  chain post {\n    type nat hook postrouting priority srcnat; policy accept;\n";
        for (const auto& m : router.m_mapped)
            t += "    oifname \"wan\" ip saddr " + m.first + " snat to " + m.second + "\n";
        t += "  }\n";
        if (kind != NatKind::FullCone)
        {
            // Keyed by the inside mapping (address.port) and whom it sent to: the address,
            // or the address.port.
            const bool byPort = kind == NatKind::PortRestricted;
            const std::string timeout = std::to_string(router.m_contactSeconds) + "s";
            const std::string type = byPort ? "ipv4_addr . inet_service . ipv4_addr . inet_service"
                                            : "ipv4_addr . inet_service . ipv4_addr";
            const std::string out = byPort ? "ip saddr . th sport . ip daddr . th dport" : "ip saddr . th sport . ip daddr";
            const std::string in = byPort ? "ip daddr . th dport . ip saddr . th sport" : "ip daddr . th dport . ip saddr";
            t += "  set contacted {\n    type " + type + "; flags timeout; timeout " + timeout + ";\n  }\n";
            t += "  chain admit {\n    type filter hook forward priority filter; policy accept;\n";
            t += "    iifname \"lan\" oifname \"wan\" meta l4proto { tcp, udp } update @contacted { " + out + " }\n";
            t += "    iifname \"wan\" oifname \"lan\" meta l4proto { tcp, udp } " + in + " @contacted accept\n";
            t += "    iifname \"wan\" oifname \"lan\" drop\n  }\n";
        }
    }
    t += "}\n";
    step(router, {"nft", "-f", "-"}, t);
}

Node& Network::addRouter(const std::string& role, NatKind kind, const RouterOptions& options)
{
    if (m_lans >= kMaxLans)
        throw std::runtime_error("netlab: no LAN left in 198.51.100/24 for router " + role);
    if (options.contactSeconds < 1)
        throw std::invalid_argument("netlab: router " + role + ": contact time under 1 s");
    Node& r = addNode(Node::Kind::Router, role);
    r.m_nat = kind;
    r.m_lan = m_lans++;
    r.m_contactSeconds = options.contactSeconds;
    r.m_address = nextInternet();
    link(getInternet(), "br0", r, "wan", options.wan);
    ip(r, {"addr", "add", r.m_address + "/24", "dev", "wan"});
    ip(r, {"route", "add", "192.0.2.0/24", "dev", "wan"});
    ip(r, {"link", "add", "lan", "type", "bridge", "mcast_snooping", "0"});
    ip(r, {"addr", "add", lanAddress(r.m_lan, 1) + "/28", "dev", "lan"});
    ip(r, {"link", "set", "lan", "up"});
    const RunResult forward = r.run(
        [] {
            const int fd = ::open("/proc/sys/net/ipv4/ip_forward", O_WRONLY);
            return fd >= 0 && ::write(fd, "1", 1) == 1 ? 0 : 1;
        },
        kToolLimit);
    if (forward.exitCode != 0)
        throw std::runtime_error("netlab: could not turn forwarding on in " + r.getName());
    // A plain router's LAN is routed on the internet; the others are reached only through NAT.
    for (const auto& n : m_nodes)
    {
        if (n.get() == &r || n->m_kind == Node::Kind::Internet || n->m_router)
            continue;
        if (n->m_kind == Node::Kind::Router && n->m_nat == NatKind::None)
            ip(r, {"route", "add", lanAddress(n->m_lan, 0) + "/28", "via", n->m_address});
        if (kind == NatKind::None)
            ip(*n, {"route", "add", lanAddress(r.m_lan, 0) + "/28", "via", r.m_address});
    }
    writeNat(r);
    return r;
}

Node& Network::addHost(const std::string& role, Node* router, const LinkOptions& link)
{
    if (router && router->m_kind != Node::Kind::Router)
        throw std::invalid_argument("netlab: host " + role + ": " + router->getName() + " is not a router");
    int index = 0;
    if (router)
    {
        for (const auto& n : m_nodes)
            index += n->m_router == router ? 1 : 0;
        if (index >= kMaxLanHosts)
            throw std::runtime_error("netlab: the LAN of " + router->getName() + " is full");
    }
    Node& h = addNode(Node::Kind::Host, role);
    if (!router)
    {
        h.m_address = nextInternet();
        this->link(getInternet(), "br0", h, "eth0", link);
        ip(h, {"addr", "add", h.m_address + "/24", "dev", "eth0"});
        ip(h, {"route", "add", "192.0.2.0/24", "dev", "eth0"});
        for (const auto& n : m_nodes)
            if (n->m_kind == Node::Kind::Router && n->m_nat == NatKind::None)
                ip(h, {"route", "add", lanAddress(n->m_lan, 0) + "/28", "via", n->m_address});
    }
    else
    {
        h.m_router = router;
        h.m_address = lanAddress(router->m_lan, 2 + index);
        const std::string gateway = lanAddress(router->m_lan, 1);
        this->link(*router, "lan", h, "eth0", link);
        ip(h, {"addr", "add", h.m_address + "/28", "dev", "eth0"});
        for (const char* net : {"203.0.113.0/24", "192.0.2.0/24", "198.51.100.0/24"})
            ip(h, {"route", "add", net, "via", gateway});
        if (isOneToOne(router->m_nat))
        {
            const std::string outside = nextInternet();
            ip(*router, {"addr", "add", outside + "/32", "dev", "wan"});
            router->m_mapped.emplace_back(h.m_address, outside);
            writeNat(*router);
        }
    }
    // Multicast (SSDP, LAN discovery) stays on the host's own segment.
    ip(h, {"route", "add", "224.0.0.0/4", "dev", "eth0"});
    return h;
}

std::string Network::addAddress(Node& host)
{
    if (host.m_kind != Node::Kind::Host || host.m_router)
        throw std::invalid_argument("netlab: " + host.getName() + " is not an internet host");
    const std::string a = nextExtra();
    ip(host, {"addr", "add", a + "/32", "dev", "eth0"});
    host.m_extra.push_back(a);
    return a;
}

} // namespace zqnetlab
