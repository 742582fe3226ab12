/*
 * Checks a quantised animation stream against its block, attaches it to a context and steps that
 * context one sampling interval at a time, forward or backward. Every kind of value has its own
 * section and cursor, so the same codes can be read from either end. A step finds which channels
 * change from the flag runs, applies their deltas to the bones' velocities, then moves one key by
 * the velocity. initOmbrelContext comes first, then initOmbrelDecoderState, then
 * decodeOmbrelFrame, which must succeed before the keys mean anything. A reader that leaves its
 * section sets a shared fault flag that stops decoding until the next attachment.
 */
#include "engine/anim/ombrel/PgOmbrelDecoder.h"

#include "engine/core/system/kqReportHandler.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Vyx::Anim
{

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "streams are read in place as little-endian");

namespace
{

// Data-area order of the sections.
constexpr int kDataOrder[kOmbrelSectionCount] = {
    kOmbrelInitWords,   kOmbrelDeltaWords,   kOmbrelRunWords,    kOmbrelInitShorts, kOmbrelDeltaShorts,
    kOmbrelRunShorts,   kOmbrelInitCodes,    kOmbrelInitBytes,   kOmbrelDeltaCodes, kOmbrelDeltaNibbles,
    kOmbrelDeltaBytes,  kOmbrelRunCodes,     kOmbrelRunBytes,    kOmbrelInitialFlags};

// Indexed by the section enum, which is the header's size-field order, and not by kDataOrder.
const char* const kSectionNames[kOmbrelSectionCount] = {
    "init codes",  "init bytes",   "init shorts", "init words",  "delta codes",
    "delta nibbles", "delta bytes", "delta shorts", "delta words", "run codes",
    "run bytes",   "run shorts",   "run words",   "initial flags"};

// Bytes per stored value, so that a section ending inside a short or a word can be refused. Codes,
// nibbles, bytes and flags are sized in whole bytes, hence 1.
uint32_t valueWidth(int section)
{
    switch (section)
    {
    case kOmbrelInitShorts:
    case kOmbrelDeltaShorts:
    case kOmbrelRunShorts:
        return 2;
    case kOmbrelInitWords:
    case kOmbrelDeltaWords:
    case kOmbrelRunWords:
        return 4;
    default:
        return 1;
    }
}

// Compares the bytes left instead of advancing first, so the cursor never passes the end. A short
// read leaves the cursor in place and gives 0, so callers still return a defined value; the fault
// flag tells it from a real 0.
template <typename T> bool readForward(OmbrelCursor& c, uint8_t* fault, T& out)
{
    if (size_t(c.end - c.at) < sizeof(T))
    {
        *fault = 1;
        out = 0;
        return false;
    }
    std::memcpy(&out, c.at, sizeof(T));
    c.at += sizeof(T);
    return true;
}

// Steps back before reading, so it returns the value readForward took last. With shorts, a cursor
// at offset 6 moves to 4 and reads bytes 4 and 5.
template <typename T> bool readBackward(OmbrelCursor& c, uint8_t* fault, T& out)
{
    if (size_t(c.at - c.begin) < sizeof(T))
    {
        *fault = 1;
        out = 0;
        return false;
    }
    c.at -= sizeof(T);
    std::memcpy(&out, c.at, sizeof(T));
    return true;
}

// Codes (2-bit, four to a byte) and nibbles (4-bit, two to a byte), first in the high bits.
// `at` addresses the current byte; `count` codes of it have been taken.
int codeForward(OmbrelCursor& c, uint8_t& count, uint8_t* fault, int perByte, int bits)
{
    // The move to the next byte waits until another code is wanted. After the last code of a
    // section the cursor still rests on its last byte with count equal to perByte, which is no
    // fault and is where codeBackward can start.
    if (count == perByte)
    {
        ++c.at;
        count = 0;
    }
    if (c.at >= c.end)
    {
        *fault = 1;
        return 0;
    }
    // For 2-bit codes, counts 0 to 3 give shifts 6, 4, 2 and 0, so byte 0x1B yields 0, 1, 2, 3.
    const int shift = 8 - bits * (count + 1);
    ++count;
    return (*c.at >> shift) & ((1 << bits) - 1);
}

// Returns the code codeForward gave last and untakes it: at count 3 it reads the code at index 2
// and leaves count 2. At count 0 nothing of this byte has been taken, so the last code of the byte
// before is next, or a fault at the section's start.
int codeBackward(OmbrelCursor& c, uint8_t& count, uint8_t* fault, int perByte, int bits)
{
    if (count == 0)
    {
        if (c.at <= c.begin)
        {
            *fault = 1;
            return 0;
        }
        --c.at;
        count = uint8_t(perByte - 1);
    }
    else
        --count;
    if (c.at >= c.end)
    {
        *fault = 1;
        return 0;
    }
    return (*c.at >> (8 - bits * (count + 1))) & ((1 << bits) - 1);
}

void resetCursor(OmbrelCursor& c, const PgAnimationContext* ctx, int section)
{
    c.begin = ctx->sectionStarts[section];
    c.end = ctx->sectionEnds[section];
    c.at = c.begin;
}

// A squared length of 1e-4 or less is left as it is, so an all-zero rotation never divides by
// zero.
void normalizeKeyRotation(float* q)
{
    const float l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (l > 1e-4f)
    {
        const float s = 1.0f / std::sqrt(l);
        for (int k = 0; k < 4; ++k)
            q[k] *= s;
    }
}

// On entry velocity holds the initial quantised values, not differences. They are scaled into key
// 0 and copied to key 1, so both ends of the interval agree at time 0. Velocity is then cleared,
// because the deltas build it up from zero.
void loadOmbrelInitialKeys(PgAnimationContext* ctx, int32_t n, float r, float t, const uint8_t* flags)
{
    for (int32_t b = 0; b < n; ++b)
    {
        OmbrelBoneRecord& rec = ctx->bones[b];
        OmbrelKey& k0 = rec.keys[0];
        for (int k = 0; k < 4; ++k)
            k0.rotation[k] = rec.velocity[k] * r;
        for (int k = 0; k < 3; ++k)
            k0.translation[k] = rec.velocity[4 + k] * t;
        normalizeKeyRotation(k0.rotation);
        k0.time = 0.0f;
        rec.keys[1] = k0;
        for (float& v : rec.velocity)
            v = 0.0f;
        rec.activeChannels = flags[b];
    }
    ctx->newerSlot = 0;
}

// Flips the two key slots instead of copying keys. Forward from newerSlot 0, slot 1 becomes the
// newer and is computed from key 0. Backward from newerSlot 1, key 0 becomes the newer and slot 1
// is overwritten with the key before it. Velocity must already be the one for the interval being
// entered; backward callers pass negated steps.
void stepOmbrelKeys(PgAnimationContext* ctx, int32_t n, float a, float b, float keyTime, bool forward)
{
    ctx->newerSlot ^= 1;
    const int dst = forward ? ctx->newerSlot : 1 - ctx->newerSlot;
    const int src = 1 - dst;
    for (int32_t i = 0; i < n; ++i)
    {
        OmbrelBoneRecord& rec = ctx->bones[i];
        const OmbrelKey& s = rec.keys[src];
        OmbrelKey& d = rec.keys[dst];
        for (int k = 0; k < 4; ++k)
            d.rotation[k] = s.rotation[k] + rec.velocity[k] * a;
        for (int k = 0; k < 3; ++k)
            d.translation[k] = s.translation[k] + rec.velocity[4 + k] * b;
        normalizeKeyRotation(d.rotation);
        d.time = keyTime;
    }
}

// Run lengths beyond int32 cannot be meant: a longer run ends the list anyway, and the
// pair (remaining, consumed) keeps a sum within int32.
int32_t clampRun(uint32_t v) { return v > 0x7fffffffu ? 0x7fffffff : int32_t(v); }

// Channels are numbered 7 per bone, and runs count the unchanged ones between two toggles,
// carrying over from frame to frame. With 2 bones (14 positions) a run of 16 uses up one frame and
// leaves 2; the next frame skips positions 0 and 1 and toggles position 2, which is bone 0,
// channel 2.
void decodeFlagRunsForward(PgAnimationContext* ctx, int32_t n)
{
    const int32_t positions = 7 * n;
    int32_t p = 0;
    while (p < positions && !ctx->fault)
    {
        if (ctx->runRemaining != 0)
        {
            int32_t t = positions - p;
            if (uint32_t(ctx->runRemaining) < uint32_t(t))
                t = ctx->runRemaining;
            ctx->runRemaining -= t;
            ctx->runConsumed += t;
            p += t;
        }
        else
        {
            // An exhausted run means position p itself toggles. The next run is read at once, so a
            // run of 0 toggles the following position too.
            ctx->bones[p / 7].activeChannels ^= uint8_t(1u << (p % 7));
            ctx->runRemaining = clampRun(ctx->runReader.readUnsignedForward());
            ctx->runConsumed = 0;
            ++p;
        }
    }
}

// Undoes one frame of decodeFlagRunsForward from the last position down. Here runConsumed is the
// part of the run still to walk back over; at 0, position p is the toggled one and the same XOR
// restores it. The run reader must stand before the current run, so that a backward read gives the
// previous one.
void decodeFlagRunsBackward(PgAnimationContext* ctx, int32_t n)
{
    int32_t p = 7 * n - 1;
    while (p >= 0 && !ctx->fault)
    {
        if (ctx->runConsumed != 0)
        {
            int32_t t = p + 1;
            if (uint32_t(ctx->runConsumed) < uint32_t(t))
                t = ctx->runConsumed;
            ctx->runConsumed -= t;
            ctx->runRemaining += t;
            p -= t;
        }
        else
        {
            ctx->bones[p / 7].activeChannels ^= uint8_t(1u << (p % 7));
            ctx->runConsumed = clampRun(ctx->runReader.readUnsignedBackward());
            ctx->runRemaining = 0;
            --p;
        }
    }
}

// A delta changes the velocity, not the value: velocity 3 with delta -1 becomes 2. A channel whose
// bit is clear keeps its velocity and takes nothing from the stream, so a wrong flag would shift
// every later delta.
void decodeDeltasForward(PgAnimationContext* ctx, int32_t n)
{
    for (int32_t b = 0; b < n; ++b)
    {
        OmbrelBoneRecord& rec = ctx->bones[b];
        if (!rec.activeChannels)
            continue;
        for (int c = 0; c < 7; ++c)
            if (rec.activeChannels & (1u << c))
                rec.velocity[c] += float(ctx->deltaReader.DecodeFrwd());
    }
}

void decodeDeltasBackward(PgAnimationContext* ctx, int32_t n)
{
    // Bones and channels run in reverse because the delta last taken forward comes back first.
    // activeChannels must still be the flags that frame was decoded with.
    for (int32_t b = n - 1; b >= 0; --b)
    {
        OmbrelBoneRecord& rec = ctx->bones[b];
        if (!rec.activeChannels)
            continue;
        for (int c = 6; c >= 0; --c)
            if (rec.activeChannels & (1u << c))
                rec.velocity[c] -= float(ctx->deltaReader.DecodeBckwd());
    }
}

} // namespace

