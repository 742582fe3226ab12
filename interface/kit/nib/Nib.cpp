#include "interface/kit/nib/Nib.h"

#include <algorithm>
#include <fstream>
#include <iterator>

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
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/nib/NibRecords.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit
{

using namespace Core;

const NibConnections::Setter* NibConnections::findOutlet(const std::string& name) const
{
    auto it = _outlets.find(name);
    return it == _outlets.end() ? nullptr : &it->second;
}

const NibConnections::Action* NibConnections::findAction(const std::string& name) const
{
    auto it = _actions.find(name);
    return it == _actions.end() ? nullptr : &it->second;
}

bool Nib::parseColour(const std::string& text, float rgba[4])
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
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
    for (int i = 0; i < 4; ++i)
        rgba[i] = float(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
    return true;
}

namespace
{

std::string text(const kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// One load's state: the records of the file, what each made, the images read.
struct Builder
{
    const std::string& file;
    NibConnectable* owner;
    Bundle& bundle;
    std::string& error;
    std::vector<NibObject*> records;
    std::vector<NibOutlet*> outlets;
    std::vector<NibAction*> actions;
    std::map<const NibObject*, NibValue> made;
    std::map<std::string, std::shared_ptr<const KitImage>> images;

    bool fail(const std::string& what)
    {
        error = file + ": " + what;
        return false;
    }

    static std::string recordName(const NibObject* r)
    {
        return text(r->_className).empty() ? r->getClassName() : text(r->_className);
    }

    bool image(const kqStringRef& name, std::shared_ptr<const KitImage>& out)
    {
        const std::string n = text(name);
        out.reset();
        if (n.empty())
            return true;
        if (auto it = images.find(n); it != images.end())
            return out = it->second, true;
        const std::string path = bundle.pathForResource(n, "");
        if (path.empty())
            return fail("no image " + n);
        std::string why;
        std::shared_ptr<KitImage> read = KitImage::loadPng(path, why);
        if (!read)
            return fail("image " + n + ": " + why);
        out = images[n] = read;
        return true;
    }

    bool colour(const kqStringRef& value, const char* field, bool& set, Colour& out)
    {
        const std::string t = text(value);
        set = !t.empty();
        if (!set)
            return true;
        float rgba[4];
        if (!Nib::parseColour(t, rgba))
            return fail(std::string(field) + " '" + t + "' is no colour (#rrggbb or #rrggbbaa)");
        out = Colour::rgb(rgba[0], rgba[1], rgba[2], rgba[3]);
        return true;
    }

    template <class T> bool as(const std::shared_ptr<View>& v, const NibObject* r, const char* kind, T*& out)
    {
        out = dynamic_cast<T*>(v.get());
        return out ? true : fail("class " + recordName(r) + " is no " + kind);
    }

    std::shared_ptr<View> makeView(const NibView* r)
    {
        std::string name = text(r->_className);
        const Rect frame{r->_frame[0], r->_frame[1], r->_frame[2], r->_frame[3]};
        if (name.empty())
        {
            const kqMetaObject* m = r->getMeta();
            name = m == NibLabel::getClassMetaSafe()                ? "Label"
                   : m == NibButton::getClassMetaSafe()             ? "Button"
                   : m == NibImageView::getClassMetaSafe()          ? "ImageView"
                   : m == NibActivityIndicator::getClassMetaSafe()  ? "ActivityIndicator"
                   : m == NibScrollView::getClassMetaSafe()         ? "ScrollView"
                   : m == NibTableView::getClassMetaSafe()          ? "TableView"
                   : m == NibTableViewCell::getClassMetaSafe()      ? "TableViewCell"
                                                                    : "View";
        }
        if (name == "Window")
            return std::make_shared<Window>(frame);
        if (name == "TableViewCell" && r->isOfType(NibTableViewCell::getClassMetaSafe()))
            return std::make_shared<TableViewCell>(text(static_cast<const NibTableViewCell*>(r)->_reuseIdentifier));
        std::string why;
        std::shared_ptr<View> v = ClassRegistry::shared().makeView(name, &why);
        if (!v)
            fail(why);
        return v;
    }

    bool applyView(const NibView* r, const std::shared_ptr<View>& v)
    {
        v->setFrame(Rect{r->_frame[0], r->_frame[1], r->_frame[2], r->_frame[3]});
        v->setAlpha(r->_alpha);
        v->setHidden(r->_hidden);
        v->setClipsToBounds(r->_clipsToBounds);
        v->setUserInteractionEnabled(r->_userInteractionEnabled);
        v->setExclusiveTouch(r->_exclusiveTouch);
        v->setTag(r->_tag);
        v->setAccessibilityLabel(text(r->_accessibilityLabel));
        bool set = false;
        Colour c;
        std::shared_ptr<const KitImage> picture;
        if (!colour(r->_backgroundColour, "_backgroundColour", set, c) || !image(r->_backgroundImage, picture))
            return false;
        if (set)
            v->setBackgroundColour(c);
        if (picture)
            v->setBackgroundImage(picture);
        const kqMetaObject* m = r->getMeta();
        if (m == NibLabel::getClassMetaSafe())
        {
            auto* l = static_cast<const NibLabel*>(r);
            Label* label = nullptr;
            if (!as(v, r, "Label", label) || !colour(l->_textColour, "_textColour", set, c))
                return false;
            label->setText(text(l->_text));
            label->setFont(Font{text(l->_fontName), l->_fontSize});
            if (set)
                label->setTextColour(c);
            label->setTextAlignment(TextAlignment(std::clamp(int32_t(l->_alignment), 0, 2)));
            label->setLineBreakMode(LineBreakMode(std::clamp(int32_t(l->_lineBreak), 0, 5)));
            label->setNumberOfLines(l->_lines);
        }
        else if (m == NibButton::getClassMetaSafe())
        {
            auto* b = static_cast<const NibButton*>(r);
            Button* button = nullptr;
            if (!as(v, r, "Button", button))
                return false;
            button->setEnabled(b->_enabled);
            button->setSelected(b->_selected);
            const uint32_t states[NibButton::kStates] = {kStateNormal, kStateHighlighted, kStateDisabled,
                                                         kStateSelected};
            for (int s = 0; s < NibButton::kStates; ++s)
            {
                std::shared_ptr<const KitImage> front, back;
                if (!colour(b->_titleColours[s], "_titleColours", set, c) || !image(b->_images[s], front) ||
                    !image(b->_backgroundImages[s], back))
                    return false;
                if (!b->_titles[s].isNull())
                    button->setTitle(text(b->_titles[s]), states[s]);
                if (set)
                    button->setTitleColour(c, states[s]);
                if (front)
                    button->setImage(front, states[s]);
                if (back)
                    button->setBackgroundImage(back, states[s]);
            }
        }
        else if (m == NibImageView::getClassMetaSafe())
        {
            ImageView* view = nullptr;
            if (!as(v, r, "ImageView", view) || !image(static_cast<const NibImageView*>(r)->_image, picture))
                return false;
            if (picture)
                view->setImage(picture);
        }
        else if (m == NibActivityIndicator::getClassMetaSafe())
        {
            auto* a = static_cast<const NibActivityIndicator*>(r);
            ActivityIndicator* spinner = nullptr;
            if (!as(v, r, "ActivityIndicator", spinner))
                return false;
            spinner->setStyle(ActivityIndicator::Style(std::clamp(int32_t(a->_style), 0, 2)));
            spinner->setHidesWhenStopped(a->_hidesWhenStopped);
            if (a->_animating)
                spinner->startAnimating();
        }
        else if (r->isOfType(NibScrollView::getClassMetaSafe()))
        {
            auto* s = static_cast<const NibScrollView*>(r);
            ScrollView* scroll = nullptr;
            if (!as(v, r, "ScrollView", scroll))
                return false;
            if (s->_contentSize[0] > 0 || s->_contentSize[1] > 0)
                scroll->setContentSize(Size{s->_contentSize[0], s->_contentSize[1]});
            scroll->setScrollEnabled(s->_scrollEnabled);
            scroll->setPagingEnabled(s->_pagingEnabled);
            scroll->setBounces(s->_bounces);
            if (m == NibTableView::getClassMetaSafe())
            {
                auto* t = static_cast<const NibTableView*>(r);
                TableView* table = nullptr;
                if (!as(v, r, "TableView", table))
                    return false;
                table->setRowHeight(t->_rowHeight);
                table->setSectionHeaderHeight(t->_sectionHeaderHeight);
            }
        }
        else if (m == NibTableViewCell::getClassMetaSafe())
        {
            TableViewCell* cell = nullptr;
            if (!as(v, r, "TableViewCell", cell))
                return false;
            const std::string reuse = text(static_cast<const NibTableViewCell*>(r)->_reuseIdentifier);
            if (cell->reuseIdentifier() != reuse)
                return fail("class " + recordName(r) + " does not take the reuse identifier '" + reuse + "'");
        }
        return true;
    }

    bool make(const NibObject* r)
    {
        NibValue value;
        if (r->isOfType(NibView::getClassMetaSafe()))
        {
            auto* v = static_cast<const NibView*>(r);
            value.view = makeView(v);
            if (!value.view || !applyView(v, value.view))
                return false;
        }
        else if (r->isOfType(NibNavigationController::getClassMetaSafe()))
        {
            const std::string name = text(r->_className);
            if (!name.empty() && name != "NavigationController")
                return fail("class " + name + " is no NavigationController the file can make");
            return true; // made once its stack is known
        }
        else
        {
            const std::string name = text(r->_className).empty() ? "ViewController" : text(r->_className);
            std::string why;
            value.controller = ClassRegistry::shared().makeController(name, &why);
            if (!value.controller)
                return fail(why);
            auto* c = static_cast<const NibController*>(r);
            value.controller->setNibName(text(c->_nibName));
            if (!c->_title.isNull())
                value.controller->setTitle(text(c->_title));
        }
        made[r] = std::move(value);
        return true;
    }

    bool known(const NibObject* r) const
    {
        return std::find(records.begin(), records.end(), r) != records.end();
    }

    // Hangs every made object under its parent; makes the navigation controllers.
    bool hang(NibContents& out)
    {
        std::map<const NibObject*, std::vector<std::shared_ptr<ViewController>>> stacks;
        for (const NibObject* r : records)
        {
            const NibObject* p = r->_parent;
            if (p && !known(p))
                return fail(recordName(r) + "'s parent is no root record of the file");
            if (r->isOfType(NibNavigationController::getClassMetaSafe()))
            {
                if (p)
                    return fail("navigation controller " + recordName(r) + " under another record");
                continue;
            }
            const NibValue& v = made[r];
            if (!p)
                continue;
            if (v.view && p->isOfType(NibView::getClassMetaSafe()))
            {
                if (!made[p].view->addSubview(v.view))
                    return fail(recordName(r) + " cannot go under " + recordName(p));
            }
            else if (v.view && !p->isOfType(NibNavigationController::getClassMetaSafe()))
            {
                ViewController* c = made[p].controller.get();
                if (c->isViewLoaded())
                    return fail("screen " + recordName(p) + " has two views");
                c->setView(v.view);
            }
            else if (v.controller && p->isOfType(NibNavigationController::getClassMetaSafe()))
                stacks[p].push_back(v.controller);
            else
                return fail(recordName(r) + " cannot go under " + recordName(p));
        }
        for (const NibObject* r : records)
            if (r->isOfType(NibNavigationController::getClassMetaSafe()))
            {
                auto& stack = stacks[r];
                if (stack.empty())
                    return fail("navigation controller " + recordName(r) + " has no screen under it");
                auto nav = std::make_shared<NavigationController>(stack.front());
                if (stack.size() > 1)
                    nav->setViewControllers(stack, false);
                nav->setNavigationBarHidden(static_cast<const NibNavigationController*>(r)->_navigationBarHidden,
                                            false);
                auto* c = static_cast<const NibController*>(r);
                if (!c->_title.isNull())
                    nav->setTitle(text(c->_title));
                made[r].controller = nav;
            }
        for (const NibObject* r : records)
            if (!r->_parent)
            {
                if (made[r].view)
                    out.views.push_back(made[r].view);
                else
                    out.controllers.push_back(made[r].controller);
            }
        return true;
    }

    struct Endpoint
    {
        NibConnectable* object = nullptr;
        std::string name;
        const NibConnections* connections = nullptr;
    };
    std::map<NibConnectable*, NibConnections> tables;

    bool endpoint(const NibObject* r, const std::string& what, Endpoint& e)
    {
        if (!r)
        {
            if (!owner)
                return fail(what + ": the file has no owner");
            e.object = owner;
        }
        else
        {
            if (!known(r))
                return fail(what + ": no root record of the file");
            const NibValue& v = made[r];
            e.object = v.view ? dynamic_cast<NibConnectable*>(v.view.get())
                              : dynamic_cast<NibConnectable*>(v.controller.get());
            if (!e.object)
                return fail(what + ": " + recordName(r) + " has no outlets or actions");
        }
        e.name = e.object->nibClassName();
        auto [it, added] = tables.try_emplace(e.object);
        if (added)
            e.object->registerNibConnections(it->second);
        e.connections = &it->second;
        return true;
    }

    // Outlets and actions are all found before any is set, so a failed load sets none.
    bool connect()
    {
        std::vector<std::pair<const NibConnections::Setter*, NibValue>> sets;
        for (const NibOutlet* o : outlets)
        {
            const std::string name = text(o->_name);
            Endpoint e;
            if (!endpoint(o->_source, "outlet '" + name + "'", e))
                return false;
            const NibConnections::Setter* setter = e.connections->findOutlet(name);
            if (!setter)
                return fail("no outlet '" + name + "' in " + e.name);
            if (!o->_destination || !known(o->_destination))
                return fail("outlet '" + name + "' of " + e.name + " names no root record of the file");
            sets.push_back({setter, made[o->_destination]});
        }
        struct Wire
        {
            Control* control;
            uint32_t event;
            const NibConnections::Action* action;
            std::weak_ptr<ViewController> screen;
        };
        std::vector<Wire> wires;
        for (const NibAction* a : actions)
        {
            const std::string name = text(a->_action);
            if (!a->_control || !known(a->_control))
                return fail("action '" + name + "' names no control of the file");
            Control* control = dynamic_cast<Control*>(made[a->_control].view.get());
            if (!control)
                return fail("action '" + name + "': " + recordName(a->_control) + " is no control");
            Endpoint e;
            if (!endpoint(a->_target, "action '" + name + "'", e))
                return false;
            const NibConnections::Action* action = e.connections->findAction(name);
            if (!action)
                return fail("no action '" + name + "' in " + e.name);
            std::weak_ptr<ViewController> screen;
            if (auto* target = dynamic_cast<ViewController*>(e.object))
                screen = target->weak_from_this();
            wires.push_back({control, uint32_t(a->_event), action, screen});
        }
        for (size_t i = 0; i < sets.size(); ++i)
            if (!(*sets[i].first)(sets[i].second, false))
                return fail("outlet '" + text(outlets[i]->_name) + "' does not take the " +
                            recordName(outlets[i]->_destination) + " of the file");
        for (const auto& [setter, value] : sets)
            (*setter)(value, true);
        for (const Wire& w : wires)
        {
            NibConnections::Action call = *w.action;
            // A screen held by a shared pointer is called only while it lives: its controls
            // may outlive it in a view someone else keeps.
            if (std::weak_ptr<ViewController> screen = w.screen; !screen.expired())
                w.control->addTarget(w.event, [call, screen](Control& sender, ControlEvent)
                                     {
                                         if (auto alive = screen.lock())
                                             call(sender);
                                     });
            else
                w.control->addTarget(w.event, [call](Control& sender, ControlEvent) { call(sender); });
        }
        return true;
    }

    void awake()
    {
        for (const NibObject* r : records)
        {
            NibValue& v = made[r];
            if (auto* a = dynamic_cast<NibAwakable*>(v.view ? static_cast<Responder*>(v.view.get())
                                                            : static_cast<Responder*>(v.controller.get())))
                a->awakeFromNib();
        }
    }
};

} // namespace

bool Nib::build(kqObjectDirectory* d, const std::string& file, NibConnectable* owner, NibContents& out,
                std::string& error, Bundle* bundle)
{
    Builder b{file, owner, bundle ? *bundle : Bundle::main(), error, {}, {}, {}, {}, {}, {}};
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
    {
        kqObject* o = d->getObject(i);
        if (!o)
            continue;
        if (o->isOfType(NibObject::getClassMetaSafe()))
            b.records.push_back(static_cast<NibObject*>(o));
        else if (o->isOfType(NibOutlet::getClassMetaSafe()))
            b.outlets.push_back(static_cast<NibOutlet*>(o));
        else if (o->isOfType(NibAction::getClassMetaSafe()))
            b.actions.push_back(static_cast<NibAction*>(o));
    }
    if (b.records.empty())
        return b.fail("holds no view or screen");
    NibContents made;
    for (const NibObject* r : b.records)
        if (!b.make(r))
            return false;
    if (!b.hang(made) || !b.connect())
        return false;
    b.awake();
    out = std::move(made);
    return true;
}

namespace
{
// What the reader reports on the loading thread (an object of an unknown class skipped, a
// reference of the wrong class dropped): any of it fails the load. Reports are passed on.
thread_local std::vector<std::string>* tReaderReports = nullptr;
kqReportHandler::OutputFunction gPassedOn = nullptr;
int captureReaderReport(int severity, const char* text)
{
    if (tReaderReports && severity <= kWarning && text)
    {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        tReaderReports->push_back(line);
    }
    return gPassedOn ? gPassedOn(severity, text) : 0;
}
} // namespace

bool Nib::loadText(const std::string& text, const std::string& file, NibConnectable* owner, NibContents& out,
                   std::string& error, Bundle* bundle)
{
    // The records are read by the Core, which may not be running yet on this thread's side
    // (a program loads its main file before the game starts it): the load holds it.
    kqCoreRegister(kqCoreHeaderVersion);
    registerNibClasses();
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* reader = kqKQXFile::instantiateFromPool();
    const std::string path = "ram:/Interface/" + file;
    std::vector<std::string> reports;
    const kqReportHandler::OutputFunction previous = kqReportHandler::getOutputFunction();
    gPassedOn = previous ? previous : kqReportHandler::getDefaultOutputFunction();
    tReaderReports = &reports;
    kqReportHandler::setOutputFunction(&captureReaderReport);
    const kqResult read = reader->readText(text.data(), text.size(), path.c_str(), d);
    kqReportHandler::setOutputFunction(previous);
    tReaderReports = nullptr;
    bool ok;
    if (read == kSuccess && !reports.empty())
    {
        // "WARNING: kqx: ram:/Interface/X.kqx: what" -> "X.kqx: what"
        std::string what = reports.front();
        if (size_t at = what.find(path + ": "); at != std::string::npos)
            what.erase(0, at + path.size() + 2);
        error = file + ": " + what;
        ok = false;
    }
    else if (read != kSuccess)
    {
        const char* why = reader->getLastError();
        error = file + ": is no interface file" + (why && *why ? std::string(": ") + why : std::string());
        ok = false;
    }
    else
        ok = build(d, file, owner, out, error, bundle);
    reader->release();
    d->release();
    kqCoreUnregister();
    return ok;
}

bool Nib::load(const std::string& name, NibConnectable* owner, NibContents& out, std::string& error, Bundle* bundle)
{
    Bundle& b = bundle ? *bundle : Bundle::main();
    const std::string file = name + "." + kExtension;
    const std::string path = b.pathForResource(name, kExtension);
    if (path.empty())
        return error = file + ": no such interface file", false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return error = file + ": cannot be read", false;
    return loadText(bytes, file, owner, out, error, &b);
}

namespace
{
template <class Visit> void eachRecord(kqObjectDirectory* d, Visit&& visit)
{
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (kqObject* o = d->getObject(i))
            visit(o);
}
void addOnce(std::vector<std::string>& names, const kqStringRef& s)
{
    const std::string t = text(s);
    if (!t.empty() && std::find(names.begin(), names.end(), t) == names.end())
        names.push_back(t);
}
} // namespace

std::vector<std::string> Nib::imageNames(kqObjectDirectory* d)
{
    std::vector<std::string> names;
    eachRecord(d, [&](kqObject* o)
    {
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
