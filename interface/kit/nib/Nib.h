#pragma once
// Loading an interface file (a nib, NibRecords.h): the records' objects are made by class
// name (ClassRegistry), given their properties through the kit's setters and hung into their
// trees; then the outlets are set and the actions connected, by name, on the file's owner
// and on the screens the file made; last, the made objects that ask for it hear
// awakeFromNib. Any missing class, outlet, action or image, or a corrupt file, fails the
// whole load with an error that names the file and the name; nothing made is kept then.
// Main thread. Decisions 1300-1304.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Vyx::Core
{
class kqObjectDirectory;
}

namespace Vyx::Kit
{

class Bundle;
class Control;
class View;
class ViewController;

// What an outlet is set to: the view or the screen a record made.
struct NibValue
{
    std::shared_ptr<View> view;
    std::shared_ptr<ViewController> controller;
};

// A class's outlets and actions by name, as it registers them (NibConnectable).
class NibConnections
{
public:
    // Answers whether the value is of the outlet's type; sets it only when `apply`.
    using Setter = std::function<bool(const NibValue& value, bool apply)>;
    using Action = std::function<void(Control& sender)>;

    NibConnections() { _outlets.reserve(8); }

    // An outlet of a view or screen type; a value of another type is refused.
    template <class T> void outlet(const std::string& name, std::shared_ptr<T>& slot)
    {
        outlet(name, [&slot](const NibValue& v, bool apply)
        {
            std::shared_ptr<T> cast;
            if constexpr (std::is_base_of_v<View, T>)
                cast = std::dynamic_pointer_cast<T>(v.view);
            else
                cast = std::dynamic_pointer_cast<T>(v.controller);
            if (!cast)
                return false;
            if (apply)
                slot = std::move(cast);
            return true;
        });
    }
    // A name registered again (a subclass's own) replaces the earlier entry.
    void outlet(const std::string& name, Setter setter) { put(_outlets, name, std::move(setter)); }
    void action(const std::string& name, Action action) { put(_actions, name, std::move(action)); }

    const Setter* findOutlet(const std::string& name) const;
    const Action* findAction(const std::string& name) const;

private:
    // A class has a handful of each, registered at every load: flat lists, searched in order.
    template <class Call>
    static void put(std::vector<std::pair<std::string, Call>>& list, const std::string& name, Call call)
    {
        for (auto& [key, value] : list)
            if (key == name)
                return void(value = std::move(call));
        list.emplace_back(name, std::move(call));
    }
    std::vector<std::pair<std::string, Setter>> _outlets;
    std::vector<std::pair<std::string, Action>> _actions;
};

// An owner or a made object with outlets and actions. The actions a load connects call the
// object: a screen held by a shared pointer only while it lives, any other object must
// outlive the controls of the load.
class NibConnectable
{
public:
    virtual ~NibConnectable() = default;
    virtual void registerNibConnections(NibConnections& connections) = 0;
    // The class name errors name.
    virtual const char* nibClassName() const = 0;
};

// A made object that hears when its load has connected everything.
class NibAwakable
{
public:
    virtual ~NibAwakable() = default;
    virtual void awakeFromNib() = 0;
};

// The objects a load made with no parent record, in file order.
struct NibContents
{
    std::vector<std::shared_ptr<View>> views;
    std::vector<std::shared_ptr<ViewController>> controllers;
};

class Nib
{
public:
    static constexpr const char* kExtension = "kqx";

    // The file "<name>.kqx" of the bundle (the main one when null). False with the error.
    static bool load(const std::string& name, NibConnectable* owner, NibContents& out, std::string& error,
                     Bundle* bundle = nullptr);
    // A file's text; `file` names it in errors.
    static bool loadText(const std::string& text, const std::string& file, NibConnectable* owner, NibContents& out,
                         std::string& error, Bundle* bundle = nullptr);
    // The records of a read directory.
    static bool build(Core::kqObjectDirectory* directory, const std::string& file, NibConnectable* owner,
                      NibContents& out, std::string& error, Bundle* bundle = nullptr);
    // The images the records of a read directory name (each once, in file order).
    static std::vector<std::string> imageNames(Core::kqObjectDirectory* directory);
    // The texts a directory's labels and buttons show (each once, in file order).
    static std::vector<std::string> texts(Core::kqObjectDirectory* directory);
    // A colour text ("#rrggbb", "#rrggbbaa") read; false when it is neither.
    static bool parseColour(const std::string& text, float rgba[4]);
};

} // namespace Vyx::Kit
