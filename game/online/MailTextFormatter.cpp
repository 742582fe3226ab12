/*
 * Turns a mail's localisation keys into display text by replacing placeholders such as %S.NAME.
 * The subject and body calls take their key from the entry's header, look it up through the text
 * source and pass the result to stringFromString, which scans for placeholders and asks value()
 * for each replacement. An absent result means there was no entry or the key was not a plain one;
 * an empty text is still a result.
 */
#include "game/online/MailTextFormatter.h"

#include <cstring>

namespace Vyx::Game {

namespace {

// These numbers index kPlaceholders, so both orders must agree. The P and S blocks list the same
// five items in the same order, which value() relies on, and ARG_0 stays last because arguments 1
// to 5 are counted on from it.
enum Placeholder : size_t
{
    P_NAME,
    P_RANK_GUITAR,
    P_RANKNAME_GUITAR,
    P_RANK_BASS,
    P_RANKNAME_BASS,
    S_NAME,
    S_RANK_GUITAR,
    S_RANKNAME_GUITAR,
    S_RANK_BASS,
    S_RANKNAME_BASS,
    ARG_0,
};

const std::array<std::string_view, MailTextFormatter::kPlaceholderCount> kPlaceholders = {
    "%P.NAME", "%P.RANK.GUITAR", "%P.RANKNAME.GUITAR", "%P.RANK.BASS", "%P.RANKNAME.BASS",
    "%S.NAME", "%S.RANK.GUITAR", "%S.RANKNAME.GUITAR", "%S.RANK.BASS", "%S.RANKNAME.BASS",
    "%ARG.0",  "%ARG.1",         "%ARG.2",             "%ARG.3",       "%ARG.4",          "%ARG.5"};

// The placeholder at the start of text (no placeholder is the beginning of another); -1 for none.
int matchPlaceholder(std::string_view text)
{
    // The shortest placeholder, "%ARG.0", has six characters; this also makes text[1] valid below.
    if (text.size() < 6)
        return -1;
    size_t first = 0, last = 0;
    switch (text[1])
    {
    case 'P': first = P_NAME, last = S_NAME; break;
    case 'S': first = S_NAME, last = ARG_0; break;
    case 'A': first = ARG_0, last = kPlaceholders.size(); break;
    default: return -1;
    }
    // The compare is clamped to the end of the text, so a placeholder cut short there simply
    // doesn't match.
    for (size_t i = first; i < last; ++i)
        if (text.compare(0, kPlaceholders[i].size(), kPlaceholders[i]) == 0)
            return int(i);
    return -1;
}

} // namespace

const std::array<std::string_view, MailTextFormatter::kPlaceholderCount>& MailTextFormatter::placeholders()
{
    return kPlaceholders;
}

// A given source is kept as a plain pointer and must outlive the formatter.
MailTextFormatter::MailTextFormatter(std::shared_ptr<MailBoxEntry> entry, const MailTextSource* source)
    : _entry(std::move(entry)), _source(source ? source : &GameMailTextSource::instance())
{
}

// Accepts 1 to 63 ASCII letters, digits and underscores, the longest key a header field can hold
// with its terminator.
bool MailTextFormatter::isPlainKey(std::string_view key)
{
    if (key.empty() || key.size() >= MailHeader::kKeySize)
        return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::optional<std::string> MailTextFormatter::localizedKey(const MailTextSource& source, std::string_view key)
{
    if (!isPlainKey(key))
        return std::nullopt;
    std::string text;
    // A key without a translation is shown as itself. Being plain, it holds no '%' and passes
    // through formatting unchanged.
    if (!source.localized(key, text))
        text.assign(key);
    return text;
}

std::string MailTextFormatter::value(size_t placeholder, const MailHeader& header, const std::string& sender) const
{
    int32_t number = 0;
    std::string title;
    const bool player = placeholder < S_NAME;
    // Folds the sender's block onto the player's: S_RANK_BASS is 8, giving local 3, hence
    // instrument 1 and a number rather than a title.
    const size_t local = player ? placeholder : placeholder - S_NAME;
    switch (placeholder)
    {
    case P_NAME: return _source->playerName();
    case S_NAME: return sender;
    default: break;
    }
    // Must come before the rank lookup, since local has no meaning for an argument. Placeholder 12
    // gives argument 2.
    if (placeholder >= ARG_0)
        return header.arg(int(placeholder - ARG_0));
    // 1 and 2 are the guitar's number and title, 3 and 4 the bass's.
    const int32_t instrument = local >= 3 ? 1 : 0;
    const uint32_t index = player ? _source->playerRankIndex(instrument) : header.mSenderRanks[instrument];
    if (!_source->rockRank(instrument, index, number, title))
        return "?";
    return (local == 1 || local == 3) ? std::to_string(number) : title;
}

std::optional<std::string> MailTextFormatter::stringFromString(std::string_view text) const
{
    if (!_entry)
        return std::nullopt;
    // Working on copies means the entry's lock is not held while the text source is called.
    const MailHeader header = _entry->header();
    const std::string sender = _entry->sender();
    // Remembers each value for this call, so a repeated placeholder is looked up once and reads
    // the same throughout.
    std::array<std::optional<std::string>, kPlaceholderCount> values;
    std::string out;
    out.reserve(text.size() + 64);
    size_t at = 0;
    while (at < text.size())
    {
        const size_t mark = text.find('%', at);
        if (mark == std::string_view::npos)
            break;
        const int found = matchPlaceholder(text.substr(mark));
        if (found < 0)
        {
            // Copies up to and including the stray '%' and resumes right after it, so in
            // "100%%P.NAME" the second '%' still starts a placeholder.
            out.append(text.data() + at, mark + 1 - at);
            at = mark + 1;
            continue;
        }
        out.append(text.data() + at, mark - at);
        std::optional<std::string>& v = values[size_t(found)];
        if (!v)
            v = value(size_t(found), header, sender);
        out += *v;
        // Moves on in the source text, not the output, so a sender named "%P.NAME" appears
        // literally and is not expanded again.
        at = mark + kPlaceholders[size_t(found)].size();
    }
    out.append(text.data() + at, text.size() - at);
    return out;
}

std::optional<std::string> MailTextFormatter::formatKey(const std::string& key) const
{
    if (!_entry)
        return std::nullopt;
    const std::optional<std::string> text = localizedKey(*_source, key);
    if (!text)
        return std::nullopt;
    return stringFromString(*text);
}

std::optional<std::string> MailTextFormatter::stringFromBody() const
{
    return _entry ? formatKey(_entry->header().bodyKey()) : std::nullopt;
}

std::optional<std::string> MailTextFormatter::stringFromSubject() const
{
    return _entry ? formatKey(_entry->header().subjectKey()) : std::nullopt;
}

} // namespace Vyx::Game
