// zqcli: the online SDK's client from the command line, against zqserver or a real server.
//
//   zqcli --help                     every command, to standard output
//   zqcli [--auth HOST:PORT] [--lobby HOST:PORT] create NAME
//   zqcli [...] login NAME
//   zqcli [...] keyarchive get NAME KEY
//   zqcli [...] keyarchive put NAME KEY VALUE
//   zqcli [...] storage put NAME FILE TEXT | storage get NAME FILE
//   zqcli [...] stats write NAME BOARD RATING | stats top NAME BOARD
//   zqcli [...] content list NAME CATEGORY | content get NAME FILE-ID | content put NAME SLOT TEXT |
//               content put-file NAME SLOT FILE | content delete NAME SLOT
//   zqcli [...] mail send NAME TO-NAME TEXT | mail list NAME
//   zqcli [...] bandwidth NAME TYPE
//
// The password is the first line of standard input, never an argument (arguments are seen
// by every user of the machine); from a terminal it is asked for and not echoed. The key archive entries are the user's own (entity = the
// user ID). Defaults: auth 127.0.0.1:3074, lobby 127.0.0.1:3075 (zqserver's defaults).
// Exit status: 0 done; 1 the server, the connection or the task failed (a line on standard
// error says which, and where); 2 a bad command line or no password.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"
#include "online/zqLobby/zqLSGServices/zqBandwidthTestClient.h"
#include "online/zqLobby/zqMessaging/zqMessaging.h"
#include "online/zqLobby/zqStats/zqStats.h"
#include "online/zqLobby/zqStorage/zqStorage.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
constexpr uint32_t kTitle = 5310;
// The authentication server's answers to a login of an unknown name and to a create of a
// name that is held.
constexpr uint32_t kAuthNoSuchAccount = 701;
constexpr uint32_t kAuthNameTaken = 702;

// SDK warnings and errors to standard error.
class StderrOutput : public zqLogOutput
{
public:
    void output(int32_t level, const char* channel, const char*, const char*, int32_t, const char* message) override
    {
        if (level >= ZQ_LOG_LEVEL_WARNING)
            std::fprintf(stderr, "zqcli: %s: %s%s", channel ? channel : "", message ? message : "",
                         message && *message && message[std::strlen(message) - 1] == '\n' ? "" : "\n");
    }
};

// The commands with what follows them; a service command's arguments follow NAME.
struct CommandForm
{
    const char* command;
    const char* sub; // "" for a command without one
    int arguments;   // after the command (and sub), NAME included
    const char* synopsis;
};
constexpr CommandForm kForms[] = {
    {"create", "", 1, "create NAME"},
    {"login", "", 1, "login NAME"},
    {"keyarchive", "get", 2, "keyarchive get NAME KEY"},
    {"keyarchive", "put", 3, "keyarchive put NAME KEY VALUE"},
    {"storage", "put", 3, "storage put NAME FILE TEXT"},
    {"storage", "get", 2, "storage get NAME FILE"},
    {"stats", "write", 3, "stats write NAME BOARD RATING"},
    {"stats", "top", 2, "stats top NAME BOARD"},
    {"content", "list", 2, "content list NAME CATEGORY"},
    {"content", "get", 2, "content get NAME FILE-ID"},
    {"content", "put", 3, "content put NAME SLOT TEXT"},
    {"content", "put-file", 3, "content put-file NAME SLOT FILE"},
    {"content", "delete", 2, "content delete NAME SLOT"},
    {"mail", "send", 3, "mail send NAME TO-NAME TEXT"},
    {"mail", "list", 1, "mail list NAME"},
    {"bandwidth", "", 2, "bandwidth NAME TYPE"},
};
constexpr const char* kOptions = "[--auth HOST:PORT] [--lobby HOST:PORT]";

// The whole usage: every form, the password and the defaults.
void help(FILE* to)
{
    std::fprintf(to, "usage: zqcli %s COMMAND\ncommands:\n", kOptions);
    for (const CommandForm& f : kForms)
        std::fprintf(to, "  %s\n", f.synopsis);
    std::fprintf(to, "the password is read from the first line of standard input (asked for, not echoed, at a "
                     "terminal);\n--auth defaults to 127.0.0.1:3074 and --lobby to 127.0.0.1:3075, zqserver's "
                     "defaults\n");
}

