/*
 * Turns bone animation keys into a compact byte stream. prepareOmbrelWriter resamples each bone to
 * a fixed rate and quantises it into OmbrelWriter; writeOmbrelStream then takes second
 * differences, drops long runs of zeros and codes the rest by size into separate sections behind a
 * header. The merged variants convert between one interleaved key list and per-bone keys, and a
 * few helpers thin out or alter keys. Preparing must come before the calls that read the writer,
 * since it sets the steps, sample rate and key counts they use.
 */
#include "engine/anim/ombrel/PgOmbrelWriter.h"

#include "engine/core/system/kqReportHandler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vyx::Anim
{

using Core::kqReportHandler;

namespace
{

// Two pi rounded to float and then widened, so it differs slightly from the double value of two
// pi.
constexpr double kTwoPiFloat = 6.2831854820251465;

bool fitsInt32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; } // false for NaN
bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Packs fixed-width codes into bytes, first code in the highest bits: the 2-bit codes 1, 2, 0, 3
// give 01100011, or 0x63. One writer must keep to one width, because count holds codes and not
// bits.
struct CodeWriter
{
    OmbrelBlockList list;
    int16_t count = 0;
    uint8_t pending = 0;

    void put(uint32_t code, int bits)
    {
        const int perByte = 8 / bits;
        pending = uint8_t(pending | (code << (8 - bits * (count + 1))));
        if (++count == perByte)
        {
            list.put<uint8_t>(pending);
            pending = 0;
            count = 0;
        }
    }
    // Flushes a half-filled byte before joining the list; its unused low bits stay 0. Collecting
    // the inner list directly would lose those last codes.
    bool collect(OmbrelByteBlock& out)
    {
        if (count)
        {
            list.put<uint8_t>(pending);
            pending = 0;
            count = 0;
        }
        return list.collectBytes(out);
    }
};

// Init and run groups; the delta group adds nibbles.
struct ValueGroup
{
    CodeWriter codes;
    CodeWriter nibbles;
    OmbrelBlockList bytes, shorts, words;
};

// The 2-bit code names the size of the payload, which goes to the section of that width: 0 has
// none, 5 takes a byte, 300 a short and 40000 a word.
void writeInitValue(ValueGroup& g, int32_t v)
{
    if (v == 0)
        g.codes.put(0, 2);
    else if (v >= -128 && v <= 127)
        g.codes.put(1, 2), g.bytes.put<int8_t>(int8_t(v));
    else if (v >= -32768 && v <= 32767)
        g.codes.put(2, 2), g.shorts.put<int16_t>(int16_t(v));
    else
        g.codes.put(3, 2), g.words.put<int32_t>(v);
}

// Same scheme as writeInitValue but unsigned, so a byte reaches 255. The short form ends at 65534,
// and 65535 already takes a word.
void writeRunLength(ValueGroup& g, uint32_t v)
{
    if (v == 0)
        g.codes.put(0, 2);
    else if (v <= 255)
        g.codes.put(1, 2), g.bytes.put<uint8_t>(uint8_t(v));
    else if (v <= 65534)
        g.codes.put(2, 2), g.shorts.put<uint16_t>(uint16_t(v));
    else
        g.codes.put(3, 2), g.words.put<uint32_t>(v);
}

// Tries ever wider forms, each with one value reserved to mean that the next wider section holds
// the number. For example, 40000 writes code 2, nibble 0, byte 0, short 0 and then the word.
void writeDeltaValue(ValueGroup& g, int32_t v)
{
    if (v >= -1 && v <= 1)
    {
        // The low two bits give 0 for 0, 1 for 1 and 3 for -1, which leaves code 2 free as the
        // escape.
        g.codes.put(uint32_t(v) & 3u, 2);
        return;
    }
    g.codes.put(2, 2);
    if (v >= -9 && v <= 8)
    {
        // The values -1, 0 and 1 never get here, so their nibbles are free: 1 stands for 8, 15 for
        // -9, and 0 is the escape. The others keep their own low four bits, such as 13 for -3.
        g.nibbles.put(v == 8 ? 1u : v == -9 ? 15u : uint32_t(v) & 15u, 4);
        return;
    }
    g.nibbles.put(0, 4);
    if (v >= -136 && v <= 135)
    {
        // Byte patterns of small numbers already coded as nibbles are reused to widen the range:
        // 128..135 become 1..8, and -129..-136 become 255..248. Byte 0 stays the escape.
        if (v >= 128)
            g.bytes.put<uint8_t>(uint8_t(v - 127));
        else if (v <= -129)
            g.bytes.put<uint8_t>(uint8_t(v + 128));
        else
            g.bytes.put<uint8_t>(uint8_t(int8_t(v)));
        return;
    }
    g.bytes.put<uint8_t>(0);
    // The limits stop one short of the int16 range at both ends, so -32768 and 32767 go out as
    // words. A short of 0 is the escape.
    if (v >= -32767 && v <= 32766)
    {
        g.shorts.put<int16_t>(int16_t(v));
        return;
    }
    g.shorts.put<int16_t>(0);
    g.words.put<int32_t>(v);
}

// Fills out with frames + 2 keys: the first source key, one sample per frame from 1 to frames, and
// the last source key. Needs at least two source keys with strictly rising times.
void resampleOmbrelBone(OmbrelWriter& w, const OmbrelInputKey* in, int32_t count, OmbrelQuantizedKey* out,
                        int32_t frames, int32_t rotationKind, int32_t translationKind, bool& ok)
{
    const float p = 1.0f / float(w.sampleRate);
    ok = ok && quantizeOmbrelKey(w, out[0], in[0]);
    int32_t i = 1;
    for (int32_t j = 1; j <= frames && ok; ++j)
    {
        const float target = float(j) * p;
        // Targets only grow, so i never moves back and the whole bone takes one pass over the
        // source keys. Stopping at count - 1 keeps both a and b inside the array.
        while (i < count - 1 && in[i].time < target)
            ++i;
        const OmbrelInputKey& a = in[i - 1];
        const OmbrelInputKey& b = in[i];
        // The divisor cannot be zero, because prepareOmbrelWriter refuses keys whose times do not
        // rise.
        const float t = (target - a.time) / (b.time - a.time);
        OmbrelInputKey s;
        if (rotationKind == kOmbrelRotationSpherical)
            slerpQuaternion(s.rotation, a.rotation, b.rotation, t);
        else if (rotationKind == kOmbrelRotationLinear)
            for (int k = 0; k < 4; ++k)
                s.rotation[k] = a.rotation[k] + (b.rotation[k] - a.rotation[k]) * t;
        else
            std::memcpy(s.rotation, a.rotation, sizeof(s.rotation));
        for (int k = 0; k < 3; ++k)
            s.translation[k] = translationKind == kOmbrelTranslationLinear
                                   ? a.translation[k] + (b.translation[k] - a.translation[k]) * t
                                   : a.translation[k];
        s.time = target;
        ok = quantizeOmbrelKey(w, out[j], s);
        // Replaces the frame that quantizeOmbrelKey rounded from the time, so samples are numbered
        // 1, 2, 3 without gaps or repeats from float rounding.
        out[j].frame = j;
    }
    ok = ok && quantizeOmbrelKey(w, out[frames + 1], in[count - 1]);
    out[frames + 1].frame = frames + 1;
}

} // namespace

