/*
 * Checks the interface folder of the built data and collects the image names that interface
 * records use. checkInterface first reads the string table, font table and domain list, then loads
 * every .kqx file directly in the folder and hands its object directory to a NibChecker, which
 * tests the records against those tables and against each other. Findings are appended as pairs of
 * place and message to the caller's list, and checking goes on after a finding, except when the
 * folder itself is missing. interfaceImageNames stands apart: it takes one object and appends the
 * folder-relative image names it holds.
 */
#include "tools/content/InterfaceContent.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <rapidxml/rapidxml.hpp>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/nib/NibRecords.h"
#include "platform/text/vxt.h"

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Kit;

namespace Vyx::Game::Content
{

namespace
{

// A reference without characters gives a null c_str(), from which std::string must not be built,
// so null and empty both come out as "".
std::string text(const kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// The files the program loads by name from the bundle.
const char* const kRequiredNibs[] = {"MainWindow", "LoadingScreen", "PopUpOK", "PopUpYesNo", "SongSelectionCell"};
const char* const kStringTable = "en.lproj/Localizable.strings";
const char* const kFontTable = "FontTable.txt";
const char* const kDomainList = "validtids.plist";

// False means only that the file could not be opened; an empty file gives true and empty bytes.
// Earlier contents of bytes are replaced, so one buffer can serve several files.
bool readFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// An XML property list of one array of 26 arrays of strings.
std::string domainListProblem(std::string bytes)
{
    // The parser works in place: it writes terminators into the text and its nodes point there.
    // That is why bytes is taken by value and must outlive doc, and why the caller's copy stays
    // unchanged.
    rapidxml::xml_document<> doc;
    try
    {
        doc.parse<0>(bytes.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        return std::string("is no XML: ") + e.what();
    }
    rapidxml::xml_node<>* plist = doc.first_node("plist");
    rapidxml::xml_node<>* outer = plist ? plist->first_node() : nullptr;
    // A missing plist element and an empty one both leave outer null and get the same answer.
    if (!outer || std::string(outer->name()) != "array")
        return "holds no array";
    int letters = 0;
    for (rapidxml::xml_node<>* a = outer->first_node(); a; a = a->next_sibling(), ++letters)
    {
        // Messages count entries from 1: with letters at 2, the text says "entry 3". An inner
        // array without strings passes.
        if (std::string(a->name()) != "array")
            return "entry " + std::to_string(letters + 1) + " is no array";
        for (rapidxml::xml_node<>* s = a->first_node(); s; s = s->next_sibling())
            if (std::string(s->name()) != "string")
                return "entry " + std::to_string(letters + 1) + " holds a " + s->name() + ", not strings";
    }
    // An empty result means the list is good, and the caller tests for just that. With 25 arrays
    // the answer is "holds 25 arrays, not the 26 of A to Z".
    return letters == 26 ? "" : "holds " + std::to_string(letters) + " arrays, not the 26 of A to Z";
}

// Checks one file. It keeps references to the caller's tables, file name and problem list, so it
// must not outlive them, and it needs an empty roots list for each file.
struct NibChecker
{
    const std::string& file;
    const StringTable& strings;
    const vxt::FontTable& fonts;
    std::vector<std::pair<std::string, std::string>>& problems;
    std::vector<kqObject*> roots;

    void problem(const std::string& what) { problems.push_back({file, what}); }
    bool isRoot(const kqObject* o) const { return std::find(roots.begin(), roots.end(), o) != roots.end(); }
    // Names a record in messages by its own _className if it has one, otherwise by the name of its
    // type.
    static std::string name(const kqObject* o)
    {
        if (o->isOfType(NibObject::getClassMetaSafe()))
            if (std::string c = text(static_cast<const NibObject*>(o)->_className); !c.empty())
                return c;
        return o->getClassName();
    }
    // An empty colour is accepted as not set; other values must be parsed by Nib::parseColour. The
    // parsed numbers are dropped, as only success matters.
    void colour(const kqStringRef& value, const char* field, const kqObject* o)
    {
        float rgba[4];
        if (!text(value).empty() && !Nib::parseColour(text(value), rgba))
            problem(name(o) + ": " + field + " '" + text(value) + "' is no colour (#rrggbb or #rrggbbaa)");
    }
    // Shown text is a key, not the final wording: "Play" needs the entry "UI:Play" in the string
    // table. Empty text needs none.
    void shown(const kqStringRef& value)
    {
        if (!text(value).empty() && !strings.find("UI:" + text(value)))
            problem("text '" + text(value) + "' has no entry 'UI:" + text(value) + "' in " + kStringTable);
    }

    void run(kqObjectDirectory* d)
    {
        // All roots are gathered before any check, because a record may refer to one that comes
        // later in the directory, and isRoot would reject it if the list were still growing.
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (kqObject* o = d->getObject(i))
                roots.push_back(o);
        bool records = false;
        for (kqObject* o : roots)
        {
            if (o->isOfType(NibObject::getClassMetaSafe()))
            {
                records = true;
                record(static_cast<NibObject*>(o));
            }
            else if (o->isOfType(NibOutlet::getClassMetaSafe()))
            {
                auto* outlet = static_cast<NibOutlet*>(o);
                // The name is tested first since the next message quotes it. The source is tested
                // on its own below, so one outlet can yield two problems; a null source is
                // accepted, a null destination is not.
                if (text(outlet->_name).empty())
                    problem("an outlet without a name");
                else if (!outlet->_destination || !isRoot(outlet->_destination))
                    problem("outlet '" + text(outlet->_name) + "' names no root record of the file");
                if (outlet->_source && !isRoot(outlet->_source))
                    problem("outlet '" + text(outlet->_name) + "' is of no root record of the file");
            }
            else if (o->isOfType(NibAction::getClassMetaSafe()))
            {
                // A control counts as one if it is a NibButton or carries a _className, whose
                // behaviour cannot be judged here. A null target is accepted, a null control is
                // not.
                auto* action = static_cast<NibAction*>(o);
                const std::string n = text(action->_action);
                if (n.empty())
                    problem("an action without a name");
                else if (!action->_control || !isRoot(action->_control))
                    problem("action '" + n + "' names no control of the file");
                else if (!action->_control->isOfType(NibButton::getClassMetaSafe()) &&
                         text(action->_control->_className).empty())
                    problem("action '" + n + "': " + name(action->_control) + " is no control");
                if (action->_target && !isRoot(action->_target))
                    problem("action '" + n + "' is of no root record of the file");
            }
        }
        // Outlets and actions do not count: a file holding just those is reported too.
        if (!records)
            problem("holds no view or screen");
    }

    void record(NibObject* r)
    {
        // The chain reports at most one parent problem per record. A navigation controller must
        // have no parent, another controller may only sit under a navigation controller, and a
        // view may sit under anything but a navigation controller. Without a parent, none of these
        // apply.
        NibObject* p = r->_parent;
        const bool nav = r->isOfType(NibNavigationController::getClassMetaSafe());
        if (p && !isRoot(p))
            problem(name(r) + "'s parent is no root record of the file");
        else if (p && nav)
            problem("navigation controller " + name(r) + " under another record");
        else if (p && r->isOfType(NibController::getClassMetaSafe()) &&
                 !p->isOfType(NibNavigationController::getClassMetaSafe()))
            problem(name(r) + " cannot go under " + name(p));
        else if (p && r->isOfType(NibView::getClassMetaSafe()) &&
                 p->isOfType(NibNavigationController::getClassMetaSafe()))
            problem(name(r) + " cannot go under " + name(p));
        // Children are not listed in the parent, so they are found by searching the roots for a
        // record whose _parent is this one.
        if (nav && std::none_of(roots.begin(), roots.end(), [&](kqObject* o)
                                { return o->isOfType(NibObject::getClassMetaSafe()) && static_cast<NibObject*>(o)->_parent == r; }))
            problem("navigation controller " + name(r) + " has no screen under it");
        // Colours, texts and fonts belong to views, so other records end here; the casts below
        // rely on this test.
        if (!r->isOfType(NibView::getClassMetaSafe()))
            return;
        colour(static_cast<NibView*>(r)->_backgroundColour, "_backgroundColour", r);
        if (r->isOfType(NibLabel::getClassMetaSafe()))
        {
            auto* l = static_cast<NibLabel*>(r);
            colour(l->_textColour, "_textColour", r);
            shown(l->_text);
            // Unlike colours and texts, an empty font name is not let through: it is looked up
            // like any other.
            if (!fonts.patterns.count(text(l->_fontName)))
                problem(name(r) + ": font '" + text(l->_fontName) + "' is not in " + kFontTable);
        }
        else if (r->isOfType(NibButton::getClassMetaSafe()))
            for (int s = 0; s < NibButton::kStates; ++s)
            {
                // Each button state is checked separately, and a state with no title or colour
                // passes.
                colour(static_cast<NibButton*>(r)->_titleColours[s], "_titleColours", r);
                shown(static_cast<NibButton*>(r)->_titles[s]);
            }
    }
};

} // namespace

// Appends to names without clearing it or removing duplicates, so a caller can collect over many
// objects. An image used for two button states appears twice.
void interfaceImageNames(kqObject* o, std::vector<std::string>& names)
{
    std::vector<const kqStringRef*> found;
    if (o->isOfType(NibView::getClassMetaSafe()))
        found.push_back(&static_cast<NibView*>(o)->_backgroundImage);
    // Starts a new test instead of continuing the one above, so an image view or button that is
    // also a view yields its background image as well as its own images.
    if (o->isOfType(NibImageView::getClassMetaSafe()))
        found.push_back(&static_cast<NibImageView*>(o)->_image);
    else if (o->isOfType(NibButton::getClassMetaSafe()))
        for (int s = 0; s < NibButton::kStates; ++s)
        {
            found.push_back(&static_cast<NibButton*>(o)->_images[s]);
            found.push_back(&static_cast<NibButton*>(o)->_backgroundImages[s]);
        }
    else if (o->isOfType(NibImageNames::getClassMetaSafe()))
        for (const kqStringRef& name : *static_cast<NibImageNames*>(o))
            found.push_back(&name);
    // Unset images are skipped here, so the collecting code above need not test them; without this
    // the bare folder path would be listed.
    for (const kqStringRef* name : found)
        if (!text(*name).empty())
            names.push_back(std::string(kInterfaceFolder) + "/" + text(*name));
}

void checkInterface(const fs::path& data, const std::function<kqObjectDirectory*(const std::string&)>& load,
                    std::vector<std::pair<std::string, std::string>>& problems)
{
    const fs::path folder = data / kInterfaceFolder;
    const std::string prefix = std::string(kInterfaceFolder) + "/";
    // Leaves early because directory_iterator below throws on a folder that does not exist, and
    // all further checks would fail for the same reason.
    if (!fs::is_directory(folder))
        return problems.push_back({kInterfaceFolder, "the interface folder is missing"});
    // If the string table is missing, this stays empty and the checks go on, so each non-empty
    // text in the interface files is reported as well. The same holds for fonts and label font
    // names.
    StringTable strings;
    std::vector<std::string> errors;
    if (!fs::is_regular_file(folder / kStringTable))
        problems.push_back({prefix + kStringTable, "the string table is missing"});
    else if (!strings.load((folder / kStringTable).string(), errors))
        for (const std::string& e : errors)
            problems.push_back({prefix + kStringTable, e});
    vxt::FontTable fonts;
    std::string bytes, error;
    if (!readFile(folder / kFontTable, bytes))
        problems.push_back({prefix + kFontTable, "the font table is missing"});
    else if (!fonts.parse(bytes, &error))
        problems.push_back({prefix + kFontTable, error});
    if (!readFile(folder / kDomainList, bytes))
        problems.push_back({prefix + kDomainList, "the top-level domain list is missing"});
    else if (std::string why = domainListProblem(bytes); !why.empty())
        problems.push_back({prefix + kDomainList, why});
    // Tests presence only; the contents of these files are checked with all the others below.
    for (const char* nib : kRequiredNibs)
        if (!fs::is_regular_file(folder / (std::string(nib) + ".kqx")))
            problems.push_back({kInterfaceFolder, std::string("the interface file '") + nib + ".kqx' is missing"});
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".kqx")
            files.push_back(prefix + entry.path().filename().string());
    // The order of directory_iterator is unspecified; sorting keeps the order of loads and
    // problems the same from run to run.
    std::sort(files.begin(), files.end());
    // load receives the name with the folder prefix, relative to data, and the same name labels
    // the file's problems. A null result skips the file without adding an entry here.
    for (const std::string& file : files)
        if (kqObjectDirectory* d = load(file))
            NibChecker{file, strings, fonts, problems, {}}.run(d);
}

} // namespace Vyx::Game::Content