// A mistake: its line, then the usage of the form it was made in (of every form of its
// command when the form is not known), or a pointer to --help when there is no command to
// name. Returns the exit status 2.
int mistake(const std::string& line, const std::string& command = "", const CommandForm* form = nullptr)
{
    std::fprintf(stderr, "zqcli: %s\n", line.c_str());
    bool any = false;
    for (const CommandForm& f : kForms)
        if (form ? form == &f : command == f.command)
            std::fprintf(stderr, "%s zqcli %s %s\n", any ? "      " : "usage:", kOptions, f.synopsis), any = true;
    if (!any)
        std::fprintf(stderr, "usage: zqcli %s COMMAND ('zqcli --help' lists the commands)\n", kOptions);
    return 2;
}

bool parseNumber(const char* text, long long min, long long max, long long* out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || errno || v < min || v > max)
        return false;
    *out = v;
    return true;
}

template <typename Done> bool waitFor(Done done, void (*pump)(void*), void* context)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pump(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

constexpr size_t kPasswordSize = 1024;
termios gTerminal;
volatile std::sig_atomic_t gEchoOff = 0;

void restoreEcho(int signal)
{
    if (gEchoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gTerminal);
    _exit(128 + signal);
}

enum class PasswordRead
{
    Ok,
    Missing,
    TooLong,
};

// The first line of standard input, read a byte at a time straight into the caller's buffer
// so that no stream buffer keeps a copy and nothing past the line is taken. From a terminal
// the typing is not echoed (the terminal is put back on every way out).
PasswordRead readPassword(char* out, size_t size)
{
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gTerminal) == 0;
    struct sigaction restore = {}, previous[3];
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    if (terminal)
    {
        restore.sa_handler = restoreEcho;
        for (int i = 0; i < 3; ++i)
            sigaction(signals[i], &restore, &previous[i]);
        termios quiet = gTerminal;
        quiet.c_lflag &= tcflag_t(~(ECHO | ECHONL));
        gEchoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fprintf(stderr, "password: ");
        std::fflush(stderr);
    }
    size_t n = 0;
    bool any = false, tooLong = false;
    for (;;)
    {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        if (n + 1 < size)
            out[n++] = c;
        else
            tooLong = true;
        c = 0;
    }
    if (n && out[n - 1] == '\r')
        --n;
    out[n] = 0;
    if (terminal)
    {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gTerminal);
        gEchoOff = 0;
        for (int i = 0; i < 3; ++i)
            sigaction(signals[i], &previous[i], nullptr);
        std::fprintf(stderr, "\n");
    }
    if (tooLong)
    {
        zeromem(out, size);
        return PasswordRead::TooLong;
    }
    return any ? PasswordRead::Ok : PasswordRead::Missing;
}

// One request at the authentication server; returns its error code (or 109 on a time-out).
uint32_t runAuth(zqAuthService& auth)
{
    waitFor([&] { return auth.getStatus() == 0; }, [](void* a) { static_cast<zqAuthService*>(a)->pump(); }, &auth);
    return auth.getStatus() == 0 ? auth.getErrorCode() : ZQ_AUTH_CONNECTION_LOST;
}

int keyArchive(const zqAddr& lobbyAddr, const char* lobbyText, const uint8_t* authInfo, uint64_t userId, bool put,
               uint16_t key, int64_t value)
{
    zqLobbyService* lobby = zqMemory::create<zqLobbyService>();
    int status = 1;
    auto pump = [](void* l) { static_cast<zqLobbyService*>(l)->pump(); };
    if (!lobby->connect(lobbyAddr, authInfo, true))
        std::fprintf(stderr, "zqcli: lobby at %s: the connect was refused\n", lobbyText);
    else if (!waitFor([&] { return lobby->getStatus() != ZQ_LOBBY_CONNECTING; }, pump, lobby))
        std::fprintf(stderr, "zqcli: lobby at %s: no session within 10 s\n", lobbyText);
    else if (lobby->getStatus() != ZQ_LOBBY_CONNECTED || !lobby->getKeyArchive())
        std::fprintf(stderr, "zqcli: lobby at %s: the connection failed\n", lobbyText);
    else
    {
        zqKeyArchive* archive = lobby->getKeyArchive();
        zqReference<zqRemoteTask> task;
        zqKeyValuePair pair(key, value);
        if (put)
            archive->write(task, userId, false, &pair, 1);
        else
            archive->read(task, userId, false, false, &pair, 1);
        if (!task)
            std::fprintf(stderr, "zqcli: keyarchive at %s: the request could not be sent\n", lobbyText);
        else if (!waitFor([&] { return task->getStatus() != ZQ_PENDING; }, pump, lobby))
            std::fprintf(stderr, "zqcli: keyarchive at %s: no reply within 10 s\n", lobbyText);
        else if (task->getStatus() != ZQ_DONE)
            std::fprintf(stderr, "zqcli: keyarchive at %s: the task failed (status %d, error %u)\n", lobbyText,
                         int(task->getStatus()), unsigned(task->getErrorCode()));
        else
        {
            if (put)
                std::printf("stored %u = %lld\n", unsigned(key), static_cast<long long>(value));
            else
                std::printf("%u = %lld\n", unsigned(key), static_cast<long long>(pair.m_value));
            status = 0;
        }
    }
    lobby->disconnect();
    zqMemory::destroy(lobby);
    return status;
}
// One service request on a fresh lobby session: start sends it (false: could not), done is
// polled while the lobby (and the content service) are pumped, report prints the outcome.
struct ServiceRun
{
    const char* what;
    std::function<bool(zqLobbyService&)> start;
    std::function<bool(zqLobbyService&)> done;
    std::function<bool(zqLobbyService&)> report;
};

