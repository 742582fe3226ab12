#include "tools/content/AnimationContent.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "game/presentation/MenuAvatarEntity.h"
#include "tools/content/AvatarRig.h"

namespace Vyx::Game::Content {

namespace {

namespace fs = std::filesystem;
constexpr int kBones = int(Rig::kBoneCount);

int boneIndex(const char* name)
{
    for (int i = 0; i < kBones; ++i)
        if (std::string(Rig::kBones[i].name) == name)
            return i;
    return -1;
}

// ---- poses: a turn per bone (degrees about x, then y, then z, in the parent's frame) and
// the root's offset from its rest place.

struct Turn
{
    float x = 0, y = 0, z = 0;
};

struct Pose
{
    std::array<Turn, Rig::kBoneCount> turns{};
    float offset[3] = {0, 0, 0};

    Turn& at(const char* bone) { return turns[size_t(boneIndex(bone))]; }
    Pose& turn(const char* bone, float x, float y, float z)
    {
        Turn& t = at(bone);
        t.x += x, t.y += y, t.z += z;
        return *this;
    }
    Pose& move(float x, float y, float z)
    {
        offset[0] += x, offset[1] += y, offset[2] += z;
        return *this;
    }
};

Pose mix(const Pose& a, const Pose& b, float t)
{
    Pose p;
    for (int i = 0; i < kBones; ++i)
    {
        const Turn &s = a.turns[size_t(i)], &e = b.turns[size_t(i)];
        p.turns[size_t(i)] = {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t};
    }
    for (int k = 0; k < 3; ++k)
        p.offset[k] = a.offset[k] + (b.offset[k] - a.offset[k]) * t;
    return p;
}

// a + d x t, bone by bone (d an offset pose from rest).
Pose add(const Pose& a, const Pose& d, float t)
{
    Pose p = a;
    for (int i = 0; i < kBones; ++i)
    {
        Turn& o = p.turns[size_t(i)];
        const Turn& e = d.turns[size_t(i)];
        o.x += e.x * t, o.y += e.y * t, o.z += e.z * t;
    }
    for (int k = 0; k < 3; ++k)
        p.offset[k] += d.offset[k] * t;
    return p;
}

// The quaternion (x, y, z, w) of a turn: x first, then y, then z.
std::array<float, 4> quaternionOf(const Turn& t)
{
    constexpr float kRad = 3.14159265358979f / 180.0f;
    const float hx = t.x * kRad * 0.5f, hy = t.y * kRad * 0.5f, hz = t.z * kRad * 0.5f;
    const float cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz),
                sz = std::sin(hz);
    // q = qz * qy * qx
    const float w = cz * cy * cx + sz * sy * sx;
    const float x = cz * cy * sx - sz * sy * cx;
    const float y = cz * sy * cx + sz * cy * sx;
    const float z = sz * cy * cx - cz * sy * sx;
    // The engine's matrices act on row vectors: it turns by the conjugate of what it reads.
    return {-x, -y, -z, w};
}

// The stances. "Play": the guitar held, fret hand at the neck (the player's left, +x), strum
// hand over the body. "Stand": arms down, no guitar. Female stances carry a hip tilt.
Pose playStance(bool male)
{
    Pose p;
    p.turn("Bone_Spine", 4, 0, 0).turn("Bone_Chest", 3, 0, 0).turn("Bone_Head", -4, 0, 0);
    p.turn("Bone_L_UpperArm", 0, -35, -55).turn("Bone_L_Forearm", 0, -80, 10).turn("Bone_L_Hand", 0, -10, 0);
    p.turn("Bone_R_UpperArm", 0, 35, 60).turn("Bone_R_Forearm", 0, 85, 0).turn("Bone_R_Hand", 0, 10, 0);
    p.turn("Bone_L_Thigh", 0, 0, 5).turn("Bone_R_Thigh", 0, 0, -5).turn("Bone_L_Foot", 0, 0, -5).turn("Bone_R_Foot", 0, 0, 5);
    p.turn("Bone_Guitar_Body", 0, 0, 22);
    if (!male)
        p.turn("Bone_Pelvis", 0, 0, 3).turn("Bone_Spine", 0, 0, -3);
    return p;
}

Pose standStance(bool male)
{
    Pose p;
    p.turn("Bone_L_UpperArm", 0, -8, -74).turn("Bone_L_Forearm", 0, -12, 0);
    p.turn("Bone_R_UpperArm", 0, 8, 74).turn("Bone_R_Forearm", 0, 12, 0);
    p.turn("Bone_L_Thigh", 0, 0, 3).turn("Bone_R_Thigh", 0, 0, -3);
    if (!male)
        p.turn("Bone_Pelvis", 0, 0, 4).turn("Bone_Chest", 0, 0, -3).turn("Bone_L_Thigh", 0, 0, -4);
    return p;
}

// ---- clips: keys of whole poses over the bones of a layer

enum class Bones
{
    All,      // base (channel 1)
    Face,     // neck and head (channel 2)
    FretArm,  // the left arm to the wrist (channel 3)
    FretHand, // the left hand and fingers (channel 5)
    StrumHand // the right forearm, hand and fingers (channel 6)
};

std::vector<int> bonesOf(Bones b)
{
    std::vector<const char*> names;
    switch (b)
    {
    case Bones::All:
        break;
    case Bones::Face:
        names = {"Bone_Neck", "Bone_Head"};
        break;
    case Bones::FretArm:
        names = {"Bone_L_Clavicle", Rig::kFretArm[0], Rig::kFretArm[1]};
        break;
    case Bones::FretHand:
        names = {Rig::kFretArm[2], Rig::kFretFingers};
        break;
    case Bones::StrumHand:
        names = {Rig::kStrumArm[1], Rig::kStrumArm[2], "Bone_R_Fingers"};
        break;
    }
    std::vector<int> out;
    if (names.empty())
        for (int i = 0; i < kBones; ++i)
            out.push_back(i);
    for (const char* n : names)
        out.push_back(boneIndex(n));
    return out;
}

struct Clip
{
    std::string name;
    Bones bones = Bones::All;
    bool repeat = true;
    std::vector<std::pair<int32_t, Pose>> keys;
};

// A loop over `period` ms: the stance plus the offset d along a sine, keys every eighth.
Clip loopClip(const std::string& name, const Pose& stance, const Pose& d, int32_t period, Bones bones = Bones::All)
{
    Clip c{name, bones, true, {}};
    for (int k = 0; k <= 8; ++k)
        c.keys.push_back({period * k / 8, add(stance, d, std::sin(6.2831853f * float(k) / 8.0f))});
    return c;
}

// Once from one pose to another over `ms`, through `via` (an offset at the middle).
Clip moveClip(const std::string& name, const Pose& from, const Pose& to, const Pose& via, int32_t ms,
              Bones bones = Bones::All)
{
    Clip c{name, bones, false, {}};
    for (int k = 0; k <= 6; ++k)
    {
        const float t = float(k) / 6.0f;
        const float ease = t * t * (3.0f - 2.0f * t);
        c.keys.push_back({ms * k / 6, add(mix(from, to, ease), via, std::sin(3.14159265f * t))});
    }
    return c;
}

// A whole turn about y over the clip (quarter turns as keys, so no key pair spans half a turn).
Clip spinClip(const std::string& name, const Pose& stance, float lift, int32_t ms)
{
    Clip c{name, Bones::All, false, {}};
    for (int k = 0; k <= 8; ++k)
    {
        Pose p = stance;
        p.turn("Bone_Root", 0, 360.0f * float(k) / 8.0f, 0).move(0, lift * std::sin(3.14159265f * float(k) / 8.0f), 0);
        c.keys.push_back({ms * k / 8, p});
    }
    return c;
}

std::string number(float v)
{
    char s[32];
    snprintf(s, sizeof s, "%.6g", std::fabs(v) < 1e-7f ? 0.0f : v);
    return s;
}

// The clip's object-file source: an info over a keyframed animation, one sequence per bone.
std::string clipSource(const Clip& c)
{
    const std::vector<int> bones = bonesOf(c.bones);
    const size_t n = c.keys.size();
    std::string s = "<kqx>\n\t<object refname=\"info\" type=\"AnimationInfo\" root=\"true\">\n\t\t<var name=\"_name\" value=\"" +
                    c.name + "\"/>\n\t\t<var name=\"_actorAnimation\" ref=\"this.anim\"/>\n\t</object>\n";
    s += std::string("\t<object refname=\"anim\" type=\"") +
         (c.repeat ? "kqAnimation2KeyframedRepeat" : "kqAnimation2KeyframedClamp") + "\">\n\t\t<var name=\"_name\" value=\"" +
         c.name + "\"/>\n\t\t<var name=\"_transformSourceList\" ref=\"this.sources\"/>\n\t\t<var name=\"_timeArray\" count=\"" +
         std::to_string(n) + "\">";
    for (const auto& key : c.keys)
        s += "<arrayitem value=\"" + std::to_string(key.first) + "\"/>";
    s += "</var>\n\t\t<var name=\"_keyframeCount\" value=\"" + std::to_string(n) + "\"/>\n\t</object>\n";
    s += "\t<object refname=\"sources\" type=\"kqTransformSource2List\" count=\"" + std::to_string(bones.size()) + "\">";
    for (int b : bones)
        s += "<listitem ref=\"this.track" + std::to_string(b) + "\"/>";
    s += "</object>\n\t<object refname=\"times\" type=\"kqIntList\" count=\"" + std::to_string(n) + "\">";
    for (const auto& key : c.keys)
        s += "<listitem value=\"" + std::to_string(key.first) + "\"/>";
    s += "</object>\n";
    const std::string last = std::to_string(c.keys.back().first);
    for (int b : bones)
    {
        const std::string id = std::to_string(b);
        const Rig::Bone& bone = Rig::kBones[b];
        s += "\t<object refname=\"track" + id + "\" type=\"kqTransformSequence2\">\n\t\t<var name=\"_name\" value=\"" +
             bone.name + "\"/><var name=\"_supportedTransforms\" value=\"3\"/><var name=\"_playMode\" value=\"0\"/>\n" +
             "\t\t<var name=\"_duration\" value=\"" + last + "\"/>\n\t\t<var name=\"_timeList\" ref=\"this.times\"/>" +
             "<var name=\"_translationList\" ref=\"this.moves" + id + "\"/>\n\t\t<var name=\"_quaternionList\" ref=\"this.turns" +
             id + "\"/>\n\t</object>\n";
        std::string moves = "\t<object refname=\"moves" + id + "\" type=\"kqVec3fList\" count=\"" + std::to_string(n) + "\">";
        std::string turns = "\t<object refname=\"turns" + id + "\" type=\"kqQuaternionfList\" count=\"" + std::to_string(n) + "\">";
        for (const auto& key : c.keys)
        {
            const float* off = b == 0 ? key.second.offset : nullptr;
            moves += "<listitem value=\"";
            for (int k = 0; k < 3; ++k)
                moves += (k ? "," : "") + number(bone.translation[k] + (off ? off[k] : 0.0f));
            moves += "\"/>";
            const std::array<float, 4> q = quaternionOf(key.second.turns[size_t(b)]);
            turns += "<listitem value=\"" + number(q[0]) + "," + number(q[1]) + "," + number(q[2]) + "," + number(q[3]) + "\"/>";
        }
        s += moves + "</object>\n" + turns + "</object>\n";
    }
    return s + "</kqx>\n";
}

// ---- the performer's clips and the catalogue naming them

Pose offsetPose() { return Pose{}; }

// The strum hand down and up across the strings over `ms`, depth in degrees.
Clip strumClip(const std::string& name, float depth, int32_t ms, bool picked)
{
    const Pose play = playStance(true);
    Pose d;
    if (picked)
        d.turn("Bone_R_Hand", 0, 0, depth).turn("Bone_R_Fingers", 0, 0, depth * 1.5f);
    else
        d.turn("Bone_R_Forearm", depth, 0, 0).turn("Bone_R_Hand", depth * 0.5f, 0, 0);
    return moveClip(name, play, play, d, ms, Bones::StrumHand);
}

// Fingers pressed: each lane a finger curl and the wrist turned toward the lane.
Clip fingerClip(const std::string& name, float curl, float wrist)
{
    Pose to = playStance(true);
    to.turn("Bone_L_Fingers", 0, 0, -curl).turn("Bone_L_Hand", wrist, 0, 0);
    Clip c = moveClip(name, playStance(true), to, offsetPose(), 150, Bones::FretHand);
    return c;
}

// A face: the head's tilt and nod (there is no face rig: the head carries the mood).
Clip faceClip(const std::string& name, float tilt, float nod, int32_t ms)
{
    Pose d;
    d.turn("Bone_Head", nod, 0, tilt).turn("Bone_Neck", nod * 0.5f, 0, 0);
    Clip c = moveClip(name, playStance(true), playStance(true), d, ms, Bones::Face);
    return c;
}

struct Datum
{
    std::string key;
    std::string file;
    const char* layer = nullptr; // ANIMLAYER_ name, null for the base
    bool loop = true;
    const char* tempo = nullptr;      // TEMPO_ name, null for all
    const char* instrument = nullptr; // INSTRUMENT_ name, null for any
    std::vector<std::string> links;
    std::vector<const char*> halts;
};

std::string var(const char* name, const std::string& value)
{
    return std::string("\t\t<var name=\"") + name + "\" value=\"" + value + "\"/>\n";
}

std::string datumSource(const Datum& d)
{
    std::string s = "\t<object refname=\"" + d.key + "\" type=\"AnimationDatum\" root=\"true\">\n" + var("_key", d.key) +
                    var("_maleFilename", d.file) + var("_femaleFilename", d.file);
    if (d.layer)
        s += var("_layer", d.layer);
    if (!d.loop)
        s += var("_loop", "false");
    if (d.tempo)
        s += var("_tempo", d.tempo);
    if (d.instrument)
        s += var("_instrument", d.instrument);
    if (!d.links.empty())
        s += "\t\t<var name=\"_linkedAnimations\" ref=\"this." + d.key + "_links\"/>\n";
    if (!d.halts.empty())
        s += "\t\t<var name=\"_haltLayers\" ref=\"this." + d.key + "_halts\"/>\n";
    s += "\t</object>\n";
    if (!d.links.empty())
    {
        s += "\t<object refname=\"" + d.key + "_links\" type=\"AnimationDatumList\" count=\"" + std::to_string(d.links.size()) + "\">";
        for (const std::string& l : d.links)
            s += "<listitem ref=\"this." + l + "\"/>";
        s += "</object>\n";
    }
    if (!d.halts.empty())
    {
        s += "\t<object refname=\"" + d.key + "_halts\" type=\"AnimLayerList\" count=\"" + std::to_string(d.halts.size()) + "\">";
        for (const char* h : d.halts)
            s += std::string("<listitem value=\"") + h + "\"/>";
        s += "</object>\n";
    }
    return s;
}

std::string listSource(const std::string& ref, const std::vector<std::string>& items)
{
    std::string s = "\t<object refname=\"" + ref + "\" type=\"AnimationDatumList\" count=\"" + std::to_string(items.size()) + "\">";
    for (const std::string& i : items)
        s += "<listitem ref=\"this." + i + "\"/>";
    return s + "</object>\n";
}

std::string refArray(const char* name, const std::vector<std::string>& items)
{
    std::string s = std::string("\t\t<var name=\"") + name + "\" count=\"" + std::to_string(items.size()) + "\">";
    for (const std::string& i : items)
        s += "<arrayitem ref=\"this." + i + "\"/>";
    return s + "</var>\n";
}

// The lanes of a fret key (green 1, red 2, yellow 4, blue 8): the lowest lane pressed, 0-3.
int lowestLane(int key)
{
    for (int lane = 0; lane < 4; ++lane)
        if (key & (1 << lane))
            return lane;
    return 0;
}

struct Content
{
    std::vector<Clip> clips;
    std::string catalogue;
};

void performer(Content& out)
{
    const Pose play = playStance(true);
    std::vector<Datum> data;
    auto base = [&](const std::string& key, Clip clip, bool loop = true, const char* tempo = nullptr) {
        clip.repeat = loop;
        data.push_back({key, clip.name, nullptr, loop, tempo, nullptr, {}, {}});
        out.clips.push_back(std::move(clip));
        return key;
    };
    Pose bob;
    bob.move(0, -0.03f, 0).turn("Bone_Spine", 3, 0, 0).turn("Bone_Head", 5, 0, 0);
    Pose rock;
    rock.move(0, -0.05f, 0).turn("Bone_Spine", 6, 0, 4).turn("Bone_Head", 10, 0, -4).turn("Bone_L_Calf", -10, 0, 0);
    Pose sway;
    sway.turn("Bone_Pelvis", 0, 8, 0).turn("Bone_Chest", 0, -6, 0).turn("Bone_Head", 4, 6, 0);

    // Default and intro: instrument x 2 + tempo; the rows share the body's motion.
    base("Perf_Idle_Medium", loopClip("Perf_Idle_Medium", play, bob, 1091), true, "TEMPO_Medium");
    base("Perf_Idle_Fast", loopClip("Perf_Idle_Fast", play, rock, 845), true, "TEMPO_Fast");
    Pose bow;
    bow.turn("Bone_Spine", 25, 0, 0).turn("Bone_Head", 15, 0, 0);
    Pose start = standStance(true);
    base("Perf_Intro_Medium", moveClip("Perf_Intro_Medium", start, play, bow, 2000), false, "TEMPO_Medium");
    base("Perf_Intro_Fast", moveClip("Perf_Intro_Fast", start, play, rock, 1500), false, "TEMPO_Fast");
    // The charts' event names.
    base("idle", loopClip("Perf_Event_Idle", play, sway, 2000));
    base("strum_loop", loopClip("Perf_Event_StrumLoop", play, rock, 844));
    // Star power: two sets, each an intro (the guitar raised) and three slide poses.
    std::vector<std::string> slides[2];
    std::string spIntro[2];
    for (int set = 0; set < 2; ++set)
    {
        const std::string tag = set == 0 ? "A" : "B";
        Pose raise;
        if (set == 0)
            raise.turn("Bone_Guitar_Body", -30, 0, 20).turn("Bone_Chest", -15, 0, 0).turn("Bone_Head", -20, 0, 0);
        else
            raise.move(0, 0.25f, 0).turn("Bone_L_Thigh", -40, 0, 0).turn("Bone_L_Calf", 60, 0, 0);
        spIntro[set] = base("Perf_SP_Intro_" + tag, moveClip("Perf_SP_Intro_" + tag, play, play, raise, 1200), false);
        for (int k = 0; k < 3; ++k)
        {
            Pose held = add(play, raise, 0.4f + 0.3f * float(k));
            held.turn("Bone_Root", 0, float(k - 1) * 25.0f, 0);
            const std::string name = "Perf_SP_Slide_" + tag + std::to_string(k);
            slides[set].push_back(base(name, moveClip(name, play, held, Pose{}, 800), false));
        }
    }
    // Song over by result 0 (failed) to 5: the head's mood and a bow or a jump, each with a
    // face linked; the arm, hand and strum channels stop so the whole body shows it.
    const char* faces[6] = {"Perf_Face_Awful_0", "Perf_Face_Bad_0", "Perf_Face_Okay_0",
                            "Perf_Face_Okay_1", "Perf_Face_Good_0", "Perf_Face_Good_1"};
    std::vector<std::string> over;
    for (int r = 0; r < 6; ++r)
    {
        Pose end = add(standStance(true), Pose{}, 0);
        if (r == 0)
            end.turn("Bone_Spine", 20, 0, 0).turn("Bone_Head", 25, 0, 0);
        else
            end.turn("Bone_R_UpperArm", 0, 0, -40.0f * float(r) / 5.0f - 60.0f).turn("Bone_Head", -5.0f * float(r), 0, 0);
        Pose hop;
        hop.move(0, 0.04f * float(r), 0);
        const std::string name = "Perf_SongOver_" + std::to_string(r);
        Clip c = moveClip(name, play, end, hop, 1500);
        over.push_back(name);
        data.push_back({name, name, nullptr, false, nullptr, nullptr, {faces[r]}, {"ANIMLAYER_armL", "ANIMLAYER_handL", "ANIMLAYER_handR"}});
        c.repeat = false;
        out.clips.push_back(std::move(c));
    }
    // Faces by play level (awful, bad, okay, good), once each: the face channel refills.
    const struct
    {
        const char* level;
        float tilt, nod;
    } moods[] = {{"Awful", 12, 18}, {"Bad", 6, 10}, {"Okay", -3, -4}, {"Good", -8, -14}};
    std::vector<std::string> faceLists[4];
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 2; ++k)
        {
            const std::string name = std::string("Perf_Face_") + moods[l].level + "_" + std::to_string(k);
            out.clips.push_back(faceClip(name, moods[l].tilt * (k ? -1.0f : 1.0f), moods[l].nod, 1600 + 400 * k));
            out.clips.back().repeat = false;
            data.push_back({name, name, "ANIMLAYER_face", false, nullptr, nullptr, {}, {}});
            faceLists[l].push_back(name);
        }
    // The fret arm: its time is the hand's place on the neck, 0 at the head, 1 at the body.
    {
        Pose reach = play, near = play;
        reach.turn("Bone_L_UpperArm", 0, 15, 15).turn("Bone_L_Forearm", 0, 35, 0);
        near.turn("Bone_L_UpperArm", 0, -10, -10).turn("Bone_L_Forearm", 0, -20, 0);
        Clip c = moveClip("Perf_NeckArm", reach, near, Pose{}, 1000, Bones::FretArm);
        out.clips.push_back(std::move(c));
        data.push_back({"Perf_NeckArm", "Perf_NeckArm", "ANIMLAYER_armL", true, nullptr, nullptr, {}, {}});
    }
    // Fingers: one press per lowest lane, a wide one for chords.
    const char* fingerNames[5] = {"Perf_Finger_Green", "Perf_Finger_Red", "Perf_Finger_Yellow", "Perf_Finger_Blue",
                                  "Perf_Finger_Chord"};
    for (int f = 0; f < 5; ++f)
    {
        out.clips.push_back(fingerClip(fingerNames[f], f == 4 ? 55.0f : 25.0f + 8.0f * float(f), -6.0f + 4.0f * float(f)));
        data.push_back({fingerNames[f], fingerNames[f], "ANIMLAYER_handL", false, nullptr, nullptr, {}, {}});
    }
    // Strums: guitar down and up strokes, bass plucks.
    const struct
    {
        const char* name;
        float depth;
        int32_t ms;
        bool picked;
        const char* instrument;
    } strums[] = {{"Perf_Strum_Down", 28, 220, false, "INSTRUMENT_Guitar"},
                  {"Perf_Strum_Up", -22, 200, false, "INSTRUMENT_Guitar"},
                  {"Perf_Bass_Pluck", 25, 240, true, "INSTRUMENT_Bass"},
                  {"Perf_Bass_Thumb", 15, 260, true, "INSTRUMENT_Bass"}};
    for (const auto& s : strums)
    {
        out.clips.push_back(strumClip(s.name, s.depth, s.ms, s.picked));
        out.clips.back().repeat = false;
        data.push_back({s.name, s.name, "ANIMLAYER_handR", false, nullptr, s.instrument, {}, {}});
    }

