// The root namespace stays untouched, nothing leads out, and nothing is left behind.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/netlab/tests/support_netlab.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

std::string command(const std::string& line)
{
    std::string out;
    if (std::FILE* p = ::popen((line + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// What the tests may not change in the root namespace.
std::string rootState()
{
    std::string s = "links:";
    if (struct if_nameindex* names = ::if_nameindex())
    {
        for (struct if_nameindex* i = names; i->if_index != 0; ++i)
            s += std::string(" ") + i->if_name;
        ::if_freenameindex(names);
    }
    s += "\n" + command("ip -4 -o addr show") + command("ip -4 route show table all") + command("ip -4 rule show") +
         command("ip -6 rule show") + command("nft list ruleset");
    return s;
}

std::vector<std::string> rootAddresses()
{
    std::vector<std::string> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* i = all; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
        {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            if (std::string(text).compare(0, 4, "127.") != 0)
                list.push_back(text);
        }
    ::freeifaddrs(all);
    return list;
}

std::vector<std::string> namespacesWith(const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec))
        if (e.path().filename().string().compare(0, prefix.size(), prefix) == 0)
            found.push_back(e.path().filename().string());
    return found;
}

// Pids of processes in the namespaces whose inodes are given.
std::vector<int> processesIn(const std::set<ino_t>& inodes)
{
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec))
    {
        const int pid = std::atoi(e.path().filename().c_str());
        struct stat s{};
        if (pid > 0 && ::stat((e.path() / "ns" / "net").c_str(), &s) == 0 && inodes.count(s.st_ino))
            pids.push_back(pid);
    }
    return pids;
}

} // namespace

TEST(NetLabCleanup, NothingRemainsAndTheRootIsUnchanged)
{
    ZQ_NETLAB_REQUIRE();
    const std::string before = rootState();
    std::set<ino_t> inodes;
    // Held open until the end: a namespace freed gives its inode number back, and a test
    // beside this one may get it for a namespace of its own, with its own programs in it.
    std::vector<std::unique_ptr<Fd>> held;
    int serverPid = -1;
    {
        Network net;
        Node& router = net.addRouter("nat", NatKind::PortRestricted, RouterOptions{LinkOptions{10, true}, 60});
        Node& a = net.addHost("a", &router, LinkOptions{5, false});
        Node& b = net.addHost("b", nullptr, LinkOptions{0, true});
        net.addAddress(b);
        serverPid = a.spawn({"sleep", "30"}).getPid();
        EXPECT_EQ(rootState(), before) << "while the network stands";
        for (const std::string& name : net.getNamespaceNames())
        {
            struct stat s{};
            ASSERT_EQ(::stat(("/run/netns/" + name).c_str(), &s), 0) << name;
            inodes.insert(s.st_ino);
            held.push_back(std::make_unique<Fd>(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC)));
            ASSERT_GE(held.back()->get(), 0) << name;
        }
        EXPECT_EQ(namespacesWith(Network::prefix()).size(), 4u);
        // vde switches and wirefilters, the spawned program.
        EXPECT_GE(processesIn(inodes).size(), 7u);
        EXPECT_TRUE(std::filesystem::exists("/tmp/" + Network::prefix() + "vde"));
    }
    EXPECT_TRUE(namespacesWith(Network::prefix()).empty());
    EXPECT_TRUE(processesIn(inodes).empty());
    EXPECT_EQ(::kill(serverPid, 0), -1);
    EXPECT_FALSE(std::filesystem::exists("/tmp/" + Network::prefix() + "vde"));
    EXPECT_EQ(rootState(), before);
}

