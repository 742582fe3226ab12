/*
 * Works out what a row of an artist list says about its artist and how two rows compare. The
 * status is worked out afresh from the catalogue and the installed packs whenever it is asked for,
 * while the title key is made once and kept. The comparisons rest on these two and on the
 * popularity number.
 */
#include "interface/online/artists/ArtistCellInfo.h"

#include "game/online/StoreManager.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

namespace {

// A null string becomes an empty one, since building a std::string from a null pointer is
// undefined.
const char* text(const Core::kqStringRef& ref) { return ref.c_str() ? ref.c_str() : ""; }

// Compares instead of subtracting, so that values far apart cannot overflow.
int threeWay(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

std::string artistStatus(const Game::StoreCatalogueLists& catalogue, const Game::Data::HostedArtist* artist)
{
    bool anyInstalled = false, anyMissing = false, anyMissingNew = false;
    for (const Game::Data::HostedContentPack* pack : catalogue.getContentPacksForArtist(artist))
    {
        if (!pack || !pack->_forSale)
            continue;
        if (artistServices().hasPack(pack->_packId))
            anyInstalled = true;
        else
        {
            anyMissing = true;
            anyMissingNew = anyMissingNew || pack->_isNew;
        }
    }
    // A missing pack outweighs installed ones: one pack installed and one missing that is not new
    // gives "AVAILABLE".
    if (anyMissing)
        return anyMissingNew ? "NEW" : "AVAILABLE";
    return anyInstalled ? "INSTALLED" : "UNAVAILABLE";
}

bool hasContentPacksForSale(const Game::Data::HostedArtist* artist)
{
    ArtistServices& s = artistServices();
    return StoreViewController::hasContentPacksForSale(artist ? s.catalogue() : nullptr, artist, s.productKnown);
}

ArtistCellInfo::ArtistCellInfo(const Game::Data::HostedArtist* artist, std::string bannerImageName, bool featured)
    : _artist(const_cast<Game::Data::HostedArtist*>(artist)),
      _title(artist ? text(artist->_name) : ""),
      _bannerImageName(std::move(bannerImageName)),
      _featured(featured)
{
}

Shell::Articles ArtistCellInfo::localizedArticles()
{
    return {Shell::localizedString("DefiniteArticle"), Shell::localizedString("IndefiniteArticle"),
            Shell::localizedString("IndefiniteArticleVowel")};
}

std::string ArtistCellInfo::newAsString() const
{
    const auto catalogue = artistServices().catalogue();
    return catalogue && _artist ? artistStatus(*catalogue, _artist.get()) : "UNAVAILABLE";
}

int32_t ArtistCellInfo::newAsNumber() const
{
    const std::string status = newAsString();
    for (int32_t i = 0; i < 4; ++i)
        if (status == kStatusNames[i])
            return i;
    // Sorts after the four known statuses.
    return 4;
}

const std::string& ArtistCellInfo::titleToCompare() const
{
    if (!_keyMade)
    {
        _titleKey = Kit::EnglishCollation::keyOf(Shell::sortKeyWithoutArticle(_title, localizedArticles()));
        _keyMade = true;
    }
    return _titleKey.text;
}

std::string ArtistCellInfo::popularityAsString() const { return std::to_string(_artist ? _artist->_popularity : 0); }

int ArtistCellInfo::compareByTitle(const ArtistCellInfo& other) const
{
    (void)titleToCompare();
    (void)other.titleToCompare();
    // The two calls above have filled both keys; compared without them, a key could still be
    // blank.
    return Kit::EnglishCollation::compare(_titleKey, other._titleKey);
}

int ArtistCellInfo::compareByNew(const ArtistCellInfo& other) const { return threeWay(newAsNumber(), other.newAsNumber()); }

int ArtistCellInfo::compareByPopularity(const ArtistCellInfo& other) const
{
    // The operands are swapped for descending order: 10 against the other's 3 gives threeWay(3,
    // 10), -1, so this row goes first.
    return threeWay(other._artist ? other._artist->_popularity : 0, _artist ? _artist->_popularity : 0);
}

} // namespace Vyx::Online