    std::string& c = out.catalogue;
    c = "<kqx>\n\t<!-- The performer's animations, made by the content build. -->\n";
    for (const Datum& d : data)
        c += datumSource(d);
    c += "\t<object refname=\"special\" type=\"SpecialAnimations\" root=\"true\">\n" +
         refArray("_defaultAnim", {"Perf_Idle_Medium", "Perf_Idle_Fast", "Perf_Idle_Medium", "Perf_Idle_Fast"}) +
         refArray("_introAnim", {"Perf_Intro_Medium", "Perf_Intro_Fast", "Perf_Intro_Medium", "Perf_Intro_Fast"}) +
         "\t\t<var name=\"_starPowerAnims\" ref=\"this.starPowerSets\"/>\n";
    std::vector<std::string> overs = over;
    overs.insert(overs.end(), over.begin(), over.end());
    c += refArray("_songOverAnim", overs) + "\t</object>\n";
    c += "\t<object refname=\"starPowerSets\" type=\"StarPowerAnimationsSet\" count=\"2\">"
         "<listitem ref=\"this.starPowerA\"/><listitem ref=\"this.starPowerB\"/></object>\n";
    for (int set = 0; set < 2; ++set)
    {
        const std::string tag = set == 0 ? "A" : "B";
        const std::string list = "slides" + tag;
        c += "\t<object refname=\"starPower" + tag + "\" type=\"StarPowerAnimations\">\n" +
             refArray("_introAnim", {spIntro[set], spIntro[set], spIntro[set], spIntro[set]}) +
             refArray("_slideshowAnim", {list, list, list, list}) + "\t</object>\n" + listSource(list, slides[set]);
    }
    c += "\t<object refname=\"fingers\" type=\"FingerAnimations\" root=\"true\">\n"
         "\t\t<var name=\"_neckArmAnim\" ref=\"this.Perf_NeckArm\"/>\n\t\t<var name=\"_fretPositions\" ref=\"this.fretPositions\"/>\n"
         "\t\t<var name=\"_neckFingerAnims\" ref=\"this.fingerTable\"/>\n\t\t<var name=\"_guitarStrumAnims\" ref=\"this.guitarStrums\"/>\n"
         "\t\t<var name=\"_bassStrumAnims\" ref=\"this.bassStrums\"/>\n\t</object>\n";
    // Every key of the four lanes: the arm's place from the lowest lane, two places to pick
    // from; the finger list of that lane, or the chord's.
    std::string positions = "\t<object refname=\"fretPositions\" type=\"FretPositionsHashTable\">";
    std::string fingers = "\t<object refname=\"fingerTable\" type=\"FingerAnimationHashTable\">";
    std::string lists;
    for (int key = 1; key < 16; ++key)
    {
        const std::string k = std::to_string(key);
        const int lane = lowestLane(key);
        const bool chord = (key & (key - 1)) != 0;
        const float at = 0.1f + 0.25f * float(lane);
        positions += "<dictitem key=\"" + k + "\" ref=\"this.fret" + k + "\"/>";
        lists += "\t<object refname=\"fret" + k + "\" type=\"kqFloatList\" count=\"2\"><listitem value=\"" + number(at) +
                 "\"/><listitem value=\"" + number(at + 0.05f) + "\"/></object>\n";
        fingers += "<dictitem key=\"" + k + "\" ref=\"this.fingers" + (chord ? std::string("Chord") : std::to_string(lane)) + "\"/>";
    }
    c += positions + "</object>\n" + lists + fingers + "</object>\n";
    for (int lane = 0; lane < 4; ++lane)
        c += listSource("fingers" + std::to_string(lane), {fingerNames[lane]});
    c += listSource("fingersChord", {fingerNames[4], fingerNames[lowestLane(1)]});
    c += listSource("guitarStrums", {"Perf_Strum_Down", "Perf_Strum_Up"});
    c += listSource("bassStrums", {"Perf_Bass_Pluck", "Perf_Bass_Thumb"});
    c += "\t<object refname=\"faces\" type=\"FacialAnimations\" root=\"true\">\n"
         "\t\t<var name=\"_awfulPlayAnims\" ref=\"this.awfulFaces\"/>\n\t\t<var name=\"_badPlayAnims\" ref=\"this.badFaces\"/>\n"
         "\t\t<var name=\"_okayPlayAnims\" ref=\"this.okayFaces\"/>\n\t\t<var name=\"_goodPlayAnims\" ref=\"this.goodFaces\"/>\n"
         "\t</object>\n";
    const char* faceRefs[4] = {"awfulFaces", "badFaces", "okayFaces", "goodFaces"};
    for (int l = 0; l < 4; ++l)
        c += listSource(faceRefs[l], faceLists[l]);
    c += "</kqx>\n";
}

