// DSP units, their connections and the pull through the graph, the built-in filters
// and custom units calling their read callback.
#include "platform/audio/vxaInternal.h"

#include <cmath>
#include <cstdio>

namespace vxa
{
namespace detail
{

namespace
{

// Range, default and texts of one built-in filter parameter: dspCreateInternal takes the default,
// dspSetParameter clamps to the range and dspGetParameterInfo hands out the texts.
struct ParamInfo
{
    const char* name;
    const char* label;
    float min, max, def;
};
// The order is fixed by computeCoefficients, which reads params[0] as the cut-off and params[1] as
// the resonance. The simple low-pass has a count of 1 and so exposes just the first entry.
const ParamInfo kFilterParams[2] = {
    {"Cutoff freq", "hz", 10.0f, 22000.0f, 5000.0f},
    {"Resonance", "", 0.1f, 10.0f, 0.70710678f},
};

// The count is the bound for every index check on parameters. It must not exceed the size of
// kFilterParams, since dspCreateInternal reads that many defaults from it.
int paramCount(DspType t)
{
    switch (t)
    {
    case DspType::kLowPass:
    case DspType::kHighPass:
        return 2;
    case DspType::kLowPassSimple:
        return 1;
    default:
        return 0;
    }
}

// Turns the parameters into the five coefficients that dspProcess applies, all divided by a0 so
// that the leading feedback term is 1. It leaves the filter's z1 and z2 alone, so a change of
// cut-off during playback carries on from the running state.
void computeCoefficients(DspImpl* d)
{
    const double fs = kMixRate;
    // The cut-off has to stay below half the sample rate, where the tangent below runs to
    // infinity. At a rate of 44100 the limit is 21609, so a parameter of 22000 would be lowered
    // here while params[0] keeps 22000.
    double fc = std::min<double>(d->params[0], fs * 0.49);
    const double pi = 3.14159265358979323846;
    if (d->type == DspType::kLowPassSimple)
    {
        // First-order low-pass, bilinear transform with the cut-off pre-warped.
        double k = std::tan(pi * fc / fs);
        // With fc at a quarter of fs, k is tan(pi/4) = 1, which gives b0 = b1 = 0.5 and a1 = 0:
        // the mean of this sample and the last. At any cut-off the gain for a constant signal is
        // (b0 + b1) / (1 + a1) = 1.
        d->b0 = k / (1 + k);
        d->b1 = d->b0;
        d->b2 = 0;
        d->a1 = (k - 1) / (k + 1);
        d->a2 = 0;
    }
    else if (d->type == DspType::kLowPass || d->type == DspType::kHighPass)
    {
        // The floor keeps the division by 2 * q in alpha away from zero.
        double q = std::max<double>(d->params[1], 0.1);
        double w0 = 2 * pi * fc / fs;
        double cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
        double a0 = 1 + alpha;
        if (d->type == DspType::kLowPass)
        {
            // For fc = fs / 4 and q = 0.7071, cw is 0, alpha is 0.7071 and a0 is 1.7071, so b0 =
            // b2 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172. The gain for a constant signal is
            // then 1.172 / 1.172 = 1.
            d->b0 = (1 - cw) / 2 / a0;
            d->b1 = (1 - cw) / a0;
            d->b2 = d->b0;
        }
        else
        {
            // The three feed-forward terms add up to zero, so a constant signal is removed
            // entirely.
            d->b0 = (1 + cw) / 2 / a0;
            d->b1 = -(1 + cw) / a0;
            d->b2 = d->b0;
        }
        d->a1 = -2 * cw / a0;
        d->a2 = (1 - alpha) / a0;
    }
    d->coeffsDirty = false;
}

// Depth-first search upstream through the inputs: true when target is from itself or feeds it,
// directly or through other units. A true result makes the callers refuse the link, so giving up
// at the depth limit errs towards refusal.
bool reaches(const DspImpl* from, const DspImpl* target, int depth)
{
    if (from == target)
        return true;
    if (depth > 256)
        return true; // deeper than any graph we build: refuse rather than recurse on
    for (const ConnectionImpl* c : from->inputs)
        if (reaches(c->input, target, depth + 1))
            return true;
    return false;
}

} // namespace

// Builds a unit with its two buffers, its handle and its place in the system's list, or returns
// null with nothing left behind. Each buffer holds two interleaved samples per frame, so a
// dspBufferLength of 1024 gives 2048 floats; a pull must not ask for more frames than that length.
DspImpl* dspCreateInternal(SystemImpl* sys, DspRole role, DspType type)
{
    auto* d = kitNew<DspImpl>(kMemoryNormal);
    if (!d)
        return nullptr;
    d->system = sys;
    d->role = role;
    d->type = type;
    // A user unit starts inactive and gives silence until dspInsertAfter or dspSetActive turns it
    // on. The other roles run from the start.
    d->active = role != DspRole::kUser;
    d->numParams = paramCount(type);
    for (int i = 0; i < d->numParams; ++i)
        d->params[i] = kFilterParams[i].def;
    std::size_t floats = 2 * static_cast<std::size_t>(sys->dspBufferLength);
    d->buffer = static_cast<float*>(kitAlloc(sizeof(float) * floats, kMemoryDspBuffer));
    d->scratch = static_cast<float*>(kitAlloc(sizeof(float) * floats, kMemoryDspBuffer));
    // Listing comes last, so a unit missing a buffer never gets a handle or an entry in sys->dsps.
    bool listed = d->buffer && d->scratch && listWithHandle(d, Kind::kDsp, sys->dsps);
    if (!listed)
    {
        kitFree(d->buffer);
        kitFree(d->scratch);
        kitDelete(d);
        return nullptr;
    }
    // Only buffer needs clearing here, because dspPull zeroes scratch before each sum.
    std::memset(d->buffer, 0, sizeof(float) * floats);
    return d;
}

// Cuts all links without joining the neighbours; a user unit that should leave its chain intact
// goes through dspRemove first, as dspRelease does.
void dspDestroyInternal(DspImpl* d)
{
    SystemImpl* sys = d->system;
    // Each dspDisconnect takes the link out of this list, which is what ends the loop.
    while (!d->inputs.empty())
        dspDisconnect(d->inputs.back());
    while (!d->outputs.empty())
        dspDisconnect(d->outputs.back());
    if (d->channel && d->role == DspRole::kUser)
    {
        auto& chain = d->channel->chain;
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i] == d)
            {
                chain.erase(chain.begin() + static_cast<long>(i));
                break;
            }
    }
    // The release callback runs while the handle still exists, so state.instance can be resolved
    // inside it. The handle goes before the memory, so no lookup can return a freed unit.
    if (d->role == DspRole::kUser && d->desc.release)
        d->desc.release(&d->state);
    handleDestroy(d->handle);
    unlist(sys->dsps, d);
    kitFree(d->buffer);
    kitFree(d->scratch);
    kitDelete(d);
}

