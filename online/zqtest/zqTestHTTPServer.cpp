/*
 * Serves files from memory over HTTP on the loopback address, with faults that can be set per path
 * to try out a client's error handling. One thread runs loop, which polls, reads and writes all
 * connections; handle waits for a complete request, and respond writes the reply into the client's
 * output buffer for loop to send. Each reply closes its connection, so a connection carries one
 * request. Files, faults, expected transactions, handlers and the request log are shared with the
 * calling threads under m_mutex, while the client list belongs to the server thread alone.
 */
#include "online/zqtest/zqTestHTTPServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqtest {

namespace {
// Bodies above this are refused rather than gathered without end.
constexpr uint64_t kMaxBody = uint64_t(64) << 20;

// A header's decimal number: digits only, in range (stoull threw on anything else, which
// ended the whole server).
bool decimal(const std::string& text, uint64_t* value)
{
    // 19 digits at most keep the sum below 2^64, since even nineteen nines fit, so the loop needs
    // no overflow check. *value is written only on success.
    if (text.empty() || text.size() > 19)
        return false;
    uint64_t v = 0;
    for (char ch : text)
    {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    *value = v;
    return true;
}
} // namespace

HTTPServer::~HTTPServer()
{
    stop();
}

bool HTTPServer::start(uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    // The accept loop takes connections until none is waiting, which needs a listener that doesn't
    // block.
    fcntl(m_listener, F_SETFL, O_NONBLOCK);
    m_port = ntohs(a.sin_port);
    // Must be reset before the thread starts, or a server started again after stop would leave
    // loop at once.
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void HTTPServer::stop()
{
    if (m_thread.joinable())
    {
        m_stop = true;
        // The thread is joined before the listener is closed, so loop can't poll a closed
        // descriptor. A second stop finds nothing to join or close, which lets the destructor call
        // it regardless.
        m_thread.join();
    }
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
}

std::string HTTPServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HTTPServer::putFile(const std::string& path, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[path] = std::move(bytes);
}

bool HTTPServer::hasFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.count(path) != 0;
}

std::vector<uint8_t> HTTPServer::getFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_files.find(path);
    // A missing file and an empty one both give an empty vector; hasFile tells them apart.
    return it == m_files.end() ? std::vector<uint8_t>() : it->second;
}

void HTTPServer::setFault(const std::string& path, HTTPFault fault, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fault stays for every later request to the path until it is replaced; HTTPFault::None
    // switches it off. The text is used by Redirect as the location and by PutAnswer as the reply
    // body.
    m_faults[path] = {fault, text};
}

void HTTPServer::expectTransaction(const std::string& path, uint64_t transactionID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // From now on a request for this path gets 403 unless its X-TransactionID header is exactly
    // this number in decimal. Paths taken by a handler are not checked.
    m_transactions[path] = transactionID;
}

std::vector<HTTPRequest> HTTPServer::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t HTTPServer::requestCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void HTTPServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void HTTPServer::loop()
{
    std::vector<Client> clients;
    while (!m_stop)
    {
        std::vector<pollfd> fds;
        fds.push_back({m_listener, POLLIN, 0});
        for (const Client& c : clients)
            fds.push_back({c.fd, short(POLLIN | (c.sent < c.out.size() ? POLLOUT : 0)), 0});
        // The 10 ms limit is also how soon an idle loop notices m_stop. Only the listener's result
        // is looked at; each client is simply tried with non-blocking calls, so fds and clients
        // need not match after accepts.
        poll(fds.data(), nfds_t(fds.size()), 10);
        if (fds[0].revents & POLLIN)
            for (;;)
            {
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd < 0)
                    break;
                fcntl(fd, F_SETFL, O_NONBLOCK);
                Client c;
                c.fd = fd;
                clients.push_back(c);
            }
        for (size_t i = 0; i < clients.size();)
        {
            Client& c = clients[i];
            bool drop = false;
            char buffer[65536];
            for (;;)
            {
                const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    c.in.append(buffer, size_t(n));
                else
                {
                    // Zero means the peer has closed, which drops the client even with a reply
                    // pending. EAGAIN only means that everything received so far has been read.
                    drop = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    break;
                }
            }
            // Runs only while no reply has been made for this client. It is called again on every
            // pass until the request is complete.
            if (!drop && !c.held && c.sent == c.out.size() && !c.closeAfter)
                drop = !handle(c);
            while (!drop && c.sent < c.out.size())
            {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE could end the test process.
                const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0)
                    c.sent += size_t(n);
                else
                {
                    drop = errno != EAGAIN && errno != EWOULDBLOCK;
                    break;
                }
            }
            // A held client is left open after its bytes are sent. It goes when the peer closes or
            // the server stops.
            if (!drop && c.closeAfter && c.sent == c.out.size() && !c.held)
                drop = true;
            if (drop)
            {
                close(c.fd);
                // erase moves the next client into slot i, so i advances only when nothing was
                // dropped; c no longer names this client after it.
                clients.erase(clients.begin() + long(i));
            }
            else
                ++i;
        }
    }
    for (Client& c : clients)
        close(c.fd);
}

