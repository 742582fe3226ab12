#pragma once
// The social tasks: Facebook, Twitter, friends and push notifications (the last against the
// lobby; this host has no push service of its own).
// The register tasks carry the sign-in provider's link token in place of a password: it
// travels only over the encrypted lobby, is zeroed with the task and is never logged.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/OrbweaveTask.h"
#include "online/zqLobby/zqFriends/zqFriends.h"

namespace Vyx::Game {

// A link token fits the service's 64-byte password field with its terminator.
inline constexpr size_t kLinkTokenSize = 64;

class OrbweaveFacebookTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        REGISTER = 1,
        POST = 2,
        UNREGISTER = 3,
        UPLOAD_PHOTO = 4,
    };
    static constexpr size_t kTextSizes[6] = {255, 255, 255, 4096, 1024, 1024};
    explicit OrbweaveFacebookTask(Kind kind) : mKind(kind) {}
    ~OrbweaveFacebookTask() override;
    int start() override;

    Kind mKind;
    // Post: the six texts (one too long for its field is empty); photo: the caption in 0.
    std::string mTexts[6];
    bool mHasCaption = false;
    uint64_t mPhotoFileID = 0;
    char mLinkToken[kLinkTokenSize] = {};
};

class OrbweaveTwitterTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        REGISTER = 1,
        POST = 2,
    };
    static constexpr size_t kMessageLength = 140;
    OrbweaveTwitterTask(Kind kind, const char* text);
    ~OrbweaveTwitterTask() override;
    int start() override;
    void handleDone() override { end(true); }
    void handleFailed() override { end(false); }

    Kind mKind;
    // Told once, on the pumping thread, whether the task went through (a task dropped unended
    // did not); may be empty.
    std::function<void(bool ok)> mEnded;
    char mMessage[kMessageLength + 1] = {};
    char mLinkToken[kLinkTokenSize] = {};

private:
    void end(bool ok);
};

class OrbweaveFriendsTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        ACCEPT_PROPOSAL = 0,
        GET_FRIENDS = 1,
        GET_INCOMING_PROPOSALS = 2,
        GET_OUTGOING_PROPOSALS = 3,
        PROPOSE_FRIENDSHIP = 4,
        REJECT_PROPOSAL = 5,
        REMOVE_FRIEND = 6,
        WITHDRAW_PROPOSAL = 7,
    };
    static constexpr uint32_t kMaxResults = 100;
    // The user name is copied when under 64 characters; "player" otherwise or without one.
    OrbweaveFriendsTask(Kind kind, const char* userName);
    int start() override;

    Kind mKind;
    char mUserName[64] = {};
    std::vector<zqFriendInfo> mFriends = std::vector<zqFriendInfo>(kMaxResults);
    std::vector<zqFriendProposal> mProposals = std::vector<zqFriendProposal>(kMaxResults);
};

class OrbweavePushNotificationTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        SEND_NOTIFICATION = 0,
        SEND_DEVICE_TOKEN = 1,
    };
    static constexpr size_t kMessageSize = 256;
    // The message (or the token's bytes) and the recipients are copied.
    OrbweavePushNotificationTask(Kind kind, const void* bytes, uint32_t length, const uint64_t* recipients,
                                 int32_t count);
    int start() override;

    Kind mKind;
    char mMessage[kMessageSize + 1] = {};
    uint32_t mTokenLength = 0;
    std::vector<uint64_t> mRecipients;
};

} // namespace Vyx::Game
