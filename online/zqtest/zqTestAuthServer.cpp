#include "online/zqtest/zqTestAuthServer.h"

#include <algorithm>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "online/zqCore/zqCrypto/zqTomcrypt.h"

namespace zqtest {
using namespace authwire;

namespace {
constexpr uint32_t kSuccess = 700;

void randomBytes(void* out, size_t n)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n)
    {
        const ssize_t got = getrandom(p, n, 0);
        if (got <= 0)
            continue;
        p += got;
        n -= size_t(got);
    }
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Wipes a decrypted block or a key on every way out of its scope.
struct Wipe
{
    void* p;
    size_t n;
    ~Wipe() { zeromem(p, n); }
};
} // namespace

AuthServer::AuthServer(const zqSettings& settings) : m_settings(settings)
{
    randomBytes(m_serverKey, sizeof m_serverKey);
}

AuthServer::~AuthServer()
{
    stop();
    zeromem(m_serverKey, sizeof m_serverKey);
    zeromem(m_lastKey, sizeof m_lastKey);
    for (auto& a : m_accounts)
        zeromem(a.second.key, sizeof a.second.key);
}

bool AuthServer::start(const char* host, uint16_t port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return false;
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, host, &a.sin_addr) != 1 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0)
    {
        const int error = errno; // the caller says why
        ::close(m_listen);
        m_listen = -1;
        errno = error;
        return false;
    }
    socklen_t length = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void AuthServer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void AuthServer::serve()
{
    struct Client
    {
        int fd;
        std::vector<uint8_t> in;
    };
    std::vector<Client> clients;
    while (!m_stop)
    {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN)
        {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        for (size_t i = 1; i < fds.size(); ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client& c = clients[i - 1];
            uint8_t chunk[4096];
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n <= 0)
            {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.in.insert(c.in.end(), chunk, chunk + n);
            // Frames: 4-byte size, then that many bytes; size 0 is a keep-alive.
            while (c.in.size() >= 4)
            {
                const uint32_t size = get32(c.in.data());
                if (size > 65535)
                {
                    ::close(c.fd);
                    c.fd = -1;
                    break;
                }
                if (c.in.size() < 4 + size_t(size))
                    break;
                if (size >= 2 && c.in[4] == 0)
                {
                    uint8_t type = 0;
                    const std::vector<uint8_t> message = handle(c.in.data() + 5, size - 1, &type);
                    const std::vector<uint8_t> frame = plainFrame(type, message);
                    ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
                }
                c.in.erase(c.in.begin(), c.in.begin() + 4 + size);
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

std::vector<uint8_t> AuthServer::reply(uint32_t error) const
{
    BitWriter w;
    if (m_fault == Fault::EmptyReply)
        return w.bytes();
    w.putTypedUInt32(m_fault == Fault::Error200 ? 200 : error);
    return w.bytes();
}

std::vector<uint8_t> AuthServer::handle(const uint8_t* request, size_t size, uint8_t* replyType)
{
    *replyType = size ? uint8_t(request[0] + 1) : 1;
    if (size < 2)
        return reply(kAuthBadRequest);
    const uint8_t type = request[0];
    BitReader r(request + 1, size - 1);
    uint64_t header = 0, id = 0;
    uint32_t seed = 0, titleId = 0;
    if (!r.get(1, &header) || header != 1 || !r.getTypedUInt32(&seed) || !r.getTypedUInt32(&titleId))
        return reply(kAuthBadRequest);
    if (type != 16 && !r.get(64, &id))
        return reply(kAuthBadRequest);

    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_accounts.find(id);
    switch (type)
    {
    case 0: {
        uint8_t cipher[96], plain[96];
        const Wipe wipePlain{plain, sizeof plain};
        if (!r.getBytes(cipher, 96) || !decrypt3Des(m_settings.requestKey, seed, cipher, plain, 96) ||
            get32(plain) != m_settings.ticketMagic || plain[4 + 63] != 0)
            return reply(kAuthBadRequest);
        Account account;
        const Wipe wipeKey{account.key, sizeof account.key};
        account.name = reinterpret_cast<const char*>(plain + 4);
        std::memcpy(account.key, plain + 68, kKeySize);
        const uint64_t newId = userId(account.name);
        if (m_accounts.count(newId))
            return reply(kAuthNameTaken);
        m_accounts[newId] = account;
        return reply(kSuccess);
    }
    case 2: {
        uint8_t cipher[32], plain[32];
        const Wipe wipePlain{plain, sizeof plain};
        if (found == m_accounts.end())
            return reply(kAuthNoSuchAccount);
        if (!r.getBytes(cipher, 32) || !decrypt3Des(found->second.key, seed, cipher, plain, 32) ||
            get32(plain) != m_settings.ticketMagic)
            return reply(kAuthBadRequest);
        std::memcpy(found->second.key, plain + 4, kKeySize);
        return reply(kSuccess);
    }
    case 6: {
        uint8_t cipher[8], plain[8];
        if (found == m_accounts.end())
            return reply(kAuthNoSuchAccount);
        if (!r.getBytes(cipher, 8) || !decrypt3Des(found->second.key, seed, cipher, plain, 8) ||
            get32(plain) != m_settings.ticketMagic)
            return reply(kAuthBadRequest);
        zeromem(found->second.key, kKeySize);
        m_accounts.erase(found);
        return reply(kSuccess);
    }
    case 10:
    case 14: {
        if (found == m_accounts.end())
            return reply(kAuthNoSuchAccount);
        if (type == 10 && m_fault == Fault::AnonymousForLogin)
        {
            *replyType = 17;
            return loginReply(16, 0, nullptr, titleId);
        }
        if (type == 14)
        {
            uint64_t data = 0;
            if (!r.get(64, &data))
                return reply(kAuthBadRequest);
        }
        return loginReply(type, id, &found->second, titleId);
    }
    case 16:
        return loginReply(type, 0, nullptr, titleId);
    default:
        return reply(kAuthBadRequest);
    }
}

std::vector<uint8_t> AuthServer::loginReply(uint8_t type, uint64_t id, const Account* account, uint32_t titleId)
{
    if (m_fault == Fault::Error200 || m_fault == Fault::EmptyReply)
        return reply(kSuccess);
    Ticket t;
    t.magic = m_fault == Fault::BadAnonymousMagic ? ~m_settings.ticketMagic : m_settings.ticketMagic;
    t.type = type;
    randomBytes(&t.value1, sizeof t.value1);
    t.value2 = titleId;
    t.value64a = id;
    t.userName = account ? account->name : "";
    randomBytes(t.lobbyKey, kKeySize);
    std::memcpy(m_lastKey, t.lobbyKey, kKeySize);
    ++m_logins;
    uint8_t ticket[kTicketSize], lobbyTicket[kTicketSize], sealed[kTicketSize];
    encodeTicket(t, ticket);
    zeromem(t.lobbyKey, kKeySize);
    // The lobby ticket: the same ticket under the server's own key (seed 0).
    encrypt3Des(m_serverKey, 0, ticket, lobbyTicket, kTicketSize);
    uint32_t seed = m_replySeed;
    if (!seed)
        randomBytes(&seed, sizeof seed);

    BitWriter w;
    w.putTypedUInt32(kSuccess);
    w.putTypedUInt32(seed);
    if (type == 10)
    {
        encrypt3Des(account->key, seed, ticket, sealed, kTicketSize);
        w.putBytes(sealed, kTicketSize);
        if (m_fault != Fault::CutAfterTicket)
            w.putBytes(lobbyTicket, kTicketSize);
    }
    else if (type == 14)
    {
        encrypt3Des(account->key, seed, lobbyTicket, sealed, kTicketSize);
        w.putBytes(sealed, kTicketSize);
    }
    else
    {
        w.putBytes(ticket, kTicketSize);
        w.putBytes(lobbyTicket, kTicketSize);
    }
    zeromem(ticket, sizeof ticket);
    zeromem(sealed, sizeof sealed);
    return w.bytes();
}

std::vector<std::string> AuthServer::accountNames() const
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& a : m_accounts)
            names.push_back(a.second.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

size_t AuthServer::accountCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.size();
}

bool AuthServer::findAccount(uint64_t id, Account* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_accounts.find(id);
    if (found == m_accounts.end())
        return false;
    *out = found->second;
    return true;
}

bool AuthServer::openLobbyTicket(const uint8_t* lobbyTicket, Ticket* out) const
{
    uint8_t ticket[kTicketSize];
    const bool ok = decrypt3Des(m_serverKey, 0, lobbyTicket, ticket, kTicketSize) && decodeTicket(ticket, out) &&
                    out->magic == m_settings.ticketMagic;
    zeromem(ticket, sizeof ticket);
    return ok;
}

void AuthServer::lastSessionKey(uint8_t* key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(key, m_lastKey, kKeySize);
}

} // namespace zqtest
