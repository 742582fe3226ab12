// Named shader constants: set-on-change, the changed list and its sequence numbers, binding
// lists across program switches, and the uploads the delivery pass makes (recorded).
#include <cstring>

#include "engine/gfx/device/constants/tests/support_constants.h"
#include "engine/gfx/device/context/kqVisualContextTextureSide.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Testing;
using Math::kqMatrix44f;
using Math::kqVec4f;

namespace
{
// Fills a matrix with consecutive numbers in storage order, so a float found in an upload tells
// where it came from: in numbered(100) the value 105 is element 5.
kqMatrix44f numbered(float first)
{
    kqMatrix44f m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = first + float(i);
    return m;
}
} // namespace

TEST_F(ConstantsTest, SettingTheValueAConstantHoldsChangesNothing)
{
    kqVCConstant* c = helper->registerConstant(Core::kqStringRef("vq_speed"), 2.0f);
    // Delivers the first value and empties the changed list, so whatever is queued afterwards
    // comes from the second set.
    draw();
    uint32_t sequence = helper->_dirtySequenceId;
    helper->setConstant(helper->findConstantHandle(Core::kqStringRef("vq_speed")), 2.0f);
    EXPECT_EQ(helper->_dirtySequenceId, sequence);
    EXPECT_FALSE(kqShaderConstantHelper::isChanged(c));
    EXPECT_EQ(helper->dirtyHead(), nullptr);
}

TEST_F(ConstantsTest, TheFirstValueQueuesTheConstantEvenWhenTheFreshStorageHoldsIt)
{
    // Asking for a handle makes the record when the name is new, without giving it a value. The
    // find variant only looks and answers -1 for an unknown name.
    int32_t handle = helper->getConstantHandle(Core::kqStringRef("vq_world"));
    ASSERT_NE(handle, -1);
    EXPECT_EQ(helper->findConstantHandle(Core::kqStringRef("vq_world")), handle);
    EXPECT_EQ(helper->findConstantHandle(Core::kqStringRef("vq_nothing")), -1);
    draw(); // a record without a value is taken off and skipped
    kqVCConstant* c = helper->getConstant(handle);
    ASSERT_FALSE(kqShaderConstantHelper::isChanged(c));
    // A plain comparison with the storage would see no difference and never deliver this value, so
    // the first value has to queue the constant whatever the storage holds.
    helper->setConstant(handle, Math::kqMatrix44fIdentity); // what a fresh matrix holds
    EXPECT_TRUE(onChangedList(c));
    EXPECT_EQ(c->_type, uint32_t(KQ_VC_TYPE_MATRIX));
    helper->setConstant(-1, 1.0f); // none: nothing
}

TEST_F(ConstantsTest, ZeroAndNegativeZeroDiffer)
{
    kqVCConstant* c = helper->registerConstant(Core::kqStringRef("vq_bias"), 0.0f);
    draw();
    // The two zeros are equal as floats but not as bits, so the comparison behind set-on-change
    // has to look at the bits.
    helper->setConstantValue(c, -0.0f);
    EXPECT_TRUE(onChangedList(c));
}