TEST(NetLabCleanup, NoRouteLeadsOut)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& router = net.addRouter("nat", NatKind::Symmetric);
    Node& lan = net.addHost("lan", &router);
    Node& open = net.addHost("open");
    // A socket in the root namespace, on every address it has.
    const int root = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(root, 0);
    Fd rootFd(root);
    sockaddr_in any = makeAddress("0.0.0.0", 0);
    ASSERT_EQ(::bind(root, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t length = sizeof any;
    ASSERT_EQ(::getsockname(root, reinterpret_cast<sockaddr*>(&any), &length), 0);
    const uint16_t port = ntohs(any.sin_port);
    const std::vector<std::string> addresses = rootAddresses();

    for (Node* n : {&lan, &open, &router})
    {
        Fd s(n->openUdp("0.0.0.0", 0));
        ASSERT_GE(s.get(), 0);
        for (const char* ten : {"10.0.0.1", "10.1.2.3", "10.255.255.254"})
        {
            EXPECT_FALSE(sendText(s, "out", makeAddress(ten, port))) << n->getName() << " to " << ten;
            EXPECT_EQ(errno, ENETUNREACH) << n->getName() << " to " << ten;
        }
        for (const std::string& a : addresses)
            sendText(s, "out", makeAddress(a, port));
        const RunResult routes = n->exec({"ip", "-4", "route", "show", "table", "all"}, 5s);
        EXPECT_EQ(routes.output.find("default"), std::string::npos) << routes.output;
    }
    EXPECT_FALSE(receiveText(root, nullptr, nullptr, 500)) << "a datagram reached the root namespace";
}

// The stale namespace is named after a child that runs until the namespace is ready: the
// tests beside this one sweep as their networks start, and a namespace named after a dead pid
// from the first moment was swept by them while it was made (before the leftover program was
// inside it). From the child's end on, any sweep, this one's or another test's, must end the
// program and remove the namespace and the folder.
TEST(NetLabCleanup, AStaleNamespaceIsSwept)
{
    ZQ_NETLAB_REQUIRE();
    // The pid the stale names carry: running while they are made, gone after.
    const int holder = ::fork();
    if (holder == 0)
    {
        ::sleep(30);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    const int alive = ::fork();
    if (alive == 0)
    {
        ::sleep(30);
        ::_exit(0);
    }
    ASSERT_GT(alive, 0);
    const std::string stale = "zqt" + std::to_string(holder) + "-x";
    const std::string live = "zqt" + std::to_string(alive) + "-x";
    const std::string staleDir = "/tmp/zqt" + std::to_string(holder) + "-vde";
    ASSERT_EQ(command("ip netns add " + stale + " && ip -n " + stale + " link add sa type veth peer name sb && ip netns add " +
                      live + " && echo made"),
              "made\n");
    std::filesystem::create_directories(staleDir + "/x-up");
    // A leftover program inside the stale namespace; it says when it is in.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const int inside = ::fork();
    if (inside == 0)
    {
        ::close(ready[0]);
        const int ns = ::open(("/run/netns/" + stale).c_str(), O_RDONLY);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
            ::_exit(1);
        const char in = 1;
        if (::write(ready[1], &in, 1) != 1)
            ::_exit(1);
        ::sleep(30);
        ::_exit(0);
    }
    ASSERT_GT(inside, 0);
    ::close(ready[1]);
    char in = 0;
    EXPECT_EQ(::read(ready[0], &in, 1), 1) << "the program did not enter the stale namespace";
    ::close(ready[0]);
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);

    {
        Network net; // sweeps as it starts
    }
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 200 && !reaped; ++i)
    {
        reaped = ::waitpid(inside, &status, WNOHANG) == inside;
        if (!reaped)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(reaped && WIFSIGNALED(status)) << "the program in the stale namespace was not ended";
    // Another test's sweep may be removing them at the same moment: they go within a while.
    auto gone = [](const std::string& path) {
        for (int i = 0; i < 200 && std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(10ms);
        return !std::filesystem::exists(path);
    };
    EXPECT_TRUE(gone("/run/netns/" + stale));
    EXPECT_TRUE(gone(staleDir));
    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + live)) << "a running test's namespace was swept";

    command("ip netns delete " + live);
    if (!reaped)
    {
        ::kill(inside, SIGKILL);
        ::waitpid(inside, nullptr, 0);
    }
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
}
