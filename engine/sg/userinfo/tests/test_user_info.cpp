// Property stores and scene information: key order, the two stores' rules, a hashed store
// as read from a file (sorted, one key class), and what a scene info derives from its graph.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Builders for keys and tagged properties. own keeps the reference an object is made with, so the
// tests do not release these objects themselves.
class UserInfo : public Test::NoBlockLeft<Test::SgTest>
{
protected:
    kqIntKey* intKey(int32_t v)
    {
        kqIntKey* k = own(kqIntKey::instantiateFromPool(nullptr));
        k->_value = v;
        return k;
    }
    kqStringKey* stringKey(const char* v)
    {
        kqStringKey* k = own(kqStringKey::instantiateFromPool(nullptr));
        k->_value = v;
        return k;
    }
    // A property holding its own reference to the key and a value tagged v.
    kqProperty* property(kqPropertyKey* key, int32_t v)
    {
        kqProperty* p = own(kqProperty::instantiateFromPool(nullptr));
        // The fixture still holds the key through own, so the property needs a reference of its
        // own. The value below is not passed to own: its first reference goes straight into the
        // field.
        if (key)
            key->addRef();
        p->_key = key;
        kqIntValue* value = kqIntValue::instantiateFromPool(nullptr);
        value->_value = v;
        p->_value = value;
        return p;
    }
    // Reads the tags in list order, which shows both what a store holds and how it is sorted. Each
    // entry must be a property with an int value, as the cast is unchecked and a null entry would
    // be dereferenced.
    static std::vector<int32_t> values(const kqUserInfo* info)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < info->getPropertyCount(); ++i)
            out.push_back(static_cast<kqIntValue*>(info->getProperty(i)->_value)->_value);
        return out;
    }
};

TEST_F(UserInfo, IntKeysCompareWithoutOverflow)
{
    EXPECT_LT(intKey(INT_MIN)->compare(intKey(1)), 0) << "INT_MIN - 1 wrapped to positive";
    EXPECT_GT(intKey(INT_MAX)->compare(intKey(-1)), 0);
    EXPECT_EQ(intKey(7)->compare(intKey(7)), 0);
    // Bytes decide, not the alphabet: "B" is 66 and "a" is 97.
    EXPECT_LT(stringKey("B")->compare(stringKey("a")), 0) << "byte-wise";
    // Keys of two classes order by class name and never read each other's value.
    EXPECT_LT(intKey(5)->compare(stringKey("x")), 0);
    EXPECT_GT(stringKey("x")->compare(intKey(5)), 0);
    // Any key orders after a missing one, so comparing with null gives an answer.
    EXPECT_GT(intKey(5)->compare(nullptr), 0);
    EXPECT_FALSE(intKey(1)->isSameKind(nullptr));
}