TEST_F(ConstantsTest, TwoChangesBetweenDrawsRaiseTheSequenceOnceAndUploadOnce)
{
    kqVCConstant* c = helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{0, 0, 0, 0});
    helper->setPixelShaderStateList(program({uniform("vq_tint", GL_FLOAT_VEC4, 5)}));
    draw();
    recorder->clear();
    uint32_t sequence = helper->_dirtySequenceId;
    helper->setConstantValue(c, kqVec4f{1, 0, 0, 1});
    helper->setConstantValue(c, kqVec4f{0, 1, 0, 1});
    // The second change finds the constant already queued, so it replaces the value without
    // raising the sequence again. The one upload then carries only the last value, (0, 1, 0, 1).
    EXPECT_EQ(helper->_dirtySequenceId, sequence + 1);
    draw();
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].call, "glUniform4fv");
    EXPECT_EQ(recorder->uploads[0].location, 5);
    EXPECT_EQ(recorder->uploads[0].floats, (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(ConstantsTest, SwitchingProgramsSendsOnlyWhatTheNewProgramHasNotSeen)
{
    kqVCConstant* tint = helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{1, 1, 1, 1});
    helper->registerConstant(Core::kqStringRef("vq_time"), 0.5f);
    // The two programs use different locations for the same names, so an upload's location tells
    // which program it was meant for.
    auto* a = program({uniform("vq_tint", GL_FLOAT_VEC4, 1), uniform("vq_time", GL_FLOAT, 2)});
    auto* b = program({uniform("vq_tint", GL_FLOAT_VEC4, 7), uniform("vq_time", GL_FLOAT, 8)});
    helper->setPixelShaderStateList(a);
    draw();
    helper->setPixelShaderStateList(b);
    draw();
    EXPECT_EQ(recorder->uploads.size(), 4u); // both programs received both values once

    recorder->clear();
    helper->setPixelShaderStateList(a); // a has seen both values
    draw();
    EXPECT_TRUE(recorder->uploads.empty());

    helper->setConstantValue(tint, kqVec4f{0, 0, 1, 1}); // changes while a is current
    // Gives the new tint to a. The recorder is cleared after it, so what remains is only what b
    // has to catch up on.
    draw();
    recorder->clear();
    helper->setPixelShaderStateList(b); // b missed the change
    draw();
    // Only the tint is sent, at b's location 7. The time has not changed since b last received it,
    // so it must not go along.
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].location, 7);
}

TEST_F(ConstantsTest, AMat3UniformTakesTheUpperLeftOfEachSourceMatrix)
{
    // Bases 0 and 100 keep the two matrices apart in the packed result.
    kqMatrix44f storage[2] = {numbered(0.0f), numbered(100.0f)};
    helper->bindConstant(Core::kqStringRef("vq_normals"), KQ_VC_TYPE_MATRIX, storage, 2);
    helper->setPixelShaderStateList(program({uniform("vq_normals", GL_FLOAT_MAT3, 3, 2)}));
    draw();
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].call, "glUniformMatrix3fv");
    EXPECT_EQ(recorder->uploads[0].count, 2);
    // From each 16-float matrix the first three floats of the first three groups of four are
    // taken, elements 0-2, 4-6 and 8-10. The count of 2 above is in matrices, while this array has
    // 18 floats.
    EXPECT_EQ(recorder->uploads[0].floats,
              (std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10, 100, 101, 102, 104, 105, 106, 108, 109, 110}));
}

TEST_F(ConstantsTest, AnArrayBindingReadsFromItsElementOffset)
{
    kqVec4f storage[4];
    for (int i = 0; i < 4; ++i)
        storage[i] = kqVec4f{float(i), float(i), float(i), float(i)};
    helper->bindConstant(Core::kqStringRef("vq_palette"), KQ_VC_TYPE_VEC4F, storage, 4);
    kqGfxShaderConstant* b = uniform("vq_palette", GL_FLOAT_VEC4, 0);
    // The offset is size times index in 32-bit words: 4 * 3 = 12, which is the start of
    // storage[3]. Its four equal values show that no other element was read.
    b->_elementSize = 4, b->_elementIndex = 3; // 12 words in
    helper->setPixelShaderStateList(program({b}));
    draw();
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].floats, (std::vector<float>{3, 3, 3, 3}));
}

