// The mail header's bytes, a received header read within its sizes, the entry's state and the
// text formatter's placeholders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "game/online/MailTextFormatter.h"
#include "game/online/tests/support_mail.h"

using namespace Vyx::Game;

namespace {

// Checks mail headers at the level of single bytes and then the texts built from them. The header
// tests make a MailHeader, turn it into bytes here, alter chosen offsets and read it back through
// fromBytes, which cuts overlong fields, or readReceived, which reports the first thing wrong. The
// formatter tests wrap a header and a sender name in an entry with entryOf and expand templates
// against FakeMailText, which supplies the player's name, the rank names and the localized texts.
std::vector<uint8_t> bytesOf(const MailHeader& h)
{
    std::vector<uint8_t> b(MailHeader::kSize);
    h.toBytes(b.data());
    return b;
}

// Put together byte by byte, so the result does not depend on the host's byte order or on
// alignment. The casts come before the shifts because a top byte of 0x80 or more, shifted as an
// int, would reach the sign bit. The caller must leave four bytes from at onwards.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::shared_ptr<MailBoxEntry> entryOf(const MailHeader& h, const std::string& sender)
{
    auto e = std::make_shared<MailBoxEntry>();
    e->setHeader(h);
    e->setSender(sender);
    return e;
}

} // namespace

// The offsets add up as follows: three 4-byte words fill 0 to 11, the type is byte 12, the two
// 64-byte keys start at 13 and 77 and end at 141, three bytes of padding lead to the ranks at 144
// and 148, and six 64-byte arguments run from 152 to 536.
TEST(MailHeader, FieldsSitAtTheirOffsetsLittleEndian)
{
    MailHeader h = MailHeader::make(MAIL_GUITAR_LEVEL_UP, "MailSubject_GuitarLevelUp", "MailBody_GuitarLevelUp");
    // Four different bytes make a swapped order visible; 0x01020304 must come out as 4, 3, 2, 1.
    h.mBodySize = 0x01020304;
    h.mSenderRanks[0] = 0x0A0B0C0D;
    h.mSenderRanks[1] = 7;
    // The last argument is set alone, so its place shows the stride of 64, and the five before it
    // show the "?" that make leaves in unset arguments.
    h.setArg(5, "last");
    const std::vector<uint8_t> b = bytesOf(h);
    ASSERT_EQ(b.size(), 536u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0x37, 0xBF, 0xEF, 0xBE}));
    EXPECT_EQ(le32(b, 4), 536u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(b[12], MAIL_GUITAR_LEVEL_UP);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[13]), "MailSubject_GuitarLevelUp");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[77]), "MailBody_GuitarLevelUp");
    // The padding is written as zeros rather than left as whatever the memory held.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 141, b.begin() + 144), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(le32(b, 144), 0x0A0B0C0Du);
    EXPECT_EQ(le32(b, 148), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(reinterpret_cast<const char*>(&b[152 + 64 * i]), "?") << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[152 + 64 * 5]), "last");
    // Reading the bytes and writing them again must give the same 536, so no field is lost on the
    // way in.
    EXPECT_EQ(bytesOf(MailHeader::fromBytes(b.data())), b);
}

TEST(MailHeader, BragKeysByType)
{
    // Listed in the order of the type numbers, 0 to 7, as the loop uses the type as the index.
    const char* const subjects[] = {"MailSubject_HighScore",   "MailSubject_Challenge", "MailSubject_GuitarLevelUp",
                                    "MailSubject_BassLevelUp", "MailSubject_AvatarUpdate", "MailSubject_News",
                                    "MailSubject_Patch",       "MailSubject_NewContent"};
    for (uint8_t t = 0; t < MAIL_TYPE_COUNT; ++t)
    {
        EXPECT_STREQ(MailHeader::subjectKeyOf(t), subjects[t]);
        // The first 12 characters are "MailSubject_", so "MailSubject_News" leaves "News" and the
        // body key must be "MailBody_News".
        EXPECT_EQ(std::string(MailHeader::bodyKeyOf(t)), "MailBody_" + std::string(subjects[t] + 12));
    }
    // The value 8 lies just past the last type and 255 is the largest a uint8_t holds.
    EXPECT_STREQ(MailHeader::subjectKeyOf(8), "");
    EXPECT_STREQ(MailHeader::bodyKeyOf(255), "");
}

