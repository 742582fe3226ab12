/*
 * Turns an achievement into text, posts it to the networks the account has switched on and counts
 * it in the player's progress. A brag becomes a mail, the formatter writes its text, and up to two
 * posts start whose answers meet in one shared counter; the last answer reports a single outcome.
 * The avatar photo takes a separate path, which repeats on the run loop until the upload queue has
 * a file.
 */
#include "game/online/FriendMonitor.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "game/core/GameLog.h"
#include "game/online/AccountCredentials.h"
#include "game/online/FacebookConnect.h"
#include "game/online/MailTextFormatter.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Game {

namespace {

std::mutex gInstanceLock;
FriendMonitor* gInstance = nullptr;

// The general counters of the brag types 0 to 4 (types 2 and 3 share the level-up one).
constexpr int32_t kHighScoreBrags = 14;
constexpr int32_t kLevelUpBrags = 15;
constexpr int32_t kPhotoboothBrags = 16;
constexpr int32_t kChallengeBrags = 17;
// Indexed by brag type: type 1 raises counter 17 and type 4 counter 16. Types 5 to 7 lie past the
// end, so brag tests the table's size before reading it.
constexpr int32_t kTypeCounters[5] = {kHighScoreBrags, kChallengeBrags, kLevelUpBrags, kLevelUpBrags, kPhotoboothBrags};

bool connected()
{
    // A missing manager counts as offline.
    const OrbweaveManager* manager = OrbweaveManager::getInstance();
    return manager && manager->mConnected.load();
}

} // namespace

FriendMonitor* FriendMonitor::instance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance)
        gInstance = new FriendMonitor();
    return gInstance;
}

void FriendMonitor::destroy()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // A waiting photo retry holds a bare pointer to this object, so it is cancelled before the
    // delete; otherwise the loop would call into freed memory.
    if (gInstance)
        if (Kit::RunLoop* loop = gInstance->runLoop())
            loop->cancelPerforms(gInstance);
    delete gInstance;
    gInstance = nullptr;
}

const char* FriendMonitor::subjectKey(int32_t type)
{
    // The range is tested before the cast, as type 256 would wrap to 0 in a uint8_t and get the
    // keys of type 0.
    return type >= 0 && type < kTypeCount ? MailHeader::subjectKeyOf(uint8_t(type)) : nullptr;
}

const char* FriendMonitor::bodyKey(int32_t type)
{
    return type >= 0 && type < kTypeCount ? MailHeader::bodyKeyOf(uint8_t(type)) : nullptr;
}