bool readOmbrelHeader(const uint8_t* stream, size_t blockSize, OmbrelStreamHeader& out)
{
    if (!stream || blockSize < kOmbrelHeaderSize)
        return false;
    // Five 4-byte fields, 14 sizes at offsets 20 to 75 and the pointer at 76 fill the 80 bytes.
    // Only the length is checked here; the values stay raw until checkOmbrelStream accepts them.
    std::memcpy(&out.boneCount, stream + 0, 4);
    std::memcpy(&out.rotationStep, stream + 4, 4);
    std::memcpy(&out.translationStep, stream + 8, 4);
    std::memcpy(&out.duration, stream + 12, 4);
    std::memcpy(&out.sampleRate, stream + 16, 4);
    std::memcpy(out.sizes, stream + 20, 4 * kOmbrelSectionCount);
    std::memcpy(&out.dataPointer, stream + 76, 4);
    return true;
}

// The offsets must match readOmbrelHeader. The caller provides 80 writable bytes, and no value is
// checked.
void writeOmbrelHeader(uint8_t* stream, const OmbrelStreamHeader& h)
{
    std::memcpy(stream + 0, &h.boneCount, 4);
    std::memcpy(stream + 4, &h.rotationStep, 4);
    std::memcpy(stream + 8, &h.translationStep, 4);
    std::memcpy(stream + 12, &h.duration, 4);
    std::memcpy(stream + 16, &h.sampleRate, 4);
    std::memcpy(stream + 20, h.sizes, 4 * kOmbrelSectionCount);
    std::memcpy(stream + 76, &h.dataPointer, 4);
}

