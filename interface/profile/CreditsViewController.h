#pragma once
// The credits: the entries of "Kqx/Credits.kqx" copied while the screen loads, grouped under
// their category headers in file order, each drawn as a single line, a person (name in bold
// over a role line) or a wrapped paragraph. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Profile {

// One entry of the credits. An empty text stands for a field that holds none.
class Credit : public Shell::TableEntry
{
public:
    static constexpr int32_t kSingleLine = 0, kPerson = 1, kParagraph = 2;

    Credit(int32_t type, int32_t index, std::string category, std::string firstName, std::string lastName,
           std::string text);

    int32_t type() const { return _type; }
    int32_t index() const { return _index; }
    const std::string& category() const { return _category; }
    const std::string& firstName() const { return _firstName; }
    const std::string& lastName() const { return _lastName; }
    const std::string& text() const { return _text; }
    // First and last name with a space between; a missing part is left out (no name: empty).
    std::string name() const;
    // Ascending by index: negative, zero or positive.
    int compare(const Credit& other) const;

private:
    int32_t _type;
    int32_t _index;
    std::string _category, _firstName, _lastName, _text;
};

class CreditCell : public Shell::HyperTableViewCell
{
public:
    static constexpr float kParagraphWidth = 272;

    explicit CreditCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "CreditCell"; }
    // Held weakly: the screen's entries own it.
    std::shared_ptr<const Credit> credit() const { return _credit.lock(); }
    void setCredit(const std::shared_ptr<const Credit>& credit);
    // The size the entry needs (0 by 0 without one or for an unknown type).
    Kit::Size size() const;
    static Kit::Size sizeFor(const Credit& credit);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    ShownValues shownValues() const override;

    static const Kit::Font& lineFont();
    static const Kit::Font& nameFont();
    static const Kit::Font& roleFont();
    static const Kit::Font& paragraphFont();

private:
    std::weak_ptr<const Credit> _credit;
};

class CreditsViewController : public Shell::VQTableViewController
{
public:
    const char* className() const override { return "CreditsViewController"; }
    void viewDidLoad() override;

    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    float heightForRow(Kit::IndexPath path) const override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;
    // Entries without a category are filed under "", which shows no header.
    float heightForHeader(int32_t section) const override;
    std::shared_ptr<Kit::View> viewForHeader(int32_t section) override;

    // The entry of a row of the sorted sections; null outside them.
    std::shared_ptr<const Credit> creditAt(Kit::IndexPath path) const;
};

} // namespace Vyx::Profile
