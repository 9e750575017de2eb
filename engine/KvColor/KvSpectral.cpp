/*
 * Converts sampled spectra between emission, remission, transmission, density and XYZ, and
 * supplies the observers, lights and density responses this needs. Most conversions are a product
 * per wavelength or a matrix times a spectrum; the way from XYZ to a spectrum is an iteration on
 * one shared object behind a lock. Tables are built on first use and handed out as copies. Their
 * builders depend on each other in one direction: raw weights and daylight tables give the scaled
 * observers, and these give the named lights.
 */
#include "KvColor/KvSpectral.h"

#include "KvColor/KvSpectralTables.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvErrorCodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Second radiation constant in nm K.
constexpr double kPlanckC2 = 14387929.43;

// The two limits belong together, since -log10(1e-10) = 10; changing one alone would put a jump
// into the density scale.
constexpr double kMinRemission = 1e-10;
constexpr double kMaxDensity = 10.0;

// The caller passes its own line, because __LINE__ in here would name this function.
[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

// Sample 0 is 380 nm and sample 18 is 560 nm; the fixed indices further down rely on this grid.
inline double Wavelength(int i)
{
    return 380.0 + 10.0 * i;
}

// Returns a copy of a table built once: make() fills it on the first call, under the
// table's own lock; later calls copy the published table without locking. The table is
// never freed.
template <class T, class Make> T Cached(int* lock, T*& table, Make make)
{
    // A builder may ask for other cached tables, as D50Emission does for Observer2Deg, because
    // each table has its own lock. A builder that reached its own table again could not finish.
    return KvBuildOnce(table, *lock, [&] { return new T(make()); });
}

// Reads one column of a row-wise table: values points at the column's first entry and stride is
// the row length, so column 1 of a three-column table is read at flat positions 1, 4, 7.
KvVector TableColumn(const double* values, int stride, int n, unsigned long type)
{
    KvVector v(n, type);
    for (int i = 0; i < n; ++i)
        v.Value(i) = values[i * stride];
    return v;
}

// Raw observer from the weight table: column offset 0 (2 degrees) or 3 (10 degrees).
KvMatrix RawObserver(int offset)
{
    KvMatrix m(3, kKvSpectrumDim, 'XYZ ');
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kKvSpectrumDim; ++i)
            m.Value(row, i) = kKvRawObserverWeights[i][offset + row];
    return m;
}

// Expands the stored bands to full spectra. Each band holds weights only from its first wavelength
// on, and the rest stays 0; a band starting at 400 nm begins at index 2. The start must lie on the
// 10 nm grid, and the band must end within the spectrum.
KvMatrix DensityResponse(int status)
{
    KvMatrix m(4, kKvSpectrumDim, 'DENS');
    m.Fill(0.0);
    for (int row = 0; row < 4; ++row)
    {
        const KvSpectralBand& band = kKvStatusBands[status][row];
        int first = (band.firstNm - 380) / 10;
        for (int k = 0; k < band.count; ++k)
            m.Value(row, first + k) = band.weights[k];
    }
    return m;
}

// CIE fluorescent light n (0 = F1) reduced from 5 nm to 10 nm steps: weights 1/4, 1/2,
// 1/4 on the values at l - 5, l, l + 5 nm (2/3, 1/3 on 380 and 385 nm at the first
// wavelength), divided by 100.
KvVector ReduceFluorescent(int n)
{
    // In the 5 nm table, index 2 * i is the wavelength of sample i. The last sample also reads the
    // value 5 nm beyond the end of the 10 nm grid.
    const double* f = kKvFluorescent5nm[n];
    KvVector v(kKvSpectrumDim, 'emis');
    // No value exists below 380 nm, so the remaining weights 1/2 and 1/4 are rescaled to a sum of
    // 1.
    v.Value(0) = (2.0 / 3.0 * f[0] + 1.0 / 3.0 * f[1]) / 100.0;
    for (int i = 1; i < kKvSpectrumDim; ++i)
        v.Value(i) = (0.25 * f[2 * i - 1] + 0.5 * f[2 * i] + 0.25 * f[2 * i + 1]) / 100.0;
    return v;
}

