// Reading sound data: files through the system's callbacks (absolute seeks only, so the
// kit keeps each file's position and size), memory blocks, and the two decoders over
// them: libsndfile (WAV, AIFF) through its virtual I/O, libvorbisfile (Ogg) through its
// callbacks.
#include "platform/audio/vxaInternal.h"

#include <cerrno>
#include <cstdio>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

namespace vxa::detail
{

namespace
{

// The kit's own file access when the system was given no callbacks.
Result stdioOpen(const char* name, int, unsigned* size, void** handle, void** userData)
{
    if (!name)
        return kErrInvalidParam;
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return kErrFileNotFound;
    if (std::fseek(f, 0, SEEK_END) != 0)
    {
        std::fclose(f);
        return kErrFileBad;
    }
    long end = std::ftell(f);
    // fileOpen records the handle's position as 0, so the handle must be back at the start when
    // this returns.
    std::fseek(f, 0, SEEK_SET);
    // ftell gives -1 on failure, and the size goes back as an unsigned, so a length above
    // 0xFFFFFFFF is refused rather than cut down.
    if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul)
    {
        std::fclose(f);
        return kErrFileBad;
    }
    *size = static_cast<unsigned>(end);
    *handle = f;
    *userData = nullptr;
    return kOk;
}
Result stdioClose(void* handle, void*)
{
    std::fclose(static_cast<std::FILE*>(handle));
    return kOk;
}
Result stdioRead(void* handle, void* buffer, unsigned size, unsigned* got, void*)
{
    auto* f = static_cast<std::FILE*>(handle);
    std::size_t n = std::fread(buffer, 1, size, f);
    *got = static_cast<unsigned>(n);
    // A short read at the end still reports its bytes through got; fileRead counts them before it
    // looks at the result.
    if (n < size)
        return std::ferror(f) ? kErrFileBad : kErrFileEof;
    return kOk;
}
Result stdioSeek(void* handle, unsigned position, void*)
{
    return std::fseek(static_cast<std::FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0
               ? kOk
               : kErrFileCouldNotSeek;
}

} // namespace

// Opens a window onto a memory block or a file. With offset 100 and length 50 in 1000 bytes, base
// is 100 and size 50; length 0, or one past the end, gives the remaining 900. An offset equal to
// the whole length is accepted and gives an empty window.
Result fileOpen(KitFile& f, const FileIo& ioIn, const char* name, const void* memory,
                std::uint64_t memoryLength, std::uint64_t offset, std::uint64_t length)
{
    f = KitFile{};
    if (memory)
    {
        if (offset > memoryLength)
            return kErrInvalidParam;
        f.memory = static_cast<const std::uint8_t*>(memory);
        f.base = offset;
        f.size = memoryLength - offset;
        if (length && length < f.size)
            f.size = length;
        f.open_ = true;
        return kOk;
    }
    FileIo io = ioIn;
    // One missing callback replaces all four, because a handle from one set's open means nothing
    // to another set's read or close.
    if (!io.open || !io.close || !io.read || !io.seek)
        io = FileIo{stdioOpen, stdioClose, stdioRead, stdioSeek};
    unsigned fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    Result r = io.open(name, 0, &fileSize, &handle, &userData);
    if (r != kOk)
        return r;
    if (!handle)
        return kErrFileNotFound;
    // The handle is open by now but not yet stored in f, so this exit has to close it itself.
    if (offset > fileSize)
    {
        io.close(handle, userData);
        return kErrInvalidParam;
    }
    f.io = io;
    f.handle = handle;
    f.userData = userData;
    f.base = offset;
    f.size = fileSize - offset;
    if (length && length < f.size)
        f.size = length;
    // devicePos is the handle's absolute position, while pos counts from base. With a non-zero
    // offset they disagree at first, which makes the first fileRead seek.
    f.devicePos = 0;
    f.open_ = true;
    return kOk;
}

// A second call does nothing, since open_ is cleared. Memory blocks are left to the caller.
void fileClose(KitFile& f)
{
    if (f.open_ && !f.memory && f.handle)
        f.io.close(f.handle, f.userData);
    f.open_ = false;
    f.handle = nullptr;
}

// Returns the bytes delivered, clipped to the window. A short count means either the end or a
// failure, and only f.error tells them apart.
std::size_t fileRead(KitFile& f, void* buffer, std::size_t bytes)
{
    if (!f.open_ || f.pos >= f.size)
        return 0;
    if (bytes > f.size - f.pos)
        bytes = static_cast<std::size_t>(f.size - f.pos);
    if (f.memory)
    {
        std::memcpy(buffer, f.memory + f.base + f.pos, bytes);
        f.pos += bytes;
        return bytes;
    }
    // Seeks only when the handle is elsewhere: base 100 and pos 20 want 120, and a sequential read
    // that left devicePos at 120 goes straight on.
    std::uint64_t want = f.base + f.pos;
    if (f.devicePos != want)
    {
        if (want > 0xFFFFFFFFull || f.io.seek(f.handle, static_cast<unsigned>(want), f.userData) != kOk)
        {
            f.error = true;
            // No reachable offset equals this value, so the next read has to seek again instead of
            // trusting an unknown position.
            f.devicePos = ~0ull;
            return 0;
        }
        f.devicePos = want;
    }
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < bytes)
    {
        unsigned ask = static_cast<unsigned>(std::min<std::size_t>(bytes - done, 1u << 30));
        unsigned got = 0;
        Result r = f.io.read(f.handle, out + done, ask, &got, f.userData);
        if (got > ask)
            got = ask; // a callback that claims more than it was asked for
        done += got;
        f.devicePos += got;
        // A read that succeeds with no bytes counts as the end; otherwise the loop would never
        // finish.
        if (r == kErrFileEof || (r == kOk && got == 0))
            break;
        if (r != kOk)
        {
            f.error = true;
            break;
        }
    }
    f.pos += done;
    return done;
}

