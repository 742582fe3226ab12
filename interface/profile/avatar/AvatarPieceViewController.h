#pragma once
// The piece list: the pieces of one piece type for the avatar's gender, by display name byte
// by byte; a row puts its piece on with the colours last chosen for the type, a locked one
// opens the challenge that unlocks it; the worn piece's two colours on the summary swatches
// and the colour board; the editor's usage counters. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/profile/avatar/AvatarOutfitsViewController.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"
#include "interface/profile/avatar/AvatarUIViewController.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class TableView;
}
namespace Vyx::Game::Data {
class ChallengeDesc;
class Reward;
} // namespace Vyx::Game::Data

namespace Vyx::Profile {

// The piece's display text; "" for a piece without a display name.
const char* pieceDisplayText(const Game::Data::AvatarPiece* piece);
// The challenge a locked reward opens: its first challenge event, then up the parents while
// that one is hidden. A walk that meets a challenge again or takes more than 16 steps opens
// none (null), as does a reward without a challenge event.
const Game::Data::ChallengeDesc* challengeToOpen(const Game::Data::Reward* reward);

class AvatarPieceCell : public Shell::HyperTableViewCell
{
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    using HyperTableViewCell::HyperTableViewCell;
    const char* className() const override { return "AvatarPieceCell"; }
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    void setAvatarPiece(const Game::Data::AvatarPiece* piece) { _piece = piece; }
    void setChecked(bool on) { _checked = on; }
    void setPieceText() { setNeedsDisplay(); }
    const Game::Data::AvatarPiece* avatarPiece() const { return _piece; }
    bool checked() const { return _checked; }
    // What the row's badge is: "new", "locked", a rank number or "#", or "" for none.
    std::string badge() const;
    ShownValues shownValues() const override;

private:
    const Game::Data::AvatarPiece* _piece = nullptr;
    bool _checked = false;
};

class AvatarPieceViewController : public AvatarUIViewController,
                                  public AvatarSlideBoardDelegate,
                                  public AvatarPieceListSettings
{
public:
    static constexpr int32_t kMenuId = 5;
    static constexpr const char* kNibName = "AvatarPieces";
    static constexpr float kRowHeight = 47;
    static constexpr int32_t kMaxParentSteps = 16;

    AvatarPieceViewController();
    ~AvatarPieceViewController() override;
    const char* className() const override { return "AvatarPieceViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void forwardCamera() override;
    void reverseCamera() override;
    void handleFidgetTimer() override;

    void setPieceTypeName(const std::string& name) override { _pieceTypeName = name; }
    void setPieceTypeDisplayName(const std::string& name) override { _pieceTypeDisplayName = name; }
    void setPartType(int32_t part) override { _partType = part; }
    const std::string& pieceTypeName() const { return _pieceTypeName; }
    int32_t partType() const { return _partType; }

    // The rows, built on first use after each view load.
    const std::vector<Game::Data::AvatarPiece*>& getPieces();
    bool piecesBuilt() const { return _pieces != nullptr; }
    Game::Data::AvatarPiece* selectedAvatarPiece() const { return _selected; }
    void didSelectRow(int32_t row);
    void palette1ButtonClick() { paletteButtonClick(_paletteButton1.get(), 0); }
    void palette2ButtonClick() { paletteButtonClick(_paletteButton2.get(), 1); }
    void paletteButtonClick(AvatarPaletteButton* summary, int32_t paletteNo);
    void updatePaletteButtons();
    void updateStats(bool visit, int32_t row);

    void paletteChanged(Kit::Button* button) override;
    void slideInButtonClicked() override;

    const std::shared_ptr<Kit::TableView>& tableView() const { return _tableView; }
    const std::shared_ptr<AvatarColorPaletteSlideBoardView>& slideBoardView() const { return _slideBoard; }
    AvatarPaletteButton* paletteButton(int32_t n) const { return (n == 0 ? _paletteButton1 : _paletteButton2).get(); }

private:
    void refreshSummaries();
    void playSelectionSound();
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, int32_t row);

    std::shared_ptr<Kit::TableView> _tableView;
    std::shared_ptr<AvatarColorPaletteSlideBoardView> _slideBoard;
    std::string _pieceTypeName, _pieceTypeDisplayName;
    // Owned; freed once (viewDidUnload or the destructor, whichever comes first) and cleared.
    std::unique_ptr<std::vector<Game::Data::AvatarPiece*>> _pieces;
    int32_t _partType = 0;
    Game::Data::AvatarPiece* _selected = nullptr;
    std::shared_ptr<AvatarPaletteButton> _paletteButton1, _paletteButton2;
};

} // namespace Vyx::Profile