TEST_F(ConstantsTest, RemovingAQueuedConstantKeepsTheRestOfTheList)
{
    kqVCConstant* a = helper->registerConstant(Core::kqStringRef("vq_a"), int32_t(1));
    kqVCConstant* b = helper->registerConstant(Core::kqStringRef("vq_b"), int32_t(2));
    kqVCConstant* c = helper->registerConstant(Core::kqStringRef("vq_c"), int32_t(3));
    // New constants are put at the head, so the list runs c, b, a. Removing b first, then c, then
    // a covers each kind of unlinking, and the last one must leave the head null.
    for (kqVCConstant* gone : {b, c, a}) // middle, head, last
    {
        helper->removeConstant(gone);
        EXPECT_FALSE(onChangedList(gone));
    }
    EXPECT_EQ(helper->dirtyHead(), nullptr);

    a = helper->registerConstant(Core::kqStringRef("vq_a"), int32_t(1));
    b = helper->registerConstant(Core::kqStringRef("vq_b"), int32_t(2));
    c = helper->registerConstant(Core::kqStringRef("vq_c"), int32_t(3));
    helper->removeConstant(Core::kqStringRef("vq_b"));
    EXPECT_TRUE(onChangedList(a));
    EXPECT_TRUE(onChangedList(c));
    EXPECT_EQ(helper->findConstantHandle(Core::kqStringRef("vq_b")), -1);
    helper->removeConstant(Core::kqStringRef("vq_never")); // nothing
}

TEST_F(ConstantsTest, AConstantRemovedWhileItsListIsDetachedIsNotTakenForItsSuccessor)
{
    kqVCConstant* gone = helper->registerConstant(Core::kqStringRef("vq_gone"), kqVec4f{1, 1, 1, 1});
    kqGfxShaderConstantList* a = program({uniform("vq_gone", GL_FLOAT_VEC4, 7)});
    helper->setPixelShaderStateList(a);
    draw();
    // Switching to another program takes list a off, so the removal below happens while its
    // binding is not reachable from the constant.
    helper->setPixelShaderStateList(program({uniform("vq_other", GL_FLOAT_VEC4, 8)}));
    helper->removeConstant(gone);
    kqVCConstant* next = helper->registerConstant(Core::kqStringRef("vq_next"), kqVec4f{2, 2, 2, 2});
    // The rest of the test depends on this reuse: had list a kept the old record's address, its
    // binding would now appear to belong to vq_next and send the 2s to location 7.
    ASSERT_EQ(next, gone); // the record is handed out again
    recorder->clear();
    helper->setPixelShaderStateList(a);
    draw();
    EXPECT_TRUE(recorder->uploads.empty()); // vq_next has no binding; vq_gone no value
    // Setting list a again has made a record for the name vq_gone, so the lookup finds it. It had
    // no value until now, which is why the draw before sent nothing.
    helper->setConstant(helper->findConstantHandle(Core::kqStringRef("vq_gone")), kqVec4f{3, 3, 3, 3});
    draw();
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].location, 7);
    EXPECT_EQ(recorder->uploads[0].floats, (std::vector<float>{3, 3, 3, 3}));
}

TEST_F(ConstantsTest, WithoutACurrentShaderTheChangesWaitForTheNextDraw)
{
    kqVCConstant* c = helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{1, 0, 0, 1});
    helper->setPixelShaderStateList(program({uniform("vq_tint", GL_FLOAT_VEC4, 1)}));
    device->_currentPixelShaderHandle = -1;
    device->_currentVertexShaderHandle = -1;
    // With neither a pixel nor a vertex shader current there is no program to receive uniforms.
    // The pass must return with the list intact, or the change would be lost.
    helper->updateShaderConstants(device);
    EXPECT_TRUE(onChangedList(c));
    EXPECT_TRUE(recorder->uploads.empty());
    draw();
    EXPECT_EQ(recorder->uploads.size(), 1u);
}