OmbrelWriter::~OmbrelWriter() { destroyOmbrelWriter(*this); }

void destroyOmbrelWriter(OmbrelWriter& w)
{
    // Walks all possible bones instead of boneCount, so arrays are also freed when preparation
    // stopped part way or the writer is prepared again with fewer bones.
    for (int32_t b = 0; b < kOmbrelMaxBones; ++b)
    {
        if (w.keys[b])
            ombrelMemory().deallocateArray(w.keys[b]);
        w.keys[b] = nullptr;
        w.keyCounts[b] = 0;
    }
    w.totalKeys = 0;
}

float quaternionLengthSquared(const float* q) { return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }
float quaternionDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

void normalizeQuaternion(float* q)
{
    const float l = quaternionLengthSquared(q);
    // The limit applies to the squared length: a quaternion shorter than about 0.01 is left as it
    // is instead of being scaled up from noise.
    if (l > 1e-4f)
    {
        const float s = 1.0f / std::sqrt(l);
        for (int k = 0; k < 4; ++k)
            q[k] *= s;
    }
}

void lerpQuaternion(float* r, const float* a, const float* b, float t)
{
    for (int k = 0; k < 4; ++k)
        r[k] = a[k] + (b[k] - a[k]) * t;
}

void slerpQuaternion(float* r, const float* a, const float* bIn, float t)
{
    float b[4] = {bIn[0], bIn[1], bIn[2], bIn[3]};
    float d = quaternionDot(a, b);
    // A quaternion and its negative are the same rotation, so a negative dot product flips b to
    // take the shorter arc.
    if (d < 0.0f)
    {
        for (float& v : b)
            v = -v;
        d = -d;
    }
    // Rounding can push the dot product of two equal unit quaternions just above 1, where acos
    // gives NaN. Capping it yields an angle of 0, which is handled apart because the weights
    // divide by its sine.
    const float theta = std::acos(d < 1.0f ? d : 1.0f);
    if (theta == 0.0f)
    {
        std::memcpy(r, a, 4 * sizeof(float));
        return;
    }
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    for (int k = 0; k < 4; ++k)
        r[k] = a[k] * wa + b[k] * wb;
    normalizeQuaternion(r);
}

