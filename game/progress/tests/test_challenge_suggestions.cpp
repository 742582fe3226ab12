// Suggestions: the kinds' tests, hidden challenges through their visible parents, the store's
// threshold and the tokens; and the sample suggestion file.
#include <gtest/gtest.h>

#include "engine/core/object/kqObjectVector.h"
#include "game/data/SystemData.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/ChallengeSuggestions.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/tests/support_challenges.h"
#include "game/progress/tests/support_sample_data.h"
#include "game/ui2d/Random.h"

using namespace ProgressTest;

namespace {

// Fixture that builds suggestion data in memory and runs a manager over it. The tracker, system
// data, generator and favourite instrument are shared by the calls within one test; the manager is
// created anew by each suggest().
struct Suggestions : Trees
{
    LocalizedString* text(const char* value)
    {
        auto* t = make<LocalizedString>();
        t->_value = value;
        return t;
    }
    // A null sentence leaves the text list empty, while an empty string gives a list holding one
    // empty text. The probability is this suggestion's weight within its list, and 1.0 suits a
    // list with a single entry.
    ChallengeSuggestion* suggestion(int32_t type, const char* sentence, float probability = 1.0f)
    {
        auto* s = make<ChallengeSuggestion>();
        s->_type = SuggestionType(type);
        s->_selectedProbability = probability;
        auto* texts = make<LocalizedStringList>();
        if (sentence)
            texts->append(text(sentence));
        texts->addRef();
        s->_suggestionText = texts;
        return s;
    }
    SongDefinition* song(const char* name)
    {
        auto* s = make<SongDefinition>();
        s->_songString = name;
        return s;
    }
    ChallengeComponentInstrument* on(int32_t instrument)
    {
        auto* c = leaf<ChallengeComponentInstrument>();
        c->_instrument = Instrument(instrument);
        return c;
    }
    ChallengeComponentSongCurrentlyPlaying* playing(SongDefinition* s)
    {
        auto* c = leaf<ChallengeComponentSongCurrentlyPlaying>();
        c->_song.setObject(s);
        return c;
    }
    // A suggestible challenge of the tree, named, attached.
    ChallengeDesc* named(const char* name, ChallengeComponentBase* top, const char* type = nullptr)
    {
        ChallengeDesc* c = challenge(top, type);
        c->_name.setObject(text(name));
        c->_canBeSuggested = true;
        ChallengeTree::attach(c);
        return c;
    }
    // Turns each inner vector into one suggestion list and keeps their order, since the manager
    // tries a later list when an earlier one yields nothing. Returns the finished sentence, or no
    // value when nothing fits; out receives the chosen challenge and may be null.
    std::optional<std::string> suggest(std::vector<std::vector<ChallengeSuggestion*>> lists, ChallengeDesc** out,
                                       StoreChallengeSuggestion* store = nullptr)
    {
        auto* all = make<ChallengeSuggestionListList>();
        for (auto& l : lists)
        {
            auto* list = make<ChallengeSuggestionList>();
            for (ChallengeSuggestion* s : l)
                list->append(s);
            all->append(list);
        }
        ChallengeSuggestionManager manager;
        manager.adopt(all, store);
        ChallengeSuggestionManager::Sources sources;
        sources.tracker = &tracker;
        // Read when the manager asks, so a test can change favorite between calls. The manager is
        // a local here, so the captured pointer does not outlive the fixture.
        sources.favoriteInstrument = [this] { return favorite; };
        sources.system = system;
        // Passed by address, so each draw moves the fixture's generator on and a repeated call
        // with the same lists can draw differently.
        sources.random = &random;
        sources.pieceTypeName = [](const UnlockableAsset*) { return "Hats"; };
        manager.setSources(sources);
        return manager.suggest(out);
    }
    void SetUp() override
    {
        Trees::SetUp();
        system = make<SystemData>();
        system->_nonFavoriteChallengeTypeMaxThreshold = 2;
        system->_instrumentNames[0].setObject(text("Guitar"));
        system->_instrumentNames[1].setObject(text("Bass"));
        system->_medalNames[0].setObject(text("Bronze"));
        system->_medalNames[1].setObject(text("Silver"));
        system->_medalNames[2].setObject(text("Gold"));
        random.setSeed(7);
    }
    void TearDown() override
    {
        // The tracker is a member and is destroyed after TearDown() has run, so it lets go of its
        // challenges here, before the base fixture's teardown.
        tracker.unloadChallenges();
        random.release();
        Trees::TearDown();
    }
    ChallengeTracker tracker;
    SystemData* system = nullptr;
    Vyx::Game::Random random{7};
    int32_t favorite = 0;
};

TEST_F(Suggestions, KindsPickOnlyFittingChallengesAndFillTheirTokens)
{
    SongDefinition* tune = song("Tune");
    ChallengeDesc* guitarSong = named("G Song", list<ChallengeComponentListAndAsync>({on(0), playing(tune)}), "Streak");
    ChallengeDesc* bassOnly = named("B Only", list<ChallengeComponentListAndAsync>({on(1)}), "Streak");
    ChallengeDesc* bothInstruments = named("Both", list<ChallengeComponentListOr>({on(0), on(1)}), "Points");
    ChallengeDesc* noInstrument = named("Plain", counter<ChallengeComponentPointCounter>(5));
    tracker.loadChallenges({guitarSong, bassOnly, bothInstruments, noInstrument});

    struct Case
    {
        int32_t kind;
        int32_t favorite;
        const char* text;
        ChallengeDesc* expected; // null: no suggestion
        const char* sentence;
    };
    // Second row traced: with Bass as favourite the guitar challenge counts as non-favourite, and
    // its tokens become G Song, "Tune" and Guitar. The quotation marks belong to the song token's
    // value, not to the sentence.
    const Case cases[] = {
        {SUGGESTION_NonFavoriteInstrument, 0, "Try CHALLENGENAME on INSTRUMENTNAME", nullptr, nullptr}, // has no song
        {SUGGESTION_NonFavoriteInstrument, 1, "CHALLENGENAME SONGNAME on INSTRUMENTNAME", guitarSong, "G Song \"Tune\" on Guitar"},
        {SUGGESTION_AnySongSpecificChallenge, 0, "SONGNAME: CHALLENGENAME", guitarSong, "\"Tune\": G Song"},
        {SUGGESTION_FavoriteInstrumentSongSpecific, 0, "CHALLENGENAME SONGNAME INSTRUMENTNAME", guitarSong, "G Song \"Tune\" Guitar"},
        {SUGGESTION_FavoriteInstrumentUncommonType, 1, "x", nullptr, nullptr}, // the bass ones have no song
        {SUGGESTION_FavoriteInstrumentUncommonType, 0, "SONGNAME SONGNAME", guitarSong, "\"Tune\" \"Tune\""},
        {SUGGESTION_MedalUp, 0, "x", nullptr, nullptr}, // no tiers
        {SUGGESTION_NoChallenges, 0, "x", nullptr, nullptr},
        {SUGGESTION_GoToStore, 0, "x", nullptr, nullptr},
        {SUGGESTION_AssetReward, 0, "x", nullptr, nullptr}, // no rewards
        {SUGGESTION_AnyChallenge, 0, "CHALLENGENAME", nullptr, nullptr}, // "Both" has two instrument conditions
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        favorite = c.favorite;
        // A non-null marker that the test just compares: a null expectation then shows that
        // suggest() wrote null itself, rather than leaving the caller's pointer alone.
        ChallengeDesc* out = reinterpret_cast<ChallengeDesc*>(1);
        std::optional<std::string> s = suggest({{suggestion(c.kind, c.text)}}, &out);
        if (c.kind == SUGGESTION_AnyChallenge)
        {
            // Whatever was drawn first decides: with two conditions it fails, else it names one.
            if (s)
            {
                EXPECT_NE(out, bothInstruments);
            }
            continue;
        }
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(s.has_value(), c.sentence != nullptr);
        if (s && c.sentence)
        {
            EXPECT_EQ(*s, c.sentence);
        }
    }
}

TEST_F(Suggestions, HiddenChallengesThroughTheirVisibleParents)
{
    // A hidden dependency of a visible challenge, and a hidden tier that is not the next one.
    ChallengeDesc* hiddenChild = named("Hidden", list<ChallengeComponentListAndAsync>({on(0)}));
    // Hidden but suggestible: the guitar condition lives here, while the parent just needs this
    // challenge. The suggestion has to climb from the child that matches to the parent that can be
    // shown.
    hiddenChild->_isHidden = true;
    ChallengeDesc* parent = named("Parent", needs(hiddenChild));
    parent->_canBeSuggested = false; // reached only through its hidden child
    hiddenChild->_parentChallenge = parent;

    ChallengeDesc* tier1 = named("Tier 1", list<ChallengeComponentListAndAsync>({on(1)}));
    ChallengeDesc* tier2 = named("Tier 2", list<ChallengeComponentListAndAsync>({on(1)}));
    tier1->_isHidden = tier2->_isHidden = true;
    // Tier 1 is incomplete, so it is the next tier, yet it may not be suggested. Tier 2 may be
    // suggested but is not next. Between them the bass side offers no candidate.
    ChallengeDesc* tiered = named("Tiered", list<ChallengeComponentListAndSyncTiered>({needs(tier1), needs(tier2)}));
    tiered->_isTieredChallenge = true;
    tier1->_parentChallenge = tier2->_parentChallenge = tiered;
    tier2->_canBeSuggested = true;
    tier1->_canBeSuggested = false; // only the second (not next) tier may be suggested
    tiered->_canBeSuggested = false;
    tracker.loadChallenges({hiddenChild, parent, tier1, tier2, tiered});

    struct Case
    {
        int32_t favorite;
        ChallengeDesc* expected;
    };
    for (const Case& c : {Case{0, parent}, Case{1, nullptr}})
    {
        favorite = c.favorite;
        // The generator keeps running from round to round, so the rounds can try different draws;
        // the answer must not depend on which challenge is drawn first.
        for (int32_t round = 0; round < 8; ++round)
        {
            ChallengeDesc* out = nullptr;
            std::optional<std::string> s = suggest({{suggestion(SUGGESTION_FavoriteInstrument, "CHALLENGENAME")}}, &out);
            EXPECT_EQ(out, c.expected);
            if (c.expected)
            {
                EXPECT_EQ(s.value_or(""), "Parent");
            }
        }
    }
    // The parent links are not the tree's references.
    hiddenChild->_parentChallenge = tier1->_parentChallenge = tier2->_parentChallenge = nullptr;
}

TEST_F(Suggestions, NothingLeftTriesTheNextListAndTheStoreNeedsItsThreshold)
{
    ChallengeDesc* done = named("Done", on(0));
    ChallengeDesc* open = named("Open", on(0));
    tracker.loadChallenges({done, open});
    // Set straight on the component after loading, without an event or announcement. The completed
    // share that the store compares therefore has to follow the flags as they stand: 1 of 2 gives
    // 0.5.
    done->_component->_completed = true;

    auto* store = make<StoreChallengeSuggestion>();
    store->_challengeSuggestion = suggestion(SUGGESTION_GoToStore, "Visit the store");
    store->_challengeSuggestion->addRef();

    struct Case
    {
        float threshold;
        bool openComplete;
        const char* expected; // null: no suggestion
    };
    // Completed share against threshold: 0.5 is below 0.75, 0.5 meets 0.5, and 1.0 exceeds 0.75.
    // The share ends at 1.0, so 1.5 cannot be reached and the last row shows the lists alone.
    const Case cases[] = {
        {0.75f, false, "Open"},            // 1 of 2 done: below the threshold
        {0.5f, false, "Visit the store"},  // at the threshold
        {0.75f, true, "Visit the store"},  // 2 of 2
        {1.5f, true, nullptr},             // no store, and every list finds nothing left
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.threshold);
        store->_challengeCompletionThreshold = c.threshold;
        open->_component->_completed = c.openComplete;
        ChallengeDesc* out = nullptr;
        // The medal list comes first and finds nothing, as neither challenge has tiers, so "Open"
        // proves the move to the second list. At its threshold the store wins even over a list
        // that could still answer.
        std::optional<std::string> s = suggest(
            {{suggestion(SUGGESTION_MedalUp, "medal")}, {suggestion(SUGGESTION_FavoriteInstrument, "CHALLENGENAME")}}, &out, store);
        EXPECT_EQ(s.value_or("none"), c.expected ? c.expected : "none");
        // The store sentence comes without a challenge, so out is null for it just as when nothing
        // is suggested.
        EXPECT_EQ(out, c.expected && std::string(c.expected) == "Open" ? open : nullptr);
    }
}