TEST_F(UserInfo, HashedStoreOneKeyClassInOrder)
{
    kqHashedUserInfo* info = own(kqHashedUserInfo::instantiateFromPool(nullptr));
    // Tags equal the keys here, so the list of tags below is also the list of keys.
    for (int32_t k : {5, 1, 3, INT_MIN})
        EXPECT_TRUE(info->addProperty(property(intKey(k), k)));
    // The tag 99 would show up in the next line if the stored property were replaced instead of
    // the new one refused.
    EXPECT_FALSE(info->addProperty(property(intKey(3), 99))) << "one property per key";
    EXPECT_EQ(values(info), (std::vector<int32_t>{INT_MIN, 1, 3, 5}));
    EXPECT_FALSE(info->addProperty(property(stringKey("3"), 7))) << "a second key class is refused";
    EXPECT_FALSE(info->addProperty(property(nullptr, 7)));
    EXPECT_EQ(info->getPropertyCount(), 4);
    // 4 belongs between 3 and 5, so the search ends on the entry of 5 and must not take it for a
    // match.
    EXPECT_EQ(info->findProperty(intKey(4)), nullptr);
    EXPECT_FALSE(info->removeProperty(intKey(4)));
    // A key of another class orders by class name, so it lands at one end of the int keys and
    // matches none.
    EXPECT_EQ(info->findProperty(stringKey("3")), nullptr);
    ASSERT_NE(info->findProperty(intKey(INT_MIN)), nullptr);
    // The searches above have already made the probe, so this returns that same one.
    ASSERT_NE(info->getSearchProperty(), nullptr);
    EXPECT_EQ(info->getSearchProperty()->_key, nullptr) << "the probe's key is cleared after a search";
    EXPECT_EQ(info->getSearchProperty()->getMemoryPool(), info->getMemoryPool());
    EXPECT_TRUE(info->removeProperty(intKey(1)));
    EXPECT_EQ(values(info), (std::vector<int32_t>{INT_MIN, 3, 5}));

    kqHashedUserInfo* strings = own(kqHashedUserInfo::instantiateFromPool(nullptr));
    EXPECT_TRUE(strings->addProperty(property(stringKey("a"), 1)));
    EXPECT_TRUE(strings->addProperty(property(stringKey("B"), 2)));
    // "B" was added second but sorts first, hence tag 2 before tag 1.
    EXPECT_EQ(values(strings), (std::vector<int32_t>{2, 1}));
}

TEST_F(UserInfo, SimpleStoreKeepsAlikeKeysInOrder)
{
    kqSimpleUserInfo* info = own(kqSimpleUserInfo::instantiateFromPool(nullptr));
    EXPECT_TRUE(info->addProperty(property(intKey(3), 1)));
    EXPECT_TRUE(info->addProperty(property(intKey(3), 2)));
    EXPECT_TRUE(info->addProperty(property(stringKey("3"), 3)));
    // Two properties have key 3, and the search returns the one added first.
    EXPECT_EQ(static_cast<kqIntValue*>(info->findProperty(intKey(3))->_value)->_value, 1);
    EXPECT_TRUE(info->removeProperty(intKey(3)));
    // One call removes one property: tag 1 is gone, while tag 2 with the same key stays.
    EXPECT_EQ(values(info), (std::vector<int32_t>{2, 3}));
}

