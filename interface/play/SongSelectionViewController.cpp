/*
 * Builds the list of playable songs each time the screen appears, sorts it by the tab pressed, and
 * passes a choice on by writing the song's index into the song-play settings before the set-up
 * screen is pushed. Sounds, pop-ups, mode changes and random numbers go through the replaceable
 * table that playMenu() returns. The instrument and difficulty must be read before the list is
 * built, because scores, stars and intensity depend on them. Rows refer weakly to the entries, so
 * rebuilding the list calls for a table reload. The store banner takes turns between artists
 * through an index shared by all instances.
 */
#include "interface/play/SongSelectionViewController.h"

#include <algorithm>

#include "game/core/ModeManager.h"
#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/play/SoundManager.h"
#include "interface/shell/ShellRandom.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/Song.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

constexpr int32_t kPlayer = 2; // the first player's slot of the song-play settings
constexpr int32_t kFrontEndMode = 2;

// Takes a pointer to member so that the field is read only after the set of global sounds is known
// to exist. A missing set or an unset sound plays nothing.
void playSound(Game::Data::Sound* Game::Data::GlobalSounds::*field)
{
    Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
    if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->*field)
        sounds.playSound(global->*field);
}

PlayMenuServices defaults()
{
    PlayMenuServices s;
    s.playSelectSound = [] { Shell::frontEnd().playSelectSound(); };
    s.playBackSound = [] {
        // Calling an empty std::function throws, so the shell's service is tested before it is
        // used.
        if (Shell::VQViewController::services().playBackSound)
            Shell::VQViewController::services().playBackSound();
    };
    s.playStartSound = [] { playSound(&Game::Data::GlobalSounds::_UIPlayGame); };
    s.startMode = [](int32_t mode) {
        // Without a running host the request is dropped, not kept for later.
        if (Shell::GameThreadHost* host = Shell::GameThreadHost::instance())
            host->startMode(mode);
    };
    // The screens' one seeded source (--seed N), not the game thread's generator.
    s.random = [] { return Shell::ShellRandom::next(); };
    // The delegate's pop-ups, as the program gives them to the main menu.
    s.showOkPopUp = [](const std::string& text, std::function<void()> action) {
        Shell::mainMenu().showOkPopUp(text, std::move(action));
    };
    s.showYesNoPopUp = [](const std::string& text, std::function<void()> yes, std::function<void()> no) {
        Shell::mainMenu().showYesNoPopUp(text, std::move(yes), std::move(no));
    };
    s.closePopUp = [] { Shell::mainMenu().closePopUp(); };
    return s;
}

void post(int32_t type, int32_t value, intptr_t data = 0)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, data));
}

float textWidth(const Kit::Label& label)
{
    return Kit::TextRenderer::current().measure(label.text(), label.style(), 0).width;
}

} // namespace

PlayMenuServices& playMenu()
{
    // Made on first use. Callers get a reference to this one object, so a function replaced
    // through it is replaced for the whole program.
    static PlayMenuServices services = defaults();
    return services;
}

// Assigns into the shared object instead of making another, so references taken earlier see the
// defaults too.
void resetPlayMenu() { playMenu() = defaults(); }

std::string instrumentName(int32_t instrument)
{
    const Game::Data::SystemData* system = systemData();
    return system ? displayName(system->getInstrumentName(instrument)) : "";
}

std::string difficultyName(int32_t difficulty)
{
    const Game::Data::SystemData* system = systemData();
    return system ? displayName(system->getDifficultyName(difficulty)) : "";
}

int32_t& SongSelectionViewController::bannerIndex()
{
    // Outlives any one screen, so each visit goes on from where the last one stopped.
    // updateHeaderImage brings it back into range before using it.
    static int32_t index = 0;
    return index;
}

void SongSelectionViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("difficultyLabel", _difficultyLabel);
    connections.outlet("instrumentLabel", _instrumentLabel);
    connections.outlet("separatorLabel", _separatorLabel);
    connections.outlet("songCountLabel", _songCountLabel);
    connections.action("goBack", [this](Kit::Control&) { goBack(); });
}

void SongSelectionViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    setRowHeight(57);
    setTitle(Shell::localizedString("Choose Song"));
    // The callbacks below are stored in views that the controller itself holds. A strong pointer
    // in them would be a cycle that keeps both alive; the weak one gives null once the controller
    // is gone, and the callback then does nothing.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SongSelectionViewController>(weak.lock()); };
    setUpRightTopButton("NavBar_Randomize", [self] {
        if (auto s = self())
            s->chooseRandomSong();
    });
    if (const std::shared_ptr<Kit::TableView>& table = tableView())
    {
        table->setRowHeight(57);
        Kit::ScrollViewDelegate& d = table->delegate();
        // The flag set here is cleared by didEndDecelerating or by the next viewWillAppear. While
        // it is set, chooseRandomSong picks nothing.
        d.willBeginDragging = [self](Kit::ScrollView&) {
            if (auto s = self())
                s->scrollViewWillBeginDragging();
        };
        d.didEndDecelerating = [self](Kit::ScrollView&) {
            if (auto s = self())
                s->scrollViewDidEndDecelerating();
        };
    }
}

// Releases what belonged to the view. refreshLabels and bannerClicked test these pointers for
// null, so they may still be called before the view is loaded again.
void SongSelectionViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    // The restrictions stay: a view loaded again lists the same songs.
    _difficultyLabel.reset();
    _instrumentLabel.reset();
    _separatorLabel.reset();
    _songCountLabel.reset();
    _banner.reset();
}

void SongSelectionViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    playMenu().startMode(kFrontEndMode);
    post(24, 0);
    const Game::Data::SystemData* system = systemData();
    post(23, 1, system ? system->_crowdSfxVolumePercentSongSelect : 0);
    updateHeaderImage();
    if (Game::ModeSettingsTable::exists())
        Game::ModeSettingsTable::currentIndex() = 0;
    _isScrolling = false;
    // Read again on each appearance, and before buildSongList: addSong looks up the best score,
    // the stars and the intensity by these two values. Without settings both fall back to 0.
    Game::ModeSettings* settings = songPlaySettings();
    _instrument = settings ? settings->getInstrument(kPlayer) : 0;
    _difficulty = settings ? settings->getDifficulty(kPlayer) : 0;
    _songCount = 0;
    // Pressing the remembered tab from code ends in sortTab, which would play the select sound
    // although the player touched nothing. The flag goes back up once that is done.
    _playButtonSounds = false;
    // The order matters: refreshLabels shows the count that buildSongList leaves, and the tab
    // press has to sort the entries just built.
    buildSongList();
    refreshLabels();
    pushLastPushedbutton();
    _playButtonSounds = true;
}

// ---- the list ----------------------------------------------------------------------------

void SongSelectionViewController::addSong(const Game::Data::SongDefinition& song, int32_t index, Entries& into) const
{
    // Null when the song has no record for this instrument and difficulty; the row then shows a
    // score of "0" and no stars.
    const Game::Data::PersistentData* best = song.getPersistentData(_instrument, _difficulty);
    // The instrument comes from the settings, so it is checked before it indexes the array.
    // Outside the table the intensity is -1.
    const int32_t intensity = _instrument >= 0 && _instrument < Game::Data::INSTRUMENT_COUNT
                                  ? int32_t(song._intensity[_instrument])
                                  : -1;
    // The song's index in the song list travels with the entry as decimal text. Sorting may
    // therefore move entries freely: choosing one reads its index back from songNumber(), not from
    // its row.
    into.push_back(std::make_shared<Song>(song._songString.c_str(), song._artistString.c_str(),
                                          std::to_string(best ? best->_score : 0), best ? best->_starRank : 0,
                                          intensity, std::to_string(index), "Easy", ""));
}

