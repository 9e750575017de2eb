/*
 * Turns the patches of a CGATS file into heap-allocated colour values, either as raw vectors of
 * plain values or as a Vtro_ColorVec of colour objects. A path overload gets its file from
 * CgatsFile::read under the limit maxFileBytes and hands it to the same steps that serve an
 * already loaded CgatsFile. The raw loaders give forEachPatch a field pattern and a value count,
 * build one value per patch delivered, and yield null rather than an empty vector. The
 * Vtro_ColorVec loaders then consume that raw vector, freeing it and its elements. Callers own
 * whatever they receive, and a list passed in gains the patch number of each value in the same
 * order.
 */
#include "colorIO.h"

#include "CgatsFile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Tells whether the '[' at i opens a set and, only then, stores the position of its ']' in close.
// The search starts at i + 2, so a ']' right after the bracket counts as a member: "[]]" is a set
// holding ']', while "[]" is no set and wildcardMatch compares its '[' as an ordinary character.
bool isWildcardSet(QStringView p, qsizetype i, qsizetype* close)
{
    // A set needs a closing bracket after at least one character.
    const qsizetype c = p.indexOf(QLatin1Char(']'), i + 2);
    if (c < 0)
        return false;
    *close = c;
    return true;
}

// Looks c up among the members between the brackets, from inclusive and to exclusive. There is no
// negation: '!' and '^' are members like others. The comparison is by character code, so case
// matters and a reversed range such as "z-a" matches nothing.
bool inSet(QStringView p, qsizetype from, qsizetype to, QChar c)
{
    for (qsizetype k = from; k < to; ++k) {
        // A '-' makes a range only with a character on both sides inside the set. In "a-c" it
        // spans a to c; in "a-" or "-a" it stands for itself.
        if (k + 2 < to && p[k + 1] == QLatin1Char('-')) {
            if (c >= p[k] && c <= p[k + 2])
                return true;
            // Together with the loop's own ++k this passes all three characters of the range, so
            // its end cannot start another one: "a-c-e" means a to c, then '-' and 'e'.
            k += 2;
        } else if (p[k] == c) {
            return true;
        }
    }
    return false;
}

// Declared without a general body, so loadRaw links only for the value types specialised below.
// at() throws if the vector holds fewer values than the type needs, which ties the count n given
// to loadRaw to the type: 4 for CMYK, 1 for gray, 3 for the others.
template <class Value>
Value* makeValue(const std::vector<double>& v);
template <> colorLab* makeValue(const std::vector<double>& v) { return new colorLab(v.at(0), v.at(1), v.at(2)); }
template <> colorXYZ* makeValue(const std::vector<double>& v) { return new colorXYZ(v.at(0), v.at(1), v.at(2)); }
template <> colorCMYK* makeValue(const std::vector<double>& v) { return new colorCMYK(v.at(0), v.at(1), v.at(2), v.at(3)); }
template <> colorRGB* makeValue(const std::vector<double>& v) { return new colorRGB(v.at(0), v.at(1), v.at(2)); }
template <> colorcmy* makeValue(const std::vector<double>& v) { return new colorcmy(v.at(0), v.at(1), v.at(2)); }
template <> colorGray* makeValue(const std::vector<double>& v) { return new colorGray(v.at(0)); }

// Common body of the raw loaders except those for spectra and plain doubles. Numbers are appended
// to list, which is not cleared first, so entry k belongs to value k only if the list came in
// empty.
template <class Value>
std::vector<Value*>* loadRaw(const CgatsFile& file, const QString& pattern, unsigned n, unsigned first, unsigned last,
                             QVector<int>* list)
{
    // Straight from the values of each patch: no intermediate vector per patch.
    auto* out = new std::vector<Value*>;
    // Sized once here; the assign in the callback then refills the same storage for each patch.
    std::vector<double> v(n);
    file.forEachPatch(pattern, n, first, last, [&](int patch, const double* values) {
        v.assign(values, values + n);
        out->push_back(makeValue<Value>(v));
        if (list)
            list->append(patch);
        return true;
    });
    if (out->empty()) {
        delete out;
        return nullptr;
    }
    return out;
}