// Every light has its own lock and slot, so building one does not hold up another. n must be 0 to
// 11, as the array index is not checked.
KvVector FluorescentEmission(int n)
{
    static int locks[12];
    static KvVector* tables[12] = {};
    return Cached(&locks[n], tables[n], [n] { return ReduceFluorescent(n); });
}

// log(exp(x) - 1) without overflow for large x.
double LogExpM1(double x)
{
    // Both branches compute the same quantity: for large x the factor exp(x) is taken out of the
    // logarithm, leaving x + log(1 - exp(-x)). The plain form overflows above about 709, while
    // expm1 keeps precision for small x.
    return x > 30.0 ? x + std::log1p(-std::exp(-x)) : std::log(std::expm1(x));
}

// One object serves all calls so that its correction matrix is reused while the observer stays the
// same. It is changed by use, so callers hold gDefaultXYZ2EmissionLock.
KvXYZ2Emission& DefaultXYZ2Emission()
{
    static KvNeverDestroyed<KvXYZ2Emission> shared;
    return *shared;
}
// Registers a call that touches the shared object, so that its function-local static can be
// constructed ahead of a fork instead of during one.
const bool kDefaultXYZ2EmissionBeforeFork = KvRegisterForkStatic([] { (void)DefaultXYZ2Emission(); });

int gDefaultXYZ2EmissionLock = 0;
const bool gDefaultXYZ2EmissionLockKnown =
    (KvRegisterForkSpinLock(&gDefaultXYZ2EmissionLock, kKvForkRankSpectral), true);

} // namespace

// --- conversions -------------------------------------------------------------

KvVector KvSpectralConversion::Emission2XYZ(const KvVector& e, const KvMatrix& observer)
{
    // Nothing is normalised here: the scale of the result comes from the observer and the light,
    // so a white comes out at Y = 100 only if the light was scaled to it.
    KvVector xyz = observer * e;
    xyz.SetType('XYZ ');
    return xyz;
}

KvVector KvSpectralConversion::Remission2XYZ(const KvVector& r, const KvVector& white,
                                             const KvMatrix& observer)
{
    return Emission2XYZ(MulElems(r, white), observer);
}

KvVector KvSpectralConversion::Remission2Emission(const KvVector& r, const KvVector& white)
{
    KvVector e = MulElems(r, white);
    e.SetType('emis');
    return e;
}

KvVector KvSpectralConversion::Transmission2Emission(const KvVector& t, const KvVector& white)
{
    // Transmission filters the light wavelength by wavelength just as remission does, so the
    // arithmetic is shared.
    return Remission2Emission(t, white);
}

KvVector KvSpectralConversion::Emission2Remission(const KvVector& e, const KvVector& white)
{
    if (e.GetDim() != white.GetDim())
        Fail(kDimMismatch, __LINE__, "emission and white of different dims");
    KvVector r(e.GetDim(), 'refl');
    for (int i = 0; i < e.GetDim(); ++i)
    {
        double w = white.Value(i);
        // Where the light has no energy the ratio is undefined; 1.0 stands in and avoids a
        // division by zero.
        r.Value(i) = w == 0 ? 1.0 : e.Value(i) / w;
    }
    return r;
}

KvVector KvSpectralConversion::Emission2Transmission(const KvVector& e, const KvVector& white)
{
    KvVector t = Emission2Remission(e, white);
    t.SetType('tran');
    return t;
}