TEST_F(Suggestions, ProbabilitiesChooseWithinAListAndShortListsFormatNothing)
{
    ChallengeDesc* open = named("Open", list<ChallengeComponentListAndAsync>({on(0)}));
    tracker.loadChallenges({open});
    // Probabilities summing to 0 never match; the second list answers.
    std::optional<std::string> s =
        suggest({{suggestion(SUGGESTION_FavoriteInstrument, "first", 0.0f)}, {suggestion(SUGGESTION_FavoriteInstrument, "second")}},
                nullptr);
    EXPECT_EQ(s.value_or(""), "second");
    // An empty text is no suggestion.
    EXPECT_FALSE(suggest({{suggestion(SUGGESTION_FavoriteInstrument, "")}}, nullptr));
    EXPECT_FALSE(suggest({{suggestion(SUGGESTION_FavoriteInstrument, nullptr)}}, nullptr));
}

TEST_F(Suggestions, LongTextsAreCutAtACharacterBoundary)
{
    std::string name;
    // Gives 200 bytes, well past both limits. 127 is odd and would end inside a two-byte
    // character, so 63 whole characters, 126 bytes, remain. For the song, the opening quotation
    // mark takes 1 byte and 31 characters take 62, which makes 63.
    for (int32_t i = 0; i < 100; ++i)
        name += "\xC3\xA9"; // two bytes each
    SongDefinition* tune = song(name.c_str());
    ChallengeDesc* c = named(name.c_str(), list<ChallengeComponentListAndAsync>({on(0), playing(tune)}));
    tracker.loadChallenges({c});
    struct Case
    {
        const char* text;
        size_t size;
    };
    // 127 bytes would split a character: 126. The song name is cut to 63 bytes with its quote.
    for (const Case& k : {Case{"CHALLENGENAME", 126}, Case{"SONGNAME", 63}})
    {
        std::optional<std::string> s = suggest({{suggestion(SUGGESTION_FavoriteInstrumentSongSpecific, k.text)}}, nullptr);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->size(), k.size) << k.text;
    }
}