int runService(const zqAddr& lobbyAddr, const char* lobbyText, const uint8_t* authInfo, const ServiceRun& run)
{
    zqLobbyService* lobby = zqMemory::create<zqLobbyService>();
    int status = 1;
    auto pump = [](void* l) {
        zqLobbyService* s = static_cast<zqLobbyService*>(l);
        s->pump();
        if (s->getStatus() == ZQ_LOBBY_CONNECTED && s->getContentStreaming())
            s->getContentStreaming()->pump();
    };
    if (!lobby->connect(lobbyAddr, authInfo, true))
        std::fprintf(stderr, "zqcli: lobby at %s: the connect was refused\n", lobbyText);
    else if (!waitFor([&] { return lobby->getStatus() != ZQ_LOBBY_CONNECTING; }, pump, lobby))
        std::fprintf(stderr, "zqcli: lobby at %s: no session within 10 s\n", lobbyText);
    else if (lobby->getStatus() != ZQ_LOBBY_CONNECTED)
        std::fprintf(stderr, "zqcli: lobby at %s: the connection failed\n", lobbyText);
    else if (!run.start(*lobby))
        std::fprintf(stderr, "zqcli: %s at %s: the request could not be sent\n", run.what, lobbyText);
    else if (!waitFor([&] { return run.done(*lobby); }, pump, lobby))
        std::fprintf(stderr, "zqcli: %s at %s: no reply within 10 s\n", run.what, lobbyText);
    else if (!run.report(*lobby))
        std::fprintf(stderr, "zqcli: %s at %s: the request failed\n", run.what, lobbyText);
    else
        status = 0;
    lobby->disconnect();
    zqMemory::destroy(lobby);
    return status;
}

bool ended(const zqReference<zqRemoteTask>& task)
{
    return task && task->getStatus() != ZQ_PENDING;
}

bool succeeded(const zqReference<zqRemoteTask>& task, const char* what)
{
    if (task && task->getStatus() == ZQ_DONE)
        return true;
    if (task)
        std::fprintf(stderr, "zqcli: %s: status %d, error %u\n", what, int(task->getStatus()),
                     unsigned(task->getErrorCode()));
    return false;
}

