/*
 * Follows the avatar data from its five tables outward and records what does not resolve as (file,
 * text) pairs, carrying on after a problem. The tables are loaded first and in order; the piece
 * table then leads to blend textures and part files, the configuration table to skeletons and
 * default animations, and the picker table to its palette count. Follow carries the caller's
 * callbacks and the problem list through these steps. The parts of one detail folder are unloaded
 * before the other folder's are read, because both folders use the same file names.
 */
#include "tools/content/AvatarCheck.h"

#include <set>

#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "game/data/AnimationData.h"
#include "game/data/AvatarData.h"
#include "game/data/ChartData.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game::Content {

// The positions matter as well as the order: checkAvatarData reads the pieces as entry 1, the
// configurations as 2 and the pickers as 3, and pairs each entry with the class at the same index
// of its holds array.
const char* const kAvatarTables[5] = {"Kqx/AvatarPieceTypes.kqx", "Kqx/AvatarPieces.kqx", "Kqx/AvatarConfig.kqx",
                                      "Kqx/PickerPaletteList.kqx", "Kqx/AvatarShotSettings.kqx"};

namespace {

using Problems = std::vector<std::pair<std::string, std::string>>;
// Eight characters long. The literal 8s in texture() and part() cut off exactly this ending, so
// they change together with it.
constexpr const char* kEnding = "_texture";

// Keeps references to the callbacks and the problem list, so it must not outlive the
// checkAvatarData call that builds it.
struct Follow
{
    const std::function<Core::kqObjectDirectory*(const std::string&)>& load;
    const std::function<bool(const std::string&)>& exists;
    Problems& problems;

    // A file the record `from` names: it must be there and hold an object of the class.
    Core::kqObjectDirectory* need(const std::string& from, const std::string& path, Core::kqMetaObject* meta,
                                  const char* what)
    {
        if (!exists(path))
        {
            problems.push_back({from, std::string(what) + " '" + path + "' is missing"});
            return nullptr;
        }
        // One that does not load is reported with every file of the folder that does not.
        Core::kqObjectDirectory* d = load(path);
        if (d && !Data::findFirstOfClass(d, meta))
            problems.push_back({path, std::string("holds no ") + meta->getName()});
        // Returned even when the class is absent, so a caller that wants the object must test its
        // own lookup as well as this pointer.
        return d;
    }

    // A colour texture "Textures/<name>.kqz" and, when there, its index image.
    void texture(const std::string& from, const std::string& name)
    {
        need(from, "Textures/" + name + ".kqz", Gfx::kqImage2::getClassMetaSafe(), "texture");
        // A name this short leaves no stem once the ending is cut, and for a shorter one size() -
        // 8 would wrap around.
        if (name.size() <= std::char_traits<char>::length(kEnding))
            return;
        // "Torso_texture" becomes "Torso_index_texture". The index image is optional, so its
        // existence is tested before need(), which would report it as missing.
        const std::string index = "Textures/" + name.substr(0, name.size() - 8) + "_index" + kEnding + ".kqz";
        if (exists(index))
            need(from, index, Gfx::kqImage2::getClassMetaSafe(), "index texture");
    }

    // A part file of one detail folder, and the textures its avatar materials name.
    void part(const std::string& from, const std::string& folder, const std::string& file)
    {
        const std::string path = folder + file + ".kqz";
        if (!exists(path))
        {
            problems.push_back({from, "part file '" + path + "' is missing"});
            return;
        }
        Core::kqObjectDirectory* d = load(path);
        // need() leaves a failed load to its caller; here it is recorded at once, and the file
        // never enters loadedParts.
        if (!d)
        {
            problems.push_back({path, "does not load"});
            return;
        }
        if (!Data::findFirstOfClass(d, Sg::kqSceneInfo::getClassMetaSafe()))
            problems.push_back({path, "holds no kqSceneInfo"});
        // A material without a diffuse name is passed over in silence, while an image info without
        // a path, further down, is a problem.
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (auto* m = Anim::kqAsA<Data::AvatarMaterial>(d->getObject(i)); m && named(m->_diffuseTexture))
            {
                const std::string name = m->_diffuseTexture.c_str();
                texture(path, name);
                // The piece's own blend layer, when there is one.
                if (name.size() > 8)
                {
                    // "Torso_texture" gives "Torso_blend_texture"; texture() then looks for
                    // "Torso_blend_index_texture" by the same rule.
                    const std::string blend = name.substr(0, name.size() - 8) + "_blend" + kEnding;
                    if (exists("Textures/" + blend + ".kqz"))
                        texture(path, blend);
                }
            }
        // The textures its image infos name (the images the parts draw).
        for (int32_t i = 0; i < d->getDependencyCount(); ++i)
            if (Core::kqObjectDirectory* dependency = d->getDependency(i))
                for (Core::kqObject* o : *dependency)
                    if (auto* image = Anim::kqAsA<ExternalImageInfo>(o))
                    {
                        if (named(image->_imagePath))
                            texture(path, image->_imagePath.c_str());
                        else
                            problems.push_back({path, "an image info names no texture"});
                    }
        // Added only after a successful load, so the caller's unload pass matches the loads made
        // here.
        loadedParts.push_back(path);
    }
    static bool named(const Core::kqStringRef& s) { return s.c_str() && *s.c_str(); }

