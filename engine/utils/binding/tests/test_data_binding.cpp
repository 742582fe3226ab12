// Bindings that copy straight, follow converting transforms and fall back to text; the
// shared transforms by handle, across a Core restart; the variant's references; and
// bindings read from mutated files.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/utils/binding/kqDataBinding.h"
#include "engine/utils/pumps/kqDataPump.h"
#include "engine/utils/pumps/tests/support_pumps.h"

using namespace Vyx::Core;
using namespace Vyx::Math;
using namespace Vyx::Utils;
using namespace Vyx::Utils::Test;

namespace
{
using DataBinding = kqUtilsCoreTest;

// The object is stored as a raw pointer, so its reference is added by hand. A null field name
// leaves _fieldName empty, which binds the object as a whole instead of one of its fields.
kqDataBindingEntity* entity(kqObject* object, const char* field)
{
    auto* e = kqDataBindingEntity::instantiateFromPool(nullptr);
    e->_object = object;
    kqAddRefObject(object);
    if (field)
        e->_fieldName = field;
    return e;
}

// A binding from source.field to destination.field through the named shared transforms.
kqDataBinding* bind(kqObject* source, const char* sourceField, kqObject* destination, const char* destinationField,
                    std::initializer_list<kqDataTransform*> steps = {})
{
    // The binding takes over the references that the two new entities were created with, so
    // releasing the binding is all a caller has to do for them.
    auto* b = kqDataBinding::instantiateFromPool(nullptr);
    b->_source = entity(source, sourceField);
    b->_destination = entity(destination, destinationField);
    // Without steps _transformList stays null, so the tests also cover a binding that has no list
    // at all.
    if (steps.size())
    {
        b->_transformList = kqDataTransformList::instantiateFromPool(nullptr);
        // The list counts its elements itself: callers still release the transforms they created,
        // and shared ones are appended without any release afterwards.
        for (kqDataTransform* t : steps)
            b->_transformList->append(t);
    }
    return b;
}

// Registers the base class if it is not known yet, then looks the instance up by name. A missing
// name is reported as a test failure, but the null is still returned to the caller.
kqDataTransform* shared(const char* name)
{
    kqFindMetaObject("kqDataTransform") ? void() : void(kqDataTransform::getClassMetaSafe());
    kqDataTransform* t = kqDataTransform::findByName(name);
    EXPECT_NE(t, nullptr) << name;
    return t;
}

// Asking for a class's meta object registers the class, and its shared instance is made as part of
// that. This has to run before a lookup by name or a binding that relies on a dedicated converter.
void registerTransforms()
{
    kqDataTransformBoolNegator::getClassMetaSafe();
    kqDataTransformVec4fYSelector::getClassMetaSafe();
    kqDataTransformVec3fZSelector::getClassMetaSafe();
    kqDataTransformFloatInt::getClassMetaSafe();
    kqDataTransformIntBool::getClassMetaSafe();
    kqDataTransformTypeConversion::getClassMetaSafe();
}
} // namespace

