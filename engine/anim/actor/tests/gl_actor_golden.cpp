// The skinned-actor golden: two arms of three segments, each segment drawn under a bone
// selection of its actor. The left actor plays a keyframed animation, the right one an Ombrel
// stream; the render traversal starts both at one frame and poses them 250 ms later (command 2
// replayed at the frame's end, drawn the frame after at the same time). Drawn at 160x120 by
// the tool's render path and compared with actor_skinned.png here within 2 per channel on all
// but 0.1 % of the pixels (VYX_GOLDEN_UPDATE=1 writes it; look at it before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/ombrel/PgOmbrelMemory.h"
#include "engine/anim/ombrel/PgOmbrelWriter.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/tests/golden/support_golden.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "platform/gfx/vxg.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqSceneModes.h"
#include "tools/kq/kqSceneRender.h"

using namespace Vyx;
using namespace Vyx::Anim;
namespace fs = std::filesystem;

namespace
{

const fs::path kHere = KQ_ANIM_GOLDEN_DIR;
constexpr int kW = 160, kH = 120;
constexpr float kPi = 3.14159265358979f;
const char* const kTracks[] = {"b1", "b2", "b3"};

const Gfx::kqVertexElement kPositionColour[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},
                                                {3, 0, 0, 4, 4, 0, 0, 0, 0, 0},
                                                {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

Math::kqQuaternionf zTurn(float degrees)
{
    const float h = degrees * kPi / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

class Scene
{
public:
    ~Scene()
    {
        for (auto it = _held.rbegin(); it != _held.rend(); ++it)
            (*it)->release();
    }
    template <class T> T* keep(T* o)
    {
        _held.push_back(o);
        return o;
    }

    // root, then b1 at the root, b2 and b3 one up from the one before, and a tip (so the blend
    // palette, which bounds the bone selections, reaches b3).
    kqSkeleton2* arm()
    {
        kqSkeleton2* s = keep(kqSkeleton2::instantiateFromPool(nullptr));
        const char* names[] = {"root", "b1", "b2", "b3", "tip"};
        for (int32_t i = 0; i < 5; ++i)
        {
            s->appendBone(i == 0 ? 0 : i - 1, i == 0 ? -1 : i - 1);
            s->getBone(i)->setName(names[i]);
            s->getBone(i)->_translation = {0.0f, i <= 1 ? 0.0f : 1.0f, 0.0f};
        }
        s->setInverseJointCount(4);
        return s;
    }

    // Keys at 0, 500 and 1000 ms: each segment turns to its angle and back.
    kqAnimation2* keyframed()
    {
        auto* a = keep(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
        const int32_t times[] = {0, 500, 1000};
        a->setKeyTimes(times, 3);
        const float peak[] = {-80.0f, -60.0f, -60.0f};
        for (int32_t b = 0; b < 3; ++b)
        {
            auto* seq = Sg::kqTransformSequence2::instantiateFromPool(nullptr);
            seq->setName(kTracks[b]);
            seq->setSupportedTransforms(Sg::KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
            seq->setInterpolation(2, Math::KQ_MATH_INTERPOLATION_SLERP);
            for (int32_t k = 0; k < 3; ++k)
            {
                seq->_timeList->append(times[k]);
                seq->_quaternionList->append(zTurn(k == 1 ? peak[b] : 0.0f));
            }
            a->_transformSourceList->append(seq);
            seq->release();
        }
        return a;
    }

    // One second at 30 Hz: each segment turns from 0 to its angle.
    kqAnimation2* ombrel()
    {
        std::vector<OmbrelInputKey> keys;
        std::vector<int32_t> counts(3, 2);
        const float end[] = {120.0f, 90.0f, 90.0f};
        for (int32_t b = 0; b < 3; ++b)
        {
            const Math::kqQuaternionf q = zTurn(end[b]);
            keys.push_back(OmbrelInputKey{{0, 0, 0, 1}, {0, b == 0 ? 0.0f : 1.0f, 0}, 0.0f});
            keys.push_back(OmbrelInputKey{{q.x, q.y, q.z, q.w}, {0, b == 0 ? 0.0f : 1.0f, 0}, 1.0f});
        }
        uint32_t size = 0;
        uint8_t* s = writeOmbrelStream(keys.data(), counts.data(), 3, 7, 1.0f, 30, 1e-4f, 1e-4f,
                                       kOmbrelRotationSpherical, kOmbrelTranslationLinear, mallocStream, nullptr, &size);
        EXPECT_NE(s, nullptr);
        auto* a = keep(kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr));
        EXPECT_EQ(a->setOmbrelAnimationStream(s, size), Core::kSuccess);
        std::free(s);
        for (const char* n : kTracks)
            a->_transformSourceNameList->append(Core::kqStringRef(n));
        return a;
    }

    // A segment: a quad one unit up from its bone, in the segment's colour.
    Sg::kqGeometry* segment(float r, float g, float b)
    {
        if (!_format)
            _format = keep(Gfx::kqVertexFormat::create(kPositionColour));
        const uint32_t runs[] = {4};
        Gfx::kqVertexBuffer* v = keep(Gfx::kqVertexBuffer::createStreams(runs, 1, _format, Gfx::kqDrawTriangleStrip));
        Gfx::kqVertexLock lock;
        if (v->lock(lock, Gfx::kqVertexLock::kWrite) == Core::kSuccess)
        {
            Gfx::kqVertexIterator p = lock.begin(0, 0), c = lock.begin(4, 0);
            const float xy[4][2] = {{-0.12f, 0.0f}, {0.12f, 0.0f}, {-0.12f, 0.95f}, {0.12f, 0.95f}};
            for (const auto& e : xy)
            {
                p.write(Math::kqVec4f{e[0], e[1], 0.0f, 1.0f});
                c.write(Math::kqVec4f{r, g, b, 1.0f});
                p.next(), c.next();
            }
            v->unlock(lock);
        }
        auto* d = keep(Attrs::kqGeometryAttr::instantiateFromPool(nullptr));
        d->setBuffers(v, nullptr);
        auto* geometry = keep(Sg::kqGeometry::instantiateFromPool(nullptr));
        geometry->_attributes->append(d);
        geometry->_trigger = true;
        return geometry;
    }

    kqActor2* actor(kqAnimation2* animation, const float (*colours)[3])
    {
        auto* c = keep(kqAnimationCombiner2::instantiateFromPool(nullptr));
        c->setSkeleton(arm());
        kqAnimationPlayParameters p;
        p.setAnimation(animation);
        Core::kqResult r = Core::kFailure;
        c->addAnimation(r, p);
        EXPECT_EQ(r, Core::kSuccess);
        auto* a = keep(kqActor2::instantiateFromPool(nullptr));
        a->setAnimationSystem(c);
        for (int32_t b = 1; b <= 3; ++b)
        {
            auto* select = keep(Sg::kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr));
            select->_matrixIndex = b;
            select->appendChild(segment(colours[b - 1][0], colours[b - 1][1], colours[b - 1][2]));
            a->appendChild(select);
        }
        return a;
    }

    Sg::kqTransform* at(float x, float y, Sg::kqNode* child)
    {
        auto* t = keep(Sg::kqTransform::instantiateFromPool(nullptr));
        t->_m.makeTranslation(Math::kqVec3f{x, y, 0.0f});
        t->appendChild(child);
        return t;
    }

    // Orthographic: x in -4..4, y in -3..3 (160x120), z in -10..10; the eye at the origin.
    Sg::kqNode* build(kqActor2*& left, kqActor2*& right)
    {
        const float warm[3][3] = {{0.9f, 0.2f, 0.2f}, {0.9f, 0.6f, 0.1f}, {0.9f, 0.9f, 0.2f}};
        const float cool[3][3] = {{0.2f, 0.4f, 0.9f}, {0.2f, 0.8f, 0.8f}, {0.6f, 0.3f, 0.9f}};
        left = actor(keyframed(), warm);
        right = actor(ombrel(), cool);
        auto* projection = keep(Attrs::kqProjectionMatrixAttr::instantiateFromPool(nullptr));
        projection->_m.makeIdentity();
        projection->_m.m[0] = 0.25f;
        projection->_m.m[5] = 1.0f / 3.0f;
        projection->_m.m[10] = -0.1f;
        auto* view = keep(Attrs::kqModelViewMatrixAttr::instantiateFromPool(nullptr));
        view->_m.makeIdentity();
        auto* layer = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
        layer->_trigger = true;
        layer->_attributes->append(projection);
        layer->_attributes->append(view);
        layer->appendChild(at(-1.2f, -2.6f, left));
        layer->appendChild(at(1.2f, -2.6f, right));
        return layer;
    }

private:
    std::vector<Core::kqObject*> _held;
    Gfx::kqVertexFormat* _format = nullptr;
};

std::string readAndClose(FILE* f)
{
    std::string text;
    if (!f)
        return text;
    std::rewind(f);
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        text.push_back(char(c));
    std::fclose(f);
    return text;
}

float zAngle(const Math::kqMatrix44f& m) { return std::atan2(m.m[4], m.m[0]) * 180.0f / kPi; }

// One run: the frames at 1.0 s (start) and 1.25 s twice, the last drawn to png. The poses of
// the first segments are handed back.
std::string run(const fs::path& png, float& leftAngle, float& rightAngle)
{
    Sg::Test::registerSceneClasses();
    kqActor2::getClassMetaSafe();
    kqActor2Helper::setInNodeActorUpdateEnabled(true);
    EXPECT_EQ(kqAnimPools::createPools(), Core::kSuccess);
    EXPECT_EQ(kqAnimLibrary::createContextPool(), Core::kSuccess);
    kqAnimLibrary::getContextPool()->setPoolSize(3, 1);
    std::string bytes;
    {
        Scene scene;
        kqActor2 *left = nullptr, *right = nullptr;
        Sg::kqNode* root = scene.build(left, right);
        Sg::kqCommonTraversal* traversal = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
        traversal->setVisualContext(nullptr);
        Tools::kqSetGameLayerModes(traversal);
        traversal->_userTimeState = true;
        Attrs::kqDisplayListAttr* list = nullptr;
        for (const float t : {1.0f, 1.25f, 1.25f})
        {
            traversal->_time = t;
            traversal->endFrame();
            traversal->apply(root);
            list = traversal->finishFrame();
        }
        leftAngle = zAngle(left->_animationSystem->getBoneMatrices()[1]);
        rightAngle = zAngle(right->_animationSystem->getBoneMatrices()[1]);
        FILE* err = tmpfile();
        const int code = Tools::kqDrawDisplayLists("actor_skinned", {traversal}, {list}, png.c_str(), kW, kH, err);
        const std::string said = readAndClose(err);
        EXPECT_EQ(code, Tools::kExitOk) << said;
        bytes = Sg::Test::readBytes(png);
        traversal->release();
    }
    kqAnimLibrary::releaseContextPool();
    kqAnimPools::releasePools();
    Core::kqCoreUnregister();
    return bytes;
}

} // namespace

class ActorGolden : public Sg::Test::GoldenTest<>
{
protected:
    ActorGolden() : GoldenTest("actor_golden") {}
};

TEST_F(ActorGolden, KeyframedAndOmbrelArmsDrawAsTheirPicture)
{
    const fs::path dir = _dir;
    float left = 0, right = 0;
    const std::string first = run(dir / "first.png", left, right);
    ASSERT_FALSE(first.empty());
    // 250 ms in: half way to the keyframed peak of -80 degrees; a quarter of the Ombrel turn to 120.
    EXPECT_NEAR(left, -40.0f, 0.5f);
    EXPECT_NEAR(right, 30.0f, 0.5f);
    float again[2];
    EXPECT_EQ(run(dir / "second.png", again[0], again[1]), first) << "a second run";

    // A frame unlike the picture keeps the folder (with the frame as actual.png) for a look.
    Sg::Test::expectLikePicture(kHere / "actor_skinned.png", first, dir / "actual.png", _dir);
}
