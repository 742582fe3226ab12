/*
 * Counts samples into histogram bins. The integer histogram looks up each sample at once in a list
 * of edges, while the float builder collects samples and running sums until a build derives the
 * range from them, fills a new histogram and starts an empty batch. Both place the samples at or
 * above the top in the bin after the regular ones, and those below the bottom in the last bin.
 */
#include "engine/utils/stats/kqStatistics.h"

#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{
kqIntList* newBins(kqObject* owner)
{
    return kqIntList::instantiateFromPool(owner->getMemoryPool());
}

// Takes the pointer by reference and clears it, so a later allocation sees that the bins are gone.
void releaseBins(kqIntList*& bins)
{
    if (bins)
        bins->release();
    bins = nullptr;
}

// n bins, every one 0.
bool zeroBins(kqIntList* bins, int32_t n)
{
    if (!bins || bins->setCount(n) != kSuccess)
        return false;
    for (int32_t i = 0; i < n; ++i)
        (*bins)[i] = 0;
    return true;
}
} // namespace

void kqHistogramBins::userAllocateFields(bool created)
{
    kqObject::userAllocateFields(created);
    if (!_bins)
        _bins = newBins(this);
}

void kqHistogramBins::userDeallocateFields()
{
    releaseBins(_bins);
    kqObject::userDeallocateFields();
}

kqResult kqNonUniformIntHistogram::setRange(kqIntList& edges)
{
    // The new reference is taken before the old one is dropped, so passing the list already held
    // does not destroy it.
    edges.addRef();
    if (_range)
        _range->release();
    _range = &edges;
    sizeBins();
    // Sizing reports no result, so success is read from the bin count: 4 edges need 5 bins. An
    // empty edge list gives no bins and therefore kFailure, though the list is still kept.
    return _bins && _bins->size() == edges.size() + 1 ? kSuccess : kFailure;
}

// Also discards all counts, since old counts have no meaning under new edges.
void kqNonUniformIntHistogram::sizeBins()
{
    int32_t n = _range ? _range->size() : 0;
    _firstEdge = n ? (*_range)[0] : 0;
    _lastEdge = n ? (*_range)[n - 1] : 0;
    _unused = -1;
    zeroBins(_bins, n ? n + 1 : 0);
}

void kqNonUniformIntHistogram::finishRead()
{
    kqIntHistogram::finishRead();
    // The bins depend on the edges, so they are sized once reading is done and start at 0.
    sizeBins();
}

// The edges must ascend. With edges 0, 10, 20, 30, the value 15 goes to bin 1, 35 to bin 3 and -5
// to bin 4.
void kqNonUniformIntHistogram::addSample(int32_t value)
{
    int32_t n = _range ? _range->size() : 0;
    // Bins that do not match the range (it changed behind the histogram) count nothing.
    if (n == 0 || !_bins || _bins->size() != n + 1)
        return;
    const kqIntList& e = *_range;
    int32_t bin = 0;
    if (value >= e[n - 1])
        bin = n - 1;
    else if (value < e[0])
        bin = n;
    else if (n >= 3)
    {
        // Binary search that keeps e[lo] <= value < e[hi] and stops when the two are neighbours.
        // For 15 in the edges above, mid goes 1, 2, 1 and lo ends at 1.
        int32_t lo = 0, hi = n - 1, mid = hi / 2;
        do
        {
            if (value < e[mid])
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        } while (lo != mid);
        bin = lo;
    }
    ++(*_bins)[bin];
}

void kqAdaptiveFloatHistogramBuilder::addSample(float value)
{
    if (!_meanAndSd || !_samples)
        return;
    _meanAndSd->_sigma += value;
    _meanAndSd->_sigmaSq += value * value;
    _meanAndSd->_sampleCount += 1;
    // The sample itself is kept as well, because the bin limits are known only at build time.
    _samples->append(value);
}

