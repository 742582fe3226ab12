/*
 * Copies the game's credit list into table entries, sorts them into sections by category and draws
 * each in a cell as tall as its text needs. viewDidLoad loads the list, copies every field it uses
 * and unloads the list, so the table later works from the copies alone. Row heights and cells both
 * find their entry through creditAt. The heights in sizeFor and the positions in drawContentView
 * rest on the same fonts and margins, so a change to one needs its match in the other.
 */
#include "interface/profile/CreditsViewController.h"

#include "game/data/TutorialData.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/profile/GamePass.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Profile {

namespace {

// Returns a copy that outlives the list it came from; a null string becomes an empty one.
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// A missing text measures 0 by 0.
Kit::Size measure(const std::string& s, const Kit::Font& font, float width = 0, bool wrap = false)
{
    if (s.empty())
        return {};
    // Wrapped text gets 0, no limit on its lines, and other text a single line. Font and wrapping
    // must agree with the style drawContentView uses for paragraphs, or the box would not fit the
    // text; the colour does not affect the size.
    const Kit::TextStyle style{font, Kit::Colour::white(), Kit::TextAlignment::Left,
                               wrap ? Kit::LineBreakMode::WordWrap : Kit::LineBreakMode::Clip, wrap ? 0 : 1};
    return Kit::TextRenderer::current().measure(s, style, width);
}

// Used for both the row height and the box the text is drawn in, so the two cannot drift apart.
Kit::Size paragraphSize(const Credit& credit)
{
    return measure(credit.text(), CreditCell::paragraphFont(), CreditCell::kParagraphWidth, true);
}

} // namespace

// ---- the entry ---------------------------------------------------------------------------

Credit::Credit(int32_t type, int32_t index, std::string category, std::string firstName, std::string lastName,
               std::string text)
    : _type(type), _index(index), _category(std::move(category)), _firstName(std::move(firstName)),
      _lastName(std::move(lastName)), _text(std::move(text))
{
}

std::string Credit::name() const
{
    // With one part empty, joining them gives just the other: "Ada" and "" make "Ada", with no
    // space left hanging.
    if (_firstName.empty() || _lastName.empty())
        return _firstName + _lastName;
    return _firstName + " " + _lastName;
}

// Compared rather than subtracted, so indexes far apart cannot overflow.
int Credit::compare(const Credit& other) const { return _index < other._index ? -1 : _index > other._index ? 1 : 0; }

// ---- the cell ----------------------------------------------------------------------------

CreditCell::CreditCell(std::string reuseIdentifier) : HyperTableViewCell(std::move(reuseIdentifier)) {}

// Made on the first call and kept until the program ends, so the reference stays valid and all
// cells share one font. The other three work the same way.
const Kit::Font& CreditCell::lineFont()
{
    static const Kit::Font font{"system", 16};
    return font;
}

const Kit::Font& CreditCell::nameFont()
{
    static const Kit::Font font{"system-bold", 18};
    return font;
}

const Kit::Font& CreditCell::roleFont()
{
    static const Kit::Font font{"system", 14};
    return font;
}

const Kit::Font& CreditCell::paragraphFont()
{
    static const Kit::Font font{"system", 14};
    return font;
}

void CreditCell::setCredit(const std::shared_ptr<const Credit>& credit)
{
    _credit = credit;
    // A reused cell would otherwise go on showing the entry it held before. A null credit is
    // allowed and leaves the cell empty.
    setNeedsDisplay();
}

Kit::Size CreditCell::sizeFor(const Credit& credit)
{
    switch (credit.type())
    {
    case Credit::kSingleLine:
    {
        const Kit::Size line = measure(credit.text(), lineFont());
        // The 12 is the margin of 6 above the text, where drawContentView starts it, and 6 below.
        return {line.width, line.height + 12};
    }
    case Credit::kPerson:
    {
        const Kit::Size name = measure(credit.name(), nameFont());
        // For a name 22 high and a role 17 high this comes to 22 + 12 + 17 + 4 = 55: the role
        // starts at 6 + 22 + 4 = 32, ends at 49 and leaves 6 below.
        float height = name.height + 12;
        if (!credit.text().empty())
            height += measure(credit.text(), roleFont()).height + 4;
        return {name.width, height};
    }
    case Credit::kParagraph:
    {
        const Kit::Size paragraph = paragraphSize(credit);
        // A margin of 10 above and 10 below; the drawing starts the paragraph at y = 10.
        return {paragraph.width, paragraph.height + 20};
    }
    default:
        return {};
    }
}

Kit::Size CreditCell::size() const
{
    const std::shared_ptr<const Credit> credit = _credit.lock();
    return credit ? sizeFor(*credit) : Kit::Size{};
}

void CreditCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    // Locked once and kept for the whole drawing, so the entry cannot go away halfway through.
    const std::shared_ptr<const Credit> credit = _credit.lock();
    if (!credit)
        return;
    // A row's drawing stays within it (the backgrounds are taller than the short rows).
    context.clipToRect(rect);
    const Kit::Colour white = Kit::Colour::white();
    switch (credit->type())
    {
    case Credit::kSingleLine:
        context.drawImage(Shell::imageNamed("SonglistCell_BG.png"), Kit::Point{0, 0});
        if (!credit->text().empty())
            context.drawText(credit->text(), Kit::Point{16, 6}, lineFont(), white);
        break;
    case Credit::kPerson:
    {
        context.drawImage(Shell::imageNamed("SonglistCell_BG.png"), Kit::Point{0, 0});
        const std::string name = credit->name();
        // Measured again to place the role line under the name. Without a name it is 0 and the
        // role starts at 6 + 0 + 4 = 10, which still fits the height from sizeFor.
        const float nameHeight = measure(name, nameFont()).height;
        if (!name.empty())
            context.drawText(name, Kit::Point{32, 6}, nameFont(), white);
        if (!credit->text().empty())
            context.drawText(credit->text(), Kit::Point{32, 6 + nameHeight + 4}, roleFont(), white);
        break;
    }
    case Credit::kParagraph:
    {
        context.drawImage(Shell::imageNamed("Artists_Details_BioText_BG.png"), Kit::Point{0, 0});
        // The height has no upper limit here; the clip set above keeps the text within the row.
        const Kit::Size size = paragraphSize(*credit);
        if (!credit->text().empty())
            context.drawText(credit->text(), Kit::Rect(24, 10, size.width, size.height),
                             Kit::TextStyle{paragraphFont(), white, Kit::TextAlignment::Left,
                                            Kit::LineBreakMode::WordWrap, 0});
        break;
    }
    default:
        break;
    }
}

Kit::View::ShownValues CreditCell::shownValues() const
{
    const std::shared_ptr<const Credit> credit = _credit.lock();
    if (!credit)
        return {};
    return {{"type", int64_t(credit->type())},
            {"category", credit->category()},
            {"name", credit->name()},
            {"text", credit->text()}};
}

// ---- the screen --------------------------------------------------------------------------

void CreditsViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    setTitle(Shell::localizedString("Credits"));
    showSidebar = false;
    Shell::VQViewController::Services& s = services();
    // Rendering stays off until the entries are in place, so a return added before it is turned on
    // again would leave it off. The hook may be unset, hence the check at both ends.
    if (s.setRenderEnabled)
        s.setRenderEnabled(false);
    Entries made;
    {
        BetweenPasses between; // the game's file system, as the game thread uses it
        Game::Data::CreditList* list = Game::Data::CreditList::getInstance();
        list->load();
        // A null definition is skipped without closing the gap: with number 1 missing, the entries
        // keep 0, 2 and 3. That is enough, because only their order is compared.
        for (int32_t i = 0; i < list->getCreditCount(); ++i)
            if (const Game::Data::CreditDefinition* d = list->getCredit(i))
                made.push_back(std::make_shared<Credit>(d->_type, i, text(d->_category), text(d->_firstName),
                                                        text(d->_lastName), text(d->_text)));
        // Comes after the loop because the definitions belong to the list; the entries hold their
        // own strings by now.
        list->unload();
    }
    // Must be filled before the sort below, which builds the sections from it.
    entries() = std::move(made);
    if (s.setRenderEnabled)
        s.setRenderEnabled(true);
    // The cast is unchecked and holds because each entry was made as a Credit just above; another
    // type of entry in this table would break it.
    auto credit = [](const Shell::TableEntry& e) -> const Credit& { return static_cast<const Credit&>(e); };
    auto before = [credit](const Shell::TableEntry& a, const Shell::TableEntry& b) {
        // "Less than zero" puts equal entries in neither order, as a sort requires of its
        // comparison.
        return credit(a).compare(credit(b)) < 0;
    };
    // Each category a section in the order of its first entry, the entries in file order.
    sortByKey([credit](const Shell::TableEntry& e) { return credit(e).category(); }, before, before, false);
}

std::shared_ptr<const Credit> CreditsViewController::creditAt(Kit::IndexPath path) const
{
    // The section is checked first, because numberOfRows may only be asked about one that exists.
    // The tests for negative values also keep the casts below from turning -1 into a huge index.
    if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 || path.row >= numberOfRows(path.section))
        return nullptr;
    return std::dynamic_pointer_cast<const Credit>((*sections()[size_t(path.section)])[size_t(path.row)]);
}

std::shared_ptr<Kit::TableViewCell> CreditsViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Null when no cell waits for reuse or when it is of another class; a new one is made in both
    // cases.
    auto cell = std::dynamic_pointer_cast<CreditCell>(table.dequeueReusableCell("Cell"));
    if (!cell)
        cell = std::make_shared<CreditCell>("Cell");
    // Set even when there is no entry, so a reused cell drops its old one.
    cell->setCredit(creditAt(path));
    return cell;
}

float CreditsViewController::heightForRow(Kit::IndexPath path) const
{
    const std::shared_ptr<const Credit> credit = creditAt(path);
    // Worked out from the entry alone, so the table can ask for heights before any cell exists.
    return credit ? CreditCell::sizeFor(*credit).height : 0;
}

// A credit leads nowhere, so the highlight is simply taken off again.
void CreditsViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path) { table.deselectRow(path, true); }

float CreditsViewController::heightForHeader(int32_t section) const
{
    // An index outside the titles goes on to the base class; the test for a negative one must come
    // before the cast.
    if (section >= 0 && size_t(section) < sectionTitles().size() && sectionTitles()[size_t(section)].empty())
        return 0;
    return VQTableViewController::heightForHeader(section);
}

std::shared_ptr<Kit::View> CreditsViewController::viewForHeader(int32_t section)
{
    // The same condition as in heightForHeader and to be changed with it: otherwise a header would
    // have no room, or an empty gap would appear.
    if (section >= 0 && size_t(section) < sectionTitles().size() && sectionTitles()[size_t(section)].empty())
        return nullptr;
    return VQTableViewController::viewForHeader(section);
}

} // namespace Vyx::Profile
