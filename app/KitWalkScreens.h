#pragma once
// The kit walk's test menu (app/window_tests/kit_walk.sh): a list screen whose rows push a
// tab screen, a text screen and a pop-up screen, each with the base screen's back button. No
// file of the program's data names them: only the walk's own data folder roots its main
// interface file at the menu (decision 930). The pop-ups go through the delegate the UI
// runner hands over while a script runs; without one they are logged and nothing shows.
#include <memory>
#include <string>

#include "interface/kit/control/TextField.h"
#include "interface/shell/widgets/VQTableViewController.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Shell {
class AppDelegate;
}

namespace Vyx::App {

// The delegate the pop-up screen shows its pop-ups through (null: none).
void setKitWalkDelegate(Shell::AppDelegate* delegate);

// The menu: one row a screen, each loaded from the row nib "KitWalkRow" (its label tag 1).
class KitWalkMenuViewController : public Shell::VQTableViewController
{
public:
    KitWalkMenuViewController();
    const char* className() const override { return "KitWalkMenuViewController"; }
    void viewDidLoad() override;
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;
};

// Three tabs in the bottom panel; the label says which one is chosen.
class KitWalkTabsViewController : public Shell::VQViewController
{
public:
    KitWalkTabsViewController();
    const char* className() const override { return "KitWalkTabsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;

private:
    void showChosen();
    std::shared_ptr<Kit::Label> _chosen;
};

// A name typed into a field, return greets it; a PIN typed into a secure field.
class KitWalkTextViewController : public Shell::VQViewController, public Kit::TextFieldDelegate
{
public:
    KitWalkTextViewController();
    ~KitWalkTextViewController() override;
    const char* className() const override { return "KitWalkTextViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void didBeginEditing(Kit::TextField& field) override;
    void didEndEditing(Kit::TextField& field) override;
    bool shouldReturn(Kit::TextField& field) override;

private:
    std::shared_ptr<Kit::TextField> _field, _pin;
    std::shared_ptr<Kit::Label> _state, _greeting;
};

// The delegate's OK and Yes/No pop-ups; the label says how the last one was closed.
class KitWalkPopUpsViewController : public Shell::VQViewController
{
public:
    KitWalkPopUpsViewController();
    const char* className() const override { return "KitWalkPopUpsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void showOk();
    void showYesNo();

private:
    // Closes the pop-up and shows the answer, while the screen lives.
    std::function<void()> answer(const std::string& text);
    std::shared_ptr<Kit::Label> _result;
};

void registerKitWalkScreens();

// The shell's song test (app/window_tests/shell_song.sh): Start song does what the play
// screens do to start one (song 0, guitar, Hard, thread mode 1) and lays the in-game touch
// view over the window; Restart song asks for mode 3. Both come back when the song ends. It
// stands in for the play-flow screens in the tests of the program's own switches.
class KitWalkSongViewController : public Shell::VQViewController
{
public:
    KitWalkSongViewController();
    ~KitWalkSongViewController() override;
    const char* className() const override { return "KitWalkSongViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void play(int32_t mode);
    void songEnded();
    std::shared_ptr<Kit::View> _buttons;
    std::shared_ptr<Kit::View> _input;
    int32_t _observer = 0;
};

} // namespace Vyx::App