    std::vector<std::string> loadedParts;
};

bool named(const Core::kqStringRef& s) { return Follow::named(s); }
std::string nameOf(const Core::kqNamedObject* o) { return o->getNameOrNull() ? o->getNameOrNull() : ""; }

} // namespace

void checkAvatarData(const std::function<Core::kqObjectDirectory*(const std::string&)>& load,
                     const std::function<bool(const std::string&)>& exists,
                     const std::function<void(const std::string&)>& unload, Problems& problems)
{
    Follow f{load, exists, problems, {}};
    // Entry i is the class that table i must hold, so this array keeps the order of kAvatarTables.
    Core::kqMetaObject* const holds[5] = {Data::AvatarPieceType::getClassMetaSafe(), Data::AvatarPiece::getClassMetaSafe(),
                                          Data::AvatarConfig::getClassMetaSafe(), Data::PickerPaletteList::getClassMetaSafe(),
                                          Data::AvatarShotSetting::getClassMetaSafe()};
    Core::kqObjectDirectory* tables[5] = {};
    for (int i = 0; i < 5; ++i)
        tables[i] = f.need("Data", kAvatarTables[i], holds[i], "the avatar table");

    // A table that did not load is null and ends the loop at once; the other tables are still
    // checked.
    for (int32_t i = 0; tables[1] && i < tables[1]->getObjectCount(); ++i)
    {
        auto* piece = Anim::kqAsA<Data::AvatarPiece>(tables[1]->getObject(i));
        if (!piece || !piece->_type)
            continue;
        const std::string from = kAvatarTables[1];
        if (piece->_type->_blendImageType)
        {
            // A blend piece loads no part: it paints its layer onto its base type's piece.
            if (named(piece->_blendTextureFile))
                f.texture(from, std::string(piece->_blendTextureFile.c_str()) + kEnding);
            else
                problems.push_back({from, std::string("a piece of the blend type '") + nameOf(piece->_type) +
                                              "' names no blend texture"});
            continue;
        }
    }
    // Each detail folder on its own: the other's files of the same names are let go first.
    for (const char* folder : kAvatarPartFolders)
    {
        // Many pieces share a part file, so each file is followed once per folder. The set starts
        // empty for the second folder, which must be checked in full.
        std::set<std::string> done;
        for (int32_t i = 0; tables[1] && i < tables[1]->getObjectCount(); ++i)
        {
            auto* piece = Anim::kqAsA<Data::AvatarPiece>(tables[1]->getObject(i));
            if (!piece || !piece->_type || piece->_type->_blendImageType)
                continue;
            for (const Core::kqStringRef* file : {&piece->_file, &piece->_altFile})
                if (named(*file) && done.insert(file->c_str()).second)
                    f.part(kAvatarTables[1], folder, file->c_str());
        }
        for (const std::string& path : f.loadedParts)
            unload(path);
        // Without this the second folder's pass would unload the first folder's paths again.
        f.loadedParts.clear();
    }

    for (int32_t i = 0; tables[2] && i < tables[2]->getObjectCount(); ++i)
    {
        auto* config = Anim::kqAsA<Data::AvatarConfig>(tables[2]->getObject(i));
        if (!config)
            continue;
        const std::string from = kAvatarTables[2];
        // Compared as an integer because the value comes from data and may match no enumerator.
        if (int32_t(config->_gender) != 0 && int32_t(config->_gender) != 1)
            problems.push_back({from, std::string("configuration '") + nameOf(config) + "' has gender " +
                                          std::to_string(int32_t(config->_gender)) + ", not 0 or 1"});
        if (!named(config->_skeletonFile))
            problems.push_back({from, std::string("configuration '") + nameOf(config) + "' names no skeleton"});
        else if (Core::kqObjectDirectory* d =
                     f.need(from, std::string("Skeletons/") + config->_skeletonFile.c_str() + ".kqz",
                            Anim::kqSkeleton2Info::getClassMetaSafe(), "skeleton file"))
        {
            auto* info = static_cast<Anim::kqSkeleton2Info*>(Data::findFirstOfClass(d, Anim::kqSkeleton2Info::getClassMetaSafe()));
            // Covers no list, an empty list and a null first entry. A null info is left out
            // because need() has already recorded the absent class.
            if (info && (!info->_skeletonList || info->_skeletonList->getCount() == 0 || !(*info->_skeletonList)[0]))
                problems.push_back({std::string("Skeletons/") + config->_skeletonFile.c_str() + ".kqz", "holds no skeleton"});
        }
        // The default animation is optional: no name is accepted, but a name that is given must
        // lead to a file.
        if (named(config->_defaultAnimationFile))
            f.need(from, std::string("Animations/") + config->_defaultAnimationFile.c_str() + ".kqz",
                   Data::AnimationInfo::getClassMetaSafe(), "default animation");
    }

    // Palettes 0 and 1 colour the layers, 2 the eyes and 4 the skin.
    if (auto* list = tables[3] ? static_cast<Data::PickerPaletteList*>(
                                     Data::findFirstOfClass(tables[3], Data::PickerPaletteList::getClassMetaSafe()))
                               : nullptr;
        list && list->getCount() < 5)
        problems.push_back({kAvatarTables[3], "holds " + std::to_string(list->getCount()) +
                                                  " palettes, not the 5 the pickers read (layers 0 and 1, eyes 2, skin 4)"});
}

} // namespace Vyx::Game::Content