// Takes ownership of raw and empties it into colour objects made by the given setter; null or
// empty input gives null, so a loader's result can be passed in unchecked. The setter's status is
// not collected, as its second argument is null.
template <class Value, class Colour>
Vtro_ColorVec* wrap(std::vector<Value*>* raw, void (Colour::*setter)(const Value&, VtroGenColNS::getSetColorRetCode*))
{
    if (!raw || raw->empty()) {
        delete raw;
        return nullptr;
    }
    auto* vec = new Vtro_ColorVec;
    for (Value* v : *raw) {
        auto* colour = new Colour;
        (colour->*setter)(*v, nullptr);
        vec->addColor(colour, nullptr);
        // The raw value goes only after the setter has read it.
        delete v;
    }
    delete raw;
    return vec;
}

} // namespace

// Matches the whole of t, not a part of it, and minds case. On a mismatch it returns to the latest
// star and lets that star take one character more. With "A*C" and "ABCBC" the star first takes
// "B", the pattern then ends too early at the first C, and after two more retries the star holds
// "BCB" and the last C fits.
bool colorIO::wildcardMatch(QStringView p, QStringView t)
{
    // Greedy match with one back-track point per star: linear in practice, never recursive.
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            const QChar pc = p[pi];
            if (pc == QLatin1Char('*')) {
                // The star starts out taking nothing: starT marks the text position where the rest
                // of the pattern is tried first. A later star overwrites the earlier one, which
                // never needs another try.
                starP = pi++;
                starT = ti;
                continue;
            }
            if (pc == QLatin1Char('?')) {
                ++pi;
                ++ti;
                continue;
            }
            qsizetype close = 0;
            if (pc == QLatin1Char('[') && isWildcardSet(p, pi, &close)) {
                if (inSet(p, pi + 1, close, t[ti])) {
                    pi = close + 1;
                    ++ti;
                    continue;
                }
            } else if (pc == t[ti]) {
                ++pi;
                ++ti;
                continue;
            }
        }
        // Reached on a mismatch and also when the pattern is used up while text remains. Without a
        // star before this point nothing can be shifted.
        if (starP < 0)
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    // The text is used up, so only stars, which may take nothing, can still be left over. An empty
    // text thus matches "" and "**" but not "?".
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

unsigned colorIO::countISOPatches(const QString& path)
{
    return CgatsFile::read(path, maxFileBytes)->patchCount();
}

// Passes on the layout and its success flag as spectralLayout gives them. No Bands argument is
// named here, unlike in spectraOf.
bool colorIO::getSpectrumParametersFromISO(const QString& path, unsigned& first, unsigned& last, unsigned& step,
                                           QString& pattern)
{
    return CgatsFile::read(path, maxFileBytes)->spectralLayout(first, last, step, pattern);
}

// Gives the n numbers of each patch as forEachPatch delivers them, with none of the scaling done
// for XYZ and spectra. The caller must delete the inner vectors as well as the outer one.
std::vector<std::vector<double>*>* colorIO::loadRawDataVecFromISO(const CgatsFile& file, const QString& pattern,
                                                                  unsigned n, unsigned first, unsigned last,
                                                                  QVector<int>* list)
{
    auto* out = new std::vector<std::vector<double>*>;
    file.forEachPatch(pattern, n, first, last, [&](int patch, const double* values) {
        out->push_back(new std::vector<double>(values, values + n));
        if (list)
            list->append(patch);
        return true;
    });
    if (out->empty()) {
        delete out;
        return nullptr;
    }
    return out;
}

