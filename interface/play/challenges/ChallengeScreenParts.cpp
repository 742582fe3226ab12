/*
 * Supplies the bars, count labels, game messages and slides that the challenge screens have in
 * common, as free functions that keep no state of their own. A screen hangs a large bar in its
 * holder with addLargeBar, then calls showCounts, which derives the bar's share and the label's
 * text from the same two counts so that they agree. Row cells use replaceSmallBar instead, which
 * builds a new bar at every call.
 */
#include "interface/play/challenges/ChallengeScreenParts.h"

#include <cstdio>

#include "game/data/SoundData.h"
#include "game/play/SoundManager.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play::ChallengeParts {

void post(int32_t type, int32_t value, intptr_t number)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, number));
}

float share(int32_t done, int32_t total) { return total == 0 ? 0.0f : float(done) / float(total); }

std::string ratio(int32_t done, int32_t total)
{
    // An int32_t prints in at most 11 characters, so two of them, the slash and the ending zero
    // need 24 bytes at most.
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", done, total);
    return text;
}

std::shared_ptr<Shell::UIVQProgressView> addLargeBar(Kit::View* holder)
{
    auto bar = std::make_shared<Shell::UIVQProgressView>("ProgressBarLrg_LeftEnd.png", "ProgressBarLrg_RightEnd.png",
                                                         "ProgressBarLrg_Mid.png");
    if (holder)
        holder->addSubview(bar);
    return bar;
}

void showCounts(Shell::UIVQProgressView* bar, Kit::Label* label, int32_t done, int32_t total)
{
    if (bar)
    {
        bar->setProgress(share(done, total));
        bar->setAnimRate(1.0f);
        const Game::Data::GlobalSounds* global = Game::GameSoundManager::getInstance().getGlobalSounds();
        bar->setLoopingSound(global ? global->_postGameCounterLoop : nullptr);
    }
    if (label)
        label->setText(ratio(done, total));
}

std::shared_ptr<Shell::UIVQProgressView> replaceSmallBar(Kit::View& holder, float progress)
{
    // A reused cell's holder still has the bar of its last row; without the emptying, bars would
    // pile up in it.
    while (!holder.subviews().empty())
        holder.subviews().back()->removeFromSuperview();
    auto bar = std::make_shared<Shell::UIVQProgressView>("ProgressBarSml_LeftEnd.png", "ProgressBarSml_RightEnd.png",
                                                         "ProgressBarSml_Mid.png");
    holder.addSubview(bar);
    bar->setProgress(progress);
    return bar;
}

void tabSound(bool suppressed)
{
    if (!suppressed)
        playMenu().playSelectSound();
}

void slide(const std::shared_ptr<Kit::View>& view, float by, double seconds)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!view || !loop)
        return;
    Kit::AnimationOptions options;
    options.duration = seconds;
    options.beginFromCurrentState = true;
    loop->animate(options, [&view, by] {
        Kit::Rect f = view->frame();
        // The offset is relative: a slide by 30 and a later one by -30 cancel out.
        f.origin.y += by;
        view->setFrame(f);
    });
}

} // namespace Vyx::Play::ChallengeParts
