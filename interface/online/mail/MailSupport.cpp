/*
 * Gives the mail screens a replaceable table of service callbacks, and small helpers that file,
 * name and count mail. The table is one object shared by all callers of mailScreens(), so a
 * callback replaced there stays replaced until resetMailScreens() assigns the defaults again. The
 * default task callbacks look their manager up at each call, not when the table is built.
 */
#include "interface/online/mail/MailSupport.h"

#include "game/online/InboxManager.h"
#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/progress/PlayerProgress.h"
#include "interface/online/mail/MailScreens.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Online {

namespace {

MailServices defaults()
{
    MailServices s;
    s.inbox = [] { return Game::InboxManager::instance(); };
    s.downloadUserFileBySlot = [](const std::string& owner, int32_t slot, const std::string& destination) {
        Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startDownloadUserFileBySlotTask(owner.c_str(), slot, destination.c_str()) : 0u;
    };
    s.deleteMail = [](uint64_t mailID) {
        Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startDeleteMailTask(mailID) : 0u;
    };
    s.sendMail = [](const std::string& recipient, const void* record) {
        Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startSendMailTask(recipient.c_str(), record) : 0u;
    };
    // Set to an empty body rather than left unset: calling an unset std::function throws.
    s.saveMailData = [] {};
    return s;
}

} // namespace

MailServices& mailScreens()
{
    static MailServices services = defaults();
    return services;
}

void resetMailScreens() { mailScreens() = defaults(); }

namespace Mail {

size_t sectionOfType(uint8_t type)
{
    // Picked out first, as both types lie above MAIL_NEWS and would otherwise end as news: 7 stops
    // here, 4 passes the next test, 9 reaches the last return.
    if (type == Game::MAIL_PATCH || type == Game::MAIL_NEW_CONTENT)
        return kNewContentSection;
    if (type < Game::MAIL_NEWS)
        return kMailSection;
    return kNewsSection;
}

std::string senderText(const Game::MailBoxEntry& entry)
{
    return entry.header().mType == Game::MAIL_NEWS ? Shell::localizedString("Tunelark") : entry.sender();
}

void addToCounter(int32_t counter)
{
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->setCounter(counter, progress->readCounter(counter) + 1);
}

void onMainAndWait(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work)
{
    // Lives to the end of the function, so the pass stays released through the whole wait.
    Shell::PassLock::Released away;
    Play::runOnMain(alive, std::move(work), true);
}

} // namespace Mail

} // namespace Vyx::Online