// Makes input feed output. The graph must stay free of loops because dspPull recurses through the
// inputs: if A already feeds B, dspConnect(A, B) finds A upstream of B and is refused. Both
// pointers must be valid; dspAddInput checks handles and the common system beforehand.
Result dspConnect(DspImpl* output, DspImpl* input, ConnectionImpl** out)
{
    if (output == input || reaches(input, output, 0))
        return kErrDspConnection;
    auto* c = kitNew<ConnectionImpl>(kMemoryNormal);
    if (!c)
        return kErrMemory;
    c->input = input;
    c->output = output;
    c->handle = handleCreate(Kind::kConnection, c);
    if (!c->handle)
    {
        kitDelete(c);
        return kErrMemory;
    }
    try
    {
        // The link must be in both lists or in neither. If the second push_back throws, the first
        // is undone and the exception passed on to the outer handler, which frees the link.
        output->inputs.push_back(c);
        try
        {
            input->outputs.push_back(c);
        }
        catch (const std::bad_alloc&)
        {
            output->inputs.pop_back();
            throw;
        }
    }
    catch (const std::bad_alloc&)
    {
        handleDestroy(c->handle);
        kitDelete(c);
        return kErrMemory;
    }
    putIf(out, c);
    return kOk;
}

// Takes the link out of both ends before freeing it. The pointer is dead afterwards, so callers
// read what they need from it first.
void dspDisconnect(ConnectionImpl* c)
{
    unlist(c->output->inputs, c);
    unlist(c->input->outputs, c);
    handleDestroy(c->handle);
    kitDelete(c);
}