TEST(MailHeader, ReceivedHeadersAreReadWithinTheirSizes)
{
    const std::vector<uint8_t> good = bytesOf(MailHeader::make(0, "MailSubject_HighScore", "MailBody_HighScore"));
    struct Row
    {
        const char* name;
        // Works on a fresh copy of the good header, so one row's damage does not reach the next.
        std::function<void(std::vector<uint8_t>&)> change;
        // The number of bytes said to have arrived. It must not exceed the vector's size after
        // change, because that many bytes are copied out of it.
        size_t received;
        MailHeader::Check check;
    };
    // The good header has a body size of 0, so 536 bytes are whole; a body of 10 needs 546, and a
    // body of 1 in 536 bytes is one too many. The bytes 0xF4 and 1 make a header size of 500. A
    // body of 2^32-1 added to 536 in 32 bits would wrap to 535 and appear to fit. The last two
    // rows fill a key's 64 bytes and leave no room for its terminator.
    const Row rows[] = {
        {"whole", [](std::vector<uint8_t>&) {}, 536, MailHeader::Check::Ok},
        {"body bytes after it", [](std::vector<uint8_t>& b) { b[8] = 10; b.resize(546, 'x'); }, 546,
         MailHeader::Check::Ok},
        {"short", [](std::vector<uint8_t>& b) { b.resize(535); }, 535, MailHeader::Check::Short},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, 0, MailHeader::Check::Short},
        {"bad magic", [](std::vector<uint8_t>& b) { b[0] ^= 1; }, 536, MailHeader::Check::BadMagic},
        {"header size 500", [](std::vector<uint8_t>& b) { b[4] = 0xF4, b[5] = 1; }, 536,
         MailHeader::Check::BadHeaderSize},
        {"body past the end", [](std::vector<uint8_t>& b) { b[8] = 1; }, 536, MailHeader::Check::BodyPastEnd},
        {"body size 2^32-1", [](std::vector<uint8_t>& b) { std::memset(&b[8], 0xFF, 4); }, 536,
         MailHeader::Check::BodyPastEnd},
        {"subject key without NUL", [](std::vector<uint8_t>& b) { std::memset(&b[13], 'K', 64); }, 536,
         MailHeader::Check::UnterminatedKey},
        {"body key without NUL", [](std::vector<uint8_t>& b) { std::memset(&b[77], 'K', 64); }, 536,
         MailHeader::Check::UnterminatedKey},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> b = good;
        row.change(b);
        // Exactly the bytes that arrived, so a read past them shows under the sanitizers.
        std::unique_ptr<uint8_t[]> arrived(new uint8_t[row.received ? row.received : 1]);
        std::memcpy(arrived.get(), b.data(), row.received);
        MailHeader h;
        EXPECT_EQ(MailHeader::readReceived(arrived.get(), row.received, h), row.check);
    }
}

// The two fills cover the six arguments, 6 * 64 bytes from 152, and both keys, 128 bytes from 13.
// Each field then reads as 63 characters, the last byte being kept for the terminator, and does
// not run on into its neighbour.
TEST(MailHeader, FieldsWithoutTheirTerminatorAreCutInsideThem)
{
    std::vector<uint8_t> b = bytesOf(MailHeader::make(0, "MailSubject_HighScore", "MailBody_HighScore"));
    std::memset(&b[152], 'a', 6 * 64);
    std::memset(&b[13], 'k', 128);
    const MailHeader h = MailHeader::fromBytes(b.data());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h.arg(i), std::string(63, 'a')) << i;
    EXPECT_EQ(h.subjectKey(), std::string(63, 'k'));
    EXPECT_EQ(h.bodyKey(), std::string(63, 'k'));
    // An index on either side of 0 to 5 is answered without touching the neighbouring fields.
    EXPECT_EQ(h.arg(-1), "");
    EXPECT_EQ(h.arg(6), "");
}

