// The avatar's files, whatever their bytes: the input is every avatar data file at once (piece
// types, pieces, configurations, shot settings, pickers) and a texture file. The system loads
// them, dresses the player in either gender, takes colours of every piece at palette indices in
// and past the lists, wears and takes off every piece, scales the girth, and composites the
// input's images onto each other (index, destination, blend), without crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/kqImage2.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/AvatarData.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AvatarCompositing.h"
#include "game/presentation/AvatarSystem.h"

using namespace Vyx::Game;

namespace {

void dressAndColour(AvatarSystem& s)
{
    Data::Avatar* player = s.getPlayerAvatar();
    if (!player)
        return;
    for (int32_t gender : {1, 0, 7, 1})
        ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(AvatarSystem::kMessageType, AvatarSystem::kSetGender, gender));
    const std::vector<Data::AvatarPiece*> pieces = s.getPieces();
    for (Data::AvatarPiece* piece : pieces)
    {
        for (uint32_t index : {0u, 1u, 99u})
            for (int32_t layer : {0, 1, 2})
                s.setPieceColor(layer, index, piece, layer == 1, true);
        s.equipPiece(player, piece);
    }
    s.setEyeColor(0, true);
    s.setSkinColor(40, false);
    ObjectMessenger::getInstance().drainPosted();
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(AvatarSystem::kMessageType, AvatarSystem::kSetGirth, 50));
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(AvatarSystem::kMessageType, AvatarSystem::kActiveInstrument, 1));
    for (Data::AvatarPiece* piece : pieces)
        s.unequipPiece(player, piece);
    s.equipMissingDefaultPieces(player);
    s.countAvailableInstrumentsAllKinds();
}

void compositeTheImages(const std::string& path)
{
    Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
    if (!d)
        return;
    std::vector<Vyx::Gfx::kqImage2*> images;
    for (Vyx::Core::kqObject* o : *d)
        if (o && o->isOfType(Vyx::Gfx::kqImage2::getClassMetaSafe()))
            images.push_back(static_cast<Vyx::Gfx::kqImage2*>(o));
    Vyx::Math::kqVec4f palette[32];
    for (int32_t k = 0; k < 32; ++k)
        palette[k] = Vyx::Math::kqVec4f{float(k) / 31.0f, 0.25f, 0.75f, 1.0f};
    for (size_t i = 0; i < images.size(); ++i)
    {
        Vyx::Gfx::kqImage2* index = i + 1 < images.size() ? images[i + 1] : nullptr;
        Vyx::Gfx::kqImage2* blend = i + 2 < images.size() ? images[i + 2] : nullptr;
        compositeImage(index, images[i], palette, 32, nullptr);
        compositeImage(index, images[i], palette, 32, blend);
        compositeImage(nullptr, images[i], palette, 32, blend);
    }
    d->release();
    FileSystem::getInstance().unloadFile(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = [] {
        std::filesystem::path folder = startFuzzAppFolder("fuzz_avatar_data");
        std::filesystem::create_directories(folder / "Data/Textures");
        AnimatedModel::startUp();
        Vyx::Anim::kqAnimPools::createPools();
        ObjectMessenger::getInstance().initialise();
        return folder;
    }();
    for (const char* path : {"Kqx/AvatarPieceTypes.kqx", "Kqx/AvatarPieces.kqx", "Kqx/AvatarConfig.kqx",
                             "Kqx/AvatarShotSettings.kqx", "Kqx/PickerPaletteList.kqx", "Textures/Input.kqx"})
        putFuzzInput(app, path, data, size);
    dressAndColour(*AvatarSystem::getInstance());
    AvatarSystem::destroyInstance();
    ObjectMessenger::getInstance().drainPosted();
    compositeTheImages("Textures/Input.kqx");
    return 0;
}