// Each row of the table sets up two fresh targets, runs one update and looks at both the result
// and the destination. Rows that fail check the destination too, where it matters that nothing was
// written.
TEST_F(DataBinding, ValuesFollowTheirTransformsAndConverters)
{
    registerTransforms();
    using Setup = std::function<void(kqPumpTarget* s, kqPumpTarget* d)>;
    struct Case
    {
        const char* what;
        const char* from;
        const char* to;
        std::vector<const char*> steps;
        // The setup gets the destination as well, so that a row can give it a value the update
        // must replace or must leave alone. The NaN row starts _i at 5, so the expected 0 has to
        // come from a write.
        Setup set;
        kqResult result;
        Setup check;
    };
    // A row without steps relies on conversion between the two field kinds, and a row with steps
    // may need one before or after them. For {1, 2, 3.5} the Z selector yields 3.5, which the int
    // destination then receives as 3. The value -3e9 lies below the smallest int, about -2.147e9,
    // and so ends at INT_MIN. In the tolerance row 1e-6 counts as true and the negator makes it
    // false, which shows because _b started as true.
    const Case cases[] = {
        {"float to int rounds toward zero", "_f", "_i", {}, [](auto s, auto) { s->_f = 2.9f; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_i, 2); }},
        {"negative float to int", "_f", "_i", {}, [](auto s, auto) { s->_f = -2.9f; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_i, -2); }},
        {"NaN to int gives 0", "_f", "_i", {}, [](auto s, auto d) { s->_f = NAN, d->_i = 5; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_i, 0); }},
        {"a float beyond the int range saturates", "_f", "_i", {}, [](auto s, auto) { s->_f = -3e9f; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_i, INT_MIN); }},
        {"one component of a kqVec4f", "_v4", "_f", {"kqDataTransformVec4fYSelector"},
         [](auto s, auto) { s->_v4 = kqVec4f{1, 2, 3, 4}; }, kSuccess, [](auto, auto d) { EXPECT_EQ(d->_f, 2); }},
        {"one component of a kqVec3f, then to int", "_v3", "_i", {"kqDataTransformVec3fZSelector"},
         [](auto s, auto) { s->_v3 = kqVec3f{1, 2, 3.5f}; }, kSuccess, [](auto, auto d) { EXPECT_EQ(d->_i, 3); }},
        {"a float made bool before negating", "_f", "_b", {"kqDataTransformBoolNegator"},
         [](auto s, auto) { s->_f = 0.0f; }, kSuccess, [](auto, auto d) { EXPECT_TRUE(d->_b); }},
        {"a float above the tolerance is true", "_f", "_b", {"kqDataTransformBoolNegator"},
         [](auto s, auto d) { s->_f = 1e-6f, d->_b = true; }, kSuccess, [](auto, auto d) { EXPECT_FALSE(d->_b); }},
        {"int to float", "_i", "_f", {}, [](auto s, auto) { s->_i = 7; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_f, 7.0f); }},
        {"float through text into a string", "_f", "_s", {}, [](auto s, auto) { s->_f = 2.5f; }, kSuccess,
         [](auto, auto d) { EXPECT_STREQ(d->_s.c_str(), "2.5"); }},
        {"a string read as a float", "_s", "_f", {}, [](auto s, auto) { s->_s = "3.25"; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_f, 3.25f); }},
        {"a string that is no number", "_s", "_f", {}, [](auto s, auto d) { s->_s = "abc", d->_f = 1; }, kFailure,
         [](auto, auto d) { EXPECT_EQ(d->_f, 1.0f); }},
        {"a string straight into a string", "_s", "_s", {}, [](auto s, auto) { s->_s = "same"; }, kSuccess,
         [](auto, auto d) { EXPECT_STREQ(d->_s.c_str(), "same"); }},
        {"a matrix straight into a matrix", "_m", "_m", {}, [](auto s, auto) { s->_m.m[15] = 9; }, kSuccess,
         [](auto, auto d) { EXPECT_EQ(d->_m.m[15], 9); }},
        // Regression: the variant copied the kind's whole size into its 16 bytes.
        {"a float cannot become a matrix", "_f", "_m", {}, [](auto s, auto) { s->_f = 1; }, kFailure,
         [](auto, auto d) { EXPECT_EQ(d->_m.m[0], 0); }},
        {"a matrix cannot pass a transform", "_m", "_f", {"kqDataTransformVec4fYSelector"}, [](auto, auto) {},
         kFailure, [](auto, auto) {}},
        // Regression: the vector's count and memory were copied byte for byte, so both
        // objects owned (and freed) one block.
        {"a vector is not shared byte for byte", "_values", "_values", {},
         [](auto s, auto)
         {
             // The source needs a real block here: with both vectors empty their block pointers
             // could be equal without any copy having happened, and the comparison would say
             // nothing.
             const float one = 1;
             static_cast<kqVectorMetaField*>(s->getMeta()->getField("_values"))->append(s, &one);
         },
         kFailure, [](auto s, auto d) { EXPECT_NE(d->_values._storage._block, s->_values._storage._block); }},
        {"a destination field that does not exist", "_f", "_nothing", {}, [](auto, auto) {}, kFailure,
         [](auto, auto) {}},
        {"a source field that does not exist writes nothing", "_nothing", "_f", {},
         [](auto, auto d) { d->_f = 4; }, kSuccess, [](auto, auto d) { EXPECT_EQ(d->_f, 4.0f); }},
    };
    for (const Case& c : cases)
    {
        kqPumpTarget* s = kqPumpTarget::instantiateFromPool(nullptr);
        kqPumpTarget* d = kqPumpTarget::instantiateFromPool(nullptr);
        c.set(s, d);
        kqDataBinding* b = bind(s, c.from, d, c.to);
        // The binding was made without steps because the row holds names; the list is built here
        // from the shared instances behind them.
        if (!c.steps.empty())
        {
            b->_transformList = kqDataTransformList::instantiateFromPool(nullptr);
            for (const char* name : c.steps)
                b->_transformList->append(shared(name));
        }
        // Failing rows report their errors, so output is silenced around the update and restored
        // before the checks.
        kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
        EXPECT_EQ(b->update(), c.result) << c.what;
        kqReportHandler::setOutputFunction(kqReportHandler::getDefaultOutputFunction());
        c.check(s, d);
        // The entities hold references to both targets, so the checks come first and the binding
        // goes before the test gives up its own references.
        b->release();
        s->release();
        d->release();
    }
}

