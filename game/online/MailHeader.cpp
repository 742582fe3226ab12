/*
 * Converts mail headers between their 536-byte wire form and MailHeader, and builds new ones from
 * a type and two keys. Received bytes go through readReceived, which decodes with fromBytes first
 * and then judges the result; toBytes is the way back. Text fields are zero-filled before they are
 * written, which keeps them terminated and leaves no stale bytes behind.
 */
#include "game/online/MailHeader.h"

#include <cstring>

namespace Vyx::Game {

namespace {

// Each byte is widened before its shift, so the top byte can't overflow a signed int. Bytes 37 BF
// EF BE read as 0xBEEFBF37 on a host of either byte order, at any alignment.
uint32_t readLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void writeLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A received text field: up to its first NUL, never past its size.
void readField(char* field, size_t size, const uint8_t* bytes)
{
    // The search stops at the field's size. Without a NUL in 64 bytes, 63 are kept and the last
    // stays zero.
    const void* nul = std::memchr(bytes, 0, size);
    const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - bytes) : size - 1;
    std::memset(field, 0, size);
    std::memcpy(field, bytes, length);
}

std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Indexed by mType: the order here and in kBodyKeys must follow MailType.
const char* const kSubjectKeys[MAIL_TYPE_COUNT] = {
    "MailSubject_HighScore",   "MailSubject_Challenge",    "MailSubject_GuitarLevelUp", "MailSubject_BassLevelUp",
    "MailSubject_AvatarUpdate", "MailSubject_News",        "MailSubject_Patch",         "MailSubject_NewContent"};
const char* const kBodyKeys[MAIL_TYPE_COUNT] = {
    "MailBody_HighScore",   "MailBody_Challenge", "MailBody_GuitarLevelUp", "MailBody_BassLevelUp",
    "MailBody_AvatarUpdate", "MailBody_News",     "MailBody_Patch",         "MailBody_NewContent"};

} // namespace

void copyMailField(char* field, size_t size, std::string_view text)
{
    if (!field || size == 0)
        return;
    // A 63-character text fits a 64-byte field whole; one of 64 loses its last character. The text
    // must not lie inside the field itself, which is cleared before the copy.
    const size_t length = text.size() < size ? text.size() : size - 1;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), length);
}

// Reads all kSize bytes unchecked, so the caller must have them: the sixth argument ends at 152 +
// 6 * 64 = 536.
MailHeader MailHeader::fromBytes(const uint8_t* bytes)
{
    MailHeader h;
    h.mMagicNum = readLE32(bytes + kMagicAt);
    h.mHeaderSize = readLE32(bytes + kHeaderSizeAt);
    h.mBodySize = readLE32(bytes + kBodySizeAt);
    h.mType = bytes[kTypeAt];
    readField(h.mSubjectKey, kKeySize, bytes + kSubjectKeyAt);
    readField(h.mBodyKey, kKeySize, bytes + kBodyKeyAt);
    h.mSenderRanks[0] = readLE32(bytes + kSenderRanksAt);
    h.mSenderRanks[1] = readLE32(bytes + kSenderRanksAt + 4);
    for (size_t i = 0; i < kArgCount; ++i)
        readField(h.mArg[i], kArgSize, bytes + kArgsAt + i * kArgSize);
    return h;
}

MailHeader::Check MailHeader::readReceived(const uint8_t* bytes, size_t received, MailHeader& out)
{
    if (!bytes || received < kSize)
        return Check::Short;
    // Filled before the checks, so after a later refusal it still holds the refused header; only
    // Short leaves it untouched.
    out = fromBytes(bytes);
    if (out.mMagicNum != kMagic)
        return Check::BadMagic;
    if (out.mHeaderSize != kSize)
        return Check::BadHeaderSize;
    // The length check above keeps this subtraction from wrapping, while adding kSize to a huge
    // mBodySize could wrap in 32 bits. With 600 bytes received, a body of up to 64 passes.
    if (out.mBodySize > received - kSize)
        return Check::BodyPastEnd;
    // A key cut at its size would name another key; an argument cut short is only shorter text.
    if (!std::memchr(bytes + kSubjectKeyAt, 0, kKeySize) || !std::memchr(bytes + kBodyKeyAt, 0, kKeySize))
        return Check::UnterminatedKey;
    return Check::Ok;
}

void MailHeader::toBytes(uint8_t* out) const
{
    // Also clears what no field covers, such as bytes 141 to 143 between the body key and the
    // ranks. The buffer must hold kSize bytes.
    std::memset(out, 0, kSize);
    writeLE32(out + kMagicAt, mMagicNum);
    writeLE32(out + kHeaderSizeAt, mHeaderSize);
    writeLE32(out + kBodySizeAt, mBodySize);
    out[kTypeAt] = mType;
    // The in-memory fields are always terminated within their size.
    std::memcpy(out + kSubjectKeyAt, mSubjectKey, strnlen(mSubjectKey, kKeySize - 1));
    std::memcpy(out + kBodyKeyAt, mBodyKey, strnlen(mBodyKey, kKeySize - 1));
    writeLE32(out + kSenderRanksAt, mSenderRanks[0]);
    writeLE32(out + kSenderRanksAt + 4, mSenderRanks[1]);
    for (size_t i = 0; i < kArgCount; ++i)
        std::memcpy(out + kArgsAt + i * kArgSize, mArg[i], strnlen(mArg[i], kArgSize - 1));
}

MailHeader MailHeader::make(uint8_t type, std::string_view subjectKey, std::string_view bodyKey)
{
    MailHeader h;
    h.mMagicNum = kMagic;
    h.mHeaderSize = kSize;
    h.mBodySize = 0;
    h.mType = type;
    copyMailField(h.mSubjectKey, kKeySize, subjectKey);
    copyMailField(h.mBodyKey, kKeySize, bodyKey);
    for (size_t i = 0; i < kArgCount; ++i)
        copyMailField(h.mArg[i], kArgSize, "?");
    return h;
}

const char* MailHeader::subjectKeyOf(uint8_t type) { return type < MAIL_TYPE_COUNT ? kSubjectKeys[type] : ""; }
const char* MailHeader::bodyKeyOf(uint8_t type) { return type < MAIL_TYPE_COUNT ? kBodyKeys[type] : ""; }

std::string MailHeader::subjectKey() const { return fieldText(mSubjectKey, kKeySize); }
std::string MailHeader::bodyKey() const { return fieldText(mBodyKey, kKeySize); }

std::string MailHeader::arg(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= kArgCount)
        return {};
    return fieldText(mArg[index], kArgSize);
}

void MailHeader::setArg(int index, std::string_view text)
{
    if (index >= 0 && size_t(index) < kArgCount)
        copyMailField(mArg[index], kArgSize, text);
}

} // namespace Vyx::Game