uint32_t checkOmbrelStream(const uint8_t* stream, size_t blockSize, uint32_t contextBones, const char* where)
{
    using Core::kqReportHandler;
    OmbrelStreamHeader h;
    if (!readOmbrelHeader(stream, blockSize, h))
    {
        kqReportHandler::reportError("%s: Ombrel stream of %zu bytes is shorter than its %u-byte header", where,
                                     stream ? blockSize : size_t(0), kOmbrelHeaderSize);
        return 0;
    }
    // Summed in 64 bits, since 14 sizes of up to 2^32 - 1 could wrap a 32-bit sum and pass the
    // block check. Starting from the header size keeps an accepted total at 80 or more, distinct
    // from the 0 that means refused.
    uint64_t total = kOmbrelHeaderSize;
    for (int s = 0; s < kOmbrelSectionCount; ++s)
    {
        total += h.sizes[s];
        if (h.sizes[s] % valueWidth(s))
        {
            kqReportHandler::reportError("%s: Ombrel %s section of %u bytes is not whole %u-byte values", where,
                                         kSectionNames[s], h.sizes[s], valueWidth(s));
            return 0;
        }
    }
    if (total > blockSize || total > 0xffffffffu)
    {
        kqReportHandler::reportError("%s: Ombrel sections need %llu bytes, the block holds %zu", where,
                                     static_cast<unsigned long long>(total), blockSize);
        return 0;
    }
    // A contextBones of 0 leaves just the general limit. The signed test comes first, so a
    // negative count never reaches the unsigned casts.
    if (h.boneCount < 1 || (contextBones && uint32_t(h.boneCount) > contextBones) ||
        uint32_t(h.boneCount) > kOmbrelMaxContextBones)
    {
        kqReportHandler::reportError("%s: Ombrel stream of %d bones (a context holds %u)", where, h.boneCount,
                                     contextBones ? contextBones : kOmbrelMaxContextBones);
        return 0;
    }
    if (h.sampleRate < 1 || h.sampleRate > kOmbrelMaxSampleRate)
    {
        kqReportHandler::reportError("%s: Ombrel sample rate %d is outside 1..%d", where, h.sampleRate,
                                     kOmbrelMaxSampleRate);
        return 0;
    }
    // A duration of 0 is accepted: decodeOmbrelFrame then never steps and gives the initial keys.
    if (!std::isfinite(h.rotationStep) || !std::isfinite(h.translationStep) || !(h.rotationStep > 0.0f) ||
        !(h.translationStep > 0.0f) || !std::isfinite(h.duration) || !(h.duration >= 0.0f))
    {
        kqReportHandler::reportError("%s: Ombrel steps %g, %g or duration %g not finite and positive", where,
                                     double(h.rotationStep), double(h.translationStep), double(h.duration));
        return 0;
    }
    // This bounds the stepping loop in decodeOmbrelFrame, whatever time is asked for.
    if (double(h.duration) * double(h.sampleRate) > double(kOmbrelMaxFrames))
    {
        kqReportHandler::reportError("%s: Ombrel duration %g at %d Hz passes %u frames", where, double(h.duration),
                                     h.sampleRate, kOmbrelMaxFrames);
        return 0;
    }
    // loadOmbrelInitialKeys reads one flag byte per bone without a cursor, so this check is what
    // keeps it inside the section. Extra bytes are allowed.
    if (h.sizes[kOmbrelInitialFlags] < uint32_t(h.boneCount))
    {
        kqReportHandler::reportError("%s: Ombrel stream has %u initial flags for %d bones", where,
                                     h.sizes[kOmbrelInitialFlags], h.boneCount);
        return 0;
    }
    return uint32_t(total);
}