TEST(MailBoxEntry, NewEntryAndNewsTypes)
{
    MailBoxEntry e;
    EXPECT_EQ(e.linkClickCount(), 0);
    EXPECT_FALSE(e.wasRead());
    EXPECT_FALSE(e.wasRefreshed());
    EXPECT_EQ(e.header().mHeaderSize, 0u);
    EXPECT_EQ(e.header().mBodySize, 0u);
    EXPECT_EQ(e.header().mType, 0u);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int t = 0; t < 256; ++t)
    {
        MailHeader h;
        h.mType = uint8_t(t);
        e.setHeader(h);
        EXPECT_EQ(e.isNews(), t >= 5 && t <= 7) << t;
    }
}

TEST(MailTextFormatter, PlaceholderTable)
{
    mailtest::FakeMailText text;
    MailHeader h = MailHeader::make(0, "s", "b");
    // Sender ranks count from zero but are shown from one: 2 is printed as "3" and names the third
    // guitar rank, "Arena".
    h.mSenderRanks[0] = 2;
    h.mSenderRanks[1] = 1;
    for (int i = 0; i < 6; ++i)
        h.setArg(i, "a" + std::to_string(i));
    const MailTextFormatter f(entryOf(h, "Sender"), &text);
    // A placeholder matches at its exact spelling and the text around it stays. "%ARG.10" is
    // therefore "%ARG.1" followed by a 0, giving "a10", and in "%%P.NAME%" the outer percent signs
    // remain. Near misses such as "%ARG.6" come out unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"%P.NAME", "PlayerOne"},
        {"%P.RANK.GUITAR", "2"},
        {"%P.RANKNAME.GUITAR", "Club"},
        {"%P.RANK.BASS", "1"},
        {"%P.RANKNAME.BASS", "Cellar"},
        {"%S.NAME", "Sender"},
        {"%S.RANK.GUITAR", "3"},
        {"%S.RANKNAME.GUITAR", "Arena"},
        {"%S.RANK.BASS", "2"},
        {"%S.RANKNAME.BASS", "Stage"},
        {"%ARG.0", "a0"},
        {"%ARG.1", "a1"},
        {"%ARG.5", "a5"},
        {"x %ARG.1%ARG.1 y", "x a1a1 y"},
        {"%ARG1 %ARG.6 %ARG. %P.NAM %Q.NAME 100%", "%ARG1 %ARG.6 %ARG. %P.NAM %Q.NAME 100%"},
        {"%ARG.10", "a10"},
        {"%%P.NAME%", "%PlayerOne%"},
        {"", ""},
    };
    // Five for the player, five for the sender and six arguments.
    ASSERT_EQ(MailTextFormatter::placeholders().size(), 16u);
    for (const auto& [templ, expected] : rows)
        EXPECT_EQ(f.stringFromString(templ).value_or("<none>"), expected) << templ;
}

