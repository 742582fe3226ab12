#pragma once
// Views and screens made by class name (what interface files and scripts name): the kit
// registers its own classes, a program adds its screens and views. An unknown name makes
// nothing and says so. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Vyx::Kit
{

class View;
class ViewController;

class ClassRegistry
{
public:
    using ViewFactory = std::function<std::shared_ptr<View>()>;
    using ControllerFactory = std::function<std::shared_ptr<ViewController>()>;

    // The process's registry, with the kit's own classes in it.
    static ClassRegistry& shared();

    // A later registration of a name replaces the earlier one.
    void registerView(const std::string& name, ViewFactory factory);
    void registerController(const std::string& name, ControllerFactory factory);
    template <class T>
    void registerView(const std::string& name)
    {
        registerView(name, [] { return std::make_shared<T>(); });
    }
    template <class T>
    void registerController(const std::string& name)
    {
        registerController(name, [] { return std::make_shared<T>(); });
    }

    bool hasView(const std::string& name) const { return _views.count(name) != 0; }
    bool hasController(const std::string& name) const { return _controllers.count(name) != 0; }
    // Null with `error` naming the class when it is not registered.
    std::shared_ptr<View> makeView(const std::string& name, std::string* error = nullptr) const;
    std::shared_ptr<ViewController> makeController(const std::string& name, std::string* error = nullptr) const;

    // Registers the kit's own view and screen classes.
    void registerKitClasses();

private:
    // Looked up at every view and screen an interface file makes.
    std::unordered_map<std::string, ViewFactory> _views;
    std::unordered_map<std::string, ControllerFactory> _controllers;
};

} // namespace Vyx::Kit
