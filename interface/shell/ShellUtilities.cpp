/*
 * Answers questions about the program and its machine, and turns numbers, titles and addresses
 * into checked or display text. The machine identity runs from the machine-id file through a keyed
 * hash to a UUID text, and every failure on the way ends as an empty string. The e-mail check
 * splits an address into local part and domain labels, then looks the last label up in a domain
 * list the caller has loaded and passes in. Letter case is handled for ASCII only, with both sides
 * of a comparison upper-cased first.
 */
#include "interface/shell/ShellUtilities.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#define LTM_DESC
#include <rapidxml/rapidxml.hpp>
#include <tomcrypt.h>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Shell {

namespace {

// The key the machine's identity is hashed with: this program's own, so no other program
// can tie its identifier to ours (decision 980).
constexpr std::string_view kApplicationKey = "tunelark.device-identifier.1";

// Written out rather than taken from the C library, so the result does not hang on the locale and
// a negative char is harmless. Bytes of a UTF-8 sequence count as neither letter nor digit.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

void readVersion(const char* version, int& major, int& minor)
{
    // The build version stays in a named local so that its c_str() is still valid while sscanf
    // reads it.
    const std::string build = appBuildVersion();
    major = 0, minor = 0;
    // sscanf stops at the first mismatch and leaves the rest at 0: "3.12.1" gives 3 and 12, "3"
    // gives 3 and 0, "x" gives 0 and 0.
    std::sscanf(version ? version : build.c_str(), "%d.%d", &major, &minor);
}

bool hexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

std::string appShortVersion() { return VYX_SHELL_VERSION; }
std::string appBuildVersion() { return VYX_SHELL_VERSION; }

int appMajorVersion(const char* version)
{
    int major, minor;
    readVersion(version, major, minor);
    return major;
}

int appMinorVersion(const char* version)
{
    int major, minor;
    readVersion(version, major, minor);
    return minor;
}

std::string deviceIdentifierFromMachineId(std::string_view machineId)
{
    if (!machineId.empty() && machineId.back() == '\n')
        machineId.remove_suffix(1);
    if (machineId.size() != 32)
        return {};
    for (char c : machineId)
        if (!hexDigit(c))
            return {};
    // The hash is registered once, on the first call that gets this far; hmac_memory needs the
    // index this returns, and a negative one means registration failed.
    static const int sha256 = register_hash(&sha256_desc);
    unsigned char mac[32];
    unsigned long macLength = sizeof mac;
    // Either letter case of the same machine id must give the same identifier, so the hex digits
    // are upper-cased before hashing.
    const std::string key = upperAscii(machineId);
    // The machine id is the HMAC key and the program's constant is the message. Changing the
    // constant, or the upper-casing above, would change the identifier of every machine.
    if (sha256 < 0 ||
        hmac_memory(sha256, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                    reinterpret_cast<const unsigned char*>(kApplicationKey.data()), kApplicationKey.size(), mac,
                    &macLength) != CRYPT_OK)
        return {};
    // The first 128 bits as a version 4 UUID, the form the identifier always had.
    mac[6] = uint8_t((mac[6] & 0x0f) | 0x40);
    // The top two bits become 10, the UUID variant: 0xC7 turns into 0x87.
    mac[8] = uint8_t((mac[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 hyphens and the terminator make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", mac[0],
                  mac[1], mac[2], mac[3], mac[4], mac[5], mac[6], mac[7], mac[8], mac[9], mac[10], mac[11], mac[12],
                  mac[13], mac[14], mac[15]);
    return text;
}

std::string deviceUniqueIdentifier()
{
    // A file that cannot be opened leaves the line empty, which then fails the length check, so
    // one test below covers both a missing and a malformed identity.
    std::ifstream in("/etc/machine-id");
    std::string line;
    std::getline(in, line);
    std::string id = deviceIdentifierFromMachineId(line);
    if (id.empty())
        Core::kqPrintf("ERROR:(ShellUtilities) no machine identity in /etc/machine-id\n");
    return id;
}

uint32_t deviceIdHash() { return Core::kqHashString(deviceUniqueIdentifier().c_str()); }

int64_t unixTimeOf(std::chrono::system_clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

int64_t currentUnixTime() { return unixTimeOf(std::chrono::system_clock::now()); }

std::string documentsFolder()
{
    const char* app = Core::kqGetFileAppFolder();
    // With no app folder set, the result is relative to the working directory: "./Documents".
    return std::string(app && *app ? app : ".") + "/Documents";
}

std::string documentsPath(const char* path)
{
    if (!path)
        return {};
    static constexpr std::string_view kMark = "../Documents";
    const std::string folder = documentsFolder();
    std::string_view rest(path);
    std::string out;
    // Each turn copies the text before the mark, adds the folder and drops the input up to the
    // mark's end. Inserted text is not searched again, so a folder that itself contains the mark
    // cannot loop. With the app folder "/opt/x", "../Documents/a.sav" becomes
    // "/opt/x/Documents/a.sav".
    for (size_t at; (at = rest.find(kMark)) != std::string_view::npos; rest.remove_prefix(at + kMark.size()))
        out.append(rest.substr(0, at)).append(folder);
    out.append(rest);
    return out;
}

void excludeFromBackup(const char*) {}

std::string formatGroupedNumber(int32_t value)
{
    const bool negative = value < 0;
    // Widened before the sign is turned, since the lowest int32_t, -2147483648, has no positive
    // counterpart in 32 bits.
    std::string digits = std::to_string(negative ? -int64_t(value) : int64_t(value));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in where the digits still to come are a multiple of three: for 1234567
        // before index 1 (6 left) and index 4 (3 left). The i > 0 test keeps "123" from starting
        // with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string formatMinutesSeconds(int32_t seconds)
{
    // A negative span (a clock set back) reads as its size with a minus, never "0:-5".
    const int64_t size = seconds < 0 ? -int64_t(seconds) : seconds;
    char text[32];
    // The units come from size % 10 directly, because 60 is a multiple of 10: 125 gives 2, then 5
    // / 10 = 0, then 5.
    std::snprintf(text, sizeof text, "%s%lld:%d%d", seconds < 0 ? "-" : "", static_cast<long long>(size / 60),
                  int(size % 60 / 10), int(size % 10));
    return text;
}

std::string sortKeyWithoutArticle(std::string_view title, const Articles& articles)
{
    const std::string key = upperAscii(title);
    for (const std::string* article : {&articles.definite, &articles.indefinite, &articles.indefiniteVowel})
    {
        // An empty text (a table without the key) would match every title.
        const std::string word = upperAscii(*article);
        // At most one article is cut. Its trailing blank is what protects whole words: "A " leaves
        // "ANOTHER" alone, where "A" would cut it to "NOTHER".
        if (!word.empty() && key.compare(0, word.size(), word) == 0)
            return key.substr(word.size());
    }
    return key;
}

std::optional<TopLevelDomains> TopLevelDomains::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        if (error)
            *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<TopLevelDomains> list = parse(text.str(), error);
    // parse gives the bare reason; the path is put in front here, where it is known.
    if (!list && error)
        *error = path + ": " + *error;
    return list;
}

std::optional<TopLevelDomains> TopLevelDomains::parse(std::string_view text, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // rapidxml wants zero-terminated, writable text, and its nodes point into it, so this copy
    // must live as long as doc. The non-destructive mode adds no terminators, which is why names
    // and values below are read together with their sizes.
    std::string buffer(text);
    rapidxml::xml_document<> doc;
    try
    {
        doc.parse<rapidxml::parse_non_destructive>(buffer.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return fail("not an XML property list");
    }
    rapidxml::xml_node<>* plist = doc.first_node("plist");
    rapidxml::xml_node<>* outer = plist ? plist->first_node() : nullptr;
    if (!outer || std::string_view(outer->name(), outer->name_size()) != "array")
        return fail("the property list holds no array");
    TopLevelDomains list;
    size_t letter = 0;
    for (rapidxml::xml_node<>* inner = outer->first_node(); inner; inner = inner->next_sibling(), ++letter)
    {
        // Checked before the index is used: the position of an inner array is its letter, so even
        // a letter without domains needs its empty array.
        if (letter >= 26)
            return fail("more than 26 letters");
        if (std::string_view(inner->name(), inner->name_size()) != "array")
            return fail("a letter's entry is not an array");
        for (rapidxml::xml_node<>* entry = inner->first_node(); entry; entry = entry->next_sibling())
        {
            if (std::string_view(entry->name(), entry->name_size()) != "string")
                return fail("a domain is not a string");
            // Stored in upper case because isKnown compares with an upper-cased key.
            list._byLetter[letter].push_back(upperAscii({entry->value(), entry->value_size()}));
        }
    }
    if (letter != 26)
        return fail("fewer than 26 letters");
    return list;
}

bool TopLevelDomains::isKnown(std::string_view domain) const
{
    // The letter test also keeps the index below within 0 to 25: "com" looks in list 2.
    if (domain.empty() || !isAsciiLetter(domain[0]))
        return false;
    const std::string key = upperAscii(domain);
    for (const std::string& entry : _byLetter[size_t(key[0] - 'A')])
        if (entry == key)
            return true;
    return false;
}

bool isValidDomainLabel(std::string_view label)
{
    // 63 is the DNS limit for one label. The first character must be a letter, so "9lives" is
    // refused.
    if (label.empty() || label.size() > 63 || !isAsciiLetter(label.front()) || label.back() == '-')
        return false;
    for (char c : label)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-')
            return false;
    return true;
}

bool isKnownTopLevelDomain(std::string_view domain, const TopLevelDomains* domains)
{
    return domains && domains->isKnown(domain);
}

bool isValidEmailAddress(std::string_view address, const TopLevelDomains* domains)
{
    if (address.size() < 6 || address.size() > 254)
        return false;
    const size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    if (local.empty() || local.size() > 64 || domain.empty() || domain.size() > 192)
        return false;
    if (local.find("..") != std::string_view::npos || domain.find("..") != std::string_view::npos)
        return false;
    // Only the local part needs this test: a dot at either end of the domain yields an empty
    // label, which the checks below refuse.
    if (local.front() == '.' || local.back() == '.')
        return false;
    static constexpr std::string_view kLocalMarks = "`!#$%&'*+-./=?^_{}~";
    for (char c : local)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && kLocalMarks.find(c) == std::string_view::npos)
            return false;
    std::vector<std::string_view> parts;
    // Splits at every dot, the last part being what follows the final one: "mail.site.com" gives
    // three parts, and a domain without dots gives one. The parts are views into the caller's
    // address.
    for (size_t start = 0;;)
    {
        const size_t dot = domain.find('.', start);
        parts.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    // With two parts the first is the one before the top-level domain, which the return line
    // checks; only a third part needs a check of its own.
    if (parts.size() == 3 && !isValidDomainLabel(parts[0]))
        return false;
    // Without a domain list this is false, so no address passes.
    return isValidDomainLabel(parts[parts.size() - 2]) && isKnownTopLevelDomain(parts.back(), domains);
}

uint32_t uploadRockRankExperience(int32_t instrument)
{
    // The instrument is checked before it indexes the board table, and before the row is
    // allocated, so an early return leaves nothing to free.
    Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
    if (!tasks || instrument < 0 || instrument > 1)
        return 0;
    const Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated();
    // When no rank manager has been created yet, a row with 0 experience is still sent.
    const int64_t experience = ranks ? ranks->getExperience(instrument) : 0;
    const uint32_t board = Game::OrbweaveUploadQueue::kRockRankBoards[instrument];
    Game::VQStatInfo* row = new Game::VQStatInfo(experience);
    // The row is the task's from here on, taken or refused.
    return tasks->startWriteToLeaderboardTask(&board, &row, 1);
}

void requestFriendHighScores(int32_t) {}

bool isStoreDownloadInProgress() { return false; }

void ContactListManager::printEmailAddresses() { Core::kqPrintf("The ContactListManager has been disabled!\n"); }

} // namespace Vyx::Shell
