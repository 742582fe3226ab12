/*
 * Turns each social task into a call on one of the lobby's services. In every class start checks
 * the kind, names the task, fetches the service, issues the call and returns what keepRemoteTask
 * makes of the resulting remote task. An unknown kind or an absent service ends it with 0 and
 * nothing sent. The two register tasks also carry a link token, wiped after use and again on
 * destruction.
 */
#include "game/online/OrbweaveSocialTasks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/online/AccountCredentials.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqLobby/zqTitleUtilities/zqTitleUtilities.h"

namespace Vyx::Game {

// explicit_bzero because a compiler may drop a plain memset on memory about to die. This covers a
// task that never reached the register call, such as one whose start found no service.
OrbweaveFacebookTask::~OrbweaveFacebookTask() { explicit_bzero(mLinkToken, sizeof mLinkToken); }

int OrbweaveFacebookTask::start()
{
    // Indexed by mKind, so the order must follow the enum; the empty entry fills slot 0 because
    // the kinds begin at 1.
    static const char* const kNames[] = {"", "RegisterFacebookAccountTask", "PostFacebookMessageTask",
                                         "UnregisterFacebookAccountTask", "UploadPhotoTask"};
    if (mKind < REGISTER || mKind > UPLOAD_PHOTO)
        return 0;
    setName(kNames[mKind]);
    zqFacebook* facebook = getOrbweaveLobbyService(&zqLobbyService::getFacebook);
    if (!facebook)
        return 0;
    zqReference<zqRemoteTask> task;
    switch (mKind)
    {
    case REGISTER: {
        const AccountCredentials* account = AccountCredentials::getInstance();
        if (account)
            facebook->registerAccount(task, account->getFacebookAccountName(), mLinkToken);
        // Sent or refused, the token has done its work.
        explicit_bzero(mLinkToken, sizeof mLinkToken);
        break;
    }
    case POST: {
        const char* texts[6];
        for (int i = 0; i < 6; ++i)
            texts[i] = mTexts[i].c_str();
        facebook->post(task, texts);
        break;
    }
    case UNREGISTER:
        facebook->unregisterAccount(task);
        break;
    case UPLOAD_PHOTO:
        facebook->uploadPhoto(task, mPhotoFileID, mHasCaption ? mTexts[0].c_str() : nullptr);
        break;
    }
    return keepRemoteTask(task);
}

// The text is the link token or the message, depending on the kind. A token that fails the size
// check is left out whole, never cut. A post of 140 characters just fits the 141-byte buffer; one
// of 141, or a null text, becomes "Invalid Post".
OrbweaveTwitterTask::OrbweaveTwitterTask(Kind kind, const char* text) : mKind(kind)
{
    if (kind == REGISTER)
    {
        if (fitsField(text, sizeof mLinkToken))
            std::snprintf(mLinkToken, sizeof mLinkToken, "%s", text);
    }
    else
        std::snprintf(mMessage, sizeof mMessage, "%s",
                      text && std::strlen(text) <= kMessageLength ? text : "Invalid Post");
}

OrbweaveTwitterTask::~OrbweaveTwitterTask()
{
    explicit_bzero(mLinkToken, sizeof mLinkToken);
    // Reports failure for a task dropped before handleDone or handleFailed ran. A callback that
    // throws here would terminate the program, since destructors are noexcept.
    end(false);
}

// mEnded is moved out before the call, so a second end, even from inside the callback, finds it
// empty and does nothing. The explicit null is needed because a moved-from std::function has
// unspecified content.
void OrbweaveTwitterTask::end(bool ok)
{
    if (std::function<void(bool)> ended = std::move(mEnded))
    {
        mEnded = nullptr;
        ended(ok);
    }
}

int OrbweaveTwitterTask::start()
{
    if (mKind != REGISTER && mKind != POST)
        return 0;
    setName(mKind == REGISTER ? "RegisterTwitterAccountTask" : "PostTwitterMessageTask");
    zqTwitter* twitter = getOrbweaveLobbyService(&zqLobbyService::getTwitter);
    if (!twitter)
        return 0;
    zqReference<zqRemoteTask> task;
    if (mKind == POST)
        twitter->post(task, mMessage);
    else
    {
        if (const AccountCredentials* account = AccountCredentials::getInstance())
            twitter->registerAccount(task, account->getTwitterAccountName(), mLinkToken);
        explicit_bzero(mLinkToken, sizeof mLinkToken);
    }
    return keepRemoteTask(task);
}

OrbweaveFriendsTask::OrbweaveFriendsTask(Kind kind, const char* userName) : mKind(kind)
{
    copyUserName(mUserName, userName);
}

int OrbweaveFriendsTask::start()
{
    static const char* const kNames[] = {"AcceptProposalTask",      "GetFriendsTask",        "GetIncomingProposalsTask",
                                         "GetOutgoingProposalsTask", "ProposeFriendshipTask", "RejectProposalTask",
                                         "RemoveFriendTask",         "WithdrawProposalTask"};
    if (mKind < ACCEPT_PROPOSAL || mKind > WITHDRAW_PROPOSAL)
        return 0;
    setName(kNames[mKind]);
    zqFriends* friends = getOrbweaveLobbyService(&zqLobbyService::getFriends);
    if (!friends)
        return 0;
    const uint64_t user = zqAuthUtility::getUserID(mUserName);
    zqReference<zqRemoteTask> task;
    switch (mKind)
    {
    case ACCEPT_PROPOSAL:
        friends->acceptProposal(task, user);
        break;
    case GET_FRIENDS:
        // The call gets a bare pointer into mFriends, already sized to kMaxResults; resizing the
        // vector while the task is pending would move that storage away.
        friends->getFriends(task, mFriends.data(), kMaxResults);
        break;
    case GET_INCOMING_PROPOSALS:
        friends->getIncomingProposals(task, mProposals.data(), kMaxResults);
        break;
    case GET_OUTGOING_PROPOSALS:
        friends->getOutgoingProposals(task, mProposals.data(), kMaxResults);
        break;
    case PROPOSE_FRIENDSHIP:
        friends->proposeFriendship(task, user, nullptr, 0);
        break;
    case REJECT_PROPOSAL:
        friends->rejectProposal(task, user);
        break;
    case REMOVE_FRIEND:
        friends->removeFriend(task, user);
        break;
    case WITHDRAW_PROPOSAL:
        friends->withdrawProposal(task, user);
        break;
    }
    return keepRemoteTask(task);
}

OrbweavePushNotificationTask::OrbweavePushNotificationTask(Kind kind, const void* bytes, uint32_t length,
                                                           const uint64_t* recipients, int32_t count)
    : mKind(kind)
{
    // Input over 256 bytes is dropped whole, leaving mTokenLength 0. At exactly 256 the buffer's
    // extra zero byte still ends the string.
    if (bytes && length <= kMessageSize)
    {
        std::memcpy(mMessage, bytes, length);
        mTokenLength = length;
    }
    if (recipients && count > 0)
        mRecipients.assign(recipients, recipients + count);
}

int OrbweavePushNotificationTask::start()
{
    if (mKind != SEND_NOTIFICATION && mKind != SEND_DEVICE_TOKEN)
        return 0;
    setName(mKind == SEND_NOTIFICATION ? "SendApplePushNotificationTask" : "SendAppleDeviceTokenTask");
    zqApplePushNotification* push = getOrbweaveLobbyService(&zqLobbyService::getApplePushNotification);
    if (!push)
        return 0;
    zqReference<zqRemoteTask> task;
    // A notification is passed without a length and relies on its closing zero; a device token may
    // contain zero bytes, hence mTokenLength.
    if (mKind == SEND_NOTIFICATION)
        push->sendPushNotification(task, mMessage, mRecipients.data(), uint32_t(mRecipients.size()));
    else
        push->setDeviceToken(task, mMessage, mTokenLength);
    return keepRemoteTask(task);
}

} // namespace Vyx::Game
