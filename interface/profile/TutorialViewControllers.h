#pragma once
// The help screens: the list of the game's tutorials (from "Kqx/Tutorials.kqx", copied while
// the list loads) and a tutorial's slideshow of full-screen pages, each with its captions, a
// page indicator on a stretched background and a title that follows the page. The first
// tutorial a player opens shows a first-tutorial pop-up over its slideshow. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Game::Data {
class TutorialDefinition;
}

namespace Vyx::Kit {
class ImageView;
class KitImage;
class Label;
class PageControl;
class ScrollView;
class TableView;
class TableViewCell;
struct IndexPath;
} // namespace Vyx::Kit

namespace Vyx::Profile {

// One tutorial as the screens keep it once the list's file is unloaded.
class Tutorial
{
public:
    Tutorial() = default;
    explicit Tutorial(const Game::Data::TutorialDefinition& definition);

    std::string name;        // localisation key
    std::string description; // localisation key
    std::string filename;    // stem of the page pictures: "<stem>1.png", "<stem>2.png", ...
    std::vector<std::string> titles;  // localisation key per page
    std::vector<std::string> headers; // caption above the picture per page, as written
    std::vector<std::string> footers; // caption below the picture per page, as written

    // By name, then description, then file name: negative, zero or positive.
    int compare(const Tutorial& other) const;
};

// What the help screens ask of the program; tests replace them. The defaults play the global
// select sound, read and count the profile's help visits and show the delegate's OK pop-up
// through the main menu's services.
struct HelpServices
{
    std::function<void()> playSelectSound;
    std::function<int32_t()> helpVisits;
    std::function<void(int32_t)> setHelpVisits;
    std::function<void(const std::string& text, std::function<void()> action)> showOkPopUp;
    std::function<void()> closePopUp;
    // A page picture by its data-folder name (only plain relative names reach it); null when
    // there is none.
    std::function<std::shared_ptr<const Kit::KitImage>(const std::string& name)> pagePicture;
};
HelpServices& helpServices();
void resetHelpServices();

// The page picture through the game's file system: null for a name that is no plain relative
// data name, a missing file or one that does not decode.
std::shared_ptr<const Kit::KitImage> loadPagePicture(const std::string& name);

class TutorialListViewController : public Shell::VQViewController
{
public:
    static constexpr float kRowHeight = 57;
    static constexpr const char* kCellIdentifier = "SongSelectionCell";

    const char* className() const override { return "TutorialListViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    int32_t numberOfRows() const { return int32_t(_tutorials.size()); }
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path);
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path);

    const std::vector<std::shared_ptr<Tutorial>>& tutorials() const { return _tutorials; }
    int32_t tutorialsViewed() const { return _tutorialsViewed; }
    const std::shared_ptr<Kit::TableView>& tutorialsTable() const { return _table; }

private:
    void installTable();

    std::vector<std::shared_ptr<Tutorial>> _tutorials;
    std::shared_ptr<Kit::TableView> _table;
    std::shared_ptr<Kit::TableViewCell> _tvCell;
    int32_t _tutorialsViewed = 0;
};

class TutorialSlideshowViewController : public Shell::VQViewController, public Shell::TutorialSlideshowSettings
{
public:
    static constexpr float kPageWidth = 320, kPageHeight = 428, kPictureHeight = 396;
    static constexpr float kHeaderY = 7, kFooterY = 305;

    const char* className() const override { return "TutorialSlideshowViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

    void setTutorial(std::shared_ptr<Tutorial> tutorial) { _tutorial = std::move(tutorial); }
    const std::shared_ptr<Tutorial>& tutorial() const { return _tutorial; }
    void setShowFirstTutorialPopup(bool on) { _showFirstTutorialPopup = on; }
    bool showFirstTutorialPopup() const { return _showFirstTutorialPopup; }
    bool setTutorialFromList(int32_t index, bool showFirstTutorialPopup) override;

    // A caption: clear, "HelveticaNeue" 14, wrapped, centred, white, at (40, y, 240, 84).
    static std::shared_ptr<Kit::Label> setUpCaptionLabel(const std::string& text, float y);
    void scrollViewDidScroll();
    void closePopUp();

    int32_t pageCount() const { return _pages; }
    const std::shared_ptr<Kit::ScrollView>& slideshow() const { return _slideshow; }
    const std::shared_ptr<Kit::PageControl>& pageNumber() const { return _pageNumber; }
    const std::shared_ptr<Kit::ImageView>& containerLeft() const { return _left; }
    const std::shared_ptr<Kit::ImageView>& containerMiddle() const { return _middle; }
    const std::shared_ptr<Kit::ImageView>& containerRight() const { return _right; }

private:
    void buildPages();
    // The title by its key, on the bar at once when shown.
    void showTitle(const std::string& key);

    std::shared_ptr<Tutorial> _tutorial;
    bool _showFirstTutorialPopup = false;
    std::shared_ptr<Kit::ScrollView> _slideshow;
    std::shared_ptr<Kit::PageControl> _pageNumber;
    std::shared_ptr<Kit::ImageView> _left, _middle, _right;
    int32_t _pages = 0;
};

} // namespace Vyx::Profile