bool keysWithinTolerance(const float* a, const float* b, float tolerance)
{
    // Compares seven consecutive floats. The negated <= makes a NaN on either side count as
    // outside the tolerance.
    for (int k = 0; k < 7; ++k)
        if (!(std::fabs(double(a[k]) - double(b[k])) <= double(tolerance)))
            return false;
    return true;
}

// Makes w keep its sign from key to key, so that interpolating between neighbours does not pass
// through a false swing. Keys are changed in place, which is why the writer passes a copy.
void keepQuaternionSigns(OmbrelInputKey* keys, int32_t count)
{
    if (count < 2)
        return;
    float wPrev = keys[0].rotation[3];
    for (int32_t i = 1; i < count; ++i)
    {
        float* q = keys[i].rotation;
        const float w = q[3];
        // A sign change within 0.1 is a true crossing near zero and stays as it is.
        if (!(w * wPrev >= 0.0f || std::fabs(w - wPrev) <= 0.1f))
        {
            const double theta = std::acos(double(w) < -1.0 ? -1.0 : double(w) > 1.0 ? 1.0 : double(w));
            const double s = std::sin(theta);
            if (std::fabs(s) > 1e-6)
            {
                // Shifting the half angle by pi negates all four components. With 0.9 before and w
                // at -0.8, s is 0.6 and the new sine -0.6, so f is -1 and w becomes 0.8.
                const double angle = 2.0 * theta - kTwoPiFloat;
                const double f = std::sin(angle / 2.0) / s;
                q[0] = float(q[0] * f);
                q[1] = float(q[1] * f);
                q[2] = float(q[2] * f);
                q[3] = float(std::cos(angle / 2.0));
            }
        }
        // Takes the value after a possible flip, so the following key is compared with what is
        // really kept.
        wPrev = q[3];
    }
}

bool quantizeOmbrelKey(const OmbrelWriter& w, OmbrelQuantizedKey& out, const OmbrelInputKey& in)
{
    // Clears channels from channelCount upward too; later steps handle all seven whatever the
    // count, and the unused ones must be 0.
    std::memset(&out, 0, sizeof(out));
    // Adding 0.5 before the cut rounds a non-negative time to the nearest frame: at 4 Hz, 0.7 s
    // gives 3.3 and so frame 3.
    const double frame = double(float(w.sampleRate) * in.time) + 0.5;
    out.frame = fitsInt32(frame) ? int32_t(frame) : 0;
    double len = 0.0;
    for (int k = 0; k < 4; ++k)
        len += double(in.rotation[k]) * double(in.rotation[k]);
    // The negated test also catches NaN. A zero or infinite length cannot be normalised, so the
    // key is refused.
    if (!(len > 0.0) || !std::isfinite(len))
    {
        kqReportHandler::reportError("writeOmbrelStream: rotation at time %g has no direction", double(in.time));
        return false;
    }
    const double inv = 1.0 / std::sqrt(len);
    // Nearest, not toward zero: the error stays within half a step, which is the tolerance.
    for (int k = 0; k < 4; ++k)
    {
        // With a step of 0.002, a component of 0.7071 gives 353.55 and is stored as 354, which
        // dequantizes to 0.708, off by 0.0009.
        const double q = std::nearbyint(double(in.rotation[k]) * inv / double(w.rotationStep));
        if (!fitsInt32(q))
            return false;
        out.channel[k] = int32_t(q);
    }
    for (int k = 4; k < w.channelCount; ++k)
    {
        const double q = std::nearbyint(double(in.translation[k - 4] / w.translationStep));
        if (!fitsInt32(q))
        {
            kqReportHandler::reportError("writeOmbrelStream: translation %g at time %g is outside the quantised range",
                                         double(in.translation[k - 4]), double(in.time));
            return false;
        }
        out.channel[k] = int32_t(q);
    }
    return true;
}