const uint8_t* fixupOmbrelStream(const uint8_t* stream, size_t blockSize)
{
    return checkOmbrelStream(stream, blockSize, 0, "fixupOmbrelStream") ? stream : nullptr;
}

// Three bones need the head plus 288 bytes. Zero bones gives the head alone, a context that
// initOmbrelDecoderState refuses.
uint64_t getOmbrelContextSize(uint32_t boneCount)
{
    if (boneCount > kOmbrelMaxContextBones)
        return 0;
    return uint64_t(kOmbrelContextHeadSize) + uint64_t(sizeof(OmbrelBoneRecord)) * boneCount;
}

// ctx must address a suitably aligned block of getOmbrelContextSize(boneCount) bytes. bones points
// into that block, and attachment points the readers at ctx->fault, so a bytewise copy elsewhere
// would still refer to the old block. The bone records are not filled here.
void initOmbrelContext(PgAnimationContext* ctx, uint32_t boneCount)
{
    auto* block = reinterpret_cast<uint8_t*>(ctx);
    new (ctx) PgAnimationContext{};
    ctx->bones = reinterpret_cast<OmbrelBoneRecord*>(block + kOmbrelContextHeadSize);
    // Fits 32 bits up to kOmbrelMaxContextBones: 96 x 2^20 is 100663296.
    ctx->boneRecordBytes = uint32_t(sizeof(OmbrelBoneRecord)) * boneCount;
    ctx->runRemaining = ctx->runConsumed = -1;
    ctx->stream = nullptr;
    ctx->lastTime = 0.0f;
    ctx->frameDuration = 0.0f;
    ctx->newerSlot = 0;
}