// ---- the menu avatar: a pose per view of the avatar editor, transitions between them,
// fidgets and the main menu's idle actions, for each gender's names.

// The body steps aside from the guitar it set down in the main menu (the guitar bone is
// locked where the main menu left it).
Pose viewPose(const std::string& view, bool male)
{
    if (view == "MM")
        return playStance(male);
    Pose p = standStance(male);
    p.move(-0.6f, 0, 0);
    if (view == "Body" || view == "BodyPart")
        p.turn("Bone_L_UpperArm", 0, 0, 30).turn("Bone_R_UpperArm", 0, 0, -30);
    else if (view == "Head")
        p.turn("Bone_Head", -5, 20, 0).turn("Bone_Neck", 0, 8, 0);
    else if (view == "Torso")
        p.turn("Bone_Chest", 0, 15, 0).turn("Bone_Spine", -3, 0, 0);
    else if (view == "LtArm")
        p.turn("Bone_L_UpperArm", 0, -20, 45).turn("Bone_L_Forearm", 0, -30, 0);
    else if (view == "RtArm")
        p.turn("Bone_R_UpperArm", 0, 20, -45).turn("Bone_R_Forearm", 0, 30, 0);
    else if (view == "Legs")
        p.turn("Bone_L_Thigh", -15, 0, 4).turn("Bone_L_Calf", 10, 0, 0);
    else if (view == "Feet")
        p.turn("Bone_R_Foot", -20, 0, 0).turn("Bone_R_Thigh", -10, 0, 0);
    else if (view == "Guitar")
        p.turn("Bone_Root", 0, 30, 0).turn("Bone_L_UpperArm", 0, -40, 20);
    return p;
}