void dequantizeOmbrelKey(const OmbrelWriter& w, OmbrelInputKey& out, const OmbrelQuantizedKey& in)
{
    for (int k = 0; k < 4; ++k)
        out.rotation[k] = float(in.channel[k]) * w.rotationStep;
    for (int k = 0; k < 3; ++k)
        out.translation[k] = float(in.channel[4 + k]) * w.translationStep;
    out.time = float(in.frame) / float(w.sampleRate);
}

// Expects the keys of all bones in one array, bone after bone, with counts giving the length of
// each part. Whatever the writer held before is freed first, even if the new input is then
// refused.
bool prepareOmbrelWriter(OmbrelWriter& w, const OmbrelInputKey* keys, const int32_t* counts, int32_t boneCount,
                         int32_t channelCount, float duration, int32_t sampleRate, float rotationTolerance,
                         float translationTolerance, int32_t rotationKind, int32_t translationKind)
{
    const char* where = "writeOmbrelStream";
    destroyOmbrelWriter(w);
    if (boneCount < 1 || boneCount > kOmbrelMaxBones || !keys || !counts)
    {
        kqReportHandler::reportError("%s: %d bones (1..%d)", where, boneCount, kOmbrelMaxBones);
        return false;
    }
    if (channelCount < 4 || channelCount > 7 || rotationKind < 0 || rotationKind > 2 || translationKind < 0 ||
        translationKind > 1)
    {
        kqReportHandler::reportError("%s: %d channels, rotation kind %d, translation kind %d", where, channelCount,
                                     rotationKind, translationKind);
        return false;
    }
    // The steps (twice the tolerances) go into the header, which the decoder refuses unless
    // they are finite: a tolerance past half the float range is refused here too.
    if (!(rotationTolerance > 0.0f) || !(translationTolerance > 0.0f) || !std::isfinite(2.0f * rotationTolerance) ||
        !std::isfinite(2.0f * translationTolerance))
    {
        kqReportHandler::reportError("%s: tolerances %g and %g must be positive", where, double(rotationTolerance),
                                     double(translationTolerance));
        return false;
    }
    // The 2 taken off the frame limit leaves room for the first and last source keys, which each
    // bone stores besides its samples.
    if (sampleRate < 1 || sampleRate > kOmbrelMaxSampleRate || !std::isfinite(duration) || duration < 0.0f ||
        double(duration) * sampleRate > double(kOmbrelMaxFrames) - 2.0)
    {
        kqReportHandler::reportError("%s: duration %g at %d Hz", where, double(duration), sampleRate);
        return false;
    }
    w.rotationStep = 2.0f * rotationTolerance;
    w.translationStep = 2.0f * translationTolerance;
    w.channelCount = channelCount;
    w.duration = duration;
    w.sampleRate = sampleRate;
    w.boneCount = boneCount;
    const float p = 1.0f / float(sampleRate);
    // The cut drops a partial last frame: 1.1 s at 4 Hz gives 4 frames at 0.25 to 1.0 s, so each
    // bone gets 6 keys with its two end keys.
    const int32_t frames = int32_t(duration / p);
    const OmbrelInputKey* in = keys;
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const int32_t n = counts[b];
        if (n < 2)
        {
            kqReportHandler::reportError("%s: bone %d has %d keys (2 or more)", where, b, n);
            return false;
        }
        for (int32_t i = 1; i < n; ++i)
            if (!(in[i].time > in[i - 1].time) || !std::isfinite(in[i].time) || !std::isfinite(in[i - 1].time))
            {
                kqReportHandler::reportError("%s: bone %d key %d at %g does not follow %g", where, b, i,
                                             double(in[i].time), double(in[i - 1].time));
                return false;
            }
        // A scratch copy, because keepQuaternionSigns rewrites rotations and the caller's keys are
        // const.
        auto* copy = static_cast<OmbrelInputKey*>(ombrelMemory().allocateArray(size_t(n), sizeof(OmbrelInputKey)));
        w.keys[b] = static_cast<OmbrelQuantizedKey*>(
            ombrelMemory().allocateArray(size_t(frames) + 2, sizeof(OmbrelQuantizedKey)));
        if (!copy || !w.keys[b])
        {
            if (copy)
                ombrelMemory().deallocateArray(copy);
            kqReportHandler::reportError("%s: no memory for bone %d", where, b);
            destroyOmbrelWriter(w);
            return false;
        }
        std::memcpy(copy, in, sizeof(OmbrelInputKey) * size_t(n));
        keepQuaternionSigns(copy, n);
        bool ok = true;
        resampleOmbrelBone(w, copy, n, w.keys[b], frames, rotationKind, translationKind, ok);
        ombrelMemory().deallocateArray(copy);
        if (!ok)
        {
            kqReportHandler::reportError("%s: bone %d has values outside the quantised range", where, b);
            destroyOmbrelWriter(w);
            return false;
        }
        // Counted only after the bone succeeded, so totalKeys remains the sum of keyCounts.
        w.keyCounts[b] = frames + 2;
        w.totalKeys += frames + 2;
        in += n;
    }
    return true;
}

