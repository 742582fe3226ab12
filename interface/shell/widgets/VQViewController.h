#pragma once
// The base of the menu screens: every nib text translated ("UI:" keys), the custom back
// button and an optional right top button, the bottom panel that slides in as the screen
// comes up and out before it is left (push and pop wait for it), the fade view, a tab bar of
// up to five sticky buttons with the shadow under the chosen one, the 3D background's render
// switch, and the announcements of entering and leaving to the game by MenuId. Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/core/Object.h"
#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit {
class Bundle;
class Button;
class Control;
class ImageView;
} // namespace Vyx::Kit

namespace Vyx::Shell {

// Animates the view's alpha on the main run loop; nothing without a view or a run loop.
void fadeViewTo(const std::shared_ptr<Kit::View>& view, float alpha, double seconds);

class StickyButton;

// Set by the avatar screens when the avatar changed since its last save.
extern uint8_t avatarStateChanged;

class VQViewController : public Kit::ViewController
{
public:
    static constexpr int32_t kTabCount = 5;
    static constexpr float kBackButtonSize = 63;
    static constexpr float kBottomOutOffset = 220;
    static constexpr double kMoveInDelay = 0.3, kMoveInSeconds = 0.5, kMoveOutSeconds = 0.2;
    static constexpr int32_t kMaxMenuId = 40;

    // What the screens ask of the game; tests replace them. The defaults post to the
    // ObjectMessenger, play the global sounds' back sound, switch the game thread's render
    // flag and read the delegate's MenuId table.
    struct Services
    {
        std::function<void(const Game::ObjectMessage&)> post;
        std::function<void()> playBackSound;
        std::function<void(bool)> setRenderEnabled;
        std::function<int32_t(const std::string& nib)> menuEnum;
    };
    static Services& services();
    static void resetServices();

    VQViewController();
    ~VQViewController() override;
    const char* className() const override { return "VQViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void pushViewController(const std::shared_ptr<VQViewController>& next, bool animated);
    void pushViewControllerWithDelay(const std::shared_ptr<VQViewController>& next, bool animated);
    virtual void pushNext();
    virtual void back();
    virtual void pop();
    void moveIn();
    // Slides the panel out, then runs the follow-up (the selector's work) 0.2 s later.
    void moveOut(const std::string& selector, std::function<void()> then);
    void bottomMoveIn();
    void bottomMoveOut();
    virtual void setBottomMoveInState();
    virtual void setBottomMoveOutState();
    virtual void animationDidStop(const std::string& name, bool finished);
    void fadeToBlack(double seconds);
    void fadeFromBlack(double seconds);

    void enableBackButton(bool on);
    bool enableBackButtonAfterMoveIn() const { return _enableBackButtonAfterMoveIn; }
    void setEnableBackButtonAfterMoveIn(bool on);
    bool hidesBackButton() const;
    void setHidesBackButton(bool hidden);
    void setUpBackButton();
    void setUpRightTopButton(const std::string& imageBaseName, std::function<void()> action);
    void removeRightTopButton();
    Kit::Button* backButton() const;

    // The tab buttons' action: the click of the sender's tab; another sender does nothing.
    void VQButtonClick(const Kit::Control& sender);
    virtual void VQTabBarButton1Click() { tabClick(0); }
    virtual void VQTabBarButton2Click() { tabClick(1); }
    virtual void VQTabBarButton3Click() { tabClick(2); }
    virtual void VQTabBarButton4Click() { tabClick(3); }
    virtual void VQTabBarButton5Click() { tabClick(4); }
    void pushDownButton(int32_t tab);
    void pushLastPushedbutton();

    void translateView(Kit::Bundle* bundle, Kit::View* view);
    void broadcastEnteredMenu();
    void broadcastExitedMenu();
    // The first call after the flag was cleared sets it and puts a new photo booth
    // ("PhotoSelectionViewController", nib "PhotoSelection") on the stack just above the
    // avatar home, so the way back passes through it; with no avatar home on the stack it
    // does nothing (decision 1403), without the booth's class it only sets the flag.
    void saveAvatarStateChange();
    static constexpr const char* kAvatarHomeClass = "AvatarHomeViewController";
    static constexpr const char* kPhotoBoothClass = "PhotoSelectionViewController";
    static constexpr const char* kPhotoBoothNib = "PhotoSelection";

    // ---- fields --------------------------------------------------------------------------
    const std::shared_ptr<Kit::View>& bottomView() const { return _bottomView; }
    void setBottomView(std::shared_ptr<Kit::View> view) { _bottomView = std::move(view); }
    const std::shared_ptr<Kit::View>& fadeView() const { return _fadeView; }
    void setFadeView(std::shared_ptr<Kit::View> view) { _fadeView = std::move(view); }
    const std::shared_ptr<VQViewController>& nextViewController() const { return _nextViewController; }
    bool transitionAnimated() const { return _transitionAnimated; }
    void setTransitionAnimated(bool on) { _transitionAnimated = on; }
    bool navigationBarHidden() const { return _navigationBarHidden; }
    void setNavigationBarHidden(bool on) { _navigationBarHidden = on; }
    bool render3DBackground() const { return _render3DBackground; }
    void setRender3DBackground(bool on) { _render3DBackground = on; }
    int32_t bottomViewOriginalYPosition() const { return _bottomViewOriginalY; }
    int32_t tabBarButtonCount() const { return _tabCount; }
    // Tabs 0-4; another index has no button and takes none.
    std::shared_ptr<StickyButton> tabBarButton(int32_t tab) const
    {
        return tab >= 0 && tab < kTabCount ? _tabs[size_t(tab)] : nullptr;
    }
    void setTabBarButton(int32_t tab, std::shared_ptr<StickyButton> button)
    {
        if (tab >= 0 && tab < kTabCount)
            _tabs[size_t(tab)] = std::move(button);
    }
    const std::shared_ptr<Kit::ImageView>& tabBarView() const { return _tabBarView; }
    void setTabBarView(std::shared_ptr<Kit::ImageView> view) { _tabBarView = std::move(view); }
    const std::shared_ptr<Kit::ImageView>& shadowView() const { return _shadowView; }
    int32_t lastTouchedTabNo() const { return _lastTouchedTab; }

private:
    void tabClick(int32_t tab);
    // The click message of a tab (0-4; other values send none).
    void sendTabClick(int32_t tab);
    void translateLabel(Kit::View& view, bool centre);
    template <class F> void later(const std::string& selector, double delay, F work);

    std::shared_ptr<Kit::View> _bottomView, _fadeView;
    std::shared_ptr<VQViewController> _nextViewController;
    bool _transitionAnimated = true;
    bool _navigationBarHidden = false;
    bool _render3DBackground = false;
    bool _enableBackButtonAfterMoveIn = false;
    int32_t _bottomViewOriginalY = 0;
    int32_t _tabCount = 0;
    std::array<std::shared_ptr<StickyButton>, kTabCount> _tabs;
    std::shared_ptr<Kit::ImageView> _tabBarView, _shadowView;
    int32_t _lastTouchedTab = 0;
};

} // namespace Vyx::Shell