std::vector<std::vector<double>*>* colorIO::loadRawDataVecFromISO(const QString& path, const QString& pattern,
                                                                  unsigned n, unsigned first, unsigned last,
                                                                  QVector<int>* list)
{
    return loadRawDataVecFromISO(*CgatsFile::read(path, maxFileBytes), pattern, n, first, last, list);
}

std::vector<colorLab*>* colorIO::loadRawLabVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorLab>(file, QStringLiteral("LAB_?"), 3, f, l, list); }
// Each path overload calls CgatsFile::read anew; a caller after several kinds of values from one
// file can hold the CgatsFile and use the other overloads.
std::vector<colorLab*>* colorIO::loadRawLabVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawLabVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }
std::vector<colorXYZ*>* colorIO::loadRawXYZVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list)
{
    std::vector<colorXYZ*>* values = loadRaw<colorXYZ>(file, QStringLiteral("XYZ_?"), 3, f, l, list);
    // A file on the scale 0 to 1 is read on the scale 0 to 100, as its maker means it.
    const double scale = values ? file.xyzScale() : 1.0;
    // Scales in place, so loadXYZVecFromISO, which wraps this result, gets the same numbers. With
    // a scale of 100 a stored 0.5 becomes 50.
    if (scale != 1.0)
        for (colorXYZ* c : *values)
        {
            c->X *= scale;
            c->Y *= scale;
            c->Z *= scale;
        }
    return values;
}
std::vector<colorXYZ*>* colorIO::loadRawXYZVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawXYZVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }
// The field pattern comes from the file itself here and for gray, whereas the other kinds use a
// fixed one.
std::vector<colorCMYK*>* colorIO::loadRawCMYKVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorCMYK>(file, file.cmykField(), 4, f, l, list); }
std::vector<colorCMYK*>* colorIO::loadRawCMYKVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawCMYKVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }
std::vector<colorRGB*>* colorIO::loadRawRGBVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorRGB>(file, QStringLiteral("RGB_?"), 3, f, l, list); }
std::vector<colorRGB*>* colorIO::loadRawRGBVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawRGBVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }
std::vector<colorcmy*>* colorIO::loadRawcmyVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorcmy>(file, QStringLiteral("CMY_?"), 3, f, l, list); }
std::vector<colorcmy*>* colorIO::loadRawcmyVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawcmyVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }
std::vector<colorGray*>* colorIO::loadRawGrayVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorGray>(file, file.grayField(), 1, f, l, list); }
std::vector<colorGray*>* colorIO::loadRawGrayVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRawGrayVecFromISO(*CgatsFile::read(path, maxFileBytes), f, l, list); }

namespace {
// Builds one spectrum per patch for the chosen bands; null means either no such spectral layout or
// no patch delivered.
std::vector<colorSpectrum*>* spectraOf(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list,
                                      double scale, CgatsFile::Bands bands)
{
    unsigned wl0 = 0, wl1 = 0, step = 0;
    QString pattern;
    if (!file.spectralLayout(wl0, wl1, step, pattern, bands))
        return nullptr;
    // Both end wavelengths count: 380 to 730 in steps of 10 gives 350 / 10 + 1 = 36 samples. The
    // division relies on spectralLayout reporting a nonzero step whenever it succeeds.
    const unsigned n = (wl1 - wl0) / step + 1;
    auto* out = new std::vector<colorSpectrum*>;
    std::vector<float> samples(n);
    const bool reflectance = bands == CgatsFile::Bands::Reflectance;
    file.forEachPatch(pattern, n, first, last, [&](int patch, const double* values) {
        for (unsigned k = 0; k < n; ++k) {
            // Scaling comes before the noise test, so spectralNoise is measured on the scaled
            // value. Anything further below 0 keeps its sign and stays visible to the caller, and
            // light spectra are never clamped.
            const double v = values[k] * scale;
            // An instrument's noise a little below 0 is no reflectance below nothing.
            samples[k] = reflectance && v < 0.0 && v >= -CgatsFile::spectralNoise ? 0.0f : float(v);
        }
        out->push_back(new colorSpectrum(samples.data(), n, wl0, step));
        if (list)
            list->append(patch);
        return true;
    });
    if (out->empty()) {
        delete out;
        return nullptr;
    }
    return out;
}
} // namespace

