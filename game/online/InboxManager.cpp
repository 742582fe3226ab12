/*
 * Keeps the player's messages in one map by 64-bit id, filled from two sources: personal mails,
 * fetched as headers and then as bodies, and a message file that is listed, downloaded and parsed,
 * or read locally in the offline demo. refreshInbox unmarks the entries it holds, addEntry marks
 * those that arrive, and handleDownloadedMotd drops the ones still unmarked. An entry that
 * replaces one of the same id takes over its read flag and click count. _lock guards the map, and
 * lookups hand out shared pointers, so an entry in use outlives its removal.
 */
#include "game/online/InboxManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/data/SystemData.h"
#include "game/online/MailTextFormatter.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "game/online/OrbweaveMailTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/progress/PlayerProgress.h"

namespace Vyx::Game {

namespace fs = std::filesystem;

namespace {

// Made and destroyed with the online world on the game thread, read by the save store on the main one.
std::atomic<InboxManager*> gInstance{nullptr};

// The match is exact, including case; any other text gives 0 and the message is still kept.
uint8_t motdType(std::string_view text)
{
    if (text == "News")
        return MAIL_NEWS;
    if (text == "New Content")
        return MAIL_NEW_CONTENT;
    return 0;
}

// A number of 1 to `digits` decimal digits at `at`, moving past it; -1 when none.
int readNumber(std::string_view text, size_t& at, size_t digits)
{
    // The callers ask for at most four digits, so the value cannot overflow an int.
    int value = 0;
    size_t n = 0;
    while (at < text.size() && n < digits && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0'), ++n;
    return n ? value : -1;
}

// Month and day are not padded but the year is: 3, 7, 2009 gives "3/7/09".
std::string formatShortDate(int month, int day, int year)
{
    return std::to_string(month) + "/" + std::to_string(day) + "/" + (year % 100 < 10 ? "0" : "") +
           std::to_string(year % 100);
}

// The file of a path from the download ("../Documents/<name>") or a data path
// ("Data/OfflineDemoMode/motd.txt"), both below the application folder; empty when refused.
std::string motdFile(const std::string& path)
{
    // Paths that climb out with "../" are resolved by the interceptor's own rule; isSafePath is
    // asked only about the others.
    if (path.rfind("../", 0) == 0)
        return OrbweaveDownloadInterceptor::resolveDestination(path.c_str(), false);
    if (!FileSystem::isSafePath(path))
        return {};
    const char* app = Core::kqGetFileAppFolder();
    return (fs::path(app && *app ? app : ".") / path).string();
}

// Null when the notification carries no pointer. The handlers pass the result through
// dynamic_cast, which turns null into null, so one test covers a missing task and one of another
// type.
const OrbweaveTask* taskOf(const NotificationInfo& info)
{
    const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
    return pointer ? static_cast<const OrbweaveTask*>(pointer->pointer) : nullptr;
}

// 0 stands for a missing id, and the handlers treat it as a task that is not theirs.
uint32_t taskIdOf(const NotificationInfo& info)
{
    const NotificationValue* id = findNotificationValue(info, "taskId");
    return id ? uint32_t(id->number) : 0;
}

bool offlineDemoMode()
{
    // Without system data the game counts as not in demo mode.
    const Data::SystemData* system = Data::SystemDataManager::get()->getData();
    return system && system->_offlineDemoMode;
}

} // namespace

// The FNV-1a hash with its standard offset basis and prime. It serves as the id of messages that
// have none: the same body gives the same id at each refresh, so its read flag survives, while an
// edited body counts as a new, unread message.
uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes)
    {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed,
        // which would change the hash between platforms.
        hash ^= uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Accepts month/day/year with a year of two or four digits and nothing after it; anything else
// gives an empty string. "2/29/2012" becomes "2/29/12", while "2/29/11" is refused because 2011 is
// no leap year.
std::string shortDateOf(std::string_view text)
{
    size_t at = 0;
    const int month = readNumber(text, at, 2);
    // The length is tested before the separator is read, so "12" alone ends here without reading
    // past the text.
    if (month < 1 || month > 12 || at >= text.size() || text[at++] != '/')
        return {};
    const int day = readNumber(text, at, 2);
    if (day < 1 || day > 31 || at >= text.size() || text[at++] != '/')
        return {};
    const size_t yearAt = at;
    int year = readNumber(text, at, 4);
    // Counted from the positions because the value cannot tell "09" from "9", and a year of one
    // digit is refused.
    const size_t yearDigits = at - yearAt;
    if (year < 0 || at != text.size() || (yearDigits != 2 && yearDigits != 4))
        return {};
    // Two digits below 70 belong to the 2000s: 69 becomes 2069 and 70 becomes 1970.
    if (yearDigits == 2)
        year += year < 70 ? 2000 : 1900;
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 days in February for every year; the second test takes the 29th away
    // outside leap years.
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return {};
    return formatShortDate(month, day, year);
}

// Uses UTC, so the date shown does not depend on the device's time zone. 0 gives "1/1/70".
std::string shortDateOf(int64_t secondsSince1970)
{
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    // tm counts months from 0 and years from 1900, hence the two additions.
    return formatShortDate(tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

// Reads one message of three parts: a line with type, date and sender, a line with the subject
// key, then the body, as in "[News][3/7/2009][Team]", "[KEY]", "[Hello]". Returns where reading
// stopped. When complete is false, the entry may be partly filled and must not be used.
size_t parseMotdEntry(std::string_view text, size_t at, MotdEntry& entry, bool& complete)
{
    complete = false;
    size_t p = at;
    // The opening character is skipped whatever it is; the field runs to the next "]".
    auto field = [&](std::string& out, size_t limit) {
        if (p >= text.size())
            return false;
        ++p;
        const size_t close = text.find(']', p);
        if (close == std::string_view::npos)
        {
            // With no closing bracket left, no later field can be whole either, so the position
            // goes to the end and the caller's loop stops.
            p = text.size();
            return false;
        }
        // The limit shortens only what is stored; the position still moves past the whole field,
        // so an overlong one does not upset those after it.
        out.assign(text.substr(p, std::min(close - p, limit)));
        p = close + 1;
        return true;
    };
    // Whatever follows the last bracket on a line is skipped. A missing line feed means that the
    // text was cut short.
    auto nextLine = [&] {
        const size_t feed = text.find('\n', p);
        p = feed == std::string_view::npos ? text.size() : feed + 1;
        return feed != std::string_view::npos;
    };
    std::string type, date;
    if (!field(type, kMotdFieldLimit) || !field(date, kMotdFieldLimit) || !field(entry.sender, kMotdFieldLimit) ||
        !nextLine())
        return p;
    if (!field(entry.subjectKey, kMotdSubjectKeyLimit) || !nextLine())
        return p;
    // The body may span several lines, as it runs to the next "]", and needs no line feed after
    // it.
    if (!field(entry.body, kMotdFieldLimit))
        return p;
    entry.type = motdType(type);
    // A date that cannot be read leaves the field empty but does not cost the message.
    entry.date = shortDateOf(date);
    complete = true;
    return p;
}

std::vector<MotdEntry> parseMotdText(std::string_view text)
{
    std::vector<MotdEntry> entries;
    size_t at = 0;
    while (at < text.size())
    {
        // A line that does not begin with "[" is skipped. This also takes care of the line feed
        // left behind a body's closing bracket.
        if (text[at] != '[')
        {
            const size_t feed = text.find('\n', at);
            if (feed == std::string_view::npos)
                break;
            at = feed + 1;
            continue;
        }
        MotdEntry entry;
        bool complete = false;
        // The position always moves on, since a field takes at least its opening character. An
        // incomplete entry leaves it at the end of the text, which ends the loop.
        at = parseMotdEntry(text, at, entry, complete);
        // An entry whose last "]" ends the file is whole; only one cut short is dropped.
        if (complete)
            entries.push_back(std::move(entry));
    }
    return entries;
}

InboxManager* InboxManager::create(LocalNotificationCentre& centre, const MailTextSource* source)
{
    // The centre and source passed to a later call are ignored while an inbox exists.
    if (InboxManager* there = gInstance.load())
        return there;
    gInstance.store(new InboxManager(centre, source));
    return gInstance.load();
}

void InboxManager::destroy()
{
    // The pointer is swapped out before the delete, so instance() already gives null while the
    // destructor runs.
    delete gInstance.exchange(nullptr);
}

InboxManager* InboxManager::instance() { return gInstance.load(); }

InboxManager::InboxManager(LocalNotificationCentre& centre, const MailTextSource* source)
    : _centre(centre), _source(source ? source : &GameMailTextSource::instance())
{
    const std::pair<const char*, void (InboxManager::*)(const NotificationInfo&)> handlers[] = {
        {"OrbweaveGetMailHeadersTaskDone", &InboxManager::mailHeadersDone},
        {"OrbweaveGetMailTaskDone", &InboxManager::mailsDone},
        {"OrbweaveListAllPublisherFilesTaskDone", &InboxManager::listingDone},
        {"OrbweaveDownloadPublisherFileTaskDone", &InboxManager::downloadDone},
    };
    // The handler is captured as a copy under its own name because C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto& [name, handler] : handlers)
        _observers.push_back(
            _centre.addInfoObserver(name, [this, handler = handler](const NotificationInfo& info) { (this->*handler)(info); }));
    _observers.push_back(_centre.addInfoObserver("OrbweaveConnected", [this](const NotificationInfo&) { refreshInbox(); }));
}

// The lambdas hold this object, so each registration has to be taken back before it goes.
InboxManager::~InboxManager()
{
    for (int id : _observers)
        _centre.removeObserver(id);
}

int32_t InboxManager::getNumEntries() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return int32_t(_mail.size());
}

std::shared_ptr<MailBoxEntry> InboxManager::getEntryAt(int32_t index) const
{
    std::lock_guard<std::mutex> hold(_lock);
    if (index < 0 || size_t(index) >= _mail.size())
        return nullptr;
    // The index follows the map's iteration order, so an added or erased entry can shift it; to
    // find a message again, keep its id and use getMailForID.
    return std::next(_mail.begin(), index)->second;
}

std::shared_ptr<MailBoxEntry> InboxManager::getMailForID(uint64_t mailID) const
{
    std::lock_guard<std::mutex> hold(_lock);
    const auto it = _mail.find(mailID);
    return it == _mail.end() ? nullptr : it->second;
}

int32_t InboxManager::getNumEntriesRead() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return int32_t(std::count_if(_mail.begin(), _mail.end(), [](const auto& kv) { return kv.second->wasRead(); }));
}

// Both tests are needed: addMailData can fill the map from saved data before anything was
// retrieved, and a retrieval can end with no messages.
bool InboxManager::isPopulated() const { return _dataRetrieved.load() && getNumEntries() > 0; }

void InboxManager::refreshInbox()
{
    // A set _offlineDemo decides in place of the system data.
    const bool demo = _offlineDemo ? _offlineDemo() : offlineDemoMode();
    if (!demo)
    {
        // Without a connection the marks are not touched, so the entries held stay as they are.
        const OrbweaveManager* manager = OrbweaveManager::getInstance();
        if (!manager || !manager->mConnected.load())
            return;
    }
    {
        // The lock ends with this block: handleDownloadedMotd below takes it again, and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> hold(_lock);
        for (auto& kv : _mail)
            kv.second->setWasRefreshed(false);
    }
    if (demo)
        handleDownloadedMotd(kOfflineMotd);
    else if (OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance())
    {
        if (checkMailMessages())
            tasks->startGetMailHeadersTask();
        // The id lets listingDone pick out this listing from others that run through the same
        // task.
        if (checkMOTD())
            _currentTaskId.store(tasks->startListAllPublisherFilesTask(kMotdCategory, 0, kMotdName));
    }
    // In the demo the file has been read by now; online, the count is of the entries held when the
    // tasks are started.
    if (auto* progress = dynamic_cast<Progress::PlayerProgressGameService*>(gameServices().progress))
        if (progress->get())
            progress->get()->setCounter(kTotalMailMessagesCounter, getNumEntries());
}

void InboxManager::addEntry(const std::shared_ptr<MailBoxEntry>& entry)
{
    if (!entry)
        return;
    std::lock_guard<std::mutex> hold(_lock);
    // The map makes an empty slot for an unknown id, so a new message starts unread with no
    // clicks, while a known one passes its state on.
    std::shared_ptr<MailBoxEntry>& slot = _mail[entry->mailID()];
    entry->setWasRead(slot ? slot->wasRead() : false);
    entry->setLinkClickCount(slot ? slot->linkClickCount() : 0);
    entry->setWasRefreshed(true);
    // The entry is replaced, not altered: someone who still holds the old pointer keeps reading
    // the old object.
    slot = entry;
}

// Restores a saved state before its message arrives. With id 42 saved as read, the entry has no
// text yet; when the header of mail 42 comes, addEntry carries the read flag over to it.
void InboxManager::addMailData(uint64_t mailID, bool wasRead, int32_t linkClickCount)
{
    auto entry = std::make_shared<MailBoxEntry>();
    entry->setMailID(mailID);
    addEntry(entry);
    // Set after addEntry, which overwrites both values with those of the slot, or with unread and
    // 0 for a new one.
    entry->setWasRead(wasRead);
    entry->setLinkClickCount(linkClickCount);
}

std::vector<InboxManager::SavedMail> InboxManager::mailData() const
{
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<SavedMail> saved;
    for (const auto& [id, entry] : _mail)
        saved.push_back({id, entry->wasRead(), entry->linkClickCount()});
    return saved;
}

// True means that the file could be read, not that it held a message; the caller then treats its
// content as the full list.
bool InboxManager::parseMotD(const std::string& path)
{
    const std::string file = motdFile(path);
    std::error_code error;
    // The error_code overload reports a missing file without throwing, and the size is checked
    // before any content is taken into memory.
    const auto size = file.empty() ? 0 : fs::file_size(file, error);
    if (file.empty() || error || size == 0 || size > uintmax_t(kMaxMotdBytes))
        return false;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    if (text.empty())
        return false;
    for (MotdEntry& m : parseMotdText(text))
    {
        auto entry = std::make_shared<MailBoxEntry>();
        entry->setHeader(MailHeader::make(m.type, m.subjectKey, kMotdBodyKey));
        entry->setSender(std::move(m.sender));
        entry->setDate(std::move(m.date));
        // A key the localisation may not be asked for shows as it is.
        entry->setSubjectText(MailTextFormatter::localizedKey(*_source, m.subjectKey).value_or(m.subjectKey));
        // The id is hashed from the body before the next line moves the body away; the other order
        // would hash a moved-from string.
        entry->setMailID(fnv1a64(m.body));
        entry->setBodyText(std::move(m.body));
        addEntry(entry);
    }
    return true;
}

void InboxManager::handleDownloadedMotd(const std::string& path)
{
    if (parseMotD(path))
    {
        std::lock_guard<std::mutex> hold(_lock);
        // An entry that this refresh did not bring again is removed; erase gives the next
        // iterator, as the old one is no longer valid.
        for (auto it = _mail.begin(); it != _mail.end();)
            it = it->second->wasRefreshed() ? std::next(it) : _mail.erase(it);
    }
    else
        VQ_ERROR("Inbox", "the message file %s is missing, empty or unreadable; the inbox keeps its entries",
                 path.c_str());
    // Set after a failed read too: it says that a retrieval has ended, not that it brought
    // messages.
    _dataRetrieved.store(true);
    // Posted with the lock released, since a listener may ask for the entries and the getters take
    // it themselves.
    _centre.postInfo(kRefreshDisplay, {});
}

void InboxManager::mailHeadersDone(const NotificationInfo& info)
{
    const auto* task = dynamic_cast<const OrbweaveMailTask*>(taskOf(info));
    if (!task)
        return;
    std::vector<uint64_t> ids;
    // The count the task reports is limited by the mails handled at once and by the headers really
    // there, so the index stays inside the vector.
    const size_t count = std::min<size_t>({task->mMailCount, kMaxMails, task->mHeaders.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const zqMailHeader& h = task->mHeaders[i];
        auto entry = std::make_shared<MailBoxEntry>();
        // strnlen stops at the end of the array, so a name that fills it without a terminator is
        // not read past.
        entry->setSender(std::string(h.m_senderName, strnlen(h.m_senderName, sizeof h.m_senderName)));
        entry->setMailID(h.m_mailID);
        addEntry(entry);
        // The map shares this object, so the date set after addEntry shows in the stored entry as
        // well.
        entry->setDate(shortDateOf(int64_t(h.m_timeSent)));
        ids.push_back(h.m_mailID);
    }
    // The bodies are fetched in a second task with the ids just stored; mailsDone matches them to
    // these entries. Without ids no task is started.
    if (!ids.empty())
        if (OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance())
            tasks->startGetMailsTask(ids.data(), int32_t(ids.size()));
}

void InboxManager::storeMail(const std::shared_ptr<MailBoxEntry>& entry, const uint8_t* bytes, size_t received)
{
    MailHeader header;
    const MailHeader::Check check = MailHeader::readReceived(bytes, received, header);
    // The keys are looked at only after the check gave Ok, as the header is not to be relied on
    // otherwise.
    const bool plainKeys =
        check == MailHeader::Check::Ok && MailTextFormatter::isPlainKey(header.subjectKey()) &&
        MailTextFormatter::isPlainKey(header.bodyKey());
    if (!plainKeys)
    {
        // The last text is reached when the bytes passed the check but a key did not.
        VQ_ERROR("Inbox", "mail %llu: %s", static_cast<unsigned long long>(entry->mailID()),
                 check == MailHeader::Check::Short           ? "shorter than its header"
                 : check == MailHeader::Check::BadMagic      ? "not a mail (magic number)"
                 : check == MailHeader::Check::BadHeaderSize ? "a header size other than 536"
                 : check == MailHeader::Check::BodyPastEnd   ? "a body size past the bytes received"
                 : check == MailHeader::Check::UnterminatedKey ? "a key without its terminator"
                                                             : "a key that is not a plain localisation key");
        // The entry stays in the inbox with a fixed text, so a damaged mail is visible and can
        // still be marked as read.
        entry->setBodyText(kCorruptMessage);
        return;
    }
    entry->setHeader(header);
    const MailTextFormatter formatter(entry, _source);
    // A body that cannot be formatted shows the corrupt message, while a subject that cannot is
    // left empty.
    entry->setBodyText(formatter.stringFromBody().value_or(kCorruptMessage));
    entry->setSubjectText(formatter.stringFromSubject().value_or(std::string()));
}

void InboxManager::mailsDone(const NotificationInfo& info)
{
    const auto* task = dynamic_cast<const OrbweaveMailTask*>(taskOf(info));
    if (!task)
        return;
    const size_t count = std::min<size_t>({task->mMailCount, kMaxMails, task->mMails.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const zqMail& mail = task->mMails[i];
        // A body whose entry is no longer in the map is dropped; it does not bring the entry back.
        const std::shared_ptr<MailBoxEntry> entry = getMailForID(mail.m_mailID);
        if (!entry || !mail.m_buffer)
            continue;
        // The smaller number keeps the read inside the buffer: 5000 bytes reported for a buffer of
        // 4096 are read as 4096.
        storeMail(entry, static_cast<const uint8_t*>(mail.m_buffer), std::min(mail.m_stored, mail.m_capacity));
    }
}

void InboxManager::listingDone(const NotificationInfo& info)
{
    uint32_t expected = taskIdOf(info);
    const auto* task = dynamic_cast<const OrbweaveContentStreamingTask*>(taskOf(info));
    // The exchange claims the id: if _currentTaskId is 7 and task 7 reports, it becomes 0 and a
    // repeat finds nothing. An id of 0 is refused first, because it would match the idle state.
    if (!task || !expected || !_currentTaskId.compare_exchange_strong(expected, 0))
        return;
    if (task->mResultCount == 0)
        return;
    // Only the first result is used, whatever the listing holds beyond it.
    const zqFileMetaData& file = task->mResults[0];
    const std::string name(file.m_fileName, strnlen(file.m_fileName, sizeof file.m_fileName));
    // The listed name becomes a path: a plain file name only.
    if (!FileSystem::isSafePath(name) || name.find_first_of("/\\") != std::string::npos)
    {
        VQ_ERROR("Inbox", "the listing names the message file \"%.64s\", which is no plain file name", name.c_str());
        return;
    }
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    // The same field now holds the download's id, which downloadDone claims in the same way.
    if (tasks)
        _currentTaskId.store(tasks->startDownloadPublisherFileTask(file.m_fileID, ("../Documents/" + name).c_str(),
                                                                   nullptr, false));
}

void InboxManager::downloadDone(const NotificationInfo& info)
{
    uint32_t expected = taskIdOf(info);
    const auto* task = dynamic_cast<const OrbweaveContentStreamingTask*>(taskOf(info));
    if (!task || !expected || !_currentTaskId.compare_exchange_strong(expected, 0))
        return;
    // The destination given to the download comes back here as the path to read; motdFile resolves
    // it to a place on disk.
    if (task->mTransfer.m_category == kMotdCategory)
        handleDownloadedMotd(std::string(task->mDestination, strnlen(task->mDestination, sizeof task->mDestination)));
}

} // namespace Vyx::Game