// These bindings name no source field, so the list object itself enters the first step as an
// object reference.
TEST_F(DataBinding, ListsAsWholesAndByIndex)
{
    registerTransforms();
    // The new object gains its reference before the old one loses its own, so setting the same
    // object again could not destroy it on the way.
    auto setObject = [](kqDataBindingEntity* e, kqObject* o)
    {
        kqAddRefObject(o);
        kqReleaseObject(e->_object);
        e->_object = o;
    };
    kqFloatList* list = kqFloatList::instantiateFromPool(nullptr);
    for (float v : {1.0f, 2.0f, 3.5f})
        list->append(v);
    kqPumpTarget* d = kqPumpTarget::instantiateFromPool(nullptr);
    kqPumpTarget* other = kqPumpTarget::instantiateFromPool(nullptr);

    // The accumulator derives from kqDataTransform directly and has no shared instance, so the
    // test creates one. It adds 1, 2 and 3.5 to 6.5.
    auto* sum = kqDataTransformFloatListAccumulator::instantiateFromPool(nullptr);
    kqDataBinding* b = bind(list, nullptr, d, "_f", {sum});
    EXPECT_EQ(b->update(), kSuccess);
    EXPECT_EQ(d->_f, 6.5f);
    // On an object of another class the sum passes the reference on, which no float takes.
    setObject(b->_source, other);
    // Clears the 6.5 of the first update, so that a write by the failing one would be noticed.
    d->_f = 0;
    EXPECT_EQ(b->update(), kFailure);
    EXPECT_EQ(d->_f, 0.0f);
    b->release();

    // Regression: the index was never compared with the list's count.
    auto* at = kqDataTransformFloatListIndexer::instantiateFromPool(nullptr);
    b = bind(list, nullptr, d, "_f", {at});
    // With three elements, 1 and 0 are valid, 3 is one past the end and -1 lies before the start.
    // The updates give 2 and 1 for the valid ones, and the others leave the -1 that _f is set to,
    // a value no element has.
    for (int32_t index : {1, 0, 3, -1})
    {
        at->_index = index;
        d->_f = -1;
        // This also protects the expectation below, which reads the list only when the index is
        // valid.
        const bool inside = index >= 0 && index < 3;
        EXPECT_EQ(b->update(), inside ? kSuccess : kFailure) << index;
        EXPECT_EQ(d->_f, inside ? (*list)[index] : -1.0f) << index;
    }
    b->release();

    // An object list element into an object reference, with its reference.
    auto* pick = kqDataTransformObjectListIndexer::instantiateFromPool(nullptr);
    pick->_index = 1;
    kqObjectList* objects = kqObjectList::instantiateFromPool(nullptr);
    objects->append(list);
    objects->append(other);
    b = bind(objects, nullptr, d, "_o", {pick});
    // Taken after the list and the binding have been set up, so the only reference still to come
    // is the one of the destination field.
    const uint32_t before = other->getRefCount();
    EXPECT_EQ(b->update(), kSuccess);
    EXPECT_EQ(d->_o, other);
    // Writing the same object a second time must not count it again; a write that added a
    // reference without dropping the old one would end at before + 2.
    EXPECT_EQ(b->update(), kSuccess);
    EXPECT_EQ(other->getRefCount(), before + 1) << "the field's one reference";
    b->release();
    // Each of these was created here with one reference. The lists, the bindings and the field _o
    // held references of their own, which is why the order of this loop does not matter.
    for (kqObject* o : std::initializer_list<kqObject*>{objects, sum, at, pick, list, d, other})
        o->release();
}