TEST(MailTextFormatter, EdgesOfTheValues)
{
    mailtest::FakeMailText text;
    MailHeader h = MailHeader::make(0, "s", "b");
    // Every argument "?"; sender ranks outside both lists.
    h.mSenderRanks[0] = 999;
    // Adding one for display would wrap this value to 0, so the range has to be checked on the
    // rank itself.
    h.mSenderRanks[1] = 0xFFFFFFFF;
    const MailTextFormatter f(entryOf(h, "Sender"), &text);
    EXPECT_EQ(*f.stringFromString("%ARG.0|%ARG.3|%ARG.5"), "?|?|?");
    EXPECT_EQ(*f.stringFromString("%S.RANK.GUITAR %S.RANKNAME.GUITAR %S.RANK.BASS %S.RANKNAME.BASS"), "? ? ? ?");
    // A replacement's own text is not read for placeholders again.
    auto sly = entryOf(h, "%P.NAME");
    MailHeader args = h;
    // Argument 1 has a text of its own, so a second pass over the result would show as "one" in
    // place of "%ARG.1".
    args.setArg(0, "%ARG.1");
    args.setArg(1, "one");
    sly->setHeader(args);
    EXPECT_EQ(*MailTextFormatter(sly, &text).stringFromString("%S.NAME %ARG.0"), "%P.NAME %ARG.1");
    // No entry: no text.
    EXPECT_FALSE(MailTextFormatter(nullptr, &text).stringFromString("x"));
}

TEST(MailTextFormatter, TwoSendersDifferOnlyInTheirParts)
{
    mailtest::FakeMailText text;
    // The second header is a copy of the first, so the guitar rank and the sender's name are the
    // only differences between the two mails.
    MailHeader a = MailHeader::make(0, "s", "b"), b = a;
    a.mSenderRanks[0] = 0;
    b.mSenderRanks[0] = 2;
    const std::string templ = "%P.NAME got %S.NAME's note: %S.NAME is %S.RANKNAME.GUITAR (%P.RANKNAME.GUITAR)";
    EXPECT_EQ(*MailTextFormatter(entryOf(a, "Ann"), &text).stringFromString(templ),
              "PlayerOne got Ann's note: Ann is Garage (Club)");
    EXPECT_EQ(*MailTextFormatter(entryOf(b, "Bo"), &text).stringFromString(templ),
              "PlayerOne got Bo's note: Bo is Arena (Club)");
}

TEST(MailTextFormatter, KeysAreLookedUpOnlyWhenPlain)
{
    mailtest::FakeMailText text;
    // The body is looked up by its key first and its placeholders are filled afterwards, so
    // arguments put into it are not themselves used as keys.
    text.texts = {{"MailBody_HighScore", "%S.NAME scored %ARG.0 on %ARG.1."}, {"MailSubject_HighScore", "High score"}};
    MailHeader h = MailHeader::make(0, "MailSubject_HighScore", "MailBody_HighScore");
    h.setArg(0, "12,345");
    h.setArg(1, "Open Strings");
    const MailTextFormatter f(entryOf(h, "Bo"), &text);
    EXPECT_EQ(*f.stringFromBody(), "Bo scored 12,345 on Open Strings.");
    EXPECT_EQ(*f.stringFromSubject(), "High score");
    // A dot, a space, a slash or a percent sign makes a key not plain, and so does having no
    // characters at all.
    for (const char* key : {"Songlist.x", "a b", "", "x/y", "Localizable.MailBody_HighScore", "%S.NAME"})
        EXPECT_FALSE(MailTextFormatter::isPlainKey(key)) << key;
    // The limit matches the header's field: 64 bytes hold 63 characters and the terminator.
    EXPECT_FALSE(MailTextFormatter::isPlainKey(std::string(64, 'k')));
    EXPECT_TRUE(MailTextFormatter::isPlainKey(std::string(63, 'k')));
    // With a key that is not plain there is no text at all, not even the key itself. A plain key
    // without a text differs: it is shown as it stands.
    MailHeader hostile = MailHeader::make(0, "Songlist.x", "Songlist.x");
    const MailTextFormatter g(entryOf(hostile, "Bo"), &text);
    EXPECT_FALSE(g.stringFromBody());
    EXPECT_FALSE(g.stringFromSubject());
    // An unbound plain key stands for itself.
    const MailTextFormatter u(entryOf(MailHeader::make(0, "NoSuchKey", "NoSuchKey"), "Bo"), &text);
    EXPECT_EQ(*u.stringFromBody(), "NoSuchKey");
}
