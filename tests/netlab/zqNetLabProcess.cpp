// Code, programs and sockets inside a namespace: a forked child enters it with setns before
// it runs anything; a socket is made on a short-lived thread that entered it (a socket stays
// in the namespace it was made in, so the test's own thread can use it).
#include "tests/netlab/zqNetLab.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zqnetlab {

namespace {

using Clock = std::chrono::steady_clock;

// Cuts off fractions of a millisecond, so 2.7 ms left gives 2 and 0.9 ms gives 0. A deadline that
// has passed also gives 0, never a negative number, which poll would take as "wait for ever".
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for pid for at most ms; true when it was reaped (status filled in).
bool reapWithin(int pid, int* status, int ms)
{
    // Polls once a millisecond, with one more check than sleeps: ms = 2 makes three checks and two
    // sleeps, and ms = 0 still makes one check, so a child that has already ended is noticed even
    // at the deadline.
    for (int i = 0; i <= ms; ++i)
    {
        const int r = ::waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (i < ms)
            ::usleep(1000);
    }
    return false;
}

// exit(3) gives 3; a child ended by SIGKILL has no exit status and gives -1.
int exitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks a child that dies with this process, leads a process group of its own, enters the
// namespace behind nsfd and has the write end of out as its stdout and stderr (and the read
// end of in, when given, as its stdin; /dev/null otherwise). In the child, body runs and its
// value is the exit code.
int forkInto(int nsfd, int out[2], int in[2], const std::function<int()>& body)
{
    // Taken before the fork so the child can compare it with getppid(). If the parent died before
    // prctl took effect, no death signal would come, and the child leaves by itself with 125.
    const int parent = static_cast<int>(::getpid());
    // Linux ties the parent-death signal to the thread that forked, so the child is also killed
    // when that thread ends, even while the process lives on.
    const int pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(125);
    ::setpgid(0, 0);
    // Done before the dup2 calls, so this failure is printed on the stderr inherited from the
    // test, not into the captured output; the caller sees exit code 126.
    if (::setns(nsfd, CLONE_NEWNET) != 0)
    {
        std::fprintf(stderr, "setns: %s\n", std::strerror(errno));
        ::_exit(126);
    }
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (in)
        ::dup2(in[0], 0);
    else
    {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
    }
    ::close(out[0]);
    ::close(out[1]);
    // Matters for a body that runs without exec: if the child kept its own copy of the write end,
    // reading stdin to its end would never finish.
    if (in)
    {
        ::close(in[0]);
        ::close(in[1]);
    }
    const int code = body();
    // _exit does not flush stdio, so text the body printed but left buffered would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(code);
}

[[noreturn]] void execArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the list by this null pointer. The other entries point into argv's
    // strings, which must outlive the call.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp failed. stderr is already the pipe, so the message lands in the
    // captured output, followed by exit code 127 as in a shell.
    std::fprintf(stderr, "%s: %s\n", argv[0].c_str(), std::strerror(errno));
    ::_exit(127);
}