// The second round repeats every check after the Core has been shut down and registered again, so
// an instance or a name left over from the first round would show up.
TEST_F(DataBinding, SharedTransformsByHandleAcrossARestart)
{
    for (int round = 0; round < 2; ++round)
    {
        kqDataTransformIntBool::getClassMetaSafe();
        kqDataTransform* t = kqDataTransform::findByName("kqDataTransformIntBool");
        ASSERT_NE(t, nullptr) << round;
        EXPECT_STREQ(t->getClassName(), "kqDataTransformIntBool");
        EXPECT_EQ(kqDataTransform::findByName("kqFrameTime"), nullptr);
        // This class is concrete but does not derive from kqDataTransformStatic, so no shared
        // instance is published for it. The names before and after it stand for nothing that is
        // shared.
        EXPECT_EQ(kqDataTransform::findByName("kqDataTransformFloatListAccumulator"), nullptr);
        EXPECT_EQ(kqDataTransform::findByName(""), nullptr);
        EXPECT_STREQ(kqDataTransform::_dataTransformNamespace.c_str(), "kqDataTransformStatic");
        // Registered later, still announced: one instance each, none twice.
        kqDataTransformVec4fWSelector::getClassMetaSafe();
        // Walks the whole list instead of looking the name up, because a lookup would not reveal a
        // second instance of the class.
        int count = 0;
        for (kqDataTransform* s : *kqDataTransform::_dataTransformList)
            count += std::string(s->getClassName()) == "kqDataTransformVec4fWSelector";
        EXPECT_EQ(count, 1);
        ASSERT_NE(kqDataTransform::findConverter(kqIntMetaField::getGenericMetaFieldSafe(),
                                                 kqBoolMetaField::getGenericMetaFieldSafe()),
                  nullptr);
        // The converter must be the very object found by name above, not just one of the same
        // class. For two equal kinds the next check expects null, since there is nothing to
        // convert.
        EXPECT_EQ(kqDataTransform::findConverter(kqIntMetaField::getGenericMetaFieldSafe(),
                                                 kqBoolMetaField::getGenericMetaFieldSafe()),
                  t);
        EXPECT_EQ(kqDataTransform::findConverter(kqIntMetaField::getGenericMetaFieldSafe(),
                                                 kqIntMetaField::getGenericMetaFieldSafe()),
                  nullptr);
        // No dedicated converter exists for string to int, so the text converter answers. It is
        // one shared object that is set to the pair asked for, so its kinds hold only until the
        // next lookup that falls back to it.
        kqDataTransform* text = kqDataTransform::findConverter(kqStringMetaField::getGenericMetaFieldSafe(),
                                                               kqIntMetaField::getGenericMetaFieldSafe());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->getClassName(), "kqDataTransformTypeConversion");
        // Both classes serve only as bases, so asking for an instance gives null rather than an
        // object without a useful apply.
        EXPECT_EQ(kqDataTransformStatic::instantiateFromPool(nullptr), nullptr);
        EXPECT_EQ(kqDataTransformDataListIndexer::instantiateFromPool(nullptr), nullptr);
        // The Core goes and comes back: the shared instances go with it and come back.
        kqCoreUnregister();
        // From here on t and text point to instances that went with the Core and must not be used;
        // both are looked up anew in the next round.
        EXPECT_EQ(kqDataTransform::_dataTransformList, nullptr);
        EXPECT_TRUE(kqDataTransform::_dataTransformNamespace.isNull());
        // Registers the Core for the next round, and leaves it registered when the test ends.
        kqCoreRegister(kqCoreHeaderVersion);
    }
}

