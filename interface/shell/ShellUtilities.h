#pragma once
// Free functions the game and the screens call for what only the host knows: versions, the
// device identity, the Documents folder, number and time texts, title sort keys, truncation
// and e-mail checks. None keeps state (the top-level domain list is the caller's).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/vxt.h"

namespace Vyx::Shell {

// The program's version ("major.minor"), and its build version (the same on this host).
std::string appShortVersion();
std::string appBuildVersion();
// The first and second number of "%d.%d" read from the text (the build version when null);
// a number that is missing reads as 0.
int appMajorVersion(const char* version = nullptr);
int appMinorVersion(const char* version = nullptr);

// This program's identity of the machine: a hash keyed by /etc/machine-id (decision 980), so
// the machine's own identifier is never handed out. Empty, logged, when it cannot be read.
std::string deviceUniqueIdentifier();
// The same from a machine-id text (32 hex digits, a line feed allowed); empty when malformed.
std::string deviceIdentifierFromMachineId(std::string_view machineId);
// The engine's FNV-1a string hash of deviceUniqueIdentifier().
uint32_t deviceIdHash();

// Whole seconds since 1970 (UTC), the fraction cut off. 64 bits: an int wraps in 2038.
int64_t currentUnixTime();
int64_t unixTimeOf(std::chrono::system_clock::time_point when);

// The path with every "../Documents" replaced by the program's Documents folder.
std::string documentsPath(const char* path);
std::string documentsFolder();
// There is no device backup on this host: nothing to exclude.
void excludeFromBackup(const char* path);

// 1234567 as "1,234,567" (English grouping by three).
std::string formatGroupedNumber(int32_t value);
// 125 as "2:05": minutes, then the tens and units of the seconds left.
std::string formatMinutesSeconds(int32_t seconds);

// The localised article texts, each with its own trailing blank where one is wanted.
struct Articles
{
    std::string definite;        // "DefiniteArticle"
    std::string indefinite;      // "IndefiniteArticle"
    std::string indefiniteVowel; // "IndefiniteArticleVowel"
};
// The upper-cased title without a leading article (the first that matches, in that order).
std::string sortKeyWithoutArticle(std::string_view title, const Articles& articles);

// The text when it fits the width, else cut by whole code points and ended with "...".
inline std::string truncateToWidth(vxt::Font& font, std::string_view text, int width)
{
    return vxt::truncateToWidth(font, text, width);
}

// The known top-level domains by initial letter, from the bundle's "validtids" list.
class TopLevelDomains
{
public:
    // An XML property list holding one array of 26 arrays of strings (A to Z); none, with
    // the reason in error, when the file is missing or has another shape.
    static std::optional<TopLevelDomains> load(const std::string& path, std::string* error = nullptr);
    static std::optional<TopLevelDomains> parse(std::string_view text, std::string* error = nullptr);
    // Compared without regard to case; false for an empty domain or one not starting A to Z.
    bool isKnown(std::string_view domain) const;

private:
    std::array<std::vector<std::string>, 26> _byLetter;
};

bool isValidDomainLabel(std::string_view label);
// False when there is no list (the bundle lacks "validtids" or it is malformed).
bool isKnownTopLevelDomain(std::string_view domain, const TopLevelDomains* domains);
bool isValidEmailAddress(std::string_view address, const TopLevelDomains* domains);

// The player's experience on the instrument (0 guitar, 1 bass) as one row of that
// instrument's rock-rank board; the write is the task starter's (refused, rows released,
// offline or for an anonymous account). Answers the task's ID, 0 when nothing was queued
// (also for another instrument).
uint32_t uploadRockRankExperience(int32_t instrument);
// The friend monitor's refresh of its friends' scores on the board: it has none to refresh.
void requestFriendHighScores(int32_t leaderboard);
// A content-pack download running in the store: none until the store exists.
bool isStoreDownloadInProgress();

// Kept for its one caller: it only says so.
class ContactListManager
{
public:
    static void printEmailAddresses();
};

} // namespace Vyx::Shell