// Runs body in a child in the namespace, feeding input and collecting output until it ends
// or the limit passes.
RunResult runChild(int nsfd, const std::function<int()>& body, std::chrono::milliseconds limit,
                   const std::string& input)
{
    RunResult result;
    int out[2];
    // -1 marks an end that is not open; the loop and the cleanup below test in[1] for it.
    int in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    const bool feeding = !input.empty();
    if (feeding && ::pipe2(in, O_CLOEXEC) != 0)
    {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    // Text still buffered here would be copied into the child, whose own flush would then write it
    // into the captured output.
    std::fflush(nullptr);
    const int pid = forkInto(nsfd, out, feeding ? in : nullptr, body);
    ::close(out[1]);
    // The parent gives up the child's ends of both pipes. Were out[1] still open here, read would
    // never return 0 and each run would last until its limit.
    if (feeding)
        ::close(in[0]);
    if (pid < 0)
    {
        ::close(out[0]);
        if (feeding)
            ::close(in[1]);
        return result;
    }
    result.started = true;
    // A blocking write of a large input could hang: the child may itself be stuck writing output
    // that nobody reads meanwhile. Non-blocking, the loop feeds and drains in turn.
    if (feeding)
        ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t fed = 0;
    const Clock::time_point deadline = Clock::now() + limit;
    bool open = true;
    while (open && msLeft(deadline) > 0)
    {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        const bool writing = feeding && in[1] >= 0;
        const int r = ::poll(fds, writing ? 2 : 1, msLeft(deadline));
        if (r < 0 && errno != EINTR)
            break;
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)))
        {
            const ssize_t n = ::write(in[1], input.data() + fed, input.size() - fed);
            if (n > 0)
                fed += static_cast<size_t>(n);
            // Closing the write end is what gives the child end of file on stdin. A failed write
            // ends the feeding too, and the rest of the input is dropped.
            if (n < 0 || fed == input.size())
            {
                ::close(in[1]);
                in[1] = -1;
            }
        }
        // A hang-up can arrive with data still in the pipe, so reading goes on until read returns
        // 0.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                open = false;
        }
    }
    if (in[1] >= 0)
        ::close(in[1]);
    ::close(out[0]);
    // The output can close before the child ends, so it gets the remaining time to exit. If the
    // loop used up the limit, msLeft is 0 and a single check decides whether it counts as timed
    // out.
    int status = 0;
    if (reapWithin(pid, &status, msLeft(deadline)))
        result.exitCode = exitCodeOf(status);
    else
    {
        // The negative pid reaches the child's whole process group, including programs it started;
        // the plain pid covers a child that has not yet run setpgid. exitCode stays -1.
        result.timedOut = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return result;
}

} // namespace

// --- Node ---

int Node::openNamespace() const
{
    const std::string path = "/run/netns/" + m_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("netlab: cannot open namespace " + path + ": " + std::strerror(errno));
    return fd;
}

int Node::openSocket(int type, int protocol) const
{
    // Opened directly rather than through openNamespace(), which throws; this method reports
    // failure by -1 and errno.
    const int ns = ::open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0)
        return -1;
    int fd = -1;
    int error = 0;
    // setns changes only the calling thread, so the caller's thread stays in its own namespace.
    // The captured locals are read only after join().
    std::thread maker([&] {
        if (::setns(ns, CLONE_NEWNET) != 0)
        {
            error = errno;
            return;
        }
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
        // errno is per thread, so it is carried out in a variable and set again on the caller's
        // thread below.
        error = errno;
    });
    maker.join();
    ::close(ns);
    if (fd < 0)
        errno = error;
    return fd;
}

int Node::openUdp(const std::string& address, uint16_t port, int timeoutMs) const
{
    const int fd = openSocket(SOCK_DGRAM);
    if (fd < 0)
        return -1;
    const sockaddr_in a = makeAddress(address, port);
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. A value
    // of 0 means no time-out at all, so receives block.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int size = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    {
        // Saved because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

RunResult Node::run(const std::function<int()>& fn, std::chrono::milliseconds limit) const
{
    const int ns = openNamespace();
    RunResult r = runChild(ns, fn, limit, {});
    ::close(ns);
    return r;
}

RunResult Node::exec(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     const std::string& input) const
{
    if (argv.empty())
        throw std::invalid_argument("netlab: exec in " + m_name + " without a program");
    const int ns = openNamespace();
    RunResult r = runChild(ns, [&argv]() -> int { execArgv(argv); }, limit, input);
    ::close(ns);
    return r;
}

// A program that cannot be executed does not throw here: the Process is returned, its output holds
// the execvp message and its exit code is 127.
Process& Node::spawn(const std::vector<std::string>& argv) const
{
    if (argv.empty())
        throw std::invalid_argument("netlab: spawn in " + m_name + " without a program");
    const int ns = openNamespace();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
    {
        ::close(ns);
        throw std::runtime_error("netlab: pipe for " + argv[0] + " in " + m_name + ": " + std::strerror(errno));
    }
    std::fflush(nullptr);
    const int pid = forkInto(ns, out, nullptr, [&argv]() -> int { execArgv(argv); });
    ::close(ns);
    ::close(out[1]);
    if (pid < 0)
    {
        ::close(out[0]);
        throw std::runtime_error("netlab: fork for " + argv[0] + " in " + m_name + ": " + std::strerror(errno));
    }
    std::unique_ptr<Process> p(new Process());
    p->m_pid = pid;
    p->m_out = out[0];
    // The vector holds pointers, so the returned reference stays valid when later spawns make it
    // grow.
    m_network.m_processes.push_back(std::move(p));
    return *m_network.m_processes.back();
}

// --- Process ---

Process::~Process()
{
    stop(std::chrono::milliseconds(2000));
}

// Does at most one wait and one read of up to 4096 bytes. At end of file it closes the pipe and
// sets m_out to -1, which the callers take as "no more output".
void Process::readSome(int waitMs)
{
    if (m_out < 0)
        return;
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n > 0)
        m_output.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
    {
        ::close(m_out);
        m_out = -1;
    }
}