KvVector KvSpectralConversion::Remission2Density(const KvVector& r)
{
    KvVector d(r.GetDim(), 'dens');
    for (int i = 0; i < r.GetDim(); ++i)
    {
        double x = r.Value(i);
        // A remission of 0.01 gives density 2. Zero and negative values take the maximum density
        // instead of reaching the logarithm.
        d.Value(i) = x < kMinRemission ? kMaxDensity : -std::log10(x);
    }
    return d;
}

KvVector KvSpectralConversion::Density2Remission(const KvVector& d)
{
    KvVector r(d.GetDim(), 'refl');
    for (int i = 0; i < d.GetDim(); ++i)
    {
        double x = d.Value(i);
        // Mirrors the limit in Remission2Density: a remission of 0 becomes density 10 and returns
        // as exactly 0 rather than 1e-10.
        r.Value(i) = x >= kMaxDensity ? 0.0 : std::pow(10.0, -x);
    }
    return r;
}

KvVector KvSpectralConversion::Remission2DensityCMYK(const KvVector& r)
{
    // The global mode is read once, so a change during the call cannot mix two modes in one
    // result.
    int mode = GetDensityMode();
    KvVector result(4, 'DENS');
    if (mode == kMaximumDensity)
    {
        // Maximum spectral density in the red, green, blue and visual bands.
        KvVector d = Remission2Density(r);
        result.Value(0) = d.Max(18, 27);  // 560..650 nm
        result.Value(1) = d.Max(13, 23);  // 510..610 nm
        result.Value(2) = d.Max(4, 10);   // 420..480 nm
        result.Value(3) = d.Max(4, 27);   // 420..650 nm
        return result;
    }
    KvMatrix response;
    switch (mode)
    {
    case kStatusA: response = DensityCMYK_StatusA(); break;
    case kStatusI: response = DensityCMYK_StatusI(); break;
    case kStatusT: response = DensityCMYK_StatusT(); break;
    case kStatusM: response = DensityCMYK_StatusM(); break;
    // Status E also takes any mode number without a case of its own, since SetDensityMode stores
    // numbers unchecked.
    default: response = DensityCMYK_StatusE(); break;
    }
    KvVector v = response * r;
    // The limits keep 0 and negative responses away from the logarithm and hold the densities
    // within -10..10.
    for (int i = 0; i < 4; ++i)
        result.Value(i) = -std::log10(std::clamp(v.Value(i), 1e-10, 1e10));
    return result;
}

KvVector KvSpectralConversion::ScaleEmission(const KvVector& e, const KvMatrix& observer, double y)
{
    // Row 1 of the observer gives Y. With Y = 50 and a wanted 100, the spectrum is doubled.
    double Y = (observer * e)(1);
    // A black (or broken) spectrum has no luminance to scale; it stays as it is
    // instead of turning into NaN.
    if (Y == 0 || !std::isfinite(Y))
        return e;
    return e * (y / Y);
}

KvVector KvSpectralConversion::XYZ2Emission(const KvVector& xyz, const KvMatrix& observer)
{
    // The lock covers the settings as well as the calculation, because another thread could
    // otherwise change the observer between them. The guard also releases it when SetObserver
    // throws.
    const KvForkSpinLock guard(&gDefaultXYZ2EmissionLock);
    KvXYZ2Emission& strategy = DefaultXYZ2Emission();
    // The maximum goes in before the observer, because Setup weights its bands with it.
    strategy.SetMaxEmission(D50Emission());
    strategy.SetObserver(observer);
    // The empty start vector makes the iteration begin from the maximum emission.
    return strategy.XYZ2Emission(xyz, KvVector());
}

KvVector KvSpectralConversion::Temperatur2XYZ(double kelvin, const KvMatrix& observer)
{
    return Emission2XYZ(DaylightEmission(kelvin, observer), observer);
}

// --- lights of a colour temperature --------------------------------------------

