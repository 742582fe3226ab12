#pragma once
// One row of the artist lists: a catalogue artist (held by counted reference, with the
// catalogue it came from) and its status and sort keys. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/containers/kqContainerRef.h"
#include "game/data/StoreData.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Game {
struct StoreCatalogueLists;
}

namespace Vyx::Online {

class ArtistCellInfo : public Shell::TableEntry
{
public:
    // The statuses in section order; newAsNumber's 0 to 3.
    static constexpr const char* kStatusNames[4] = {"NEW", "AVAILABLE", "INSTALLED", "UNAVAILABLE"};

    ArtistCellInfo(const Game::Data::HostedArtist* artist, std::string bannerImageName, bool featured);

    const std::string& title() const { return _title; }
    const std::string& bannerImageName() const { return _bannerImageName; }
    bool featured() const { return _featured; }
    const Game::Data::HostedArtist* hostedArtist() const { return _artist.get(); }

    // "NEW", "AVAILABLE", "INSTALLED" or "UNAVAILABLE", from the catalogue and the installed
    // packs of this moment.
    std::string newAsString() const;
    int32_t newAsNumber() const;
    // The title upper-cased without a leading localised article.
    const std::string& titleToCompare() const;
    std::string popularityAsString() const;
    // Negative, zero or positive as this goes before, with or after the other.
    int compareByTitle(const ArtistCellInfo& other) const;
    int compareByNew(const ArtistCellInfo& other) const;
    // Higher popularity first.
    int compareByPopularity(const ArtistCellInfo& other) const;

    static Shell::Articles localizedArticles();

private:
    // Counted: a catalogue swapped in meanwhile does not free it.
    Core::kqTRef<Game::Data::HostedArtist> _artist;
    std::string _title, _bannerImageName;
    bool _featured = false;
    // Made on first use: the sorts compare it many times.
    mutable Kit::EnglishCollation::Key _titleKey;
    mutable bool _keyMade = false;
};

// The status of an artist among the catalogue's packs on sale (the rule of newAsString).
std::string artistStatus(const Game::StoreCatalogueLists& catalogue, const Game::Data::HostedArtist* artist);
// The artist has a pack on sale: a free one, or a priced one whose product the purchase
// manager knows (the store front's class query).
bool hasContentPacksForSale(const Game::Data::HostedArtist* artist);

} // namespace Vyx::Online