// Puts d directly downstream of top: top feeds d, and d takes over every link top had. The links
// are re-pointed, not rebuilt, so their handles, mixes and positions in the receivers' input lists
// survive.
Result dspInsertAfter(DspImpl* top, DspImpl* d, ConnectionImpl** out)
{
    // Neither unit may already be upstream of the other, otherwise moving the links could close a
    // loop.
    if (reaches(top, d, 0) || reaches(d, top, 0))
        return kErrDspConnection;
    ConnectionImpl* c = nullptr;
    Result r = dspConnect(d, top, &c);
    if (r != kOk)
        return r;
    // Everything top fed now comes through d.
    KitVector<ConnectionImpl*> moved;
    try
    {
        // The new link c is left out, since moving it would make d its own input.
        for (ConnectionImpl* o : top->outputs)
            if (o != c)
                moved.push_back(o);
        // With the room reserved up front, push_back in the move loop cannot throw, so a lack of
        // memory is met while only c has to be undone.
        d->outputs.reserve(d->outputs.size() + moved.size());
    }
    catch (const std::bad_alloc&)
    {
        dspDisconnect(c);
        return kErrMemory;
    }
    for (ConnectionImpl* o : moved)
    {
        unlist(top->outputs, o);
        o->input = d;
        d->outputs.push_back(o);
    }
    d->active = true;
    putIf(out, c);
    return kOk;
}

// Runs one block of interleaved stereo through the unit. Filters work per channel with their own
// state; other types call the read callback, or copy the input when there is none, as with a unit
// created as kMixer.
void dspProcess(DspImpl* d, float* in, float* out, unsigned frames)
{
    switch (d->type)
    {
    case DspType::kLowPassSimple:
    case DspType::kLowPass:
    case DspType::kHighPass:
    {
        if (d->coeffsDirty)
            computeCoefficients(d);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The state is worked on in locals and stored after the loop, so that the next block
            // continues where this one ended.
            double z1 = d->z1[ch], z2 = d->z2[ch];
            for (unsigned i = 0; i < frames; ++i)
            {
                double x = in[2 * i + static_cast<unsigned>(ch)];
                // Transposed direct form II: z1 and z2 hold the parts of the coming outputs
                // already known. z1 has to be updated before z2, because it uses the old z2.
                double y = d->b0 * x + z1;
                z1 = d->b1 * x - d->a1 * y + z2;
                z2 = d->b2 * x - d->a2 * y;
                out[2 * i + static_cast<unsigned>(ch)] = static_cast<float>(y);
            }
            // Denormals would slow the mixer to a crawl on silence.
            d->z1[ch] = std::fabs(z1) < 1e-25 ? 0 : z1;
            d->z2[ch] = std::fabs(z2) < 1e-25 ? 0 : z2;
        }
        break;
    }
    default:
        if (d->desc.read)
        {
            // If the callback fails, its output is overwritten with the input, so the signal
            // passes unchanged instead of half-written.
            Result r = d->desc.read(&d->state, in, out, frames, 2, 2);
            if (r != kOk)
                std::memcpy(out, in, sizeof(float) * 2 * frames);
        }
        else
        {
            std::memcpy(out, in, sizeof(float) * 2 * frames);
        }
        break;
    }
}

// Returns the unit's block for the current pass, rendering its inputs first. The result belongs to
// the unit and holds until its next render. sys->stamp must change between passes, or the old
// block is returned.
const float* dspPull(DspImpl* d, unsigned frames)
{
    SystemImpl* sys = d->system;
    if (d->stamp == sys->stamp)
        return d->buffer;
    // Stamping makes a unit that feeds several others run once per pass, so filter state and
    // callbacks advance by one block and not by one per receiver.
    d->stamp = sys->stamp;
    std::size_t bytes = sizeof(float) * 2 * frames;
    if (d->role == DspRole::kChannelSource)
    {
        // Rendered by the mixer before the pull; a unit of an idle channel is silent.
        if (!d->silent)
            std::memset(d->buffer, 0, bytes);
        d->silent = true;
        return d->buffer;
    }
    // An inactive unit returns before its inputs are pulled, so nothing upstream is rendered on
    // its account.
    if (!d->active)
    {
        std::memset(d->buffer, 0, bytes);
        return d->buffer;
    }
    // The sum goes into this unit's own scratch, which the recursive pulls below do not touch.
    float* in = d->scratch;
    std::memset(in, 0, bytes);
    for (ConnectionImpl* c : d->inputs)
    {
        const float* p = dspPull(c->input, frames);
        float mix = c->mix;
        // The sum starts at +0 and so is never -0: adding a silent input's zeros (times a
        // finite mix) leaves every sample as it is.
        if (c->input->silent && std::isfinite(mix))
            continue;
        for (unsigned i = 0; i < 2 * frames; ++i)
            in[i] += p[i] * mix;
    }
    // Bypass passes the summed input on, unlike an inactive unit, which gives silence. Units of
    // the other roles only sum their inputs and never reach dspProcess here.
    if (d->role == DspRole::kUser && !d->bypass)
        dspProcess(d, in, d->buffer, frames);
    else
        std::memcpy(d->buffer, in, bytes);
    return d->buffer;
}

} // namespace detail