TEST_F(ConstantsTest, MarkingAllQueuesEveryConstantOnce)
{
    kqVCConstant* a = helper->registerConstant(Core::kqStringRef("vq_a"), 1.0f);
    kqVCConstant* b = helper->registerConstant(Core::kqStringRef("vq_b"), 2.0f);
    draw();
    helper->markAllConstantsChanged();
    // The second call meets constants that are already queued; linking them again would damage the
    // list or count them twice.
    helper->markAllConstantsChanged();
    uint32_t listed = 0, seenA = 0, seenB = 0;
    // The walk stops at null, which is the head of an empty list, or at the end marker that closes
    // a filled one.
    for (kqVCConstant* p = helper->dirtyHead(); p && p != kqVCChangedEnd(); p = p->_nextChanged)
        ++listed, seenA += p == a, seenB += p == b;
    // Compared with the number of allocated records and not with 2, so records made by the fixture
    // are counted as well.
    EXPECT_EQ(listed, helper->_constantList->getAllocatedCount()); // every record, once
    EXPECT_EQ(seenA, 1u);
    EXPECT_EQ(seenB, 1u);
}

TEST_F(ConstantsTest, ABindingListedTwiceIsChainedOnce)
{
    helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{1, 0, 0, 1});
    kqGfxShaderConstant* b = uniform("vq_tint", GL_FLOAT_VEC4, 1);
    // The program lists the binding twice and holds a reference for each entry, so the second
    // entry needs one of its own.
    b->addRef();
    auto* list = program({b, b});
    helper->setPixelShaderStateList(list);
    draw();
    EXPECT_EQ(recorder->uploads.size(), 1u);
    helper->setPixelShaderStateList(nullptr);
    // Chaining it twice would make the binding its own successor and the walk over the chain
    // endless. After the program is taken off, the link must be clear again.
    EXPECT_EQ(b->_next, nullptr);
}

// Faults of the constant store: a value of another type, and uploads past the storage.

TEST_F(ConstantsTest, AValueOfAnotherTypeIsRefusedAndTheStorageKeepsItsSize)
{
    // Two vectors side by side in the vector pool: a matrix written into the first would
    // run 48 bytes into the second.
    kqVCConstant* color = helper->registerConstant(Core::kqStringRef("kq_color_value"), kqVec4f{1, 2, 3, 4});
    kqVCConstant* next = helper->registerConstant(Core::kqStringRef("vq_next"), kqVec4f{5, 6, 7, 8});
    draw();
    helper->setConstant(helper->getHandle(color), numbered(50.0f));
    // A smaller type would fit into the storage, but it is refused like the larger one: the type
    // is fixed by the first value.
    helper->setConstant(helper->getHandle(color), int32_t(3));
    EXPECT_EQ(color->_type, uint32_t(KQ_VC_TYPE_VEC4F));
    // The cast to a const reference is there to take the address of a temporary, which lives until
    // the end of the full expression.
    EXPECT_EQ(std::memcmp(color->_value, &(const kqVec4f&)kqVec4f{1, 2, 3, 4}, 16), 0);
    EXPECT_EQ(std::memcmp(next->_value, &(const kqVec4f&)kqVec4f{5, 6, 7, 8}, 16), 0);
    EXPECT_FALSE(kqShaderConstantHelper::isChanged(color));
}

