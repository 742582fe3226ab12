// Mutated message files and received mails: the first byte chooses. 'M': the rest is a message
// file, parsed into entries; otherwise the rest is a received mail, read within its sizes and,
// when it reads, formatted (its keys' templates and the bytes themselves as a template). Any
// bytes end in entries, a verdict or text, never a read outside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "game/online/InboxManager.h"
#include "game/online/MailHeader.h"
#include "game/online/MailTextFormatter.h"
#include "game/online/tests/support_mail.h"

using namespace Vyx::Game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Exactly the bytes given, in a buffer of their own.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size - 1 ? size - 1 : 1]);
    std::memcpy(bytes.get(), data + 1, size - 1);
    const size_t n = size - 1;
    if (data[0] == 'M')
    {
        for (const MotdEntry& e : parseMotdText(std::string_view(reinterpret_cast<const char*>(bytes.get()), n)))
        {
            if (e.subjectKey.size() > kMotdSubjectKeyLimit || e.body.size() > kMotdFieldLimit ||
                e.sender.size() > kMotdFieldLimit || (e.type != 0 && e.type != MAIL_NEWS && e.type != MAIL_NEW_CONTENT))
                __builtin_trap();
            (void)fnv1a64(e.body);
        }
        return 0;
    }
    static mailtest::FakeMailText text = [] {
        mailtest::FakeMailText t;
        t.texts = {{"MailBody_HighScore", "%S.NAME scored %ARG.0 on %ARG.1 (%S.RANKNAME.GUITAR, %S.RANK.BASS)"},
                   {"MailSubject_HighScore", "%P.NAME, %S.NAME %P.RANKNAME.BASS"}};
        return t;
    }();
    MailHeader header;
    if (MailHeader::readReceived(bytes.get(), n, header) != MailHeader::Check::Ok)
        return 0;
    auto entry = std::make_shared<MailBoxEntry>();
    entry->setHeader(header);
    entry->setSender(header.arg(5));
    const MailTextFormatter f(entry, &text);
    (void)f.stringFromBody();
    (void)f.stringFromSubject();
    (void)f.stringFromString(std::string_view(reinterpret_cast<const char*>(bytes.get()), n));
    return 0;
}
