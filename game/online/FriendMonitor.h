#pragma once
// Brags: an achievement becomes a mail of its type (the mail type table's keys, up to six
// arguments), the mail's body text is posted to Twitter through the online service and to
// Facebook through FacebookConnect as the player's publishing switches allow, and the brag
// statistics of the player's progress count it. Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vyx::Kit {
class RunLoop;
}

namespace Vyx::Game::Progress {
class PlayerProgress;
}

namespace Vyx::Game {

using Progress::PlayerProgress;
class MailTextSource;

// The brag's mail as the text formatter reads it.
struct BragMail
{
    static constexpr size_t kArgCount = 6;
    static constexpr size_t kArgBytes = 63; // a 64-byte field with its terminator
    int32_t type = 0;
    std::string subjectKey;
    std::string bodyKey;
    std::string sender;
    uint32_t senderRanks[2] = {0, 0};
    std::array<std::string, kArgCount> args = {"?", "?", "?", "?", "?", "?"};
};

struct BragText
{
    std::string subject;
    std::string body;
};

// What came of a brag: every post it sent went through, one failed (or could not be sent), or
// nothing was sent (offline, a type outside the table, both publishing switches off).
enum class BragOutcome : int32_t
{
    NothingSent,
    Posted,
    Failed,
};

class FriendMonitor
{
public:
    static constexpr int32_t kTypeCount = 8;
    static constexpr int32_t kAvatarUpdate = 4;
    static constexpr const char* kAvatarPicture = "avatarFullBody.png";
    static constexpr double kPhotoRetry = 0.25;

    struct Settings
    {
        // The progress the counters go to (null: none counted).
        PlayerProgress* progress = nullptr;
        // The subject and body of the mail; null: the mail text formatter's (formatMail).
        std::function<BragText(const BragMail&)> formatter;
        // What that formatter and the sender's name read of the game; null: the game's.
        const MailTextSource* mailText = nullptr;
        // Localised text of a key; null: the mail text source's (the key itself when unbound).
        std::function<std::string(const std::string&)> localise;
        Kit::RunLoop* runLoop = nullptr;
    };

    static FriendMonitor* instance();
    static void destroy();
    FriendMonitor(const FriendMonitor&) = delete;
    FriendMonitor& operator=(const FriendMonitor&) = delete;
    void configure(Settings settings) { _settings = std::move(settings); }

    // The mail type table's keys of a type 0 to 7 (null for others).
    static const char* subjectKey(int32_t type);
    static const char* bodyKey(int32_t type);
    // The mail a brag makes (arguments past the sixth ignored, each cut to 63 bytes on a UTF-8
    // boundary; one with a NUL has no C form and stays "?").
    BragMail makeMail(int32_t type, const std::vector<std::string>* args) const;
    static std::string cutArgument(const std::string& text);
    // The mail text formatter's subject and body of the mail: its header (the type, the keys,
    // the ranks, the six arguments) in an entry of the mail's sender.
    static BragText formatMail(const BragMail& mail, const MailTextSource* source = nullptr);

    // Connected only; a type outside 0 to 7 is refused (logged).
    void brag(int32_t type, const std::vector<std::string>* args) { brag(type, args, nullptr); }
    // The same, with its outcome told once on the main thread when the last post it sent has
    // been answered (at once when it sent none).
    using BragEnded = std::function<void(BragOutcome)>;
    void brag(int32_t type, const std::vector<std::string>* args, BragEnded ended);
    void updateHighScoresForLeaderBoard(uint32_t) {}
    // The photo task for the uploaded avatar picture, retried every 0.25 s until there is one.
    void uploadFacebookPhoto();

private:
    FriendMonitor() = default;
    std::string localise(const std::string& key) const;
    Kit::RunLoop* runLoop() const;

    Settings _settings;
};

} // namespace Vyx::Game
