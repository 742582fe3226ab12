/*
 * Holds one session with the social network's client and turns the game's posts, photos and token
 * requests into calls on it. Settings arrive through configure and startSession builds the session
 * from them, so they must be in place before that call. Without a session, requests are dropped or
 * answered as failures at once. A login started here leads through sessionDidLogin to the question
 * for the publishing permission.
 */
#include "game/online/FacebookConnect.h"

#include <mutex>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameLog.h"
#include "game/online/AccountCredentials.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Game {

namespace {

// Guards only the making and deleting of the pointer below; calls on the returned object run
// outside the lock.
std::mutex gInstanceLock;
FacebookConnect* gInstance = nullptr;

constexpr const char* kProductName = "Tunelark iPhone";

// A JSON string's contents: the attachment is made by a format, its values escaped.
std::string jsonText(const std::string& text)
{
    std::string out;
    // Unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the
    // test below 0x20 and be escaped as control characters.
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
            else
                out += char(c);
        }
    }
    return out;
}

} // namespace

SocialSettings readSocialDefaults(const Kit::UserDefaults& defaults, SocialSettings settings)
{
    settings.appKey = defaults.text(kSocialAppKeyDefault);
    settings.providerUrl = defaults.text(kSocialProviderDefault);
    return settings;
}

FacebookConnect* FacebookConnect::instance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance)
        gInstance = new FacebookConnect();
    return gInstance;
}

// Pointers handed out earlier dangle after this, and the next instance() makes a wrapper with
// default settings and no session. The delete runs under a lock that is not recursive, so nothing
// the destructor reaches may call instance().
void FacebookConnect::destroy()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    delete gInstance;
    gInstance = nullptr;
}

FacebookConnect::~FacebookConnect()
{
    if (_session)
        _session->removeDelegate(this);
}

// A session already running keeps the key and address it was built with until startSession runs
// again; the dialogs, ids and Documents folder are read at each use and change at once.
void FacebookConnect::configure(SocialSettings settings)
{
    _settings = std::move(settings);
}

Kit::RunLoop* FacebookConnect::runLoop() const
{
    return _settings.runLoop ? _settings.runLoop : Kit::RunLoop::main();
}

std::string FacebookConnect::documentsFolder() const
{
    if (!_settings.documentsFolder.empty())
        return _settings.documentsFolder;
    // With no application folder the path becomes ./Documents, relative to the working directory.
    const char* app = Core::kqGetFileAppFolder();
    return std::string(app && *app ? app : ".") + "/Documents";
}

void FacebookConnect::startSession()
{
    // An empty key also drops a session made earlier.
    if (_settings.appKey.empty())
    {
        setSession(nullptr);
        return;
    }
    vxs::Config config;
    config.baseUrl = _settings.providerUrl;
    config.appKey = _settings.appKey;
    const std::string keyFolder = _settings.keyFolder.empty() ? CredentialSettings::defaultKeyFolder() : _settings.keyFolder;
    // A configured file wins; otherwise key folder /k gives /k/social.session, and no key folder
    // gives an empty path.
    config.sessionFile = !_settings.sessionFile.empty() ? _settings.sessionFile
                         : keyFolder.empty()            ? std::string()
                                                        : keyFolder + "/social.session";
    std::string error;
    // Failing to open the install key does not stop the start: the session is still made, with
    // hasSealKey false.
    config.hasSealKey = !keyFolder.empty() && openInstallKey(keyFolder, config.sealKey, &error);
    if (!config.hasSealKey)
        VQ_ERROR("Orbweave--Social", "the social session is not kept: %s", error.c_str());
    config.clock = _settings.clock;
    if (Kit::RunLoop* loop = runLoop())
    {
        // The callback keeps a bare pointer to the queue, so the run loop must outlive the
        // session.
        Kit::MainThreadQueue* queue = &loop->queue();
        config.post = [queue](std::function<void()> work) { queue->post(std::move(work)); };
    }
    auto session = std::make_unique<vxs::Session>(std::move(config));
    // Resumed before setSession adds the delegate, so whatever the resume reports inside this call
    // does not reach sessionDidLogin.
    session->resume();
    setSession(std::move(session));
}

void FacebookConnect::setSession(std::unique_ptr<vxs::Session> session)
{
    // The old session lets go of the delegate before the assignment destroys it.
    if (_session)
        _session->removeDelegate(this);
    _session = std::move(session);
    if (_session)
        _session->addDelegate(this);
}

