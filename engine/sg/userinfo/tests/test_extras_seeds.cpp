// fuzz_sg_extras' seeds for user information, scene information, transform sources, time
// transforms and bone selections: stores of every value kind, a hashed store stored unsorted
// with mixed and repeated keys, sources with no, one and many keys, durations <= 0, lists
// shorter than their times, flat sources whose stride or offsets do not fit, and selections
// outside any palette. Each stored seed (.kqb and .kqz) reads to what is made
// here (KQ_WRITE_SG_EXTRAS_SEEDS=1 writes them afresh); the harness's own test runs them all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/iterate/kqGraphIterator.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_seed_files.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "engine/sg/tests/support/support_sg_classes.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace fs = std::filesystem;

namespace
{

// The build runs tests from its root; sources name themselves relative to it.
const fs::path kSeeds =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "tests" / "corpus" / "fuzz_sg_extras";

// Small builders for the graphs the seeds are made from. Many of them set fields and lists
// directly, because the cases need states that the ordinary setters might refuse or put in order.
class ExtrasSeeds : public Test::NoBlockLeft<Test::SceneObjectsTest>
{
protected:
    // A reference the caller stores into a field.
    template <class T> T* ref(T* o)
    {
        o->addRef();
        return o;
    }
    // Either argument may be null and leaves its field null, which the cases use for a property
    // without a key or without a value. Key and value gain a reference here, so one value can
    // serve several properties.
    kqProperty* property(kqPropertyKey* key, kqPropertyValue* value)
    {
        auto* p = make<kqProperty>();
        p->_key = key ? ref(key) : nullptr;
        p->_value = value ? ref(value) : nullptr;
        return p;
    }
    kqIntKey* intKey(int32_t v)
    {
        auto* k = make<kqIntKey>();
        k->_value = v;
        return k;
    }
    kqStringKey* stringKey(const char* v)
    {
        auto* k = make<kqStringKey>();
        k->_value = v;
        return k;
    }
    // One value of every kind.
    std::vector<kqPropertyValue*> values()
    {
        // The cases choose values by position, so the order counts: 0 bool, 1 int, 2 float, 3
        // string, 4 enum, 5 vector. Each call makes six new objects.
        auto* b = make<kqBoolValue>();
        b->_value = true;
        auto* i = make<kqIntValue>();
        i->_value = INT_MIN;
        auto* f = make<kqFloatValue>();
        f->_value = -2.5f;
        auto* s = make<kqStringValue>();
        s->_value = "text";
        auto* e = make<kqEnumValue>();
        e->_value = 3;
        e->_label = "third";
        auto* v = make<kqVec3fValue>();
        v->_value = Math::kqVec3f{1, 2, 3};
        return {b, i, f, s, e, v};
    }
    // Puts a geometry below a transform driven by the source. The class found at run time decides
    // which of the two inputs is set; a source of neither class leaves both unset.
    kqTransform* under(Core::kqObject* source)
    {
        auto* t = make<kqTransform>();
        if (auto* legacy = dynamic_cast<kqTransformSource*>(source))
            t->setTransformInput(legacy);
        else if (auto* flat = dynamic_cast<kqTransformSource3*>(source))
            t->setTransformInput3(flat);
        t->appendChild(make<kqGeometry>());
        return t;
    }
    // Makes a sequence with evenly spaced keys, key k at k * 250000000 with an x translation of k.
    // The duration is independent of the keys: five keys end at 1000000000 even when the duration
    // is -7. With no keys the loop does nothing.
    kqTransformSequence1_5* legacy(int32_t keys, int64_t duration, Utils::KQ_UTILS_PLAY_MODE mode)
    {
        auto* s = make<kqTransformSequence1_5>();
        s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION |
                                KQ_MATH_TRANSFORM_SCALE);
        EXPECT_TRUE(s->setKeyframeCount(keys));
        for (int32_t k = 0; k < keys; ++k)
        {
            // Widened before the product, since 9 * 250000000 no longer fits 32 bits.
            s->setTimeAsLong(k, int64_t(k) * 250000000);
            s->setTranslation(k, Math::kqVec3f{float(k), 0, 0});
        }
        s->setDuration(duration);
        s->_playMode = mode;
        return s;
    }
    // Appends the times exactly as given, so they may repeat or run backwards. The three lists
    // grow together and start out equally long; a case that wants one shorter cuts it afterwards.
    kqTransformSequence2* named(std::initializer_list<int32_t> times, int32_t duration, Utils::KQ_UTILS_PLAY_MODE mode)
    {
        auto* s = make<kqTransformSequence2>();
        s->setSupportedTransforms(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        for (int32_t t : times)
        {
            s->_timeList->append(t);
            s->_translationList->append(Math::kqVec3f{float(t), 0, 0});
            s->_quaternionList->append(Math::kqQuaternionf{0, 0, 0, 1});
        }
        s->_duration = duration;
        s->_playMode = mode;
        return s;
    }
    // Returns the group it was given, so calls can be nested. A node may be passed to several
    // calls and then has several parents.
    static kqGroup* group(std::initializer_list<kqNode*> children, kqGroup* g)
    {
        for (kqNode* c : children)
            g->appendChild(c);
        return g;
    }

    using Build = std::function<std::vector<Core::kqObject*>()>;
    // Pairs each seed's name with a function that builds its objects when called and returns the
    // top ones. The functions use the fixture through this and must run while it exists.
    std::vector<std::pair<std::string, Build>> cases()
    {
        return {
            {"xform42_user_info_every_value",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* simple = make<kqSimpleUserInfo>();
                 int32_t k = 0;
                 // Each value is held by two properties, one under an int key and one under a
                 // string key, so the seed also covers shared values.
                 for (kqPropertyValue* v : values())
                 {
                     simple->addProperty(property(intKey(k), v));
                     // Even k gives "B" and odd k gives "a", so each string key comes three times.
                     // The simple store takes them all.
                     simple->addProperty(property(stringKey(k % 2 ? "a" : "B"), v));
                     ++k;
                 }
                 simple->addProperty(property(intKey(0), nullptr)); // alike keys, no value
                 simple->appendChild(make<kqGeometry>());
                 auto* hashed = make<kqHashedUserInfo>();
                 // The keys arrive unsorted and the store orders them INT_MIN, -1, 0, 7, INT_MAX.
                 // The low two bits choose the value: INT_MAX, 7 and -1 give 3, the string;
                 // INT_MIN and 0 give 0, the bool.
                 for (int32_t key : {INT_MAX, 7, INT_MIN, -1, 0})
                     hashed->addProperty(property(intKey(key), values()[size_t(key & 3)]));
                 auto* strings = make<kqHashedUserInfo>();
                 // These are out of order as well: compared by bytes, "B" comes before "a" and
                 // "b".
                 for (const char* key : {"b", "B", "", "a"})
                     strings->addProperty(property(stringKey(key), values()[3]));
                 // User infos are groups, so one store can hang below another.
                 hashed->appendChild(strings);
                 return {group({simple, hashed}, make<kqGroup>())};
             }},
            {"xform42_hashed_stored_unsorted_mixed",
             [this]() -> std::vector<Core::kqObject*>
             {
                 // Stored through the list itself: the store's order and key class are not kept.
                 auto* hashed = make<kqHashedUserInfo>();
                 // The first key settles the class when the list is read. Of the seven entries,
                 // finishRead keeps INT_MIN, 2 and 9, and refuses the string key, the property
                 // without a key, the second 9 and the null slot.
                 hashed->appendProperty(property(intKey(9), values()[1]));
                 hashed->appendProperty(property(stringKey("x"), values()[2]));
                 hashed->appendProperty(property(intKey(INT_MIN), values()[3]));
                 hashed->appendProperty(property(nullptr, values()[4]));
                 hashed->appendProperty(property(intKey(9), values()[5]));
                 hashed->appendProperty(nullptr);
                 // Kept on reading although it has no value, since finishRead looks at keys alone.
                 hashed->appendProperty(property(intKey(2), nullptr));
                 hashed->appendChild(make<kqGeometry>());
                 return {group({hashed}, make<kqGroup>())};
             }},
            {"xform42_scene_info_and_iterator",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* camera = make<kqCamera>();
                 auto* shared = group({camera}, make<kqGroup>());
                 // shared hangs below the root and below a second group, so the one camera has two
                 // paths: root, shared, camera and root, group, shared, camera.
                 auto* root = group({shared, group({shared}, make<kqGroup>())}, make<kqGroup>());
                 auto* info = make<kqSceneInfo>();
                 // The graph has to be set before the three calls that derive from it; without one
                 // they would leave empty lists and a range of 0 to 0.
                 info->setSceneGraph(root);
                 info->collectCameras();
                 info->computeAnimationRange();
                 info->collectTextures();
                 // Set after computeAnimationRange, which would overwrite it. The seed therefore
                 // holds the two 64-bit extremes instead of a computed range.
                 info->_animationBegin = INT64_MIN;
                 info->_animationEnd = INT64_MAX;
                 auto* iterator = make<kqGraphIterator>();
                 iterator->_matchName = "camera";
                 iterator->_matchNameCaseSensitive = false;
                 auto* path = make<kqGraphPath>();
                 path->push(root);
                 // Steps from the root to its second child, the group that holds shared.
                 path->pushChild(1);
                 return {root, info, iterator, path};
             }},
            {"xform42_sequences_short_and_empty",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* root = make<kqGroup>();
                 // From here the sequences have no key, one key and then several, each with a
                 // duration of zero or less.
                 root->appendChild(under(legacy(0, -1, Utils::KQ_UTILS_PLAY_MODE_REPEAT)));
                 root->appendChild(under(legacy(1, 0, Utils::KQ_UTILS_PLAY_MODE_LOOP)));
                 root->appendChild(under(legacy(5, -7, Utils::KQ_UTILS_PLAY_MODE_LOOP)));
                 // Six times, but two translations and no rotations once the lists are cut. The
                 // first time is 0, so adding the largest duration just fits into 64 bits.
                 kqTransformSequence1_5* cut = legacy(6, INT64_MAX, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
                 cut->_xlateList->setCount(2); // shorter than the times
                 cut->_quatList->setCount(0);
                 cut->_uniformTimeEnabled = true;
                 root->appendChild(under(cut));
                 root->appendChild(under(named({}, -1, Utils::KQ_UTILS_PLAY_MODE_REPEAT)));
                 root->appendChild(under(named({5}, 0, Utils::KQ_UTILS_PLAY_MODE_LOOP)));
                 // 10 comes twice in a row and 20 follows 30, so the times neither rise strictly
                 // nor stay sorted. Cutting the translations to three leaves the last two times
                 // without one.
                 kqTransformSequence2* equal = named({0, 10, 10, 30, 20}, 0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
                 equal->_translationList->setCount(3);
                 root->appendChild(under(equal));
                 // The play mode is a plain number turned into the enum, together with a negative
                 // duration.
                 root->appendChild(under(named({0, 100, 200}, -50, Utils::KQ_UTILS_PLAY_MODE(7))));
                 // Flat sources made from a sequence, then with a stride and offsets that do not fit.
                 auto* flat = make<kqTransformSource3>();
                 flat->buildFromSequence(legacy(4, 1000000000, Utils::KQ_UTILS_PLAY_MODE_LOOP));
                 root->appendChild(under(flat));
                 auto* odd = make<kqTransformSource3>();
                 odd->buildFromSequence(legacy(3, 0, Utils::KQ_UTILS_PLAY_MODE_REPEAT));
                 // Overwritten after the build, which fills these fields from the sequence; set
                 // earlier, the odd values would be lost.
                 odd->_channelOffsets[0] = 250;
                 odd->_duration = -3.0f;
                 root->appendChild(under(odd));
                 auto* none = make<kqTransformSource3>();
                 none->buildFromSequence(legacy(2, 0, Utils::KQ_UTILS_PLAY_MODE_REPEAT));
                 none->_dataStride = 0;
                 root->appendChild(under(none));
                 return {root};
             }},
            {"xform42_time_transforms_and_selections",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* root = make<kqGroup>();
                 // The modes are plain numbers turned into the enum, with -1 as a negative one.
                 for (int32_t mode : {0, 1, 2, 3, -1})
                 {
                     auto* t = make<kqRepeatTimeTransform>();
                     t->_repeatMode = RepeatMode(mode);
                     // Mode 2 gets scale 1 with cutoff and initial time both 3. Mode 1 gets scale
                     // -2 and a cutoff of 0.5, below its initial time of 1. The other modes run
                     // with scale -2 from 1 towards a cutoff of 3.
                     t->_scale = mode == 2 ? 1.0f : -2.0f;
                     t->_cutoff = mode == 1 ? 0.5f : 3.0f;
                     t->_initialTime = mode == 2 ? 3.0f : 1.0f;
                     // Three keys end at 2 * 250000000 = 500000000, exactly the duration.
                     t->appendChild(under(legacy(3, 500000000, Utils::KQ_UTILS_PLAY_MODE_REPEAT)));
                     root->appendChild(t);
                 }
                 auto* clamp = make<kqClampTimeTransform>();
                 clamp->_cutoff = 0.0f;
                 root->appendChild(clamp);
                 // One below the first index, the first two, and the largest there is, each on its
                 // own node with a geometry below it.
                 for (int32_t index : {-1, 0, 1, INT_MAX})
                 {
                     auto* bone = make<kqModelViewMatrixBoneSelect>();
                     bone->_matrixIndex = index;
                     bone->appendChild(make<kqGeometry>());
                     root->appendChild(bone);
                 }
                 auto* blend = make<kqBlendMatrixSelect>();
                 // Here the ordinary and the out-of-range indices share one list, so a reader of
                 // it must test each entry and not just the first.
                 for (int32_t index : {0, -5, INT_MAX, 2})
                     blend->_blendMatrixIndices->append(index);
                 blend->appendChild(make<kqGeometry>());
                 root->appendChild(blend);
                 auto* recorder = make<kqBlendTransformRecorder>();
                 recorder->_blendMatrixIndices->append(-3);
                 root->appendChild(recorder);
                 return {root};
             }},
        };
    }

};

TEST_F(ExtrasSeeds, TheStoredSeedsHoldWhatIsMadeHere)
{
    for (auto& [name, build] : cases())
    {
        // build runs inside the loop, so a case's objects are made when its turn comes. The name
        // is both the seed's name and what tells a failing case apart.
        TestSeeds::checkSgExtrasSeeds(kSeeds, name, build());
    }
}

} // namespace