kqFloatHistogram* kqAdaptiveFloatHistogramBuilder::buildHistogram(uint32_t binCount)
{
    // The upper limit leaves room for the two outer bins within int32_t. A failure here or below
    // leaves the collected samples untouched.
    if (binCount == 0 || !_meanAndSd || !_samples || binCount > uint32_t(INT32_MAX - 2))
        return nullptr;
    kqFloatHistogram* histogram = kqFloatHistogram::instantiateFromPool(getMemoryPool());
    if (!histogram || !zeroBins(histogram->_bins, int32_t(binCount) + 2))
    {
        if (histogram)
            histogram->release();
        return nullptr;
    }
    float count = float(_meanAndSd->_sampleCount);
    float mean = 0, sd = 0;
    if (_meanAndSd->_sampleCount)
    {
        float sigma = _meanAndSd->_sigma;
        mean = sigma / count;
        // Mean of the squares minus the square of the mean, from the sums alone. Samples 1 and 3
        // give (10 - 16 / 2) / 2 = 1, so the mean is 2, the deviation 1 and the limits 0 and 4.
        float variance = (_meanAndSd->_sigmaSq - sigma * sigma * (1.0f / count)) * (1.0f / count);
        // Rounding can leave a tiny negative variance for equal samples.
        sd = variance > 0 ? std::sqrt(variance) : 0.0f;
    }
    histogram->_minimum = mean - 2 * sd;
    histogram->_maximum = mean + 2 * sd;
    // The width is 0 when the limits coincide, but then every number falls into one of the two
    // outer bins and is not divided by it.
    histogram->_binWidth = (histogram->_maximum - histogram->_minimum) / float(binCount);
    kqIntList& bins = *histogram->_bins;
    for (float sample : *_samples)
    {
        int32_t bin;
        if (sample >= histogram->_maximum)
            bin = int32_t(binCount);
        else if (sample < histogram->_minimum)
            bin = int32_t(binCount) + 1;
        else
        {
            float at = (sample - histogram->_minimum) / histogram->_binWidth;
            // A NaN (sample or range) belongs to no bin.
            if (std::isnan(at))
                continue;
            // Rounding may put a sample just under the maximum at binCount.
            bin = at < float(binCount) ? int32_t(at) : int32_t(binCount) - 1;
        }
        ++bins[bin];
    }
    // The builder keeps the creation reference, so the returned pointer has none of its own and
    // the next successful build releases that histogram.
    if (_histogram)
        _histogram->release();
    _histogram = histogram;
    // Samples and sums are cleared together; otherwise the next mean would not match its samples.
    _samples->setCount(0);
    _samples->setCapacity(4);
    _meanAndSd->_sigma = 0;
    _meanAndSd->_sigmaSq = 0;
    _meanAndSd->_sampleCount = 0;
    return histogram;
}

KQ_IMPLEMENT_CLASS(kqMeanAndStandardDeviation)
KQ_FIELDS(kqMeanAndStandardDeviation)
{
    KQ_FIELD(_sigma);
    KQ_FIELD(_sigmaSq);
    KQ_FIELD(_sampleCount);
}

KQ_IMPLEMENT_CLASS(kqIntHistogram)
KQ_NO_FIELDS(kqIntHistogram)

KQ_IMPLEMENT_CLASS(kqNonUniformIntHistogram)
KQ_FIELDS(kqNonUniformIntHistogram)
{
    KQ_FIELD(_range);
}

KQ_IMPLEMENT_CLASS(kqFloatHistogram)
KQ_NO_FIELDS(kqFloatHistogram)

KQ_IMPLEMENT_CLASS(kqAdaptiveFloatHistogramBuilder)
KQ_FIELDS(kqAdaptiveFloatHistogramBuilder)
{
    KQ_FIELD(_meanAndSd).construct(true).reconstruct(true);
    KQ_FIELD(_samples).construct(true).reconstruct(true);
    KQ_FIELD(_histogram);
}

} // namespace Vyx::Utils