bool Process::isRunning()
{
    if (m_pid < 0 || m_reaped)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
    {
        // Once reaped, the pid may be given to another process, so stop() must not signal it any
        // more; it returns the status kept here.
        m_reaped = true;
        m_status = exitCodeOf(status);
        return false;
    }
    return true;
}

// Lines passed over are consumed, wanted or not, and later calls start after them. With output
// "a\nready 53\n" and prefix "ready", m_scanned goes to 2, then to 11, and "ready 53" is returned.
// A line without its newline yet stays unconsumed until the rest arrives.
std::string Process::waitForLine(const std::string& prefix, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;)
    {
        size_t end;
        while ((end = m_output.find('\n', m_scanned)) != std::string::npos)
        {
            const std::string line = m_output.substr(m_scanned, end - m_scanned);
            m_scanned = end + 1;
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        }
        // Checked after the scan, so output already read is searched even with a limit of 0.
        if (m_out < 0 || msLeft(deadline) == 0)
            return {};
        readSome(msLeft(deadline));
    }
}

int Process::stop(std::chrono::milliseconds limit)
{
    // Skipped for a process already reaped, so a repeated call, such as the destructor's, sends no
    // signals and returns the same code.
    if (m_pid >= 0 && !m_reaped)
    {
        ::kill(-m_pid, SIGTERM);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!reapWithin(m_pid, &status, static_cast<int>(limit.count())))
        {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_reaped = true;
        m_status = exitCodeOf(status);
    }
    while (m_out >= 0)
        readSome(0);
    return m_status;
}

// --- addresses and datagrams ---

sockaddr_in makeAddress(const std::string& address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // inet_pton takes numeric addresses only; a host name or an empty string throws.
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
        throw std::invalid_argument("netlab: not a dotted IPv4 address: \"" + address + "\"");
    return a;
}

std::string toString(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool sendText(int fd, const std::string& text, const sockaddr_in& to)
{
    const ssize_t n = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // An error gives -1, which never equals a size; an empty text counts as sent when sendto
    // returns 0.
    return n == static_cast<ssize_t>(text.size());
}

bool receiveText(int fd, std::string* text, sockaddr_in* from, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    // A datagram longer than 2048 bytes is cut to that length and the rest is lost.
    char buffer[2048];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // Linux can report a socket readable and then drop the datagram, for example on a bad
    // checksum. MSG_DONTWAIT makes that return false instead of blocking past timeoutMs.
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0)
        return false;
    // Either pointer may be null when the caller does not need that part. An empty datagram gives
    // an empty text and still returns true.
    if (text)
        text->assign(buffer, static_cast<size_t>(n));
    if (from)
        *from = sender;
    return true;
}

} // namespace zqnetlab
