#pragma once
// The fixed 536-byte header of every mail of the game (messaging service, message file,
// brags): no text of its own, only the localisation keys of subject and body, the sender's
// rock ranks and six short arguments. The layout is written and read field by field,
// little-endian (docs/formats/mail-header.md); a received header is read within its sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vyx::Game {

// The mail types (mType) and the keys a brag puts in the header.
enum MailType : uint8_t
{
    MAIL_HIGH_SCORE = 0,
    MAIL_CHALLENGE = 1,
    MAIL_GUITAR_LEVEL_UP = 2,
    MAIL_BASS_LEVEL_UP = 3,
    MAIL_AVATAR_UPDATE = 4,
    MAIL_NEWS = 5,
    MAIL_PATCH = 6,
    MAIL_NEW_CONTENT = 7,
    MAIL_TYPE_COUNT = 8,
};

struct MailHeader
{
    static constexpr uint32_t kMagic = 0xBEEFBF37;
    static constexpr uint32_t kSize = 536;
    static constexpr size_t kKeySize = 64;
    static constexpr size_t kArgCount = 6;
    static constexpr size_t kArgSize = 64;
    // Byte offsets of the fields.
    static constexpr size_t kMagicAt = 0, kHeaderSizeAt = 4, kBodySizeAt = 8, kTypeAt = 12, kSubjectKeyAt = 13,
                            kBodyKeyAt = 77, kSenderRanksAt = 144, kArgsAt = 152;

    uint32_t mMagicNum = 0;
    uint32_t mHeaderSize = 0;
    uint32_t mBodySize = 0;
    uint8_t mType = 0;
    char mSubjectKey[kKeySize] = {};
    char mBodyKey[kKeySize] = {};
    uint32_t mSenderRanks[2] = {0, 0};
    char mArg[kArgCount][kArgSize] = {};

    // How a received mail reads.
    enum class Check
    {
        Ok,
        Short,          // fewer than kSize bytes arrived
        BadMagic,       // mMagicNum is not kMagic
        BadHeaderSize,  // mHeaderSize is not kSize
        BodyPastEnd,    // mBodySize passes the bytes that arrived
        UnterminatedKey, // a key field holds no NUL within its 64 bytes
    };

    // The header of a mail's first kSize bytes: each text field is cut at its first NUL or
    // at its size, so every string member is terminated whatever the bytes held.
    static MailHeader fromBytes(const uint8_t* bytes);
    // The header of `received` bytes that arrived, with the verdict on them; `out` is set
    // from the bytes whenever at least kSize arrived.
    static Check readReceived(const uint8_t* bytes, size_t received, MailHeader& out);
    void toBytes(uint8_t* out) const;

    // The message file's and a brag's header: magic, kSize, no body, the type, the keys
    // (cut to fit), ranks 0 and every argument "?".
    static MailHeader make(uint8_t type, std::string_view subjectKey, std::string_view bodyKey);
    // The keys of a brag of that type; empty for a type outside the table.
    static const char* subjectKeyOf(uint8_t type);
    static const char* bodyKeyOf(uint8_t type);

    std::string subjectKey() const;
    std::string bodyKey() const;
    // Argument 0 to 5; empty outside.
    std::string arg(int index) const;
    void setArg(int index, std::string_view text);
};

// Copies text into a fixed field, cut to leave room for its terminator, the rest zero.
void copyMailField(char* field, size_t size, std::string_view text);

} // namespace Vyx::Game
