#include "interface/shell/save/GameRecords.h"

#include <algorithm>

namespace Vyx::Shell::Save {

const Inbox::Entry* Inbox::getEntryAt(int index) const
{
    if (index < 0 || index >= int(_entries.size()))
        return nullptr;
    // Positions follow id order, so index 0 is the smallest id; the walk is linear.
    auto it = _entries.begin();
    std::advance(it, index);
    return &it->second;
}

NullAvatarSystem::NullAvatarSystem(std::vector<std::string> pieces, std::vector<std::string> defaultOutfit[2])
    : _pieces(std::move(pieces))
{
    _defaults[0] = defaultOutfit[0];
    _defaults[1] = defaultOutfit[1];
}

bool NullAvatarSystem::resolves(const std::string& piece) const
{
    if (gameResolves)
        return gameResolves(piece);
    return std::find(_pieces.begin(), _pieces.end(), piece) != _pieces.end();
}

void NullAvatarSystem::postSetGender(int gender)
{
    // Saving is off while the outfit is swapped. The suppress flag lasts for one gender change
    // only.
    push([this, gender] {
        if (setAvatarSavingEnabled)
            setAvatarSavingEnabled(false);
        _gender = gender;
        if (gameMessage)
            gameMessage("UpdateDisableCreateDefaultAvatar");
        _worn.clear();
        if (!_suppress && (gender == 0 || gender == 1))
            for (const std::string& p : _defaults[gender])
                _worn.push_back(Worn{p, 0, 0});
        _suppress = false;
        if (gameMessage)
            gameMessage("GenderSelected");
        if (setAvatarSavingEnabled)
            setAvatarSavingEnabled(true);
    });
}

void NullAvatarSystem::postReset()
{
    push([this] { ++_resets; });
}

void NullAvatarSystem::postPieceColor(const std::string& piece, int layer, int32_t index)
{
    push([this, piece, layer, index] {
        if (layer == 0 || layer == 1)
            _palette[layer][piece] = index;
    });
}

void NullAvatarSystem::postWear(const std::string& piece)
{
    push([this, piece] {
        if (resolves(piece))
        {
            // Colours are looked up now, so they must be posted before the wear; a piece without
            // any gets 0.
            _worn.push_back(Worn{piece, _palette[0][piece], _palette[1][piece]});
            if (gameWear)
                gameWear(_worn.back());
        }
        // A piece that does not resolve still counts down, or the load would never be reported
        // complete.
        if (_pending > 0 && --_pending == 0)
        {
            if (gameMessage)
                gameMessage("AvatarCompletelyLoaded");
            if (setSavingBlocked)
                setSavingBlocked(false);
        }
    });
}

void NullAvatarSystem::postEyeColor(int32_t index)
{
    push([this, index] { _eye = index; });
}

void NullAvatarSystem::postSkinColor(int32_t index)
{
    push([this, index] { _skin = index; });
}

void NullAvatarSystem::push(std::function<void()> request)
{
    std::lock_guard<std::mutex> hold(_lock);
    _queue.push_back(std::move(request));
}

void NullAvatarSystem::applyPending()
{
    std::deque<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> hold(_lock);
        // Requests run outside the lock, so one that posts again does not deadlock; its post waits
        // for the next call.
        now.swap(_queue);
    }
    for (auto& request : now)
        request();
}

} // namespace Vyx::Shell::Save
