// The hot matrix and quaternion operations against the same operations in Eigen and GLM.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "bench/support/bench_core.h"

using namespace Vyx::Math;

namespace
{

// Runs matrix products, point transforms, quaternion slerps and affine inverses over arrays of
// random input, once through the engine's maths and once each through Eigen and GLM. Generators
// with fixed seeds make the input, and converters copy it into the other libraries' types before
// the timed loop, so the variants of one operation work on equal values. Each pass fills a whole
// output array, and the items count turns the time into a rate per element. A changed seed, size
// or factor has to be changed in all variants of that operation, or their figures stop being
// comparable.
constexpr int kMatrices = 1024;
// 1,048,576 points of three floats come to 12 MiB for the source and as much for the result, far
// more than the 64 KiB of a matrix array, so memory traffic weighs on these figures too.
constexpr int kPoints = 1 << 20;

// The same seed and range give the same sequence within one build, which lets separate benches ask
// for equal data without sharing it.
std::vector<float> randomFloats(size_t n, unsigned seed, float lo = -2.0f, float hi = 2.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& f : v)
        f = d(rng);
    return v;
}

// Affine matrices: a rotation, a scale and a translation.
kqMatrix44f affine(std::mt19937& rng)
{
    // Scales from 0.5 to 2 stay clear of zero, so the matrices remain invertible, as the inverse
    // benches need.
    std::uniform_real_distribution<float> a(-3.0f, 3.0f), s(0.5f, 2.0f);
    kqMatrix44f m;
    // The order in which these three arguments are evaluated is up to the compiler, so the
    // matrices may differ between compilers; the braced lists below are evaluated left to right.
    m.makeRotation(a(rng), a(rng), a(rng));
    m.postScale(kqVec3f{s(rng), s(rng), s(rng)});
    m.setTranslation(kqVec3f{a(rng), a(rng), a(rng)});
    return m;
}

// One generator runs through the whole array, so matrix i depends on the draws for those before
// it, and changing the draws in affine shifts all that follow.
std::vector<kqMatrix44f> affineMatrices(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<kqMatrix44f> v(kMatrices);
    for (auto& m : v)
        m = affine(rng);
    return v;
}

void BM_Mat44_Multiply(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = affineMatrices(1), b = affineMatrices(2);
    std::vector<kqMatrix44f> out(kMatrices);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrices; ++i)
            multiplyNeon(out[i], a[i], b[i]);
        // Handing over the pointer and then clobbering memory makes the compiler treat the results
        // as read, so it cannot drop the stores or the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_Multiply);

void BM_Mat44_Multiply_Scalar(benchmark::State& state)
{
    vyxBenchStartCore();
    // Seeds 1 and 2, as in the other multiply benches, so only the routine differs.
    const auto a = affineMatrices(1), b = affineMatrices(2);
    std::vector<kqMatrix44f> out(kMatrices);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrices; ++i)
            multiply(out[i], a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_Multiply_Scalar);

using EigenMat = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// EigenMat is row-major, so the sixteen floats keep their places and a[i] * b[i] means the same
// product as in the engine.
std::vector<EigenMat> toEigen(const std::vector<kqMatrix44f>& v)
{
    std::vector<EigenMat> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = Eigen::Map<const EigenMat>(v[i].m);
    return out;
}

// GLM is column-major with column vectors: our row-major row-vector matrix is its transpose
// read the same bytes, and a x b here is (b x a) there.
std::vector<glm::mat4> toGlm(const std::vector<kqMatrix44f>& v)
{
    std::vector<glm::mat4> out(v.size());
    // 64 bytes are the sixteen floats of one matrix, copied without any reordering.
    for (size_t i = 0; i < v.size(); ++i)
        std::memcpy(&out[i], v[i].m, 64);
    return out;
}