// Nothing here calls addBinding at first: making a binding is enough to join the manager, and
// destroying it is enough to leave.
TEST_F(DataBinding, BindingsJoinTheManagerWhileTheyLive)
{
    kqPumpTarget* s = kqPumpTarget::instantiateFromPool(nullptr);
    kqPumpTarget* d = kqPumpTarget::instantiateFromPool(nullptr);
    kqDataBinding* b = bind(s, "_f", d, "_f");
    kqDataBindingManager* manager = kqDataBindingManager::getInstance();
    ASSERT_NE(manager, nullptr);
    // Asserted rather than expected, because the update below only means something if this one
    // binding is in the list.
    ASSERT_EQ(manager->_bindingList->getCount(), 1);
    s->_f = 3;
    manager->update();
    EXPECT_EQ(d->_f, 3.0f);
    // A source reached through a handle.
    kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
    ASSERT_NE(handles, nullptr);
    kqHandle h = handles->add(s, kqHandleName(kqName("test"), kqName("source")), false);
    // The direct reference is given up and set to null by hand, so that the source can only be
    // reached through the handle.
    kqReleaseObject(b->_source->_object);
    b->_source->_object = nullptr;
    b->_source->_objectHandle = h;
    s->_f = 4;
    EXPECT_EQ(b->update(), kSuccess);
    EXPECT_EQ(d->_f, 4.0f);
    // The binding keeps its handle, but the handle no longer leads to an object. The update still
    // succeeds, and the destination keeps the 4 from before.
    handles->unbindObject(s);
    EXPECT_EQ(b->update(), kSuccess) << "an unresolved source writes nothing";
    EXPECT_EQ(d->_f, 4.0f);
    b->_source->_objectHandle = kqHandle();
    // Without a destination object the binding fails (and prints the entity).
    kqReleaseObject(b->_destination->_object);
    // The field is a raw pointer whose reference was just released; left in place, it would be
    // released a second time with the entity.
    b->_destination->_object = nullptr;
    kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
    EXPECT_EQ(b->update(), kFailure);
    kqReportHandler::setOutputFunction(kqReportHandler::getDefaultOutputFunction());
    EXPECT_TRUE(manager->removeBinding(b));
    // The second removal finds nothing and says so. The binding itself is still alive, as removing
    // it from the manager does not release it.
    EXPECT_FALSE(manager->removeBinding(b));
    // Puts the binding back, so that the empty list after its release shows that its destruction
    // took it out.
    manager->addBinding(b);
    b->release();
    EXPECT_EQ(manager->_bindingList->getCount(), 0);
    s->release();
    d->release();
}

// Follows one reference count through the life of a variant: 1 for the test itself, 2 with v, 3
// with the copy, 2 once the copy is overwritten, and 1 again after the scope.
TEST_F(DataBinding, VariantsHoldWhatTheyReferTo)
{
    kqPumpTarget* o = kqPumpTarget::instantiateFromPool(nullptr);
    {
        // The constructor takes the address of the value, so an object reference is passed as a
        // pointer to the pointer.
        kqObject* p = o;
        kqVariant v(&p, kqObjectRefMetaField::getGenericMetaFieldSafe());
        EXPECT_EQ(o->getRefCount(), 2u);
        kqVariant copy = v;
        EXPECT_EQ(o->getRefCount(), 3u);
        // Assigning an empty variant drops the held reference first and then takes over the
        // missing kind, so nothing stays behind in the copy.
        copy = kqVariant();
        EXPECT_EQ(o->getRefCount(), 2u);
        kqStringRef text("held by a variant");
        kqVariant s(&text, kqStringMetaField::getGenericMetaFieldSafe());
        // The local gives up its reference, and the text stays readable through the one the
        // variant took.
        text = kqStringRef();
        EXPECT_STREQ(s.get<const char*>(), "held by a variant");
        // Kinds wider than the storage, or owning memory, are not held.
        EXPECT_EQ(kqVariant(nullptr, kqMatrix44fMetaField::getGenericMetaFieldSafe()).getType(), nullptr);
        EXPECT_EQ(kqVariant(nullptr, kqMemoryRefMetaField::getGenericMetaFieldSafe()).getType(), nullptr);
        // Four floats fill the 16 bytes exactly, so the limit includes the full capacity. The null
        // value does not matter here, as the constructor judges the kind before it looks at the
        // value.
        EXPECT_NE(kqVariant(nullptr, kqVec4fMetaField::getGenericMetaFieldSafe()).getType(), nullptr);
    }
    EXPECT_EQ(o->getRefCount(), 1u);
    o->release();

    kqMetaField* variant = kqVariantMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(variant, nullptr);
    // The storage takes 16 bytes and the kind pointer 8; the sum of 24 is rounded up to the
    // alignment of 16, which gives 32.
    EXPECT_EQ(variant->getSize(), 32u);
    EXPECT_EQ(variant->getRequiredAlignment(), 16u);
    auto* array = kqVariantArrayMetaField::instantiateFromPool(nullptr);
    array->_num = 3;
    // Three elements of 32 bytes each make 96, while computeTypeSize answers for a single element.
    EXPECT_EQ(array->getSize(), 96u);
    EXPECT_EQ(array->computeTypeSize(), 32u);
    array->release();
}

