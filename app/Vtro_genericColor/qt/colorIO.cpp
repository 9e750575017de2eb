#include "colorIO.h"

#include "RegularFile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The file (a regular file of at most colorIO::maxFileBytes) as Latin-1 text up to its first NUL byte, split at every CR and LF with empty
// lines dropped. False when the file cannot be read or holds no line.
bool readLines(const QString& path, QStringList& lines)
{
    QByteArray data;
    if (readRegularFile(path, colorIO::maxFileBytes, data) != RegularFileResult::Ok)
        return false;
    qsizetype end = data.indexOf('\0');
    if (end < 0)
        end = data.size();
    if (end == 0)
        return false;
    // Each line becomes Latin-1 text on its own: no copy of the whole text besides the lines.
    lines.clear();
    const char* d = data.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= end; ++i) {
        if (i == end || d[i] == '\r' || d[i] == '\n') {
            if (i > start)
                lines.append(QString::fromLatin1(d + start, i - start));
            start = i + 1;
        }
    }
    return !lines.isEmpty();
}

// Blanks and tabs separate tokens; quotation marks mean nothing. At most `limit` tokens
// are made: a data line needs only those up to its last value.
// The tokens are views into the line, which must outlive them.
QList<QStringView> tokens(const QString& line, qsizetype limit = -1)
{
    QList<QStringView> out;
    const QChar* d = line.constData();
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (i < size && (limit < 0 || out.size() < limit)) {
        while (i < size && (d[i] == QLatin1Char(' ') || d[i] == QLatin1Char('\t')))
            ++i;
        const qsizetype start = i;
        while (i < size && d[i] != QLatin1Char(' ') && d[i] != QLatin1Char('\t'))
            ++i;
        if (i > start)
            out.append(QStringView(d + start, i - start));
    }
    return out;
}

// Index of the first line from `from` that wholly matches pattern, or -1.
qsizetype findLine(const QStringList& lines, const QString& pattern, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i)
        if (colorIO::wildcardMatch(pattern, lines[i]))
            return i;
    return -1;
}

// A decimal integer of the whole text (no sign), or false.
bool readUnsigned(QStringView text, unsigned& value)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    value = text.toUInt(&ok, 10);
    return ok;
}

bool isWildcardSet(QStringView p, qsizetype i, qsizetype* close)
{
    // A set needs a closing bracket after at least one character.
    const qsizetype c = p.indexOf(QLatin1Char(']'), i + 2);
    if (c < 0)
        return false;
    *close = c;
    return true;
}

bool inSet(QStringView p, qsizetype from, qsizetype to, QChar c)
{
    for (qsizetype k = from; k < to; ++k) {
        if (k + 2 < to && p[k + 1] == QLatin1Char('-')) {
            if (c >= p[k] && c <= p[k + 2])
                return true;
            k += 2;
        } else if (p[k] == c) {
            return true;
        }
    }
    return false;
}

template <class Value>
Value* makeValue(const std::vector<double>& v);
template <> colorLab* makeValue(const std::vector<double>& v) { return new colorLab(v.at(0), v.at(1), v.at(2)); }
template <> colorXYZ* makeValue(const std::vector<double>& v) { return new colorXYZ(v.at(0), v.at(1), v.at(2)); }
template <> colorCMYK* makeValue(const std::vector<double>& v) { return new colorCMYK(v.at(0), v.at(1), v.at(2), v.at(3)); }
template <> colorRGB* makeValue(const std::vector<double>& v) { return new colorRGB(v.at(0), v.at(1), v.at(2)); }
template <> colorcmy* makeValue(const std::vector<double>& v) { return new colorcmy(v.at(0), v.at(1), v.at(2)); }
template <> colorGray* makeValue(const std::vector<double>& v) { return new colorGray(v.at(0)); }

void freeData(std::vector<std::vector<double>*>* data)
{
    if (!data)
        return;
    for (auto* p : *data)
        delete p;
    delete data;
}

template <class Value>
std::vector<Value*>* loadRaw(const QString& path, const char* pattern, unsigned n, unsigned first, unsigned last,
                             QVector<int>* list)
{
    std::vector<std::vector<double>*>* data =
        colorIO::loadRawDataVecFromISO(path, QString::fromLatin1(pattern), n, first, last, list);
    if (!data || data->empty()) {
        freeData(data);
        return nullptr;
    }
    auto* out = new std::vector<Value*>;
    out->reserve(data->size());
    for (const auto* values : *data)
        out->push_back(makeValue<Value>(*values));
    freeData(data);
    return out;
}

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
        delete v;
    }
    delete raw;
    return vec;
}

} // namespace