uint32_t ombrelContextCapacity(const PgAnimationContext* ctx)
{
    return ctx->boneRecordBytes / uint32_t(sizeof(OmbrelBoneRecord));
}

PgAnimationContext* initOmbrelDecoderState(PgAnimationContext* ctx, const uint8_t* stream, size_t blockSize)
{
    const uint32_t capacity = ombrelContextCapacity(ctx);
    if (capacity == 0)
    {
        Core::kqReportHandler::reportError("initOmbrelDecoderState: the context holds no bones");
        return nullptr;
    }
    // The checks finish before the first write, so a refused stream leaves any earlier attachment
    // usable.
    const uint32_t size = checkOmbrelStream(stream, blockSize, capacity, "initOmbrelDecoderState");
    if (!size)
        return nullptr;
    OmbrelStreamHeader h;
    readOmbrelHeader(stream, blockSize, h);
    ctx->frameIndex = -1;
    // A lastTime of -1 forces the next decodeOmbrelFrame to restart, and that restart is what
    // loads the keys.
    ctx->frameTime = ctx->prevFrameTime = ctx->lastTime = -1.0f;
    // The pointer is kept and the bytes are not copied, so the block must outlive the attachment.
    ctx->stream = stream;
    ctx->frameDuration = 1.0f / float(h.sampleRate);
    ctx->newerSlot = 0;
    ctx->streamSize = size;
    ctx->boneCount = h.boneCount;
    ctx->rotationStep = h.rotationStep;
    ctx->translationStep = h.translationStep;
    ctx->duration = h.duration;
    ctx->direction = 0;
    ctx->fault = 0;
    ctx->reported = 0;
    const uint8_t* at = stream + kOmbrelHeaderSize;
    // Walks the sections as they lie in the data but files each under its header index. With 8
    // bytes of init words and 4 of delta words, the first three sections start at offsets 80, 88
    // and 92.
    for (int i = 0; i < kOmbrelSectionCount; ++i)
    {
        const int s = kDataOrder[i];
        ctx->sectionStarts[s] = at;
        at += h.sizes[s];
        ctx->sectionEnds[s] = at;
    }
    ctx->initialFlags = ctx->sectionStarts[kOmbrelInitialFlags];
    ctx->initReader.fault = ctx->deltaReader.fault = ctx->runReader.fault = &ctx->fault;
    rewindOmbrelDecoder(ctx);
    return ctx;
}