// Files whose bindings name objects, fields or transforms of the wrong classes read cleanly,
// and updating what they hold fails or writes nothing, never outside the objects.
TEST_F(DataBinding, BindingsReadFromMutatedFiles)
{
    // The files refer to their classes by name only, so every class a row may name is registered
    // before the first one is read.
    registerTransforms();
    kqPumpTarget::getClassMetaSafe();
    kqDataBinding::getClassMetaSafe();
    kqDataPump::getClassMetaSafe();
    kqDataBindingEntityListItem::getClassMetaSafe();
    // Builds one file with two targets, an entity for each, a transform in a list and the binding
    // over them. The arguments replace single names, so each row differs from a valid file in just
    // the part it tests. Only the source gets a value for _f, which is how the two targets are
    // told apart later.
    auto file = [](const std::string& destinationType, const std::string& destinationField,
                   const std::string& transformType, const std::string& sourceField)
    {
        return "<object refname=\"s\" type=\"kqPumpTarget\" root=\"true\"><var name=\"_f\" value=\"2.9\"/></object>"
               "<object refname=\"d\" type=\"kqPumpTarget\" root=\"true\"/>"
               "<object refname=\"se\" type=\"kqDataBindingEntity\"><var name=\"_object\" ref=\"this.s\"/>"
               "<var name=\"_fieldName\" value=\"" + sourceField + "\"/></object>"
               "<object refname=\"de\" type=\"" + destinationType + "\"><var name=\"_object\" ref=\"this.d\"/>"
               "<var name=\"_fieldName\" value=\"" + destinationField + "\"/></object>"
               "<object refname=\"t\" type=\"" + transformType + "\"/>"
               "<object refname=\"l\" type=\"kqDataTransformList\" count=\"1\"><listitem ref=\"this.t\"/></object>"
               "<object refname=\"b\" type=\"kqDataBinding\" root=\"true\"><var name=\"_source\" ref=\"this.se\"/>"
               "<var name=\"_destination\" ref=\"this.de\"/><var name=\"_transformList\" ref=\"this.l\"/></object>";
    };
    struct Case
    {
        const char* what;
        std::string text;
        kqResult result;
        // What the destination's _i must hold after the update; 0 means that it was left
        // untouched.
        int32_t value;
    };
    const std::string e = "kqDataBindingEntity", n = "kqDataTransformIntBool";
    // A wrong class in the list does not stop the direct conversion, so 2.9 still arrives as 2. In
    // the last row the transform yields a bool, the step to int goes through text and fails, and
    // _i stays 0. A source field the class does not have counts as nothing to write and therefore
    // succeeds.
    const Case cases[] = {
        {"as written", file(e, "_i", "kqDataTransformFloatInt", "_f"), kSuccess, 2},
        {"a destination that is no entity", file("kqDataPump", "_i", n, "_f"), kFailure, 0},
        {"a destination field of another class", file(e, "_timeDuration", n, "_f"), kFailure, 0},
        {"a source field of another class", file(e, "_i", n, "_destMeta"), kSuccess, 0},
        {"a transform that is none", file(e, "_i", "kqDataPump", "_f"), kSuccess, 2},
        {"a transform of other kinds", file(e, "_i", "kqDataTransformVec4fYSelector", "_f"), kSuccess, 2},
        {"a list item entity", file("kqDataBindingEntityListItem", "_i", "kqDataTransformFloatInt", "_f"), kSuccess,
         2},
        {"a bool that no text makes an int", file(e, "_i", n, "_f"), kFailure, 0},
    };
    for (const Case& c : cases)
    {
        // Silenced before the reading starts, since a mutated file may already cause reports
        // there.
        kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
        kqObjectDirectory* d = readKqx(c.text);
        auto* b = static_cast<kqDataBinding*>(d->getObjectOfType("kqDataBinding", 0));
        ASSERT_NE(b, nullptr) << c.what;
        kqNonRefCountedDataBindingList* live = kqDataBindingManager::getInstance()->_bindingList;
        // A count of one also shows that the binding of the previous row left the manager when its
        // directory was released.
        EXPECT_EQ(live->getCount(), 1) << c.what << ": a binding read from a file joins the manager";
        EXPECT_EQ(live->getCount() ? (*live)[0] : nullptr, b) << c.what;
        EXPECT_EQ(b->update(), c.result) << c.what;
        kqReportHandler::setOutputFunction(kqReportHandler::getDefaultOutputFunction());
        // Counts the destinations found, so that the row cannot pass merely because the loop never
        // reached its check.
        int checked = 0;
        for (int32_t i = 0; kqObject* o = d->getObjectOfType("kqPumpTarget", i); ++i)
            if (static_cast<kqPumpTarget*>(o)->_f == 0.0f) // the destination
            {
                EXPECT_EQ(static_cast<kqPumpTarget*>(o)->_i, c.value) << c.what;
                ++checked;
            }
        EXPECT_EQ(checked, 1) << c.what;
        // Releasing the directory lets go of the objects read from the file, the binding among
        // them, before the next row counts the live ones.
        d->release();
    }
}

