/*
 * Builds the default service table for the account screens and implements the text and date rules
 * of their forms. The table is created on first use and handed out by reference, so an entry
 * replaced by one caller is seen by all until resetAccountServices restores the defaults. Its
 * entries look up their managers when called, not when built. Link-token requests share one
 * ProviderLink with room for a single waiting handler. Nothing here locks this shared state, so
 * calls have to stay on one thread.
 */
#include "interface/online/community/AccountServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "game/core/GameServices.h"
#include "game/online/AccountCredentials.h"
#include "game/online/FacebookConnect.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/shell/ShellUtilities.h"

namespace Vyx::Online {

namespace {

// Asked again on each call, so the table may be built before the manager exists; callers test for
// null.
Game::OrbweaveTaskManager* tasks() { return Game::OrbweaveTaskManager::getInstance(); }

// Waits for the provider's sign-in when the session is not up, then asks for the token.
class ProviderLink : public vxs::SessionDelegate
{
public:
    // Lives until the program ends, because the session keeps it as a delegate after request has
    // returned.
    static ProviderLink& shared()
    {
        static ProviderLink link;
        return link;
    }
    void request(std::function<void(const std::string&)> handler)
    {
        Game::FacebookConnect* social = Game::FacebookConnect::instance();
        vxs::Session* session = social->session();
        // Here the handler runs before request returns, so a caller must have its own state ready
        // before asking.
        if (!session)
            return handler("");
        if (social->isConnected())
            return social->requestLinkToken(std::move(handler));
        vxs::DialogHost* dialogs = social->settings().dialogs;
        if (!dialogs)
            return handler("");
        if (_waiting)
            _waiting(""); // an earlier dialog's request is dropped, told once
        _waiting = std::move(handler);
        // Handler and delegate are both in place before the dialog opens, so an answer that comes
        // during loginDialog itself still finds them.
        session->addDelegate(this);
        // The sign-in alone: a link asks no publishing permission.
        session->loginDialog(*dialogs);
    }
    void sessionDidLogin(uint64_t) override
    {
        // A sign-in that nobody here is waiting for yields an empty handler and is ignored.
        auto handler = take();
        if (handler)
            Game::FacebookConnect::instance()->requestLinkToken(std::move(handler));
    }
    void sessionDidNotLogin(const std::string&) override
    {
        if (auto handler = take())
            handler("");
    }

private:
    std::function<void(const std::string&)> take()
    {
        if (vxs::Session* session = Game::FacebookConnect::instance()->session())
            session->removeDelegate(this);
        // Empties _waiting before the handler runs, so it is told only once and may start a new
        // request from inside itself.
        return std::exchange(_waiting, {});
    }
    std::function<void(const std::string&)> _waiting;
};

AccountServices defaults()
{
    AccountServices s;
    s.credentials = [] { return Game::AccountCredentials::getInstance(); };
    s.startRegisterVELTAccount = [](const char* email, const char* age, const char* password, const char* name) {
        return tasks() ? tasks()->startRegisterVELTAccountTask(email, age, password, name) : 0u;
    };
    s.startCreateAccount = [] { return tasks() ? tasks()->startCreateAccountTask() : 0u; };
    s.startChangePassword = [](const char* password) { return tasks() ? tasks()->startChangePasswordTask(password) : 0u; };
    // The return type is spelled out because the literal 0 is an int and could clash with the
    // starters' type in deduction.
    s.startRegisterNetwork = [](SocialNetwork network, const std::string& token) -> uint32_t {
        if (!tasks())
            return 0;
        if (network == SocialNetwork::Facebook)
            return tasks()->startRegisterFacebookAccountTask(token.c_str());
        if (network == SocialNetwork::Twitter)
            return tasks()->startRegisterTwitterAccountTask(token.c_str());
        // None and VELT end here; VELT has its own starter, which needs an e-mail, age, password
        // and name instead of a token.
        return 0;
    };
    s.linkToken = [](SocialNetwork, std::function<void(const std::string&)> handler) {
        ProviderLink::shared().request(std::move(handler));
    };
    s.login = [] {
        if (Game::OrbweaveManager* m = Game::OrbweaveManager::getInstance())
            m->login();
    };
    s.disconnect = [] {
        if (Game::OrbweaveManager* m = Game::OrbweaveManager::getInstance())
            m->disconnect();
    };
    s.saveAccountInfo = [] {
        Game::AccountCredentials* account = Game::AccountCredentials::getInstance();
        // Without a record or a save bridge nothing is written, and the caller is not told.
        if (account && Game::gameServices().saves)
            Game::gameServices().saves->writeAccount(account->toSaved());
    };
    s.today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The C library counts years from 1900 and months from 0: tm_year 113 and tm_mon 4 become
        // May 2013.
        return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    };
    return s;
}

// The bundle's list, read again only when the bundle's resources changed.
const Shell::TopLevelDomains* domainList()
{
    static std::optional<Shell::TopLevelDomains> list;
    static uint64_t generation = ~uint64_t(0);
    static std::string path;
    const std::string now = Kit::Bundle::main().pathForResource("validtids", "plist");
    if (generation != Kit::Bundle::generation() || path != now)
    {
        // Recorded before loading, so a missing or unreadable list is not tried again on each
        // check, only after a change.
        generation = Kit::Bundle::generation();
        path = now;
        list = path.empty() ? std::nullopt : Shell::TopLevelDomains::load(path);
    }
    // Points into the static list, which a later call may replace; use it at once and do not store
    // it.
    return list ? &*list : nullptr;
}

bool allDigits(const std::string& text)
{
    // The empty test is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

AccountServices& accountServices()
{
    static AccountServices services = defaults();
    return services;
}

void resetAccountServices() { accountServices() = defaults(); }

bool textIsFormattedLikeEmail(std::string_view text) { return Shell::isValidEmailAddress(text, domainList()); }

bool isValidDomain(std::string_view label) { return Shell::isValidDomainLabel(label); }

bool isValidDomainTId(std::string_view label) { return Shell::isKnownTopLevelDomain(label, domainList()); }

int32_t fieldInteger(const std::string& text)
{
    // Past the 32-bit range the value is that end of it: a cast wrapped 4294967297 to 1.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll stops at the first character that does not fit, so "12th" gives 12, and it saturates
    // at its own limits, so even longer digit runs clamp correctly.
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool isValidMonthText(const std::string& text)
{
    const int32_t month = fieldInteger(text);
    return month >= 1 && month <= 12;
}

bool isValidDayText(const std::string& text)
{
    const int32_t day = fieldInteger(text);
    return day >= 1 && day <= 31;
}

bool isValidYearText(const std::string& text) { return text.size() == 4 && allDigits(text) && fieldInteger(text) > 1900; }

bool isAtLeastThirteen(const CalendarDate& birth, const CalendarDate& today)
{
    // Born 20 May 2000: on 19 May 2013 the difference is 13, the month is equal and 19 < 20, so
    // the answer is false; a day later it is true.
    const int32_t years = today.year - birth.year;
    if (years != 13)
        return years > 13;
    // The last clause belongs to the 13-year case: read alone it took any age.
    return today.month > birth.month || (today.month == birth.month && today.day >= birth.day);
}

std::string cutToVELTField(std::string_view text)
{
    // From here on, end is also the index of the first dropped byte. With 31 ASCII letters and a
    // two-byte letter, byte 32 is a continuation, so end moves to 31 and the letter is dropped
    // whole.
    size_t end = std::min<size_t>(text.size(), 32);
    // 32 bytes may end inside a character: back off to its lead byte.
    if (end < text.size())
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    return std::string(text.substr(0, end));
}

void copyVELTField(char (&field)[33], std::string_view text)
{
    // Copied out before the field is cleared, so text may even be a view of the field itself.
    const std::string cut = cutToVELTField(text);
    // Clears all 33 bytes: at most 32 are copied, so the last remains the terminator and no tail
    // of a longer old value survives.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, cut.data(), cut.size());
}

size_t characterCount(std::string_view text)
{
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx): C3 A9 is one character. A
    // separate combining accent counts as one more.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace Vyx::Online