// Resets the cursors and code counts alone. The frame index, run counters and bones are left to
// the restart in decodeOmbrelFrame, and the fault flag stays set.
void rewindOmbrelDecoder(PgAnimationContext* ctx)
{
    if (!ctx->stream)
        return;
    OmbrelValueReader* groups[2] = {&ctx->initReader, &ctx->runReader};
    const int firsts[2] = {kOmbrelInitCodes, kOmbrelRunCodes};
    for (int g = 0; g < 2; ++g)
    {
        // Relies on codes, bytes, shorts and words being consecutive in the enum. The delta group
        // has nibbles in between, so it is reset by name below.
        resetCursor(groups[g]->codes, ctx, firsts[g]);
        resetCursor(groups[g]->bytes, ctx, firsts[g] + 1);
        resetCursor(groups[g]->shorts, ctx, firsts[g] + 2);
        resetCursor(groups[g]->words, ctx, firsts[g] + 3);
        groups[g]->codeCount = 0;
    }
    PgBidirectionalSVIntDecoder& d = ctx->deltaReader;
    resetCursor(d.codes, ctx, kOmbrelDeltaCodes);
    resetCursor(d.nibbles, ctx, kOmbrelDeltaNibbles);
    resetCursor(d.bytes, ctx, kOmbrelDeltaBytes);
    resetCursor(d.shorts, ctx, kOmbrelDeltaShorts);
    resetCursor(d.words, ctx, kOmbrelDeltaWords);
    d.codeCount = d.nibbleCount = 0;
}

int OmbrelValueReader::readCodeForward() { return codeForward(codes, codeCount, fault, 4, 2); }
int OmbrelValueReader::readCodeBackward() { return codeBackward(codes, codeCount, fault, 4, 2); }

// The code picks the payload width, and code 0 is the value 0 with no payload. The signed types
// extend the sign, so byte 0xFF is -1.
int32_t OmbrelValueReader::readSignedForward()
{
    switch (readCodeForward())
    {
    case 1:
    {
        int8_t v;
        readForward(bytes, fault, v);
        return v;
    }
    case 2:
    {
        int16_t v;
        readForward(shorts, fault, v);
        return v;
    }
    case 3:
    {
        int32_t v;
        readForward(words, fault, v);
        return v;
    }
    default:
        return 0;
    }
}

// Coded like readSignedForward but without a sign: byte 200 is a run of 200, not -56.
uint32_t OmbrelValueReader::readUnsignedForward()
{
    switch (readCodeForward())
    {
    case 1:
    {
        uint8_t v;
        readForward(bytes, fault, v);
        return v;
    }
    case 2:
    {
        uint16_t v;
        readForward(shorts, fault, v);
        return v;
    }
    case 3:
    {
        uint32_t v;
        readForward(words, fault, v);
        return v;
    }
    default:
        return 0;
    }
}

// The code is read first in this direction too, as it tells which section holds the payload. That
// works because codes and payloads have separate cursors.
uint32_t OmbrelValueReader::readUnsignedBackward()
{
    switch (readCodeBackward())
    {
    case 1:
    {
        uint8_t v;
        readBackward(bytes, fault, v);
        return v;
    }
    case 2:
    {
        uint16_t v;
        readBackward(shorts, fault, v);
        return v;
    }
    case 3:
    {
        uint32_t v;
        readBackward(words, fault, v);
        return v;
    }
    default:
        return 0;
    }
}

