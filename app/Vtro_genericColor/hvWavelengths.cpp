/*
 * Stores a spectrum as float samples on an even wavelength grid (start, step, count) and
 * calculates with spectra whose grids may differ. Each object owns its buffer, so copies are deep
 * and arithmetic on a copy leaves the source alone. value() reads between samples, and
 * resampleSelf() builds a new grid from it. The binary operations work sample by sample when both
 * grids match; otherwise combine() picks a common grid and both operands are resampled onto it
 * first. The step must stay at least 1, because look-up divides by it.
 */
#include "hvWavelengths.h"

#include <cassert>
#include <cmath>
#include <cstring>

hvSpectrum::hvSpectrum() = default;

hvSpectrum::hvSpectrum(const float* samples, unsigned num, unsigned lMin, unsigned lInc)
    : mNumEntries(num), mLMin(lMin), mLInc(lInc)
{
    assert(num != 0);
    // value() divides by mLInc, so a step of 0 must not get in. Builds with NDEBUG drop this
    // check, which leaves the duty with the caller.
    assert(lInc != 0);
    mSamples = std::make_unique<float[]>(num); // zeros
    if (samples != nullptr)
        std::memcpy(mSamples.get(), samples, sizeof(float) * num);
}

hvSpectrum::hvSpectrum(const hvSpectrum& other)
    : mNumEntries(other.mNumEntries), mLMin(other.mLMin), mLInc(other.mLInc)
{
    if (mNumEntries > 0) {
        mSamples = std::make_unique<float[]>(mNumEntries);
        std::memcpy(mSamples.get(), other.mSamples.get(), sizeof(float) * mNumEntries);
    }
}

hvSpectrum& hvSpectrum::operator=(const hvSpectrum& other)
{
    if (mSamples.get() == other.mSamples.get())
        return *this;
    // The buffer is reused when the counts match. Otherwise the allocation comes before any member
    // changes, so if it throws, this spectrum keeps its old samples and grid.
    if (mNumEntries != other.mNumEntries) {
        mSamples = other.mNumEntries > 0 ? std::make_unique<float[]>(other.mNumEntries) : nullptr;
        mNumEntries = other.mNumEntries;
    }
    mLMin = other.mLMin;
    mLInc = other.mLInc;
    if (mNumEntries > 0)
        std::memcpy(mSamples.get(), other.mSamples.get(), sizeof(float) * mNumEntries);
    return *this;
}

hvSpectrum::~hvSpectrum() = default;

unsigned hvSpectrum::lMax() const
{
    // 36 samples from 380 in steps of 10 end at 380 + 10 * 35 = 730. Without samples, mNumEntries
    // - 1 would wrap around, hence the separate case.
    return mNumEntries > 0 ? mLMin + mLInc * (mNumEntries - 1) : mLMin;
}

float hvSpectrum::entry(unsigned i) const
{
    if (mNumEntries == 0)
        return 0.0f;
    return i < mNumEntries ? mSamples[i] : mSamples[mNumEntries - 1];
}

void hvSpectrum::setEntry(unsigned i, float v)
{
    if (i < mNumEntries)
        mSamples[i] = v;
}

float hvSpectrum::value(unsigned nm) const
{
    const unsigned n = mNumEntries;
    if (n == 0)
        return 0.0f;
    const float* s = mSamples.get();
    if (nm < mLMin)
        return s[0];
    // The test above keeps this unsigned subtraction from wrapping. The next test keeps s[j + 1]
    // inside the buffer and also covers a single sample, where n - 1 is 0.
    const unsigned j = (nm - mLMin) / mLInc;
    if (j >= n - 1)
        return s[n - 1];
    const unsigned r = (nm - mLMin) - j * mLInc;
    if (r == 0)
        return s[j];
    // Halfway between two samples the cubic reduces to their mean plus sixteenths of the
    // neighbouring differences. For samples 1, 2, 4, 8, the point between 2 and 4 is 3 + 1/16 -
    // 4/16 = 2.8125.
    if (2 * r == mLInc) {
        double v = float(s[j] + s[j + 1]) / 2.0;
        if (j > 0)
            v += float(s[j] - s[j - 1]) / 16.0;
        if (j < n - 2)
            v += float(s[j + 1] - s[j + 2]) / 16.0;
        return float(v);
    }
    const double t = double(r) / mLInc;
    const double lin = s[j] * (1.0 - t) + s[j + 1] * t;
    // Inside the range, the line plus this correction equals the Lagrange cubic through the four
    // surrounding samples. Each half is added only when its outer neighbour exists, so nothing is
    // read outside the buffer.
    double corr = 0.0;
    if (j > 0)
        corr += 3.0 * (1.0 - t) * s[j] + (t - 2.0) * s[j - 1];
    if (j < n - 2)
        corr += 3.0 * t * s[j + 1] - (t + 1.0) * s[j + 2];
    return float(lin + ((1.0 - t) * t / 6.0) * corr);
}