// The list goes from tags {1} to {2, 1} to {2, 4}, is then cut to {4} and at last widened to three
// slots.
TEST_F(UserInfo, ListAccessorsStayInsideTheList)
{
    kqSimpleUserInfo* info = own(kqSimpleUserInfo::instantiateFromPool(nullptr));
    EXPECT_TRUE(info->appendProperty(property(intKey(1), 1)));
    EXPECT_TRUE(info->insertProperty(0, property(intKey(2), 2)));
    // With two entries, 0 to 2 are places to insert, where 2 means the end; 3 would leave a gap.
    EXPECT_FALSE(info->insertProperty(3, property(intKey(3), 3)));
    EXPECT_TRUE(info->setProperty(1, property(intKey(4), 4)));
    // Replacing needs an existing entry, so the count itself is refused here although
    // insertProperty would take it.
    EXPECT_FALSE(info->setProperty(2, property(intKey(5), 5)));
    EXPECT_EQ(values(info), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(info->getProperty(-1), nullptr);
    EXPECT_EQ(info->getProperty(2), nullptr);
    EXPECT_FALSE(info->removeProperty(2));
    EXPECT_TRUE(info->removeProperty(0));
    // Growing adds empty slots. values cannot be used from here on, as it would read through them.
    EXPECT_TRUE(info->setPropertyCount(3));
    EXPECT_EQ(info->getPropertyCount(), 3);
    EXPECT_EQ(info->getProperty(2), nullptr);
}

// A stored hashed list was trusted: unsorted lists were searched by bisection, and keys of two
// classes were compared as one.
TEST_F(UserInfo, HashedStoreFromAFileIsSortedAndKeepsOneKeyClass)
{
    kqHashedUserInfo* info = own(kqHashedUserInfo::instantiateFromPool(nullptr));
    info->setName("props");
    // appendProperty does not check keys or order, so the list gets into a state that addProperty
    // would refuse.
    for (kqProperty* p : {property(intKey(9), 1), property(stringKey("x"), 2), property(intKey(2), 3),
                          property(nullptr, 4), property(intKey(9), 5), property(intKey(-4), 6)})
        info->appendProperty(p);
    // Called by hand in place of a reader. Tags 1, 3, 5 and 6 have int keys 9, 2, 9 and -4; sorted
    // they are 6, 3, 1, 5, and 5 goes because it repeats key 9.
    info->finishRead();
    EXPECT_EQ(values(info), (std::vector<int32_t>{6, 3, 1})) << "sorted; the first of two equal keys stays";
    ASSERT_NE(info->findProperty(intKey(2)), nullptr);
    EXPECT_EQ(static_cast<kqIntValue*>(info->findProperty(intKey(9))->_value)->_value, 1);
    // The class was settled by the first stored key, an int, and still holds for later additions.
    EXPECT_FALSE(info->addProperty(property(stringKey("x"), 7)));
}

// The same through the text reader: the stored list comes out sorted, one key class, no repeats.
TEST_F(UserInfo, HashedStoreReadFromText)
{
    // The list holds keys 9, "x", INT_MIN, 9 and 2 with values 1 to 5. Both nines refer to one key
    // object, so dropping the repeated property must leave the key alive for the one that stays.
    const char* text = R"(<kqx>
	<object refname="info" type="kqHashedUserInfo" root="true">
		<var name="_name" value="props"/>
		<var name="_propertyList" ref="this.props"/>
	</object>
	<object refname="props" type="kqPropertyList" count="5">
		<listitem ref="this.p9"/>
		<listitem ref="this.px"/>
		<listitem ref="this.pmin"/>
		<listitem ref="this.p9again"/>
		<listitem ref="this.p2"/>
	</object>
	<object refname="p9" type="kqProperty">
		<var name="_key" ref="this.k9"/>
		<var name="_value" ref="this.v1"/>
	</object>
	<object refname="px" type="kqProperty">
		<var name="_key" ref="this.kx"/>
		<var name="_value" ref="this.v2"/>
	</object>
	<object refname="pmin" type="kqProperty">
		<var name="_key" ref="this.kmin"/>
		<var name="_value" ref="this.v3"/>
	</object>
	<object refname="p9again" type="kqProperty">
		<var name="_key" ref="this.k9"/>
		<var name="_value" ref="this.v4"/>
	</object>
	<object refname="p2" type="kqProperty">
		<var name="_key" ref="this.k2"/>
		<var name="_value" ref="this.v5"/>
	</object>
	<object refname="k9" type="kqIntKey"><var name="_value" value="9"/></object>
	<object refname="kx" type="kqStringKey"><var name="_value" value="x"/></object>
	<object refname="kmin" type="kqIntKey"><var name="_value" value="-2147483648"/></object>
	<object refname="k2" type="kqIntKey"><var name="_value" value="2"/></object>
	<object refname="v1" type="kqIntValue"><var name="_value" value="1"/></object>
	<object refname="v2" type="kqIntValue"><var name="_value" value="2"/></object>
	<object refname="v3" type="kqIntValue"><var name="_value" value="3"/></object>
	<object refname="v4" type="kqIntValue"><var name="_value" value="4"/></object>
	<object refname="v5" type="kqIntValue"><var name="_value" value="5"/></object>
</kqx>
)";
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->readText(text, std::strlen(text), "ram:/test/props.kqx", directory), Core::kSuccess);
    // The objects read are kept by the directory, so the file object can go at once.
    file->release();
    // Found by its exact class, because the directory lists objects of several kinds. The pointer
    // takes no reference and must not be used after the resets below.
    kqHashedUserInfo* info = nullptr;
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        if (Core::kqObject* o = directory->getObject(i); o && o->getMeta() == kqHashedUserInfo::getClassMetaSafe())
            info = static_cast<kqHashedUserInfo*>(o);
    ASSERT_NE(info, nullptr);
    // Sorted keys INT_MIN, 2 and 9 have the values 3, 5 and 1; value 2 had the string key and
    // value 4 repeated key 9.
    EXPECT_EQ(values(info), (std::vector<int32_t>{3, 5, 1}));
    EXPECT_NE(info->findProperty(intKey(INT_MIN)), nullptr);
    EXPECT_EQ(info->findProperty(stringKey("x")), nullptr);
    for (Core::kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
}

