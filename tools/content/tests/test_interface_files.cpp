// The built data folder's interface files load through the kit with the owners the program
// gives them: every outlet and action they name exists, every picture they name is there.
#include <gtest/gtest.h>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

using namespace Vyx::Kit;

namespace
{

// The outlets and actions the application delegate gives its files.
struct Delegate : NibConnectable
{
    // Each outlet starts null and is set only by a load whose file names it, so the tests read a
    // non-null pointer as proof that the file just loaded holds that object.
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> navigationController;
    std::shared_ptr<View> popUpOverlayView, loadingView;
    std::shared_ptr<Button> debugButton1, debugButton2, popUpOkButton, popUpYesButton, popUpNoButton;
    std::shared_ptr<Label> debugLabel, popUpLabel;
    std::shared_ptr<ActivityIndicator> activityIndicator;
    // Both debug actions add to this one count, so a single tap on either button raises it by one.
    int debugClicks = 0;
    void registerNibConnections(NibConnections& c) override
    {
        c.outlet("window", window);
        c.outlet("navigationController", navigationController);
        c.outlet("popUpOverlayView", popUpOverlayView);
        c.outlet("loadingView", loadingView);
        c.outlet("debugButton1", debugButton1);
        c.outlet("debugButton2", debugButton2);
        c.outlet("debugLabel", debugLabel);
        c.outlet("activityIndicator", activityIndicator);
        c.outlet("popUpLabel", popUpLabel);
        c.outlet("popUpOkButton", popUpOkButton);
        c.outlet("popUpYesButton", popUpYesButton);
        c.outlet("popUpNoButton", popUpNoButton);
        // The actions capture this, so the delegate must outlive any control that can still send
        // them.
        c.action("debugButton1Clicked", [this](Control&) { ++debugClicks; });
        c.action("debugButton2Clicked", [this](Control&) { ++debugClicks; });
    }
    const char* nibClassName() const override { return "VQZorvaAppDelegate"; }
};

// Stands in for the start-up screen's controller. The main window file names it by class, so the
// kit creates it through the class registry and the test only finds it afterwards in the
// navigation controller.
struct StartUp : ViewController
{
    std::shared_ptr<ImageView> loadingView;
    std::shared_ptr<ActivityIndicator> activityIndicator;
    std::shared_ptr<View> theBlackness;
    const char* className() const override { return "StartUpViewController"; }
    void registerNibConnections(NibConnections& c) override
    {
        // This override hides the base's version, so the connections ViewController registers for
        // itself are kept only through this call.
        ViewController::registerNibConnections(c);
        c.outlet("loadingView", loadingView);
        c.outlet("activityIndicator", activityIndicator);
        c.outlet("theBlackness", theBlackness);
    }
};

// Serves in two roles: as a plain owner handed to Nib::load for the row file, and as a controller
// that loads its own view from the file set with setNibName.
struct TableScreen : ViewController
{
    std::shared_ptr<TableViewCell> tvCell, sweetHomeView, allRightView;
    std::shared_ptr<TableView> tableView;
    int bought = 0;
    const char* className() const override { return "ObjectiveCStuff"; }
    void registerNibConnections(NibConnections& c) override
    {
        ViewController::registerNibConnections(c);
        c.outlet("tvCell", tvCell);
        c.outlet("sweetHomeView", sweetHomeView);
        c.outlet("allRightView", allRightView);
        c.outlet("tableView", tableView);
        c.action("BuyAllRight", [this](Control&) { ++bought; });
    }
};

Bundle bundle(VQ_INTERFACE_DIR);

} // namespace