int32_t findLongestOmbrelBone(const OmbrelWriter& w)
{
    int32_t best = 0;
    for (int32_t b = 1; b < w.boneCount; ++b)
        if (w.keyCounts[b] > w.keyCounts[best])
            best = b;
    return best;
}

// Stores key 0 as it is, key 1 as a plain difference and later keys as the change of the
// difference. A channel of 5, 8, 12, 16 becomes 5, 3, 1, 0, so steady motion turns into zeros.
bool buildOmbrelValueItems(const OmbrelWriter& w, int32_t bone, OmbrelValueItem* items)
{
    const OmbrelQuantizedKey* q = w.keys[bone];
    for (int32_t k = 0; k < w.keyCounts[bone]; ++k)
        for (int c = 0; c < 7; ++c)
        {
            // Worked in 64 bits because the second difference of int32 values can leave their
            // range; such a bone is refused instead of wrapping.
            int64_t v = q[k].channel[c];
            if (k >= 1)
            {
                const int64_t d1 = int64_t(q[k].channel[c]) - q[k - 1].channel[c];
                const int64_t d0 = k >= 2 ? int64_t(q[k - 1].channel[c]) - q[k - 2].channel[c] : 0;
                v = d1 - d0;
            }
            if (!fitsInt32(v))
            {
                kqReportHandler::reportError("writeOmbrelStream: bone %d key %d channel %d changes by more than int32",
                                             bone, k, c);
                return false;
            }
            items[size_t(k) * 7 + c] = {int32_t(v), 1};
        }
    return true;
}

// Clears the stored flag on long runs of zeros, channel by channel. Nonzero values keep their
// flag, and key 0 is not touched because writeOmbrelStream writes it regardless.
void pruneOmbrelFlags(OmbrelValueItem* items, int32_t n, int32_t threshold)
{
    if (n <= 1)
        return;
    // A run at either end needs one flag change instead of two, so it pays off at half the length.
    // With threshold 9, an inner run is dropped from 10 zeros on, a leading or trailing one from
    // 5.
    const int32_t half = threshold / 2;
    for (int c = 0; c < 7; ++c)
    {
        auto at = [&](int32_t k) -> OmbrelValueItem& { return items[size_t(k) * 7 + c]; };
        bool any = false;
        for (int32_t k = 1; k < n; ++k)
            any = any || at(k).value != 0;
        if (!any)
        {
            for (int32_t k = 1; k < n; ++k)
                at(k).stored = 0;
            continue;
        }
        int32_t z = 0;
        bool first = true;
        for (int32_t k = 1; k < n; ++k)
        {
            if (at(k).value == 0)
            {
                ++z;
                continue;
            }
            if ((first && z > half) || z > threshold)
                for (int32_t j = k - z; j < k; ++j)
                    at(j).stored = 0;
            first = false;
            z = 0;
        }
        // A run that reaches the last key meets no nonzero value to close it, so it is handled
        // after the loop.
        if (z > half)
            for (int32_t j = n - z; j < n; ++j)
                at(j).stored = 0;
    }
}

void removeOmbrelKey(OmbrelWriter& w, int32_t bone, int32_t keyIndex)
{
    if (bone < 0 || bone >= w.boneCount || keyIndex < 0 || keyIndex >= w.keyCounts[bone])
        return;
    OmbrelQuantizedKey* q = w.keys[bone];
    // The ranges overlap, hence memmove. Each key carries its own frame, so those that close up
    // still keep their time; the array itself is not shrunk.
    std::memmove(q + keyIndex, q + keyIndex + 1, sizeof(OmbrelQuantizedKey) * size_t(w.keyCounts[bone] - keyIndex - 1));
    --w.keyCounts[bone];
    --w.totalKeys;
}

