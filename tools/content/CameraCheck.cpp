/*
 * Traces each shot key that the menu avatar's views and the photo booth's settings use to a camera
 * name, and checks that a loaded camera set holds that camera. Camera names are first pooled from
 * the sets the main-menu venue uses, then the catalogue is turned into a key-to-name map, and only
 * then are the keys followed. Files are obtained through the caller's need callback, and broken
 * links go to its problem callback, so nothing is returned.
 */
#include "tools/content/CameraCheck.h"

#include <cstring>
#include <map>
#include <set>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/AvatarData.h"
#include "game/data/DataSupport.h"
#include "game/data/VenueData.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/MenuAvatarEntity.h"

namespace Vyx::Game::Content {

namespace {

constexpr const char* kCatalogue = "Kqx/CameraData.kqx";
constexpr const char* kVenues = "Kqx/Venues.kqx";
constexpr const char* kShotSettings = "Kqx/AvatarShotSettings.kqx";

// A null c_str() becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// Collects borrowed pointers in directory order. A null directory gives an empty list, so callers
// can loop over a failed load without testing it first.
template <class T> std::vector<T*> objectsOf(Core::kqObjectDirectory* d)
{
    std::vector<T*> out;
    // The type test must come before the static_cast, which checks nothing itself.
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (Core::kqObject* o = d->getObject(i); o && o->isOfType(T::getClassMetaSafe()))
            out.push_back(static_cast<T*>(o));
    return out;
}

} // namespace

void checkMenuCameras(const NeedFile& need, const ReportProblem& problem)
{
    Core::kqObjectDirectory* venues = need("Data", kVenues, "the venue catalogue");
    Data::Venue* menu = nullptr;
    Data::VenueDefaults* defaults = nullptr;
    // There is no break, so the last venue with the matching name wins.
    for (Data::Venue* v : objectsOf<Data::Venue>(venues))
        if (text(v->_name) == CameraSetEntity::kMainMenuVenue)
            menu = v;
    for (Data::VenueDefaults* d : objectsOf<Data::VenueDefaults>(venues))
        defaults = d;
    if (!menu)
        return;
    // The set as the camera-set entity loads it for the main-menu venue.
    std::vector<std::pair<std::string, const char*>> files = {
        {text(menu->_cameraFilename), "the main menu's camera set"},
        {CameraSetEntity::kPhotoBoothCameras, "the photo-booth camera set"}};
    if (menu->_useDefaultCameras && defaults)
        files.push_back({text(defaults->_defaultCameraFilename), "the default camera set"});
    // One pool for all the sets: a shot passes if any of them has its camera. Empty file names are
    // skipped before need is called.
    std::set<std::string> cameras;
    for (const auto& [file, why] : files)
        if (!file.empty())
            for (Data::CameraInfo* c : objectsOf<Data::CameraInfo>(need(kVenues, file, why)))
                cameras.insert(text(c->_name));
    Core::kqObjectDirectory* catalogue = need("Data", kCatalogue, "the camera catalogue");
    // With no catalogue every key would be reported as missing, so stop here.
    if (!catalogue)
        return;
    std::map<std::string, std::string> shots; // key -> camera name; a later datum replaces
    for (Data::CameraDatum* d : objectsOf<Data::CameraDatum>(catalogue))
        shots[text(d->_key)] = text(d->_name);
    // Reports at most one problem per call: either the key is absent, or its camera is. With "A"
    // mapped to "CamA", following "A" is silent only if "CamA" is in the pool.
    auto follow = [&](const std::string& key, const std::string& who) {
        const auto found = shots.find(key);
        if (found == shots.end())
            problem(kCatalogue, "holds no shot '" + key + "' (" + who + ")");
        else if (!cameras.count(found->second))
            problem(kCatalogue, "the shot '" + key + "' (" + who + ") names the camera '" + found->second +
                                    "', which the main menu's camera set lacks");
    };
    for (int32_t view = 0; view < MenuAvatarEntity::kViewCount; ++view)
        follow(MenuAvatarEntity::cameraOfView(view), "the menu avatar's view " + std::to_string(view));
    // The photo booth's cameras by gender; the table itself is the avatar check's.
    Core::kqObjectDirectory* settings = need("Data", kShotSettings, "the photo booth's shot settings");
    // The null test on a gender's list precedes size(), so an absent list adds no keys. Two
    // entries for gender 1 are reported as cameras 0 and 1 of gender 1.
    for (Data::AvatarShotSetting* s : objectsOf<Data::AvatarShotSetting>(settings))
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t i = 0; s->_cameraList[g] && i < s->_cameraList[g]->size(); ++i)
                follow(text((*s->_cameraList[g])[i]),
                       "the photo booth's camera " + std::to_string(i) + " of gender " + std::to_string(g));
}

} // namespace Vyx::Game::Content