void SongSelectionViewController::buildSongList()
{
    // Filled apart and moved in at the end, so the entries are replaced in one step by a list
    // whose sort keys are ready.
    Entries built;
    Game::Data::SongList* list = Game::Data::SongList::getInstance();
    // Restrictions without any songs count as no restriction on songs: the whole list is shown.
    if (_restrictions && !_restrictions->songArray().empty())
    {
        for (const auto& info : _restrictions->songArray())
        {
            // A name that matches no song is left out.
            const int32_t index = list && info ? list->findSongIndex(info->name().c_str()) : -1;
            if (const Game::Data::SongDefinition* song = index >= 0 ? list->getSong(index) : nullptr)
                addSong(*song, index, built);
        }
        // Counts the songs found, not the names asked for: three names of which one is unknown
        // give two rows and a count of 2.
        _songCount = int32_t(built.size());
    }
    else if (list)
    {
        for (int32_t i = 0; i < list->getSongCount(); ++i)
            if (const Game::Data::SongDefinition* song = list->getSong(i))
                addSong(*song, i, built);
        _songCount = list->getSongCount();
    }
    // The keys every tab sorts by, made with the articles read once.
    const Shell::Articles articles = Song::localizedArticles();
    // The cast holds because addSong, the one source of these entries, makes nothing but Song
    // objects.
    for (const Entry& entry : built)
        static_cast<const Song&>(*entry).prepareSortKeys(articles);
    entries() = std::move(built);
}

void SongSelectionViewController::refreshLabels()
{
    if (_instrumentLabel)
    {
        _instrumentLabel->setText(upperCased(instrumentName(_instrument)));
        Kit::Rect f = _instrumentLabel->frame();
        // Fitted to the text just set, with 10 units to spare, so it has to follow setText.
        f.size.width = textWidth(*_instrumentLabel) + 10;
        _instrumentLabel->setFrame(f);
    }
    if (_difficultyLabel)
    {
        // This label grows to the left, so that its right edge stays against the separator. With
        // the separator at x = 160 and a text 60 wide, the width is 70 and the label starts at 90.
        _difficultyLabel->setText(upperCased(difficultyName(_difficulty)));
        Kit::Rect f = _difficultyLabel->frame();
        f.size.width = textWidth(*_difficultyLabel) + 10;
        if (_separatorLabel)
            f.origin.x = _separatorLabel->frame().origin.x - f.size.width;
        _difficultyLabel->setFrame(f);
    }
    if (_songCountLabel)
        _songCountLabel->setText(std::to_string(_songCount));
}

// The shared end of the four tab handlers: 0 sorts by title, 1 by artist, 2 by star rank, and any
// other value by intensity. Artist ties are passed a comparison that goes on to the title.
void SongSelectionViewController::sortTab(int32_t tab)
{
    if (_playButtonSounds)
        playMenu().playSelectSound();
    showSidebar = false;
    auto song = [](const Shell::TableEntry& e) -> const Song& { return static_cast<const Song&>(e); };
    using Compare = int (Song::*)(const Song&) const;
    // Turns a three-way comparison into the "goes before" test a sort wants. Only a negative
    // result is true, so two equal songs give false both ways round, as a strict ordering
    // requires.
    auto before = [song](Compare compare) {
        return [song, compare](const Shell::TableEntry& a, const Shell::TableEntry& b) {
            return (song(a).*compare)(song(b)) < 0;
        };
    };
    switch (tab)
    {
    case 0:
        sortByKey([song](const Shell::TableEntry& e) { return song(e).songTitleToCompare(); },
                  before(&Song::compareByTitle), before(&Song::compareByTitle), true);
        break;
    case 1:
        sortByKey([song](const Shell::TableEntry& e) { return song(e).songArtistToCompare(); },
                  before(&Song::compareByArtist), before(&Song::compareByArtistThenTitle), true);
        break;
    case 2:
        sortByKey([song](const Shell::TableEntry& e) { return song(e).highStarRankAsString(); },
                  before(&Song::compareByStarRank), before(&Song::compareByTitle), false);
        break;
    default:
        sortByKey([song](const Shell::TableEntry& e) { return song(e).intensityAsString(); },
                  before(&Song::compareByIntensity), before(&Song::compareByTitle), false);
        break;
    }
    // cellForRow finds its song through the sorted order, so the rows on screen show the old order
    // until the table is reloaded.
    if (tableView())
        tableView()->reloadData();
}

