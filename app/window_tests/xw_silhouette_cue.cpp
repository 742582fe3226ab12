// The first song's silhouette cue in the window's --screenshot: the performer in the avatar
// silhouette colour of the cue's lighting set (as the r5g6b5 scene target keeps it) inside
// the box its bounds project to through the captured frame's camera pose, and that colour
// nowhere outside the box. The bounds come from the performer's skeleton (its reach from the
// player spawner), the pose from the data folder and the stage's layout as the marker-panel
// test works it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/window_tests/support_stage_view.h"
#include "tools/content/AvatarRig.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::WindowTest;

namespace
{

namespace Rig = Vyx::Game::Content::Rig;

// The performer's bounds: every bone of the rest pose, any turn of its limbs about their
// joints (a limb reaches no farther from the root's axis than the arms' span), plus the
// parts' thickness about the bones and the hair over the head bone.
struct Box
{
    Vec low, high;
};

Box performerBounds()
{
    constexpr double kFlesh = 0.15, kHair = 0.35;
    Vec at[Rig::kBoneCount];
    double reach = 0, top = 0;
    for (size_t i = 0; i < Rig::kBoneCount; ++i)
    {
        const Rig::Bone& b = Rig::kBones[i];
        const Vec local = vecOf(b.translation);
        at[i] = b.parent < 0 ? local : at[b.parent] + local;
        reach = std::max(reach, std::hypot(at[i].x, at[i].z));
        top = std::max(top, at[i].y);
    }
    const Vec spawn = vecOf(Stage::kPlayerSpawn);
    const double half = reach + kFlesh;
    return {spawn + Vec{-half, -kFlesh, -half}, spawn + Vec{half, top + kHair, half}};
}

// The light cue in force at a song time, and when the next one starts (INT32_MAX: none).
struct Cue
{
    std::string key;
    int32_t from = 0, until = INT32_MAX;
};

Cue lightCueAt(int32_t songTimeMs)
{
    Cue cue;
    Data::SongList* songs = Data::SongList::getInstance();
    if (!songs || songs->getSongCount() < 1)
        return cue;
    const std::string file = Data::ChartFiles::lightShow(songs->getSong(0)->_levelFileNoExtension.c_str(), "_3GS");
    FileSystem& files = FileSystem::getInstance();
    if (Core::kqObjectDirectory* d = files.loadFile(file, nullptr, FileSystem::kPlain))
    {
        if (const Data::LightShowEventList* list = Data::findFirst<Data::LightShowEventList>(d))
            for (int32_t i = 0; i < list->size(); ++i)
                if (const Data::LightShowEvent* e = (*list)[i]; e && e->eventID.c_str())
                {
                    if (e->time <= songTimeMs)
                        cue = {e->eventID.c_str(), e->time, INT32_MAX};
                    else if (cue.until == INT32_MAX && !cue.key.empty())
                        cue.until = e->time;
                }
        d->release();
        files.unloadFile(file);
    }
    return cue;
}

// The avatar's and the venue's silhouette colours of the stage's lighting set keyed so.
struct Silhouette
{
    bool found = false, avatarOn = false;
    Rgb avatar, venue;
};

Rgb targetFormOf(const Math::kqVec4f& c)
{
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const uint8_t rgb[3] = {byte(c.x), byte(c.y), byte(c.z)};
    return targetForm(rgb);
}

Silhouette silhouetteOf(const std::string& key)
{
    Silhouette s;
    FileSystem& files = FileSystem::getInstance();
    Core::kqObjectDirectory* d = files.loadFile(Stage::kLightingFile, nullptr, FileSystem::kPlain);
    if (!d)
        return s;
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
        if (Core::kqObject* o = d->getObject(i); o && o->isOfType(Data::LightDatum::getClassMetaSafe()))
            if (const auto* set = static_cast<const Data::LightDatum*>(o);
                set->_eventKey.c_str() && key == set->_eventKey.c_str())
                s = {true, set->_avatarSilhouetteState, targetFormOf(set->_avatarSilhouetteColor),
                     targetFormOf(set->_venueSilhouetteColor)};
    d->release();
    files.unloadFile(Stage::kLightingFile);
    return s;
}

// Song time 10000 ms: the "silhouette" cue (9000 to 11000 ms) under the "balcony" shot.
constexpr int kCueFrame = 960;

class SilhouetteCue : public ScreenshotAt<kCueFrame>
{
protected:
    using Base = ScreenshotAt<kCueFrame>;
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        const SongCameras song = readSongCameras();
        ASSERT_EQ(song.problem, "");
        view = viewAt(song, kCueFrame, run->songTimeMs);
        ASSERT_EQ(view.problem, "");
    }
    View view;
};