TEST_F(DataBinding, ResolvedFieldsAndTransformKindsAreNotStored)
{
    struct Row
    {
        kqMetaObject* meta;
        const char* field;
    };
    // The last two rows ask a derived class for a field declared in kqDataTransform, so the
    // inherited description is checked as well.
    const Row rows[] = {
        {kqDataBindingEntity::getClassMetaSafe(), "_field"},
        {kqDataTransform::getClassMetaSafe(), "_destinationType"},
        {kqDataTransform::getClassMetaSafe(), "_sourceType"},
        {kqDataTransformFloatInt::getClassMetaSafe(), "_destinationType"},
        {kqDataTransformFloatListIndexer::getClassMetaSafe(), "_sourceType"},
    };
    for (const Row& r : rows)
    {
        kqMetaField* f = r.meta->getField(r.field);
        ASSERT_NE(f, nullptr) << r.meta->getName() << r.field;
        EXPECT_FALSE(f->isPersistent()) << r.meta->getName() << r.field;
    }
    // Regression: the handle field was described as holding no reference, unlike the handle
    // it holds.
    auto* handle = static_cast<kqRefMetaField*>(kqDataBindingEntity::getClassMetaSafe()->getField("_objectHandle"));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->_refCounted);
    EXPECT_TRUE(handle->isPersistent());
    // A concrete transform's kinds come from its class.
    auto* t = kqDataTransformFloatInt::instantiateFromPool(nullptr);
    // The kinds are compared by address with the generic kind objects, as an instance refers to
    // those instead of owning kinds of its own.
    EXPECT_EQ(t->_destinationType, kqIntMetaField::getGenericMetaFieldSafe());
    EXPECT_EQ(t->_sourceType, kqFloatMetaField::getGenericMetaFieldSafe());
    t->release();
    // Regression: the float-list indexer's produced kind, which has no default, was set.
    auto* at = kqDataTransformFloatListIndexer::instantiateFromPool(nullptr);
    EXPECT_EQ(at->_destinationType, nullptr);
    // The list reaches the indexer as an object reference, so that is the kind it expects, even
    // though the elements are floats.
    EXPECT_EQ(at->_sourceType, kqObjectRefMetaField::getGenericMetaFieldSafe());
    at->release();
}

