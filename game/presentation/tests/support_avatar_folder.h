/*
 * Supplies object-file texts that refer to one another by file stem and refname, and a fixture
 * that writes them to disk and stands in for two of the game's services. One bridge object fills
 * both the saves and the notifications slot, so save requests and posted events end up in the same
 * place for a test to count. SetUp installs the bridge but writes no avatar data; a test calls
 * writeAvatarData itself, then works through system() and frame(). TearDown destroys the avatar
 * system while the bridge is still installed, and only then puts the earlier services back.
 */
#pragma once
// The avatar tests' data folder: piece types (hair covered by a hat, two instruments, a face
// paint over the head), pieces of both genders, two configurations over a four-bone skeleton
// (a girth bone of ratio 0.2), the pickers, one head part file; a save bridge that records what
// the avatar system asks of it and notifications the test observes.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/core/GameServices.h"
#include "game/core/GameplayServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AvatarSystem.h"
#include "support_venue_folder.h"

namespace Vyx::Game::Test {

// What the avatar system asks of the save bridge, and the notifications it posts.
struct AvatarSaveDouble : SaveBridge, NotificationCentre
{
    // This request and the next two are accepted and leave no trace, so a test cannot tell from
    // the bridge whether they were made.
    void requestSongCompletedSave() override {}
    void requestQuitSave() override {}
    void readSaveStore() override {}
    void saveAvatar() override { ++avatarSaves; }
    void setAvatarSavingEnabled(bool on) override { savingEnabled = on; }
    // Counts the releases only: a call with true changes nothing, so unblocks says how often
    // saving was let go, not whether it is blocked now.
    void setSavingBlocked(bool on) override
    {
        if (!on)
            ++unblocks;
    }
    // Keeps the value alone; name and key are dropped, so two notifications that differ only in
    // those count as the same event.
    void post(const std::string& name, const std::string& key, const std::string& value) override
    {
        (void)name, (void)key;
        {
            // The inner block ends the lock before the answer below is given. std::mutex is not
            // recursive, so a further post made from inside setSkipDefaultPieces would hang if the
            // lock were still held.
            std::lock_guard<std::mutex> hold(lock);
            events.push_back(value);
        }
        // The answer is given inside post, so whoever posted the question finds it set as soon as
        // post returns. Without an avatar system the event is still recorded and the answer is
        // dropped.
        if (value == "UpdateDisableCreateDefaultAvatar" && AvatarSystem::peekInstance())
            AvatarSystem::peekInstance()->setSkipDefaultPieces(skipAnswer);
    }
    // Counts exact matches of the whole value since the bridge was made; nothing here clears the
    // list, so a test that wants the events of one step compares the count before and after it.
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& e : events)
            n += e == event;
        return n;
    }
    std::mutex lock;
    // Guarded by lock. A test that reads it directly, and not through count(), has to take the
    // lock too if another thread may post.
    std::vector<std::string> events;
    std::atomic<int> avatarSaves{0};
    std::atomic<int> unblocks{0};
    std::atomic<bool> savingEnabled{true};
    // Set this before the action that raises the question: post reads it at that moment, and a
    // later change does not reach an answer already given.
    std::atomic<bool> skipAnswer{false};
};