// The probe is made by a search and is not part of what a file of the node holds.
TEST_F(UserInfo, WritingAHashedStoreLeavesItsProbeOut)
{
    kqHashedUserInfo* info = own(kqHashedUserInfo::instantiateFromPool(nullptr));
    EXPECT_TRUE(info->addProperty(property(intKey(9), 1)));
    // A search has to run first: without a probe in the node, the count at the end would show
    // nothing.
    ASSERT_NE(info->findProperty(intKey(9)), nullptr);
    // Reads the field itself, since getSearchProperty would make a probe where none existed.
    ASSERT_NE(info->_searchProperty, nullptr);
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(directory->appendNamedObject(info, Core::kqName("info")), Core::kSuccess);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(Core::kqKQBBuildFile(directory, {}, bytes, error), Core::kSuccess) << error;
    // The bytes already hold the whole file and the fixture still holds info, so this directory is
    // no longer needed.
    directory->release();
    Core::kqObjectDirectory* back = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQBReadOptions options;
    // Lets the directory list more than the one named object, so that the loop below can count
    // properties.
    options.rootAllObjects = true;
    ASSERT_EQ(Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/test/info.kqb", back, options, error),
              Core::kSuccess)
        << error;
    int32_t properties = 0;
    for (Core::kqObject* o : *back)
        if (o && o->getMeta() == kqProperty::getClassMetaSafe())
            ++properties;
    // A probe written along with the node would make this 2.
    EXPECT_EQ(properties, 1) << "the stored property only";
    for (Core::kqObject* o : *back)
        if (o)
            o->reset();
    back->release();
}

// Builds small graphs and the scene infos over them. An info takes a reference to its root, next
// to the one the fixture holds.
class SceneInfo : public Test::NoBlockLeft<Test::SgTest>
{
protected:
    kqGroup* group() { return own(kqGroup::instantiateFromPool(nullptr)); }
    kqCamera* camera() { return own(kqCamera::instantiateFromPool(nullptr)); }
    kqSceneInfo* info(kqNode* root)
    {
        kqSceneInfo* i = own(kqSceneInfo::instantiateFromPool(nullptr));
        i->setSceneGraph(root);
        return i;
    }
    // Copies each recorded path into a plain vector of nodes, in the order recorded, so whole
    // results can be compared at once. collectCameras must have run before, as the list is read
    // without a test for null.
    static std::vector<std::vector<kqNode*>> paths(const kqSceneInfo* i)
    {
        std::vector<std::vector<kqNode*>> out;
        for (kqGraphPath* p : *i->_cameras)
            out.emplace_back(p->_path->begin(), p->_path->end());
        return out;
    }
};