TEST(SuggestionTokens, EveryOccurrenceReplaced)
{
    struct Case
    {
        const char* text;
        const char* value;
        const char* expected;
    };
    // In the second row the value equals the token: two tokens go in and two come out. A scan that
    // went back over the text it had just inserted would find the token again and not end.
    const Case cases[] = {
        {"A SONGNAME B SONGNAME", "x", "A x B x"},
        {"SONGNAMESONGNAME", "SONGNAME", "SONGNAMESONGNAME"}, // a value holding the token is not re-expanded
        {"none", "x", "none"},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceToken(c.text, "SONGNAME", c.value), c.expected);
}

struct SampleSuggestions : SampleDataFixture
{
    static constexpr const char* kTexts = "Localized/en.lproj/Localizable.kqx";
};

// Runs the manager on sample data instead of lists built by hand. The texts are loaded first, then
// the challenge file, which must leave a manager with lists and a store suggestion; the tracker
// and generator are connected last.
TEST_F(SampleSuggestions, TheSampleFileLoadsItsListsAndStoreSuggestion)
{
    // The texts the suggestions and the challenges' names come from.
    Vyx::Core::kqObjectDirectory* texts =
        Vyx::Game::FileSystem::getInstance().loadFile(kTexts, nullptr, Vyx::Game::FileSystem::kPlain);
    ASSERT_NE(texts, nullptr);
    PlayerProgress progress;
    ASSERT_GT(progress.loadChallengeFile(), 0);
    ChallengeSuggestionManager* manager = ChallengeSuggestionManager::getInstance();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->lists(), nullptr);
    EXPECT_EQ(manager->lists()->size(), 2);
    ASSERT_NE(manager->store(), nullptr);
    EXPECT_FLOAT_EQ(manager->store()->_challengeCompletionThreshold, 0.75f);
    manager->sources().tracker = &progress.tracker();
    Vyx::Game::Random random(3);
    // The manager keeps the address of this local and of the tracker inside progress, so it must
    // be destroyed before either goes out of scope.
    manager->sources().random = &random;
    // A few sample challenges may be suggested: some draws name one, never a complete one
    // or one that may not be suggested, and always with its text.
    int32_t named = 0;
    for (int32_t i = 0; i < 40; ++i)
    {
        // Set again in each round, so suggest() has to write out every time, with null when the
        // sentence names no challenge. A marker left in place would be taken for a challenge
        // below.
        ChallengeDesc* out = reinterpret_cast<ChallengeDesc*>(1);
        std::optional<std::string> s = manager->suggest(&out);
        if (s)
        {
            EXPECT_LE(s->size(), ChallengeSuggestionManager::kMaxTextLength);
        }
        if (out)
        {
            ++named;
            EXPECT_TRUE(out->_canBeSuggested);
            EXPECT_FALSE(Query::isComplete(out));
            EXPECT_TRUE(s && !s->empty());
        }
    }
    // Without this the loop would pass even if no challenge were drawn, as the checks on the
    // challenge run just for a non-null out.
    EXPECT_GT(named, 0);
    ChallengeSuggestionManager::destroyInstance();
    EXPECT_EQ(ChallengeSuggestionManager::getInstanceIfCreated(), nullptr);
    progress.unloadChallengeFile();
    texts->release();
    Vyx::Game::FileSystem::getInstance().unloadFile(kTexts);
}

} // namespace