inline const char* avatarPieceTypes()
{
    // The colour indices come in pairs that do not overlap: 3 and 4 for the torso, 5 and 6 for
    // hair, 7 and 8 for the head. The other types set none and keep the class's defaults. A list's
    // count has to follow its listitems when a type is added, as with kinds, which has 2.
    return R"(
<object refname="head" type="AvatarPieceType" root="true"><var name="_name" value="AvatarPartHead"/>
  <var name="_firstColorIndex" value="7"/><var name="_secondColorIndex" value="8"/></object>
<object refname="hair" type="AvatarPieceType" root="true"><var name="_name" value="Hair"/>
  <var name="_firstColorIndex" value="5"/><var name="_secondColorIndex" value="6"/></object>
<object refname="hat" type="AvatarPieceType" root="true"><var name="_name" value="Hat"/><var name="_neighbors" ref="this.covers"/></object>
<object refname="covers" type="AvatarPieceTypeList" count="1"><listitem ref="this.hair"/></object>
<object refname="torso" type="AvatarPieceType" root="true"><var name="_name" value="AvatarPartTorso"/>
  <var name="_firstColorIndex" value="3"/><var name="_secondColorIndex" value="4"/></object>
<object refname="instrument" type="AvatarPieceType" root="true"><var name="_name" value="AvatarPartInstrument"/><var name="_children" ref="this.kinds"/></object>
<object refname="kinds" type="AvatarPieceTypeList" count="2"><listitem ref="this.guitar"/><listitem ref="this.bass"/></object>
<object refname="guitar" type="AvatarPieceType" root="true"><var name="_name" value="ISGuitar"/><var name="_instrumentType" value="INSTRUMENT_Guitar"/></object>
<object refname="bass" type="AvatarPieceType" root="true"><var name="_name" value="ISBass"/><var name="_instrumentType" value="INSTRUMENT_Bass"/></object>
<object refname="paint" type="AvatarPieceType" root="true"><var name="_name" value="FacePaint"/><var name="_blendImageType" ref="this.head"/></object>
)";
}

// One piece: refname, type refname, file, gender and extra vars.
inline std::string avatarPiece(const char* ref, const char* type, const char* file, int gender, const std::string& extra = "")
{
    // Any gender other than 0 gives GENDER_Female. The type becomes a reference into the types
    // file, so "head" turns into AvatarPieceTypes.head. The extra text goes in as it is, inside
    // the object, and must be complete var elements.
    return std::string("<object refname=\"") + ref + "\" type=\"AvatarPiece\" root=\"true\"><var name=\"_type\" ref=\"AvatarPieceTypes." +
           type + "\"/><var name=\"_file\" value=\"" + file + "\"/><var name=\"_gender\" value=\"" +
           (gender ? "GENDER_Female" : "GENDER_Male") + "\"/>" + extra + "</object>\n";
}

inline std::string avatarPieces()
{
    // The set holds contrasting cases: cap has _cover and band has not, hairLong has an _altFile
    // and hairShort has none, and Guitar_a exists once for each gender. The last object is written
    // out by hand because avatarPiece always adds a type and a gender, and this one has neither.
    return avatarPiece("headF", "head", "Head_f", 1) + avatarPiece("headM", "head", "Head_m", 0) +
           avatarPiece("hairLong", "hair", "Hair_long", 1, "<var name=\"_altFile\" value=\"Hair_long_hat\"/>") +
           avatarPiece("hairShort", "hair", "Hair_short", 1) +
           avatarPiece("cap", "hat", "Hat_cap", 1, "<var name=\"_cover\" value=\"true\"/>") +
           avatarPiece("band", "hat", "Hat_band", 1) + avatarPiece("torsoF", "torso", "Torso_f", 1) +
           avatarPiece("torsoM", "torso", "Torso_m", 0) + avatarPiece("guitarF", "guitar", "Guitar_a", 1) +
           avatarPiece("bassF", "bass", "Bass_a", 1) + avatarPiece("guitarM", "guitar", "Guitar_a", 0) +
           avatarPiece("star", "paint", "", 1, "<var name=\"_blendTextureFile\" value=\"FacePaint_star\"/>") +
           "<object refname=\"loose\" type=\"AvatarPiece\" root=\"true\"><var name=\"_file\" value=\"Nobody\"/></object>\n";
}

