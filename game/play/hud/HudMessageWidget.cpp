/*
 * Runs one banner message at a time through two linked state machines: the holder slides down and
 * back up, while the text and its icon or medal slide in, hold and slide out. A counter change
 * seen in update() calls start() when the banner is idle and otherwise leaves one pending flag.
 * start() sets the timings that update() divides by, so the phases depend on it. The song's result
 * sends the running message out and keeps later ones from starting.
 */
#include "game/play/hud/HudMessageWidget.h"

#include <algorithm>

#include "game/data/ChallengeData.h"
#include "game/data/SystemData.h"
#include "game/play/ScoreMessages.h"
#include "game/play/hud/HudMessageTable.h"
#include "game/play/hud/HudWidget.h"
#include "game/progress/ChallengeQueries.h"
#include "game/play/SongClock.h"
#include "game/ui2d/ServiceObjects.h"

namespace Vyx::Game {

HudMessageWidget::HudMessageWidget(PlayerState* state) : _state(state)
{
    _holder = sprite("_hudTextHolder");
    _icon = sprite("_hudIconHolder");
    _medal = sprite("_hudCompleteMedal");
    _text = text({452, 57}, 320, 480);
    _medal->show(false);
    _holder->show(false);
    subscribe({SongResultMessage::kType});
    // Messages counted before the widget was made are taken as seen, so they are not replayed.
    if (_state)
        _seenCounter = _state->hudMessages.messageCounter;
}

// Needs a non-null _state: update() is the only caller, and _pending is set only after a count was
// read from a real state.
void HudMessageWidget::start()
{
    HudMessageTable& table = HudMessageTable::getInstance();
    const int32_t index = _state->hudMessages.currentEntry;
    const HudMessageEntry* e = table.entry(index);
    if (!e)
    {
        _text->setText("");
        _phase = 0;
        return;
    }
    // The slide time is at least 1 ms because update() divides by it.
    _displayMs = e->displayMs, _slideMs = std::max(1, e->slideMs);
    _text->setText(table.textOf(index).c_str());
    _text->setRect({_text->getRect().x, _text->getRect().y, e->boxWidth, e->boxHeight});
    if (index == 0 && e->challenge)
    {
        const auto* desc = static_cast<const Data::ChallengeDesc*>(e->challenge);
        if (const char* medal = medalFor(desc->_isTieredChallenge, Progress::Query::getLastCompletedTier(desc)))
            _medal->setMember(medal);
    }
    _medal->show(index == 0 && e->challenge != nullptr);
    _phase = 1, _phaseStart = hudNowMs();
    // A holder that is already down stays there, so a pending message slides its text in at once.
    if (_holderState != 2)
        _holderState = 1, _holderStart = hudNowMs();
}

const char* HudMessageWidget::medalFor(bool tiered, int32_t lastTier)
{
    if (!tiered)
        return "_hudCompleteMedal";
    switch (lastTier)
    {
    case 0: return "_hudBronzeMedal";
    case 1: return "_hudSilverMedal";
    case 2: return "_hudGoldMedal";
    default: return nullptr; // the icon stays as it is
    }
}

void HudMessageWidget::moveHolder(int32_t now)
{
    const Data::SystemData& t = tuning();
    const int32_t in = std::max(1, t._notificationBackgroundSlideInMS), out = std::max(1, t._notificationBackgroundSlideOutMS);
    const int32_t d = now - _holderStart;
    int y = 0;
    if (_holderState == 1)
    {
        // With a slide of 200 ms, 50 ms gives 24 * 50 / 200 = 6 points. The 64-bit product keeps
        // long tuned times from overflowing.
        y = int(int64_t(24) * std::clamp(d, 0, in) / in);
        if (d >= in)
            _holderState = 2;
    }
    else if (_holderState == 2)
        y = 24;
    else if (_holderState == 3)
    {
        y = 24 - int(int64_t(24) * std::clamp(d, 0, out) / out);
        if (d >= out)
            _holderState = 0;
    }
    _holder->setScreenPosition({0, y});
    // The holder's place at rest lies on the screen (it slides down only 24 points to the
    // banner's text), so it shows only while it is out.
    _holder->show(_holderState != 0);
}

void HudMessageWidget::update()
{
    // Several messages between two updates start the banner once, with the entry current by then.
    if (_state && _state->hudMessages.messageCounter > _seenCounter)
    {
        _seenCounter = _state->hudMessages.messageCounter;
        if (!_songOver)
        {
            if (_phase == 0)
                start();
            else
                _pending = true;
        }
    }
    const int32_t now = hudNowMs();
    moveHolder(now);
    // The text slides in once the holder is down.
    if (_phase == 1 && _holderState != 2)
        _phaseStart = now;
    const int32_t t = now - _phaseStart;
    int x = 254;
    switch (_phase)
    {
    case 1:
        // Travels 396 points, from 254 to -142, and stands at 56 halfway. The text lies 198
        // further right, so it goes from 452 to 56.
        x = 254 - int(int64_t(396) * std::min(t, _slideMs) / _slideMs);
        if (t >= _slideMs)
            _phase = 2, _phaseStart = hudNowMs();
        break;
    case 2:
        x = -142;
        // The display time includes one slide: 3000 ms with a slide of 500 holds for 2500.
        if (t >= _displayMs - _slideMs)
            _phase = 3, _phaseStart = hudNowMs();
        break;
    case 3:
        x = -142 - int(int64_t(396) * std::min(t, _slideMs) / _slideMs);
        if (t >= _slideMs)
        {
            // Cleared before start(), which sets the phase to 1 again for a pending message. The
            // holder goes up only when none is pending.
            _phase = 0;
            _text->setText("");
            if (_pending)
                _pending = false, start();
            else if (_holderState == 2 || _holderState == 1)
                _holderState = 3, _holderStart = now;
        }
        break;
    default: break;
    }
    _icon->setScreenPosition({x, -1});
    _medal->setScreenPosition({x, -1});
    _text->setScreenPosition({x + 198, 57});
    ObjectManager::update();
}

void HudMessageWidget::receive(const ObjectMessage& m)
{
    if (m.mType == SongResultMessage::kType)
    {
        // Without clearing _pending, the end of the slide out would start the next message.
        _songOver = true, _pending = false;
        if (_phase == 1 || _phase == 2)
            _phase = 3, _phaseStart = hudNowMs();
    }
}

} // namespace Vyx::Game