float hvSpectrum::findMinValue() const
{
    // An empty spectrum yields 0 here, as entry() does, and the loop does not run.
    float m = entry(0);
    for (unsigned i = 1; i < mNumEntries; ++i)
        if (mSamples[i] < m)
            m = mSamples[i];
    return m;
}

float hvSpectrum::findMaxValue() const
{
    float m = entry(0);
    for (unsigned i = 1; i < mNumEntries; ++i)
        if (mSamples[i] > m)
            m = mSamples[i];
    return m;
}

void hvSpectrum::clipMinValue(float v)
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        if (mSamples[i] < v)
            mSamples[i] = v;
}

void hvSpectrum::clipMaxValue(float v)
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        if (mSamples[i] > v)
            mSamples[i] = v;
}

// Takes the plain base-10 logarithm without changing its sign: 0.01 becomes -2, and fromDensity()
// turns that back into 0.01. A sample of 0 becomes minus infinity, a negative one NaN.
void hvSpectrum::toDensity()
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        mSamples[i] = float(std::log10(double(mSamples[i])));
}

void hvSpectrum::fromDensity()
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        mSamples[i] = float(std::pow(10.0, double(mSamples[i])));
}

void hvSpectrum::resampleSelf(unsigned count, unsigned first, unsigned step)
{
    // A step of 0 would break the invariant lInc >= 1; it is taken as 1.
    if (step == 0)
        step = 1;
    // The new samples go into a separate buffer because value() still reads the old samples and
    // grid. The members may change only after the loop.
    std::unique_ptr<float[]> fresh = count > 0 ? std::make_unique<float[]>(count) : nullptr;
    for (unsigned i = 0; i < count; ++i)
        fresh[i] = value(first + i * step);
    mSamples = std::move(fresh);
    mNumEntries = count;
    mLMin = first;
    mLInc = step;
}

hvSpectrum hvSpectrum::resampledCopy(unsigned count, unsigned first, unsigned step) const
{
    hvSpectrum copy(*this);
    copy.resampleSelf(count, first, step);
    return copy;
}

hvSpectrum* hvSpectrum::newResample(unsigned count, unsigned first, unsigned step) const
{
    return new hvSpectrum(resampledCopy(count, first, step));
}

void hvSpectrum::resampleSelfAdv(unsigned count, unsigned first, unsigned step,
                                 unsigned zeroOutside, unsigned clampOutside)
{
    const unsigned n = mNumEntries;
    // An empty spectrum keeps its old grid here, whereas resampleSelf() would take on the new grid
    // and fill it with zeros.
    if (n == 0 || (first == mLMin && step == mLInc && count == n))
        return;
    if (step == 0)
        step = 1;
    const float* s = mSamples.get();
    float lo = 0.0f;
    float hi = 0.0f;
    if (zeroOutside == 0 && clampOutside == 1) {
        lo = s[0];
        hi = s[n - 1];
    }
    const unsigned last = lMax();
    const float h = float(mLInc);
    const double h3 = std::pow(double(h), 3.0);
    std::unique_ptr<float[]> fresh = count > 0 ? std::make_unique<float[]>(count) : nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned nm = first + i * step;
        if (nm < mLMin) {
            fresh[i] = lo;
            continue;
        }
        if (nm > last) {
            fresh[i] = hi;
            continue;
        }
        // As nm is at most lMax(), j reaches n - 1 only when r is 0. That case returns a stored
        // sample, so s[j + 1] below exists.
        const unsigned j = (nm - mLMin) / mLInc;
        const unsigned r = (nm - mLMin) - j * mLInc;
        if (r == 0) {
            fresh[i] = s[j];
            continue;
        }
        // With an end sample repeated, its difference is zero and drops out. Samples 1, 2, 4 give
        // 1.5 + (2 - 4)/16 = 1.375 in the first interval.
        if (2 * r == mLInc) {
            const float m = float((s[j] + s[j + 1]) / 2.0f);
            if (n == 2)
                fresh[i] = m;
            else if (j == 0)
                fresh[i] = float(m + float(s[1] - s[2]) / 16.0);
            else if (j == n - 2)
                fresh[i] = float(m + float(s[j] - s[j - 1]) / 16.0);
            else
                fresh[i] = float(m + float(s[j] - s[j - 1] + s[j + 1] - s[j + 2]) / 16.0);
            continue;
        }
        // Lagrange cubic in nanometres: x is the distance from s[j] and h the old step. A missing
        // outer neighbour is replaced by the end sample, while value() leaves its term out, so the
        // two methods can differ in the first and last intervals.
        const double y0 = j == 0 ? s[0] : s[j - 1];
        const double y1 = s[j];
        const double y2 = s[j + 1];
        const double y3 = j == n - 2 ? s[n - 1] : s[j + 2];
        const float x = float(r);
        const double hmx = h - x;
        const double h2mx = 2.0f * h - x;
        const double xph = x + h;
        double v = -y0 * x * hmx * h2mx / (6.0 * h3);
        v += y1 * xph * hmx * h2mx / (2.0 * h3);
        v += y2 * xph * x * h2mx / (2.0 * h3);
        v -= y3 * xph * x * hmx / (6.0 * h3);
        fresh[i] = float(v);
    }
    mSamples = std::move(fresh);
    mNumEntries = count;
    mLMin = first;
    mLInc = step;
}

