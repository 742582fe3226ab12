#pragma once
// One message of the inbox: its header with the texts made from it, the sender, the date and
// the state the save store keeps. The game thread (task notifications) and the main thread
// (screens, save store) both touch entries: texts, identifier and header are read and written
// whole under the entry's lock; the three state fields are sequentially consistent atomics.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "game/online/MailHeader.h"

namespace Vyx::Game {

class MailBoxEntry
{
public:
    MailBoxEntry() = default;
    MailBoxEntry(const MailBoxEntry&) = delete;
    MailBoxEntry& operator=(const MailBoxEntry&) = delete;

    std::string sender() const;
    void setSender(std::string text);
    std::string date() const;
    void setDate(std::string text);
    std::string bodyText() const;
    void setBodyText(std::string text);
    std::string subjectText() const;
    void setSubjectText(std::string text);
    uint64_t mailID() const;
    void setMailID(uint64_t id);
    MailHeader header() const;
    void setHeader(const MailHeader& header);

    bool wasRead() const { return _wasRead.load(); }
    void setWasRead(bool on) { _wasRead.store(on); }
    bool wasRefreshed() const { return _wasRefreshed.load(); }
    void setWasRefreshed(bool on) { _wasRefreshed.store(on); }
    int32_t linkClickCount() const { return _linkClickCount.load(); }
    void setLinkClickCount(int32_t count) { _linkClickCount.store(count); }

    // Types 5 to 7 (news, patch, new content).
    bool isNews() const;
    // Argument 0 to 5 of the header; empty outside.
    std::string getArg(int index) const;

private:
    mutable std::mutex _lock;
    std::string _sender;
    std::string _date;
    std::string _bodyText;
    std::string _subjectText;
    uint64_t _mailID = 0;
    MailHeader _header;
    std::atomic<bool> _wasRead{false};
    std::atomic<bool> _wasRefreshed{false};
    std::atomic<int32_t> _linkClickCount{0};
};

} // namespace Vyx::Game