// Moves only pos; the device follows at the next fileRead, so a failing device seek shows up
// there. In a 50-byte window, SEEK_END with -10 gives 40, exactly 50 is allowed, and 51 is refused
// with pos unchanged.
bool fileSeek(KitFile& f, std::int64_t offset, int whence)
{
    std::int64_t target;
    switch (whence)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(f.pos) + offset;
        break;
    case SEEK_END:
        target = static_cast<std::int64_t>(f.size) + offset;
        break;
    default:
        return false;
    }
    if (target < 0 || static_cast<std::uint64_t>(target) > f.size)
        return false;
    f.pos = static_cast<std::uint64_t>(target);
    return true;
}

// ---- decoders ----
struct Decoder
{
    bool vorbis = false;
    // Borrowed: decoderClose leaves it open. Both libraries are handed this address, so the
    // KitFile must stay in place for as long as the decoder lives.
    KitFile* file = nullptr;
    SNDFILE* snd = nullptr;
    OggVorbis_File vf{};
    int channels = 0;
    long section = -1;
};

namespace
{

// Reports the window's size, not the whole file's, so a sound stored inside a larger file looks
// complete to libsndfile.
sf_count_t vioLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<KitFile*>(user)->size);
}
sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<KitFile*>(user);
    if (!fileSeek(*f, offset, whence))
        return -1;
    return static_cast<sf_count_t>(f->pos);
}
sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    return static_cast<sf_count_t>(
        fileRead(*static_cast<KitFile*>(user), ptr, static_cast<std::size_t>(count)));
}
// Files are opened with SFM_READ only; this fills the slot in the table and reports nothing
// written.
sf_count_t vioWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t vioTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<KitFile*>(user)->pos);
}

size_t oggRead(void* ptr, size_t size, size_t n, void* user)
{
    auto* f = static_cast<KitFile*>(user);
    if (size == 0)
        return 0;
    std::size_t got = fileRead(*f, ptr, size * n);
    // Bytes that arrived before the failure are dropped, so that the count is zero.
    if (f->error)
    {
        errno = EIO; // vorbisfile reads a zero count with errno set as a read error
        return 0;
    }
    return got / size;
}
int oggSeek(void* user, ogg_int64_t offset, int whence)
{
    return fileSeek(*static_cast<KitFile*>(user), offset, whence) ? 0 : -1;
}
long oggTell(void* user)
{
    return static_cast<long>(static_cast<KitFile*>(user)->pos);
}

} // namespace