std::string FriendMonitor::cutArgument(const std::string& text)
{
    if (text.size() <= BragMail::kArgBytes)
        return text;
    // Back off continuation bytes so no character is split.
    size_t end = BragMail::kArgBytes;
    // text[end] is the first byte dropped; if it is a continuation byte, the cut lies inside a
    // character. With 62 ASCII letters and then a two-byte character, byte 63 is a continuation
    // and byte 62 a lead byte, so 62 bytes are kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string FriendMonitor::localise(const std::string& key) const
{
    if (_settings.localise)
        return _settings.localise(key);
    const MailTextSource& source = _settings.mailText ? *_settings.mailText : GameMailTextSource::instance();
    std::string text;
    return source.localized(key, text) ? text : key;
}

BragText FriendMonitor::formatMail(const BragMail& mail, const MailTextSource* source)
{
    MailHeader header = MailHeader::make(uint8_t(mail.type), mail.subjectKey, mail.bodyKey);
    header.mSenderRanks[0] = mail.senderRanks[0];
    header.mSenderRanks[1] = mail.senderRanks[1];
    for (size_t i = 0; i < BragMail::kArgCount; ++i)
        header.setArg(int(i), mail.args[i]);
    // The formatter works on a mailbox entry, so the mail is copied into a temporary one that
    // never enters a mailbox here.
    auto entry = std::make_shared<MailBoxEntry>();
    entry->setSender(mail.sender);
    entry->setHeader(header);
    const MailTextFormatter formatter(entry, source);
    // A subject or body the formatter cannot make becomes an empty string.
    return {formatter.stringFromSubject().value_or(std::string()), formatter.stringFromBody().value_or(std::string())};
}

Kit::RunLoop* FriendMonitor::runLoop() const
{
    return _settings.runLoop ? _settings.runLoop : Kit::RunLoop::main();
}

BragMail FriendMonitor::makeMail(int32_t type, const std::vector<std::string>* args) const
{
    BragMail mail;
    mail.type = type;
    mail.subjectKey = subjectKey(type) ? subjectKey(type) : "";
    mail.bodyKey = bodyKey(type) ? bodyKey(type) : "";
    // Slots not filled here keep their "?": two arguments leave args[2] to args[5] as they were.
    if (args)
        for (size_t i = 0; i < args->size() && i < BragMail::kArgCount; ++i)
            if ((*args)[i].find('\0') == std::string::npos)
                mail.args[i] = cutArgument((*args)[i]);
    const AccountCredentials* account = AccountCredentials::getInstance();
    // An absent or anonymous account has no name to sign with, so the localised product name
    // stands in.
    mail.sender = !account || account->mAnonymousAccount ? localise("Tunelark iPhone") : account->getAccountName();
    return mail;
}

namespace {

// The posts of one brag still to be answered; the last answer tells the outcome.
struct BragPosts
{
    int32_t left = 1; // the brag's own hold, let go once every post is sent
    bool failed = false;
    FriendMonitor::BragEnded ended;

    // With both networks on, left goes from 1 to 3; the two answers and the brag's own release
    // bring it to 0, and whichever comes last reports. One failure marks the whole brag as failed,
    // whatever follows.
    void answered(bool ok)
    {
        failed = failed || !ok;
        if (--left == 0 && ended)
            ended(failed ? BragOutcome::Failed : BragOutcome::Posted);
    }
};

} // namespace

void FriendMonitor::brag(int32_t type, const std::vector<std::string>* args, BragEnded ended)
{
    // Usable only until ended is moved into posts; after that the outcome must go through posts.
    auto nothing = [&ended] {
        if (ended)
            ended(BragOutcome::NothingSent);
    };
    if (!connected())
        return nothing();
    if (!subjectKey(type))
    {
        VQ_ERROR("Orbweave--Social", "a brag of type %d is not one of the mail types", int(type));
        return nothing();
    }
    const BragMail mail = makeMail(type, args);
    const BragText text = _settings.formatter ? _settings.formatter(mail) : formatMail(mail, _settings.mailText);
    const AccountCredentials* account = AccountCredentials::getInstance();
    const bool twitter = account && account->mPublishToTwitter, facebook = account && account->mPublishToFacebook;
    auto posts = std::make_shared<BragPosts>();
    posts->ended = std::move(ended);
    if (twitter)
    {
        // Counted before the task starts, so an answer given inside the call cannot bring the
        // count to 0 while the brag still holds it.
        ++posts->left;
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        // The task ends on the pumping thread: its answer is taken to the main loop.
        auto taskEnded = [posts, loop = runLoop()](bool ok) {
            // With no loop, already on the main thread, or when the queue does not take the work,
            // the answer is given right here, so the count still falls.
            if (loop && !loop->queue().isMainThread() && loop->queue().post([posts, ok] { posts->answered(ok); }))
                return;
            posts->answered(ok);
        };
        // A task that did not start is answered as failed here; otherwise the count would never
        // reach 0 and the caller would hear nothing.
        if (!tasks || tasks->startPostTwitterMessageTask(text.body.c_str(), taskEnded) == 0)
            posts->answered(false);
    }
    PlayerProgress* progress = _settings.progress;
    if (facebook)
    {
        if (progress)
            progress->bumpSocial(Progress::SC_SocialMessages);
        ++posts->left;
        FacebookConnect* social = FacebookConnect::instance();
        auto answered = [posts](bool ok) { posts->answered(ok); };
        if (type == kAvatarUpdate)
            social->uploadPhoto(kAvatarPicture, text.body, answered);
        else
            social->postOnWall(text.body, answered);
    }
    // Counted when the brag is made, whatever the posts come to and even with both switches off.
    if (progress)
    {
        progress->bumpBragCount();
        if (type < int32_t(sizeof kTypeCounters / sizeof kTypeCounters[0]))
            progress->bumpCounter(kTypeCounters[type]);
    }
    // Returns without releasing the hold, since answered(true) would report Posted for a brag that
    // sent nothing.
    if (!twitter && !facebook)
        return posts->ended ? posts->ended(BragOutcome::NothingSent) : void();
    // Releases the brag's own hold; if the posts have all been answered by now, the outcome is
    // told from this line.
    posts->answered(true);
}

void FriendMonitor::uploadFacebookPhoto()
{
    // File id 0, or no queue, means there is no avatar yet, and the call schedules itself again.
    // Without a run loop there is no retry.
    const OrbweaveUploadQueue* queue = OrbweaveUploadQueue::getInstance();
    const uint64_t id = queue ? queue->getAvatarFileID() : 0;
    if (id != 0)
    {
        if (OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance())
            tasks->startUploadPhotoTask(id, "My Avatar");
        return;
    }
    if (Kit::RunLoop* loop = runLoop())
        loop->performAfter(this, "uploadFacebookPhoto", kPhotoRetry, [this] { uploadFacebookPhoto(); });
}

} // namespace Vyx::Game