// The service commands: argument checks (2 and a line when wrong), then the request.
int serviceCommand(const std::string& command, const std::string& sub, char** args, int count, const zqAddr& lobbyAddr,
                   const char* lobbyText, const uint8_t* authInfo, uint64_t userID)
{
    zqReference<zqRemoteTask> task;
    long long a = 0, b = 0;
    std::vector<uint8_t> bytes(1 << 20);
    std::string uploadName;
    zqFileMetaData meta[16];
    zqStatsInfo rows[10];
    zqMailHeader headers[50];
    zqFileID fileID;
    zqFileData file(bytes.data(), uint32_t(bytes.size()));
    zqBandwidthTestClient* bandwidth = nullptr;
    const std::string what = command + (sub.empty() ? "" : " " + sub);
    ServiceRun run{what.c_str(), nullptr, [&](zqLobbyService&) { return ended(task); },
                   [&](zqLobbyService&) {
                       if (!succeeded(task, what.c_str()))
                           return false;
                       std::printf("%s: done\n", what.c_str());
                       return true;
                   }};
    auto number = [&](const char* text, long long min, long long max, long long* out, const char* name) {
        if (parseNumber(text, min, max, out))
            return true;
        std::fprintf(stderr, "zqcli: %s '%s' is not a number from %lld to %lld\n", name, text, min, max);
        return false;
    };
    if (command == "storage" && sub == "put")
        run.start = [&](zqLobbyService& l) {
            l.getStorage()->uploadFile(task, args[0], 0, args[1], uint32_t(std::strlen(args[1])), 0, &fileID);
            return bool(task);
        };
    else if (command == "storage" && sub == "get")
    {
        run.start = [&](zqLobbyService& l) {
            l.getStorage()->getFile(task, args[0], userID, &file);
            return bool(task);
        };
        run.report = [&](zqLobbyService&) {
            if (!succeeded(task, what.c_str()))
                return false;
            std::fwrite(bytes.data(), 1, file.getStored(), stdout);
            std::printf("\n");
            return true;
        };
    }
    else if (command == "stats" && sub == "write")
    {
        if (!number(args[0], 0, UINT32_MAX, &a, "board") || !number(args[1], INT64_MIN, INT64_MAX, &b, "rating"))
            return 2;
        rows[0] = zqStatsInfo(uint32_t(a), userID, int64_t(b));
        run.start = [&](zqLobbyService& l) {
            l.getStats()->writeStats(task, rows, 1);
            return bool(task);
        };
    }
    else if (command == "stats" && sub == "top")
    {
        if (!number(args[0], 0, UINT32_MAX, &a, "board"))
            return 2;
        run.start = [&](zqLobbyService& l) {
            l.getStats()->readStatsByRank(task, uint32_t(a), 1, 10, rows);
            return bool(task);
        };
        run.report = [&](zqLobbyService&) {
            if (!succeeded(task, what.c_str()))
                return false;
            for (uint32_t i = 0; i < task->getNumRead(); ++i)
                std::printf("%llu %s %lld\n", static_cast<unsigned long long>(rows[i].m_rank), rows[i].m_entityName,
                            static_cast<long long>(rows[i].m_rating));
            return true;
        };
    }
    else if (command == "content" && sub == "list")
    {
        if (!number(args[0], 0, 65535, &a, "category"))
            return 2;
        run.start = [&](zqLobbyService& l) {
            l.getContentStreaming()->listAllPublisherFiles(task, 0, 16, 0, uint16_t(a), nullptr, meta);
            return bool(task);
        };
        run.report = [&](zqLobbyService&) {
            if (!succeeded(task, what.c_str()))
                return false;
            for (uint32_t i = 0; i < task->getNumRead(); ++i)
                std::printf("%llu %s %u\n", static_cast<unsigned long long>(meta[i].m_fileID), meta[i].m_fileName,
                            meta[i].m_fileSize);
            return true;
        };
    }
    else if (command == "content" && sub == "get")
    {
        if (!number(args[0], 0, INT64_MAX, &a, "file ID"))
            return 2;
        run.start = [&](zqLobbyService& l) {
            l.getContentStreaming()->downloadPublisherFile(task, uint64_t(a), bytes.data(), uint32_t(bytes.size()),
                                                           meta);
            return bool(task);
        };
        run.done = [&](zqLobbyService& l) {
            return ended(task) && l.getContentStreaming()->getOperation() == ZQ_CONTENT_NONE;
        };
        run.report = [&](zqLobbyService& l) {
            if (!succeeded(task, what.c_str()))
                return false;
            uint64_t n = 0;
            l.getContentStreaming()->getProgress(&n, nullptr);
            std::fwrite(bytes.data(), 1, size_t(n), stdout);
            return true;
        };
    }
    else if (command == "content" && sub == "put-file")
    {
        // As the upload queue sends the avatar pictures: the file's bytes under its own name.
        if (!number(args[0], 0, 65535, &a, "slot"))
            return 2;
        std::FILE* in = std::fopen(args[1], "rb");
        if (!in)
        {
            std::fprintf(stderr, "zqcli: %s: cannot be read: %s\n", args[1], std::strerror(errno));
            return 1;
        }
        const size_t size = std::fread(bytes.data(), 1, bytes.size(), in);
        const bool whole = std::fgetc(in) == EOF && !std::ferror(in);
        std::fclose(in);
        if (!whole || size == 0)
        {
            std::fprintf(stderr, "zqcli: %s: %s\n", args[1],
                         !whole ? "cannot be read whole (at most 1 MiB)" : "is empty: nothing to upload");
            return 1;
        }
        bytes.resize(size);
        uploadName = std::filesystem::path(args[1]).filename().string();
        run.start = [&](zqLobbyService& l) {
            l.getContentStreaming()->uploadFile(task, uint16_t(a), bytes.data(), uint32_t(bytes.size()),
                                                uploadName.c_str(), 0, nullptr, 0, 0, nullptr, &fileID);
            return bool(task);
        };
        run.done = [&](zqLobbyService& l) {
            return ended(task) && l.getContentStreaming()->getOperation() == ZQ_CONTENT_NONE;
        };
    }
    else if (command == "content" && (sub == "put" || sub == "delete"))
    {
        if (!number(args[0], 0, 65535, &a, "slot"))
            return 2;
        run.start = [&](zqLobbyService& l) {
            if (sub == "put")
                l.getContentStreaming()->uploadFile(task, uint16_t(a), args[1], uint32_t(std::strlen(args[1])),
                                                    "zqcli.txt", 0, nullptr, 0, 0, nullptr, &fileID);
            else
                l.getContentStreaming()->deleteUserFile(task, uint16_t(a));
            return bool(task);
        };
        run.done = [&](zqLobbyService& l) {
            return ended(task) && l.getContentStreaming()->getOperation() == ZQ_CONTENT_NONE;
        };
    }
    else if (command == "mail" && sub == "send")
    {
        const uint64_t to = zqAuthUtility::getUserID(args[0]);
        run.start = [&, to](zqLobbyService& l) {
            l.getMessaging()->sendMail(task, args[1], uint32_t(std::strlen(args[1])), &to, 1);
            return bool(task);
        };
    }
    else if (command == "mail" && sub == "list")
    {
        run.start = [&](zqLobbyService& l) {
            l.getMessaging()->getMailHeaders(task, headers, 0, 50);
            return bool(task);
        };
        run.report = [&](zqLobbyService&) {
            if (!succeeded(task, what.c_str()))
                return false;
            for (uint32_t i = 0; i < task->getNumRead(); ++i)
                std::printf("%llu from %s\n", static_cast<unsigned long long>(headers[i].m_mailID),
                            headers[i].m_senderName);
            return true;
        };
    }
    else if (command == "bandwidth")
    {
        if (!number(args[0], 0, 1, &a, "type"))
            return 2;
        // The test servers run on loopback; a real bandwidth server never does.
        zqSettings settings = zqGetSettings();
        settings.bandwidthAllowLoopback = lobbyAddr.getAddress().isLoopback();
        zqSetSettings(settings);
        run.start = [&](zqLobbyService& l) {
            bandwidth = zqMemory::create<zqBandwidthTestClient>();
            if (!bandwidth->init(&l))
                return false;
            bandwidth->start(uint32_t(a));
            return bandwidth->getState() == ZQ_BANDWIDTH_TEST_REQUESTING_TEST;
        };
        run.done = [&](zqLobbyService&) {
            bandwidth->pump();
            return bandwidth->getState() == ZQ_BANDWIDTH_TEST_FINISHED || bandwidth->getLastError() != 0;
        };
        run.report = [&](zqLobbyService&) {
            if (bandwidth->getState() != ZQ_BANDWIDTH_TEST_FINISHED)
            {
                std::fprintf(stderr, "zqcli: bandwidth: error %u\n", bandwidth->getLastError());
                return false;
            }
            std::printf("upload %.0f kbit/s download %.0f kbit/s\n",
                        double(bandwidth->getUploadResults().getBandwidthKbps()),
                        double(bandwidth->getDownloadResults().getBandwidthKbps()));
            return true;
        };
    }
    (void)count;
    const int status = runService(lobbyAddr, lobbyText, authInfo, run);
    zqMemory::destroy(bandwidth);
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    std::string authText = "127.0.0.1:3074", lobbyText = "127.0.0.1:3075";
    for (int a = 1; a < argc; ++a)
        if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h"))
        {
            help(stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i += 2)
    {
        const bool known = !std::strcmp(argv[i], "--auth") || !std::strcmp(argv[i], "--lobby");
        if (!known)
            return mistake(std::string("unknown option '") + argv[i] + "'");
        if (i + 1 >= argc)
            return mistake(std::string(argv[i]) + " needs HOST:PORT");
        (!std::strcmp(argv[i], "--auth") ? authText : lobbyText) = argv[i + 1];
    }
    if (i >= argc)
        return mistake("a command is needed");
    const std::string command = argv[i++];
    const CommandForm* form = nullptr;
    bool known = false, subs = false;
    for (const CommandForm& f : kForms)
        if (command == f.command)
        {
            known = true;
            subs = *f.sub != 0;
            if (!subs || (i < argc && argv[i] == std::string(f.sub)))
                form = &f;
        }
    if (!known)
        return mistake("unknown command '" + command + "'");
    if (!form)
        return mistake(i < argc ? "unknown " + command + " command '" + argv[i] + "'" : command + " needs a command",
                       command);
    const std::string sub = form->sub;
    if (subs)
        ++i;
    const int left = argc - i;
    if (left != form->arguments)
    {
        const std::string synopsis = form->synopsis;
        return mistake(synopsis.substr(0, synopsis.find(" NAME")) + " takes " + synopsis.substr(synopsis.find("NAME")),
                       command, form);
    }
    const bool service = command != "create" && command != "login" && command != "keyarchive";
    const char* name = argv[i];
    long long key = 0, value = 0;
    if (command == "keyarchive")
    {
        if (!parseNumber(argv[i + 1], 0, 65535, &key))
        {
            std::fprintf(stderr, "zqcli: key '%s' is not a number from 0 to 65535\n", argv[i + 1]);
            return 2;
        }
        if (sub == "put" && !parseNumber(argv[i + 2], INT64_MIN, INT64_MAX, &value))
        {
            std::fprintf(stderr, "zqcli: value '%s' is not a 64-bit integer\n", argv[i + 2]);
            return 2;
        }
    }

    zqAddr authAddr, lobbyAddr;
    if (!authAddr.set(authText.c_str()))
    {
        std::fprintf(stderr, "zqcli: --auth '%s' is not HOST:PORT with a dotted-quad host\n", authText.c_str());
        return 2;
    }
    if (!lobbyAddr.set(lobbyText.c_str()))
    {
        std::fprintf(stderr, "zqcli: --lobby '%s' is not HOST:PORT with a dotted-quad host\n", lobbyText.c_str());
        return 2;
    }
    char password[kPasswordSize];
    const PasswordRead read = readPassword(password, sizeof password);
    if (read == PasswordRead::Missing)
    {
        std::fprintf(stderr, "zqcli: no password on standard input\n");
        return 2;
    }
    if (read == PasswordRead::TooLong)
    {
        std::fprintf(stderr, "zqcli: the password on standard input is longer than %zu characters\n",
                     kPasswordSize - 1);
        return 2;
    }

    StderrOutput output;
    output.addChannel("");
    zqCore::init(1);
    int status = 1;
    {
        zqAuthService auth(kTitle, authAddr);
        const bool started =
            command == "create" ? auth.createAccount(name, password) : auth.authenticate(name, password);
        zeromem(password, sizeof password);
        const uint32_t error = started ? runAuth(auth) : ZQ_AUTH_CONNECT_FAILED;
        if (error != ZQ_AUTH_SUCCESS)
        {
            const char* what = error == ZQ_AUTH_BAD_TICKET        ? " (wrong password)"
                               : error == kAuthNoSuchAccount      ? " (no such account)"
                               : error == kAuthNameTaken          ? " (the name is taken)"
                               : error == ZQ_AUTH_CONNECTION_LOST ? " (no connection to the server)"
                               : error == ZQ_AUTH_CONNECT_FAILED  ? " (the connection could not start)"
                                                                  : "";
            std::fprintf(stderr, "zqcli: %s at %s failed: error %u%s\n", command == "create" ? "create" : "login",
                         authText.c_str(), error, what);
        }
        else if (command == "create")
        {
            std::printf("created %s\n", name);
            status = 0;
        }
        else if (command == "login")
        {
            std::printf("logged in as %s\n", name);
            status = 0;
        }
        else if (service)
            status = serviceCommand(command, sub, argv + i + 1, left - 1, lobbyAddr, lobbyText.c_str(),
                                    auth.getAuthInfo(), zqAuthUtility::getUserID(name));
        else
        {
            status = keyArchive(lobbyAddr, lobbyText.c_str(), auth.getAuthInfo(), zqAuthUtility::getUserID(name),
                                sub == "put", uint16_t(key), int64_t(value));
        }
    }
    zqCore::quit();
    output.removeChannel("");
    return status;
}
