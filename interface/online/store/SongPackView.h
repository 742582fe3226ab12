#pragma once
// The card of one song pack: its songs (title and band, up to six), a preview button with a
// small progress animation per song, and one action button: on the artist details screens it
// sells the pack (price, "Free", "Purchased"), in the pack browser it downloads or deletes
// it. Only packs of 2, 3 or 6 songs have a card nib; others get a card without content.
// Previews go through the one SongPreviewHelper. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/View.h"

namespace Vyx::Game {
struct StoreCatalogueLists;
}

namespace Vyx::Game::Data {
class HostedContentPack;
}

namespace Vyx::Kit {
class Button;
class Label;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class AnimatedImageView;
}

namespace Vyx::Online {

class SongPackView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr int32_t kRows = 6;
    static constexpr double kPreviewLockSeconds = 0.2;
    static constexpr const char* kPreviewAnimation = "PreviewCounter";
    static constexpr const char* kPreviewButton = "Artist_Detail_PreviewBtn.png";
    static constexpr const char* kPreviewButtonOn = "Artist_Detail_PreviewBtn_HIT.png";
    static constexpr const char* kUnknownPrice = "$?.??";

    explicit SongPackView(const Kit::Rect& frame);
    ~SongPackView() override;
    const char* className() const override { return "SongPackView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;

    // A catalogue pack, held with its catalogue; ignored without a pack or a song list.
    void refreshWithHostedContentPack(std::shared_ptr<const Game::StoreCatalogueLists> catalogue,
                                      const Game::Data::HostedContentPack* pack);
    // The installed pack at that index of the content-pack manager; ignored without one.
    void refreshWithContentPackIndex(int32_t index);
    void setInContentPackManager(bool on) { _inContentPackManager = on; }
    bool inContentPackManager() const { return _inContentPackManager; }

    int32_t getSongCountForContentPackId();
    void refreshButtonState();
    void setBuyButtonDefault();
    void buyButtonTouchUpInside();
    void deleteContentPack();
    void downloadContentPack();
    void closePopUp();
    // Row 0 to 5.
    void previewButtonPressed(int32_t row);
    void enablePreviewButtons(bool on) { _previewButtonsEnabled = on; }

    int32_t contentPackId() const { return _contentPackId; }
    const Game::Data::HostedContentPack* hostedContentPack() const { return _hosted; }
    const std::shared_ptr<Kit::View>& contentView() const { return _contentView; }
    const std::shared_ptr<Kit::Button>& buyButton() const { return _buyButton; }
    const std::shared_ptr<Kit::Label>& songLabel(int32_t row) const { return _songLabels[size_t(row)]; }
    const std::shared_ptr<Kit::Label>& bandLabel(int32_t row) const { return _bandLabels[size_t(row)]; }
    const std::shared_ptr<Kit::Button>& previewButton(int32_t row) const { return _previewButtons[size_t(row)]; }
    const std::shared_ptr<Shell::AnimatedImageView>& progressImage(int32_t row) const
    {
        return _progressImages[size_t(row)];
    }
    bool bought() const { return _bought; }
    bool downloaded() const { return _downloaded; }
    bool previewButtonsEnabled() const { return _previewButtonsEnabled; }
    // The row whose preview this card started, or -1.
    int32_t currentRow() const { return _currentRow; }

private:
    void fetchHostedContentPack();
    bool loadAppropriateNib();
    void prepareRows();
    void finishRefresh();
    void setBuyButtonText(const std::string& text);
    void setBuyButtonImages(const char* normal, const char* hit, const char* disabled);
    void playPreviewForHostedSong(int32_t row);
    void playPreviewForLocalSong(int32_t row);
    void makeCurrent(int32_t row);
    void lockPreviewButtons();
    void receiveNotification(const std::string& name);

    int32_t _contentPackId = -1;
    std::shared_ptr<const Game::StoreCatalogueLists> _catalogue;
    const Game::Data::HostedContentPack* _hosted = nullptr;
    std::shared_ptr<Kit::View> _contentView;
    std::array<std::shared_ptr<Shell::AnimatedImageView>, kRows> _progressImages;
    std::array<std::shared_ptr<Kit::Button>, kRows> _previewButtons;
    std::array<std::shared_ptr<Kit::Label>, kRows> _songLabels, _bandLabels;
    std::shared_ptr<Kit::Button> _buyButton;
    int32_t _currentRow = -1;
    bool _bought = false, _downloaded = false, _inContentPackManager = false, _previewButtonsEnabled = true;
    int32_t _observer = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace Vyx::Online