inline const char* avatarConfigs()
{
    // The female config has four default pieces and two girth scales; the male one has two pieces
    // and no scales. The scale of 0.5 is on tail, a bone the skeleton leaves unskinned, while the
    // 0.2 is on the skinned spine. The config named odd gives its gender as the number 7 and names
    // no skeleton or pieces.
    return R"(
<object refname="female" type="AvatarConfig" root="true"><var name="_name" value="female"/><var name="_gender" value="GENDER_Female"/>
  <var name="_skeletonFile" value="AvatarRig"/><var name="_defaultPieces" ref="this.outfitF"/><var name="_girthScales" ref="this.girth"/></object>
<object refname="outfitF" type="AvatarPieceList" count="4"><listitem ref="AvatarPieces.headF"/><listitem ref="AvatarPieces.hairLong"/>
  <listitem ref="AvatarPieces.torsoF"/><listitem ref="AvatarPieces.guitarF"/></object>
<object refname="girth" type="AvatarBoneScaleList" count="2"><listitem ref="this.spine"/><listitem ref="this.tail"/></object>
<object refname="spine" type="AvatarBoneScale"><var name="_boneName" value="spine"/><var name="_ratio" value="0.2"/></object>
<object refname="tail" type="AvatarBoneScale"><var name="_boneName" value="tail"/><var name="_ratio" value="0.5"/></object>
<object refname="male" type="AvatarConfig" root="true"><var name="_name" value="male"/><var name="_gender" value="GENDER_Male"/>
  <var name="_skeletonFile" value="AvatarRig"/><var name="_defaultPieces" ref="this.outfitM"/></object>
<object refname="outfitM" type="AvatarPieceList" count="2"><listitem ref="AvatarPieces.headM"/><listitem ref="AvatarPieces.torsoM"/></object>
<object refname="odd" type="AvatarConfig" root="true"><var name="_name" value="odd"/><var name="_gender" value="7"/></object>
)";
}

// root (unskinned), hip, spine, tail (unskinned); two inverse joints.
inline const char* avatarSkeleton()
{
    // The bones form one chain, each _parentIndex being the place of the bone before it in the
    // list. _blendMatrixIndex picks from the two inverse joints: hip takes 0, spine takes 1, and
    // -1 marks root and tail. The second matrix holds 1 to 12 outside its last column, so a
    // transposed or shifted read shows up as wrong numbers.
    return R"(
<object refname="info" type="kqSkeleton2Info" root="true"><var name="_skeletonList" ref="this.list"/></object>
<object refname="list" type="kqSkeleton2List" count="1"><listitem ref="this.rig"/></object>
<object refname="rig" type="kqSkeleton2"><var name="_name" value="rig"/><var name="_boneList" ref="this.bones"/>
  <var name="_inverseJointArray" count="2">
    <arrayitem value="1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-1,0,1"/>
    <arrayitem value="1,2,3,0, 4,5,6,0, 7,8,9,0, 10,11,12,1"/>
  </var></object>
<object refname="bones" type="kqSkeletonBoneList" count="4">
  <listitem ref="this.root"/><listitem ref="this.hip"/><listitem ref="this.spine"/><listitem ref="this.tail"/></object>
<object refname="root" type="kqSkeletonBone"><var name="_name" value="root"/><var name="_blendMatrixIndex" value="-1"/></object>
<object refname="hip" type="kqSkeletonBone"><var name="_name" value="hip"/><var name="_parentIndex" value="0"/><var name="_blendMatrixIndex" value="0"/></object>
<object refname="spine" type="kqSkeletonBone"><var name="_name" value="spine"/><var name="_parentIndex" value="1"/><var name="_blendMatrixIndex" value="1"/></object>
<object refname="tail" type="kqSkeletonBone"><var name="_name" value="tail"/><var name="_parentIndex" value="2"/><var name="_blendMatrixIndex" value="-1"/></object>
)";
}

