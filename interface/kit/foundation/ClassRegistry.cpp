/*
 * Makes views and view controllers from class names by looking up a factory and calling it. Views
 * and controllers are kept in separate maps, so one name can stand in both without a clash. The
 * shared registry is filled with the kit's classes before its first caller gets it, so a program's
 * later registrations can replace them.
 */
#include "interface/kit/foundation/ClassRegistry.h"

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/controller/NavigationBar.h"
#include "interface/kit/controller/ViewController.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Kit
{

ClassRegistry& ClassRegistry::shared()
{
    // Filled inside the initialiser, which the language runs once, so no caller sees a registry
    // without the kit's classes.
    static ClassRegistry registry = []
    {
        ClassRegistry r;
        r.registerKitClasses();
        return r;
    }();
    return registry;
}

void ClassRegistry::registerView(const std::string& name, ViewFactory factory) { _views[name] = std::move(factory); }

void ClassRegistry::registerController(const std::string& name, ControllerFactory factory)
{
    _controllers[name] = std::move(factory);
}

// The error is written only when the name is unknown and is otherwise left as it was, so callers
// should go by the returned pointer. Each call runs the factory again.
std::shared_ptr<View> ClassRegistry::makeView(const std::string& name, std::string* error) const
{
    auto it = _views.find(name);
    if (it == _views.end())
    {
        if (error)
            *error = "no view class " + name;
        return nullptr;
    }
    return it->second();
}

std::shared_ptr<ViewController> ClassRegistry::makeController(const std::string& name, std::string* error) const
{
    auto it = _controllers.find(name);
    if (it == _controllers.end())
    {
        if (error)
            *error = "no class " + name;
        return nullptr;
    }
    return it->second();
}

// The one-argument form default-constructs the class. Classes that need constructor arguments get
// a factory of their own, such as the alert with empty texts or the bar 320 points wide.
void ClassRegistry::registerKitClasses()
{
    registerView<View>("View");
    registerView<Label>("Label");
    registerView<Control>("Control");
    registerView<Button>("Button");
    registerView<ImageView>("ImageView");
    registerView<ScrollView>("ScrollView");
    registerView<PageControl>("PageControl");
    registerView<ActivityIndicator>("ActivityIndicator");
    registerView<TableView>("TableView");
    registerView<TextField>("TextField");
    registerView<TextView>("TextView");
    registerView<DrawnView>("DrawnView");
    registerView("TableViewCell", [] { return std::make_shared<TableViewCell>(); });
    registerView("AlertView", [] { return std::make_shared<AlertView>("", ""); });
    registerView("ActionSheet", [] { return std::make_shared<ActionSheet>(""); });
    registerView("NavigationBar", [] { return std::make_shared<NavigationBar>(Rect{0, 0, 320, NavigationBar::kHeight}); });
    registerController<ViewController>("ViewController");
}

} // namespace Vyx::Kit
