#pragma once
// The social network's wrapper: the game's only contact with the provider's client (vxs). It
// starts and resumes the player's session, shows the login and permission dialogs through the
// dialog host, posts to the wall, uploads a photo (JPEG of quality 100) and asks link tokens for
// the lobby's account links. The client holds the application key only (a setting, no secret:
// the login is a PKCE grant); with an empty key there is no session and nothing is posted. The
// session is saved sealed with the install key. Main thread; request answers arrive through
// the main run loop's queue and are ignored, as the wrapper never needed them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/social/vxs.h"

namespace Vyx::Kit {
class RunLoop;
class UserDefaults;
} // namespace Vyx::Kit

namespace Vyx::Game {

struct SocialSettings
{
    // The provider's base address and the application's key; an empty key: no social posts.
    std::string providerUrl;
    std::string appKey;
    // The application's id on the network (the wall post's link), the fixed image and the
    // network's home address (the image post).
    std::string appId;
    std::string imageUrl;
    std::string homeUrl;
    // The install key's folder (the credentials'); the session file beside it when empty.
    std::string keyFolder;
    std::string sessionFile;
    // The Documents folder; empty: the application folder's.
    std::string documentsFolder;
    // Not owned; null: every dialog is cancelled.
    vxs::DialogHost* dialogs = nullptr;
    // Null: the installed main run loop.
    Kit::RunLoop* runLoop = nullptr;
    std::function<int64_t()> clock;
};

// The program's social settings are user defaults; none set (the shipped program): an empty
// key, so no session is made and nothing is contacted.
constexpr const char* kSocialAppKeyDefault = "SocialApplicationKey";
constexpr const char* kSocialProviderDefault = "SocialProviderURL";
// The key and the provider's address from the defaults; the rest of the settings kept.
SocialSettings readSocialDefaults(const Kit::UserDefaults& defaults, SocialSettings settings);

class FacebookConnect : public vxs::SessionDelegate, public vxs::DialogDelegate
{
public:
    static constexpr const char* kPublishPermission = "publish_stream";
    static constexpr const char* kPublishMethod = "facebook.Stream.publish";
    static constexpr const char* kPhotoMethod = "photos.upload";
    static constexpr int kPhotoQuality = 100;

    // The one wrapper, made on first use; destroy is for shut-down and tests.
    static FacebookConnect* instance();
    static void destroy();
    FacebookConnect(const FacebookConnect&) = delete;
    FacebookConnect& operator=(const FacebookConnect&) = delete;

    void configure(SocialSettings settings);
    const SocialSettings& settings() const { return _settings; }

    // A session for the key, resumed from the saved one when that opens and holds.
    void startSession();
    bool isConnected() const;
    void launchLogInDialog();
    void askStatusUpdatePermission();
    void askUploadPhotoToAlbumPermission();
    bool isFirstLogIn() const { return _isFirstLogIn; }

    // ENDED (may be empty) hears on the main thread whether the post went through: false at
    // once when nothing could be sent (no session, a picture that does not load).
    using Ended = std::function<void(bool ok)>;
    void postOnWall(const std::string& message, Ended ended);
    void postOnWall(const std::string& message) { postOnWall(message, Ended()); }
    // The image shown is the settings' fixed one, whatever the address given.
    void postOnWall(const std::string& message, const std::string& imageUrl);
    // A picture of the Documents folder; nothing is sent when it does not load.
    void uploadPhoto(const std::string& fileName, const std::string& message, Ended ended = {});
    // A one-use link token for the lobby's Facebook registration ("" when none came).
    void requestLinkToken(std::function<void(const std::string& token)> handler);

    vxs::Session* session() { return _session.get(); }
    void setSession(std::unique_ptr<vxs::Session> session);

    // The request parameters, as sent.
    std::map<std::string, std::string> wallParameters(const std::string& message, bool withImage) const;
    std::string propertyLink() const;

    // vxs delegates.
    void sessionDidLogin(uint64_t userId) override;
    void dialogDidSucceed() override {}
    void dialogDidCancel() override {}

private:
    FacebookConnect() = default;
    ~FacebookConnect() override;
    Kit::RunLoop* runLoop() const;
    std::string documentsFolder() const;

    SocialSettings _settings;
    std::unique_ptr<vxs::Session> _session;
    vxs::NullDialogHost _noDialogs;
    bool _isFirstLogIn = false;
};

} // namespace Vyx::Game
