// The mail formatter's view of the game: the account credentials, the rock-rank manager and
// the "Localizable" string handles.
#include "engine/core/strings/kqHandle.h"
#include "game/data/ChallengeData.h"
#include "game/data/TextData.h"
#include "game/online/AccountCredentials.h"
#include "game/online/MailTextFormatter.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game {

const GameMailTextSource& GameMailTextSource::instance()
{
    // Made on the first call, which the language keeps safe between threads, and it lives until
    // the program ends.
    static const GameMailTextSource source;
    return source;
}

std::string GameMailTextSource::playerName() const
{
    const AccountCredentials* account = AccountCredentials::getInstance();
    if (!account || account->mAnonymousAccount)
    {
        std::string text;
        // If the text is not found, the key itself serves as the name.
        return localized(MailTextFormatter::kAnonymousKey, text) ? text : MailTextFormatter::kAnonymousKey;
    }
    return account->getAccountName();
}

uint32_t GameMailTextSource::playerRankIndex(int32_t instrument) const
{
    // Asks for the manager without creating it. No manager gives index 0, and so does a negative
    // index, since casting -1 would give 4294967295.
    const Progress::RockRankManager* ranks = Progress::RockRankManager::getInstanceIfCreated();
    const int32_t index = ranks ? ranks->getRankIndex(instrument) : 0;
    return index < 0 ? 0 : uint32_t(index);
}

bool GameMailTextSource::rockRank(int32_t instrument, uint32_t index, int32_t& number, std::string& title) const
{
    const Progress::RockRankManager* ranks = Progress::RockRankManager::getInstanceIfCreated();
    // Checked while index is still unsigned, before the cast below. On each false return number
    // and title keep the caller's values.
    if (!ranks || index >= uint32_t(ranks->getRankCount(instrument)))
        return false;
    const Data::RockRank* rank = ranks->getRockRank(instrument, int32_t(index));
    if (!rank)
        return false;
    number = rank->_number;
    title = rank->_title ? rank->_title->_value.c_str() : "";
    return true;
}

bool GameMailTextSource::localized(std::string_view key, std::string& text) const
{
    if (key.empty())
        return false;
    const std::string name(key);
    Core::kqHandle h(Core::kqHandleName(Core::kqName("Localizable"), Core::kqName(name.c_str())));
    Core::kqObject* o = h.getObject();
    // The name may lead to nothing or to an object of another type; this test is what makes the
    // static_cast below valid. text is written only on success, so callers choose their own
    // fallback.
    if (!o || !o->isOfType(Data::LocalizedString::getClassMetaSafe()))
        return false;
    text = static_cast<Data::LocalizedString*>(o)->_value.c_str();
    return true;
}

} // namespace Vyx::Game