void removeRedundantOmbrelKeys(OmbrelWriter& w, float tolerance)
{
    // Runs from the last inner key down, so a removal does not shift keys still to be visited, and
    // k + 1 is the nearest later key that was kept. The first and last keys are not candidates.
    for (int32_t b = 0; b < w.boneCount; ++b)
        for (int32_t k = w.keyCounts[b] - 2; k >= 1; --k)
        {
            OmbrelInputKey a, m, c;
            dequantizeOmbrelKey(w, a, w.keys[b][k - 1]);
            dequantizeOmbrelKey(w, m, w.keys[b][k]);
            dequantizeOmbrelKey(w, c, w.keys[b][k + 1]);
            float va[7], vm[7], vc[7];
            // Takes the first seven floats of each key, so the comparison depends on the order of
            // the fields in OmbrelInputKey.
            std::memcpy(va, &a, sizeof(va));
            std::memcpy(vm, &m, sizeof(vm));
            std::memcpy(vc, &c, sizeof(vc));
            if (keysWithinTolerance(vm, va, tolerance) && keysWithinTolerance(vm, vc, tolerance))
                removeOmbrelKey(w, b, k);
        }
}

namespace
{
// After the first two rounds, a merged key belongs to the bone whose latest key is earliest
// (earlier only by more than 1e-6; ties to the lower bone).
int32_t earliestBone(const float* latest, int32_t boneCount)
{
    int32_t best = 0;
    for (int32_t b = 1; b < boneCount; ++b)
        if (latest[b] < latest[best] - 1e-6f)
            best = b;
    return best;
}
} // namespace

// Splits one interleaved key list into per-bone runs and hands them to prepareOmbrelWriter, with
// the same tolerance for rotation and translation. The list names no bones: ownership follows from
// position and time alone, so the order of the keys matters.
bool prepareOmbrelWriterMerged(OmbrelWriter& w, const OmbrelInputKey* keys, int32_t totalKeys, int32_t boneCount,
                               int32_t channelCount, float duration, int32_t sampleRate, float tolerance,
                               int32_t rotationKind, int32_t translationKind)
{
    if (boneCount < 1 || boneCount > kOmbrelMaxBones || !keys || totalKeys < 2 * boneCount)
    {
        kqReportHandler::reportError("writeOmbrelStream: %d merged keys for %d bones (1..%d, 2 keys each)", totalKeys,
                                     boneCount, kOmbrelMaxBones);
        destroyOmbrelWriter(w);
        return false;
    }
    // Count per bone first, then copy bone by bone.
    std::vector<int32_t> counts(size_t(boneCount), 0);
    std::vector<int32_t> owner(static_cast<size_t>(totalKeys));
    std::vector<float> latest(size_t(boneCount), 0.0f);
    for (int32_t i = 0; i < totalKeys; ++i)
    {
        // With two bones, keys 0 to 3 go to bones 0, 1, 0, 1. If the latest times are then 0.5 and
        // 1.0, key 4 belongs to bone 0. Two full rounds give every bone the two keys it needs.
        const int32_t b = i < 2 * boneCount ? i % boneCount : earliestBone(latest.data(), boneCount);
        owner[size_t(i)] = b;
        latest[size_t(b)] = keys[i].time;
        ++counts[size_t(b)];
    }
    std::vector<int32_t> starts(size_t(boneCount), 0);
    for (int32_t b = 1; b < boneCount; ++b)
        starts[size_t(b)] = starts[size_t(b) - 1] + counts[size_t(b) - 1];
    std::vector<OmbrelInputKey> byBone(static_cast<size_t>(totalKeys));
    // A second copy of the start offsets serves as write cursors. Keys are placed in input order,
    // so each bone keeps its own sequence; counts of 3 and 2 start at 0 and 3.
    std::vector<int32_t> fill(starts);
    for (int32_t i = 0; i < totalKeys; ++i)
        byBone[size_t(fill[size_t(owner[size_t(i)])]++)] = keys[i];
    return prepareOmbrelWriter(w, byBone.data(), counts.data(), boneCount, channelCount, duration, sampleRate,
                               tolerance, tolerance, rotationKind, translationKind);
}

