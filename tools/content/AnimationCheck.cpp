/*
 * Checks the character animations in two stages: it gathers names from the catalogue and the menu
 * avatar's tables, then loads each named file and looks inside it. Loading goes through the
 * caller's need callback and faults go to its problem callback, so nothing here throws or stops at
 * the first bad file. The catalogue pass also builds the set of keys against which the songs' cue
 * events are matched, so it has to come before the cue pass.
 */
#include "tools/content/AnimationCheck.h"

#include <cstring>
#include <set>

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/AnimationData.h"
#include "game/data/ChartData.h"
#include "game/presentation/AnimationLibrary.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "tools/content/AvatarRig.h"

namespace Vyx::Game::Content {

namespace {

bool rigBone(const char* name)
{
    // A null name matches no bone, so a track without a name is refused like one with an unknown
    // name.
    for (const Rig::Bone& b : Rig::kBones)
        if (name && strcmp(b.name, name) == 0)
            return true;
    return false;
}

// Every datum a set reaches, so data named only by a set are followed too.
void collect(const Data::AnimationDatumList* list, std::set<const Data::AnimationDatum*>& out)
{
    // A null list adds nothing and null entries are skipped; the set drops data that several lists
    // share.
    for (int32_t i = 0; list && i < list->size(); ++i)
        if ((*list)[i])
            out.insert((*list)[i]);
}

} // namespace

std::vector<std::string> menuAnimationNames()
{
    std::vector<std::string> names;
    // Names may repeat across genders and entries; callers that need each name once put them in a
    // set, as checkAnimations does.
    for (int32_t gender : {0, 1})
        for (int32_t e = 0; e < MenuAvatarEntity::kEntryCount; ++e)
            for (const char* n : {MenuAvatarEntity::firstAnimation(gender, e), MenuAvatarEntity::followUpAnimation(gender, e)})
                if (n && *n)
                    names.push_back(n);
    names.push_back(MenuAvatarEntity::kMoveAnimation);
    return names;
}

// Returns only the first problem found, so a file with several bad tracks names just the earliest
// one.
std::string animationFileProblem(Core::kqObjectDirectory* d)
{
    auto* info = d ? Data::findFirst<Data::AnimationInfo>(d) : nullptr;
    if (!info)
        return "holds no AnimationInfo";
    auto* keyed = Anim::kqAsA<Anim::kqAnimation2Keyframed>(info->_actorAnimation);
    if (!keyed)
        return "its AnimationInfo holds no keyframed skeletal animation";
    if (keyed->getKeyCount() < 2 || keyed->getDuration() <= 0)
        return "its animation has fewer than two keys or no length";
    for (int32_t i = 0; i < keyed->getTransformSourceCount(); ++i)
    {
        Sg::kqTransformSource2* source = keyed->getTransformSource(i);
        const char* bone = source ? source->getNameOrNull() : nullptr;
        // A missing source and a nameless one both arrive here as null and are reported with empty
        // quotes.
        if (!rigBone(bone))
            return std::string("a track names '") + (bone ? bone : "") + "', no bone of the performer's skeleton";
    }
    return {};
}

void checkAnimations(const NeedFile& need, const ReportProblem& problem, const std::vector<std::string>& cueFiles)
{
    const char* catalogue = AnimationLibrary::kCatalogue;
    Core::kqObjectDirectory* d = need("Data", catalogue, "the animation catalogue");
    std::set<std::string> keys, files;
    std::set<const Data::AnimationDatum*> reached;
    // Without a catalogue this loop is skipped, leaving only the menu animations to check.
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
    {
        Core::kqObject* o = d->getObject(i);
        if (auto* datum = Anim::kqAsA<Data::AnimationDatum>(o))
        {
            // Only data that are objects of the directory itself give a key; a datum reached just
            // through a set adds its files but no name for cues.
            reached.insert(datum);
            if (datum->_key.c_str())
                keys.insert(datum->_key.c_str());
        }
        else if (auto* special = Anim::kqAsA<Data::SpecialAnimations>(o))
        {
            for (auto* a : special->_defaultAnim)
                reached.insert(a);
            for (auto* a : special->_introAnim)
                reached.insert(a);
            for (auto* a : special->_songOverAnim)
                reached.insert(a);
            for (int32_t s = 0; special->_starPowerAnims && s < special->_starPowerAnims->size(); ++s)
                if (const Data::StarPowerAnimations* set = (*special->_starPowerAnims)[s])
                {
                    for (auto* a : set->_introAnim)
                        reached.insert(a);
                    // Each slideshow slot holds a whole list of data, where an intro slot holds a
                    // single datum.
                    for (auto* list : set->_slideshowAnim)
                        collect(list, reached);
                }
        }
        else if (auto* fingers = Anim::kqAsA<Data::FingerAnimations>(o))
        {
            reached.insert(fingers->_neckArmAnim);
            collect(fingers->_guitarStrumAnims, reached);
            collect(fingers->_bassStrumAnims, reached);
            // The table is walked by slot up to its capacity, so empty slots must be passed over
            // before their value is read.
            if (Data::FingerAnimationHashTable* table = fingers->_neckFingerAnims)
                for (uint32_t k = 0; k < table->getCapacity(); ++k)
                    if (table->isValid(k))
                        collect(table->valueAt(k).get(), reached);
        }
        else if (auto* faces = Anim::kqAsA<Data::FacialAnimations>(o))
            for (int32_t level = 0; level < Data::FacialAnimations::kLevelCount; ++level)
                collect(faces->forLevel(level), reached);
    }
    // The fixed arrays and the neck arm are inserted without a null test, so null has to leave the
    // set before the loop below dereferences its members.
    reached.erase(nullptr);
    for (const Data::AnimationDatum* datum : reached)
    {
        // A file shared by both genders lands in the set once and is loaded once.
        for (bool male : {true, false})
            if (const char* file = datum->fileFor(male))
                files.insert(file);
    }
    for (const std::string& name : menuAnimationNames())
        files.insert(name);
    for (const std::string& name : files)
    {
        // The name "Perf_Idle_Fast" becomes "Animations/Perf_Idle_Fast.kqz".
        const std::string path = std::string("Animations/") + name + ".kqz";
        if (Core::kqObjectDirectory* a = need(catalogue, path, "animation"))
            if (std::string why = animationFileProblem(a); !why.empty())
                problem(path, why);
    }
    for (const std::string& cues : cueFiles)
    {
        Core::kqObjectDirectory* c = need("Kqx/Songlist.kqx", cues, "performer cues");
        auto* list = c ? Data::findFirst<Data::TimedEventList>(c) : nullptr;
        if (c && !list)
            problem(cues, "holds no TimedEventList");
        // Events match a datum's key, not its file: "strum_loop" is found although its file is
        // "Perf_Event_StrumLoop". Testing d keeps a missing catalogue from flagging every event,
        // and null event text is replaced before a string is built from it.
        for (int32_t i = 0; d && list && i < list->size(); ++i)
            if (const Data::TimedEvent* e = (*list)[i]; e && !keys.count(e->mEvent.c_str() ? e->mEvent.c_str() : ""))
                problem(cues, std::string("the event '") + (e->mEvent.c_str() ? e->mEvent.c_str() : "") +
                                  "' names no animation of " + catalogue);
    }
}

} // namespace Vyx::Game::Content