// A flourish of an idle action or a fidget, chosen by the words of its name.
Pose flourish(const std::string& name)
{
    Pose d;
    auto has = [&](const char* w) { return name.find(w) != std::string::npos; };
    if (has("ArmRaise") || has("ReadyToRock"))
        d.turn("Bone_R_UpperArm", 0, 0, -140).turn("Bone_Head", -15, 0, 0);
    if (has("ArmStretch") || has("ReadyToRock2"))
        d.turn("Bone_L_UpperArm", 0, 0, 120).turn("Bone_R_UpperArm", 0, 0, -120);
    if (has("Bored"))
        d.turn("Bone_Head", 25, 0, 10).turn("Bone_Spine", 10, 0, 0);
    if (has("Kick"))
        d.turn(has("BackKick") ? "Bone_R_Thigh" : "Bone_L_Thigh", has("BackKick") ? 40.0f : -70.0f, 0, 0);
    if (has("BigStrum") || has("GuitarSwing"))
        d.turn("Bone_R_UpperArm", -60, 0, -40).turn("Bone_Chest", 0, 20, 0);
    if (has("FollowRhythm") || has("SlowTempo"))
        d.move(0, -0.06f, 0).turn("Bone_Head", 15, 0, 0);
    if (has("Jump"))
        d.move(0, 0.3f, 0).turn("Bone_L_Calf", 50, 0, 0).turn("Bone_R_Calf", 50, 0, 0);
    if (has("LeanBack"))
        d.turn("Bone_Spine", -25, 0, 0).turn("Bone_Head", -10, 0, 0);
    if (has("PointBreak"))
        d.turn("Bone_R_UpperArm", 0, 70, -60);
    if (has("Fidget"))
        d.turn("Bone_Head", 0, 15, 0).turn("Bone_Chest", 0, -8, 0).turn("Bone_R_Forearm", 0, 20, 0);
    return d;
}

