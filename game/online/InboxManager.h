#pragma once
// The player's inbox: the messages of the day the content service publishes as "motd.txt"
// and, when switched on, the player's mail from the messaging service, as MailBoxEntry
// objects keyed by their 64-bit identifiers, with each entry's read state and link-click
// count kept across runs through the save store. Task notifications arrive on the game
// thread, the screens and the save store read on the main thread: the inbox map is under one
// lock, and no notification is posted while it is held.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "game/online/MailBoxEntry.h"

namespace Vyx::Game {

class LocalNotificationCentre;
class MailTextSource;
struct NotificationValue;

// One entry of the message file, as read.
struct MotdEntry
{
    uint8_t type = 0;
    std::string date;
    std::string sender;
    std::string subjectKey;
    std::string body;
};

// The message file's format (docs/formats/motd.md). A field is the text after one opening
// character up to the next "]", kept to kMotdFieldLimit characters (the subject key to
// kMotdSubjectKeyLimit); an entry is complete when all five fields found their "]".
inline constexpr size_t kMotdFieldLimit = 1023;
inline constexpr size_t kMotdSubjectKeyLimit = 63;
// The entry that begins with the "[" at `at`; answers the position after it (the end of the
// text for an incomplete entry).
size_t parseMotdEntry(std::string_view text, size_t at, MotdEntry& entry, bool& complete);
// Every complete entry of the text, in order.
std::vector<MotdEntry> parseMotdText(std::string_view text);
// The published 64-bit FNV-1a hash of the bytes.
uint64_t fnv1a64(std::string_view bytes);
// The short date style of this host, "M/D/YY": of a date text (M/D/YY or M/D/YYYY; empty
// when it is none), and of seconds since 1970 (UTC).
std::string shortDateOf(std::string_view text);
std::string shortDateOf(int64_t secondsSince1970);

class InboxManager
{
public:
    static constexpr const char* kRefreshDisplay = "refreshInboxDisplay";
    static constexpr const char* kMotdName = "motd.txt";
    static constexpr const char* kOfflineMotd = "Data/OfflineDemoMode/motd.txt";
    static constexpr const char* kCorruptMessage = "Corrupt Message";
    static constexpr const char* kMotdBodyKey = "%S.NAME sent this.";
    static constexpr int32_t kMotdCategory = 1;
    static constexpr uint32_t kMaxMails = 50;
    // A message file larger than this is not loaded.
    static constexpr int64_t kMaxMotdBytes = 1 << 20;
    // The player progress's general counter totalMailMessages.
    static constexpr int32_t kTotalMailMessagesCounter = 47;

    // The inbox of the run, listening on the centre; a second create answers the one there
    // is. Null source: the game's.
    static InboxManager* create(LocalNotificationCentre& centre, const MailTextSource* source = nullptr);
    static void destroy();
    static InboxManager* instance();

    InboxManager(LocalNotificationCentre& centre, const MailTextSource* source);
    ~InboxManager();
    InboxManager(const InboxManager&) = delete;
    InboxManager& operator=(const InboxManager&) = delete;

    int32_t getNumEntries() const;
    // In identifier order; null outside.
    std::shared_ptr<MailBoxEntry> getEntryAt(int32_t index) const;
    std::shared_ptr<MailBoxEntry> getMailForID(uint64_t mailID) const;
    int32_t getNumEntriesRead() const;
    // At least one entry, and a message file processed.
    bool isPopulated() const;

    // Outside offline demo mode nothing happens unless the connection manager is connected.
    void refreshInbox();
    // Inserts or replaces the entry under its identifier, keeping the old one's read state and
    // click count; the entry is marked found again.
    void addEntry(const std::shared_ptr<MailBoxEntry>& entry);
    // The save store's load: an entry of the identifier alone, with its saved state.
    void addMailData(uint64_t mailID, bool wasRead, int32_t linkClickCount);
    // What the save store writes back, per entry.
    struct SavedMail
    {
        uint64_t mailID;
        bool wasRead;
        int32_t linkClickCount;
    };
    std::vector<SavedMail> mailData() const;

    // The message file at a path the download or the offline data gives ("../Documents/..."
    // or a data path such as kOfflineMotd): false when it is missing, unloadable or empty.
    bool parseMotD(const std::string& path);
    // Parses the file; only when it parsed are the entries not found again removed. Then the
    // inbox counts as retrieved and kRefreshDisplay is posted.
    void handleDownloadedMotd(const std::string& path);

    bool checkMOTD() const { return _checkMOTD.load(); }
    void setCheckMOTD(bool on) { _checkMOTD.store(on); }
    bool checkMailMessages() const { return _checkMailMessages.load(); }
    void setCheckMailMessages(bool on) { _checkMailMessages.store(on); }
    uint32_t currentTaskId() const { return _currentTaskId.load(); }
    // Whether the run is in offline demo mode (empty: the system data's _offlineDemoMode).
    void setOfflineDemoQuery(std::function<bool()> query) { _offlineDemo = std::move(query); }

    // The notification handlers (public for tests that deliver them by hand).
    void mailHeadersDone(const std::vector<NotificationValue>& info);
    void mailsDone(const std::vector<NotificationValue>& info);
    void listingDone(const std::vector<NotificationValue>& info);
    void downloadDone(const std::vector<NotificationValue>& info);

private:
    void storeMail(const std::shared_ptr<MailBoxEntry>& entry, const uint8_t* bytes, size_t received);

    LocalNotificationCentre& _centre;
    const MailTextSource* _source;
    std::vector<int> _observers;
    mutable std::mutex _lock;
    std::map<uint64_t, std::shared_ptr<MailBoxEntry>> _mail;
    std::atomic<uint32_t> _currentTaskId{0};
    std::atomic<bool> _checkMOTD{true};
    std::atomic<bool> _checkMailMessages{false};
    std::atomic<bool> _dataRetrieved{false};
    std::function<bool()> _offlineDemo;
};

} // namespace Vyx::Game