using namespace detail;

#define VXA_DSP(h) VXA_LOOKUP(DspImpl, d, kDsp, h)

// Creates an unconnected built-in unit. Types outside the list get kErrPluginMissing, and *dsp is
// already null by then.
Result systemCreateDSPByType(System* system, DspType type, DSP** dsp)
{
    VXA_SYSTEM(system);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!sys->initialized)
        return kErrUninitialized;
    switch (type)
    {
    case DspType::kMixer:
    case DspType::kLowPass:
    case DspType::kHighPass:
    case DspType::kLowPassSimple:
        break;
    default:
        return kErrPluginMissing;
    }
    DspImpl* d = dspCreateInternal(sys, DspRole::kUser, type);
    if (!d)
        return kErrMemory;
    d->state.instance = toHandle<DSP>(d->handle);
    *dsp = toHandle<DSP>(d->handle);
    return kOk;
}

// Creates a unit around the caller's callbacks. The description is copied, so changes the caller
// makes to it later have no effect; pointers inside it are copied as pointers.
Result systemCreateDSP(System* system, const DspDescription* description, DSP** dsp)
{
    VXA_SYSTEM(system);
    if (!dsp || !description)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!sys->initialized)
        return kErrUninitialized;
    // Custom parameters are not supported, so numParams stays 0 for these units.
    if (description->numParameters != 0 || description->channels < 0 || description->channels > 2)
        return kErrInvalidParam;
    DspImpl* d = dspCreateInternal(sys, DspRole::kUser, DspType::kUnknown);
    if (!d)
        return kErrMemory;
    d->desc = *description;
    // The caller's name may fill the whole array without a terminator; the last byte is forced to
    // zero.
    d->desc.name[sizeof(d->desc.name) - 1] = '\0';
    d->userData = description->userData;
    d->state.instance = toHandle<DSP>(d->handle);
    if (d->desc.create)
    {
        Result r = d->desc.create(&d->state);
        if (r != kOk)
        {
            // A failed create has no state to release, so the callback is dropped before the unit
            // is destroyed.
            d->desc.release = nullptr;
            dspDestroyInternal(d);
            return r;
        }
    }
    *dsp = toHandle<DSP>(d->handle);
    return kOk;
}

Result dspRelease(DSP* dsp)
{
    VXA_DSP(dsp);
    if (d->role != DspRole::kUser)
        return kErrInvalidParam; // the units of channels, groups and the output are the kit's
    // A channel playing this unit holds a bare pointer to it, so it is ended before the unit is
    // freed.
    for (int i = 0; i < d->system->maxChannels; ++i)
        if (d->system->channels && d->system->channels[i].playDsp == d)
            channelEnd(&d->system->channels[i], EndReason::kEnded);
    // This joins the unit's neighbours and resets any top that points at it. dspDestroyInternal
    // alone would cut the chain.
    dspRemove(dsp);
    dspDestroyInternal(d);
    return kOk;
}

Result dspAddInput(DSP* dsp, DSP* input, DSPConnection** connection)
{
    VXA_DSP(dsp);
    DspImpl* in = lookup<DspImpl>(input, Kind::kDsp);
    if (!in || in->system != d->system)
        return kErrInvalidHandle;
    ConnectionImpl* c = nullptr;
    Result r = dspConnect(d, in, &c);
    if (r == kOk && connection)
        *connection = toHandle<DSPConnection>(c->handle);
    return r;
}

Result dspDisconnectFrom(DSP* dsp, DSP* other)
{
    VXA_DSP(dsp);
    DspImpl* o = lookup<DspImpl>(other, Kind::kDsp);
    if (!o)
        return kErrInvalidHandle;
    // Links in either direction are cut, duplicates included. Counting down keeps the indexes
    // still to be visited valid as entries go, and finding no link at all still counts as success.
    for (std::size_t i = d->inputs.size(); i-- > 0;)
        if (d->inputs[i]->input == o)
            dspDisconnect(d->inputs[i]);
    for (std::size_t i = d->outputs.size(); i-- > 0;)
        if (d->outputs[i]->output == o)
            dspDisconnect(d->outputs[i]);
    return kOk;
}