// The view words of "A" + "To" + "B": the "To" before a capital past the first letter
// ("TorsoToBody" is Torso to Body).
bool splitTransition(const std::string& s, std::string& from, std::string& to)
{
    for (size_t i = 1; i + 2 < s.size(); ++i)
        if (s.compare(i, 2, "To") == 0 && std::isupper(static_cast<unsigned char>(s[i + 2])))
        {
            from = s.substr(0, i), to = s.substr(i + 2);
            return true;
        }
    return false;
}

Clip menuClip(const std::string& name)
{
    const bool male = name.rfind("Male_", 0) == 0;
    const std::string rest = name.substr(male ? 5 : 7);
    const int32_t slow = male ? 0 : 200; // the female motions a little slower
    std::string from, to;
    if (rest == "MainMenu_Idle")
    {
        Pose d;
        d.move(0, -0.02f, 0).turn("Bone_Head", 4, 6, 0).turn("Bone_Chest", 0, 4, 0);
        return loopClip(name, viewPose("MM", male), d, 2400 + slow);
    }
    if (rest.rfind("Avatar_", 0) == 0 && rest.size() > 11 && rest.compare(rest.size() - 4, 4, "Idle") == 0)
    {
        Pose d;
        d.move(0, -0.015f, 0).turn("Bone_Head", 0, 5, 0).turn("Bone_Spine", 2, 0, 0);
        return loopClip(name, viewPose(rest.substr(7, rest.size() - 11), male), d, 3000 + slow);
    }
    if (rest.find("_Fidget_") != std::string::npos)
    {
        const std::string view = rest.substr(7, rest.find("_Fidget_") - 7);
        const Pose p = viewPose(view, male);
        return moveClip(name, p, p, flourish(rest), 1800 + slow);
    }
    const std::string words = rest.substr(rest.find('_') + 1);
    if (splitTransition(words, from, to))
        return moveClip(name, viewPose(from, male), viewPose(to, male), Pose{}, 1200 + slow);
    // A main-menu idle action: out of the main-menu pose and back.
    const Pose mm = viewPose("MM", male);
    if (rest.find("Spin") != std::string::npos || rest.find("Circle") != std::string::npos ||
        rest.find("Cirlce") != std::string::npos)
        return spinClip(name, mm, rest.find("Jump") != std::string::npos ? 0.3f : 0.0f, 1600 + slow);
    return moveClip(name, mm, mm, flourish(rest), 1600 + slow);
}