std::vector<colorSpectrum*>* colorIO::loadRawSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last,
                                                               QVector<int>* list)
{
    // Reflectances from 0 to 1, whatever the file's own scale (SPECTRAL_NORM, percent); none
    // of a file whose scale cannot be told, as the profiling dialog refuses it.
    if (file.spectralScaleUnknown()) return nullptr;
    return spectraOf(file, first, last, list, file.spectralScale(), CgatsFile::Bands::Reflectance);
}

// Light keeps the numbers of the file, with a factor of 1, and so is not turned away when the
// reflectance scale is unknown.
std::vector<colorSpectrum*>* colorIO::loadRawLightSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last,
                                                                    QVector<int>* list)
{
    return spectraOf(file, first, last, list, 1.0, CgatsFile::Bands::Light);
}

std::vector<colorSpectrum*>* colorIO::loadRawSpectrumVecFromISO(const QString& path, unsigned first, unsigned last,
                                                               QVector<int>* list)
{
    return loadRawSpectrumVecFromISO(*CgatsFile::read(path, maxFileBytes), first, last, list);
}

// The loaders from here on differ only in the raw loader and the setter; wrap deduces the value
// and colour types from these two.
Vtro_ColorVec* colorIO::loadLabVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawLabVecFromISO(file, f, l, list), &Vtro_LabColor::setLab); }
Vtro_ColorVec* colorIO::loadXYZVecFromISO(const CgatsFile& file, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawXYZVecFromISO(file, f, l, list), &Vtro_XYZColor::setXYZ); }
Vtro_ColorVec* colorIO::loadLabVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawLabVecFromISO(path, f, l, list), &Vtro_LabColor::setLab); }
Vtro_ColorVec* colorIO::loadXYZVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawXYZVecFromISO(path, f, l, list), &Vtro_XYZColor::setXYZ); }
Vtro_ColorVec* colorIO::loadCMYKVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawCMYKVecFromISO(path, f, l, list), &Vtro_CMYKColor::setCMYK); }
Vtro_ColorVec* colorIO::loadRGBVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawRGBVecFromISO(path, f, l, list), &Vtro_RGBColor::setRGB); }
Vtro_ColorVec* colorIO::loadcmyVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawcmyVecFromISO(path, f, l, list), &Vtro_cmyColor::setcmy); }
Vtro_ColorVec* colorIO::loadGrayVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawGrayVecFromISO(path, f, l, list), &Vtro_GrayColor::setGray); }

Vtro_ColorVec* colorIO::loadSpectrumVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list)
{
    return loadSpectrumVecFromISO(*CgatsFile::read(path, maxFileBytes), first, last, list);
}

// Does the work of wrap by hand, because a spectrum colour needs its wavelength range as well as
// its values.
Vtro_ColorVec* colorIO::loadSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list)
{
    std::vector<colorSpectrum*>* raw = loadRawSpectrumVecFromISO(file, first, last, list);
    if (!raw || raw->empty()) {
        delete raw;
        return nullptr;
    }
    auto* vec = new Vtro_ColorVec;
    for (colorSpectrum* s : *raw) {
        auto* colour = new Vtro_SpectrumColor;
        const unsigned n = s->numEntries();
        // The range is set before the samples. Its end is rebuilt from the count: 36 samples from
        // 380 in steps of 10 end at 380 + 35 * 10 = 730.
        colour->setSpectralBase(s->lMin(), s->lMin() + (n - 1) * s->lInc(), s->lInc());
        colour->setSpectrum(*s, nullptr);
        vec->addColor(colour, nullptr);
        delete s;
    }
    delete raw;
    return vec;
}