inline const char* avatarPalettes()
{
    // Order matters, as palettes are told apart by place: the empty one holds place 3 and so keeps
    // skin at 4. Red is one object shared by two palettes, at place 0 in the first and 1 in the
    // second.
    return R"(
<object refname="list" type="PickerPaletteList" root="true" count="5">
  <listitem ref="this.first"/><listitem ref="this.second"/><listitem ref="this.eyes"/><listitem ref="this.unused"/><listitem ref="this.skin"/></object>
<object refname="first" type="PickerPalette" count="3"><listitem ref="this.red"/><listitem ref="this.green"/><listitem ref="this.white"/></object>
<object refname="second" type="PickerPalette" count="2"><listitem ref="this.blue"/><listitem ref="this.red"/></object>
<object refname="eyes" type="PickerPalette" count="1"><listitem ref="this.brown"/></object>
<object refname="unused" type="PickerPalette" count="0"/>
<object refname="skin" type="PickerPalette" count="1"><listitem ref="this.tan"/></object>
<object refname="red" type="PickerColor"><var name="_color" value="255,0,0"/></object>
<object refname="green" type="PickerColor"><var name="_color" value="0,255,0"/></object>
<object refname="white" type="PickerColor"><var name="_color" value="255,255,255"/></object>
<object refname="blue" type="PickerColor"><var name="_color" value="0,0,255"/></object>
<object refname="brown" type="PickerColor"><var name="_color" value="102,51,0"/></object>
<object refname="tan" type="PickerColor"><var name="_color" value="204,153,102"/></object>
)";
}

struct AvatarFolder : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        // A failed assertion leaves SetUp here, before the services are touched, and googletest
        // then skips the test body.
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
        previousSaves = gameServices().saves;
        previousNotifications = gameServices().notifications;
        gameServices().saves = &bridge;
        gameServices().notifications = &bridge;
        ObjectMessenger::getInstance().initialise();
    }
    void TearDown() override
    {
        // Goes first, so that anything the system calls while it is destroyed still finds the
        // bridge in place. The drain after it also covers messages posted during that destruction.
        AvatarSystem::destroyInstance();
        ObjectMessenger::getInstance().drainPosted();
        // The services hold plain pointers to a member of this fixture, so they must be put back
        // before the fixture is gone.
        gameServices().saves = previousSaves;
        gameServices().notifications = previousNotifications;
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
    void writeAvatarData()
    {
        // The file names are part of the data: references such as AvatarPieces.headF use the stem,
        // and the configs' _skeletonFile value AvatarRig matches the skeleton file below. Renaming
        // one means changing the texts too.
        writeKqx("Kqx/AvatarPieceTypes.kqx", avatarPieceTypes());
        writeKqx("Kqx/AvatarPieces.kqx", avatarPieces());
        writeKqx("Kqx/AvatarConfig.kqx", avatarConfigs());
        writeKqx("Kqx/PickerPaletteList.kqx", avatarPalettes());
        writeKqz("Skeletons/AvatarRig.kqz", avatarSkeleton());
        // The one part file written here, matching the _file of headF. Its scene is a single named
        // group with no geometry in it.
        writeKqz("AvatarPartsHigh/Head_f.kqz",
                 "<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.g\"/></object>"
                 "<object refname=\"g\" type=\"kqGroup\"><var name=\"_name\" value=\"headGeometry\"/></object>\n");
    }
    AvatarSystem& system() { return *AvatarSystem::getInstance(); }
    // The gender is needed as well as file and type, since Guitar_a is in the data for both
    // genders.
    Data::AvatarPiece* piece(const char* file, const char* type, int gender = 1)
    {
        return system().findPiece(file, type, gender);
    }
    // Plays the part of a frame for posted messages: call it before checking the effect of
    // something that was posted.
    void frame() { ObjectMessenger::getInstance().drainPosted(); }

    // googletest makes a new fixture for each test, so the counts start at zero and the event list
    // empty.
    AvatarSaveDouble bridge;
    SaveBridge* previousSaves = nullptr;
    NotificationCentre* previousNotifications = nullptr;
};

} // namespace Vyx::Game::Test