void menu(Content& out)
{
    std::set<std::string> made;
    for (const std::string& name : menuAnimationNames())
        if (made.insert(name).second && name != MenuAvatarEntity::kMoveAnimation)
            out.clips.push_back(menuClip(name));
    // The move: a step cycle in place.
    Pose step;
    step.turn("Bone_L_Thigh", -25, 0, 0).turn("Bone_R_Thigh", 25, 0, 0).turn("Bone_L_UpperArm", 20, 0, 0)
        .turn("Bone_R_UpperArm", -20, 0, 0).move(0, 0.02f, 0);
    out.clips.push_back(loopClip(MenuAvatarEntity::kMoveAnimation, standStance(true), step, 1000));
}

bool writeText(const fs::path& file, const std::string& text, std::string* error)
{
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    std::ofstream f(file, std::ios::binary);
    if (!f.write(text.data(), std::streamsize(text.size())) || !(f.close(), f))
    {
        *error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace

bool writeAnimationSources(const fs::path& dataRoot, std::string* error)
{
    Content content;
    performer(content);
    menu(content);
    if (!writeText(dataRoot / kAnimationCatalogue, content.catalogue, error))
        return false;
    for (const Clip& clip : content.clips)
        if (!writeText(dataRoot / "Animations" / (clip.name + ".kqz.kqx"), clipSource(clip), error))
            return false;
    return true;
}

} // namespace Vyx::Game::Content
