#pragma once
// The download progress screen: a bar and a percentage of the running pack download (its
// byte count, read from the purchase manager each 0.05 s), a cancel button, the screen saver
// held off while it shows; it leaves when the download ends, fails or the connection is lost.
// Main thread; the connection notifications are moved there and waited for.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Label;
class Timer;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class UIVQProgressView;
}

namespace Vyx::Online {

// The bar's fraction of a download of that size: bytes over size held to 0 to 1 (a negative
// size or bytes past it gave a bar outside its track); 0 for a size of 0 or less, whose
// quotient is no number.
float downloadFraction(uint32_t bytes, int32_t size);
// The fraction as a whole percent, half up: 0.426 reads "43%".
std::string percentText(float fraction);

class DownloadProgressViewController : public Shell::VQViewController
{
public:
    static constexpr double kUpdateSeconds = 0.05;

    // Listens from here: it is made as the download starts and comes on screen only once the
    // screen below has moved out; an end in between is acted on as it appears.
    DownloadProgressViewController();
    ~DownloadProgressViewController() override;
    DownloadProgressViewController(const DownloadProgressViewController&) = delete;
    DownloadProgressViewController& operator=(const DownloadProgressViewController&) = delete;

    const char* className() const override { return "DownloadProgressViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void cancelDownload();
    void updatePercentComplete();
    void handleNotification(const Kit::Notification& notification);
    void handleOrbweaveStatusChange();
    void handleGoingOffline();

    const std::shared_ptr<Kit::Label>& percentCompleteLabel() const { return _percentCompleteLabel; }
    const std::shared_ptr<Kit::View>& progressView() const { return _progressView; }
    const std::shared_ptr<Shell::UIVQProgressView>& progressBar() const { return _progressBar; }
    bool timerRunning() const { return _updateTimer != nullptr; }
    bool cancelPressed() const { return _cancelPressed; }

private:
    enum class Ending
    {
        Installed,
        DownloadFailed,
        PaymentFailed
    };
    void downloadEnded(Ending ending);

    std::shared_ptr<Kit::Label> _percentCompleteLabel;
    std::shared_ptr<Kit::View> _progressView;
    std::shared_ptr<Shell::UIVQProgressView> _progressBar;
    std::shared_ptr<Kit::Timer> _updateTimer;
    int32_t _observer = 0;
    bool _cancelPressed = false;
    bool _ended = false; // one ending acted on: it pops once
    // The lost connection's pop-up is up: its OK leads to the store front, nothing else.
    bool _lost = false;
    bool _shown = false; // between its appearance and its leaving
    std::optional<Ending> _endedBeforeShown; // how it ended before the screen was shown
};

} // namespace Vyx::Online
