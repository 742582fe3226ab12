/*
 * Runs what the shell's screens have in common: the bottom panel's slide, the back button, the
 * tabs, the 3D render switch, text translation and the menu messages. On appearing, the panel is
 * placed out of sight and slid in after a short delay. Leaving by back or a delayed push slides it
 * out first, and a timed call on the main run loop then changes the navigation stack. Touches are
 * off during that wait and come back in viewWillAppear. The game is reached through a replaceable
 * set of service functions. Scheduled calls and button actions hold the screen weakly, so it has
 * to be owned by a shared_ptr.
 */
#include "interface/shell/widgets/VQViewController.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/play/SoundManager.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/PrecacheStore.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Shell {

// Once this is nonzero, saveAvatarStateChange returns at once, so the photo booth is not inserted
// a second time until the flag is set back to 0.
uint8_t avatarStateChanged = 0;

namespace {
// Indexed by the number of tabs less 2: 2 tabs take the first picture and 5 the last.
const char* const kShadowImages[] = {"Songlist_TabBar_2buttonShadow.png", "Songlist_TabBar_3buttonShadow.png",
                                     "Songlist_TabBar_4buttonShadow.png", "Songlist_TabBar_5buttonShadow.png"};

VQViewController::Services defaultServices()
{
    VQViewController::Services s;
    s.post = [](const Game::ObjectMessage& m) { Game::ObjectMessenger::getInstance().post(m); };
    s.playBackSound = [] {
        Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
        // The sounds may not be loaded yet, or may lack a back sound; the button then works
        // silently.
        if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->_UIBack)
            sounds.playSound(global->_UIBack);
    };
    s.setRenderEnabled = [](bool on) {
        if (GameThreadHost* game = GameThreadHost::instance())
            game->setRenderEnabled(on);
    };
    s.menuEnum = [](const std::string& nib) { return AppDelegate::getMenuEnum(nib); };
    return s;
}
} // namespace

// Hands out the one shared set by reference, so a function replaced in it takes effect for all
// screens until resetServices.
VQViewController::Services& VQViewController::services()
{
    static Services s = defaultServices();
    return s;
}

void VQViewController::resetServices() { services() = defaultServices(); }

VQViewController::VQViewController() { _enableBackButtonAfterMoveIn = false; }

VQViewController::~VQViewController()
{
    // Delayed calls are filed under this raw pointer, so they are removed before the object goes.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

// Runs the work once on the main loop, filed under this screen and the selector name. With no main
// loop, or on a screen not owned by a shared_ptr, the work never runs.
template <class F> void VQViewController::later(const std::string& selector, double delay, F work)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop)
        return;
    // Cancelled by the destructor; the weak reference covers a screen freed inside the work.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    loop->performAfter(this, selector, delay, [self, work]() mutable {
        if (self.lock())
            work();
    });
}

void VQViewController::registerNibConnections(Kit::NibConnections& connections)
{
    ViewController::registerNibConnections(connections);
    connections.outlet("bottomView", _bottomView);
    connections.outlet("fadeView", _fadeView);
    // The outlets are numbered from 1 and the array from 0: VQTabBarButton1 fills _tabs[0].
    for (int32_t i = 0; i < kTabCount; ++i)
        connections.outlet("VQTabBarButton" + std::to_string(i + 1), _tabs[size_t(i)]);
    connections.outlet("VQTabBarView", _tabBarView);
    connections.action("back", [this](Kit::Control&) { back(); });
    connections.action("VQButtonClick", [this](Kit::Control& sender) { VQButtonClick(sender); });
}

// ---- life cycle --------------------------------------------------------------------------

void VQViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (Kit::NavigationController* navigation = navigationController())
        applyNavigationBarLook(*navigation);
    _lastTouchedTab = 0;
    _navigationBarHidden = false;
    _nextViewController.reset();
    _render3DBackground = false;
    _transitionAnimated = true;
    if (_bottomView)
        _bottomViewOriginalY = int32_t(_bottomView->frame().origin.y);
    translateView(nullptr, view());
    setUpBackButton();
    _tabCount = 0;
    // Counts the tabs the nib connected; the count picks the shadow picture and later divides the
    // bar's width in pushDownButton.
    for (const auto& tab : _tabs)
        _tabCount += tab ? 1 : 0;
    // One button chooses nothing among others: no shadow under it.
    if (_tabCount >= 2)
    {
        _shadowView = std::make_shared<Kit::ImageView>();
        std::shared_ptr<const Kit::KitImage> image = imageNamed(kShadowImages[_tabCount - 2]);
        _shadowView->setImage(image);
        if (image)
            _shadowView->setFrame({0, 0, image->size().width, image->size().height});
    }
}

void VQViewController::viewDidUnload()
{
    ViewController::viewDidUnload();
    _tabBarView.reset();
    for (auto& tab : _tabs)
        tab.reset();
    _shadowView.reset();
    _bottomView.reset();
    _fadeView.reset();
}

void VQViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // With this option the back button stays off until the panel has slid in, and animationDidStop
    // turns it on; otherwise viewDidAppear does.
    if (_enableBackButtonAfterMoveIn)
        enableBackButton(false);
    // Switched on before the slide starts, so a 3D screen already has its scene while it moves in.
    if (_render3DBackground)
        services().setRenderEnabled(true);
    // The panel must be at its out position before moveIn, or the slide would start from where it
    // already rests.
    setBottomMoveOutState();
    if (Kit::NavigationController* navigation = navigationController())
    {
        // A screen whose view was loaded off the stack (a precached one) met no bar then.
        applyNavigationBarLook(*navigation);
        navigation->setNavigationBarHidden(_navigationBarHidden, true);
    }
    moveIn();
    // Undoes the touch lock set by back or pushViewControllerWithDelay, for a screen that is
    // returned to.
    view()->setUserInteractionEnabled(true);
}

void VQViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Switched off only now, so the 3D scene renders through the slide from a 3D screen.
    if (!_render3DBackground)
        services().setRenderEnabled(false);
    if (!_enableBackButtonAfterMoveIn)
        enableBackButton(true);
    broadcastEnteredMenu();
}

void VQViewController::viewWillDisappear(bool animated)
{
    broadcastExitedMenu();
    ViewController::viewWillDisappear(animated);
}

// ---- pushing and popping -----------------------------------------------------------------

void VQViewController::pushViewController(const std::shared_ptr<VQViewController>& next, bool animated)
{
    if (!next)
        return;
    // The choice is stored on the new screen, because its own pop later uses the same value: a
    // screen pushed without animation also leaves without it.
    next->_transitionAnimated = animated;
    _nextViewController = next;
    pushNext();
}

// Slides the panel out first and pushes when that time is up. The next screen waits in
// _nextViewController, and touches are off so that nothing else can be chosen meanwhile.
void VQViewController::pushViewControllerWithDelay(const std::shared_ptr<VQViewController>& next, bool animated)
{
    if (!next)
        return;
    next->_transitionAnimated = animated;
    _nextViewController = next;
    moveOut("pushNext", [this] { pushNext(); });
    view()->setUserInteractionEnabled(false);
}

void VQViewController::pushNext()
{
    // Taken out of the field before the push, so a second call finds nothing to push and the field
    // does not keep the screen alive.
    std::shared_ptr<VQViewController> next = std::move(_nextViewController);
    _nextViewController.reset();
    if (Kit::NavigationController* navigation = navigationController(); navigation && next)
        navigation->pushViewController(next, next->_transitionAnimated);
}

void VQViewController::back()
{
    services().playBackSound();
    view()->setUserInteractionEnabled(false);
    moveOut("pop", [this] { pop(); });
    // The back button sits in the navigation item rather than in this screen's view, so the touch
    // lock above does not cover it.
    enableBackButton(false);
}

void VQViewController::pop()
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // The screen under this one sets the render flag, unless it is the first (its own
    // will-appear does).
    for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i].get() == this && i >= 2)
            if (auto* under = dynamic_cast<VQViewController*>(stack[i - 1].get()))
                services().setRenderEnabled(under->_render3DBackground);
    navigation->popViewController(_transitionAnimated);
}

