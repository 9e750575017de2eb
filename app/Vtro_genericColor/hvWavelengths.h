// Sampled spectrum of the program's colour library: single-precision samples at equally
// spaced whole-nanometre wavelengths, with interpolated look-up, resampling and the
// arithmetic between spectra of different sampling.
#pragma once

#include <memory>

class hvSpectrum
{
public:
    hvSpectrum();
    // Copies num samples; a null samples pointer gives num zeros. num and lInc must not be 0.
    hvSpectrum(const float* samples, unsigned num, unsigned lMin, unsigned lInc);
    hvSpectrum(const hvSpectrum& other);
    hvSpectrum& operator=(const hvSpectrum& other);
    ~hvSpectrum();

    unsigned lMin() const { return mLMin; }
    unsigned lInc() const { return mLInc; }
    unsigned numEntries() const { return mNumEntries; }
    unsigned lMax() const;

    // Sample i; an index past the end yields the last sample.
    float entry(unsigned i) const;
    // Sets sample i; an index past the end is ignored.
    void setEntry(unsigned i, float v);
    // The value at a wavelength: the end samples outside the range, a cubic in between.
    float value(unsigned nm) const;

    float findMinValue() const;
    float findMaxValue() const;
    void clipMinValue(float v);
    void clipMaxValue(float v);
    void toDensity();
    void fromDensity();

    void resampleSelf(unsigned count, unsigned first, unsigned step);
    hvSpectrum resampledCopy(unsigned count, unsigned first, unsigned step) const;
    // The same as a new object that the caller deletes.
    hvSpectrum* newResample(unsigned count, unsigned first, unsigned step) const;
    // Resamples with the four-point cubic that repeats the end samples; outside the old
    // range 0, or the end samples when zeroOutside is 0 and clampOutside is 1.
    void resampleSelfAdv(unsigned count, unsigned first, unsigned step, unsigned zeroOutside,
                         unsigned clampOutside);
    // The common grid of two spectra: the lower start, the finer step, the later end.
    void combine(const hvSpectrum& other, unsigned* count, unsigned* first, unsigned* step) const;

    hvSpectrum& operator+=(const hvSpectrum& other);
    hvSpectrum& operator-=(const hvSpectrum& other);
    hvSpectrum& operator*=(const hvSpectrum& other);
    hvSpectrum& operator/=(const hvSpectrum& other);
    hvSpectrum& operator*=(float f);
    hvSpectrum& operator/=(float f);

    float innerProduct(const hvSpectrum& other) const;

private:
    template <class Op>
    hvSpectrum& combineWith(const hvSpectrum& other, Op op);

    std::unique_ptr<float[]> mSamples;
    unsigned mNumEntries = 0;
    unsigned mLMin = 0;
    unsigned mLInc = 1;
};

hvSpectrum operator+(const hvSpectrum& a, const hvSpectrum& b);
hvSpectrum operator-(const hvSpectrum& a, const hvSpectrum& b);
hvSpectrum operator*(const hvSpectrum& a, const hvSpectrum& b);
hvSpectrum operator/(const hvSpectrum& a, const hvSpectrum& b);
hvSpectrum operator*(const hvSpectrum& s, float f);
hvSpectrum operator*(float f, const hvSpectrum& s);
// Both orders divide the spectrum's samples by the scalar.
hvSpectrum operator/(const hvSpectrum& s, float f);
hvSpectrum operator/(float f, const hvSpectrum& s);
float innerProduct(const hvSpectrum& a, const hvSpectrum& b);
