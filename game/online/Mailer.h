#pragma once
// The e-mails the player sends from the device: the tell-a-friend mail filled from a text
// template of the bundle (the last played song, its artist, the score, the device model) and
// the contact mail to the support address. The composer is the platform's (platform/mail);
// when the device cannot send mail the "MAIL_alternatePrompt" OK pop-up shows through the
// game's pop-up host. A mailer made by the two class operations owns itself and ends when the
// composer has the mail or the pop-up closes. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vyx::Game {

class Mailer
{
public:
    static constexpr const char* kAlternatePrompt = "MAIL_alternatePrompt";
    static constexpr const char* kTellAFriendSubject = "MAIL_tellAFriendSubject";
    static constexpr const char* kContactUsSubject = "MAIL_contactUsSubject";
    static constexpr const char* kBodyTemplate = "emailBody";
    static constexpr const char* kAlternateBodyTemplate = "emailBodyAlternate";
    static constexpr const char* kLinkScheme = "tunelark://";
    static constexpr const char* kDefaultSupportAddress = "support@tunelark.example";

    // What the mails are filled from; empty members use the game's (the bundle's texts and
    // templates, the player progress, uname's machine).
    struct Sources
    {
        std::function<std::string(const std::string& key)> localized;
        // The template's text, none when the bundle has no such resource.
        std::function<std::optional<std::string>(const std::string& name)> templateText;
        // The last played song's name and artist (empty name: none yet) and the last score.
        std::function<void(std::string& song, std::string& artist, int32_t& score)> lastSong;
        std::function<std::string()> deviceModel;
        std::string supportAddress = kDefaultSupportAddress;
    };
    static Sources& sources();
    static void setSources(Sources sources);

    Mailer();
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    // The template resource "<name>.txt" as ASCII, trimmed of blanks and line breaks at both ends.
    static std::optional<std::string> getBodyFromTxtFile(const std::string& name);

    void setBody(std::string_view text, bool isHtml);
    // Every occurrence, literally, over the whole body.
    void replaceInBody(std::string_view text, std::string_view with);
    void setSubject(std::string subject) { _subject = std::move(subject); }
    void addRecipient(std::string address) { _toRecipients.push_back(std::move(address)); }
    void setReleaseOnEnd(bool on) { _releaseOnEnd = on; }
    void setShowAlternatePopup(bool on) { _showAlternatePopup = on; }
    const std::optional<std::string>& body() const { return _body; }
    const std::string& subject() const { return _subject; }
    bool bodyIsHtml() const { return _bodyIsHtml; }

    // Hands the mail to the composer over the screen; false when the device cannot send mail
    // (the pop-up shows when asked for; otherwise a self-owned mailer ends at once). A
    // self-owned mailer has ended whenever this returns.
    bool show(const void* owningScreen);
    // The composer finished, sent or cancelled alike.
    void composeFinished();
    // The fallback pop-up's action.
    void closePopup();

    static void emailTellAFriend(const void* screen);
    static void emailContactUs(const void* screen);

    // The song link of the tell-a-friend mail: "tunelark://song=S,artist=A" with S and A
    // percent-encoded, so a comma or "=" in a name cannot split it differently.
    static std::string songLink(std::string_view song, std::string_view artist);
    // Every byte but letters, digits and "-._~" as %XX.
    static std::string percentEncode(std::string_view text);
    // %XX back to its byte; a "%" not followed by two hex digits stays as it is.
    static std::string percentDecode(std::string_view text);

    // Mailers alive (tests of the self-owned ones).
    static int liveCount();

private:
    void end();

    const void* _owningController = nullptr;
    std::optional<std::string> _body;
    std::string _subject;
    std::vector<std::string> _toRecipients;
    bool _bodyIsHtml = false;
    bool _releaseOnEnd = false;
    bool _showAlternatePopup = false;
};

// The program's link as the main menu reads it: the text after "tunelark://" split at "=" and
// ",", the parts after "song" and "artist" taken, each then percent-decoded. False when the
// text is not such a link or names no song.
bool readSongLink(std::string_view url, std::string& song, std::string& artist);

} // namespace Vyx::Game
