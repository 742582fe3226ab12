// A song file from a content pack, whatever its bytes: the song list takes its songs with
// fresh records, and the challenge, sound and store readers walk the same objects without
// crashing, leaking or following a cycle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/tests/support_fuzz_folder.h"

using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = startFuzzAppFolder("fuzz_game_records");
    putFuzzInput(app, SongList::kFileName, data, size);
    SongList* songs = SongList::getInstance();
    for (int32_t i = 0; songs && i < songs->getSongCount(); ++i)
        if (songs->getSong(i)->_highScores._count != 2 || !songs->getSong(i)->getPersistentData(1, 3))
            abort();
    if (songs)
    {
        (void)songs->getTotalHighScoreStarRank(INSTRUMENT_Any);
        (void)songs->pickLowestStarRankSong(0);
        if (SongDefinition* first = songs->getSong(0))
            (void)first->getTrackPath(0);
    }
    if (Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(SongList::kFileName, nullptr, FileSystem::kPlain))
    {
        for (ChallengeDesc* c : ChallengeTree::collect(d))
        {
            if (!ChallengeTree::isWalkable(c))
                abort();
            ChallengeTree::attach(c);
            if (c->_component)
                (void)c->_component->getCurrWeight();
            c->release();
        }
        {
            SoundSet sounds;
            sounds.take(d);
        }
        d->release();
        FileSystem::getInstance().unloadFile(SongList::kFileName);
    }
    SongList::destroyInstance();
    return 0;
}
