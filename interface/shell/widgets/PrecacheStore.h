#pragma once
// The process's store of screens made once (their views loaded) and of shared pictures, by
// name; and the five common screens built and dropped together. With it the navigation
// bar's look, and the small classes the interface files name. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "interface/kit/control/TableView.h"
#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit {
class KitImage;
class NavigationController;
} // namespace Vyx::Kit

namespace Vyx::Shell {

class PrecacheStore
{
public:
    struct CommonMenu
    {
        const char* className;
        const char* nib;
        const char* key;
    };
    static constexpr CommonMenu kCommonMenus[] = {
        {"AvatarHomeViewController", "AvatarHome", "AvatarController"},
        {"ChallengeViewerMainViewController", "ChallengeViewerMain", "ChallengeController"},
        {"StoreViewController", "Store", "StoreController"},
        {"SongSelectionViewController", "SongSelection", "SongSelectionController"},
        {"GameSettingViewController", "GameSetting", "GameSettingController"},
    };

    static PrecacheStore& instance();
    PrecacheStore(const PrecacheStore&) = delete;
    PrecacheStore& operator=(const PrecacheStore&) = delete;

    void loadImageWithName(const std::string& name);
    std::shared_ptr<const Kit::KitImage> getImageWithName(const std::string& name) const;
    void storeViewController(std::shared_ptr<Kit::ViewController> screen, const std::string& name);
    std::shared_ptr<Kit::ViewController> getViewControllerWithName(const std::string& name) const;
    // A class that is not in this build is logged and skipped (decision 1407).
    void precacheCommonMenus();
    void uncacheCommonMenus();
    bool commonMenusPrecached() const { return _commonMenusPrecached; }
    size_t size() const { return _dictionary.size(); }
    // Empties the store (tests).
    void clear();

    // The memory checkpoints' report (default: the memory system's).
    std::function<void(const char*)> checkpoint;

private:
    PrecacheStore();
    struct Stored
    {
        std::shared_ptr<Kit::ViewController> screen;
        std::shared_ptr<const Kit::KitImage> image;
    };
    std::map<std::string, Stored> _dictionary;
    bool _commonMenusPrecached = false;
};

// Every navigation bar shows "BackBtn_Header_BG.png" stretched over it: the delegate puts it
// on the program's navigation at launch, and a base screen on the bar it loads or appears on.
void applyNavigationBarLook(Kit::NavigationController& navigation);

// An accessory class the store's model names; nothing of its own.
class VQZorvaAccessory
{
};

// The two-row demonstration screen of the interface file "ObjectiveCStuff".
class ObjectiveCStuff : public Kit::ViewController
{
public:
    const char* className() const override { return "ObjectiveCStuff"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    int32_t numberOfSections() const { return 1; }
    int32_t numberOfRows(int32_t section) const { return section == 0 ? 2 : 0; }
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::IndexPath path) const;
    // Writes "All right!" to the standard output.
    void BuyAllRight();
    const std::shared_ptr<Kit::TableView>& tableView() const { return _tableView; }

private:
    std::shared_ptr<Kit::TableViewCell> _sweetHomeView, _allRightView;
    std::shared_ptr<Kit::TableView> _tableView;
};

// Writes "I am code." to the standard output.
void iAmCode();

// Registers the shell's widget and screen classes by name.
void registerShellWidgetClasses();

} // namespace Vyx::Shell
