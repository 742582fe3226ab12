/*
 * Hands out and replaces an entry's texts, identifier and header one at a time, working on copies
 * while the entry's mutex is held. Results are values, so a caller keeps a steady snapshot without
 * a lock of its own. Two calls are two separate lockings: a header and a sender read one after the
 * other may straddle another thread's write.
 */
#include "game/online/MailBoxEntry.h"

namespace Vyx::Game {

// The returned copy is finished before the guard unlocks, so a reader can't meet a half-replaced
// string. Setters take text by value, which leaves only the move to be done under the mutex.
#define VQ_ENTRY_TEXT(Get, Set, member)                                                                     \
    std::string MailBoxEntry::Get() const                                                                  \
    {                                                                                                      \
        std::lock_guard<std::mutex> hold(_lock);                                                           \
        return member;                                                                                     \
    }                                                                                                      \
    void MailBoxEntry::Set(std::string text)                                                               \
    {                                                                                                      \
        std::lock_guard<std::mutex> hold(_lock);                                                           \
        member = std::move(text);                                                                          \
    }

VQ_ENTRY_TEXT(sender, setSender, _sender)
VQ_ENTRY_TEXT(date, setDate, _date)
VQ_ENTRY_TEXT(bodyText, setBodyText, _bodyText)
VQ_ENTRY_TEXT(subjectText, setSubjectText, _subjectText)
#undef VQ_ENTRY_TEXT

uint64_t MailBoxEntry::mailID() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _mailID;
}

void MailBoxEntry::setMailID(uint64_t id)
{
    std::lock_guard<std::mutex> hold(_lock);
    _mailID = id;
}

MailHeader MailBoxEntry::header() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _header;
}

void MailBoxEntry::setHeader(const MailHeader& header)
{
    std::lock_guard<std::mutex> hold(_lock);
    _header = header;
}

// Relies on the three news types being consecutive in MailType. A default header has type 0, so an
// entry whose header was not set is not news.
bool MailBoxEntry::isNews() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _header.mType >= MAIL_NEWS && _header.mType <= MAIL_NEW_CONTENT;
}

std::string MailBoxEntry::getArg(int index) const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _header.arg(index);
}

} // namespace Vyx::Game
