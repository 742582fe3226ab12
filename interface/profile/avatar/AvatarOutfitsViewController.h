#pragma once
// The entry of the avatar editor: buttons over the avatar's head, torso, arms, legs, feet and
// instrument, each marked by a touch marker pulsing in a wave every 5 s, and the way to the
// genetics screen. Torso, arms, legs and feet open the piece list of their part's first piece
// type; head and instrument first the part-type list (AvatarPartTypeViewController), whose
// rows are AvatarPartTypeCells. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/profile/avatar/AvatarUIViewController.h"

namespace Vyx::Kit {
class Button;
class TableView;
class Timer;
} // namespace Vyx::Kit
namespace Vyx::Shell {
class AnimatedImageView;
}

namespace Vyx::Profile {

// What the piece list takes before it is pushed; the piece list screen implements it.
class AvatarPieceListSettings
{
public:
    virtual ~AvatarPieceListSettings() = default;
    virtual void setPieceTypeName(const std::string& name) = 0;
    virtual void setPieceTypeDisplayName(const std::string& name) = 0;
    virtual void setPartType(int32_t part) = 0;
};

// The piece list of that piece type, set up and pushed with delay, not animated, its back
// button on once it has moved in; null (logged) when the class is not built.
std::shared_ptr<Shell::VQViewController> makePieceList(const Game::Data::AvatarPieceType& type, int32_t part,
                                                       const char* from);

class AvatarOutfitsViewController : public AvatarUIViewController
{
public:
    static constexpr double kWaveSeconds = 5.0, kFrameSeconds = 0.03;
    static constexpr const char* kPulse = "TouchPulse";
    // The markers' start delays in the wave: head, torso, arms, legs, feet, instrument.
    static constexpr std::array<double, 7> kPulseDelays = {0.1, 0.6, 1.1, 1.6, 2.1, 2.6, 3.1};

    const char* className() const override { return "AvatarOutfitsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void forwardCamera() override;
    void reverseCamera() override;
    void setBottomMoveInState() override;
    void setBottomMoveOutState() override;

    void gotoHead();
    void gotoTorso();
    void gotoLeftArm();
    void gotoRightArm();
    void gotoLegs();
    void gotoFeet();
    void gotoInstrument();
    void gotoShape();
    void gotoBodyPartType(int32_t part);
    // Looks for the part's first child piece type before anything else: without one
    // nothing is pushed and the back button stays as it was.
    void gotoAvatarPiece(int32_t part);
    void playPulseAnimations();
    void playPulseAnimation(Shell::AnimatedImageView* marker);

    // Head, torso, left arm, right arm, legs, feet, instrument.
    const std::array<std::shared_ptr<Shell::AnimatedImageView>, 7>& markers() const { return _markers; }
    bool waveRunning() const { return _timer != nullptr; }

private:
    std::array<std::shared_ptr<Kit::Button>, 6> _buttons;
    std::array<std::shared_ptr<Shell::AnimatedImageView>, 7> _markers;
    std::shared_ptr<Kit::Timer> _timer;
};

class AvatarPartTypeViewController : public AvatarUIViewController
{
public:
    static constexpr float kRowHeight = 47;
    static constexpr double kSelectDelay = 0.1;

    const char* className() const override { return "AvatarPartTypeViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void forwardCamera() override;
    void reverseCamera() override;
    void handleFidgetTimer() override;

    void setPartType(int32_t part) { _partType = part; }
    int32_t partType() const { return _partType; }
    // The part's child piece types the avatar's gender may wear, in data order; built once.
    const std::vector<Game::Data::AvatarPieceType*>& getAvatarTypes();
    void selectRow(int32_t row);
    void rowSelected(int32_t row);
    const std::shared_ptr<Kit::TableView>& tableView() const { return _tableView; }

private:
    std::shared_ptr<Kit::TableView> _tableView;
    int32_t _partType = 0;
    std::vector<Game::Data::AvatarPieceType*> _avatarTypes;
    bool _typesBuilt = false;
};

} // namespace Vyx::Profile