// Writes keys in the order that prepareOmbrelWriterMerged expects: two rounds over the bones, then
// the bone whose latest key is earliest. The caller provides room for totalKeys entries.
void readOmbrelKeysMerged(const OmbrelWriter& w, OmbrelInputKey* out)
{
    std::vector<int32_t> next(size_t(w.boneCount), 0);
    std::vector<float> latest(size_t(w.boneCount), 0.0f);
    int32_t emitted = 0;
    while (emitted < w.totalKeys)
    {
        int32_t b = -1;
        if (emitted < 2 * w.boneCount)
            b = emitted % w.boneCount;
        else
            for (int32_t c = 0; c < w.boneCount; ++c)
                if (next[size_t(c)] < w.keyCounts[c] && (b < 0 || latest[size_t(c)] < latest[size_t(b)] - 1e-6f))
                    b = c;
        // Ends early when a bone has fewer than the two keys that the opening rounds take from it.
        if (b < 0 || next[size_t(b)] >= w.keyCounts[b])
            break;
        dequantizeOmbrelKey(w, out[emitted], w.keys[b][next[size_t(b)]++]);
        latest[size_t(b)] = out[emitted].time;
        ++emitted;
    }
}

bool copyOmbrelStream(const uint8_t* stream, size_t blockSize, OmbrelByteBlock& out)
{
    // A size of 0 means the check refused the stream, and out is then left untouched.
    const uint32_t size = checkOmbrelStream(stream, blockSize, 0, "copyOmbrelStream");
    return size && assignBytes(out, stream, size, 1);
}

void markQuaternionSigns(OmbrelInputKey* keys, int32_t count)
{
    // Reduces w to a flag: 0 for zero or positive, 1 for negative. Its magnitude is gone
    // afterwards, though for a unit quaternion it follows from x, y and z.
    for (int32_t i = 0; i < count; ++i)
        keys[i].rotation[3] = keys[i].rotation[3] >= 0.0f ? 0.0f : 1.0f;
}

void keepOmbrelEndKeys(OmbrelWriter& w)
{
    for (int32_t b = 0; b < w.boneCount; ++b)
        while (w.keyCounts[b] > 2)
            removeOmbrelKey(w, b, 1);
}