// False when the client is to be dropped.
bool HTTPServer::handle(Client& c)
{
    const size_t end = c.in.find("\r\n\r\n");
    // The header may arrive in pieces, so the client is kept, but only until 64 KB have come
    // without a blank line.
    if (end == std::string::npos)
        return c.in.size() < 65536;
    HTTPRequest r;
    const std::string head = c.in.substr(0, end);
    size_t line = head.find("\r\n");
    const std::string first = head.substr(0, line);
    const size_t s1 = first.find(' ');
    // With no space at all, s1 + 1 wraps to 0 and this search fails too, so the test below catches
    // both cases.
    const size_t s2 = first.find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos)
        return false;
    r.method = first.substr(0, s1);
    r.path = first.substr(s1 + 1, s2 - s1 - 1);
    // The query (a signature, say) is not part of the file's path.
    r.path = r.path.substr(0, r.path.find('?'));
    // line is the position of the line break before the next header, hence the + 2. The loop ends
    // after the header that has no break behind it.
    while (line != std::string::npos)
    {
        const size_t next = head.find("\r\n", line + 2);
        const std::string h = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
        const size_t colon = h.find(':');
        if (colon != std::string::npos)
        {
            std::string name = h.substr(0, colon);
            // Names are stored in lower case because respond and the length check look them up
            // that way. A repeated header keeps its last value.
            for (char& ch : name)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            size_t v = colon + 1;
            while (v < h.size() && h[v] == ' ')
                ++v;
            r.headers[name] = h.substr(v);
        }
        line = next;
    }
    uint64_t length = 0;
    const auto announced = r.headers.find("content-length");
    // No Content-Length counts as a body of 0 bytes. A value with anything but digits, even a
    // trailing space, is answered with 400.
    const bool readable = announced == r.headers.end() || decimal(announced->second, &length);
    if (!readable || length > kMaxBody)
    {
        c.out = readable ? "HTTP/1.1 413 Payload Too Large\r\n" : "HTTP/1.1 400 Bad Request\r\n";
        c.out += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        c.sent = 0;
        // The reply goes out without waiting for the body, and such a request does not appear in
        // requests().
        c.closeAfter = true;
        c.in.clear();
        return true;
    }
    // c.in is left whole here, so the next call parses the header again from the start. The 4 is
    // the blank line's "\r\n\r\n".
    if (c.in.size() - end - 4 < length)
        return true; // the body is still coming
    const std::string body = c.in.substr(end + 4, size_t(length));
    r.bodySize = length;
    c.in.clear();
    respond(c, r, body);
    return true;
}

void HTTPServer::setHandler(const std::string& prefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handlers are tried in the order they were added and the first matching prefix wins, so a
    // longer prefix must be added before a shorter one that covers it.
    m_handlers.emplace_back(prefix, std::move(handler));
}

