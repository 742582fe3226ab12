#pragma once
// The English collation of the lists' side index: 27 sections, "A" to "Z" and then "#". A
// text goes to the section of its first letter (accented Latin letters as their base letter,
// either case); one that starts with anything else goes to "#". Texts compare by their folded
// letters first (so "eclair" and "Éclair" sit together), then by their bytes.
#include <string>
#include <vector>

namespace Vyx::Kit
{

namespace EnglishCollation
{

constexpr int kSections = 27;
constexpr int kOtherSection = 26;

const std::vector<std::string>& sectionTitles();
int sectionForText(const std::string& text);
// Negative, zero or positive.
int compare(const std::string& a, const std::string& b);
// The text folded for comparing: base letters, upper case.
std::string fold(const std::string& text);

// A text with its section and folded form made once, for lists compared many times over.
struct Key
{
    std::string text;
    std::string folded;
    int section = kOtherSection;
};
Key keyOf(const std::string& text);
// The same order as compare of the two texts.
int compare(const Key& a, const Key& b);

} // namespace EnglishCollation

} // namespace Vyx::Kit