KvVector KvSpectralConversion::DaylightEmission(double kelvin, const KvMatrix& observer)
{
    // Outside the daylight table (and for NaN) the light is a black body.
    if (!(kelvin >= 4000.0 && kelvin <= 25000.0))
        return BlackBodyEmission(kelvin, observer);
    // Gives a fractional position in the temperature column, which then reads M1 and M2; the three
    // columns must therefore stay row by row in step.
    double p = DaylightT().InterpolateIndex(kelvin);
    double m1 = DaylightM1().InterpolateValue(p);
    double m2 = DaylightM2().InterpolateValue(p);
    // The CIE daylight model: a mean spectrum plus two characteristic spectra weighted by
    // temperature.
    KvVector s = DaylightS0() + DaylightS1() * m1 + DaylightS2() * m2;
    s.SetType('emis');
    return ScaleEmission(s, observer, 100.0);
}

KvVector KvSpectralConversion::BlackBodyEmission(double kelvin, const KvMatrix& observer)
{
    KvVector s(kKvSpectrumDim, 'emis');
    // Zero, negative and NaN temperatures give a black spectrum, returned before any scaling.
    if (!(kelvin > 0))
    {
        s.Fill(0.0);
        return s;
    }
    // An infinite temperature would make the exponent 0 and every sample 1 / 0.
    if (std::isinf(kelvin))
        kelvin = DBL_MAX;  // the finite limit: a spectrum proportional to l^-4
    for (int i = 0; i < kKvSpectrumDim; ++i)
    {
        double l = Wavelength(i);
        // Planck's law without its constant factor, which the later scaling would cancel. expm1
        // stays precise where the exponent is small, that is at high temperatures.
        s.Value(i) = 1.0 / (std::expm1(kPlanckC2 / l / kelvin) * std::pow(l, 5));
    }
    // Sample 18 is 560 nm, where the spectrum is set to 100. Below roughly 38 K the denominator
    // there overflows, the sample becomes 0, and the logarithmic branch takes over.
    double s560 = s.Value(18);
    if (s560 > 0 && std::isfinite(s560) && std::isfinite(s.Max()))
    {
        s *= 100.0 / s560;
    }
    else
    {
        // Very low temperatures overflow the plain formula: compute the logarithms
        // and take the spectrum relative to its largest value. The final scaling to
        // Y = 100 makes the intermediate scale irrelevant.
        double logs[kKvSpectrumDim];
        double top = -HUGE_VAL;
        for (int i = 0; i < kKvSpectrumDim; ++i)
        {
            double l = Wavelength(i);
            logs[i] = -LogExpM1(kPlanckC2 / l / kelvin) - 5.0 * std::log(l);
            top = std::max(top, logs[i]);
        }
        // The largest sample becomes exp(0) = 1, so nothing can overflow; much smaller ones may
        // sink to 0.
        for (int i = 0; i < kKvSpectrumDim; ++i)
            s.Value(i) = std::exp(logs[i] - top);
    }
    return ScaleEmission(s, observer, 100.0);
}

KvVector KvSpectralConversion::DaylightEmissionUVCut(double kelvin, const KvMatrix& observer)
{
    KvVector s = DaylightEmission(kelvin, observer);
    for (int i = 0; i < 5; ++i)
    {
        // A cubic ramp over the first five samples: factors 0, 0.008, 0.064, 0.216 and 0.512 from
        // 380 to 420 nm; from 430 nm on the light is unchanged.
        double f = i / 5.0;
        s(i) *= f * f * f;
    }
    // The ramp removes a little luminance, so Y is brought back to 100.
    return ScaleEmission(s, observer, 100.0);
}

// --- density mode --------------------------------------------------------------

int KvSpectralConversion::GetDensityMode()
{
    return static_cast<int>(gDensityMode);
}

void KvSpectralConversion::SetDensityMode(int mode)
{
    // The mode is shared by the whole process and affects every later Remission2DensityCMYK call.
    gDensityMode = mode;
}