void HTTPServer::respond(Client& c, const HTTPRequest& r, const std::string& body)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Logged before anything is decided, so requests answered with an error or a fault are counted
    // as well.
    m_requests.push_back(r);
    c.closeAfter = true;
    c.sent = 0;
    for (const auto& [prefix, handler] : m_handlers)
        if (r.path.rfind(prefix, 0) == 0)
        {
            // A copy, because once the lock is released another setHandler may move the vector's
            // elements and leave prefix and handler dangling.
            const Handler call = handler;
            lock.unlock(); // a handler may call back into the server
            // Runs on the server thread, so other clients wait until it returns, and it must not
            // call stop, which would join the thread it is running on.
            const HTTPReply reply = call(r, body);
            c.out = "HTTP/1.1 " + std::to_string(reply.status) + (reply.status < 400 ? " OK" : " Error") +
                    "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " +
                    std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
            return;
        }
    // Builds a reply without a body. Each line in extra must bring its own line break, as the
    // blank line follows directly.
    auto status = [&](int code, const char* text, const std::string& extra = {}) {
        c.out = "HTTP/1.1 " + std::to_string(code) + " " + text + "\r\nContent-Length: 0\r\nConnection: close\r\n" +
                extra + "\r\n";
    };
    const auto fault = m_faults.find(r.path);
    const HTTPFault kind = fault == m_faults.end() ? HTTPFault::None : fault->second.first;
    const auto expected = m_transactions.find(r.path);
    // Checked before the faults, so a request with a wrong transaction gets 403 even on a path set
    // to fail in another way.
    if (expected != m_transactions.end())
    {
        const auto got = r.headers.find("x-transactionid");
        if (got == r.headers.end() || got->second != std::to_string(expected->second))
            return status(403, "Forbidden");
    }
    switch (kind)
    {
    case HTTPFault::NotFound:
        return status(404, "Not Found");
    case HTTPFault::ServerError:
        return status(500, "Internal Server Error");
    case HTTPFault::Redirect:
        return status(302, "Found", "Location: " + fault->second.second + "\r\n");
    // The remaining faults act further down: PutAnswer on a PUT, the others on a GET's bytes.
    default:
        break;
    }
    if (r.method == "PUT")
    {
        // The body is stored before the answer is chosen, so the file exists after a PutAnswer
        // fault too. Replacing a file also answers 201.
        m_files[r.path].assign(body.begin(), body.end());
        if (kind != HTTPFault::PutAnswer)
            return status(201, "Created");
        const std::string& text = fault->second.second;
        c.out = "HTTP/1.1 201 Created\r\nContent-Length: " + std::to_string(text.size()) +
                "\r\nConnection: close\r\n\r\n" + text;
        return;
    }
    if (r.method == "DELETE")
    {
        if (!m_files.erase(r.path))
            return status(404, "Not Found");
        return status(200, "OK");
    }
    if (r.method != "GET")
        return status(405, "Method Not Allowed");
    const auto file = m_files.find(r.path);
    if (file == m_files.end())
        return status(404, "Not Found");
    // A reference into m_files, valid because the lock is held until respond returns.
    const std::vector<uint8_t>& bytes = file->second;
    uint64_t from = 0;
    // to is the last byte included, not one past it. An empty file has no such byte and gets its
    // count of 0 separately.
    uint64_t to = bytes.empty() ? 0 : bytes.size() - 1;
    bool ranged = false;
    const auto range = r.headers.find("range");
    // On a 10-byte file "bytes=2-5" sends 4 bytes, "bytes=4-" runs to the end and "bytes=2-99"
    // stops at byte 9. "bytes=-5" has no start number and gets 400. Units other than bytes are
    // ignored and the whole file is sent.
    if (range != r.headers.end() && range->second.rfind("bytes=", 0) == 0)
    {
        const std::string bounds = range->second.substr(6);
        const size_t dash = bounds.find('-');
        uint64_t last = to;
        if (dash == std::string::npos || !decimal(bounds.substr(0, dash), &from) ||
            (dash + 1 < bounds.size() && !decimal(bounds.substr(dash + 1), &last)))
            return status(400, "Bad Request");
        to = std::min<uint64_t>(to, last);
        // An empty file ends here for every range that can be read, since from is at least 0.
        if (from >= bytes.size() || from > to)
            return status(416, "Range Not Satisfiable");
        ranged = true;
    }
    uint64_t count = bytes.empty() ? 0 : to - from + 1;
    // The faults that change the bytes: a whole reply that is not the file.
    std::vector<uint8_t> changed;
    const std::vector<uint8_t>* payload = &bytes;
    // These three announce the length of the changed bytes, so the reply looks complete and only a
    // check of size or content can notice. Damaged flips the middle byte, ShortLength drops the
    // last 16 (20 bytes become 4, 16 or fewer become none) and LongBody adds 16.
    if (kind == HTTPFault::Damaged || kind == HTTPFault::ShortLength || kind == HTTPFault::LongBody)
    {
        changed.assign(bytes.begin() + long(from), bytes.begin() + long(from + count));
        if (kind == HTTPFault::Damaged && !changed.empty())
            changed[changed.size() / 2] ^= 0xFF;
        else if (kind == HTTPFault::ShortLength)
            changed.resize(changed.size() > 16 ? changed.size() - 16 : 0);
        else if (kind == HTTPFault::LongBody)
            changed.insert(changed.end(), 16, uint8_t(0x5A));
        payload = &changed;
        // changed already begins at the requested start, so the offset used for the copy below
        // goes back to 0.
        from = 0;
        count = changed.size();
    }
    std::string out = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    out += "Content-Length: " + std::to_string(count) + "\r\nConnection: close\r\n";
    if (ranged)
        out += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
               std::to_string(bytes.size()) + "\r\n";
    out += "\r\n";
    // From here the header's length and the bytes sent may differ. ShortBody sends half and
    // closes; Stall sends at most 1024 bytes and keeps the connection open. For 5000 bytes,
    // ShortBody sends 2500 and Stall 1024, both after announcing 5000.
    uint64_t sent = count;
    if (kind == HTTPFault::ShortBody)
        sent = count / 2;
    else if (kind == HTTPFault::Stall)
    {
        sent = count < 1024 ? count / 2 : 1024;
        c.held = true;
    }
    out.append(reinterpret_cast<const char*>(payload->data() + from), size_t(sent));
    // loop starts sending this in the same pass, right after handle returns.
    c.out = std::move(out);
    c.sent = 0;
}

} // namespace zqtest