// Regression: an object of any class was written into a reference field that its users take
// as another class (a target into a pump's interface), straight or picked from a list.
TEST_F(DataBinding, ObjectsGoOnlyIntoFieldsOfTheirClass)
{
    kqPumpTarget* target = kqPumpTarget::instantiateFromPool(nullptr);
    kqDataPump* pump = kqDataPump::instantiateFromPool(nullptr);
    auto* dpi = kqDataPumpFloatLinearInterface::instantiateFromPool(nullptr);
    kqObjectList* objects = kqObjectList::instantiateFromPool(nullptr);
    // The order matters to the table below: index 0 picks the object of the wrong class and index
    // 1 the interface.
    objects->append(target);
    objects->append(dpi);
    auto* pick = kqDataTransformObjectListIndexer::instantiateFromPool(nullptr);
    struct Case
    {
        const char* what;
        kqObject* source;
        std::initializer_list<kqDataTransform*> steps;
        int32_t index;
        kqResult result;
        // What _dpi must refer to afterwards; a refused write leaves the null that was set before
        // the update.
        kqObject* written;
    };
    const Case cases[] = {
        {"an object of another class, straight", target, {}, 0, kFailure, nullptr},
        {"an object of another class, from a list", objects, {pick}, 0, kFailure, nullptr},
        {"an interface, straight", dpi, {}, 0, kSuccess, dpi},
        {"an interface, from a list", objects, {pick}, 1, kSuccess, dpi},
    };
    for (const Case& c : cases)
    {
        // Empties the field for each row, so that an interface written by an earlier row cannot
        // pass for the result of this one.
        kqReleaseObject(pump->_dpi);
        pump->_dpi = nullptr;
        pick->_index = c.index;
        // The parentheses switch off argument-dependent lookup. The std::initializer_list argument
        // would otherwise bring std::bind into the choice, and it could be taken instead of the
        // helper above.
        kqDataBinding* b = (bind)(c.source, nullptr, pump, "_dpi", c.steps);
        EXPECT_EQ(b->update(), c.result) << c.what;
        EXPECT_EQ(pump->_dpi, c.written) << c.what;
        b->release();
    }
    for (kqObject* o : std::initializer_list<kqObject*>{pick, objects, dpi, pump, target})
        o->release();
}

// Regression: a binding wrote a count past a list's elements (its own or a subclass's), and
// every later read of the list ran off them.
TEST_F(DataBinding, ContainersKeepTheirCounts)
{
    kqPumpTarget* source = kqPumpTarget::instantiateFromPool(nullptr);
    // Far more than the one float in the list or the three bits in the mask, so a write that got
    // through would change any of the values checked below.
    source->_i = 100000;
    kqFloatList* list = kqFloatList::instantiateFromPool(nullptr);
    list->append(1.0f);
    kqBitMask* mask = kqBitMask::instantiateFromPool(nullptr);
    mask->setBitCount(3);
    struct Case
    {
        kqObject* destination;
        const char* field;
        // A function rather than a number, because the same value is read once before and once
        // after the update.
        std::function<int64_t()> count;
    };
    const Case cases[] = {
        {list, "_count", [&] { return int64_t(list->getCount()); }},
        {list, "_capacity", [&] { return int64_t(list->getCapacity()); }},
        {mask, "_bitCount", [&] { return int64_t(mask->getBitCount()); }},
    };
    for (const Case& c : cases)
    {
        const int64_t before = c.count();
        kqDataBinding* b = bind(source, "_i", c.destination, c.field);
        EXPECT_EQ(b->update(), kFailure) << c.field;
        // The failure alone would not prove that the container was spared, so its value is
        // compared as well.
        EXPECT_EQ(c.count(), before) << c.field;
        b->release();
    }
    for (kqObject* o : std::initializer_list<kqObject*>{mask, list, source})
        o->release();
}