bool colorIO::wildcardMatch(QStringView p, QStringView t)
{
    // Greedy match with one back-track point per star: linear in practice, never recursive.
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            const QChar pc = p[pi];
            if (pc == QLatin1Char('*')) {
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
        if (starP < 0)
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

unsigned colorIO::countISOPatches(const QString& path)
{
    QStringList lines;
    if (!readLines(path, lines))
        return 0;
    const qsizetype at = findLine(lines, QStringLiteral("NUMBER_OF_SETS*"));
    if (at < 0)
        return 0;
    const QList<QStringView> tok = tokens(lines[at]);
    unsigned n = 0;
    if (tok.size() != 2 || !readUnsigned(tok[1], n))
        return 0;
    return n;
}

bool colorIO::getSpectrumParametersFromISO(const QString& path, unsigned& first, unsigned& last, unsigned& step,
                                           QString& pattern)
{
    QStringList lines;
    if (!readLines(path, lines))
        return false;
    const qsizetype at = findLine(lines, QStringLiteral("BEGIN_DATA_FORMAT*"));
    if (at < 0 || at + 1 >= lines.size())
        return false;
    const QList<QStringView> names = tokens(lines[at + 1]);
    if (names.size() < 10)
        return false;
    QString prefix;
    int count = 0;
    for (QStringView name : names) {
        const qsizetype len = name.size();
        const bool candidate = len > 3 && name[len - 1].isDigit() && name[len - 2].isDigit()
                               && name[len - 3].isDigit() && name[len - 1].unicode() < 128
                               && name[len - 2].unicode() < 128 && name[len - 3].unicode() < 128;
        if (!candidate)
            continue;
        if (count == 0) {
            prefix = name.left(len - 3).toString();
            count = 1;
        } else if (name.startsWith(prefix)) {
            ++count;
        }
    }
    if (count <= 10)
        return false;
    // The prefix is text of the file: its wildcard characters stand for themselves (as
    // one-character sets), so matching stays linear in the length of the names.
    pattern.clear();
    for (QChar c : prefix) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    pattern += QStringLiteral("???");
    qsizetype firstIdx = -1, lastIdx = -1;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (wildcardMatch(pattern, names[i])) {
            if (firstIdx < 0)
                firstIdx = i;
            lastIdx = i;
        }
    if (firstIdx < 0 || !readUnsigned(names[firstIdx].mid(prefix.size()), first)
        || !readUnsigned(names[lastIdx].mid(prefix.size()), last))
        return false;
    if (last <= first)
        return false;
    step = unsigned((last - first) / unsigned(lastIdx - firstIdx));
    return step >= 1 && step <= 100;
}

std::vector<std::vector<double>*>* colorIO::loadRawDataVecFromISO(const QString& path, const QString& pattern,
                                                                  unsigned n, unsigned first, unsigned last,
                                                                  QVector<int>* list)
{
    if (!(first == 0 && last == 0) && !(first >= 1 && first <= last))
        return nullptr;
    const unsigned count = countISOPatches(path);
    if (count == 0)
        return nullptr;
    if (first == 0) {
        first = 1;
        last = count;
    } else if (last > count) {
        return nullptr;
    }
    QStringList lines;
    if (!readLines(path, lines))
        return nullptr;
    const qsizetype format = findLine(lines, QStringLiteral("*BEGIN_DATA_FORMAT*"));
    if (format < 0 || format + 1 >= lines.size())
        return nullptr;
    const QList<QStringView> names = tokens(lines[format + 1]);
    qsizetype field = -1;
    for (qsizetype i = 0; i < names.size() && field < 0; ++i)
        if (wildcardMatch(pattern, names[i]))
            field = i;
    if (field < 0)
        return nullptr;
    const qsizetype begin = findLine(lines, QStringLiteral("*BEGIN_DATA*"), format + 1);
    if (begin < 0)
        return nullptr;

    auto* out = new std::vector<std::vector<double>*>;
    // Patches past the last line are unreadable: the loop ends with the text, however large
    // the count in the file.
    const qsizetype available = lines.size() - 1 - begin;
    const qsizetype end = std::min<qsizetype>(last, available);
    for (qsizetype p = first; p <= end; ++p) {
        QString line = lines[begin + p];
        line.replace(QLatin1Char(','), QLatin1Char('.'));
        const QList<QStringView> tok = tokens(line, std::max<qsizetype>(2, field + qsizetype(n)));
        if (tok.size() < 2 || field + qsizetype(n) > tok.size())
            continue;
        auto* values = new std::vector<double>;
        values->reserve(n);
        for (unsigned k = 0; k < n; ++k) {
            bool ok = false;
            const double v = tok[field + k].toDouble(&ok);
            // Infinite and undefined numbers (1e999, nan) are no measurement.
            if (!ok || !std::isfinite(v))
                break;
            values->push_back(v);
        }
        if (values->size() != n) {
            delete values;
            continue;
        }
        out->push_back(values);
        if (list)
            list->append(int(p));
    }
    if (out->empty()) {
        delete out;
        return nullptr;
    }
    return out;
}

std::vector<colorLab*>* colorIO::loadRawLabVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorLab>(path, "LAB_?", 3, f, l, list); }
std::vector<colorXYZ*>* colorIO::loadRawXYZVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorXYZ>(path, "XYZ_?", 3, f, l, list); }
std::vector<colorCMYK*>* colorIO::loadRawCMYKVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorCMYK>(path, "CMYK_?", 4, f, l, list); }
std::vector<colorRGB*>* colorIO::loadRawRGBVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorRGB>(path, "RGB_?", 3, f, l, list); }
std::vector<colorcmy*>* colorIO::loadRawcmyVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorcmy>(path, "CMY_?", 3, f, l, list); }
std::vector<colorGray*>* colorIO::loadRawGrayVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return loadRaw<colorGray>(path, "GRAY", 1, f, l, list); }