const char* KvSpectralConversion::GetDensityModeName(int mode)
{
    // Indexed by mode number, so the order must follow the mode constants.
    static const char* const kNames[] = {"Status-A", "Status-E", "Status-I",
                                         "Status-T", "Status-M", "Maximum-Density"};
    return mode >= 0 && mode <= 5 ? kNames[mode] : "Unknown";
}

KvVector EqualSpectrum(unsigned long type, double value)
{
    KvVector v(kKvSpectrumDim, type);
    v.Fill(value);
    return v;
}

// --- XYZ to emission -----------------------------------------------------------

KvXYZ2EmissionBase::KvXYZ2EmissionBase() : fObserver(Observer2Deg()), fMaxEmission(D50Emission())
{
}

KvXYZ2EmissionBase::~KvXYZ2EmissionBase() = default;

void KvXYZ2EmissionBase::SetMaxEmission(const KvVector& emission)
{
    fMaxEmission = emission;
}

void KvXYZ2EmissionBase::SetObserver(const KvMatrix& observer)
{
    if (observer != fObserver)
        fObserver = observer;
}

KvXYZ2Emission::KvXYZ2Emission()
{
    // The base class has already set the observer and maximum emission from which the correction
    // is computed.
    Setup();
}

KvXYZ2Emission::~KvXYZ2Emission() = default;

void KvXYZ2Emission::SetObserver(const KvMatrix& observer)
{
    // Setup computes two pseudo-inverses, so an unchanged observer returns early.
    if (observer == fObserver)
        return;
    // Observer and correction change together: an observer the correction cannot be
    // computed for leaves both as they were.
    KvMatrix previous = fObserver;
    KvXYZ2EmissionBase::SetObserver(observer);
    try
    {
        Setup();
    }
    catch (...)
    {
        fObserver = previous;
        throw;
    }
}

void KvXYZ2Emission::Setup()
{
    KvMatrix basis = OberserverForCorrection();
    // Weighting the bands with the maximum emission makes corrections follow the shape of the
    // light, with little change where it has little energy.
    for (int row = 0; row < basis.Height(); ++row)
        basis.SetRowVector(row, MulElems(basis.GetRowVector(row), fMaxEmission));
    // Maps an XYZ error to a change of the spectrum. The bracketed 3 x 3 product turns the error
    // into band amounts, and the pseudo-inverse on the left spreads these over all wavelengths.
    fCorrection = basis.PseudoInv(1e-6) * (basis * fObserver.PseudoInv(1e-6));
}

KvVector KvXYZ2Emission::XYZ2Emission(const KvVector& xyz, const KvVector& start) const
{
    const KvVector& m = fMaxEmission;
    int n = m.GetDim();
    // A start of the wrong length, including an empty one, is replaced by the maximum emission.
    KvVector a = start.GetDim() == n ? start : m;

    KvVector lower(n, 0);
    lower.Fill(0.0);
    KvVector upper(n, 0);
    // Where the start exceeds the maximum, the bound is raised to it, so that a given start is not
    // cut off.
    for (int i = 0; i < n; ++i)
        upper.Value(i) = std::max(m.Value(i), a.Value(i));

    // Start with the tristimulus sum of the target; a start without any response
    // cannot be scaled and is left as it is.
    double target = xyz.Sum();
    // With a target sum of 150 and a current sum of 300, the start is halved.
    double current = (fObserver * a).Sum();
    if (current != 0 && std::isfinite(target / current))
        a *= target / current;

    double best = 1000000.0;
    int stall = 0;
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        // The error is measured on a limited copy while a itself runs on without limits. Samples
        // at a bound thus keep their accumulated correction, and the remaining error goes on
        // driving those that still have room.
        KvVector c = a;
        c.Limit(lower, upper);
        KvVector e = xyz - fObserver * c;
        double s = e.LengthSqr();
        if (s <= 0)
            break;
        // Applied before the tolerance test, so the last small error is still corrected.
        a += fCorrection * e;
        if (s < 1e-6)
            break;
        // Only three steps in a row without improvement end the loop; the counter starts again
        // with each new best. A NaN error never counts as better and so ends the same way.
        if (s < best)
        {
            best = s;
            stall = 0;
        }
        else if (stall > 1)
            break;
        else
            ++stall;
    }
    // The last step was added without limits. An XYZ that no spectrum within the bounds can reach
    // yields an approximation, not an error.
    a.Limit(lower, upper);
    a.SetType('emis');
    return a;
}

