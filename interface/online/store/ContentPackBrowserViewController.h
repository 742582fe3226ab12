#pragma once
// The installed song packs as cards that offer to delete them, under the "installed" header
// (or the "no installed content" view when no pack fits a card); an overlay locks the screen
// while a pack is deleted or downloaded. Main thread; game messages and the purchase
// manager's notifications are moved there without waiting.
#include <cstdint>
#include <memory>

#include "interface/kit/nib/Nib.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class ScrollView;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Online {

class ContentPackBrowserViewController : public Shell::VQViewController
{
public:
    static constexpr float kHeaderHeight = 52, kNoContentHeight = 75, kContentWidth = 320;

    const char* className() const override { return "ContentPackBrowserViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void buildContentPackList();
    void buildInstalledContentPacks();
    void handleNotification(const Kit::Notification& notification);
    void receiveGameMessage(const std::string& event);
    void reloadSaveData();
    void showOverlay();
    void hideOverlay();
    void handleReturnFromBackground();

    const std::shared_ptr<Kit::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<Kit::View>& overlay() const { return _overlay; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicator() const { return _activityIndicator; }
    int32_t height() const { return _height; }
    int32_t cardCount() const { return _cardCount; }

private:
    // A section nib's root at the running height, the width of the list.
    void addSection(const char* nib, float sectionHeight);

    std::shared_ptr<Kit::ScrollView> _scrollView;
    std::shared_ptr<Kit::View> _overlay, _temporarySectionHeader;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    int32_t _height = 0, _cardCount = 0;
    int32_t _observer = 0;
};

} // namespace Vyx::Online