// The base's tab handling (highlight, the tab remembered) and then the sort.
void SongSelectionViewController::VQTabBarButton1Click()
{
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}
void SongSelectionViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}
void SongSelectionViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}
void SongSelectionViewController::VQTabBarButton4Click()
{
    VQTableViewController::VQTabBarButton4Click();
    sortTab(3);
}

std::shared_ptr<Kit::TableViewCell> SongSelectionViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Null when there is no cell to reuse or when it is of another class; either way a new one is
    // made.
    auto cell = std::dynamic_pointer_cast<SongSelectionCell>(table.dequeueReusableCell("Cell"));
    if (!cell)
        cell = std::make_shared<SongSelectionCell>("Cell");
    // A path that stands for no entry gives a null song. It is still passed on, because a reused
    // cell would otherwise go on showing its former song.
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    cell->setSong(std::dynamic_pointer_cast<const Song>(index ? getSortedEntryByGlobalIndex(*index) : nullptr));
    return cell;
}

// ---- choosing ----------------------------------------------------------------------------

void SongSelectionViewController::openSetUp()
{
    std::shared_ptr<Shell::VQViewController> made =
        PlayOnline::screenByClass("GameSettingViewController", "GameSetting", className());
    // Null both when no screen was made and when it is of another class. Nothing is pushed then,
    // though the song index already written stays in the settings.
    auto setUp = std::dynamic_pointer_cast<GameSettingViewController>(made);
    if (!setUp)
        return;
    // Handed over before the push, so the set-up has the same limits as this list by the time it
    // is shown.
    setUp->setRestrictions(_restrictions);
    pushViewController(setUp, true);
    enableBackButton(false);
}

void SongSelectionViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    if (_playButtonSounds)
        playMenu().playSelectSound();
    table.deselectRow(path, true);
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    auto song = std::dynamic_pointer_cast<const Song>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
    // Leaves before the settings are touched, so a row without a song keeps the earlier choice.
    if (!song)
        return;
    // The song number is the index addSong stored: "12" becomes 12. It is written before openSetUp
    // so that the set-up screen finds the new song.
    if (Game::ModeSettings* settings = songPlaySettings())
        settings->setSongIndex(std::atoi(song->songNumber().c_str()));
    openSetUp();
}

void SongSelectionViewController::chooseRandomSong()
{
    if (_playButtonSounds)
        playMenu().playSelectSound();
    const Entries& listed = entries();
    // An empty list must stop here, since the remainder below would divide by zero. The select
    // sound has played by then, so the button is heard even when it picks nothing.
    if (_isScrolling || listed.empty())
        return;
    // The draw is unsigned, so the remainder is always a valid position: a draw of 23 over 10
    // songs takes entry 3.
    const uint32_t pick = playMenu().random() % uint32_t(listed.size());
    auto song = std::dynamic_pointer_cast<const Song>(listed[pick]);
    if (Game::ModeSettings* settings = songPlaySettings(); settings && song)
        settings->setSongIndex(std::atoi(song->songNumber().c_str()));
    openSetUp();
}

void SongSelectionViewController::goBack()
{
    if (_playButtonSounds)
        playMenu().playBackSound();
    pop();
}

// ---- the store banner --------------------------------------------------------------------