void OmbrelValueReader::skipForward() { (void)readUnsignedForward(); }
void OmbrelValueReader::skipBackward() { (void)readUnsignedBackward(); }

// Small deltas take the fewest bits: 0, 1 and -1 need just the code, and code 2 leads to a nibble
// for -9 to 8 without those three. Nibble 0 escapes to a byte, byte 0 to a short and short 0 to a
// word.
int32_t PgBidirectionalSVIntDecoder::DecodeFrwd()
{
    const int code = codeForward(codes, codeCount, fault, 4, 2);
    if (code == 0)
        return 0;
    if (code == 1)
        return 1;
    if (code == 3)
        return -1;
    const int n = codeForward(nibbles, nibbleCount, fault, 2, 4);
    if (n == 1)
        return 8;
    if (n >= 2 && n <= 7)
        return n;
    if (n >= 8 && n <= 14)
        return n - 16;
    if (n == 15)
        return -9;
    uint8_t b;
    readForward(bytes, fault, b);
    // Bytes 1..8 and 248..255 would repeat values the nibble already covers, so they extend the
    // range to 128..135 and -136..-129. Byte 3 gives 130 and byte 254 gives -130.
    if (b >= 1 && b <= 8)
        return b + 127;
    if (b >= 248)
        return int8_t(b) - 128;
    if (b != 0)
        return int8_t(b);
    int16_t s;
    readForward(shorts, fault, s);
    if (s != 0)
        return s;
    int32_t w;
    readForward(words, fault, w);
    return w;
}

// Must map codes to values exactly as DecodeFrwd does, or a backward step would subtract something
// other than what was added. The escapes are followed in the same order, each section from its own
// end.
int32_t PgBidirectionalSVIntDecoder::DecodeBckwd()
{
    const int code = codeBackward(codes, codeCount, fault, 4, 2);
    if (code == 0)
        return 0;
    if (code == 1)
        return 1;
    if (code == 3)
        return -1;
    const int n = codeBackward(nibbles, nibbleCount, fault, 2, 4);
    if (n == 1)
        return 8;
    if (n >= 2 && n <= 7)
        return n;
    if (n >= 8 && n <= 14)
        return n - 16;
    if (n == 15)
        return -9;
    uint8_t b;
    readBackward(bytes, fault, b);
    if (b >= 1 && b <= 8)
        return b + 127;
    if (b >= 248)
        return int8_t(b) - 128;
    if (b != 0)
        return int8_t(b);
    int16_t s;
    readBackward(shorts, fault, s);
    if (s != 0)
        return s;
    int32_t w;
    readBackward(words, fault, w);
    return w;
}