TEST_F(SceneInfo, CamerasByEveryPath)
{
    kqGroup* root = group();
    kqGroup* a = group();
    kqGroup* b = group();
    kqCamera* c = camera();
    root->appendChild(a);
    a->appendChild(b);
    b->appendChild(c);
    kqSceneInfo* i = info(root);
    ASSERT_TRUE(i->collectCameras());
    EXPECT_EQ(paths(i), (std::vector<std::vector<kqNode*>>{{root, a, b, c}}));
    root->appendChild(b); // the camera now also under root -> b
    ASSERT_TRUE(i->collectCameras());
    // Two paths and not three: each call starts a new list. The path through a comes first because
    // a is the earlier child of root.
    EXPECT_EQ(paths(i), (std::vector<std::vector<kqNode*>>{{root, a, b, c}, {root, b, c}}));
    // A camera as the graph's root has no parent to be found through, and its path is just itself.
    kqCamera* alone = camera();
    kqSceneInfo* j = info(alone);
    ASSERT_TRUE(j->collectCameras());
    EXPECT_EQ(paths(j), (std::vector<std::vector<kqNode*>>{{alone}}));
    // No graph is not a failure; the result is an empty list.
    ASSERT_TRUE(info(nullptr)->collectCameras());
}

// Shared nodes multiply the paths: 2^30 of them must not hang the walk.
TEST_F(SceneInfo, CameraWalkStopsAtItsBudget)
{
    // Built from the bottom up: each group gets its parents after its children.
    kqGroup* level = group();
    level->appendChild(camera());
    // Each new group holds the one below it twice, which doubles the paths: three rounds give 8,
    // thirty give 1073741824, from just 31 groups and one camera.
    for (int i = 0; i < 30; ++i)
    {
        kqGroup* up = group();
        up->appendChild(level);
        up->appendChild(level);
        level = up;
    }
    kqGroup* root = level;
    kqSceneInfo* i = info(root);
    EXPECT_FALSE(i->collectCameras());
    // Stopping keeps what was found so far. The first path is 32 nodes long and recorded well
    // before the budget is spent.
    EXPECT_GT(i->_cameras->getCount(), 0);
}

TEST_F(SceneInfo, AnimationRangeAndTextures)
{
    kqGroup* root = group();
    kqSceneInfo* i = info(root);
    // An old value that the call must clear even though the graph has no transform source yet.
    i->_animationBegin = 5;
    i->computeAnimationRange();
    EXPECT_EQ(i->_animationBegin, 0);
    EXPECT_EQ(i->_animationEnd, 0);

    kqTransformSequence1_5* seq = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    ASSERT_TRUE(seq->setKeyframeCount(2));
    seq->setTimeAsLong(0, 10);
    seq->setTimeAsLong(1, 20);
    // The first time plus the duration, 10 + 10, equals the last key, so both ways to the end give
    // 20. The beginning stays 0 because the range includes 0.
    seq->setDuration(10);
    kqTransform* t = own(kqTransform::instantiateFromPool(nullptr));
    t->setTransformInput(seq);
    root->appendChild(t);
    i->computeAnimationRange();
    EXPECT_EQ(i->_animationBegin, 0);
    EXPECT_EQ(i->_animationEnd, 20);
    // Now 10 + 25 = 35 passes the last key at 20, so the duration decides the end.
    seq->setDuration(25);
    i->computeAnimationRange();
    EXPECT_EQ(i->_animationEnd, 35) << "a legacy sequence's first time plus its duration";

    kqGeometry* g = own(kqGeometry::instantiateFromPool(nullptr));
    for (int k = 0; k < 2; ++k)
    {
        Attrs::kqTextureAttr2* tex = Attrs::kqTextureAttr2::instantiateFromPool(nullptr);
        g->appendAttr(tex);
        // The geometry holds its own reference from appendAttr, so the one from making the texture
        // is given back here.
        tex->release();
    }
    t->appendChild(g);
    ASSERT_NE(i->_texturesDeprecated, nullptr) << "the info is made with its list";
    // Any object will do: it makes the old list non-empty, so the count of 0 below shows that
    // collectTextures emptied it.
    i->_texturesDeprecated->append(seq);
    ASSERT_TRUE(i->collectTextures());
    // The textures are not nodes of the graph. They are reached through stored fields, from root
    // to t to g and on to its attributes.
    EXPECT_EQ(i->_textures->getCount(), 2);
    EXPECT_EQ(i->_texturesDeprecated->getCount(), 0);
}

} // namespace