Result dspDisconnectAll(DSP* dsp, bool inputs, bool outputs)
{
    VXA_DSP(dsp);
    if (inputs)
        while (!d->inputs.empty())
            dspDisconnect(d->inputs.back());
    if (outputs)
        while (!d->outputs.empty())
            dspDisconnect(d->outputs.back());
    return kOk;
}

Result dspRemove(DSP* dsp)
{
    VXA_DSP(dsp);
    if (d->role != DspRole::kUser)
        return kErrInvalidParam;
    // Join what fed the unit to what it fed, then let it go.
    DspImpl* feeder = d->inputs.empty() ? nullptr : d->inputs.front()->input;
    if (feeder)
    {
        // Only the first input takes over the outputs; links from further inputs are simply cut.
        // In the chain A, d, B the result is A feeding B, with the mix the link from d to B had.
        while (!d->outputs.empty())
        {
            // Target and mix are read first because dspDisconnect frees the link.
            ConnectionImpl* o = d->outputs.back();
            DspImpl* target = o->output;
            float mix = o->mix;
            dspDisconnect(o);
            ConnectionImpl* c = nullptr;
            if (dspConnect(target, feeder, &c) == kOk)
                c->mix = mix;
        }
    }
    while (!d->inputs.empty())
        dspDisconnect(d->inputs.back());
    while (!d->outputs.empty())
        dspDisconnect(d->outputs.back());
    SystemImpl* sys = d->system;
    if (d->channel)
    {
        auto& chain = d->channel->chain;
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i] == d)
            {
                chain.erase(chain.begin() + static_cast<long>(i));
                break;
            }
        // The tops must not keep pointing at a unit out of the graph. They fall back to the
        // feeder, or without one to the fixed unit at the base of the channel, group or system.
        if (d->channel->top == d)
            d->channel->top = feeder ? feeder : d->channel->source;
        d->channel = nullptr;
    }
    if (d->group)
    {
        if (d->group->top == d)
            d->group->top = feeder ? feeder : d->group->head;
        d->group = nullptr;
    }
    if (sys->top == d)
        sys->top = feeder ? feeder : sys->soundcard;
    return kOk;
}

VXA_GETTER(dspGetNumInputs, DSP*, VXA_DSP, int, static_cast<int>(d->inputs.size()))

VXA_GETTER(dspGetNumOutputs, DSP*, VXA_DSP, int, static_cast<int>(d->outputs.size()))

Result dspGetInput(DSP* dsp, int index, DSP** input, DSPConnection** connection)
{
    VXA_DSP(dsp);
    // Indexes follow the order in which links were made and shift when an earlier link is cut.
    if (index < 0 || static_cast<std::size_t>(index) >= d->inputs.size())
        return kErrInvalidParam;
    ConnectionImpl* c = d->inputs[static_cast<std::size_t>(index)];
    putIf(input, toHandle<DSP>(c->input->handle));
    putIf(connection, toHandle<DSPConnection>(c->handle));
    return kOk;
}

Result dspGetOutput(DSP* dsp, int index, DSP** output, DSPConnection** connection)
{
    VXA_DSP(dsp);
    if (index < 0 || static_cast<std::size_t>(index) >= d->outputs.size())
        return kErrInvalidParam;
    ConnectionImpl* c = d->outputs[static_cast<std::size_t>(index)];
    putIf(output, toHandle<DSP>(c->output->handle));
    putIf(connection, toHandle<DSPConnection>(c->handle));
    return kOk;
}

// Active and bypass differ in dspPull: inactive gives silence and leaves the inputs unpulled,
// while bypass still pulls them and passes their sum on.
VXA_SETTER(dspSetActive, DSP*, VXA_DSP, bool, d->active)

VXA_GETTER(dspGetActive, DSP*, VXA_DSP, bool, d->active)

VXA_SETTER(dspSetBypass, DSP*, VXA_DSP, bool, d->bypass)

VXA_GETTER(dspGetBypass, DSP*, VXA_DSP, bool, d->bypass)

Result dspReset(DSP* dsp)
{
    VXA_DSP(dsp);
    // Clearing the filter memory stops the tail of earlier sound from leaking into what comes
    // next. Parameters and coefficients stay.
    for (int ch = 0; ch < 2; ++ch)
        d->z1[ch] = d->z2[ch] = 0;
    if (d->desc.reset)
        return d->desc.reset(&d->state);
    return kOk;
}