bool decodeOmbrelFrame(PgAnimationContext* ctx, float time)
{
    if (!ctx->stream)
        return false;
    if (!ctx->fault)
    {
        const int32_t n = ctx->boneCount;
        const float r = ctx->rotationStep;
        const float t = ctx->translationStep;
        const float l = ctx->duration;
        const float p = ctx->frameDuration;
        if (std::isnan(time))
            time = 0.0f; // a NaN time restarts rather than steps for ever
        // Restarts when the start is nearer than the last time: from 1.0, a request for 0.4
        // restarts while 0.6 steps back. Returning to the first interval from a later one also
        // restarts.
        if (ctx->lastTime == -1.0f || time < 1e-6f || ctx->lastTime - time > time ||
            (ctx->lastTime >= p && time < p))
        {
            ctx->frameIndex = 0;
            ctx->frameTime = ctx->prevFrameTime = 0.0f;
            rewindOmbrelDecoder(ctx);
            ctx->direction = 0;
            // The first run is read here because decodeFlagRunsForward reads a new one only after
            // a toggle.
            ctx->runRemaining = clampRun(ctx->runReader.readUnsignedForward());
            ctx->runConsumed = 0;
            // velocity serves as scratch space for the initial values until loadOmbrelInitialKeys
            // turns them into keys.
            for (int32_t b = 0; b < n; ++b)
                for (int c = 0; c < 7; ++c)
                    ctx->bones[b].velocity[c] = float(ctx->initReader.readSignedForward());
            loadOmbrelInitialKeys(ctx, n, r, t, ctx->initialFlags);
        }
        if (time >= 1e-6f)
        {
            // Steps until the newer key reaches the time: at 30 Hz, 0.05 s stops at frame 2,
            // between keys at 0.033 and 0.067. The 1e-5 margin avoids an extra frame when rounding
            // leaves frameTime just below the duration.
            while (!ctx->fault && ctx->frameTime < time && l - ctx->frameTime > 1e-5f)
            {
                // After a backward step the flags are already those of the next frame, and the
                // reader stands before the current run. So the run is skipped and no flags are
                // decoded.
                if (ctx->direction == 2)
                {
                    ctx->runReader.skipForward();
                    ctx->direction = 1;
                }
                else if (ctx->frameIndex >= 1)
                {
                    // Frame 1 uses the initial flags, so toggles are read from frame 2 on.
                    decodeFlagRunsForward(ctx, n);
                    ctx->direction = 1;
                }
                ctx->frameIndex += 1;
                decodeDeltasForward(ctx, n);
                const float keyTime = float(ctx->frameIndex) * p;
                // Only the key's time is cut to the duration. At 30 Hz with a duration of 0.05,
                // frame 2 is stamped 0.05 while frameTime becomes 0.067.
                stepOmbrelKeys(ctx, n, r, t, keyTime < l ? keyTime : l, true);
                ctx->frameTime = float(ctx->frameIndex) * p;
                ctx->prevFrameTime = float(ctx->frameIndex - 1) * p;
            }
            while (!ctx->fault && ctx->prevFrameTime > time && ctx->frameIndex > 1)
            {
                // On the first step back the flags still belong to the frame being undone. Only
                // the reader has to move, from behind the current run to before it; later steps
                // decode the flags backward.
                if (ctx->direction == 1)
                {
                    ctx->runReader.skipBackward();
                    ctx->direction = 2;
                }
                else
                    decodeFlagRunsBackward(ctx, n);
                ctx->frameIndex -= 1;
                // Removing this delta first turns the velocity into that of the earlier interval,
                // which the negated step then follows back to its older key.
                decodeDeltasBackward(ctx, n);
                stepOmbrelKeys(ctx, n, -r, -t, float(ctx->frameIndex - 1) * p, false);
                ctx->frameTime = float(ctx->frameIndex) * p;
                ctx->prevFrameTime = float(ctx->frameIndex - 1) * p;
            }
        }
        ctx->lastTime = time;
    }
    // The fault lasts across calls, restarts included, so later calls return false without
    // decoding and without a second report.
    if (ctx->fault)
    {
        if (!ctx->reported)
            Core::kqReportHandler::reportError(
                "decodeOmbrelFrame: Ombrel stream of %d bones ends short of its codes at frame %d", ctx->boneCount,
                ctx->frameIndex);
        ctx->reported = 1;
        return false;
    }
    return true;
}

// Keys are meaningful only after decodeOmbrelFrame has returned true. After a restart at time 0
// both keys have time 0, so a caller that interpolates must allow for an interval of zero length.
const OmbrelKey* ombrelOlderKey(const PgAnimationContext* ctx, int32_t bone)
{
    if (!ctx || !ctx->stream || bone < 0 || bone >= ctx->boneCount)
        return nullptr;
    return &ctx->bones[bone].keys[1 - ctx->newerSlot];
}

const OmbrelKey* ombrelNewerKey(const PgAnimationContext* ctx, int32_t bone)
{
    if (!ctx || !ctx->stream || bone < 0 || bone >= ctx->boneCount)
        return nullptr;
    return &ctx->bones[bone].keys[ctx->newerSlot];
}

} // namespace Vyx::Anim