// Slips a photo booth screen in directly above the avatar home screen, so going back from the
// screens above meets the booth before home. A stack of home, X becomes home, booth, X. With no
// home screen in the stack nothing changes and the flag stays 0.
void VQViewController::saveAvatarStateChange()
{
    if (avatarStateChanged)
        return;
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // A copy, since the stack is edited here and handed back whole in one unanimated step; the
    // screen on top stays the same.
    std::vector<std::shared_ptr<Kit::ViewController>> stack = navigation->viewControllers();
    auto home = std::find_if(stack.begin(), stack.end(), [](const std::shared_ptr<Kit::ViewController>& s) {
        return s && std::string_view(s->className()) == kAvatarHomeClass;
    });
    if (home == stack.end())
        return;
    avatarStateChanged = 1;
    std::shared_ptr<Kit::ViewController> booth = Kit::ClassRegistry::shared().makeController(kPhotoBoothClass);
    if (!booth)
        return;
    booth->setNibName(kPhotoBoothNib);
    stack.insert(home + 1, std::move(booth));
    navigation->setViewControllers(std::move(stack), false);
}

// ---- the bottom panel --------------------------------------------------------------------

void VQViewController::moveIn()
{
    later("bottomMoveIn", kMoveInDelay, [this] { bottomMoveIn(); });
}

// Starts the slide and runs the follow-up after the slide's own length. The follow-up is timed
// rather than tied to the animation's end, so it also runs on a screen without a bottom panel.
void VQViewController::moveOut(const std::string& selector, std::function<void()> then)
{
    bottomMoveOut();
    later(selector, kMoveOutSeconds, std::move(then));
}

namespace {
void slidePanel(VQViewController& screen, const char* name, double seconds, bool in)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop || !screen.bottomView())
        return;
    Kit::AnimationOptions options;
    options.duration = seconds;
    // A move-out begun during the move-in goes on from where the panel is then, without a jump.
    options.beginFromCurrentState = true;
    options.name = name;
    // The end callback may come after the screen is gone, so it holds the screen weakly and then
    // does nothing.
    std::weak_ptr<Kit::ViewController> self = screen.weak_from_this();
    options.didStop = [self](const std::string& n, bool finished, void*) {
        if (auto s = std::dynamic_pointer_cast<VQViewController>(self.lock()))
            s->animationDidStop(n, finished);
    };
    loop->animate(options, [&screen, in] {
        if (in)
            screen.setBottomMoveInState();
        else
            screen.setBottomMoveOutState();
    });
}
} // namespace

void VQViewController::bottomMoveIn() { slidePanel(*this, "movein", kMoveInSeconds, true); }

void VQViewController::bottomMoveOut() { slidePanel(*this, "moveout", kMoveOutSeconds, false); }

void VQViewController::setBottomMoveInState()
{
    if (!_bottomView)
        return;
    Kit::Rect f = _bottomView->frame();
    // Both positions are set from the stored resting height, never from the current one, so
    // repeated calls do not make the panel drift.
    f.origin.y = float(_bottomViewOriginalY);
    _bottomView->setFrame(f);
}

void VQViewController::setBottomMoveOutState()
{
    if (!_bottomView)
        return;
    Kit::Rect f = _bottomView->frame();
    f.origin.y = float(_bottomViewOriginalY) + kBottomOutOffset;
    _bottomView->setFrame(f);
}

// Receives the name slidePanel gave the animation; only the end of "movein" matters, and only when
// the back button was held back for it.
void VQViewController::animationDidStop(const std::string& name, bool finished)
{
    (void)finished;
    if (name == "movein" && _enableBackButtonAfterMoveIn)
        enableBackButton(true);
}

void fadeViewTo(const std::shared_ptr<Kit::View>& view, float alpha, double seconds)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!view || !loop)
        return;
    Kit::AnimationOptions options;
    options.duration = seconds;
    // The animation block holds its own reference, so the view outlives the caller's.
    std::shared_ptr<Kit::View> shown = view;
    loop->animate(options, [shown, alpha] { shown->setAlpha(alpha); });
}

void VQViewController::fadeToBlack(double seconds) { fadeViewTo(_fadeView, 1, seconds); }