KvMatrix OberserverForCorrection()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] {
        // Three smooth bands over the spectrum: red rises over 560..590 nm, green
        // peaks at 550 nm, blue falls over 460..550 nm.
        static const double kRedRise[] = {0.08096, 0.32732, 0.64226, 0.90071};
        static const double kGreenRise[] = {0.00788, 0.05517, 0.14125, 0.2586, 0.39701,
                                            0.5444,  0.68791, 0.81504, 0.9147, 0.9782};
        static const double kGreenFall[] = {0.94442, 0.79003, 0.57116, 0.33647, 0.13813, 0.02025};
        KvMatrix m(3, kKvSpectrumDim, 'XYZ ');
        // Everything outside the assigned bands stays 0; rows 0, 1 and 2 hold red, green and blue.
        m.Fill(0.0);
        for (int i = 0; i < 4; ++i)
            m.Value(0, 18 + i) = kRedRise[i];     // 560..590 nm
        for (int i = 22; i < kKvSpectrumDim; ++i)
            m.Value(0, i) = 1.0;                  // 600..730 nm
        for (int i = 0; i < 10; ++i)
            m.Value(1, 7 + i) = kGreenRise[i];    // 450..540 nm
        m.Value(1, 17) = 1.0;                     // 550 nm
        for (int i = 0; i < 6; ++i)
            m.Value(1, 18 + i) = kGreenFall[i];   // 560..610 nm
        for (int i = 0; i < 8; ++i)
            m.Value(2, i) = 1.0;                  // 380..450 nm
        for (int i = 0; i < 10; ++i)
            m.Value(2, 8 + i) = kGreenRise[9 - i]; // 460..550 nm, the green rise mirrored
        return m;
    });
}

// --- observers -----------------------------------------------------------------

KvMatrix RawObserver2Deg()
{
    return RawObserver(0);
}

KvMatrix RawObserver10Deg()
{
    return RawObserver(3);
}

KvMatrix ScaleObserver(const KvMatrix& raw)
{
    // Uses the raw observer and not a cached scaled one: Observer2Deg is built through this
    // function, and a call back to it would never end.
    KvVector d = KvSpectralConversion::DaylightEmission(5000.0, raw);
    KvVector xyz = raw * d;
    const double target[3] = {kD50X, kD50Y, kD50Z};
    KvMatrix scaled = raw;
    scaled.Clone();
    for (int row = 0; row < 3; ++row)
    {
        // One factor per row changes the scale of a curve but not its shape: a raw X of 80 against
        // a target of 96 gives 1.2.
        double f = target[row] / xyz.Value(row);
        for (int i = 0; i < scaled.Width(); ++i)
            scaled.Value(row, i) *= f;
    }
    scaled.SetType('XYZ ');
    return scaled;
}

KvMatrix Observer2Deg()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] { return ScaleObserver(RawObserver(0)); });
}

KvMatrix Observer10Deg()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    // Scaled through its own raw weights, so that 5000 K daylight has the same XYZ under both
    // observers.
    return Cached(&lock, table, [] { return ScaleObserver(RawObserver(3)); });
}

// --- density responses -----------------------------------------------------------

KvMatrix DensityCMYK_StatusA()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    // The argument selects the row of kKvStatusBands: 0 to 4 stand for A, E, I, T and M here and
    // in the functions below.
    return Cached(&lock, table, [] { return DensityResponse(0); });
}