TEST_F(SilhouetteCue, ThePerformerShowsInTheAvatarSilhouetteColourInsideItsProjectedBoundsOnly)
{
    const Cue cue = lightCueAt(run->songTimeMs);
    ASSERT_EQ(cue.key, "silhouette") << "song time " << run->songTimeMs << " ms is not in the silhouette cue";
    ASSERT_EQ(view.camera, "balcony") << "frame " << kCueFrame << " (song time " << run->songTimeMs
                                      << " ms) is not in the cue's 'balcony' shot";
    const Silhouette colours = silhouetteOf(cue.key);
    ASSERT_TRUE(colours.found && colours.avatarOn) << Stage::kLightingFile << " has no avatar silhouette set '"
                                                   << cue.key << "'";
    ASSERT_FALSE(colours.avatar.near(colours.venue, kPanelTolerance))
        << "the avatar's and the venue's silhouette colours cannot be told apart";

    // The box on the picture: the bounds' eight corners through the view, in whole pixels
    // and with the place tolerance round them.
    const Box bounds = performerBounds();
    double left = kWidth, right = 0, top = kHeight, bottom = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vec p{corner & 1 ? bounds.high.x : bounds.low.x, corner & 2 ? bounds.high.y : bounds.low.y,
                    corner & 4 ? bounds.high.z : bounds.low.z};
        const auto at = view.project(p);
        ASSERT_TRUE(at) << "a corner of the performer's bounds is behind the eye";
        left = std::min(left, at->first), right = std::max(right, at->first);
        top = std::min(top, at->second), bottom = std::max(bottom, at->second);
    }
    const int x0 = int(std::floor(left)) - kPlaceTolerance, x1 = int(std::ceil(right)) + kPlaceTolerance;
    const int y0 = int(std::floor(top)) - kPlaceTolerance, y1 = int(std::ceil(bottom)) + kPlaceTolerance;
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < kWidth && y1 < kHeight)
        << "the performer's box (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ") leaves the picture";
    // The shot shows the performer clear of the highway.
    const HighwayCorners corners = HighwayProjection::cornersOf(content.tuning());
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        ASSERT_FALSE(onHighway(corners, x, y)) << "the performer's box corner (" << x << ", " << y
                                               << ") lies on the highway";

    int inside = 0, outside = 0, venue = 0;
    std::string firstOutside;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Rgb c = picture().at(x, y);
            venue += c.near(colours.venue, kPanelTolerance);
            if (!c.near(colours.avatar, kPanelTolerance))
                continue;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                ++inside;
            else if (outside++ == 0)
                firstOutside = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    // The performer stands about 60 px tall in the shot: a few hundred pixels of it at least.
    EXPECT_GE(inside, 200) << "the avatar silhouette colour " << show(colours.avatar) << " inside the box (" << x0
                           << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    EXPECT_EQ(outside, 0) << "the avatar silhouette colour outside the performer's box, first at " << firstOutside;
    // The stage behind it is in the venue's flat colour: the cue is on.
    EXPECT_GE(venue, kWidth * kHeight / 10) << "the venue silhouette colour " << show(colours.venue);
}

} // namespace