std::vector<colorSpectrum*>* colorIO::loadRawSpectrumVecFromISO(const QString& path, unsigned first, unsigned last,
                                                               QVector<int>* list)
{
    unsigned wl0 = 0, wl1 = 0, step = 0;
    QString pattern;
    if (!getSpectrumParametersFromISO(path, wl0, wl1, step, pattern))
        return nullptr;
    const unsigned n = (wl1 - wl0) / step + 1;
    std::vector<std::vector<double>*>* data = loadRawDataVecFromISO(path, pattern, n, first, last, list);
    if (!data || data->empty()) {
        freeData(data);
        return nullptr;
    }
    auto* out = new std::vector<colorSpectrum*>;
    std::vector<float> samples(n);
    for (const auto* values : *data) {
        for (unsigned k = 0; k < n; ++k)
            samples[k] = float(values->at(k));
        out->push_back(new colorSpectrum(samples.data(), n, wl0, step));
    }
    freeData(data);
    return out;
}

Vtro_ColorVec* colorIO::loadLabVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawLabVecFromISO(path, f, l, list), &Vtro_LabColor::setLab); }
Vtro_ColorVec* colorIO::loadXYZVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawXYZVecFromISO(path, f, l, list), &Vtro_XYZColor::setXYZ); }
Vtro_ColorVec* colorIO::loadCMYKVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawCMYKVecFromISO(path, f, l, list), &Vtro_CMYKColor::setCMYK); }
Vtro_ColorVec* colorIO::loadRGBVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawRGBVecFromISO(path, f, l, list), &Vtro_RGBColor::setRGB); }
Vtro_ColorVec* colorIO::loadcmyVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawcmyVecFromISO(path, f, l, list), &Vtro_cmyColor::setcmy); }
Vtro_ColorVec* colorIO::loadGrayVecFromISO(const QString& path, unsigned f, unsigned l, QVector<int>* list) { return wrap(loadRawGrayVecFromISO(path, f, l, list), &Vtro_GrayColor::setGray); }

Vtro_ColorVec* colorIO::loadSpectrumVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list)
{
    std::vector<colorSpectrum*>* raw = loadRawSpectrumVecFromISO(path, first, last, list);
    if (!raw || raw->empty()) {
        delete raw;
        return nullptr;
    }
    auto* vec = new Vtro_ColorVec;
    for (colorSpectrum* s : *raw) {
        auto* colour = new Vtro_SpectrumColor;
        const unsigned n = s->numEntries();
        colour->setSpectralBase(s->lMin(), s->lMin() + (n - 1) * s->lInc(), s->lInc());
        colour->setSpectrum(*s, nullptr);
        vec->addColor(colour, nullptr);
        delete s;
    }
    delete raw;
    return vec;
}
