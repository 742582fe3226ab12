#pragma once
// The sample stage as a window screenshot shows it: the song's camera at a captured frame
// worked out from the data folder (the song's camera cues, the shots' catalogue) and the
// stage's layout (the cameras' poses and dollies), not by the game's camera code, and a
// point of the stage projected through it onto the picture.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window_tests/support_window_shot.h"
#include "game/data/ChartData.h"
#include "game/data/SongList.h"
#include "game/data/VenueData.h"
#include "tools/content/StageLayout.h"

namespace Vyx::Game::WindowTest
{

namespace Stage = Vyx::Game::Content::Stage;

constexpr int kPanelTolerance = 8; // per channel: the scene target keeps r5g6b5
constexpr double kFrameSeconds = 1.0 / 60.0; // virtual time
// The animation clock's step: GameTime's frame time in whole milliseconds, truncated.
constexpr double kAnimationStepMs = 16.0;
constexpr double kAspect = 2.0 / 3.0; // the window's width over its height
constexpr int kWidth = 320, kHeight = 480;

struct Vec
{
    double x = 0, y = 0, z = 0;
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    Vec unit() const
    {
        const double l = std::sqrt(dot(*this));
        return l > 0 ? *this * (1.0 / l) : *this;
    }
};

inline Vec vecOf(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// One shot of the catalogue: the camera of the set it views and how the view follows it.
struct Shot
{
    std::string camera;
    bool smoothPosition = false;
    double positionSpeed = 0;
};

// What the data folder says of the song's cameras: its cues in order and the catalogue's
// shots by key, with the intro's.
struct SongCameras
{
    std::vector<std::pair<int32_t, std::string>> cues;
    std::map<std::string, Shot> shots;
    std::string introKey;
    std::string problem; // "" when read
};

inline SongCameras readSongCameras()
{
    SongCameras c;
    Data::SongList* songs = Data::SongList::getInstance();
    if (!songs || songs->getSongCount() < 1)
        return c.problem = "no song list", c;
    const std::string cueFile = Data::ChartFiles::camera(songs->getSong(0)->_levelFileNoExtension.c_str(), "_3GS");
    FileSystem& files = FileSystem::getInstance();
    if (Core::kqObjectDirectory* d = files.loadFile(cueFile, nullptr, FileSystem::kPlain))
    {
        if (const Data::CameraEventList* list = Data::findFirst<Data::CameraEventList>(d))
            for (int32_t i = 0; i < list->size(); ++i)
                if (const Data::CameraEvent* e = (*list)[i]; e && e->eventID.c_str())
                    c.cues.emplace_back(e->time, e->eventID.c_str());
        d->release();
        files.unloadFile(cueFile);
    }
    if (c.cues.empty())
        return c.problem = cueFile + " holds no camera cue", c;
    const char* catalogue = "Kqx/CameraData.kqx";
    Core::kqObjectDirectory* d = files.loadFile(catalogue, nullptr, FileSystem::kPlain);
    if (!d)
        return c.problem = std::string(catalogue) + " does not load", c;
    const Data::CameraParameters* fallback = Data::findFirst<Data::CameraParameters>(d);
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
    {
        Core::kqObject* o = d->getObject(i);
        if (o && o->isOfType(Data::CameraDatum::getClassMetaSafe()))
        {
            const auto* datum = static_cast<const Data::CameraDatum*>(o);
            const Data::CameraParameters* p = datum->_parameters ? datum->_parameters : fallback;
            if (datum->_key.c_str() && datum->_name.c_str())
                c.shots[datum->_key.c_str()] = {datum->_name.c_str(), p && p->_smoothPosition,
                                                p ? double(p->_positionSmoothSpeed) : 0.0};
        }
        else if (o && o->isOfType(Data::SpecialCameras::getClassMetaSafe()))
            if (const auto* special = static_cast<const Data::SpecialCameras*>(o); special->_introCamera)
                c.introKey = special->_introCamera->_key.c_str() ? special->_introCamera->_key.c_str() : "";
    }
    d->release();
    files.unloadFile(catalogue);
    return c;
}

inline const Stage::CameraPose* poseNamed(const std::string& name)
{
    for (const Stage::CameraPose& p : Stage::kCameras)
        if (name == p.name)
            return &p;
    return nullptr;
}

// The view at the captured frame: the pose's stand (eye looking at its target, up the
// stage's y) moved by its dolly along its own x, the eye following it as the shot says.
struct View
{
    std::string camera;
    int32_t cutFrame = -1;
    Vec eye, side, up, back;
    std::string problem;

    // Where a point falls on the 320 x 480 picture (rows from the top); nothing behind the eye.
    std::optional<std::pair<double, double>> project(const Vec& p) const
    {
        const Vec rel = p - eye;
        const double depth = -rel.dot(back);
        if (depth <= 0)
            return std::nullopt;
        // The lens is the set's, halved; the vertical angle follows from the aspect.
        const double across = std::tan(double(Stage::kCameraFieldOfView) * 0.5 * 0.5 * M_PI / 180.0);
        const double down = across / kAspect;
        return std::make_pair(kWidth * 0.5 * (1.0 + rel.dot(side) / (depth * across)),
                              kHeight * 0.5 * (1.0 - rel.dot(up) / (depth * down)));
    }
};

// The song time of frame n, from the captured frame's (virtual time: 1/60 s a frame).
inline double songTimeAt(int32_t n, int32_t shotFrame, int32_t shotSongTimeMs)
{
    return double(shotSongTimeMs) - double(shotFrame - n) * 1000.0 * kFrameSeconds;
}

inline View viewAt(const SongCameras& song, int32_t shotFrame, int32_t shotSongTimeMs)
{
    View v;
    // The shot on screen: the intro's from the start, then each cue's from the first frame
    // whose song time is past the cue's (a cue at the frame's own time is not yet due).
    std::string key = song.introKey;
    v.cutFrame = 0;
    size_t next = 0;
    for (int32_t n = 0; n <= shotFrame; ++n)
        for (; next < song.cues.size() && double(song.cues[next].first) < songTimeAt(n, shotFrame, shotSongTimeMs);
             ++next)
            if (song.shots.count(song.cues[next].second))
                key = song.cues[next].second, v.cutFrame = n;
    const auto shot = song.shots.find(key);
    if (shot == song.shots.end())
        return v.problem = "no shot '" + key + "' in the catalogue", v;
    v.camera = shot->second.camera;
    const Stage::CameraPose* pose = poseNamed(v.camera);
    if (!pose)
        return v.problem = "the stage has no camera '" + v.camera + "'", v;
    // The stand: its back away from the target, its side across the stage's up.
    const Vec standEye = vecOf(pose->eye);
    v.back = (standEye - vecOf(pose->target)).unit();
    v.side = Vec{0, 1, 0}.cross(v.back).unit();
    v.up = v.back.cross(v.side);
    // The dolly: out along the side and back over the set's timeline (rewound at the cut),
    // the timeline stepping by the animation clock's step each frame from the cut's own.
    auto nodeAt = [&](int32_t n) {
        const double seconds = double(n - v.cutFrame + 1) * kAnimationStepMs / 1000.0;
        const double phase = std::fmod(seconds / double(Stage::kCameraSeconds), 1.0);
        const double out = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return standEye + v.side * (double(pose->dolly) * out);
    };
    // The eye jumps to the node at the cut and then follows it, smoothed while it is within a
    // unit of it.
    Vec eye = nodeAt(v.cutFrame);
    const double t = std::min(shot->second.positionSpeed * kFrameSeconds, 1.0);
    for (int32_t n = v.cutFrame + 1; n <= shotFrame; ++n)
    {
        const Vec node = nodeAt(n), d = node - eye;
        eye = shot->second.smoothPosition && d.dot(d) < 1.0 ? eye + d * t : node;
    }
    v.eye = eye;
    return v;
}

// The r5g6b5 form of a colour, widened back to 8 bits as the target is read.
inline Rgb targetForm(const uint8_t (&rgb)[3])
{
    auto five = [](int c) { return ((c >> 3) << 3) | (c >> 5); };
    auto six = [](int c) { return ((c >> 2) << 2) | (c >> 6); };
    return {five(rgb[0]), six(rgb[1]), five(rgb[2])};
}

// Whether a point of the picture lies on the highway (its corners' outline, with the place
// tolerance and a pixel round it).
inline bool onHighway(const HighwayCorners& c, double x, double y)
{
    const double margin = kPlaceTolerance + 1;
    if (y < std::min(c.topLeftY, c.topRightY) - margin)
        return false;
    auto along = [y](double x0, double y0, double x1, double y1) {
        return y1 == y0 ? x0 : x0 + (x1 - x0) * (y - y0) / (y1 - y0);
    };
    return x >= along(c.topLeftX, c.topLeftY, c.bottomLeftX, c.bottomLeftY) - margin &&
           x <= along(c.topRightX, c.topRightY, c.bottomRightX, c.bottomRightY) + margin;
}

} // namespace Vyx::Game::WindowTest
