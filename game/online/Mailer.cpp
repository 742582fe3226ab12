#include "game/online/Mailer.h"

#include <sys/utsname.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/play/ScoreMessages.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/foundation/Bundle.h"
#include "platform/mail/kqPlatformMail.h"

namespace Vyx::Game {

namespace {

std::atomic<int> gLive{0};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string gameLocalized(const std::string& key) { return Kit::Bundle::main().localizedString(key); }

std::optional<std::string> bundleTemplate(const std::string& name)
{
    const std::string path = Kit::Bundle::main().pathForResource(name, "txt");
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void progressLastSong(std::string& song, std::string& artist, int32_t& score)
{
    const auto* service = dynamic_cast<Progress::PlayerProgressGameService*>(gameServices().progress);
    const Progress::PlayerProgress* progress = service ? service->get() : nullptr;
    if (!progress)
        return;
    const Progress::ProgressRecord& r = progress->record();
    song.assign(r.lastSongName, strnlen(r.lastSongName, sizeof r.lastSongName));
    artist.assign(r.lastArtistName, strnlen(r.lastArtistName, sizeof r.lastArtistName));
    score = progress->readCounter(Progress::GC_LastScore);
}

std::string unameModel()
{
    utsname name{};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Mailer::Sources& Mailer::sources()
{
    static Sources current;
    return current;
}

void Mailer::setSources(Sources s) { sources() = std::move(s); }

Mailer::Mailer() { ++gLive; }

Mailer::~Mailer() { --gLive; }

int Mailer::liveCount() { return gLive.load(); }

std::optional<std::string> Mailer::getBodyFromTxtFile(const std::string& name)
{
    const Sources& s = sources();
    std::optional<std::string> text = s.templateText ? s.templateText(name) : bundleTemplate(name);
    if (!text)
        return std::nullopt;
    // Read as ASCII: a byte outside it is no character of the template.
    std::string ascii;
    for (const char c : *text)
        ascii += (uint8_t(c) < 0x80) ? c : '?';
    size_t first = 0, last = ascii.size();
    while (first < last && isBlank(ascii[first]))
        ++first;
    while (last > first && isBlank(ascii[last - 1]))
        --last;
    return ascii.substr(first, last - first);
}

void Mailer::setBody(std::string_view text, bool isHtml)
{
    _body = std::string(text);
    _bodyIsHtml = isHtml;
}

void Mailer::replaceInBody(std::string_view text, std::string_view with)
{
    if (!_body || text.empty())
        return;
    std::string& body = *_body;
    for (size_t at = body.find(text); at != std::string::npos; at = body.find(text, at + with.size()))
        body.replace(at, text.size(), with);
}

bool Mailer::show(const void* owningScreen)
{
    _owningController = owningScreen;
    if (!Platform::MailComposer::canSendMail())
    {
        if (_showAlternatePopup)
            gameServices().popUps->showOkPopUp(kAlternatePrompt, [this] { closePopup(); });
        else if (_releaseOnEnd)
            delete this;
        return false;
    }
    Platform::MailMessage message;
    message.subject = _subject;
    message.body = _body.value_or(std::string());
    message.bodyIsHtml = _bodyIsHtml;
    message.recipients = _toRecipients;
    std::vector<std::string> refused;
    Platform::MailComposer::arguments(message, &refused);
    for (const std::string& r : refused)
        VQ_ERROR("Mailer", "the recipient \"%.64s\" is left out: it would read as an option", r.c_str());
    if (!Platform::MailComposer::compose(message))
        VQ_ERROR("Mailer", "the mail composer (%s) did not start", Platform::MailComposer::kProgram);
    // The composer is another program: once it has the mail (or failed to start) this one is done.
    composeFinished();
    return true;
}

void Mailer::composeFinished() { end(); }

void Mailer::closePopup()
{
    playGlobalSound(GlobalSound::UISelect);
    gameServices().popUps->closePopUp();
    end();
}

void Mailer::end()
{
    if (_releaseOnEnd)
        delete this;
}

void Mailer::emailTellAFriend(const void* screen)
{
    const Sources& s = sources();
    auto* mailer = new Mailer();
    mailer->setReleaseOnEnd(true);
    mailer->setShowAlternatePopup(true);
    mailer->setSubject(s.localized ? s.localized(kTellAFriendSubject) : gameLocalized(kTellAFriendSubject));
    std::string song, artist;
    int32_t score = 0;
    if (s.lastSong)
        s.lastSong(song, artist, score);
    else
        progressLastSong(song, artist, score);
    if (!song.empty())
    {
        mailer->setBody(getBodyFromTxtFile(kBodyTemplate).value_or(std::string()), true);
        mailer->replaceInBody("%TUNELARK_URL%", songLink(song, artist));
        mailer->replaceInBody("%SONGNAME%", song);
        mailer->replaceInBody("%ARTISTNAME%", artist);
    }
    else
    {
        mailer->setBody(getBodyFromTxtFile(kAlternateBodyTemplate).value_or(std::string()), true);
        mailer->replaceInBody("%TUNELARK_URL%", kLinkScheme);
    }
    mailer->replaceInBody("%SCORE%", std::to_string(score));
    mailer->replaceInBody("%DEVICE%", s.deviceModel ? s.deviceModel() : unameModel());
    mailer->show(screen);
}

void Mailer::emailContactUs(const void* screen)
{
    const Sources& s = sources();
    auto* mailer = new Mailer();
    mailer->setReleaseOnEnd(true);
    mailer->setShowAlternatePopup(true);
    mailer->setSubject(s.localized ? s.localized(kContactUsSubject) : gameLocalized(kContactUsSubject));
    mailer->addRecipient(s.supportAddress);
    mailer->setBody("", false);
    mailer->show(screen);
}

std::string Mailer::percentEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text)
    {
        const uint8_t c = uint8_t(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += char(c);
        else
            out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

std::string Mailer::percentDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const int hi = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
        if (lo < 0)
        {
            out += text[i];
            continue;
        }
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string Mailer::songLink(std::string_view song, std::string_view artist)
{
    return std::string(kLinkScheme) + "song=" + percentEncode(song) + ",artist=" + percentEncode(artist);
}

bool readSongLink(std::string_view url, std::string& song, std::string& artist)
{
    const std::string_view scheme = Mailer::kLinkScheme;
    if (url.substr(0, scheme.size()) != scheme)
        return false;
    std::vector<std::string_view> parts;
    std::string_view rest = url.substr(scheme.size());
    for (size_t cut = rest.find_first_of("=,"); ; cut = rest.find_first_of("=,"))
    {
        parts.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    bool found = false;
    song.clear();
    artist.clear();
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        if (parts[i] == "song")
            song = Mailer::percentDecode(parts[i + 1]), found = true;
        else if (parts[i] == "artist")
            artist = Mailer::percentDecode(parts[i + 1]);
    }
    return found;
}

} // namespace Vyx::Game