KvMatrix DensityCMYK_StatusE()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] { return DensityResponse(1); });
}

KvMatrix DensityCMYK_StatusI()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] { return DensityResponse(2); });
}

KvMatrix DensityCMYK_StatusT()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] { return DensityResponse(3); });
}

KvMatrix DensityCMYK_StatusM()
{
    static int lock = 0;
    static KvMatrix* table = nullptr;
    return Cached(&lock, table, [] { return DensityResponse(4); });
}

// --- named lights ----------------------------------------------------------------

KvVector D50Emission()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    // The temperature matches the one in ScaleObserver, which ties this light to the D50 white of
    // the 2-degree observer.
    return Cached(&lock, table,
                  [] { return KvSpectralConversion::DaylightEmission(5000.0, Observer2Deg()); });
}

KvVector D65Emission()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table,
                  [] { return KvSpectralConversion::DaylightEmission(6500.0, Observer2Deg()); });
}

KvVector AEmission()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    // 2850 K lies below the daylight table, so this light is computed as a black body.
    return Cached(&lock, table,
                  [] { return KvSpectralConversion::DaylightEmission(2850.0, Observer2Deg()); });
}

KvVector EqualEmission()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table, [] {
        // The level 100.0 has no influence on the result, because the scaling to Y = 100 replaces
        // it.
        return KvSpectralConversion::ScaleEmission(EqualSpectrum('emis', 100.0), Observer2Deg(),
                                                   100.0);
    });
}

KvVector ZeroEmission()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    // Callers may write into the result, as it is their own copy of the table.
    return Cached(&lock, table, [] { return EqualSpectrum('emis', 0.0); });
}

// The light numbers start at 1 and the table index at 0. Unlike the daylight lights, these spectra
// are not scaled to Y = 100.
KvVector F1Emission() { return FluorescentEmission(0); }
KvVector F2Emission() { return FluorescentEmission(1); }
KvVector F3Emission() { return FluorescentEmission(2); }
KvVector F4Emission() { return FluorescentEmission(3); }
KvVector F5Emission() { return FluorescentEmission(4); }
KvVector F6Emission() { return FluorescentEmission(5); }
KvVector F7Emission() { return FluorescentEmission(6); }
KvVector F8Emission() { return FluorescentEmission(7); }
KvVector F9Emission() { return FluorescentEmission(8); }
KvVector F10Emission() { return FluorescentEmission(9); }
KvVector F11Emission() { return FluorescentEmission(10); }
KvVector F12Emission() { return FluorescentEmission(11); }

// --- daylight tables -------------------------------------------------------------

KvVector DaylightS0()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    // The three component spectra lie side by side in one table, so the functions differ only in
    // the column they start at.
    return Cached(&lock, table,
                  [] { return TableColumn(&kKvDaylightComponents[0][0], 3, kKvSpectrumDim, 'emis'); });
}

KvVector DaylightS1()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table,
                  [] { return TableColumn(&kKvDaylightComponents[0][1], 3, kKvSpectrumDim, 'emis'); });
}

KvVector DaylightS2()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table,
                  [] { return TableColumn(&kKvDaylightComponents[0][2], 3, kKvSpectrumDim, 'emis'); });
}

KvVector DaylightT()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    // Temperature, M1 and M2 are columns of the same 61 rows. Type 0 is used because they are
    // plain numbers, not spectra.
    return Cached(&lock, table, [] { return TableColumn(&kKvDaylightCoefficients[0][0], 3, 61, 0); });
}

KvVector DaylightM1()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table, [] { return TableColumn(&kKvDaylightCoefficients[0][1], 3, 61, 0); });
}

KvVector DaylightM2()
{
    static int lock = 0;
    static KvVector* table = nullptr;
    return Cached(&lock, table, [] { return TableColumn(&kKvDaylightCoefficients[0][2], 3, 61, 0); });
}
