#include "interface/kit/foundation/Collation.h"

#include <cstdint>
#include <cstring>

namespace Vyx::Kit::EnglishCollation
{

namespace
{

// The base letters of U+00C0 to U+00FF ('\0': none).
const char kLatin1[] = "AAAAAAACEEEEIIII"  // C0-CF
                       "DNOOOOO\0OUUUUYTS" // D0-DF (D7 is the multiplication sign)
                       "AAAAAAACEEEEIIII"  // E0-EF
                       "DNOOOOO\0OUUUUYTY"; // F0-FF (F7 is the division sign)

// The next code point from UTF-8 at i; a broken sequence reads as one U+FFFD a byte.
uint32_t next(const std::string& s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && extra == 0)
    {
        ++i;
        return 0xFFFD;
    }
    if (extra == 0)
    {
        ++i;
        return c;
    }
    if (i + size_t(extra) >= s.size())
    {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
    {
        unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80)
        {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += size_t(extra) + 1;
    return cp;
}

// The base letter A-Z of a code point, or 0.
char baseLetter(uint32_t cp)
{
    if (cp >= 'a' && cp <= 'z')
        return char(cp - 'a' + 'A');
    if (cp >= 'A' && cp <= 'Z')
        return char(cp);
    if (cp >= 0xC0 && cp <= 0xFF)
        return kLatin1[cp - 0xC0];
    return 0;
}

} // namespace

const std::vector<std::string>& sectionTitles()
{
    static const std::vector<std::string> titles = []
    {
        std::vector<std::string> t;
        for (char c = 'A'; c <= 'Z'; ++c)
            t.emplace_back(1, c);
        t.emplace_back("#");
        return t;
    }();
    return titles;
}

int sectionForText(const std::string& text)
{
    if (text.empty())
        return kOtherSection;
    size_t i = 0;
    char b = baseLetter(next(text, i));
    return b ? b - 'A' : kOtherSection;
}

std::string fold(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        size_t start = i;
        uint32_t cp = next(text, i);
        if (char b = baseLetter(cp))
            out += b;
        else
            out.append(text, start, i - start);
    }
    return out;
}

int compare(const std::string& a, const std::string& b)
{
    // Texts of the "#" section sort after the letters, as their section does.
    int sa = sectionForText(a), sb = sectionForText(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    int c = fold(a).compare(fold(b));
    if (c != 0)
        return c < 0 ? -1 : 1;
    c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Key keyOf(const std::string& text) { return Key{text, fold(text), sectionForText(text)}; }

int compare(const Key& a, const Key& b)
{
    if (a.section != b.section)
        return a.section < b.section ? -1 : 1;
    int c = a.folded.compare(b.folded);
    if (c != 0)
        return c < 0 ? -1 : 1;
    c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace Vyx::Kit::EnglishCollation