bool FacebookConnect::isConnected() const
{
    return _session && _session->isConnected();
}

void FacebookConnect::launchLogInDialog()
{
    if (!_session)
        return;
    // Set before the dialog opens, so a login that completes inside the call already finds the
    // flag.
    _isFirstLogIn = true;
    _session->loginDialog(_settings.dialogs ? *_settings.dialogs : _noDialogs);
}

void FacebookConnect::sessionDidLogin(uint64_t)
{
    if (!_isFirstLogIn)
        return;
    // Cleared before asking, so a further login notice does not open the permission dialog again.
    _isFirstLogIn = false;
    Kit::RunLoop* loop = runLoop();
    if (loop)
        loop->queue().performAndWait([this] { askStatusUpdatePermission(); });
    else
        askStatusUpdatePermission();
}

void FacebookConnect::askStatusUpdatePermission()
{
    if (_session)
        _session->permissionDialog(_settings.dialogs ? *_settings.dialogs : _noDialogs, kPublishPermission, this);
}

void FacebookConnect::askUploadPhotoToAlbumPermission()
{
    // Photos and wall posts share the one publishing permission.
    askStatusUpdatePermission();
}

std::string FacebookConnect::propertyLink() const
{
    return "apps/application.php?id=" + vxs::percentEncode(_settings.appId) + "&ref=mf";
}

std::map<std::string, std::string> FacebookConnect::wallParameters(const std::string& message, bool withImage) const
{
    // Each value is escaped before it goes between the template's quotes; escaping the finished
    // attachment would spoil those quotes too.
    const std::string link = jsonText(propertyLink());
    const std::string image = jsonText(_settings.imageUrl), home = jsonText(_settings.homeUrl);
    // The formats' text, built to the values' length: a setting may be of any length, and an
    // attachment cut to a fixed buffer is no JSON.
    std::string attachment = "{\"caption\":\"\",\"description\":\"\",";
    // The trailing comma is valid because the properties member follows in either case.
    if (withImage)
        attachment += "\"media\":[{\"type\":\"image\",\"src\":\"" + image + "\",\"href\":\"" + home + "\"}],";
    attachment += std::string("\"properties\":{\"\":{\"text\":\"") + kProductName + "\",\"href\":\"" + link + "\"}}}";
    return {{"message", message}, {"caption", "Caption"}, {"attachment", attachment}};
}

namespace {

vxs::Session::ResponseHandler answerOf(FacebookConnect::Ended ended)
{
    // An empty callback becomes a null handler; wrapped in the lambda, it would throw when the
    // answer came.
    if (!ended)
        return nullptr;
    return [ended = std::move(ended)](const vxs::Response& answer) { ended(answer.ok()); };
}

} // namespace

void FacebookConnect::postOnWall(const std::string& message, Ended ended)
{
    if (!_session)
        return ended ? ended(false) : void();
    _session->request(kPublishMethod, wallParameters(message, false), {}, {}, answerOf(std::move(ended)));
}

void FacebookConnect::postOnWall(const std::string& message, const std::string&)
{
    if (_session)
        _session->request(kPublishMethod, wallParameters(message, true), {}, {}, nullptr);
}

void FacebookConnect::uploadPhoto(const std::string& fileName, const std::string& message, Ended ended)
{
    // Refers to the parameter itself, so it may be used only until ended is moved into the request
    // below.
    auto unsent = [&ended] {
        if (ended)
            ended(false);
    };
    if (!_session)
        return unsent();
    // A plain name of the Documents folder only.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return unsent();
    // The whole picture is converted before the request is made, so a file that fails to load ends
    // with false and nothing sent.
    std::vector<uint8_t> jpeg;
    uint32_t width = 0, height = 0;
    std::string error;
    if (!vxs::pngFileToJpeg(documentsFolder() + "/" + fileName, kPhotoQuality, &jpeg, &width, &height, &error))
        return unsent();
    _session->request(kPhotoMethod, {{"caption", message}}, jpeg, "image/jpeg", answerOf(std::move(ended)));
}

void FacebookConnect::requestLinkToken(std::function<void(const std::string& token)> handler)
{
    // The empty token is handed over before this returns, so the handler must bear being called
    // from inside the request.
    if (!_session)
    {
        if (handler)
            handler("");
        return;
    }
    _session->linkToken(std::move(handler));
}

} // namespace Vyx::Game