void SongSelectionViewController::updateHeaderImage()
{
    PlayOnline& online = PlayOnline::current();
    // A store not yet populated is treated as one without banners. The vector is local and
    // outlives the loop, which lets chosen point into it until the function returns.
    const std::vector<SongListBanner> banners = online.storePopulated() ? online.songListBanners() : std::vector<SongListBanner>();
    const size_t forSale = size_t(std::count_if(banners.begin(), banners.end(), [&online](const SongListBanner& b) {
        return online.hasContentPacksForSale(b.artist);
    }));
    // Guarantees that the loop below ends, as at least one banner will pass its test. A banner set
    // on an earlier visit stays in place.
    if (forSale == 0)
        return;
    int32_t& index = bannerIndex();
    const SongListBanner* chosen = nullptr;
    while (!chosen)
    {
        // The index is kept between visits while the set of banners may shrink, so it can point
        // past the end.
        if (index < 0 || size_t(index) >= banners.size())
            index = 0;
        const SongListBanner& looked = banners[size_t(index)];
        // Moves on before the banner is tested, so the next visit starts after the one shown. With
        // three banners and the index at 2, banner 2 is looked at and the index wraps to 0.
        index = size_t(index) + 1 >= banners.size() ? 0 : index + 1;
        if (online.hasContentPacksForSale(looked.artist))
            chosen = &looked;
    }
    auto button = std::make_shared<Shell::DownloadableImageButton>(Kit::Rect(0, 0, kBannerWidth, kBannerHeight));
    // Stands in until the publisher's file arrives, and stays when downloads are not open.
    button->setBackgroundImage(Shell::imageNamed("Songlist_Banner_Default.png"), Kit::kStateNormal);
    button->setExclusiveTouch(true);
    // Kept for bannerClicked, which runs long after the local list of banners is gone.
    _bannerArtist = chosen->artist;
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The controller holds this button, so the handler must not hold the controller strongly in
    // return.
    button->addTarget(Kit::kTouchUpInside, [weak](Kit::Control&, Kit::ControlEvent) {
        if (auto s = std::static_pointer_cast<SongSelectionViewController>(weak.lock()))
            s->bannerClicked();
    });
    _banner = button;
    if (tableView())
        tableView()->setTableHeaderView(button);
    Shell::DownloadableDataManager& downloads = Shell::DownloadableDataManager::instance();
    if (downloads.isOpen())
    {
        auto callback = std::make_shared<Shell::DownloadableImageCallback>();
        callback->setTarget(button);
        downloads.requestPublisherFileByCategory(kBannerCategory, chosen->fileName, callback);
    }
}

void SongSelectionViewController::bannerClicked()
{
    playMenu().playSelectSound();
    PlayOnline& online = PlayOnline::current();
    const int32_t phase = online.connectionPhase();
    const bool connected = online.connected(), populated = online.storePopulated();
    // The pop-up's action may run after this screen has gone, so it captures a weak pointer and
    // not the this used to make it.
    auto popUp = [this](const char* key) {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        playMenu().showOkPopUp(Shell::localizedString(key), [weak] {
            if (auto s = std::static_pointer_cast<SongSelectionViewController>(weak.lock()))
                s->closeStorePopUp();
        });
    };
    // Still loading means one of three things: the connection is being made, it is up without a
    // catalogue, or the catalogue is there without the list of purchases. This is asked first, so
    // a store still loading is not reported as closed or outdated.
    if (phase == PlayOnline::kPhaseAuthenticating || phase == PlayOnline::kPhaseConnectingLobby ||
        (connected && !populated) || (connected && populated && !online.purchasesPopulated()))
        return popUp("StoreLoadingPrompt");
    if (online.storeClosed())
        return popUp("StoreClosedPrompt");
    if (populated && online.storeVersionTooOld())
        return popUp("StoreOldVersionPrompt");
    // Until the artist's own picture has arrived, a tap does no more than play its sound.
    if (!_banner || !_banner->imageHasDownloaded())
        return;
    std::shared_ptr<Shell::VQViewController> details = online.makeFeaturedArtistDetails(className());
    if (!details)
        return;
    pushViewControllerWithDelay(details, true);
    // The screen comes back as a general controller, so its artist setter is found by a cast at
    // run time; one without it is pushed with no artist. The stored pointer has lost its type, and
    // the cast back is valid only for a HostedArtist.
    if (auto* artist = dynamic_cast<HostedArtistSettings*>(details.get()))
        artist->setHostedArtist(static_cast<const Game::Data::HostedArtist*>(_bannerArtist));
    enableBackButton(false);
}