// The failing load has to come before the registration, because the registry is shared by the
// whole process and keeps the class once it is added.
TEST(InterfaceFiles, TheMainWindowNamesItsStartUpScreenAndLoadsOnceItIsRegistered)
{
    Delegate delegate;
    NibContents contents;
    std::string error;
    EXPECT_FALSE(Nib::load("MainWindow", &delegate, contents, error, &bundle));
    EXPECT_EQ(error, "MainWindow.kqx: no class StartUpViewController");
    // A load that fails on an unknown class must leave the owner's outlets unset, not half filled.
    EXPECT_FALSE(delegate.window);

    ClassRegistry::shared().registerController<StartUp>("StartUpViewController");
    ASSERT_TRUE(Nib::load("MainWindow", &delegate, contents, error, &bundle)) << error;
    ASSERT_TRUE(delegate.window && delegate.navigationController && delegate.popUpOverlayView);
    EXPECT_TRUE(delegate.popUpOverlayView->isHidden());
    EXPECT_TRUE(delegate.debugButton1->isHidden() && delegate.debugButton2->isHidden() && delegate.debugLabel->isHidden());
    // Sends the event straight to the button's actions, so the hidden state checked above does not
    // matter; the count goes from 0 to 1.
    delegate.debugButton1->sendActions(kTouchUpInside);
    EXPECT_EQ(delegate.debugClicks, 1);
    ASSERT_EQ(delegate.navigationController->viewControllers().size(), 1u);
    // The cast succeeds only if the registry built the test's own StartUp and not a plain
    // ViewController, whose outlets could not be read below.
    auto* startUp = dynamic_cast<StartUp*>(delegate.navigationController->viewControllers()[0].get());
    ASSERT_NE(startUp, nullptr);
    ASSERT_TRUE(startUp->loadingView && startUp->activityIndicator && startUp->theBlackness);
    EXPECT_TRUE(startUp->loadingView->image());
    EXPECT_EQ(startUp->theBlackness->alpha(), 0);
    EXPECT_EQ(startUp->loadingView->superview(), startUp->view());
}

// One delegate per file: LoadingScreen and PopUpOK both fill loadingView, so a shared delegate
// would let the first file's view pass for the second's.
TEST(InterfaceFiles, TheLoadingScreenAndThePopUpsFillTheDelegatesOutlets)
{
    Delegate loading, ok, yesNo;
    NibContents contents;
    std::string error;
    ASSERT_TRUE(Nib::load("LoadingScreen", &loading, contents, error, &bundle)) << error;
    EXPECT_TRUE(loading.loadingView && loading.activityIndicator);
    ASSERT_TRUE(Nib::load("PopUpOK", &ok, contents, error, &bundle)) << error;
    ASSERT_TRUE(ok.loadingView && ok.popUpLabel && ok.popUpOkButton);
    EXPECT_EQ(ok.popUpOkButton->titleForState(kStateNormal), "OK");
    ASSERT_TRUE(Nib::load("PopUpYesNo", &yesNo, contents, error, &bundle)) << error;
    ASSERT_TRUE(yesNo.popUpYesButton && yesNo.popUpNoButton);
    EXPECT_EQ(yesNo.popUpNoButton->titleForState(kStateNormal), "No");
}

TEST(InterfaceFiles, TheRowAndDemonstrationFilesFillTheirScreens)
{
    TableScreen rows, demo;
    NibContents contents;
    std::string error;
    ASSERT_TRUE(Nib::load("SongSelectionCell", &rows, contents, error, &bundle)) << error;
    ASSERT_TRUE(rows.tvCell);
    EXPECT_EQ(rows.tvCell->reuseIdentifier(), "SongSelectionCell");
    EXPECT_NE(rows.tvCell->viewWithTag(1), nullptr);
    EXPECT_NE(rows.tvCell->viewWithTag(2), nullptr);
    // No explicit load here: the first call to view() loads the named file from the main bundle,
    // so the bundle must be installed before it. Once view() has returned, the outlets are filled
    // and the main bundle can be cleared again for the other tests.
    demo.setNibName("ObjectiveCStuff");
    Bundle::installMain(&bundle);
    ASSERT_NE(demo.view(), nullptr);
    Bundle::installMain(nullptr);
    // The controller keeps its load error instead of returning it, so an empty string is the sign
    // that every connection was made.
    EXPECT_EQ(demo.nibError(), "");
    ASSERT_TRUE(demo.sweetHomeView && demo.allRightView && demo.tableView);
    EXPECT_EQ(demo.tableView->superview(), demo.view());
}