void BM_Mat44_Multiply_Eigen(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = toEigen(affineMatrices(1)), b = toEigen(affineMatrices(2));
    std::vector<EigenMat> out(kMatrices);
    for (auto _ : state)
    {
        // noalias lets Eigen write straight into out without a temporary, which is right only
        // because out is separate from a and b.
        for (int i = 0; i < kMatrices; ++i)
            out[i].noalias() = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_Multiply_Eigen);

void BM_Mat44_Multiply_Glm(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = toGlm(affineMatrices(1)), b = toGlm(affineMatrices(2));
    std::vector<glm::mat4> out(kMatrices);
    for (auto _ : state)
    {
        // The operands are swapped on purpose: b * a in GLM's convention leaves the same bytes as
        // the engine's a x b.
        for (int i = 0; i < kMatrices; ++i)
            out[i] = b[i] * a[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_Multiply_Glm);

std::vector<kqVec3f> points()
{
    const auto f = randomFloats(size_t(kPoints) * 3, 7, -100.0f, 100.0f);
    std::vector<kqVec3f> p(kPoints);
    // Relies on kqVec3f being exactly three packed floats: 3 * 1,048,576 floats fill the 1,048,576
    // points. Padding in the type would shift the coordinates from the second point on.
    std::memcpy(p.data(), f.data(), f.size() * sizeof(float));
    return p;
}

// Seed 9 gives the three point benches one and the same matrix.
kqMatrix44f pointMatrix()
{
    std::mt19937 rng(9);
    return affine(rng);
}

void BM_TransformPoints(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto src = points();
    std::vector<kqVec3f> dst(kPoints);
    const kqMatrix44f m = pointMatrix();
    for (auto _ : state)
    {
        // One call takes the whole array, whereas the Eigen and GLM versions loop over single
        // points.
        m.transformPoints(src.data(), dst.data(), kPoints);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints)->Unit(benchmark::kMillisecond);

// The same work: the full row times the matrix, and the divide when w is not 1.
void BM_TransformPoints_Eigen(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto src = points();
    std::vector<kqVec3f> dst(kPoints);
    const kqMatrix44f k = pointMatrix();
    const EigenMat m = Eigen::Map<const EigenMat>(k.m);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
        {
            const Eigen::RowVector4f p(src[i].x, src[i].y, src[i].z, 1.0f);
            Eigen::RowVector4f r = p * m;
            // An affine matrix yields w = 1, so the usual cost is the test alone. Otherwise the
            // row is divided by w, with a w nearer to zero than 5e-7 replaced by 5e-7: w = 2
            // halves the row, w = 0 divides by 5e-7.
            if (r[3] != 1.0f)
                r /= (std::fabs(r[3]) < 5e-7f ? 5e-7f : r[3]);
            dst[i].set(r[0], r[1], r[2]);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints_Eigen)->Unit(benchmark::kMillisecond);

void BM_TransformPoints_Glm(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto src = points();
    std::vector<kqVec3f> dst(kPoints);
    const kqMatrix44f k = pointMatrix();
    glm::mat4 m;
    // The plain copy already acts as the transpose in GLM, so m * column gives what row * k gives
    // in the engine.
    std::memcpy(&m, k.m, 64);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
        {
            glm::vec4 r = m * glm::vec4(src[i].x, src[i].y, src[i].z, 1.0f);
            if (r.w != 1.0f)
                r /= (std::fabs(r.w) < 5e-7f ? 5e-7f : r.w);
            dst[i].set(r.x, r.y, r.z);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints_Glm)->Unit(benchmark::kMillisecond);

constexpr int kQuats = 4096;

// Scales each random group of four to length 1, since slerp is defined between unit quaternions.
// For example 0.6, 0, 0.8, 0 has n = 1 and stays, while 0.3, 0, 0.4, 0 has n = 0.5 and is doubled.
std::vector<kqQuaternionf> quats(unsigned seed)
{
    const auto f = randomFloats(size_t(kQuats) * 4, seed, -1.0f, 1.0f);
    std::vector<kqQuaternionf> q(kQuats);
    for (int i = 0; i < kQuats; ++i)
    {
        const float* c = &f[size_t(i) * 4];
        const float n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
        q[i].set(c[0] / n, c[1] / n, c[2] / n, c[3] / n);
    }
    return q;
}

void BM_Quat_Slerp(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = quats(11), b = quats(12);
    std::vector<kqQuaternionf> out(kQuats);
    // The same 0.3 is written out as a literal in the Eigen and GLM versions; change all three
    // together.
    float t = 0.3f;
    for (auto _ : state)
    {
        for (int i = 0; i < kQuats; ++i)
            out[i].slerp(t, a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_Quat_Slerp);

void BM_Quat_Slerp_Eigen(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto ka = quats(11), kb = quats(12);
    std::vector<Eigen::Quaternionf> a(kQuats), b(kQuats), out(kQuats);
    for (int i = 0; i < kQuats; ++i)
    {
        // Eigen's constructor takes w first although it stores w last, so the parts are passed by
        // name and not copied as a block.
        a[i] = Eigen::Quaternionf(ka[i].w, ka[i].x, ka[i].y, ka[i].z);
        b[i] = Eigen::Quaternionf(kb[i].w, kb[i].x, kb[i].y, kb[i].z);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kQuats; ++i)
            out[i] = a[i].slerp(0.3f, b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_Quat_Slerp_Eigen);

void BM_Quat_Slerp_Glm(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto ka = quats(11), kb = quats(12);
    std::vector<glm::quat> a(kQuats), b(kQuats), out(kQuats);
    for (int i = 0; i < kQuats; ++i)
    {
        a[i] = glm::quat(ka[i].w, ka[i].x, ka[i].y, ka[i].z);
        b[i] = glm::quat(kb[i].w, kb[i].x, kb[i].y, kb[i].z);
    }
    for (auto _ : state)
    {
        // GLM, like Eigen, goes the shorter way round when the two quaternions have a negative dot
        // product.
        for (int i = 0; i < kQuats; ++i)
            out[i] = glm::slerp(a[i], b[i], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_Quat_Slerp_Glm);

// The array form, four matrices across the vector lanes.
void BM_Mat44_InvertAffine(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = affineMatrices(3);
    std::vector<kqMatrix44f> out(kMatrices);
    for (auto _ : state)
    {
        // The call's result is kept as well as the output, so neither can be optimised away.
        benchmark::DoNotOptimize(invertAffineArray(out.data(), a.data(), kMatrices));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_InvertAffine);

// One matrix a call, as the references are called.
void BM_Mat44_InvertAffine_One(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = affineMatrices(3);
    std::vector<kqMatrix44f> out(kMatrices);
    for (auto _ : state)
    {
        int failed = 0;
        // Each inverse that does not report success adds 1. Using the result keeps the status
        // check in the timed work; the count itself is not reported.
        for (int i = 0; i < kMatrices; ++i)
            failed += out[i].invertAffine(a[i]) != kqResultSuccess;
        benchmark::DoNotOptimize(failed);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_InvertAffine_One);

void BM_Mat44_InvertAffine_Eigen(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto k = affineMatrices(3);
    using Affine = Eigen::Transform<float, 3, Eigen::Affine, Eigen::RowMajor>;
    std::vector<Affine> a(kMatrices), out(kMatrices);
    // The transpose moves the translation from the last row to the last column, where Eigen's
    // Transform expects it; the results therefore stay transposed against the engine's.
    for (int i = 0; i < kMatrices; ++i)
        a[i].matrix() = Eigen::Map<const EigenMat>(k[i].m).transpose(); // column vectors
    for (auto _ : state)
    {
        // The Affine hint inverts the full 3x3 part. Isometry would merely transpose it, which is
        // wrong here because the matrices are scaled.
        for (int i = 0; i < kMatrices; ++i)
            out[i] = a[i].inverse(Eigen::Affine);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_InvertAffine_Eigen);

void BM_Mat44_InvertAffine_Glm(benchmark::State& state)
{
    vyxBenchStartCore();
    const auto a = toGlm(affineMatrices(3));
    std::vector<glm::mat4> out(kMatrices);
    for (auto _ : state)
    {
        // affineInverse takes the last row as 0, 0, 0, 1. The copied bytes satisfy that, as the
        // engine's translation row becomes GLM's fourth column.
        for (int i = 0; i < kMatrices; ++i)
            out[i] = glm::affineInverse(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Mat44_InvertAffine_Glm);

} // namespace