void SongSelectionViewController::closeStorePopUp()
{
    playMenu().playSelectSound();
    playMenu().closePopUp();
}

// ---- the row -----------------------------------------------------------------------------

SongSelectionCell::SongSelectionCell(std::string reuseIdentifier) : HyperTableViewCell(std::move(reuseIdentifier)) {}

const Kit::Font& SongSelectionCell::titleFont()
{
    static const Kit::Font font{"system-bold", 17};
    return font;
}

const Kit::Font& SongSelectionCell::artistFont()
{
    static const Kit::Font font{"system", 14};
    return font;
}

// The row is drawn from the song at draw time, so a change needs a redraw. Null is allowed and
// leaves the bare background.
void SongSelectionCell::setSong(const std::shared_ptr<const Song>& song)
{
    _song = song;
    setNeedsDisplay();
}

Kit::View::ShownValues SongSelectionCell::shownValues() const
{
    const std::shared_ptr<const Song> song = _song.lock();
    if (!song)
        return {};
    // Golden starts above rank 5, the same test drawContentView uses: 5 is false, 6 is true.
    // Change both together.
    return {{"title", song->songTitle()},
            {"artist", song->songArtist()},
            {"starRank", int64_t(song->highStarRank())},
            {"golden", song->highStarRank() > 5}};
}

void SongSelectionCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    // Drawn before the song is looked up, so a row whose song has gone still has its background.
    context.drawImage(Shell::imageNamed(isHighlighted() ? "SonglistCell_BG_ON.png" : "SonglistCell_BG.png"), rect);
    const std::shared_ptr<const Song> song = _song.lock();
    if (!song)
        return;
    // The height is measured from the text itself; the given width only decides where the single
    // line is cut.
    auto line = [&context](const std::string& text, const Kit::Font& font, const Kit::Colour& colour, float x, float y,
                           float width) {
        const Kit::TextStyle style{font, colour, Kit::TextAlignment::Left, Kit::LineBreakMode::TruncateTail, 1};
        const float height = Kit::TextRenderer::current().measure(text, style, 0).height;
        context.drawText(text, Kit::Rect(x, y, width, height), style);
    };
    line(song->songTitle(), titleFont(), Kit::Colour::white(), 32, 6, 256);
    // Ends at 32 + 150 = 182, short of the stars, which begin at 185 or 190. The title sits higher
    // and may run on to 288.
    line(song->songArtist(), artistFont(), Kit::Colour::rgb(0.6f, 0.6f, 0.6f), 32, 30, 150);
    const std::shared_ptr<const Kit::KitImage> empty = Shell::imageNamed("Star_Empty.png");
    // Perfect stars are spaced by the width of the empty star plus 2. With one 20 wide the step is
    // 22, and the five start at 185, 207, 229, 251 and 273.
    const float step = (empty ? empty->size().width : 0) + 2;
    if (song->highStarRank() > 5)
    {
        const std::shared_ptr<const Kit::KitImage> perfect = Shell::imageNamed("Star_Fill_Perfect_Small.png");
        for (int i = 0; perfect && i < 5; ++i)
            context.drawImage(perfect, Kit::Point{185 + i * step, 24});
        return;
    }
    const std::shared_ptr<const Kit::KitImage> fill = Shell::imageNamed("Star_Fill.png");
    // Five places are always gone through: rank 3 fills places 0 to 2 and leaves 3 and 4 empty.
    // Each offset uses the width of the star being drawn, so the spacing is even only while both
    // images are equally wide.
    for (int i = 0; i < 5; ++i)
    {
        const std::shared_ptr<const Kit::KitImage>& star = i < song->highStarRank() ? fill : empty;
        if (star)
            context.drawImage(star, Kit::Point{190 + i * (star->size().width + 2), 29});
    }
}

} // namespace Vyx::Play
