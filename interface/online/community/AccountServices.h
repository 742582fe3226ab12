#pragma once
// What the community, VELT and account screens ask of the online layer, in one place that
// tests replace: the credentials record, the task starters, the connection manager's log-in,
// the account save, the provider's link-token dialog and today's date. The defaults reach the
// run's AccountCredentials, OrbweaveTaskManager, OrbweaveManager, save bridge and
// FacebookConnect (each answering 0 or nothing when it does not exist). Also the rules the
// account forms share. Main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Vyx::Game {
class AccountCredentials;
}

namespace Vyx::Online {

// The linked social networks, as the account hub numbers them.
enum class SocialNetwork : int32_t
{
    None = 0,
    VELT = 1,
    Facebook = 2,
    Twitter = 3,
};

struct CalendarDate
{
    int32_t year = 0, month = 0, day = 0;
};

struct AccountServices
{
    std::function<Game::AccountCredentials*()> credentials;
    std::function<uint32_t(const char* email, const char* age, const char* password, const char* accountName)>
        startRegisterVELTAccount;
    std::function<uint32_t()> startCreateAccount;
    std::function<uint32_t(const char* newPassword)> startChangePassword;
    // Facebook or Twitter, with the provider's link token.
    std::function<uint32_t(SocialNetwork network, const std::string& linkToken)> startRegisterNetwork;
    // The provider's sign-in dialog, then its one-use link token ("" when none came); the
    // handler hears it once on the main thread.
    std::function<void(SocialNetwork network, std::function<void(const std::string& token)> handler)> linkToken;
    std::function<void()> login, disconnect;
    std::function<void()> saveAccountInfo;
    // Today in the Gregorian calendar (local time).
    std::function<CalendarDate()> today;
};
AccountServices& accountServices();
void resetAccountServices();

// The e-mail rule over the main bundle's "validtids" list (no list: every address fails).
bool textIsFormattedLikeEmail(std::string_view text);
bool isValidDomain(std::string_view label);
bool isValidDomainTId(std::string_view label);

// The date fields' ranges: month 1-12, day 1-31 (the text's integer value), a year over 1900
// of exactly 4 characters. No calendar check (31 February passes).
bool isValidMonthText(const std::string& text);
bool isValidDayText(const std::string& text);
bool isValidYearText(const std::string& text);
// The integer value of a field's text, as the date rules read it (0 when it does not start
// with a number; past the 32-bit range, the nearest end of it).
int32_t fieldInteger(const std::string& text);

// At least 13 years old today: more than 13 years apart, or exactly 13 with today's month
// later than the birth month or the same month and today's day not earlier.
bool isAtLeastThirteen(const CalendarDate& birth, const CalendarDate& today);

// Into a 33-byte VELT field: at most 32 bytes, cut on a code point's boundary so no
// multi-byte character is split, always terminated.
void copyVELTField(char (&field)[33], std::string_view text);
// The same cut as a string (what the registration task is given).
std::string cutToVELTField(std::string_view text);

// Counts in code points (what the fields' length rules read).
size_t characterCount(std::string_view text);

} // namespace Vyx::Online