void VQViewController::fadeFromBlack(double seconds) { fadeViewTo(_fadeView, 0, seconds); }

// ---- bar buttons -------------------------------------------------------------------------

Kit::Button* VQViewController::backButton() const
{
    // The const_cast is there because navigationItem() cannot be called on a const screen. The
    // result is null when the left item is absent or is not a button, and callers check for that.
    return dynamic_cast<Kit::Button*>(const_cast<VQViewController*>(this)->navigationItem().leftItem.get());
}

void VQViewController::enableBackButton(bool on)
{
    if (Kit::Button* button = backButton())
        button->setEnabled(on);
}

void VQViewController::setEnableBackButtonAfterMoveIn(bool on)
{
    _enableBackButtonAfterMoveIn = on;
    // Turning the option on disables the button at once; turning it off leaves the button as it
    // is, and viewDidAppear enables it next time.
    if (on)
        enableBackButton(false);
}

bool VQViewController::hidesBackButton() const
{
    Kit::Button* button = backButton();
    return button && button->isHidden();
}

void VQViewController::setHidesBackButton(bool hidden)
{
    if (Kit::Button* button = backButton())
        button->setHidden(hidden);
}

void VQViewController::setUpBackButton()
{
    auto button = std::make_shared<Kit::Button>(Kit::Rect{0, 0, kBackButtonSize, kBackButtonSize});
    button->setBackgroundImage(imageNamed("NavBar_BackButton.png"), Kit::kStateNormal);
    button->setBackgroundImage(imageNamed("NavBar_BackButton_ON.png"), Kit::kStateHighlighted);
    button->setExclusiveTouch(true);
    button->setAccessibilityLabel("back");
    // The screen's navigation item owns the button and the button owns this callback, so a strong
    // reference here would keep the screen alive for good.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    button->addTarget(Kit::kTouchUpInside, [self](Kit::Control&, Kit::ControlEvent) {
        if (auto s = std::dynamic_pointer_cast<VQViewController>(self.lock()))
            s->back();
    });
    navigationItem().leftItem = button;
    // The bar may already be showing this item, so it is told to pick up the change.
    if (Kit::NavigationController* navigation = navigationController())
        navigation->updateNavigationBar();
}

void VQViewController::setUpRightTopButton(const std::string& imageBaseName, std::function<void()> action)
{
    auto holder = std::make_shared<Kit::ImageView>(Kit::Rect{239, 0, 81, 44});
    holder->setImage(imageNamed("NavBar_RtButton_BG.png"));
    // The button lies inside the picture view, so that view has to let touches through to it.
    holder->setUserInteractionEnabled(true);
    auto button = std::make_shared<Kit::Button>(Kit::Rect{20, 0, 44, 44});
    button->setBackgroundImage(imageNamed(imageBaseName + ".png"), Kit::kStateNormal);
    button->setBackgroundImage(imageNamed(imageBaseName + "_ON.png"), Kit::kStateHighlighted);
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    button->addTarget(Kit::kTouchUpInside, [self, action = std::move(action)](Kit::Control&, Kit::ControlEvent) {
        // An action may use the screen it was made for, so it is skipped once that screen is gone;
        // an empty action makes the button do nothing.
        if (self.lock() && action)
            action();
    });
    holder->addSubview(button);
    navigationItem().rightItem = holder;
    if (Kit::NavigationController* navigation = navigationController())
        navigation->updateNavigationBar();
}

void VQViewController::removeRightTopButton()
{
    navigationItem().rightItem.reset();
    if (Kit::NavigationController* navigation = navigationController())
        navigation->updateNavigationBar();
}

// ---- tabs --------------------------------------------------------------------------------

void VQViewController::VQButtonClick(const Kit::Control& sender)
{
    // The sender is matched by address, so a control that is not one of the tabs is ignored.
    for (int32_t i = 0; i < kTabCount; ++i)
        if (_tabs[size_t(i)].get() == &sender)
            return sendTabClick(i);
}