void hvSpectrum::combine(const hvSpectrum& other, unsigned* count, unsigned* first,
                         unsigned* step) const
{
    *first = mLMin < other.mLMin ? mLMin : other.mLMin;
    *step = mLInc < other.mLInc ? mLInc : other.mLInc;
    // The division rounds down, so the grid may stop short of the later end: from 380 to 735 in
    // steps of 10 gives 36 samples, the last at 730.
    const unsigned last = lMax() > other.lMax() ? lMax() : other.lMax();
    *count = (last - *first) / *step + 1;
}

// On differing grids this spectrum permanently takes the common grid, and beyond its old range
// value() supplies its end samples. The other operand is resampled as a copy. Combining a spectrum
// with itself always takes the equal-grid path, so the operand is not resampled while in use.
template <class Op>
hvSpectrum& hvSpectrum::combineWith(const hvSpectrum& other, Op op)
{
    if (mNumEntries == other.mNumEntries && mLMin == other.mLMin && mLInc == other.mLInc) {
        for (unsigned i = 0; i < mNumEntries; ++i)
            mSamples[i] = op(mSamples[i], other.mSamples[i]);
        return *this;
    }
    unsigned count = 0, first = 0, step = 1;
    combine(other, &count, &first, &step);
    // The grid must be worked out before this call, which overwrites the start, step and count
    // that combine() reads.
    resampleSelf(count, first, step);
    const hvSpectrum right = other.resampledCopy(count, first, step);
    for (unsigned i = 0; i < mNumEntries; ++i)
        mSamples[i] = op(mSamples[i], right.mSamples[i]);
    return *this;
}

hvSpectrum& hvSpectrum::operator+=(const hvSpectrum& other)
{
    return combineWith(other, [](float a, float b) { return a + b; });
}

hvSpectrum& hvSpectrum::operator-=(const hvSpectrum& other)
{
    return combineWith(other, [](float a, float b) { return a - b; });
}

hvSpectrum& hvSpectrum::operator*=(const hvSpectrum& other)
{
    return combineWith(other, [](float a, float b) { return a * b; });
}

hvSpectrum& hvSpectrum::operator/=(const hvSpectrum& other)
{
    return combineWith(other, [](float a, float b) { return a / b; });
}

hvSpectrum& hvSpectrum::operator*=(float f)
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        mSamples[i] *= f;
    return *this;
}

hvSpectrum& hvSpectrum::operator/=(float f)
{
    for (unsigned i = 0; i < mNumEntries; ++i)
        mSamples[i] /= f;
    return *this;
}

// Sums the products without multiplying by the step, so the result depends on the sampling: two
// spectra of 36 ones give 36, whatever their spacing. On differing grids both operands are
// resampled as temporary copies and stay unchanged.
float hvSpectrum::innerProduct(const hvSpectrum& other) const
{
    float sum = 0.0f;
    if (mNumEntries == other.mNumEntries && mLMin == other.mLMin && mLInc == other.mLInc) {
        for (unsigned i = 0; i < mNumEntries; ++i)
            sum += mSamples[i] * other.mSamples[i];
        return sum;
    }
    unsigned count = 0, first = 0, step = 1;
    combine(other, &count, &first, &step);
    const std::unique_ptr<hvSpectrum> a(newResample(count, first, step));
    const std::unique_ptr<hvSpectrum> b(other.newResample(count, first, step));
    for (unsigned i = 0; i < count; ++i)
        sum += a->mSamples[i] * b->mSamples[i];
    return sum;
}

// The compound operator works on a temporary copy of the left operand and returns a reference to
// it; returning by value copies the result before the temporary is destroyed. Both operands stay
// as they were.
hvSpectrum operator+(const hvSpectrum& a, const hvSpectrum& b) { return hvSpectrum(a) += b; }
hvSpectrum operator-(const hvSpectrum& a, const hvSpectrum& b) { return hvSpectrum(a) -= b; }
hvSpectrum operator*(const hvSpectrum& a, const hvSpectrum& b) { return hvSpectrum(a) *= b; }
hvSpectrum operator/(const hvSpectrum& a, const hvSpectrum& b) { return hvSpectrum(a) /= b; }
hvSpectrum operator*(const hvSpectrum& s, float f) { return hvSpectrum(s) *= f; }
hvSpectrum operator*(float f, const hvSpectrum& s) { return hvSpectrum(s) *= f; }
hvSpectrum operator/(const hvSpectrum& s, float f) { return hvSpectrum(s) /= f; }
hvSpectrum operator/(float f, const hvSpectrum& s) { return hvSpectrum(s) /= f; }
float innerProduct(const hvSpectrum& a, const hvSpectrum& b) { return a.innerProduct(b); }