TEST_F(ConstantsTest, AnUploadNeverReadsPastTheConstantsStorage)
{
    struct Case
    {
        const char* what;
        uint32_t glType;
        uint32_t count;
        uint32_t elementIndex;
        int32_t uploads;
        // The count that reaches GL, which is smaller than the uniform's own count when the
        // storage holds fewer elements.
        int32_t sentCount;
        std::vector<float> sent;
    };
    // Each case has one float of storage. A single element that is too short is padded with zeros
    // up to the uniform's size, while an array is cut to the elements that are there.
    const Case cases[] = {
        {"a float to a vec4 goes zero-padded", GL_FLOAT_VEC4, 1, 0, 1, 1, {7, 0, 0, 0}},
        {"an array of 3 from one float is cut to 1", GL_FLOAT, 3, 0, 1, 1, {7}},
        {"a matrix uniform from one float is padded", GL_FLOAT_MAT4, 1, 0, 1, 1,
         {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        recorder->clear();
        // Each round starts from a new record and a new program, so nothing counts as already
        // sent. In the first round there is no such constant and the removal does nothing.
        helper->removeConstant(Core::kqStringRef("vq_small"));
        helper->registerConstant(Core::kqStringRef("vq_small"), 7.0f);
        kqGfxShaderConstant* b = uniform("vq_small", k.glType, 4, k.count);
        b->_elementIndex = k.elementIndex;
        helper->setPixelShaderStateList(program({b}));
        draw();
        ASSERT_EQ(int32_t(recorder->uploads.size()), k.uploads);
        EXPECT_EQ(recorder->uploads[0].count, k.sentCount);
        EXPECT_EQ(recorder->uploads[0].floats, k.sent);
        helper->setPixelShaderStateList(nullptr);
    }

    // External storage: the count is cut to the elements left past the binding's offset, and
    // an offset past the end sends nothing.
    kqVec4f storage[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    helper->bindConstant(Core::kqStringRef("vq_pair"), KQ_VC_TYPE_VEC4F, storage, 2);
    // Asks for four elements starting at index 1 of a two-element array, so one is left and the
    // count becomes 1.
    kqGfxShaderConstant* inside = uniform("vq_pair", GL_FLOAT_VEC4, 1, 4);
    inside->_elementSize = 4, inside->_elementIndex = 1;
    // Index 2 is exactly the end of the array. Nothing is left, so location 2 must get no call at
    // all rather than one with a count of zero.
    kqGfxShaderConstant* past = uniform("vq_pair", GL_FLOAT_VEC4, 2, 1);
    past->_elementSize = 4, past->_elementIndex = 2;
    recorder->clear();
    helper->setPixelShaderStateList(program({inside, past}));
    draw();
    ASSERT_EQ(recorder->uploads.size(), 1u);
    EXPECT_EQ(recorder->uploads[0].location, 1);
    EXPECT_EQ(recorder->uploads[0].count, 1);
    EXPECT_EQ(recorder->uploads[0].floats, (std::vector<float>{2, 2, 2, 2}));
}

TEST_F(ConstantsTest, TheMatrixRepackIsBoundedByItsStackBlock)
{
    // 44 matrices more than the repack block holds, so both uploads have to be cut; mat2 and mat3
    // both need repacking from the 16-float source.
    std::vector<kqMatrix44f> matrices(kqMaxRepackedMatrices + 44, numbered(1.0f));
    kqUploadUniform(GL_FLOAT_MAT2, 0, int32_t(matrices.size()), matrices.data());
    kqUploadUniform(GL_FLOAT_MAT3, 0, int32_t(matrices.size()), matrices.data());
    ASSERT_EQ(recorder->uploads.size(), 2u);
    EXPECT_EQ(recorder->uploads[0].count, int32_t(kqMaxRepackedMatrices));
    EXPECT_EQ(recorder->uploads[1].count, int32_t(kqMaxRepackedMatrices));
    // A packed mat3 takes nine floats, so index 9 is the first float of the second matrix, which
    // is 1. Unpacked data would have 10 there.
    EXPECT_EQ(recorder->uploads[1].floats[9], 1.0f);
}

// ES 1.1: bindings of a fixed-function state object take the values instead of uniforms.

namespace
{
// Kept at namespace scope because the lookup is a plain function pointer and cannot capture the
// object.
kqOglShader* gStateObject = nullptr;
kqOglShader* stateObjectOf(kqBaseVisualContext*, int32_t handle) { return handle == 0 ? gStateObject : nullptr; }
} // namespace

TEST_F(ConstantsTest, AStateObjectTakesTheKindsItAccepts)
{
    gStateObject = kqOglDefaultShader::instantiateFromPool(nullptr);
    ASSERT_NE(gStateObject, nullptr);
    kqSetStateObjectLookup(&stateObjectOf);
    // The index of the bool field is found through the class's metadata, so the matrix binding
    // below can aim 64 bytes at it.
    int32_t dirtyField = gStateObject->getMeta()->getMetaFieldIndex(gStateObject->getMeta()->getField("_dirty"));
    ASSERT_GE(dirtyField, 0);

    helper->registerConstant(Core::kqStringRef("vq_env"), kqVec4f{0.5f, 0.5f, 0.5f, 1.0f});
    helper->registerConstant(Core::kqStringRef("vq_scale"), 2.0f);
    helper->registerConstant(Core::kqStringRef("vq_world"), numbered(1.0f));
    // Builds a binding for a state object: the base register carries the kind and the reserved
    // word the field index.
    auto state = [](const char* name, uint32_t kind, uint32_t field) {
        auto* b = kqGfxShaderConstant::instantiateFromPool(nullptr);
        b->setName(name);
        b->_baseRegister = kind;
        b->_reserved = field;
        return b;
    };
    helper->setPixelShaderStateList(program({
        state("vq_env", KQ_SHADERCONSTANT_VECTOR1, 0),
        state("vq_scale", KQ_SHADERCONSTANT_RGBSCALE0, 0),                 // a float: not a vector, ignored
        state("vq_world", KQ_SHADERCONSTANT_USERMATRIX, uint32_t(dirtyField)), // 64 bytes into a bool: refused
        state("vq_env", 13, 0),                                              // no such kind
    }));
    // Cleared before the draw, so the flag staying false afterwards shows that the refused matrix
    // wrote nothing and that none of the four bindings marked the object.
    gStateObject->_dirty = false;
    draw();
    // Only vq_env gets through: VECTOR1 selects texture unit 1 (0x84c1), and the value becomes
    // that unit's GL_TEXTURE_ENV_COLOR (0x2201).
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"glActiveTexture 0x84c1", "glClientActiveTexture 0x84c1",
                                                         "glTexEnvfv 0x2300 0x2201"}));
    EXPECT_TRUE(recorder->uploads.empty());
    EXPECT_FALSE(gStateObject->_dirty);

    // A binding of the USER kind does mark the object dirty, in contrast to the four above.
    helper->setPixelShaderStateList(program({state("vq_scale", KQ_SHADERCONSTANT_USER, 0)}));
    draw();
    EXPECT_TRUE(gStateObject->_dirty);

    // The program and the lookup are taken away before the object is released, so neither can lead
    // back to it.
    helper->setPixelShaderStateList(nullptr);
    kqSetStateObjectLookup(nullptr);
    gStateObject->release();
    gStateObject = nullptr;
}