Result dspSetParameter(DSP* dsp, int index, float value)
{
    VXA_DSP(dsp);
    // A custom unit with a setParameter callback gets index and value unchecked and judges them
    // itself. Without one its count of 0 refuses every index.
    if (d->role == DspRole::kUser && d->type == DspType::kUnknown && d->desc.setParameter)
        return d->desc.setParameter(&d->state, index, value);
    if (index < 0 || index >= d->numParams || !std::isfinite(value))
        return kErrInvalidParam;
    const ParamInfo& p = kFilterParams[index];
    // Finite values outside the range are clamped, not refused: a cut-off of 30000 is stored as
    // 22000, and 1 as 10. The flag delays the coefficient work until the next dspProcess.
    d->params[index] = std::min(p.max, std::max(p.min, value));
    d->coeffsDirty = true;
    return kOk;
}

Result dspGetParameter(DSP* dsp, int index, float* value, char* valueText, int valueTextLength)
{
    VXA_DSP(dsp);
    // This reads the stored, clamped value, so custom units, with their count of 0, always get
    // kErrInvalidParam. The text has two decimals: the default resonance reads "0.71".
    if (index < 0 || index >= d->numParams)
        return kErrInvalidParam;
    putIf(value, d->params[index]);
    if (valueText && valueTextLength > 0)
        std::snprintf(valueText, static_cast<std::size_t>(valueTextLength), "%.2f",
                      static_cast<double>(d->params[index]));
    return kOk;
}

VXA_GETTER(dspGetNumParameters, DSP*, VXA_DSP, int, d->numParams)

Result dspGetParameterInfo(DSP* dsp, int index, char* name, char* label, char* description,
                           int descriptionLength, float* minValue, float* maxValue)
{
    VXA_DSP(dsp);
    if (index < 0 || index >= d->numParams)
        return kErrInvalidParam;
    const ParamInfo& p = kFilterParams[index];
    // The caller's name and label buffers must hold 16 bytes. The longest name here, "Cutoff
    // freq", takes 12 with its terminator.
    if (name)
        std::snprintf(name, 16, "%s", p.name);
    if (label)
        std::snprintf(label, 16, "%s", p.label);
    if (description && descriptionLength > 0)
        std::snprintf(description, static_cast<std::size_t>(descriptionLength), "%s", p.name);
    putIf(minValue, p.min);
    putIf(maxValue, p.max);
    return kOk;
}

VXA_GETTER(dspGetType, DSP*, VXA_DSP, DspType, d->type)

Result dspSetDefaults(DSP* dsp, float frequency, float volume, float pan, int priority)
{
    VXA_DSP(dsp);
    if (frequency < 0 || volume < 0 || pan < -1 || pan > 1 || priority < 0 || priority > 256)
        return kErrInvalidParam;
    d->defFrequency = frequency;
    d->defVolume = volume;
    d->defPan = pan;
    d->defPriority = priority;
    return kOk;
}

Result dspGetDefaults(DSP* dsp, float* frequency, float* volume, float* pan, int* priority)
{
    VXA_DSP(dsp);
    putIf(frequency, d->defFrequency);
    putIf(volume, d->defVolume);
    putIf(pan, d->defPan);
    putIf(priority, d->defPriority);
    return kOk;
}

// For a custom unit this starts as the pointer from its description. The setter changes the unit's
// own field, not the copy in desc.
VXA_SETTER(dspSetUserData, DSP*, VXA_DSP, void*, d->userData)

VXA_GETTER(dspGetUserData, DSP*, VXA_DSP, void*, d->userData)

#define VXA_CONNECTION(h) VXA_LOOKUP(ConnectionImpl, c, kConnection, h)

VXA_GETTER(connectionGetInput, DSPConnection*, VXA_CONNECTION, DSP*, toHandle<DSP>(c->input->handle))

VXA_GETTER(connectionGetOutput, DSPConnection*, VXA_CONNECTION, DSP*, toHandle<DSP>(c->output->handle))

VXA_SETTER_UNLESS(connectionSetMix, DSPConnection*, VXA_CONNECTION, float, c->mix,
                  !std::isfinite(value) || value < 0)

VXA_GETTER(connectionGetMix, DSPConnection*, VXA_CONNECTION, float, c->mix)

} // namespace vxa
