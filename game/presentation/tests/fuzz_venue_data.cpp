// The stage's files, whatever their bytes: the input is the venue catalogue, the camera
// catalogue, a piece's model and text list, the venue's animation, camera and lighting files
// at once. Every venue the catalogue gives, and one naming the input as each of its files,
// builds its pieces, plays its events, runs its camera set and lighting and goes, without
// crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/data/VenueData.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/ModelEntity.h"
#include "game/presentation/VenueManager.h"
#include "game/presentation/VenuePieceEntity.h"

using namespace Vyx::Game;

namespace {

void playVenue(const Data::Venue* venue, const Vyx::Core::kqObjectDirectory* names)
{
    {
        VenuePieceEntity pieces(venue, names);
        for (int frame = 0; frame < 3; ++frame)
        {
            pieces.update();
            pieces.receive({VenuePieceEntity::kVenueEvent, 0, const_cast<char*>("Intro")});
            pieces.receive({VenuePieceEntity::kScore, VenuePieceEntity::kStarRatingChanged, nullptr});
            pieces.playEvent("Idle");
            pieces.draw();
        }
    }
    {
        CameraSetEntity set(venue, nullptr);
        set.step(0.016f);
        set.seek(0.5f);
        set.step(0.5f);
        set.setCamera(set.datum(), 1, false);
    }
    {
        LightingManager lighting;
        lighting.loadLighting(venue);
        lighting.unloadLighting();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = [] {
        std::filesystem::path folder = startFuzzAppFolder("fuzz_venue_data");
        std::filesystem::create_directories(folder / "Data/Venues");
        AnimatedModel::startUp();
        Vyx::Anim::kqAnimPools::createPools();
        return folder;
    }();
    for (const char* path : {"Kqx/Venues.kqx", "Kqx/CameraData.kqx", "Venues/piece.kqx", "Venues/piece.txt",
                             "Venues/anims.kqx", "Venues/cams.kqx", "Venues/lights.kqx"})
        putFuzzInput(app, path, data, size);
    {
        GameVenueManager* venues = GameVenueManager::getInstance();
        for (int32_t i = -1; i <= venues->getVenueCount(); ++i)
            if (const Data::Venue* venue = venues->getVenue(i))
                playVenue(venue, venues->getDirectory());

        Data::Venue* venue = Data::Venue::instantiateFromPool(nullptr);
        Data::VenuePieceList* list = Data::VenuePieceList::instantiateFromPool(nullptr);
        Data::VenuePiece* piece = Data::VenuePiece::instantiateFromPool(nullptr);
        if (venue && list && piece)
        {
            piece->_filename = "Venues/piece.kqx";
            piece->_transform.makeIdentity();
            list->append(piece);
            venue->_venuePieceList = list;
            list = nullptr; // the venue holds it
            venue->_animationFilename = "Venues/anims.kqx";
            venue->_cameraFilename = "Venues/cams.kqx";
            venue->_lightFilename = "Venues/lights.kqx";
            playVenue(venue, nullptr);
        }
        if (piece)
            piece->release();
        if (list)
            list->release();
        if (venue)
            venue->release();

        // The piece as a model entity: its text list ("piece.txt") names what it plays.
        AnimatedModel::ModelInfo info;
        info.modelPath = "Venues/piece.kqx";
        {
            ModelEntity entity(0, 0, 0, info, 2);
            for (const AnimatedModel::ListNode* n = entity.model() ? entity.model()->getAnimationList() : nullptr; n;
                 n = n->next)
                entity.model()->play(n->name, 0, false, 1, -1, 0);
            entity.update();
            entity.draw();
        }
        GameVenueManager::destroyInstance();
        CameraManager::destroyInstance();
    }
    return 0;
}