// ES 1.1 with no lookup installed: a shader record's fixed-function object takes the values
// of its bindings (its fields by kind), and nothing goes to glUniform.

namespace
{
// A fixed-function object with one float and one int field. Bindings are resolved once by name
// through findField, and the values then arrive through setField under the index it returned.
class GainObject : public Shaders::kqOglShader
{
public:
    int32_t findField(const char* name, uint32_t* kind) const override
    {
        // The comma expression stores the kind first and then returns the index, 0 for gain and 1
        // for level. For an unknown name the result is -1 and the kind is left as it was.
        if (std::strcmp(name, "gain") == 0)
            return *kind = KQ_SHADERCONSTANT_USERFLOAT, 0;
        if (std::strcmp(name, "level") == 0)
            return *kind = KQ_SHADERCONSTANT_USERINT, 1;
        return -1;
    }
    void setField(int32_t index, const void* values, int32_t count) override
    {
        // Both fields are four bytes wide, so one copy serves either. An empty value writes
        // nothing, and the index is expected to be one that findField gave out.
        if (count >= 1)
            std::memcpy(index == 0 ? static_cast<void*>(&gain) : static_cast<void*>(&level), values, 4);
    }
    float gain = 0.0f;
    int32_t level = 0;
};
} // namespace

TEST_F(ConstantsTest, AShaderRecordsFixedFunctionObjectTakesItsValues)
{
    auto side = std::make_unique<kqTextureSide>();
    side->shaderServices = std::make_unique<Shaders::kqDeviceShaderServices>(*device, nullptr);
    side->shaders = std::make_unique<Shaders::kqShaderDevice>(side->gl, *side->shaderServices, false, 8);
    // The services and the shader device need each other: the services are made first because the
    // shader device takes them by reference, and are told about it afterwards.
    side->shaderServices->attach(side->shaders.get());
    device->_textureSide = side.get();
    // Clears the device's borrowed pointer on every way out, including a failed ASSERT that
    // returns early. It is declared after side and so destroyed before it, which means the device
    // never points at a freed object.
    struct Detach
    {
        kqVisualContext* device;
        ~Detach() { device->_textureSide = nullptr; }
    } detach{device};
    auto object = std::make_shared<GainObject>();
    side->shaders->registerFixedFunctionShader(object, "Gain");
    Shaders::kqShaderStateList states(2);
    states[0]._name = "vq_gain", states[0]._parameterName = "gain";
    states[1]._name = "vq_level", states[1]._parameterName = "level";
    // The name after EntryPoint has to match the one the object was registered under. The length
    // passed below leaves out the terminating zero.
    static const char kData[] = "EntryPoint Gain\n";
    const int32_t handle = side->shaders->createVertexShaderFromData(kData, sizeof kData - 1, &states, nullptr);
    ASSERT_GE(handle, 0);
    side->shaders->setVertexShader(handle);
    object->_dirty = false;

    helper->registerConstant(Core::kqStringRef("vq_gain"), 0.75f);
    helper->registerConstant(Core::kqStringRef("vq_level"), int32_t(3));
    helper->updateShaderConstants(device);
    EXPECT_EQ(object->gain, 0.75f);
    EXPECT_EQ(object->level, 3);
    // Taking new field values has to mark the object, which was cleared above, so the flag can
    // only come from this delivery.
    EXPECT_TRUE(object->_dirty);
    EXPECT_TRUE(recorder->uploads.empty());

    side->shaders->releaseAll();
}