// Checks the leading bytes, opens the matching library and fills info. *out is set only on
// success, but info may already be written when a later check fails.
Result decoderOpen(KitFile& file, SoundType suggested, Decoder** out, DecoderInfo* info)
{
    unsigned char magic[12] = {};
    std::size_t got = fileRead(file, magic, sizeof magic);
    if (file.error)
        return kErrFileBad;
    // The library must see the header again from the window's start.
    fileSeek(file, 0, SEEK_SET);
    bool ogg = got >= 4 && std::memcmp(magic, "OggS", 4) == 0;
    if (suggested == SoundType::kOggVorbis && !ogg)
        return kErrFormat;
    // libsndfile reads many more formats than the two taken here; data from content files
    // reaches only the WAV and AIFF readers.
    bool riff = got == 12 &&
                (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RIFX", 4) == 0 ||
                 std::memcmp(magic, "RF64", 4) == 0) &&
                std::memcmp(magic + 8, "WAVE", 4) == 0;
    bool form = got == 12 && std::memcmp(magic, "FORM", 4) == 0 &&
                (std::memcmp(magic + 8, "AIFF", 4) == 0 || std::memcmp(magic + 8, "AIFC", 4) == 0);
    if (!ogg && !riff && !form)
        return kErrFormat;
    Decoder* d = kitNew<Decoder>(kMemoryNormal);
    if (!d)
        return kErrMemory;
    d->file = &file;
    if (ogg)
    {
        // With no close callback, ov_clear leaves the KitFile open for its owner.
        ov_callbacks cb{oggRead, oggSeek, nullptr, oggTell};
        // On failure vorbisfile has already released its own state, so only the Decoder is freed.
        if (ov_open_callbacks(&file, &d->vf, nullptr, 0, cb) != 0)
        {
            kitDelete(d);
            return file.error ? kErrFileBad : kErrFormat;
        }
        d->vorbis = true;
        vorbis_info* vi = ov_info(&d->vf, -1);
        ogg_int64_t total = ov_pcm_total(&d->vf, -1);
        if (!vi || vi->channels <= 0 || !soundRateTaken(vi->rate) || total < 0)
        {
            ov_clear(&d->vf);
            kitDelete(d);
            return kErrFormat;
        }
        d->channels = vi->channels;
        info->channels = vi->channels;
        info->rate = static_cast<int>(vi->rate);
        info->frames = static_cast<std::uint64_t>(total);
        info->type = SoundType::kOggVorbis;
        // Vorbis has no sample width of its own, so 16-bit is reported; decoderRead delivers
        // floats whatever is stated here.
        info->format = SoundFormat::kPcm16;
        info->bits = 16;
    }
    else
    {
        SF_VIRTUAL_IO vio{vioLength, vioSeek, vioRead, vioWrite, vioTell};
        SF_INFO sfi{};
        d->snd = sf_open_virtual(&vio, SFM_READ, &sfi, &file);
        if (!d->snd)
        {
            kitDelete(d);
            return file.error ? kErrFileBad : kErrFormat;
        }
        // The type mask gives the container and the submask below gives the sample encoding.
        int major = sfi.format & SF_FORMAT_TYPEMASK;
        if ((major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && major != SF_FORMAT_WAVEX) ||
            sfi.channels <= 0 || sfi.samplerate <= 0 || sfi.frames < 0)
        {
            sf_close(d->snd);
            kitDelete(d);
            return kErrFormat;
        }
        d->channels = sfi.channels;
        info->channels = sfi.channels;
        info->rate = sfi.samplerate;
        info->frames = static_cast<std::uint64_t>(sfi.frames);
        info->type = major == SF_FORMAT_AIFF ? SoundType::kAIFF : SoundType::kWAV;
        switch (sfi.format & SF_FORMAT_SUBMASK)
        {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            info->format = SoundFormat::kPcm8;
            info->bits = 8;
            break;
        case SF_FORMAT_PCM_24:
            info->format = SoundFormat::kPcm24;
            info->bits = 24;
            break;
        case SF_FORMAT_PCM_32:
            info->format = SoundFormat::kPcm32;
            info->bits = 32;
            break;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            info->format = SoundFormat::kPcmFloat;
            info->bits = 32;
            break;
        // Takes 16-bit PCM and every encoding not listed above, compressed ones included.
        default:
            info->format = SoundFormat::kPcm16;
            info->bits = 16;
            break;
        }
    }
    if (!soundRateTaken(info->rate))
    {
        decoderClose(d);
        return kErrFormat;
    }
    // WAV and AIFF may stand in for each other: a kWAV suggestion on AIFF data passes, while kWAV
    // on Ogg data is refused.
    if (suggested != SoundType::kUnknown && suggested != info->type &&
        !(suggested == SoundType::kWAV && info->type == SoundType::kAIFF) &&
        !(suggested == SoundType::kAIFF && info->type == SoundType::kWAV))
    {
        decoderClose(d);
        return kErrFormat;
    }
    *out = d;
    return kOk;
}

// Writes interleaved floats, so out needs room for frames * channels values. Returns the frames
// written, 0 at the end, or -1 on failure, when out may already be partly filled.
long decoderRead(Decoder* d, float* out, long frames)
{
    if (d->vorbis)
    {
        long done = 0;
        while (done < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            // vorbisfile may return fewer frames than asked for, in one array per channel, hence
            // the loop and the interleaving.
            long n = ov_read_float(&d->vf, &pcm, static_cast<int>(frames - done), &section);
            // A gap in the data is not fatal; decoding goes on after it.
            if (n == OV_HOLE)
                continue;
            if (n < 0 || d->file->error)
                return -1;
            if (n == 0)
                break;
            vorbis_info* vi = ov_info(&d->vf, section);
            if (!vi || vi->channels != d->channels)
                return -1; // a chained part with another channel count
            // In stereo, with done 100, i 3 and c 1, the sample lands at index 207.
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < d->channels; ++c)
                    out[(done + i) * d->channels + c] = pcm[c][i];
            done += n;
        }
        return done;
    }
    sf_count_t n = sf_readf_float(d->snd, out, frames);
    if (d->file->error || n < 0)
        return -1;
    return static_cast<long>(n);
}

bool decoderSeek(Decoder* d, std::uint64_t frame)
{
    if (d->vorbis)
        return ov_pcm_seek(&d->vf, static_cast<ogg_int64_t>(frame)) == 0 && !d->file->error;
    return sf_seek(d->snd, static_cast<sf_count_t>(frame), SEEK_SET) >= 0 && !d->file->error;
}

// Accepts null. The library handle goes before the Decoder that holds it, and vorbis decides which
// library that is.
void decoderClose(Decoder* d)
{
    if (!d)
        return;
    if (d->vorbis)
        ov_clear(&d->vf);
    else if (d->snd)
        sf_close(d->snd);
    kitDelete(d);
}

} // namespace vxa::detail
