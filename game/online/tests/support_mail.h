#pragma once
// A mail text source of fixed values for the mail tests: the player, two short rank lists and
// a table of localised texts.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/online/MailTextFormatter.h"

namespace mailtest {

struct FakeMailText : Vyx::Game::MailTextSource
{
    std::string name = "PlayerOne";
    uint32_t ranks[2] = {1, 0};
    std::vector<std::pair<int32_t, std::string>> lists[2] = {{{1, "Garage"}, {2, "Club"}, {3, "Arena"}},
                                                             {{1, "Cellar"}, {2, "Stage"}}};
    std::map<std::string, std::string> texts;

    std::string playerName() const override { return name; }
    uint32_t playerRankIndex(int32_t instrument) const override { return ranks[instrument]; }
    bool rockRank(int32_t instrument, uint32_t index, int32_t& number, std::string& title) const override
    {
        if (instrument < 0 || instrument > 1 || index >= lists[instrument].size())
            return false;
        number = lists[instrument][index].first;
        title = lists[instrument][index].second;
        return true;
    }
    bool localized(std::string_view key, std::string& text) const override
    {
        const auto it = texts.find(std::string(key));
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    }
};

} // namespace mailtest