// ES 2 through the device's shader services: a program's bindings are kept across switches,
// so coming back to a program sends only what changed while another one was current.
TEST_F(ConstantsTest, AProgramsBindingsKeepTheirSequenceAcrossSwitches)
{
    Shaders::kqDeviceShaderServices services(*device, nullptr);
    // Builds a program by hand with a single uniform: the base register carries the location and
    // the reserved word the GL type. Nothing is compiled or linked.
    auto programOf = [](uint32_t glProgram, int32_t location) {
        Shaders::kqOglShaderProgram p;
        p._glProgram = glProgram;
        p._generation = 1;
        Shaders::kqShaderStateEntry e;
        e._name = "vq_tint", e._parameterName = "tint";
        e._baseRegister = uint32_t(location), e._reserved = GL_FLOAT_VEC4, e._elementCount = 1;
        p._stateList.push_back(e);
        return p;
    };
    const Shaders::kqOglShaderProgram a = programOf(1, 3), b = programOf(2, 5);
    helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{1, 0, 0, 1});
    // A current shader is needed, since delivery leaves the changes queued when both handles are
    // -1.
    device->_currentVertexShaderHandle = 0;
    services.setProgramLists(a);
    draw();
    services.setProgramLists(b);
    draw();
    ASSERT_EQ(recorder->uploads.size(), 2u);
    services.setProgramLists(a);
    draw();
    // The total stays at 2 because the bindings of a remember the sequence they last received;
    // rebuilding them on each switch would send the tint again.
    EXPECT_EQ(recorder->uploads.size(), 2u); // a has the current value
    helper->setConstant(helper->findConstantHandle(Core::kqStringRef("vq_tint")), kqVec4f{0, 1, 0, 1});
    draw();
    services.setProgramLists(b);
    draw();
    ASSERT_EQ(recorder->uploads.size(), 4u); // the change reaches a, then b on its switch
    EXPECT_EQ(recorder->uploads[2].location, 3);
    EXPECT_EQ(recorder->uploads[3].location, 5);
    // The services object is local, so its lists are taken off the helper before it goes out of
    // scope.
    services.clearShaderLists();
}
