#pragma once
// Running mean and standard deviation, int histograms over caller-given bin edges, and a
// builder that turns float samples into a histogram over mean +/- two standard deviations.
#include <cstdint>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Utils
{

class kqMeanAndStandardDeviation : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqMeanAndStandardDeviation, Core::kqObject)
public:
    float _sigma;           // sum of the samples
    float _sigmaSq;         // sum of their squares
    uint32_t _sampleCount;
};

// Bin counts live in a list the histogram owns, made with it; they are not fields, so copies
// and files carry only what the classes register.
class kqHistogramBins : public Core::kqObject
{
public:
    kqHistogramBins() = default;
    explicit kqHistogramBins(Core::kqRawInit r) : Core::kqObject(r) {}
    const Core::kqIntList* getBins() const { return _bins; }
    void userAllocateFields(bool created) override;
    void userDeallocateFields() override;

protected:
    Core::kqIntList* _bins;
};

class kqIntHistogram : public kqHistogramBins
{
    KQ_DECLARE_CLASS_OVER(kqIntHistogram, kqHistogramBins, Core::kqObject)

protected:
    int32_t _firstEdge;
    int32_t _lastEdge;
    int32_t _unused;
};

class kqNonUniformIntHistogram : public kqIntHistogram
{
    KQ_DECLARE_CLASS(kqNonUniformIntHistogram, kqIntHistogram)
public:
    // n ascending edges give n + 1 bins: [e0, e1) ... [e(n-2), e(n-1)), at or above e(n-1),
    // below e0. Every bin starts at 0.
    Core::kqResult setRange(Core::kqIntList& edges);
    // No range (or no edges) counts nothing.
    void addSample(int32_t value);
    // A histogram read from a file has its range but no bins: they are sized from it.
    void finishRead() override;

    Core::kqIntList* _range;

private:
    void sizeBins();
};

class kqFloatHistogram : public kqHistogramBins
{
    KQ_DECLARE_CLASS_OVER(kqFloatHistogram, kqHistogramBins, Core::kqObject)
public:
    float getMinimum() const { return _minimum; }
    float getMaximum() const { return _maximum; }
    float getBinWidth() const { return _binWidth; }

private:
    friend class kqAdaptiveFloatHistogramBuilder;
    float _minimum;
    float _maximum;
    float _binWidth;
};

class kqAdaptiveFloatHistogramBuilder : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAdaptiveFloatHistogramBuilder, Core::kqObject)
public:
    void addSample(float value);
    // binCount + 2 bins (the last two: at or above the maximum, below the minimum) over
    // mean +/- 2 sd; the samples are then dropped. Null for a bin count of 0 (nothing changes).
    kqFloatHistogram* buildHistogram(uint32_t binCount);

    kqMeanAndStandardDeviation* _meanAndSd;
    Core::kqFloatList* _samples;
    kqFloatHistogram* _histogram;
};

} // namespace Vyx::Utils
