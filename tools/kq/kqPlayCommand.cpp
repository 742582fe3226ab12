// kq play FILE [--wav OUT]: plays a sound (WAV, AIFF or Ogg Vorbis) through the engine's audio
// context, to the audio device (or a silent real-time sink when there is none), or with
// --wav rendered as fast as it mixes into OUT, a 48 kHz stereo WAV file. FILE may also name a
// file inside an archive as if the archive were a folder: "pack.kqa/sounds/hit.ogg".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

namespace
{

using namespace Vyx::Audio;
using Core::kSuccess;

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where FILE is: a native file, or an archive on the way to it and the name inside.
struct kqPlaySource
{
    std::string nativeFile; // the file or the archive
    std::string inner;      // the name inside the archive; empty for a plain file
};

// Whether two paths name one file (both must exist).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The frames the WAV file at path holds, from its format and data chunks; -1 when it is not
// a readable WAV.
int64_t wavFramesWritten(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    unsigned char riff[12];
    int64_t frames = -1;
    uint32_t blockAlign = 0;
    if (fread(riff, 1, 12, f) == 12 && memcmp(riff, "RIFF", 4) == 0 && memcmp(riff + 8, "WAVE", 4) == 0)
    {
        unsigned char chunk[8];
        while (fread(chunk, 1, 8, f) == 8)
        {
            const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 |
                                  uint32_t(chunk[7]) << 24;
            const long start = ftell(f);
            if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16)
            {
                unsigned char format[16];
                if (fread(format, 1, 16, f) != 16)
                    break;
                blockAlign = uint32_t(format[12]) | uint32_t(format[13]) << 8;
            }
            else if (memcmp(chunk, "data", 4) == 0)
            {
                // What the file really holds, whatever its header claims.
                fseek(f, 0, SEEK_END);
                const long end = ftell(f);
                const int64_t bytes = std::min<int64_t>(size, end - start);
                if (blockAlign)
                    frames = bytes / blockAlign;
                break;
            }
            if (fseek(f, start + long(size) + long(size & 1), SEEK_SET) != 0)
                break;
        }
    }
    fclose(f);
    return frames;
}

bool findSource(const std::string& file, kqPlaySource& source)
{
    if (isRegularFile(file))
    {
        source.nativeFile = file;
        return true;
    }
    for (size_t at = file.find(".kqa/"); at != std::string::npos; at = file.find(".kqa/", at + 1))
        if (isRegularFile(file.substr(0, at + 4)))
        {
            source.nativeFile = file.substr(0, at + 4);
            source.inner = file.substr(at + 5);
            return !source.inner.empty();
        }
    return false;
}