// Runs the whole encoding and returns memory obtained from the caller's allocate, or null with the
// size set to 0. That call comes only once the total is known, so failures before it leave the
// caller nothing to free.
uint8_t* writeOmbrelStream(const OmbrelInputKey* keys, const int32_t* keyCounts, int32_t boneCount,
                           int32_t channelCount, float duration, int32_t sampleRate, float rotationTolerance,
                           float translationTolerance, int32_t rotationKind, int32_t translationKind,
                           OmbrelAllocateFn allocate, void* user, uint32_t* streamSize)
{
    if (streamSize)
        *streamSize = 0;
    OmbrelWriter w;
    if (!allocate || !prepareOmbrelWriter(w, keys, keyCounts, boneCount, channelCount, duration, sampleRate,
                                          rotationTolerance, translationTolerance, rotationKind, translationKind))
        return nullptr;
    ValueGroup init, delta, run;
    // Preparation gives every bone frames + 2 keys, so this count holds for all of them and the
    // items form an even table of bones, keys and channels.
    const int32_t n = w.keyCounts[findLongestOmbrelBone(w)];
    const size_t perBone = size_t(n) * 7;
    auto* items = static_cast<OmbrelValueItem*>(std::malloc(sizeof(OmbrelValueItem) * perBone * size_t(boneCount)));
    if (!items)
    {
        kqReportHandler::reportError("writeOmbrelStream: no memory for %d bones of %d keys", boneCount, n);
        return nullptr;
    }
    bool ok = true;
    for (int32_t b = 0; b < boneCount && ok; ++b)
    {
        ok = buildOmbrelValueItems(w, b, items + perBone * size_t(b));
        pruneOmbrelFlags(items + perBone * size_t(b), n, 9);
    }
    OmbrelBlockList flagList;
    if (ok)
    {
        auto item = [&](int32_t b, int32_t k, int c) -> const OmbrelValueItem& {
            return items[perBone * size_t(b) + size_t(k) * 7 + size_t(c)];
        };
        // Values go out by key, then bone, then channel. The flags and run lengths below follow
        // the same order, which ties each delta to its place.
        for (int32_t k = 0; k < n; ++k)
            for (int32_t b = 0; b < boneCount; ++b)
                for (int c = 0; c < 7; ++c)
                {
                    if (k == 0)
                        writeInitValue(init, item(b, 0, c).value);
                    else if (item(b, k, c).stored & 1)
                        writeDeltaValue(delta, item(b, k, c).value);
                }
        for (int32_t b = 0; b < boneCount; ++b)
        {
            // One byte per bone gives the flags of key 1, with bit c for channel c. The run
            // lengths record only changes from there on.
            uint8_t flags = 0;
            for (int c = 0; c < 7; ++c)
                if (n > 1 && (item(b, 1, c).stored & 1))
                    flags = uint8_t(flags | (1u << c));
            flagList.put<uint8_t>(flags);
        }
        uint32_t g = 0;
        for (int32_t m = 2; m < n; ++m)
            for (int32_t b = 0; b < boneCount; ++b)
                for (int c = 0; c < 7; ++c)
                {
                    // Compares each flag with the same channel one key earlier and counts the
                    // places without a change. If only channels 3 and 5 of a single bone change at
                    // key 2, the runs written are 3 and then 1.
                    if ((item(b, m, c).stored & 1) != (item(b, m - 1, c).stored & 1))
                    {
                        writeRunLength(run, g);
                        g = 0;
                    }
                    else
                        ++g;
                }
        // The closing run is 100 longer than the places left, so it ends beyond the last key and
        // marks no further change.
        writeRunLength(run, g + 100);
    }
    std::free(items);
    if (!ok)
        return nullptr;

    OmbrelByteBlock sections[kOmbrelSectionCount];
    ok = init.codes.collect(sections[kOmbrelInitCodes]) && init.bytes.collectBytes(sections[kOmbrelInitBytes]) &&
         init.shorts.collectBytes(sections[kOmbrelInitShorts]) && init.words.collectBytes(sections[kOmbrelInitWords]) &&
         delta.codes.collect(sections[kOmbrelDeltaCodes]) && delta.nibbles.collect(sections[kOmbrelDeltaNibbles]) &&
         delta.bytes.collectBytes(sections[kOmbrelDeltaBytes]) &&
         delta.shorts.collectBytes(sections[kOmbrelDeltaShorts]) &&
         delta.words.collectBytes(sections[kOmbrelDeltaWords]) && run.codes.collect(sections[kOmbrelRunCodes]) &&
         run.bytes.collectBytes(sections[kOmbrelRunBytes]) && run.shorts.collectBytes(sections[kOmbrelRunShorts]) &&
         run.words.collectBytes(sections[kOmbrelRunWords]) && flagList.collectBytes(sections[kOmbrelInitialFlags]);
    if (!ok)
    {
        kqReportHandler::reportError("writeOmbrelStream: no memory for the coded sections");
        return nullptr;
    }
    OmbrelStreamHeader h{};
    // Summed in 64 bits, since each section may come near 4 GiB and a 32-bit sum could wrap before
    // the check.
    uint64_t total = kOmbrelHeaderSize;
    for (int s = 0; s < kOmbrelSectionCount; ++s)
    {
        h.sizes[s] = sections[s].length;
        total += sections[s].length;
    }
    if (total > 0xffffffffu)
    {
        kqReportHandler::reportError("writeOmbrelStream: the stream would pass 4 GiB");
        return nullptr;
    }
    auto* stream = static_cast<uint8_t*>(allocate(uint32_t(total), user));
    if (!stream)
    {
        kqReportHandler::reportError("writeOmbrelStream: no memory for a stream of %llu bytes",
                                     static_cast<unsigned long long>(total));
        return nullptr;
    }
    h.boneCount = boneCount;
    h.rotationStep = w.rotationStep;
    h.translationStep = w.translationStep;
    h.duration = duration;
    h.sampleRate = sampleRate;
    h.dataPointer = 0; // an address has no meaning in stored bytes on this host
    writeOmbrelHeader(stream, h);
    // Words come first, then shorts, then single bytes. Word sections are multiples of 4 and short
    // sections of 2, so each stays aligned relative to the end of the header without padding. The
    // sizes in the header are indexed by section, not by this order.
    static const int kOrder[kOmbrelSectionCount] = {
        kOmbrelInitWords,  kOmbrelDeltaWords,  kOmbrelRunWords,   kOmbrelInitShorts, kOmbrelDeltaShorts,
        kOmbrelRunShorts,  kOmbrelInitCodes,   kOmbrelInitBytes,  kOmbrelDeltaCodes, kOmbrelDeltaNibbles,
        kOmbrelDeltaBytes, kOmbrelRunCodes,    kOmbrelRunBytes,   kOmbrelInitialFlags};
    uint8_t* at = stream + kOmbrelHeaderSize;
    for (int s : kOrder)
    {
        if (sections[s].length)
            std::memcpy(at, sections[s].data, sections[s].length);
        at += sections[s].length;
    }
    if (streamSize)
        *streamSize = uint32_t(total);
    return stream;
}

} // namespace Vyx::Anim
