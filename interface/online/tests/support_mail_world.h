#pragma once
// The mail screens' stage: the challenge world (song list, profile, sample challenges) with an
// inbox of entries made by the test and the mail services recorded.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/core/GameServices.h"
#include "game/online/InboxManager.h"
#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/mail/MailScreens.h"
#include "interface/online/store/StoreServices.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/tests/support_challenge_world.h"

namespace Vyx::Online::Test {

struct MailWorld : Play::Test::ChallengeWorld
{
    struct Download
    {
        std::string owner;
        int32_t slot = 0;
        std::string destination;
    };
    Game::LocalNotificationCentre centre;
    Game::InboxManager* inbox = nullptr;
    std::vector<Download> downloads;
    std::vector<uint64_t> deletes;
    std::vector<std::string> sends; // recipient + "|" + text
    uint32_t nextTaskId = 100, sendAnswer = 0;
    int saves = 0;

    MailWorld()
    {
        registerOnlineClasses();
        inbox = Game::InboxManager::create(centre);
        MailServices& m = mailScreens();
        m.inbox = [this] { return inbox; };
        m.downloadUserFileBySlot = [this](const std::string& owner, int32_t slot, const std::string& destination) {
            downloads.push_back({owner, slot, destination});
            return nextTaskId++;
        };
        m.deleteMail = [this](uint64_t id) {
            deletes.push_back(id);
            return nextTaskId++;
        };
        m.sendMail = [this](const std::string& recipient, const void* record) {
            sends.push_back(recipient + "|" + static_cast<const char*>(record));
            return sendAnswer;
        };
        m.saveMailData = [this] { ++saves; };
    }
    ~MailWorld()
    {
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        // The library's own classes back over the stand-ins (one test program runs them all).
        registerOnlineClasses();
        resetMailScreens();
        resetStoreServices();
        Game::InboxManager::destroy();
    }

    // An entry of that type in the inbox (arguments "?" but the one given at 1).
    std::shared_ptr<Game::MailBoxEntry> add(uint8_t type, uint64_t id, const std::string& sender,
                                            const std::string& subject, const std::string& arg1 = "?")
    {
        auto entry = std::make_shared<Game::MailBoxEntry>();
        Game::MailHeader header = Game::MailHeader::make(type, "MOTD_subject", "MOTD_body");
        std::snprintf(header.mArg[1], sizeof header.mArg[1], "%s", arg1.c_str());
        entry->setHeader(header);
        entry->setMailID(id);
        entry->setSender(sender);
        entry->setSubjectText(subject);
        entry->setBodyText("Body of " + subject);
        entry->setDate("12/24/26");
        inbox->addEntry(entry);
        return inbox->getMailForID(id);
    }
    // A task notification of that name and identifier on the default centre.
    static void postTask(const std::string& name, uint32_t id)
    {
        Kit::NotificationCentre::defaultCentre().post(name, nullptr, Kit::UserInfo{{"taskId", int64_t(id)}});
    }
    int32_t counter(int32_t index) { return profile().readCounter(index); }
};

} // namespace Vyx::Online::Test