int play(const char* file, const char* wavPath, FILE* out, FILE* err)
{
    kqPlaySource source;
    if (!findSource(file, source))
    {
        std::string why = kqWhyNotAFile(file);
        fprintf(err, "kq play: %s: %s\n", kqEscaped(file).c_str(), why.empty() ? "no such file" : why.c_str());
        return kExitFailure;
    }
    std::string folder, name;
    if (!kqSplitNativePath(source.nativeFile.c_str(), folder, name))
    {
        fprintf(err, "kq play: %s: not a file name\n", kqEscaped(file).c_str());
        return kExitFailure;
    }
    std::string wavNative, wavWritten; // OUT, and the file the sink writes
    if (wavPath)
    {
        std::string wavFolder, wavName;
        if (!kqSplitNativePath(wavPath, wavFolder, wavName))
        {
            fprintf(err, "kq play: %s: not a file name\n", kqEscaped(wavPath).c_str());
            return kExitFailure;
        }
        wavNative = wavFolder + "/" + wavName;
        // The WAV sink empties OUT as the kit starts, before the sound is read from it.
        if (sameFile(wavNative, source.nativeFile))
        {
            fprintf(err, "kq play: %s: is the file being played; --wav needs another file\n",
                    kqEscaped(wavPath).c_str());
            return kExitFailure;
        }
        struct stat state;
        const bool exists = stat(wavNative.c_str(), &state) == 0;
        if (exists && S_ISDIR(state.st_mode))
        {
            fprintf(err, "kq play: %s: is a folder, not a file\n", kqEscaped(wavPath).c_str());
            return kExitFailure;
        }
        // A file is rendered beside OUT and renamed over it once whole, so a sound that cannot
        // be played leaves OUT as it was; a device (/dev/null) is written in place.
        wavWritten = wavNative;
        if (!exists || S_ISREG(state.st_mode))
        {
            std::string why;
            wavWritten = kqTemporaryBeside(wavNative, why);
            if (wavWritten.empty())
            {
                fprintf(err, "kq play: %s: cannot be written: %s\n", kqEscaped(wavPath).c_str(), why.c_str());
                return kExitFailure;
            }
        }
    }

    // The file's folder serves as the application folder; the sound is named through it.
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(folder.c_str());
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    int code = kExitOk;
    Core::kqArchive* archive = nullptr;
    std::string enginePath = "host:/" + name;
    if (!source.inner.empty())
    {
        Core::kqArchive::initialize();
        archive = Core::kqArchive::instantiateFromPool(nullptr);
        if (!archive || archive->mount(enginePath.c_str(), nullptr) != kSuccess)
        {
            fprintf(err, "kq play: %s: not an archive that mounts\n", kqEscaped(source.nativeFile).c_str());
            code = kExitFailure;
        }
        enginePath = source.inner;
        if (code == kExitOk)
        {
            Core::kqFile* probe = Core::kqFile::instantiateFromPool(nullptr);
            if (!probe || probe->open(enginePath.c_str(), Core::kqFile::kModeRead) != kSuccess)
            {
                fprintf(err, "kq play: %s: no such file in the archive\n", kqEscaped(file).c_str());
                code = kExitFailure;
            }
            else
                probe->close();
            if (probe)
                probe->release();
        }
    }

    kqSetLayerSink(wavPath ? vxa::OutputType::kWavWriterManual : vxa::OutputType::kAuto,
                   wavPath ? wavWritten.c_str() : nullptr);
    kqUseLayerAudioKit();
    kqAudioContext* context = nullptr;
    kqSound* sound = nullptr;
    std::string summary;
    uint64_t framesMixed = 0;
    bool pumpFailed = false;
    if (code == kExitOk)
    {
        context = kqAudioContext::instantiateFromPool(nullptr);
        if (context)
        {
            context->_dspBufferSize = 512;
            context->_dspBufferCount = 4;
        }
        if (!context || context->initialize() != kSuccess)
        {
            if (wavPath)
                fprintf(err, "kq play: %s: the audio kit did not start writing it\n", kqEscaped(wavPath).c_str());
            else
                fprintf(err, "kq play: the audio kit did not start\n");
            code = kExitFailure;
        }
    }
    if (code == kExitOk)
    {
        // Streamed from the file: a sound decoded whole (a 26 s float WAV takes 20 MB) would
        // not fit the Default pool, and the tool reads each sample once anyway.
        sound = kqAudioContext::createSound(context, enginePath.c_str(), kModeStreaming, kCodecUnknown);
        if (!sound)
        {
            fprintf(err, "kq play: %s: not a sound the kit can open (WAV, AIFF or Ogg Vorbis)\n",
                    kqEscaped(file).c_str());
            code = kExitFailure;
        }
    }
    if (code == kExitOk && sound->play(false) != kSuccess)
    {
        fprintf(err, "kq play: %s: the kit found no channel to play it on\n", kqEscaped(file).c_str());
        code = kExitFailure;
    }
    // A WAV file's sizes are 32-bit: a render that would pass 4 GiB is refused before it
    // starts, and OUT (emptied as the kit started) is removed.
    bool pastWavLimit = false;
    if (code == kExitOk && wavPath)
    {
        const uint64_t expected = uint64_t(sound->getLengthMs()) * 48 + 2 * 512; // and a block or two
        if (expected > vxa::kWavWriterMaxFrames)
        {
            pastWavLimit = true;
            code = kExitFailure;
        }
    }
    if (code == kExitOk)
    {
        const uint32_t lengthMs = sound->getLengthMs();
        // Bounded by the sound's length and a margin, so a kit that never ends the channel
        // cannot hold the tool.
        const uint64_t limitFrames = (uint64_t(lengthMs) + 2000) * 48;
        uint64_t frames = 0;
        while (!pumpFailed && kqAudioContext::isChannelPlaying(sound->_channel))
        {
            if (wavPath)
            {
                // A block the sink could not write ends the play: OUT is reported short below.
                if (vxa::systemPumpBlocks(kqGetLayerSystem(), 1) != vxa::kOk)
                {
                    pumpFailed = true;
                    break;
                }
            }
            else
                usleep(10000);
            context->update();
            vxa::systemGetFramesMixed(kqGetLayerSystem(), &frames);
            if (frames > limitFrames)
                break;
        }
        vxa::systemGetFramesMixed(kqGetLayerSystem(), &frames);
        framesMixed = frames;
        vxa::OutputType output = vxa::OutputType::kSdl;
        vxa::systemGetOutput(kqGetLayerSystem(), &output);
        summary = "kq play: " + kqEscaped(file) + ": " + std::to_string(lengthMs) + " ms played";
        if (!wavPath && output != vxa::OutputType::kSdl)
            summary += ", no audio device: mixed silently";
    }
    if (sound)
        sound->release();
    if (context)
        context->release();
    // The limit reached while rendering (the sound ran past its length) ends the same way.
    if (code == kExitOk && wavPath && pumpFailed && framesMixed + 2 * 512 > vxa::kWavWriterMaxFrames)
    {
        pastWavLimit = true;
        code = kExitFailure;
    }
    if (pastWavLimit)
    {
        fprintf(err, "kq play: %s: %s would make a WAV file past 4 GiB, more than its 32-bit sizes hold\n",
                kqEscaped(wavPath).c_str(), kqEscaped(file).c_str());
    }
    if (code == kExitOk && wavPath && !isRegularFile(wavWritten))
        summary += ", " + std::to_string(framesMixed) + " frames of 48 kHz stereo written to " +
                   kqEscaped(wavPath);
    else if (code == kExitOk && wavPath)
    {
        // The sink closes OUT with the context; a file that could not take every block is
        // short, and says so only in its size.
        const int64_t written = wavFramesWritten(wavWritten);
        if (written < int64_t(framesMixed) || pumpFailed)
        {
            fprintf(err, "kq play: %s: only %lld of %llu frames could be written\n", kqEscaped(wavPath).c_str(),
                    (long long)std::max<int64_t>(written, 0), (unsigned long long)framesMixed);
            code = kExitFailure;
        }
        else
            summary += ", " + std::to_string(framesMixed) + " frames of 48 kHz stereo written to " +
                       kqEscaped(wavPath);
    }
    kqSetAudioKit(nullptr);
    kqSetLayerSink(vxa::OutputType::kAuto);
    if (wavWritten != wavNative)
    {
        if (code == kExitOk && !kqPlaceBeside(wavWritten, wavNative))
        {
            fprintf(err, "kq play: %s: cannot be written: %s\n", kqEscaped(wavPath).c_str(), strerror(errno));
            code = kExitFailure;
        }
        else if (code != kExitOk)
            kqDiscardBeside(wavWritten);
    }
    if (code == kExitOk)
        fprintf(out, "%s\n", summary.c_str());
    if (archive)
    {
        archive->unmount();
        archive->release();
    }
    if (!source.inner.empty())
        Core::kqArchive::shutdown();
    Core::kqCoreUnregister();
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(nullptr);
    return code;
}

int playCommand(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* file = nullptr;
    const char* wav = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--wav") == 0)
        {
            if (i + 1 >= argc)
            {
                fprintf(err, "kq play: --wav needs a file name\n");
                return kqUsage(err);
            }
            wav = argv[++i];
        }
        else if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq play: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        else if (!file)
            file = argv[i];
        else
        {
            fprintf(err, "kq play: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
    }
    if (!file)
    {
        fprintf(err, "kq play: a sound file is needed\n");
        return kqUsage(err);
    }
    return play(file, wav, out, err);
}

} // namespace

KQ_TOOL_COMMAND(play, "play", "play FILE [--wav OUT]",
                "play a WAV, AIFF or Ogg sound (also ARCHIVE.kqa/NAME) through the audio context; "
                "--wav: render it into OUT, 48 kHz stereo",
                &playCommand)

} // namespace Vyx::Tools