void VQViewController::sendTabClick(int32_t tab)
{
    switch (tab)
    {
    case 0: VQTabBarButton1Click(); break;
    case 1: VQTabBarButton2Click(); break;
    case 2: VQTabBarButton3Click(); break;
    case 3: VQTabBarButton4Click(); break;
    case 4: VQTabBarButton5Click(); break;
    default: break;
    }
}

// The order matters: pushDownButton takes the highlight off all tabs, and only then is the chosen
// one lit. The tab number indexes _tabs unchecked, so it must be from 0 to kTabCount - 1.
void VQViewController::tabClick(int32_t tab)
{
    pushDownButton(tab);
    if (_tabs[size_t(tab)])
        _tabs[size_t(tab)]->highlight();
}

void VQViewController::pushDownButton(int32_t tab)
{
    _lastTouchedTab = tab;
    if (_shadowView && _tabBarView && _tabCount > 0)
    {
        const Kit::Rect t = _tabBarView->frame();
        Kit::Rect s = _shadowView->frame();
        // Each tab has an equal share of the bar, cut to a whole point. On a bar 320 wide at x 0
        // with 3 tabs, tab 1 puts the shadow at 106 (106.67 cut) and tab 2 at 213.
        s.origin.x = std::trunc(double(t.origin.x) + double(t.size.width) * tab / _tabCount);
        s.origin.y = std::trunc(t.size.height - s.size.height);
        _shadowView->setFrame(s);
        _shadowView->removeFromSuperview();
        // Removed and added again so that the shadow becomes the bar's last subview.
        _tabBarView->addSubview(_shadowView);
    }
    for (const auto& button : _tabs)
        if (button)
            button->unhighlight();
}

// Goes through the tab's own click handler, as if it had been touched; after viewDidLoad that is
// the first tab.
void VQViewController::pushLastPushedbutton() { sendTabClick(_lastTouchedTab); }

// ---- translation and announcements -------------------------------------------------------

void VQViewController::translateLabel(Kit::View& view, bool centre)
{
    auto* label = dynamic_cast<Kit::Label*>(&view);
    if (!label || label->text().empty())
        return;
    // The text in the nib serves as the lookup key, so "Play" is looked up as "UI:Play". The
    // result replaces it, so a second pass over the same label would look up the translated text.
    label->setText(localizedString("UI:" + label->text()));
    if (centre)
        label->setTextAlignment(Kit::TextAlignment::Center);
}

void VQViewController::translateView(Kit::Bundle* bundle, Kit::View* view)
{
    (void)bundle;
    if (!view)
        return;
    // Buttons are tested before controls in general: a button has its normal title translated and
    // its subviews visited, while the control branch stops after the direct labels.
    if (auto* button = dynamic_cast<Kit::Button*>(view))
    {
        button->setExclusiveTouch(true);
        const std::string title = button->titleForState(Kit::kStateNormal);
        if (!title.empty())
            button->setTitle(localizedString("UI:" + title), Kit::kStateNormal);
    }
    else if (dynamic_cast<Kit::Control*>(view))
    {
        // Another control's own labels are its parts: translated and centred, not descended.
        for (const auto& sub : view->subviews())
            translateLabel(*sub, true);
        return;
    }
    else
        translateLabel(*view, false);
    for (const auto& sub : view->subviews())
        translateView(bundle, sub.get());
}

namespace {
void announce(const std::string& nib, int32_t value)
{
    const int32_t id = VQViewController::services().menuEnum(nib);
    // A nib whose menu number is negative or above kMaxMenuId is not announced.
    if (id < 0 || id > VQViewController::kMaxMenuId)
        return;
    // The menu number travels in the message's pointer argument as a plain integer. The receiver
    // has to cast it back and must not follow it as an address.
    VQViewController::services().post(Game::ObjectMessage(0, value, reinterpret_cast<void*>(intptr_t(id))));
}
} // namespace

// The value 10 marks entering and 11 leaving; the menu itself is told by the nib's name, so
// screens loaded from the same nib announce the same menu.
void VQViewController::broadcastEnteredMenu() { announce(nibName(), 10); }

void VQViewController::broadcastExitedMenu() { announce(nibName(), 11); }

} // namespace Vyx::Shell
