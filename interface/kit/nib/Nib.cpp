/*
 * Turns an interface file into live views and controllers. The text is first read into a temporary
 * object directory, then copied into a ParsedNib of plain values and indices, from which a Builder
 * makes the objects. Nib::load keeps the parsed records in a cache shared by later loads, while
 * loadText parses on each call and Nib::build starts from a directory already read. The Builder
 * works in a fixed order: make the objects, hang them under their parents, connect outlets and
 * actions, then awaken them. Failures come back as false, with a message led by the file name.
 */
#include "interface/kit/nib/Nib.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/controller/ViewController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/BundleCache.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/nib/NibRecords.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit
{

using namespace Core;

namespace
{
// Linear search, so the first entry of a duplicated name wins. The result points into the vector:
// it dies with the list and is invalid once the list grows.
template <class Call> const Call* findIn(const std::vector<std::pair<std::string, Call>>& list, const std::string& name)
{
    for (const auto& [key, call] : list)
        if (key == name)
            return &call;
    return nullptr;
}
} // namespace

// The pointer refers to this table's own entry, so the table must outlive its use. Builder keeps
// its tables in a member for that reason.
const NibConnections::Setter* NibConnections::findOutlet(const std::string& name) const
{
    return findIn(_outlets, name);
}

const NibConnections::Action* NibConnections::findAction(const std::string& name) const
{
    return findIn(_actions, name);
}

// Accepts '#' plus six or eight hex digits in either case. "#ff8000" gives the digits
// 15,15,8,0,0,0 and the preset 15,15, so rgba becomes 1, 128/255 (about 0.502), 0, 1.
bool Nib::parseColour(const std::string& text, float rgba[4])
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    // The last two digits start at 15 so that a six-digit text gets alpha 15 * 16 + 15 = 255,
    // fully opaque.
    uint32_t digits[8] = {0, 0, 0, 0, 0, 0, 15, 15};
    for (size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digits[i - 1] = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digits[i - 1] = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digits[i - 1] = uint32_t(c - 'A' + 10);
        else
            return false;
    }
    // Written only after every digit has passed, so a false return leaves the caller's rgba as it
    // was.
    for (int i = 0; i < 4; ++i)
        rgba[i] = float(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
    return true;
}

namespace
{

// A null string and an empty one both become "". Where the difference matters, the caller has to
// test isNull() on the field itself.
std::string text(const kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// A record's exact class.
enum class Kind : uint8_t
{
    // The order carries meaning: the view kinds come first and end at TableViewCell, which
    // isView() relies on, and record() uses their values to index its table of class names. A new
    // view kind must go before Controller and into that table at the same position.
    View,
    Label,
    Button,
    ImageView,
    ActivityIndicator,
    ScrollView,
    TableView,
    TableViewCell,
    Controller,
    NavigationController,
};

// Both markers are negative, so they can't collide with an index into the records, and one test
// for < 0 catches either.
constexpr int32_t kNone = -1;    // a null reference: no parent, or the file's owner
constexpr int32_t kForeign = -2; // a reference to what is no root record of the file

// A colour field's text, read once; a text that is no colour fails each load that uses it.
struct ColourText
{
    std::string text;
    // Stays true for an empty text, which means that no colour is given rather than a bad one.
    bool valid = true;
    Colour value;

    static ColourText of(const kqStringRef& field)
    {
        ColourText c;
        // The qualifier is needed: inside this struct a plain text names the member, which hides
        // the function.
        c.text = Kit::text(field);
        float rgba[4];
        // The parse runs only for a non-empty text and its result is stored in valid. A failure is
        // not reported here but by Builder::colour(), when a load reaches the field.
        if (!c.text.empty() && (c.valid = Nib::parseColour(c.text, rgba)))
            c.value = Colour::rgb(rgba[0], rgba[1], rgba[2], rgba[3]);
        return c;
    }
};

// An interface file's records in plain values, references as indices: read once, built from
// at every load, and holding no engine object (so it outlives the Core that read it).
struct ParsedNib
{
    struct Record
    {
        Kind kind = Kind::View;
        std::string recordClass; // the record's own class, for errors
        std::string className;
        // Filled for view kinds only; a controller's class is chosen from className in
        // Builder::make().
        std::string viewClass; // a view's class made: its class name, else its kit class
        // An index into ParsedNib::records, or one of the two negative markers. Parents may come
        // later in the file than their children.
        int32_t parent = kNone;
        // NibView
        Rect frame;
        float alpha = 1;
        bool hidden = false, clipsToBounds = false, userInteractionEnabled = true, exclusiveTouch = false;
        int32_t tag = 0;
        ColourText backgroundColour;
        std::string backgroundImage, accessibilityLabel;
        // NibLabel
        std::string text, fontName;
        ColourText textColour;
        float fontSize = 0;
        int32_t alignment = 0, lineBreak = 0, lines = 0;
        // NibButton (a state without a title keeps none: a null title is not an empty one)
        bool enabled = true, selected = false;
        bool titled[NibButton::kStates] = {};
        std::string titles[NibButton::kStates], images[NibButton::kStates], backgroundImages[NibButton::kStates];
        ColourText titleColours[NibButton::kStates];
        // NibImageView
        std::string image;
        // NibActivityIndicator
        int32_t style = 0;
        bool hidesWhenStopped = false, animating = false;
        // NibScrollView, NibTableView
        Size contentSize;
        bool scrollEnabled = true, pagingEnabled = false, bounces = true;
        float rowHeight = 0, sectionHeaderHeight = 0;
        // NibTableViewCell
        std::string reuseIdentifier;
        // NibController, NibNavigationController
        std::string nibName, title;
        bool hasTitle = false, navigationBarHidden = false;

        // Holds only while the view kinds precede the controller kinds in Kind.
        bool isView() const { return kind <= Kind::TableViewCell; }
        bool isScrollView() const { return kind == Kind::ScrollView || kind == Kind::TableView; }
    };
    // Source and destination are record indices or markers. A source of kNone stands for the
    // owner, while a destination must be a real record.
    struct Outlet
    {
        int32_t source;
        std::string name;
        int32_t destination;
    };
    struct Action
    {
        int32_t control;
        uint32_t event;
        int32_t target;
        std::string name;
    };
    // Positions in this vector are the identity of a record: parents, outlets and actions refer to
    // them, and Builder::made runs parallel to it.
    std::vector<Record> records;
    std::vector<Outlet> outlets;
    std::vector<Action> actions;

    // The records of a read directory, in file order.
    static std::shared_ptr<const ParsedNib> of(kqObjectDirectory* d)
    {
        auto parsed = std::make_shared<ParsedNib>();
        // Maps an object's address to its record index. The addresses are good only while the
        // directory lives, so the map stays local and nothing but indices leaves this function.
        std::map<const kqObject*, int32_t> index;
        std::vector<const NibObject*> objects;
        std::vector<const NibOutlet*> outlets;
        std::vector<const NibAction*> actions;
        // A null directory gives an empty ParsedNib, which Builder::build() then turns into an
        // error. Objects of none of the three record types are passed over.
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            const kqObject* o = d->getObject(i);
            if (!o)
                continue;
            if (o->isOfType(NibObject::getClassMetaSafe()))
            {
                // The index counts NibObjects, not directory positions: with a view, an outlet and
                // a label in the directory, the label gets index 1 although it sits at position 2.
                index.emplace(o, int32_t(objects.size()));
                objects.push_back(static_cast<const NibObject*>(o));
            }
            else if (o->isOfType(NibOutlet::getClassMetaSafe()))
                outlets.push_back(static_cast<const NibOutlet*>(o));
            else if (o->isOfType(NibAction::getClassMetaSafe()))
                actions.push_back(static_cast<const NibAction*>(o));
        }
        // Null becomes kNone, and an object that was not met as a NibObject at the top of the
        // directory becomes kForeign. The error for the latter is raised at build time, where the
        // record can be named.
        auto ref = [&](const kqObject* o) {
            if (!o)
                return kNone;
            auto it = index.find(o);
            return it == index.end() ? kForeign : it->second;
        };
        // References are resolved only after the whole directory was scanned; doing it during the
        // scan would mark a reference to a later object as foreign.
        parsed->records.reserve(objects.size());
        for (const NibObject* o : objects)
            parsed->records.push_back(record(*o, ref(o->_parent)));
        for (const NibOutlet* o : outlets)
            parsed->outlets.push_back({ref(o->_source), text(o->_name), ref(o->_destination)});
        for (const NibAction* a : actions)
            parsed->actions.push_back({ref(a->_control), uint32_t(a->_event), ref(a->_target), text(a->_action)});
        return parsed;
    }

    // Copies one object's fields by value. The parent comes in already resolved, since the index
    // map belongs to the caller.
    static Record record(const NibObject& o, int32_t parent)
    {
        Record r;
        const kqMetaObject* m = o.getMeta();
        r.recordClass = o.getClassName();
        r.className = text(o._className);
        r.parent = parent;
        if (o.isOfType(NibView::getClassMetaSafe()))
        {
            auto& v = static_cast<const NibView&>(o);
            // Compares exact types, except that scroll views also admit derived types. The table
            // view is therefore tested before the scroll view, or it would be taken for a plain
            // one. A type derived from, say, NibLabel ends up as Kind::View and its label fields
            // are not read.
            r.kind = m == NibLabel::getClassMetaSafe()                 ? Kind::Label
                     : m == NibButton::getClassMetaSafe()              ? Kind::Button
                     : m == NibImageView::getClassMetaSafe()           ? Kind::ImageView
                     : m == NibActivityIndicator::getClassMetaSafe()   ? Kind::ActivityIndicator
                     : m == NibTableView::getClassMetaSafe()           ? Kind::TableView
                     : o.isOfType(NibScrollView::getClassMetaSafe())   ? Kind::ScrollView
                     : m == NibTableViewCell::getClassMetaSafe()       ? Kind::TableViewCell
                                                                       : Kind::View;
            // Indexed by Kind, so the names must stand in the same order as the view kinds.
            static const char* const kKitClasses[] = {"View",      "Label",             "Button",
                                                      "ImageView", "ActivityIndicator", "ScrollView",
                                                      "TableView", "TableViewCell"};
            // A label record with no class name makes a "Label"; one with a class name makes that
            // class, whose type applyView() checks afterwards.
            r.viewClass = r.className.empty() ? kKitClasses[size_t(r.kind)] : r.className;
            r.frame = Rect{v._frame[0], v._frame[1], v._frame[2], v._frame[3]};
            r.alpha = v._alpha;
            r.hidden = v._hidden;
            r.clipsToBounds = v._clipsToBounds;
            r.userInteractionEnabled = v._userInteractionEnabled;
            r.exclusiveTouch = v._exclusiveTouch;
            r.tag = v._tag;
            r.backgroundColour = ColourText::of(v._backgroundColour);
            r.backgroundImage = text(v._backgroundImage);
            r.accessibilityLabel = text(v._accessibilityLabel);
        }
        else
            r.kind = o.isOfType(NibNavigationController::getClassMetaSafe()) ? Kind::NavigationController
                                                                             : Kind::Controller;
        // The static_casts below are valid because kind was derived from the object's real type
        // just above; a change to that choice must be matched here.
        switch (r.kind)
        {
        case Kind::Label:
        {
            auto& l = static_cast<const NibLabel&>(o);
            r.text = text(l._text);
            r.fontName = text(l._fontName);
            r.fontSize = l._fontSize;
            r.textColour = ColourText::of(l._textColour);
            r.alignment = int32_t(l._alignment);
            r.lineBreak = int32_t(l._lineBreak);
            r.lines = l._lines;
            break;
        }
        case Kind::Button:
        {
            auto& b = static_cast<const NibButton&>(o);
            r.enabled = b._enabled;
            r.selected = b._selected;
            for (int s = 0; s < NibButton::kStates; ++s)
            {
                // Recorded apart from the text because text() flattens null to "". A null title
                // leaves the button's title for that state alone, while an empty one is set as an
                // empty title.
                r.titled[s] = !b._titles[s].isNull();
                r.titles[s] = text(b._titles[s]);
                r.titleColours[s] = ColourText::of(b._titleColours[s]);
                r.images[s] = text(b._images[s]);
                r.backgroundImages[s] = text(b._backgroundImages[s]);
            }
            break;
        }
        case Kind::ImageView:
            r.image = text(static_cast<const NibImageView&>(o)._image);
            break;
        case Kind::ActivityIndicator:
        {
            auto& a = static_cast<const NibActivityIndicator&>(o);
            r.style = int32_t(a._style);
            r.hidesWhenStopped = a._hidesWhenStopped;
            r.animating = a._animating;
            break;
        }
        case Kind::ScrollView:
        case Kind::TableView:
        {
            auto& s = static_cast<const NibScrollView&>(o);
            r.contentSize = Size{s._contentSize[0], s._contentSize[1]};
            r.scrollEnabled = s._scrollEnabled;
            r.pagingEnabled = s._pagingEnabled;
            r.bounces = s._bounces;
            if (r.kind == Kind::TableView)
            {
                r.rowHeight = static_cast<const NibTableView&>(o)._rowHeight;
                r.sectionHeaderHeight = static_cast<const NibTableView&>(o)._sectionHeaderHeight;
            }
            break;
        }
        case Kind::TableViewCell:
            r.reuseIdentifier = text(static_cast<const NibTableViewCell&>(o)._reuseIdentifier);
            break;
        case Kind::Controller:
        case Kind::NavigationController:
        {
            auto& c = static_cast<const NibController&>(o);
            r.nibName = text(c._nibName);
            // Same distinction as for button titles: without a title in the file, the controller
            // keeps whatever title its own class gave it.
            r.hasTitle = !c._title.isNull();
            r.title = text(c._title);
            if (r.kind == Kind::NavigationController)
                r.navigationBarHidden = static_cast<const NibNavigationController&>(o)._navigationBarHidden;
            break;
        }
        case Kind::View:
            break;
        }
        return r;
    }
};

using Record = ParsedNib::Record;

// One load's state: the file's records, what each made, the images read.
struct Builder
{
    // The references belong to the caller and must outlive the Builder, which lives for a single
    // load. Nothing handed out may point back into it.
    const ParsedNib& nib;
    const std::string& file;
    NibConnectable* owner;
    Bundle& bundle;
    std::string& error;
    // One slot per record, at the same index. A navigation controller's slot stays empty until
    // hang() fills it.
    std::vector<NibValue> made;

    // Returns false so that a caller can report and leave in one statement. Each call replaces the
    // message written before.
    bool fail(const std::string& what)
    {
        error = file + ": " + what;
        return false;
    }

    // Needs a real index: kNone or kForeign cast to size_t would be far out of range. Callers rule
    // out the markers first.
    std::string recordName(int32_t i) const
    {
        const Record& r = nib.records[size_t(i)];
        return r.className.empty() ? r.recordClass : r.className;
    }

    // An empty name is a success with a null image, so callers test the pointer before they set
    // it. False means that a named image could not be had and the error is written.
    bool image(const std::string& name, std::shared_ptr<const KitImage>& out)
    {
        out.reset();
        if (name.empty())
            return true;
        std::string why;
        out = KitImage::bundled(bundle, name, why);
        if (!out)
            return fail(why.empty() ? "no image " + name : "image " + name + ": " + why);
        return true;
    }

    // An empty text succeeds with set false and leaves out untouched. Callers must check set,
    // since out may still hold the colour of an earlier field.
    bool colour(const ColourText& t, const char* field, bool& set, Colour& out)
    {
        set = !t.text.empty();
        if (!set)
            return true;
        if (!t.valid)
            return fail(std::string(field) + " '" + t.text + "' is no colour (#rrggbb or #rrggbbaa)");
        out = t.value;
        return true;
    }

    // The check is needed because a record may name any registered view class: a label record
    // whose class makes a Button passes makeView() and is stopped here, before label setters are
    // called on it.
    template <class T> bool as(const std::shared_ptr<View>& v, int32_t i, const char* kind, T*& out)
    {
        out = dynamic_cast<T*>(v.get());
        return out ? true : fail("class " + recordName(i) + " is no " + kind);
    }

    // Window and the kit's own cell are made directly because their constructors take a value from
    // the record; other classes come from the registry by name alone. Null means that the error is
    // already set.
    std::shared_ptr<View> makeView(const Record& r)
    {
        const std::string& name = r.viewClass;
        if (name == "Window")
            return std::make_shared<Window>(r.frame);
        // Only a real cell record carries a reuse identifier, so a plain view record with this
        // class name goes through the registry instead.
        if (name == "TableViewCell" && r.kind == Kind::TableViewCell)
            return std::make_shared<TableViewCell>(r.reuseIdentifier);
        std::string why;
        std::shared_ptr<View> v = ClassRegistry::shared().makeView(name, &why);
        if (!v)
            fail(why);
        return v;
    }

    // Sets the fields common to all views, then those of the record's kind. A false return can
    // leave the view half set up, which does no harm as make() then drops it.
    bool applyView(int32_t i, const std::shared_ptr<View>& v)
    {
        const Record& r = nib.records[size_t(i)];
        v->setFrame(r.frame);
        v->setAlpha(r.alpha);
        v->setHidden(r.hidden);
        v->setClipsToBounds(r.clipsToBounds);
        v->setUserInteractionEnabled(r.userInteractionEnabled);
        v->setExclusiveTouch(r.exclusiveTouch);
        v->setTag(r.tag);
        v->setAccessibilityLabel(r.accessibilityLabel);
        bool set = false;
        Colour c;
        std::shared_ptr<const KitImage> picture;
        // Both are resolved before either is applied. The set flag, c and picture are reused by
        // the cases below, each of which refills them before use.
        if (!colour(r.backgroundColour, "_backgroundColour", set, c) || !image(r.backgroundImage, picture))
            return false;
        if (set)
            v->setBackgroundColour(c);
        if (picture)
            v->setBackgroundImage(picture);
        switch (r.kind)
        {
        case Kind::Label:
        {
            Label* label = nullptr;
            if (!as(v, i, "Label", label) || !colour(r.textColour, "_textColour", set, c))
                return false;
            label->setText(r.text);
            label->setFont(Font{r.fontName, r.fontSize});
            if (set)
                label->setTextColour(c);
            // Clamped because the number comes from the file: 7 becomes 2 and -1 becomes 0, so the
            // cast yields a value from 0 to 2.
            label->setTextAlignment(TextAlignment(std::clamp(r.alignment, 0, 2)));
            label->setLineBreakMode(LineBreakMode(std::clamp(r.lineBreak, 0, 5)));
            label->setNumberOfLines(r.lines);
            break;
        }
        case Kind::Button:
        {
            Button* button = nullptr;
            if (!as(v, i, "Button", button))
                return false;
            button->setEnabled(r.enabled);
            button->setSelected(r.selected);
            // Fixes what the index s means in the record's per-state arrays: 0 normal, 1
            // highlighted, 2 disabled, 3 selected. Reordering it would put titles and images on
            // the wrong states.
            const uint32_t states[NibButton::kStates] = {kStateNormal, kStateHighlighted, kStateDisabled,
                                                         kStateSelected};
            for (int s = 0; s < NibButton::kStates; ++s)
            {
                std::shared_ptr<const KitImage> front, back;
                // The same c serves all four states; colour() rewrites set each time, so a state
                // without a colour does not inherit the one before it.
                if (!colour(r.titleColours[s], "_titleColours", set, c) || !image(r.images[s], front) ||
                    !image(r.backgroundImages[s], back))
                    return false;
                if (r.titled[s])
                    button->setTitle(r.titles[s], states[s]);
                if (set)
                    button->setTitleColour(c, states[s]);
                if (front)
                    button->setImage(front, states[s]);
                if (back)
                    button->setBackgroundImage(back, states[s]);
            }
            break;
        }
        case Kind::ImageView:
        {
            ImageView* view = nullptr;
            // picture may still hold the background, but image() resets it first, so an image view
            // without an image does not show its background twice.
            if (!as(v, i, "ImageView", view) || !image(r.image, picture))
                return false;
            if (picture)
                view->setImage(picture);
            break;
        }
        case Kind::ActivityIndicator:
        {
            ActivityIndicator* spinner = nullptr;
            if (!as(v, i, "ActivityIndicator", spinner))
                return false;
            spinner->setStyle(ActivityIndicator::Style(std::clamp(r.style, 0, 2)));
            spinner->setHidesWhenStopped(r.hidesWhenStopped);
            if (r.animating)
                spinner->startAnimating();
            break;
        }
        case Kind::ScrollView:
        case Kind::TableView:
        {
            ScrollView* scroll = nullptr;
            if (!as(v, i, "ScrollView", scroll))
                return false;
            // A size of 0 by 0 counts as not given and leaves the view's own content size. One
            // positive side is enough to set both, so 0 by 400 is passed on as it is.
            if (r.contentSize.width > 0 || r.contentSize.height > 0)
                scroll->setContentSize(r.contentSize);
            scroll->setScrollEnabled(r.scrollEnabled);
            scroll->setPagingEnabled(r.pagingEnabled);
            scroll->setBounces(r.bounces);
            // A table record has to satisfy both casts, as the scroll settings above are applied
            // to it as well.
            if (r.kind == Kind::TableView)
            {
                TableView* table = nullptr;
                if (!as(v, i, "TableView", table))
                    return false;
                table->setRowHeight(r.rowHeight);
                table->setSectionHeaderHeight(r.sectionHeaderHeight);
            }
            break;
        }
        case Kind::TableViewCell:
        {
            TableViewCell* cell = nullptr;
            if (!as(v, i, "TableViewCell", cell))
                return false;
            // A custom cell class is made by the registry, which is given no identifier, so the
            // class must supply the same one itself. A mismatch is refused here rather than
            // applied.
            if (cell->reuseIdentifier() != r.reuseIdentifier)
                return fail("class " + recordName(i) + " does not take the reuse identifier '" + r.reuseIdentifier +
                            "'");
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Makes the object for one record without touching its parent, which may not exist yet.
    bool make(int32_t i)
    {
        const Record& r = nib.records[size_t(i)];
        NibValue value;
        if (r.isView())
        {
            value.view = makeView(r);
            if (!value.view || !applyView(i, value.view))
                return false;
        }
        else if (r.kind == Kind::NavigationController)
        {
            // hang() constructs this type directly rather than through the registry, so a subclass
            // named in the file could not be honoured.
            if (!r.className.empty() && r.className != "NavigationController")
                return fail("class " + r.className + " is no NavigationController the file can make");
            return true; // made once its stack is known
        }
        else
        {
            std::string why;
            value.controller =
                ClassRegistry::shared().makeController(r.className.empty() ? "ViewController" : r.className, &why);
            if (!value.controller)
                return fail(why);
            value.controller->setNibName(r.nibName);
            if (r.hasTitle)
                value.controller->setTitle(r.title);
        }
        // Stored only after all settings succeeded, so a filled slot holds a fully configured
        // object.
        made[size_t(i)] = std::move(value);
        return true;
    }

    // Hangs every made object under its parent; makes the navigation controllers.
    bool hang(NibContents& out)
    {
        const int32_t count = int32_t(nib.records.size());
        // Screens for each navigation controller, keyed by its record index and kept in file
        // order, which becomes the order of the stack.
        std::map<int32_t, std::vector<std::shared_ptr<ViewController>>> stacks;
        for (int32_t i = 0; i < count; ++i)
        {
            const Record& r = nib.records[size_t(i)];
            const int32_t p = r.parent;
            // Tested before the parent is used as an index. The kNone case is dealt with further
            // down, also before indexing.
            if (p == kForeign)
                return fail(recordName(i) + "'s parent is no root record of the file");
            // Its slot is still empty in this pass, so there is nothing to hang; it may only stand
            // at the top of the file.
            if (r.kind == Kind::NavigationController)
            {
                if (p != kNone)
                    return fail("navigation controller " + recordName(i) + " under another record");
                continue;
            }
            const NibValue& v = made[size_t(i)];
            if (p == kNone)
                continue;
            const Record& parent = nib.records[size_t(p)];
            if (v.view && parent.isView())
            {
                if (!made[size_t(p)].view->addSubview(v.view))
                    return fail(recordName(i) + " cannot go under " + recordName(p));
            }
            else if (v.view && parent.kind != Kind::NavigationController)
            {
                ViewController* c = made[size_t(p)].controller.get();
                // A loaded view is the sign that this screen already got one: the first view under
                // it goes in through setView(), and a second one is refused. A controller class
                // that loads its view while being constructed is refused at the first.
                if (c->isViewLoaded())
                    return fail("screen " + recordName(p) + " has two views");
                c->setView(v.view);
            }
            else if (v.controller && parent.kind == Kind::NavigationController)
                stacks[p].push_back(v.controller);
            else
                return fail(recordName(i) + " cannot go under " + recordName(p));
        }
        // A second pass, since a navigation controller's screens may come after it in the file and
        // the stack has to be complete first.
        for (int32_t i = 0; i < count; ++i)
        {
            const Record& r = nib.records[size_t(i)];
            if (r.kind != Kind::NavigationController)
                continue;
            // The lookup creates an empty stack when no screen was collected, which the next test
            // catches before front() is called on it.
            auto& stack = stacks[i];
            if (stack.empty())
                return fail("navigation controller " + recordName(i) + " has no screen under it");
            // The constructor needs a root screen, which is why creation waited. With screens A, B
            // and C it starts on A, then takes the whole stack A, B, C.
            auto nav = std::make_shared<NavigationController>(stack.front());
            if (stack.size() > 1)
                nav->setViewControllers(stack, false);
            nav->setNavigationBarHidden(r.navigationBarHidden, false);
            if (r.hasTitle)
                nav->setTitle(r.title);
            // Fills the slot left empty by make(), in time for connect() to use it as a source,
            // target or destination.
            made[size_t(i)].controller = nav;
        }
        // Only records without a parent are handed out, in file order; the others are reached
        // through the object they hang under. This has to follow the second pass, or navigation
        // controllers would be listed as null.
        for (int32_t i = 0; i < count; ++i)
            if (nib.records[size_t(i)].parent == kNone)
            {
                if (made[size_t(i)].view)
                    out.views.push_back(made[size_t(i)].view);
                else
                    out.controllers.push_back(made[size_t(i)].controller);
            }
        return true;
    }

    // Borrowed pointers only: the object is held by made or by the owner's holder, and the
    // connections lie in tables.
    struct Endpoint
    {
        NibConnectable* object = nullptr;
        const char* name = nullptr;
        const NibConnections* connections = nullptr;
    };
    // One table per object, so an object with several outlets registers once. A std::map keeps its
    // entries in place as others are added, which keeps the setters and actions found earlier
    // valid throughout connect().
    std::map<NibConnectable*, NibConnections> tables;

    // `kind` and `name` say what asks ("outlet", "label"), for errors.
    bool endpoint(int32_t r, const char* kind, const std::string& name, Endpoint& e)
    {
        auto what = [&] { return std::string(kind) + " '" + name + "'"; };
        // A null reference in the file means the owner passed to the load, so it fails only if a
        // connection needs an owner and none was given.
        if (r == kNone)
        {
            if (!owner)
                return fail(what() + ": the file has no owner");
            e.object = owner;
        }
        else
        {
            if (r == kForeign)
                return fail(what() + ": no root record of the file");
            const NibValue& v = made[size_t(r)];
            // A view or controller offers connections only if its class also derives from
            // NibConnectable, hence the cast at run time.
            e.object = v.view ? dynamic_cast<NibConnectable*>(v.view.get())
                              : dynamic_cast<NibConnectable*>(v.controller.get());
            if (!e.object)
                return fail(what() + ": " + recordName(r) + " has no outlets or actions");
        }
        e.name = e.object->nibClassName();
        auto [it, added] = tables.try_emplace(e.object);
        // Registration happens at the first mention of an object; later connections reuse the
        // filled table.
        if (added)
            e.object->registerNibConnections(it->second);
        e.connections = &it->second;
        return true;
    }

    // Outlets and actions are all found before any is set, so a failed load sets none.
    bool connect()
    {
        // Runs parallel to nib.outlets, so index i in one names the same outlet in the other; the
        // check further down relies on this for its message.
        std::vector<std::pair<const NibConnections::Setter*, NibValue>> sets;
        sets.reserve(nib.outlets.size());
        for (const ParsedNib::Outlet& o : nib.outlets)
        {
            Endpoint e;
            if (!endpoint(o.source, "outlet", o.name, e))
                return false;
            const NibConnections::Setter* setter = e.connections->findOutlet(o.name);
            if (!setter)
                return fail("no outlet '" + o.name + "' in " + e.name);
            // Covers a null destination as well as a foreign one: an outlet cannot point at the
            // owner.
            if (o.destination < 0)
                return fail("outlet '" + o.name + "' of " + e.name + " names no root record of the file");
            sets.push_back({setter, made[size_t(o.destination)]});
        }
        // An action found but not yet attached. The screen stays empty unless the target is a
        // controller held by a shared pointer.
        struct Wire
        {
            Control* control;
            uint32_t event;
            const NibConnections::Action* action;
            std::weak_ptr<ViewController> screen;
        };
        std::vector<Wire> wires;
        wires.reserve(nib.actions.size());
        for (const ParsedNib::Action& a : nib.actions)
        {
            if (a.control < 0)
                return fail("action '" + a.name + "' names no control of the file");
            // A controller record has a null view, the cast then gives null, and it is rejected
            // like any view that is no Control.
            Control* control = dynamic_cast<Control*>(made[size_t(a.control)].view.get());
            if (!control)
                return fail("action '" + a.name + "': " + recordName(a.control) + " is no control");
            Endpoint e;
            if (!endpoint(a.target, "action", a.name, e))
                return false;
            const NibConnections::Action* action = e.connections->findAction(a.name);
            if (!action)
                return fail("no action '" + a.name + "' in " + e.name);
            std::weak_ptr<ViewController> screen;
            // weak_from_this() gives an empty pointer, without throwing, for an owner that no
            // shared pointer holds; such a target takes the unguarded branch below.
            if (auto* target = dynamic_cast<ViewController*>(e.object))
                screen = target->weak_from_this();
            wires.push_back({control, a.event, action, screen});
        }
        // First round, with false: asks each setter whether it takes the object's type. If the
        // third of three outlets is refused, the first two have not been assigned yet.
        for (size_t i = 0; i < sets.size(); ++i)
            if (!(*sets[i].first)(sets[i].second, false))
                return fail("outlet '" + nib.outlets[i].name + "' does not take the " +
                            recordName(nib.outlets[i].destination) + " of the file");
        // Second round, with true: assigns. The results are ignored because each setter accepted
        // the same value just before.
        for (const auto& [setter, value] : sets)
            (*setter)(value, true);
        // Controls are wired last, when nothing can fail any more. A target without a shared
        // controller behind it is called with no check of its lifetime, so it must outlive the
        // control's use of it.
        for (const Wire& w : wires)
        {
            // Copied because w.action points into tables, which goes away with the Builder, while
            // the control keeps the handler for later events.
            NibConnections::Action call = *w.action;
            // A screen held by a shared pointer is called only while it lives: its controls
            // may outlive it in a view someone else keeps.
            if (std::weak_ptr<ViewController> screen = w.screen; !screen.expired())
                w.control->addTarget(w.event, [call, screen](Control& sender, ControlEvent)
                                     {
                                         // The locked pointer also keeps the screen alive until
                                         // the action returns, even if the action gives up the
                                         // last other reference to it.
                                         if (auto alive = screen.lock())
                                             call(sender);
                                     });
            else
                w.control->addTarget(w.event, [call](Control& sender, ControlEvent) { call(sender); });
        }
        return true;
    }

    // Runs after connect(), so awakeFromNib() can use its outlets. Objects are called in file
    // order, not parents first, and the owner is not called, as it is not among the made ones.
    void awake()
    {
        // The casts to Responder give both branches one type; the dynamic_cast then finds
        // NibAwakable on classes that implement it and skips the rest.
        for (NibValue& v : made)
            if (auto* a = dynamic_cast<NibAwakable*>(v.view ? static_cast<Responder*>(v.view.get())
                                                            : static_cast<Responder*>(v.controller.get())))
                a->awakeFromNib();
    }

    // Works on a local NibContents and moves it out at the end, so a failed load leaves the
    // caller's out unchanged and the objects made so far are released with the Builder.
    bool build(NibContents& out)
    {
        if (nib.records.empty())
            return fail("holds no view or screen");
        made.resize(nib.records.size());
        NibContents contents;
        // All records are made before any is hung, because a child may precede its parent in the
        // file.
        for (int32_t i = 0; i < int32_t(nib.records.size()); ++i)
            if (!make(i))
                return false;
        if (!hang(contents) || !connect())
            return false;
        awake();
        out = std::move(contents);
        return true;
    }
};

// A null bundle means the main one. The last two braces start the Builder with empty made and
// tables, and the list must follow the order of its members.
bool buildParsed(const ParsedNib& nib, const std::string& file, NibConnectable* owner, NibContents& out,
                 std::string& error, Bundle* bundle)
{
    Builder b{nib, file, owner, bundle ? *bundle : Bundle::main(), error, {}, {}};
    return b.build(out);
}

// What the reader reports on the loading thread (an object of an unknown class skipped, a
// reference of the wrong class dropped): any of it fails the load. Reports are passed on.
thread_local std::vector<std::string>* tReaderReports = nullptr;
// Shared by all threads, unlike tReaderReports: while a capture is installed, reports from other
// threads reach it too and are only passed on, not collected.
kqReportHandler::OutputFunction gPassedOn = nullptr;
int captureReaderReport(int severity, const char* text)
{
    // Collects severities up to and including kWarning, and only on a thread that is inside
    // parseText(). Line ends are trimmed because the text becomes part of an error message.
    if (tReaderReports && severity <= kWarning && text)
    {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        tReaderReports->push_back(line);
    }
    return gPassedOn ? gPassedOn(severity, text) : 0;
}

// A file's text read into its records (the Core is held); null with the error.
std::shared_ptr<const ParsedNib> parseText(const std::string& text, const std::string& file, std::string& error)
{
    // Must come before the read: a record whose class the reader does not know is skipped and
    // reported, and that fails the load.
    registerNibClasses();
    // Both objects are released at the end of this function. It has no early return, and a new one
    // would have to release them too.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* reader = kqKQXFile::instantiateFromPool();
    // The text is read from memory; this path only labels it for the reader, and is searched for
    // again when a report is shortened.
    const std::string path = "ram:/Interface/" + file;
    std::vector<std::string> reports;
    const kqReportHandler::OutputFunction previous = kqReportHandler::getOutputFunction();
    // With no handler installed, the default one takes the reports, so capturing does not swallow
    // them.
    gPassedOn = previous ? previous : kqReportHandler::getDefaultOutputFunction();
    // Points at a local vector, so it has to be cleared before this function returns.
    tReaderReports = &reports;
    kqReportHandler::setOutputFunction(&captureReaderReport);
    const kqResult read = reader->readText(text.data(), text.size(), path.c_str(), d);
    // Puts back what was there, including null, rather than the fallback chosen above.
    kqReportHandler::setOutputFunction(previous);
    tReaderReports = nullptr;
    std::shared_ptr<const ParsedNib> parsed;
    // A read can succeed and still have dropped something, so any report turns it into a failure.
    // Only the first one goes into the message.
    if (read == kSuccess && !reports.empty())
    {
        // "WARNING: kqx: ram:/Interface/X.kqx: what" -> "X.kqx: what"
        std::string what = reports.front();
        // In the example above the path starts at 14 and is 20 long, so 14 + 20 + 2 = 36
        // characters go, the 2 being the colon and space. A report without the path is kept whole.
        if (size_t at = what.find(path + ": "); at != std::string::npos)
            what.erase(0, at + path.size() + 2);
        error = file + ": " + what;
    }
    else if (read != kSuccess)
    {
        // Copied into the error while the reader is still held.
        const char* why = reader->getLastError();
        error = file + ": is no interface file" + (why && *why ? std::string(": ") + why : std::string());
    }
    else
        parsed = ParsedNib::of(d);
    // Possible here because ParsedNib has copied every value and keeps no pointer into the
    // directory.
    reader->release();
    d->release();
    return parsed;
}

// The interface files read, by bundle folder and file name.
BundleCache<ParsedNib>& parsedFiles()
{
    // Created at first use and kept until the program ends, so the records must not depend on the
    // Core, which each load lets go of again.
    static BundleCache<ParsedNib> files;
    return files;
}

} // namespace

// Reads the directory anew on each call and caches nothing. The temporary records live until
// buildParsed() returns. Unlike the two loads below, it does not register with the Core itself.
bool Nib::build(kqObjectDirectory* d, const std::string& file, NibConnectable* owner, NibContents& out,
                std::string& error, Bundle* bundle)
{
    return buildParsed(*ParsedNib::of(d), file, owner, out, error, bundle);
}

bool Nib::loadText(const std::string& text, const std::string& file, NibConnectable* owner, NibContents& out,
                   std::string& error, Bundle* bundle)
{
    // The records are read by the Core, which may not be running yet on this thread's side
    // (a program loads its main file before the game starts it): the load holds it.
    kqCoreRegister(kqCoreHeaderVersion);
    std::shared_ptr<const ParsedNib> parsed = parseText(text, file, error);
    const bool ok = parsed && buildParsed(*parsed, file, owner, out, error, bundle);
    // Pairs with the registration above on success and failure alike; an early return in between
    // would leave the Core registered.
    kqCoreUnregister();
    return ok;
}

// The cache key is the bundle's folder plus the file name, so equal names in two bundles stay
// apart. Only records are shared: each call builds new objects.
bool Nib::load(const std::string& name, NibConnectable* owner, NibContents& out, std::string& error, Bundle* bundle)
{
    Bundle& b = bundle ? *bundle : Bundle::main();
    const std::string file = name + "." + kExtension;
    kqCoreRegister(kqCoreHeaderVersion);
    std::string readError;
    // The callback finds, reads and parses the file when the cache asks for it, writing its
    // failures to readError rather than to the caller's error.
    std::shared_ptr<const ParsedNib> parsed = parsedFiles().find(b.directory() + '/' + file, [&] {
        // A typed null: all returns of the lambda must deduce the same type, which a bare nullptr
        // would not. The returns below use the comma operator to set the message and then yield
        // this.
        std::shared_ptr<const ParsedNib> none;
        const std::string path = b.pathForResource(name, kExtension);
        if (path.empty())
            return readError = file + ": no such interface file", none;
        // Binary mode hands the bytes to the parser without any translation of line ends.
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened is neither good nor at its end, and is told apart here
        // from an empty file, which goes on to the parser.
        if (!in.good() && !in.eof())
            return readError = file + ": cannot be read", none;
        return parseText(bytes, file, readError);
    });
    // The failing branch copies the message and yields false. The resolved bundle is passed on, so
    // images are looked up in the same bundle as the file.
    const bool ok = parsed ? buildParsed(*parsed, file, owner, out, error, &b) : (error = readError, false);
    kqCoreUnregister();
    return ok;
}

namespace
{
// Visits objects in directory order and skips empty slots; a null directory visits nothing.
template <class Visit> void eachRecord(kqObjectDirectory* d, Visit&& visit)
{
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (kqObject* o = d->getObject(i))
            visit(o);
}
// Keeps the order of first appearance and drops null and empty strings. The search is linear, so
// the cost grows with the square of the number of different names.
void addOnce(std::vector<std::string>& names, const kqStringRef& s)
{
    const std::string t = text(s);
    if (!t.empty() && std::find(names.begin(), names.end(), t) == names.end())
        names.push_back(t);
}
} // namespace

// Lists the images a file refers to without loading any. It tests with isOfType(), so records of
// derived types are included even where record() would treat them as plain views.
std::vector<std::string> Nib::imageNames(kqObjectDirectory* d)
{
    std::vector<std::string> names;
    eachRecord(d, [&](kqObject* o)
    {
        // Not part of the chain below, because a view can have a background as well as images of
        // its own: a button with background "panel" and image "play" yields both, "panel" first.
        if (o->isOfType(NibView::getClassMetaSafe()))
            addOnce(names, static_cast<NibView*>(o)->_backgroundImage);
        if (o->isOfType(NibImageView::getClassMetaSafe()))
            addOnce(names, static_cast<NibImageView*>(o)->_image);
        else if (o->isOfType(NibButton::getClassMetaSafe()))
            for (int s = 0; s < NibButton::kStates; ++s)
            {
                addOnce(names, static_cast<NibButton*>(o)->_images[s]);
                addOnce(names, static_cast<NibButton*>(o)->_backgroundImages[s]);
            }
        else if (o->isOfType(NibImageNames::getClassMetaSafe()))
            for (const kqStringRef& name : *static_cast<NibImageNames*>(o))
                addOnce(names, name);
    });
    return names;
}

// Collects label texts and button titles for all states, each once. Screen titles and
// accessibility labels are not included.
std::vector<std::string> Nib::texts(kqObjectDirectory* d)
{
    std::vector<std::string> found;
    eachRecord(d, [&](kqObject* o)
    {
        if (o->isOfType(NibLabel::getClassMetaSafe()))
            addOnce(found, static_cast<NibLabel*>(o)->_text);
        else if (o->isOfType(NibButton::getClassMetaSafe()))
            for (int s = 0; s < NibButton::kStates; ++s)
                addOnce(found, static_cast<NibButton*>(o)->_titles[s]);
    });
    return found;
}

} // namespace Vyx::Kit
