// Animation playback costs: an Ombrel frame step against interpolating the same keys held
// in plain arrays.
#include "engine/anim/ombrel/PgOmbrelWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Vyx::Anim;

namespace
{

// Both Ombrel benchmarks share these sizes. 101 keys over 10 s lie 0.1 s apart, so at 30 frames a
// second each key interval spans three frames.
constexpr int kBones = 60;
constexpr int kRate = 30;
constexpr float kDuration = 10.0f;
constexpr int kInputKeys = 101;

// Allocator callback for writeOmbrelStream; the user pointer is ignored. The stream comes from
// malloc, so whoever receives it has to give it back with std::free.
void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

// Lays the keys out bone after bone: key i of bone b is at b * kInputKeys + i, and times restart
// at 0 for each bone. The plain benchmark indexes by this layout.
std::vector<OmbrelInputKey> makeKeys()
{
    std::vector<OmbrelInputKey> keys;
    for (int b = 0; b < kBones; ++b)
        for (int i = 0; i < kInputKeys; ++i)
        {
            const float t = float(i) * kDuration / float(kInputKeys - 1);
            // The angle stays between 0.2 and 1.8 rad. The axis (0, 0.6, 0.8) has length 1, so
            // each rotation is a unit quaternion without normalising.
            const float a = 1.0f + 0.8f * std::sin(2.0f * t + float(b));
            keys.push_back({{0.0f, 0.6f * std::sin(a / 2), 0.8f * std::sin(a / 2), std::cos(a / 2)},
                            {std::sin(t + float(b)), 0.1f * float(b), 0.5f * t},
                            t});
        }
    return keys;
}

// Encodes the keys once, outside the timed loop, then times one decodeOmbrelFrame call per
// iteration. Playback runs forward frame by frame, so the figure is for sequential stepping and
// not for random seeks.
void BM_OmbrelDecode_60Bones(benchmark::State& state)
{
    const auto keys = makeKeys();
    std::vector<int32_t> counts(kBones, kInputKeys);
    uint32_t size = 0;
    uint8_t* stream = writeOmbrelStream(keys.data(), counts.data(), kBones, 7, kDuration, kRate, 1e-3f, 1e-3f, 2, 1,
                                        mallocStream, nullptr, &size);
    // The context is placed at the first 16-byte boundary inside the block. Rounding up skips at
    // most 15 bytes, which the 16 spare ones cover: an address ending in 8 moves on by 8. The
    // block has to outlive every use of ctx.
    std::vector<uint8_t> block(getOmbrelContextSize(kBones) + 16);
    auto* ctx = reinterpret_cast<PgAnimationContext*>((reinterpret_cast<uintptr_t>(block.data()) + 15) &
                                                      ~uintptr_t(15));
    initOmbrelContext(ctx, kBones);
    // The context is initialised for its bone count before the decoder state is attached to it,
    // and the null test comes first so that a failed write never reaches the decoder.
    if (!stream || !initOmbrelDecoderState(ctx, stream, size))
    {
        state.SkipWithError("no stream");
        return;
    }
    const float p = 1.0f / float(kRate);
    // 10 s at 30 Hz gives 300 intervals, and the loop uses the first 299. Each step asks for the
    // middle of an interval: f = 1 gives 0.0167 s, f = 299 gives 9.95 s, so a pose always needs
    // two neighbouring frames.
    const int frames = int(kDuration * kRate) - 1;
    int f = 1;
    for (auto _ : state)
    {
        // One frame step each time; the wrap restarts, once per `frames` steps.
        decodeOmbrelFrame(ctx, (float(f) - 0.5f) * p);
        // Reading one value of the last bone keeps the decoded result observable to the optimiser.
        benchmark::DoNotOptimize(ctx->bones[kBones - 1].keys[ctx->newerSlot].rotation[0]);
        f = f == frames ? 1 : f + 1;
    }
    std::free(stream);
}
BENCHMARK(BM_OmbrelDecode_60Bones);

// The same keys, resampled at the stream's rate into arrays: per frame, every bone slerps its
// rotation and lerps its translation between two neighbouring keys.
void BM_KeyLerp_60Bones(benchmark::State& state)
{
    const auto keys = makeKeys();
    // Here all 300 intervals are played, which takes 301 samples a bone. Sample j of bone b is at
    // b * 301 + j, so frame 5 of bone 2 is entry 607.
    const int frames = int(kDuration * kRate);
    std::vector<OmbrelInputKey> samples(size_t(kBones) * size_t(frames + 1));
    for (int b = 0; b < kBones; ++b)
        for (int j = 0; j <= frames; ++j)
        {
            const float t = float(j) / float(kRate);
            const OmbrelInputKey* in = keys.data() + b * kInputKeys;
            // Finds the first key at or after t. Starting at 1 keeps in[i - 1] valid for t = 0,
            // and stopping at the last key keeps rounding at the end of the clip inside the array.
            // For j = 4, t is 0.133 s, so i = 2 and u is about 0.33 between the keys at 0.1 s and
            // 0.2 s.
            int i = 1;
            while (i < kInputKeys - 1 && in[i].time < t)
                ++i;
            const float u = (t - in[i - 1].time) / (in[i].time - in[i - 1].time);
            OmbrelInputKey& s = samples[size_t(b) * size_t(frames + 1) + size_t(j)];
            slerpQuaternion(s.rotation, in[i - 1].rotation, in[i].rotation, u);
            for (int k = 0; k < 3; ++k)
                s.translation[k] = in[i - 1].translation[k] + (in[i].translation[k] - in[i - 1].translation[k]) * u;
            s.time = t;
        }
    std::vector<OmbrelInputKey> out(kBones);
    int f = 1;
    for (auto _ : state)
    {
        // The fixed weight of one half asks for the middle of interval f, the same instant the
        // decoder benchmark requests. The resampling above stays outside the timing.
        for (int b = 0; b < kBones; ++b)
        {
            const OmbrelInputKey& a = samples[size_t(b) * size_t(frames + 1) + size_t(f - 1)];
            const OmbrelInputKey& c = samples[size_t(b) * size_t(frames + 1) + size_t(f)];
            slerpQuaternion(out[size_t(b)].rotation, a.rotation, c.rotation, 0.5f);
            for (int k = 0; k < 3; ++k)
                out[size_t(b)].translation[k] = a.translation[k] + (c.translation[k] - a.translation[k]) * 0.5f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        f = f == frames ? 1 : f + 1;
    }
}
BENCHMARK(BM_KeyLerp_60Bones);

} // namespace

// ---- the combiner ------------------------------------------------------------------------
// Two keyframed animations blended at one half on a 60-bone skeleton, as the game runs them
// (Core started, its memory context active, pooled states and elements), against the same
// work done plainly: each pose interpolated from its key arrays, the two poses blended, the
// local matrices concatenated and the blend matrices formed.
#include "bench/support/bench_core.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/sg/transform/kqTransformSource2.h"

#include <string>

namespace
{

using Vyx::Math::kqMatrix44f;
using Vyx::Math::kqQuaternionf;
using Vyx::Math::kqVec3f;

// Bone 0 is the root and has no track or joint, so the animated arrays hold 59 entries, with bone
// b at index b - 1.
constexpr int kSkeletonBones = 60;
constexpr int kKeys = 31;
constexpr int kKeyStep = 33; // ms: 31 keys over 990 ms
constexpr int kFrameStep = 16;

// A binary tree: bones 1 and 2 hang from the root, 3 and 4 from bone 1, 5 and 6 from bone 2. Every
// parent has a lower index than its child, which concatenate relies on; the root returns itself.
int parentOf(int bone) { return bone <= 2 ? 0 : (bone - 1) / 2; }

// Key k of track b of animation a: a turn about a tilted axis and a small translation.
void keyOf(int a, int b, int k, kqQuaternionf& q, kqVec3f& t)
{
    // Both ways of blending take their keys from here, so they work on equal data. The phase shift
    // by a makes the two animations differ, and (0.36, 0.48, 0.8) is a unit axis, so the
    // quaternion has length 1.
    const float angle = 0.4f * std::sin(0.2f * float(k) + 0.7f * float(b) + 1.3f * float(a));
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    q = {0.36f * s, 0.48f * s, 0.8f * s, c};
    t = {1.0f + 0.01f * float(k), 0.1f * float(a), 0.05f * float(b % 7)};
}

// Returns a skeleton that the caller has to release.
Vyx::Anim::kqSkeleton2* makeBenchSkeleton()
{
    auto* s = Vyx::Anim::kqSkeleton2::instantiateFromPool(nullptr);
    std::vector<kqMatrix44f> joints(kSkeletonBones - 1);
    for (int i = 0; i < kSkeletonBones; ++i)
    {
        // Bone i uses joint i - 1, and the root passes -1 as it has none. The joints array is
        // filled by the same rule.
        s->appendBone(parentOf(i), i == 0 ? -1 : i - 1);
        s->getBone(i)->setName(("bone" + std::to_string(i)).c_str());
        if (i > 0)
            joints[size_t(i - 1)].makeTranslation(kqVec3f{-float(i), 0.0f, 0.0f});
    }
    s->setInverseJoints(joints.data(), kSkeletonBones - 1);
    return s;
}

// Builds a clip with one sequence for each bone but the root, all on the same key times. The order
// of appending matters: source b belongs to bone b + 1. The caller releases the result.
Vyx::Anim::kqAnimation2KeyframedRepeat* makeBenchAnimation(int a)
{
    auto* anim = Vyx::Anim::kqAnimation2KeyframedRepeat::instantiateFromPool(nullptr);
    std::vector<int32_t> times(kKeys);
    for (int k = 0; k < kKeys; ++k)
        times[size_t(k)] = k * kKeyStep;
    anim->setKeyTimes(times.data(), kKeys);
    for (int b = 1; b < kSkeletonBones; ++b)
    {
        auto* seq = Vyx::Sg::kqTransformSequence2::instantiateFromPool(nullptr);
        // The name equals that of the skeleton's bone with this number; change both together.
        seq->setName(("bone" + std::to_string(b)).c_str());
        seq->setSupportedTransforms(Vyx::Sg::KQ_MATH_TRANSFORM_TRANSLATION | Vyx::Sg::KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        seq->setInterpolation(1, Vyx::Math::KQ_MATH_INTERPOLATION_LINEAR);
        seq->setInterpolation(2, Vyx::Math::KQ_MATH_INTERPOLATION_SLERP);
        for (int k = 0; k < kKeys; ++k)
        {
            kqQuaternionf q;
            kqVec3f t;
            keyOf(a, b, k, q, t);
            // The three lists grow in step, so entry k of each describes the same key.
            seq->_timeList->append(times[size_t(k)]);
            seq->_quaternionList->append(q);
            seq->_translationList->append(t);
        }
        anim->_transformSourceList->append(seq);
        // From here on the sequence is reached through the animation's list; the local reference
        // is given up.
        seq->release();
    }
    return anim;
}

// Times a whole combiner update with two states alive. The pools are created before the first
// pooled object is used and released after the last one is.
void BM_CombinerUpdate_60Bones_2States(benchmark::State& state)
{
    vyxBenchStartCore();
    Vyx::Anim::kqAnimPools::createPools();
    auto* skeleton = makeBenchSkeleton();
    auto* combiner = Vyx::Anim::kqAnimationCombiner2::instantiateFromPool(nullptr);
    combiner->setSkeleton(skeleton);
    Vyx::Anim::kqAnimation2* anims[2] = {makeBenchAnimation(0), makeBenchAnimation(1)};
    for (int a = 0; a < 2; ++a)
    {
        Vyx::Anim::kqAnimationPlayParameters p;
        p.setAnimation(anims[a]);
        p.transitionMode = Vyx::Anim::kNone; // stays blended at one half
        // Equal start and end ratios keep the weight from moving, so every iteration blends both
        // animations instead of settling on one.
        p.blendStartRatio = 0.5f;
        p.blendEndRatio = 0.5f;
        // Starts as a failure, so only a success written by addAnimation passes the check below.
        Vyx::Core::kqResult r = Vyx::Core::kFailure;
        combiner->addAnimation(r, p);
        if (r != Vyx::Core::kSuccess)
        {
            state.SkipWithError("the animations did not start");
            return;
        }
    }
    int32_t t = 0;
    for (auto _ : state)
    {
        t += kFrameStep;
        combiner->update(t);
        benchmark::DoNotOptimize(combiner->getBlendMatrices()[kSkeletonBones - 2].m[12]);
    }
    // Reports how many states are still alive after the loop. The comparison with the two-pose
    // loops holds only if this reads 2.
    state.counters["states"] = double(combiner->getStateCount());
    combiner->release();
    for (auto* a : anims)
        a->release();
    skeleton->release();
    Vyx::Anim::kqAnimPools::releasePools();
}
BENCHMARK(BM_CombinerUpdate_60Bones_2States);

// The plain loops' bones: local and model start as identity, joint i sits at -(i + 1) on x.
struct PlainBones
{
    static constexpr int kTracks = kSkeletonBones - 1;
    std::vector<kqMatrix44f> local, model, blend, joints;

    PlainBones() : local(kSkeletonBones), model(kSkeletonBones), blend(kTracks), joints(kTracks)
    {
        // concatenate starts at bone 1, so model[0] stays identity for the whole run.
        for (int i = 0; i < kSkeletonBones; ++i)
            local[size_t(i)].makeIdentity(), model[size_t(i)].makeIdentity();
        // The same translations as in makeBenchSkeleton: entry 0 is bone 1 at -1, entry 58 is bone
        // 59 at -59.
        for (int i = 0; i < kTracks; ++i)
            joints[size_t(i)].makeTranslation(kqVec3f{-float(i + 1), 0.0f, 0.0f});
    }

    // Bone b's local matrix from the two poses blended at one half.
    void blendHalf(int b, const kqQuaternionf (&pose)[2], const kqVec3f (&at)[2])
    {
        kqQuaternionf r;
        r.slerp(0.5f, pose[0], pose[1]);
        const kqVec3f m{0.5f * at[0].x + 0.5f * at[1].x, 0.5f * at[0].y + 0.5f * at[1].y,
                        0.5f * at[0].z + 0.5f * at[1].z};
        kqMatrix44f& l = local[size_t(b)];
        Vyx::Sg::kqRotationBlock(l, r);
        // Elements 12 to 14 hold the translation, the layout that the multiplication order in
        // concatenate goes with.
        l.m[12] = m.x, l.m[13] = m.y, l.m[14] = m.z;
    }

    // Model space down the hierarchy, then the skinning palette.
    void concatenate()
    {
        // Ascending order guarantees that the parent's model matrix is already this frame's: bone
        // 7 needs bone 3.
        for (int i = 1; i < kSkeletonBones; ++i)
        {
            const int p = parentOf(i);
            // The root's model matrix is identity, so bones 1 and 2 can copy their local matrix
            // and save a multiplication.
            if (p == 0)
                model[size_t(i)] = local[size_t(i)];
            else
                Vyx::Math::multiply(model[size_t(i)], local[size_t(i)], model[size_t(p)]);
            // The joint matrix comes first, then the model matrix. Bone i writes palette entry i -
            // 1.
            Vyx::Math::multiply(blend[size_t(i - 1)], joints[size_t(i - 1)], model[size_t(i)]);
        }
        benchmark::DoNotOptimize(blend[kTracks - 1].m[12]);
        benchmark::ClobberMemory();
    }
};

// The same two animations' keys in arrays: per frame each pose is interpolated at its key
// interval, the poses are blended at one half, concatenated and skinned.
void BM_PlainBlend_60Bones_2Poses(benchmark::State& state)
{
    std::vector<kqQuaternionf> q[2];
    std::vector<kqVec3f> v[2];
    for (int a = 0; a < 2; ++a)
        for (int b = 1; b < kSkeletonBones; ++b)
            for (int k = 0; k < kKeys; ++k)
            {
                kqQuaternionf kq;
                kqVec3f kt;
                keyOf(a, b, k, kq, kt);
                // The flat arrays run bone by bone: key k of bone b is at (b - 1) * 31 + k, so key
                // 4 of bone 3 is entry 66.
                q[a].push_back(kq);
                v[a].push_back(kt);
            }
    PlainBones bones;
    const int32_t last = (kKeys - 1) * kKeyStep;
    int32_t t = 0;
    for (auto _ : state)
    {
        t += kFrameStep;
        // The remainder stays within 0 to 989 ms, so lo is at most 29 and key lo + 1 is still the
        // same bone's. At t = 1040 the local time is 50 ms, giving lo = 1 and u = 17/33, about
        // 0.52.
        const int32_t local_t = t % last;
        const int lo = local_t / kKeyStep;
        const float u = float(local_t - lo * kKeyStep) / float(kKeyStep);
        for (int b = 1; b < kSkeletonBones; ++b)
        {
            kqQuaternionf pose[2];
            kqVec3f at[2];
            for (int a = 0; a < 2; ++a)
            {
                const size_t i = size_t(b - 1) * kKeys + size_t(lo);
                pose[a].slerp(u, q[a][i], q[a][i + 1]);
                const kqVec3f &p0 = v[a][i], &p1 = v[a][i + 1];
                at[a] = {p0.x + u * (p1.x - p0.x), p0.y + u * (p1.y - p0.y), p0.z + u * (p1.z - p0.z)};
            }
            bones.blendHalf(b, pose, at);
        }
        bones.concatenate();
    }
}
BENCHMARK(BM_PlainBlend_60Bones_2Poses);

// The same blend and concatenation with the poses taken from the same animations' sources
// (their key interpolation) rather than from arrays: what the combiner adds is its states,
// element lists and per-bone bookkeeping.
void BM_PlainBlend_60Bones_2Poses_FromSources(benchmark::State& state)
{
    vyxBenchStartCore();
    constexpr int tracks = kSkeletonBones - 1;
    Vyx::Anim::kqAnimation2KeyframedRepeat* anims[2] = {makeBenchAnimation(0), makeBenchAnimation(1)};
    std::vector<Vyx::Sg::kqTransformSource2Keyframed*> sources[2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < tracks; ++b)
            sources[a].push_back(static_cast<Vyx::Sg::kqTransformSource2Keyframed*>(anims[a]->getTransformSource(b)));
    PlainBones bones;
    int32_t t = 0;
    for (auto _ : state)
    {
        t += kFrameStep;
        int32_t lo[2] = {0, 0}, hi[2] = {1, 1};
        float u[2];
        // One search per animation and frame serves all 59 bones, since its tracks share one set
        // of key times.
        for (int a = 0; a < 2; ++a)
            u[a] = anims[a]->findKeyInterval(t, lo[a], hi[a]);
        for (int b = 1; b < kSkeletonBones; ++b)
        {
            kqQuaternionf pose[2];
            kqVec3f at[2];
            for (int a = 0; a < 2; ++a)
                sources[a][size_t(b - 1)]->interpolateQuaternionAndTranslation(pose[a], at[a], lo[a], hi[a], u[a]);
            bones.blendHalf(b, pose, at);
        }
        bones.concatenate();
    }
    for (auto* a : anims)
        a->release();
}
BENCHMARK(BM_PlainBlend_60Bones_2Poses_FromSources);

} // namespace
