/*
 * Keeps blocks of password bytes by kind, in the desktop's Secret Service when it can be reached
 * and otherwise in a text file of hex lines. openPasswordVault probes the service and returns a
 * BothVaults, which writes to one store and reads from the service first, then the file.
 * Throughout, putting an empty block means removal, and get answers false when there is no block.
 */
#include "interface/shell/save/PasswordVault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Vyx::Shell::Save {

namespace {

// The file: "kind hex\n" lines.
std::map<std::string, std::string> readLines(const std::string& path)
{
    // A file that cannot be opened gives an empty map, the same as one with no entries.
    std::map<std::string, std::string> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char line[1024];
    while (fgets(line, sizeof line, f))
    {
        // The first space ends the kind, so a kind must not contain one. Lines with no space are
        // skipped, and a repeated kind takes its last value.
        char* space = strchr(line, ' ');
        if (!space)
            continue;
        *space = 0;
        std::string hex = space + 1;
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
            hex.pop_back();
        out[line] = hex;
    }
    fclose(f);
    return out;
}

// High half first: the byte 0x4f becomes "4f".
std::string toHex(const std::vector<uint8_t>& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b)
        s += digits[c >> 4], s += digits[c & 15];
    return s;
}

bool fromHex(const std::string& s, std::vector<uint8_t>& out)
{
    if (s.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2)
    {
        char pair[3] = {s[i], s[i + 1], 0};
        char* end = nullptr;
        const long v = strtol(pair, &end, 16);
        // For "4g" strtol stops at the g, so the end is not the terminator and the text is
        // refused. The output may by then hold the bytes before that pair.
        if (*end)
            return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

bool makeFolder(const std::string& path)
{
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b". Folders that exist are
    // accepted with the mode they have, and on failure errno is left for the caller's message.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/')
        {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

const SecretSchema* schema()
{
    // Built once and static, so the pointer stays good for every call. The zeroed attributes after
    // the first end the list for libsecret.
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = "org.tunelark.AccountPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

class ServiceVault : public PasswordVault
{
public:
    bool put(const std::string& kind, const std::vector<uint8_t>& block, std::string& error) override
    {
        GError* e = nullptr;
        if (block.empty())
        {
            secret_password_clear_sync(schema(), nullptr, &e, "kind", kind.c_str(), nullptr);
        }
        else
        {
            // The length is given explicitly, so blocks may contain zero bytes.
            SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(block.data()), gssize(block.size()),
                                                  "application/octet-stream");
            const std::string label = "tunelark " + kind + " password";
            secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &e,
                                              "kind", kind.c_str(), nullptr);
            secret_value_unref(value);
        }
        // Success is judged by the error alone, because clearing an entry that was not there
        // returns false without setting one.
        if (e)
        {
            error = e->message;
            g_error_free(e);
            return false;
        }
        return true;
    }
    bool get(const std::string& kind, std::vector<uint8_t>& block) override
    {
        GError* e = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &e, "kind", kind.c_str(), nullptr);
        // An error is treated as not found, which lets BothVaults go on to the file.
        if (e)
            g_error_free(e);
        if (!value)
            return false;
        gsize size = 0;
        const gchar* bytes = secret_value_get(value, &size);
        // The bytes belong to the value, so they are copied before it is released.
        block.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + size);
        secret_value_unref(value);
        return !block.empty();
    }
};

// The service vault may be null, the file vault must not be.
class BothVaults : public PasswordVault
{
public:
    BothVaults(std::unique_ptr<PasswordVault> secret, std::unique_ptr<PasswordVault> file)
        : _secret(std::move(secret)), _file(std::move(file))
    {
    }
    bool put(const std::string& kind, const std::vector<uint8_t>& block, std::string& error) override
    {
        if (_secret)
        {
            // A failed write to the service is reported and does not fall back to the file, whose
            // entry is then left alone.
            if (!_secret->put(kind, block, error))
                return false;
            std::string ignored;
            _file->put(kind, {}, ignored); // the file keeps no older copy
            return true;
        }
        return _file->put(kind, block, error);
    }
    bool get(const std::string& kind, std::vector<uint8_t>& block) override
    {
        // The file is still asked after the service, so a block written while there was no service
        // is found later.
        return (_secret && _secret->get(kind, block)) || _file->get(kind, block);
    }

private:
    std::unique_ptr<PasswordVault> _secret, _file;
};

} // namespace

// The whole file is rewritten for one change: all lines are read, one is altered, and the result
// is written beside the old file and renamed over it. A failure before the rename leaves the old
// file as it was.
bool KeychainFile::put(const std::string& kind, const std::vector<uint8_t>& block, std::string& error)
{
    std::map<std::string, std::string> lines = readLines(_path);
    if (block.empty())
    {
        // Nothing to remove, so neither the folder nor the file is created for it.
        if (!lines.erase(kind))
            return true;
    }
    else
        lines[kind] = toHex(block);
    const size_t slash = _path.rfind('/');
    if (slash != std::string::npos && !makeFolder(_path.substr(0, slash)))
    {
        error = _path.substr(0, slash) + ": " + strerror(errno);
        return false;
    }
    const std::string beside = _path + ".new";
    // A leftover from an interrupted write would make the exclusive open fail.
    unlink(beside.c_str());
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = beside + ": " + strerror(errno);
        return false;
    }
    std::string text;
    for (const auto& [k, hex] : lines)
        text += k + " " + hex + "\n";
    // The mode given to open is narrowed by the umask; this sets it exactly.
    bool ok = fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < text.size();)
    {
        // A write may take only part of the text, so the loop goes on from what was done. An
        // interrupted call is repeated; zero or another error ends it as a failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? size_t(n) : 0;
    }
    // The data is flushed before the rename, so the real name does not come to stand for contents
    // not yet written out.
    ok = ok && fsync(fd) == 0;
    // The close comes first in the expression so that it runs even after a failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok || rename(beside.c_str(), _path.c_str()) != 0)
    {
        error = _path + ": " + strerror(errno);
        unlink(beside.c_str());
        return false;
    }
    return true;
}

bool KeychainFile::get(const std::string& kind, std::vector<uint8_t>& block)
{
    std::map<std::string, std::string> lines = readLines(_path);
    auto it = lines.find(kind);
    // A line whose hex cannot be read counts as no password, just like a missing one.
    return it != lines.end() && fromHex(it->second, block) && !block.empty();
}

std::unique_ptr<PasswordVault> openSecretService(std::string& why)
{
    // Without a bus address the service is not tried at all, and the reason is reported at once.
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
    {
        why = "no session bus";
        return nullptr;
    }
    GError* e = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
    if (!service)
    {
        why = e ? e->message : "no secret service";
        if (e)
            g_error_free(e);
        return nullptr;
    }
    // The service was fetched only to see that it answers; ServiceVault's calls do not need this
    // reference.
    g_object_unref(service);
    return std::make_unique<ServiceVault>();
}

std::unique_ptr<PasswordVault> openPasswordVault(const std::string& libraryDir, std::string& why)
{
    std::string reason;
    std::unique_ptr<PasswordVault> secret = openSecretService(reason);
    const std::string file = libraryDir + "/Keychain";
    // The text must be chosen before the pointer is moved into BothVaults, after which it would
    // read as null. Without a bus it ends in "(no session bus)".
    why = secret ? "password blocks in the Secret Service"
                 : "password blocks in " + file + " (" + reason + ")";
    return std::make_unique<BothVaults>(std::move(secret), std::make_unique<KeychainFile>(file));
}

} // namespace Vyx::Shell::Save
