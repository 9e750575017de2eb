// The profiling dialog's measurement data sets: the accepted files become one vector of
// device values and one of measurements, handed to the engine through per-patch callbacks.
#include "Orvik3Profiling.h"

#include "CgatsFile.h"
#include "EngineErrorKeeper.h"
#include "KvProfilerBinding.h"
#include "Vtro_ColorMath.h"
#include "Vtro_GenericColor.h"
#include "colorIO.h"
#include "hvNeverDestroyed.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace {

using ColourList = std::vector<colorParent*>;

void deleteList(ColourList* list)
{
    if (!list)
        return;
    for (colorParent* c : *list)
        delete c;
    delete list;
}

// The raw device values of a whole file, by device kind (0 CMYK, 1 RGB, 2 cmy, 3 gray).
template <class Value>
ColourList* asList(std::vector<Value*>* values)
{
    if (!values)
        return nullptr;
    auto* out = new ColourList(values->begin(), values->end());
    delete values;
    return out;
}

// The engine takes RGB values from 0 to 255 and every other device value from 0 to 100.
// A file that says its device values are percentages has its RGB values scaled, here and
// only here: every road reads the device values through readDevice, on the engine's scale.
// (Multiplied before divided, 100 % is 255 exactly, as a file on the scale of 255 writes it.)
double percentToRGB(double v)
{
    return v * 255.0 / 100.0;
}

ColourList* readDevice(const CgatsFile& file, int kind, QVector<int>* numbers)
{
    switch (kind)
    {
    case 0: return asList(colorIO::loadRawCMYKVecFromISO(file, 0, 0, numbers));
    case 1:
    {
        ColourList* list = asList(colorIO::loadRawRGBVecFromISO(file, 0, 0, numbers));
        if (list && file.percentDeviceValues())
            for (colorParent* c : *list)
            {
                auto* rgb = static_cast<colorRGB*>(c);
                rgb->R = percentToRGB(rgb->R);
                rgb->G = percentToRGB(rgb->G);
                rgb->B = percentToRGB(rgb->B);
            }
        return list;
    }
    case 2: return asList(colorIO::loadRawcmyVecFromISO(file, 0, 0, numbers));
    case 3: return asList(colorIO::loadRawGrayVecFromISO(file, 0, 0, numbers));
    default: return nullptr;
    }
}

// Every spectrum reaches the engine on one grid: 36 samples from 380 nm in 10 nm steps. A
// spectrum that starts late or stops short keeps its end values beyond them, as the engine
// weighs the whole grid: zeros there would be a colour the file never gave (a paper measured
// to 640 nm would lose its red).
colorSpectrum* engineSpectrum(const colorSpectrum& spectrum)
{
    auto* s = new colorSpectrum(spectrum);
    s->resampleSelfAdv(36, 380, 10, 0, 1);
    return s;
}

// Lab or XYZ values as Lab under D50 for the observer, through one colour of the kind
// set up once (its white point depends only on observer and illuminant).
template <class Value, class Colour>
ColourList* asLab(std::vector<Value*>* values, void (Colour::*setter)(const Value&, VtroGenColNS::getSetColorRetCode*),
                  int observer)
{
    if (!values)
        return nullptr;
    Colour converter;
    converter.setObserver(observer != 0 ? VtroGenColNS::Observer10Deg : VtroGenColNS::Observer2Deg);
    converter.setIlluminant(VtroGenColNS::IllumD50);
    auto* out = new ColourList;
    out->reserve(values->size());
    for (Value* v : *values)
    {
        (converter.*setter)(*v, nullptr);
        // Measured XYZ keep an L* above 100 (a brightened paper), as the engine reads them
        // from any other file: a limit to 100 would flatten the paper's shade.
        if constexpr (std::is_same_v<Value, colorXYZ>)
            out->push_back(new colorLab(Vtro_ColorMath::XYZ2LabUnclipped(*v, *converter.getWhitePoint())));
        else
            out->push_back(new colorLab(converter.getLab(nullptr)));
        delete v;
    }
    delete values;
    return out;
}

// The measurements of a whole file as the engine takes them: Lab under D50 (from Lab,
// XYZ, or spectra when toLab is set), or spectra on the engine's grid; null when none can
// be read. The observer is the one the profile is made for (observerMade): Lab weighed
// with another would be a colour the profile's label does not describe.
ColourList* readMeasurements(const CgatsFile& file, int kind, int observer, bool toLab, QVector<int>* numbers)
{
    switch (kind)
    {
    case 0: return asLab(colorIO::loadRawLabVecFromISO(file, 0, 0, numbers), &Vtro_LabColor::setLab, observer);
    case 1: return asLab(colorIO::loadRawXYZVecFromISO(file, 0, 0, numbers), &Vtro_XYZColor::setXYZ, observer);
    case 2:
    {
        std::vector<colorSpectrum*>* spectra = colorIO::loadRawSpectrumVecFromISO(file, 0, 0, numbers);
        if (!spectra)
            return nullptr;
        if (toLab)
        {
            const colorSpectrum& first = *spectra->front();
            Vtro_ReflectanceReader reader(first.lMin(), first.numEntries(), first.lInc(),
                                          observer != 0 ? VtroGenColNS::Observer10Deg
                                                        : VtroGenColNS::Observer2Deg,
                                          VtroGenColNS::IllumD50);
            auto* out = new ColourList;
            out->reserve(spectra->size());
            for (colorSpectrum* s : *spectra)
            {
                out->push_back(new colorLab(reader.lab(*s)));
                delete s;
            }
            delete spectra;
            return out;
        }
        auto* out = new ColourList;
        out->reserve(spectra->size());
        for (colorSpectrum* s : *spectra)
        {
            out->push_back(engineSpectrum(*s));
            delete s;
        }
        delete spectra;
        return out;
    }
    default: return nullptr;
    }
}

// Why the device values and the measurements of a combined file do not pair: the first
// patch read in one list and missing from the other, with the field of the kind that has
// no readable value there. Empty when the lists do not differ that way.
QString unreadablePatch(const CgatsFile& data, const QString& file, const QVector<int>& deviceNumbers,
                        const QVector<int>& measurementNumbers)
{
    const QSet<int> devices(deviceNumbers.begin(), deviceNumbers.end());
    const QSet<int> measurements(measurementNumbers.begin(), measurementNumbers.end());
    int patch = 0;
    bool measurementMissing = false;
    for (int p : deviceNumbers)
        if (!measurements.contains(p))
        {
            patch = p;
            measurementMissing = true;
            break;
        }
    for (int p : measurementNumbers)
        if (!devices.contains(p) && (patch == 0 || p < patch))
        {
            patch = p;
            measurementMissing = false;
            break;
        }
    if (patch <= 0)
        return QString();
    static const hvNeverDestroyed<QStringList> measurementFieldsStore(QStringList{QStringLiteral("LAB_*"), QStringLiteral("LCH_*"), QStringLiteral("XYZ_*"),
                                                  QStringLiteral("SPECTRAL_*"), QStringLiteral("*NM*")});
    const QStringList& measurementFields = *measurementFieldsStore;
    static const hvNeverDestroyed<QStringList> deviceFieldsStore(QStringList{QStringLiteral("CMYK_*"), QStringLiteral("RGB_*"),
                                             QStringLiteral("CMY_*"), QStringLiteral("GRAY*")});
    const QStringList& deviceFields = *deviceFieldsStore;
    QString field;
    for (const QString& name : data.fieldNames())
    {
        bool ofKind = false;
        for (const QString& pattern : measurementMissing ? measurementFields : deviceFields)
            ofKind = ofKind
                     || QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive).match(name).hasMatch();
        if (!ofKind)
            continue;
        bool readable = false;
        data.forEachPatch(name, 1, unsigned(patch), unsigned(patch),
                          [&](int, const double*)
                          {
                              readable = true;
                              return false;
                          });
        if (!readable)
        {
            field = name;
            break;
        }
    }
    const QString fileName = QFileInfo(file).fileName();
    const QString kind = measurementMissing ? Orvik3Profiling::tr("measurement") : Orvik3Profiling::tr("device value");
    if (field.isEmpty())
        return Orvik3Profiling::tr("Patch %1 of %2 has no readable %3: every patch needs its device values "
                                   "and its measurement.")
            .arg(patch)
            .arg(fileName, kind);
    return Orvik3Profiling::tr("Patch %1 of %2 has no readable %3 (field %4): every patch needs its device "
                               "values and its measurement.")
        .arg(patch)
        .arg(fileName, kind, field);
}

void initDevice(KvVectorDataSet* set, int kind, ColourList* values)
{
    switch (kind)
    {
    case 0: KvInitVectorDataSet_f(set, 'CMYK', &Orvik3Profiling::GetRawVtroCMYKColor, values); break;
    case 1: KvInitVectorDataSet_f(set, 'RGB ', &Orvik3Profiling::GetRawVtroRGBColor, values); break;
    case 2: KvInitVectorDataSet_f(set, 'CMY ', &Orvik3Profiling::GetRawVtrocmyColor, values); break;
    default: KvInitVectorDataSet_f(set, 'GRAY', &Orvik3Profiling::GetRawVtroGrayColor, values); break;
    }
}

// The entry of a list, when the list exists, the index is in range and the entry is of
// the expected kind.
template <class Value>
const Value* entryAt(int index, void* user)
{
    auto* list = static_cast<ColourList*>(user);
    if (!list || index < 0 || size_t(index) >= list->size())
        return nullptr;
    return dynamic_cast<const Value*>((*list)[size_t(index)]);
}

// A device value as a key: equal exactly when the values' components are equal (so 0 and
// -0 are one key, as they compare equal).
struct DeviceKey
{
    explicit DeviceKey(const colorParent& c)
    {
        if (auto* v = dynamic_cast<const colorCMYK*>(&c))
            values = {v->C, v->M, v->Y, v->K};
        else if (auto* v = dynamic_cast<const colorRGB*>(&c))
            values = {v->R, v->G, v->B, 0.0};
        else if (auto* v = dynamic_cast<const colorcmy*>(&c))
            values = {v->c, v->m, v->y, 0.0};
        else if (auto* v = dynamic_cast<const colorGray*>(&c))
            values = {v->k, 0.0, 0.0, 0.0};
        for (double& x : values)
            if (x == 0.0)
                x = 0.0;
    }
    bool operator==(const DeviceKey& o) const { return values == o.values; }
    // Whether the value is the paper's: no ink, or RGB white (255: readDevice gives every
    // file's RGB values on the engine's scale, percentages too).
    bool paper(int kind) const
    {
        return kind == 1 ? values[0] >= 255.0 && values[1] >= 255.0 && values[2] >= 255.0
                         : values == std::array<double, 4>{};
    }
    // The value to a hundredth of the engine's unit, for comparing files: a chart in percent
    // and its twin on the scale of 255 write one patch a little apart (51.5484 % is
    // 131.44842, written 131.4484 by the other), and that is one patch.
    DeviceKey rounded() const
    {
        DeviceKey out = *this;
        for (double& x : out.values)
            x = std::round(x * 100.0) / 100.0 + 0.0;
        return out;
    }
    struct Hash
    {
        size_t operator()(const DeviceKey& k) const
        {
            size_t h = 1469598103934665603ull;
            for (double x : k.values)
            {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &x, sizeof bits);
                h = (h ^ bits) * 1099511628211ull;
            }
            return h;
        }
    };
    std::array<double, 4> values{};
};

} // namespace

QStringList Orvik3Profiling::sampleIds(const QString& path)
{
    return CgatsFile::read(path, colorIO::maxFileBytes)->sampleIds();
}

namespace {

// A patch's place on a printed sheet ("A1", "L18", "18L": letters of its strip and the
// number of the patch in it, either way round, perhaps with a separator between them:
// "A-1", "A_1", "A 1", "A.1", "A:1", "A/1"), in one form for comparing: without quotation
// marks and separator, in capitals, the number without leading zeros ("a-01" is "A1").
// Empty when the text is no such place.
QString sheetPlace(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2).trimmed();
    static const hvNeverDestroyed<QRegularExpression> place(QStringLiteral(
        "^(?:([A-Za-z]{1,3})[-_ .:/]?([0-9]{1,4})|([0-9]{1,4})[-_ .:/]?([A-Za-z]{1,3}))$"));
    const QRegularExpressionMatch m = place->match(text);
    if (!m.hasMatch())
        return QString();
    const bool letterFirst = m.capturedLength(1) > 0;
    QString number = m.captured(letterFirst ? 2 : 3);
    while (number.size() > 1 && number.startsWith(u'0'))
        number.remove(0, 1);
    const QString letters = m.captured(letterFirst ? 1 : 4).toUpper();
    return letterFirst ? letters + number : number + letters;
}

// The places on the sheet by which a file names its patches: its SAMPLE_LOC, else (when
// `otherHasLocations`, the other file of the pair carrying SAMPLE_LOC) its SAMPLE_NAME when
// every name is a place (an instrument's export of a printed sheet, whose SAMPLE_ID counts
// the rows it read). Empty when the file names no places; `field` says which field gave them.
QStringList sheetPlaces(const CgatsFile& data, bool otherHasLocations, QString& field)
{
    const auto places = [](const QStringList& values, bool all)
    {
        QStringList out;
        out.reserve(values.size());
        for (const QString& value : values)
        {
            QString place = sheetPlace(value);
            if (place.isEmpty() && all)
                return QStringList();
            // A location that is no place of the usual form is compared as written.
            out << (place.isEmpty() ? value : place);
        }
        return out;
    };
    field = QStringLiteral("SAMPLE_LOC");
    if (QStringList locations = places(data.sampleIds(field), false); !locations.isEmpty())
        return locations;
    field = QStringLiteral("SAMPLE_NAME");
    if (otherHasLocations)
        if (QStringList names = places(data.sampleIds(field), true); !names.isEmpty())
            return names;
    field.clear();
    return QStringList();
}

// The first keys of a list by name, and how many there are when the list would be long.
QString someKeys(const QStringList& keys)
{
    constexpr qsizetype kNamed = 20;
    QString text = keys.mid(0, kNamed).join(QStringLiteral(", "));
    if (keys.size() > kNamed)
        text += Orvik3Profiling::tr(", … (%1 in all)").arg(keys.size());
    return text;
}

// The places on the sheet by which two files name their patches, when the pair is paired
// by place: one file carries SAMPLE_LOC, the other SAMPLE_LOC or names that are all places.
// Names that look like places but are mostly none of the other file's places are the
// patches' names ("P1", "P2" ...), not their places: the pair is not paired by place then.
bool placeKeys(const CgatsFile& deviceData, const CgatsFile& measureData, QStringList& deviceIds,
               QStringList& measureIds, QString& deviceField, QString& measureField)
{
    const bool deviceLocated = !deviceData.sampleIds(QStringLiteral("SAMPLE_LOC")).isEmpty();
    const bool measureLocated = !measureData.sampleIds(QStringLiteral("SAMPLE_LOC")).isEmpty();
    if (deviceLocated || measureLocated)
    {
        deviceIds = sheetPlaces(deviceData, measureLocated, deviceField);
        measureIds = sheetPlaces(measureData, deviceLocated, measureField);
        const auto mostlyElsewhere = [](const QStringList& names, const QStringList& places)
        {
            const QSet<QString> other(places.begin(), places.end());
            const auto found = std::count_if(names.cbegin(), names.cend(),
                                             [&](const QString& n) { return other.contains(n); });
            return 2 * found < names.size();
        };
        if ((deviceField == QLatin1String("SAMPLE_NAME") && mostlyElsewhere(deviceIds, measureIds))
            || (measureField == QLatin1String("SAMPLE_NAME") && mostlyElsewhere(measureIds, deviceIds)))
            deviceIds.clear();
    }
    if (deviceIds.isEmpty() || measureIds.isEmpty())
    {
        deviceIds.clear();
        measureIds.clear();
        return false;
    }
    return true;
}

// Pairs the device values and measurements of separate files: by the patches' places on
// the printed sheet when one file carries them as SAMPLE_LOC and the other as SAMPLE_LOC or
// as SAMPLE_NAME (the places must then pair one to one; readings of the chart's padding,
// as many more places as it has padding patches, are left out), else by sample id when both
// files carry one, else by sample name when both carry one, else by the one key each file
// carries (ids in one, names in the other) when they name the same patches, else by patch
// number when at most one file names its patches. Patches that are readable in one file
// only are dropped, and named in `leftOut` (a line per file lacking their values: the path
// and the patches' ids or numbers in parentheses). On success both lists hold the pairs
// index for index; otherwise the text says why the patches cannot be paired and the lists
// are left alone.
QString pairPatches(ColourList& devices, const QVector<int>& deviceNumbers, const QString& deviceFile,
                    const CgatsFile& deviceData, ColourList& measurements, const QVector<int>& measurementNumbers,
                    const QString& measureFile, const CgatsFile& measureData, QString& leftOut)
{
    auto name = [](const QString& path) { return QFileInfo(path).fileName(); };
    // The keys of readings left out unpaired (the chart's padding).
    QSet<QString> skipped;
    QStringList deviceIds, measureIds;
    QString deviceField, measureField;
    const bool byPlace = placeKeys(deviceData, measureData, deviceIds, measureIds, deviceField, measureField);
    if (byPlace)
    {
        // Every patch must have a place of its own, and both files the same places.
        QStringList problems;
        const auto twice = [&](const QStringList& keys, const QString& file)
        {
            QSet<QString> seen, repeatedSet;
            QStringList repeated;
            qsizetype blank = 0;
            for (const QString& key : keys)
            {
                if (key.isEmpty())
                    ++blank;
                else if (seen.contains(key) && !repeatedSet.contains(key))
                {
                    repeated << key;
                    repeatedSet.insert(key);
                }
                seen.insert(key);
            }
            if (!repeated.isEmpty())
                problems << Orvik3Profiling::tr("%1 gives %2 more than once").arg(name(file), someKeys(repeated));
            if (blank > 0)
                problems << Orvik3Profiling::tr("%1 gives %2 patches no place").arg(name(file)).arg(blank);
            seen.remove(QString());
            return seen;
        };
        const QSet<QString> deviceSet = twice(deviceIds, deviceFile);
        const QSet<QString> measureSet = twice(measureIds, measureFile);
        // The places of one file that the other lacks, each once, in the file's order.
        const auto lacking = [](const QStringList& keys, const QSet<QString>& other)
        {
            QStringList out;
            QSet<QString> listed;
            for (const QString& key : keys)
                if (!key.isEmpty() && !other.contains(key) && !listed.contains(key))
                {
                    out << key;
                    listed.insert(key);
                }
            return out;
        };
        const QStringList noReading = lacking(deviceIds, measureSet);
        QStringList noPatch = lacking(measureIds, deviceSet);
        // The readings of a printed chart's padding (paper patches that fill its last strip and
        // are no patches of the chart) stand at places the chart's patches leave free; a
        // reading missing elsewhere is named alone.
        if (!noPatch.isEmpty() && qsizetype(deviceData.paddingPatches()) == noPatch.size()
            && problems.isEmpty())
        {
            skipped = QSet<QString>(noPatch.begin(), noPatch.end());
            noPatch.clear();
        }
        if (!noReading.isEmpty())
            problems << Orvik3Profiling::tr("%1 has no reading at %2").arg(name(measureFile), someKeys(noReading));
        if (!noPatch.isEmpty())
            problems << Orvik3Profiling::tr("%1 has no patch at %2").arg(name(deviceFile), someKeys(noPatch));
        if (!problems.isEmpty())
            return Orvik3Profiling::tr("%1 and %2 name their patches by their places on the printed sheet (%1 by "
                                       "%3, %2 by %4), but the places do not pair one to one: %5. The patches "
                                       "cannot be paired.")
                .arg(name(deviceFile), name(measureFile), deviceField, measureField,
                     problems.join(QStringLiteral("; ")));
    }
    else
    {
        deviceIds = deviceData.sampleIds();
        measureIds = measureData.sampleIds();
    }
    // Whether the keys are those of two different fields: ids in one file, names in the other.
    bool crossed = false;
    if (!byPlace && (deviceIds.isEmpty() || measureIds.isEmpty()))
    {
        const QStringList deviceNames = deviceData.sampleIds(QStringLiteral("SAMPLE_NAME"));
        const QStringList measureNames = measureData.sampleIds(QStringLiteral("SAMPLE_NAME"));
        if (!deviceNames.isEmpty() && !measureNames.isEmpty())
        {
            deviceIds = deviceNames;
            measureIds = measureNames;
        }
        else if (deviceIds.isEmpty() != measureIds.isEmpty())
        {
            // One file names its patches by id; the other one by name, or not at all.
            QStringList& missing = deviceIds.isEmpty() ? deviceIds : measureIds;
            missing = deviceIds.isEmpty() ? deviceNames : measureNames;
            crossed = !missing.isEmpty();
        }
    }
    const bool byId = !deviceIds.isEmpty() && !measureIds.isEmpty();
    // A printed chart's padding (SAMPLE_ID 0, which the chart's reading leaves out): readings
    // that carry the chart's ids and id 0 are readings of the padding, left out as well.
    const QString paddingId = QStringLiteral("0");
    const bool paddingRead = byId && !byPlace && deviceData.paddingPatches() > 0
                             && !measureData.sampleIds().isEmpty() && measureIds.contains(paddingId);
    if (paddingRead)
        skipped.insert(paddingId);
    if (byId && !byPlace)
    {
        // Every patch must carry an id of its own, and both files the same ids.
        QSet<QString> deviceSet(deviceIds.begin(), deviceIds.end());
        QSet<QString> measureSet(measureIds.begin(), measureIds.end());
        const qsizetype paddingReadings = paddingRead ? measureIds.count(paddingId) : 0;
        if (paddingRead)
            measureSet.remove(paddingId);
        // The readings of a chart with padding whose ids are not the chart's: which of them
        // are the padding cannot be known.
        const auto paddingUnknown = [&] {
            return deviceData.paddingPatches() > 0 && !paddingRead
                   && measureIds.size() == deviceIds.size() + qsizetype(deviceData.paddingPatches());
        };
        if (deviceSet.size() != deviceIds.size() || deviceSet.contains(QString()))
            return Orvik3Profiling::tr("The sample ids of %1 are not unique.").arg(name(deviceFile));
        if (measureSet.size() != measureIds.size() - paddingReadings || measureSet.contains(QString()))
            return Orvik3Profiling::tr("The sample ids of %1 are not unique.").arg(name(measureFile));
        if (deviceSet != measureSet)
        {
            // Numeric ids pair by their value ("001" is "1", as one program pads them and
            // the other does not); text ids stay exact.
            auto byValue = [](QStringList ids)
            {
                for (QString& id : ids)
                {
                    if (id.isEmpty() || !std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                        continue;
                    qsizetype zeros = 0;
                    while (zeros + 1 < id.size() && id[zeros] == u'0')
                        ++zeros;
                    id.remove(0, zeros);
                }
                return ids;
            };
            const QStringList deviceValues = byValue(deviceIds), measureValues = byValue(measureIds);
            const QSet<QString> deviceValueSet(deviceValues.begin(), deviceValues.end());
            QSet<QString> measureValueSet(measureValues.begin(), measureValues.end());
            if (paddingRead)
                measureValueSet.remove(paddingId);
            if (deviceValueSet == measureValueSet && deviceValueSet.size() == deviceValues.size()
                && measureValueSet.size() == measureValues.size() - paddingReadings)
            {
                deviceIds = deviceValues;
                measureIds = measureValues;
                deviceSet = deviceValueSet;
                measureSet = measureValueSet;
            }
        }
        if (deviceSet != measureSet && crossed)
            return Orvik3Profiling::tr("%1 names its patches by SAMPLE_ID and %2 by SAMPLE_NAME, and the two do not "
                                       "name the same patches: the order of the patches cannot be known, so they "
                                       "cannot be paired.")
                .arg(name(deviceData.sampleIds().isEmpty() ? measureFile : deviceFile),
                     name(deviceData.sampleIds().isEmpty() ? deviceFile : measureFile));
        if (deviceSet != measureSet && paddingUnknown())
            return Orvik3Profiling::tr("%1 is a printed chart of %2 patches and %3 padding patches (SAMPLE_ID 0, "
                                       "which fill its last strip and are no patches of the chart); %4 holds %5 "
                                       "readings whose ids are not those of the chart, so which of them are the "
                                       "padding cannot be known and the patches cannot be paired. Leave the "
                                       "padding out of %4, or keep the chart's sample ids.")
                .arg(name(deviceFile))
                .arg(deviceIds.size())
                .arg(deviceData.paddingPatches())
                .arg(name(measureFile))
                .arg(measureIds.size());
        if (deviceSet != measureSet)
            return Orvik3Profiling::tr("The sample ids of %1 and %2 differ: their patches cannot be paired.")
                .arg(name(deviceFile), name(measureFile));
    }
    if (deviceNumbers.size() != qsizetype(devices.size()) || measurementNumbers.size() != qsizetype(measurements.size()))
        return Orvik3Profiling::tr("The patches of %1 and %2 cannot be paired.").arg(name(deviceFile), name(measureFile));

    // The key of a patch: its id, or its number.
    auto key = [byId](const QStringList& ids, int number) {
        return byId ? ids.value(number - 1) : QString::number(number);
    };
    QHash<QString, size_t> deviceAt;
    deviceAt.reserve(deviceNumbers.size());
    for (qsizetype i = 0; i < deviceNumbers.size(); ++i)
        deviceAt.insert(key(deviceIds, deviceNumbers[i]), size_t(i));
    ColourList pairedDevices, pairedMeasurements;
    pairedDevices.reserve(measurements.size());
    pairedMeasurements.reserve(measurements.size());
    QStringList noDevice, noMeasurement;
    for (qsizetype i = 0; i < measurementNumbers.size(); ++i)
    {
        if (skipped.contains(key(measureIds, measurementNumbers[i])))
            continue;
        const auto found = deviceAt.constFind(key(measureIds, measurementNumbers[i]));
        if (found == deviceAt.constEnd() || !devices[found.value()] || !measurements[size_t(i)])
        {
            noDevice << key(measureIds, measurementNumbers[i]);
            continue;
        }
        pairedDevices.push_back(devices[found.value()]);
        devices[found.value()] = nullptr;
        pairedMeasurements.push_back(measurements[size_t(i)]);
        measurements[size_t(i)] = nullptr;
    }
    for (qsizetype i = 0; i < deviceNumbers.size(); ++i)
        if (devices[size_t(i)])
            noMeasurement << key(deviceIds, deviceNumbers[i]);
    const auto patches = someKeys;
    leftOut.clear();
    if (!noMeasurement.isEmpty())
        leftOut += measureFile + QStringLiteral(" (") + patches(noMeasurement) + QStringLiteral(")\n");
    if (!noDevice.isEmpty())
        leftOut += deviceFile + QStringLiteral(" (") + patches(noDevice) + QStringLiteral(")\n");
    for (colorParent* c : devices)
        delete c;
    for (colorParent* c : measurements)
        delete c;
    devices.swap(pairedDevices);
    measurements.swap(pairedMeasurements);
    return QString();
}

} // namespace

bool Orvik3Profiling::pairedByPlace(const CgatsFile& a, const CgatsFile& b)
{
    QStringList aKeys, bKeys;
    QString aField, bField;
    return placeKeys(a, b, aKeys, bKeys, aField, bField);
}

namespace
{
// Calls visit(device values, Lab) for every patch of a file holding both whose sample
// number pairs a device value with a measurement; false when the file is not such a file
// (or, with kind >= 0, not of that device kind).
template <class Visit>
bool forEachPairedPatch(Orvik3Profiling& dialog, const QString& file, int kind, int& deviceKind,
                        Visit visit)
{
    int measureKind = -1;
    deviceKind = -1;
    if (!dialog.IsReferenceData(file, deviceKind) || (kind >= 0 && deviceKind != kind) ||
        !dialog.IsMeasurementData(file, measureKind))
        return false;
    const CgatsFile& data = dialog.measurementFile(file);
    QVector<int> deviceNumbers, measureNumbers;
    ColourList* devices = readDevice(data, deviceKind, &deviceNumbers);
    ColourList* measurements =
        readMeasurements(data, measureKind, dialog.observerMade(), true, &measureNumbers);
    QHash<int, const colorLab*> labOf;
    if (measurements)
        for (qsizetype i = 0; i < measureNumbers.size() && size_t(i) < measurements->size(); ++i)
            labOf.insert(measureNumbers[i], dynamic_cast<const colorLab*>((*measurements)[size_t(i)]));
    for (qsizetype i = 0; devices && i < deviceNumbers.size() && size_t(i) < devices->size(); ++i)
        if (const colorLab* lab = labOf.value(deviceNumbers[i]))
            visit(DeviceKey(*(*devices)[size_t(i)]), *lab);
    deleteList(devices);
    deleteList(measurements);
    return true;
}
} // namespace

bool Orvik3Profiling::paperLab(const QString& file, colorLab& paper)
{
    double sum[3] = {0, 0, 0};
    int count = 0;
    int deviceKind = -1;
    const auto visit = [&](const DeviceKey& key, const colorLab& lab)
    {
        if (!key.paper(deviceKind)) return;
        sum[0] += lab.L;
        sum[1] += lab.a;
        sum[2] += lab.b;
        ++count;
    };
    if (!forEachPairedPatch(*this, file, -1, deviceKind, visit) || count == 0)
        return false;
    paper = colorLab(sum[0] / count, sum[1] / count, sum[2] / count);
    return true;
}

void Orvik3Profiling::checkMergedReadings()
{
    patchesDisagree.clear();
    patchesDisagreeing = 0;
    patchesSpread = 0.0;
    conditionsDiffer.clear();
    conditionsMerged.clear();
    // The mean Lab of each file's readings of each device value: the repeats within a file
    // are the chart's own (the paper several times, say), and their noise is no doubt. The
    // paper is left to the papers' own comparison.
    struct Sum
    {
        double L = 0, a = 0, b = 0;
        int count = 0;
    };
    std::unordered_map<DeviceKey, std::vector<std::pair<qsizetype, colorLab>>, DeviceKey::Hash> readings;
    for (qsizetype f = 0; f < inputFiles.size(); ++f)
    {
        std::unordered_map<DeviceKey, Sum, DeviceKey::Hash> sums;
        int deviceKind = -1;
        const auto visit = [&](const DeviceKey& key, const colorLab& lab)
        {
            if (key.paper(deviceKind)) return;
            Sum& sum = sums[key.rounded()];
            sum.L += lab.L;
            sum.a += lab.a;
            sum.b += lab.b;
            ++sum.count;
        };
        if (!forEachPairedPatch(*this, inputFiles.at(f), -1, deviceKind, visit))
            continue;
        for (const auto& [key, sum] : sums)
            readings[key].emplace_back(f, colorLab(sum.L / sum.count, sum.a / sum.count, sum.b / sum.count));
    }
    std::vector<bool> named(size_t(inputFiles.size()), false);
    for (const auto& [key, each] : readings)
    {
        double most = 0.0;
        for (size_t i = 0; i < each.size(); ++i)
            for (size_t j = i + 1; j < each.size(); ++j)
            {
                const double difference = Vtro_ColorMath::DeltaE2000(each[i].second, each[j].second);
                if (!(difference > paperTolerance))
                    continue;
                most = std::max(most, difference);
                named[size_t(each[i].first)] = named[size_t(each[j].first)] = true;
            }
        if (most > 0.0)
        {
            ++patchesDisagreeing;
            patchesSpread = std::max(patchesSpread, most);
        }
    }
    for (qsizetype f = 0; f < inputFiles.size(); ++f)
        if (named[size_t(f)])
            patchesDisagree += inputFiles.at(f) + QLatin1Char('\n');

    // Readings of one sheet under M0, M1 and M2 differ with the paper's brightener: their
    // mean belongs to no condition. Files that state none say nothing against the others.
    QString stated;
    for (const QString& file : std::as_const(inputFiles))
    {
        int measureKind = -1;
        if (!IsMeasurementData(file, measureKind))
            continue;
        const QString condition = measurementFile(file).measurementCondition();
        if (condition.isEmpty())
            continue;
        if (!conditionsMerged.contains(condition))
            conditionsMerged.append(condition);
        stated += file + QStringLiteral(" (") + condition + QStringLiteral(")\n");
    }
    if (conditionsMerged.size() > 1)
        conditionsDiffer = stated;
    else
        conditionsMerged.clear();
}

void Orvik3Profiling::checkFileReadings()
{
    groupsDisagree.clear();
    repeatsDisagree.clear();
    const auto groupName = [](int kind)
    { return kind == 0 ? tr("Lab") : kind == 1 ? tr("XYZ") : tr("spectra"); };
    for (const QString& file : std::as_const(inputFiles))
    {
        int measureKind = -1;
        if (!IsMeasurementData(file, measureKind))
            continue;
        const CgatsFile& data = measurementFile(file);
        QVector<int> numbers;
        // The file's Lab and XYZ are D50/2 degree values: its spectra are weighed with the 2
        // degree observer to be compared with them, whichever the profile is made for.
        ColourList* read = readMeasurements(data, measureKind, 0, true, &numbers);
        if (!read)
            continue;
        QHash<int, const colorLab*> labOf;
        for (qsizetype i = 0; i < numbers.size() && size_t(i) < read->size(); ++i)
            labOf.insert(numbers[i], dynamic_cast<const colorLab*>((*read)[size_t(i)]));

        // The groups left: a file's Lab or XYZ stated for another light, or relative to
        // the paper, differs from its spectra by that alone, and spectra that cannot be
        // read have been named already, as have spectra on the wrong scale (fractions of 1
        // in a file that says percentages).
        QStringList groupsApart;
        const bool comparable = data.otherColorimetry().isEmpty() &&
                                data.paperRelative().isEmpty() &&
                                data.conditionColumnsProblem().isEmpty() && !data.xyzAbsolute() &&
                                !data.spectraAgreeHundredfold();
        for (int other = 0; comparable && other < 3; ++other)
        {
            if (other == measureKind || (other == 2 && !data.fieldProblem().isEmpty()))
                continue;
            QVector<int> otherNumbers;
            ColourList* left = readMeasurements(data, other, 0, true, &otherNumbers);
            if (!left)
                continue;
            double most = 0.0;
            int at = 0;
            for (qsizetype i = 0; i < otherNumbers.size() && size_t(i) < left->size(); ++i)
            {
                const colorLab* mine = labOf.value(otherNumbers[i]);
                const auto* theirs = dynamic_cast<const colorLab*>((*left)[size_t(i)]);
                if (!mine || !theirs)
                    continue;
                const double difference = Vtro_ColorMath::DeltaE2000(*mine, *theirs);
                if (difference > most)
                {
                    most = difference;
                    at = otherNumbers[i];
                }
            }
            deleteList(left);
            if (most > paperTolerance)
                groupsApart << tr("%1 left: up to %2 ΔE00 apart, at patch %3")
                                   .arg(groupName(other))
                                   .arg(most, 0, 'f', 1)
                                   .arg(at);
        }
        if (!groupsApart.isEmpty())
            groupsDisagree += file
                              + tr(" (%1 read; %2)").arg(groupName(measureKind), groupsApart.join(QStringLiteral("; ")))
                              + QLatin1Char('\n');

        // Repeats of one device value within the file (the paper several times, say) are
        // averaged: a reading far from the others of its patch (a smudge, a misplaced
        // instrument) is named with the patch it was read from.
        int deviceKind = -1;
        if (IsReferenceData(file, deviceKind))
        {
            QVector<int> deviceNumbers;
            ColourList* devices = readDevice(data, deviceKind, &deviceNumbers);
            std::unordered_map<DeviceKey, std::vector<std::pair<int, colorLab>>, DeviceKey::Hash> repeats;
            for (qsizetype i = 0; devices && i < deviceNumbers.size() && size_t(i) < devices->size(); ++i)
                if (const colorLab* lab = labOf.value(deviceNumbers[i]))
                    repeats[DeviceKey(*(*devices)[size_t(i)])].emplace_back(deviceNumbers[i], *lab);
            deleteList(devices);
            double most = 0.0;
            int at = 0, readings = 0, far = 0;
            for (const auto& [key, each] : repeats)
            {
                if (each.size() < 2)
                    continue;
                double L = 0, a = 0, b = 0;
                for (const auto& [patch, lab] : each)
                {
                    L += lab.L;
                    a += lab.a;
                    b += lab.b;
                }
                const double others = double(each.size() - 1);
                bool counted = false;
                for (const auto& [patch, lab] : each)
                {
                    const colorLab rest((L - lab.L) / others, (a - lab.a) / others, (b - lab.b) / others);
                    const double difference = Vtro_ColorMath::DeltaE2000(lab, rest);
                    if (!(difference > paperTolerance))
                        continue;
                    if (!counted)
                        ++far;
                    counted = true;
                    if (difference > most)
                    {
                        most = difference;
                        at = patch;
                        readings = int(each.size());
                    }
                }
            }
            if (most > 0.0)
                repeatsDisagree += file
                                   + tr(" (patch %1: %2 ΔE00 from the mean of the other readings of its device values, "
                                        "%3 readings in all; device values with such a repeat: %4)")
                                         .arg(at)
                                         .arg(most, 0, 'f', 1)
                                         .arg(readings)
                                         .arg(far)
                                   + QLatin1Char('\n');
        }
        deleteList(read);
    }
}

bool Orvik3Profiling::greyPaperNotLighter(const QString& file)
{
    // The lightness of the patches of least and of most ink (the mean where several share it).
    double least = 0, most = 0, paperL = 0, solidL = 0;
    int papers = 0, solids = 0;
    int deviceKind = -1;
    const auto visit = [&](const DeviceKey& key, const colorLab& lab)
    {
        const double ink = key.values[0];
        if (papers == 0 || ink < least)
        {
            least = ink;
            paperL = 0;
            papers = 0;
        }
        if (solids == 0 || ink > most)
        {
            most = ink;
            solidL = 0;
            solids = 0;
        }
        if (ink == least)
        {
            paperL += lab.L;
            ++papers;
        }
        if (ink == most)
        {
            solidL += lab.L;
            ++solids;
        }
    };
    if (!forEachPairedPatch(*this, file, 3, deviceKind, visit))
        return false;
    return papers > 0 && solids > 0 && most > least && paperL / papers <= solidL / solids;
}

colorParent* Orvik3Profiling::newRawColor(VtroGenColNS::VtroColorSpaceID id)
{
    switch (id)
    {
    case VtroGenColNS::VtroColorSpaceLab: return new colorLab;
    case VtroGenColNS::VtroColorSpaceXYZ: return new colorXYZ;
    case VtroGenColNS::VtroColorSpaceSpectrum: return new colorSpectrum;
    case VtroGenColNS::VtroColorSpaceCMYK: return new colorCMYK;
    case VtroGenColNS::VtroColorSpaceRGB: return new colorRGB;
    case VtroGenColNS::VtroColorSpacecmy: return new colorcmy;
    case VtroGenColNS::VtroColorSpaceGray: return new colorGray;
    default: return nullptr;
    }
}

unsigned long Orvik3Profiling::GetRawVtroCMYKColor(int index, double* values, void* user)
{
    const colorCMYK* c = entryAt<colorCMYK>(index, user);
    if (!c || !values)
        return 1;
    values[0] = c->C;
    values[1] = c->M;
    values[2] = c->Y;
    values[3] = c->K;
    return 0;
}

unsigned long Orvik3Profiling::GetRawVtroRGBColor(int index, double* values, void* user)
{
    const colorRGB* c = entryAt<colorRGB>(index, user);
    if (!c || !values)
        return 1;
    values[0] = c->R;
    values[1] = c->G;
    values[2] = c->B;
    return 0;
}

unsigned long Orvik3Profiling::GetRawVtrocmyColor(int index, double* values, void* user)
{
    const colorcmy* c = entryAt<colorcmy>(index, user);
    if (!c || !values)
        return 1;
    values[0] = c->c;
    values[1] = c->m;
    values[2] = c->y;
    return 0;
}

unsigned long Orvik3Profiling::GetRawVtroGrayColor(int index, double* values, void* user)
{
    const colorGray* c = entryAt<colorGray>(index, user);
    if (!c || !values)
        return 1;
    values[0] = c->k;
    return 0;
}

unsigned long Orvik3Profiling::GetRawVtroLabColor(int index, double* values, void* user)
{
    const colorLab* c = entryAt<colorLab>(index, user);
    if (!c || !values)
        return 1;
    values[0] = c->L;
    values[1] = c->a;
    values[2] = c->b;
    return 0;
}

unsigned long Orvik3Profiling::GetRawVtroSpectrumColor(int index, double* values, void* user)
{
    const colorSpectrum* c = entryAt<colorSpectrum>(index, user);
    if (!c || !values)
        return 1;
    for (unsigned i = 0; i < 36; ++i)
        values[i] = c->entry(i); // past the end: the last sample
    return 0;
}

void Orvik3Profiling::deleteDataSets()
{
    deleteList(dataDevice);
    deleteList(dataMeasurement);
    dataDevice = dataMeasurement = nullptr;
}

int Orvik3Profiling::initDataSets(KvVectorDataSet* deviceSet, KvVectorDataSet* measurementSet)
{
    deleteDataSets();
    pairingProblem.clear();
    patchesLeftOut.clear();
    if (inputFiles.isEmpty())
        return 0;
    int firstDevice = -1, firstMeasure = -1;
    const bool firstHasDevice = IsReferenceData(inputFiles.first(), firstDevice);
    const bool firstHasMeasure = IsMeasurementData(inputFiles.first(), firstMeasure);

    if (firstHasDevice && firstHasMeasure)
    {
        averageAndConcatenate(&dataDevice, &dataMeasurement, inputFiles);
        if (dataDevice)
            initDevice(deviceSet, firstDevice, dataDevice);
        if (dataMeasurement)
        {
            // A single patch is no characterisation; the merged measurements are all of one kind.
            if (dataMeasurement->size() < 2)
            {
                deleteDataSets();
                return 0;
            }
            if ((*dataMeasurement)[1]->getColorSpaceID() == VtroGenColNS::VtroColorSpaceLab)
                KvInitVectorDataSet_f(measurementSet, 'Lab ', &GetRawVtroLabColor, dataMeasurement);
            else
                KvInitVectorDataSet_f(measurementSet, 'refl', &GetRawVtroSpectrumColor, dataMeasurement);
        }
    }
    else
    {
        if (inputFiles.size() != 2)
            return 0;
        const QString deviceFile = firstHasDevice ? inputFiles.at(0) : inputFiles.at(1);
        const QString measureFile = firstHasDevice ? inputFiles.at(1) : inputFiles.at(0);
        int deviceKind = -1, measureKind = -1;
        if (!IsReferenceData(deviceFile, deviceKind) || !IsMeasurementData(measureFile, measureKind))
            return 0;

        QVector<int> deviceNumbers, measurementNumbers;
        const CgatsFile& deviceData = measurementFile(deviceFile);
        const CgatsFile& measureData = measurementFile(measureFile);
        dataDevice = readDevice(deviceData, deviceKind, &deviceNumbers);
        if (dataDevice)
            initDevice(deviceSet, deviceKind, dataDevice);

        dataMeasurement =
            readMeasurements(measureData, measureKind, observerMade(), false, &measurementNumbers);
        if (dataMeasurement)
        {
            // The patches pair by sample id or number, never by their place in the lists:
            // a patch unreadable in one file must not shift all that follow it.
            if (dataDevice)
            {
                pairingProblem = pairPatches(*dataDevice, deviceNumbers, deviceFile, deviceData, *dataMeasurement,
                                             measurementNumbers, measureFile, measureData, patchesLeftOut);
                if (!pairingProblem.isEmpty())
                {
                    deleteDataSets();
                    return 0;
                }
            }
            if (measureKind == 2)
                KvInitVectorDataSet_f(measurementSet, 'refl', &GetRawVtroSpectrumColor, dataMeasurement);
            else
                KvInitVectorDataSet_f(measurementSet, 'Lab ', &GetRawVtroLabColor, dataMeasurement);
        }
    }

    if (dataDevice && dataMeasurement && !dataDevice->empty() && !dataMeasurement->empty())
        return int(dataDevice->size());
    return 0;
}

QString Orvik3Profiling::fractionsRefusal(const QString& file, const CgatsFile& data, int kind) const
{
    // The device fields of each kind, as IsReferenceData finds them (grey by either name,
    // CMYK as a four-ink chart too).
    static constexpr struct
    {
        const char* pattern;
        unsigned count;
    } kFields[] = {{"CMYK_?", 4}, {"RGB_?", 3}, {"CMY_?", 3}, {nullptr, 1}};
    if (kind < 0 || kind > 3)
        return QString();
    const QString pattern = kind == 3   ? data.grayField()
                            : kind == 0 ? data.cmykField()
                                        : QString::fromLatin1(kFields[kind].pattern);
    // Video grey is handed out as the ink it stands for (100 - W): its own value is taken back.
    const bool white = kind == 3 && pattern.compare(QLatin1String("GRAY_W"), Qt::CaseInsensitive) == 0;
    double largest = -1.0;
    data.forEachPatch(pattern, kFields[kind].count, 0, 0,
                      [&](int, const double* v)
                      {
                          for (unsigned c = 0; c < kFields[kind].count; ++c)
                              largest = std::max(largest, white ? 100.0 - v[c] : v[c]);
                          return largest <= 1.0;
                      });
    if (!(largest > 0.0 && largest <= 1.0))
        return QString();
    const QString family = kind == 3 ? pattern.toUpper() : pattern.section(QLatin1Char('_'), 0, 0);
    return tr("%1: every %2 value lies within 0 to 1 (the largest is %3), a scale of fractions, but the %2 values "
              "of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)")
        .arg(QFileInfo(file).fileName(), family, QString::number(largest, 'g', 10));
}

QString Orvik3Profiling::engineDataRefusal(bool* keepCheckError)
{
    // RGB values of a file of percentages are scaled before the engine's check: one outside
    // 0 to 100 is refused here, quoted as the file writes it and with the scale it was read on.
    // A file of percentages whose device values (CMYK, RGB, CMY or grey) all lie within 0 to 1
    // is refused too: fractions of 1 read as percentages squeeze the chart into its first
    // percent of ink (RGB leaves no patch at the paper), and a grey ramp so read still fits
    // its own data.
    for (const QString& file : std::as_const(inputFiles))
    {
        int kind = -1;
        if (!IsReferenceData(file, kind))
            continue;
        const CgatsFile& data = measurementFile(file);
        if (!data.percentDeviceValues())
            continue;
        if (QString fractions = fractionsRefusal(file, data, kind); !fractions.isEmpty())
            return fractions;
        if (kind != 1)
            continue;
        QVector<int> numbers;
        ColourList* list = asList(colorIO::loadRawRGBVecFromISO(data, 0, 0, &numbers));
        QString refusal;
        for (size_t i = 0; list && i < list->size() && refusal.isEmpty(); ++i)
        {
            const auto* rgb = static_cast<const colorRGB*>((*list)[i]);
            const double values[] = {rgb->R, rgb->G, rgb->B};
            for (int c = 0; c < 3 && refusal.isEmpty(); ++c)
                if (!(values[c] >= 0.0 && values[c] <= 100.0))
                    refusal = tr("%1: patch %2, field %3: %4 is not within 0 to 100, the scale of RGB values in a "
                                 "file that begins with CTI1, CTI2 or CTI3 (percentages)")
                                  .arg(QFileInfo(file).fileName(),
                                       QString::number(i < size_t(numbers.size()) ? numbers[qsizetype(i)]
                                                                                  : int(i) + 1),
                                       QStringLiteral("RGB_") + QLatin1Char("RGB"[c]),
                                       QString::number(values[c], 'g', 10));
        }
        deleteList(list);
        if (!refusal.isEmpty())
            return refusal;
    }
    // XYZ on a scale beyond the white's Y 100 is refused naming the scale: the engine's
    // check would see its lighter patches clipped to L* 100 and blame the print.
    for (const QString& file : std::as_const(inputFiles))
        if (QString scale = xyzScaleRefusal(file); !scale.isEmpty())
            return scale;
    // Spectra beyond the scale their file states are refused naming that scale and the
    // file's own field: the engine's check knows neither.
    for (const QString& file : std::as_const(inputFiles))
        if (QString scale = spectralNormRefusal(file); !scale.isEmpty())
            return scale;
    for (const QString& file : std::as_const(inputFiles))
        if (QString scale = labScaleRefusal(file); !scale.isEmpty())
            return scale;
    if (!KvNewKvProfilerRef_f || !KvFreeKvProfilerRef_f || !KvSetProfilerData_f || !KvSetProfilerOption_f
        || !KvSaveProfile_f || !KvNewFileSpecRef_f || !KvFreeFileSpecRef_f || !KvName2FileSpec_f
        || !KvInitVectorDataSet_f)
        return QString();
    KvVectorDataSet device{}, measured{};
    const int count = initDataSets(&device, &measured);
    if (count == 0)
    {
        deleteDataSets();
        return pairingProblem;
    }
    // What the check's calculation records as the engine's last error on good data (no
    // reference profile) is the check's, not a failure of the user's: the program goes on
    // reading the last error as it was before. A refusal is the user's, told as the reason.
    // The caller that keeps the error itself (on the window's thread, while this runs on
    // a worker) is told whether to keep the check's.
    std::optional<EngineErrorKeeper> keeper;
    if (!keepCheckError)
        keeper.emplace();
    void* scratch = KvNewKvProfilerRef_f();
    if (!scratch)
    {
        deleteDataSets();
        return QString();
    }
    // The data pass the engine's gate as it takes them: every value within its type's
    // range.
    ++engineChecks;
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        ++engineChecksOnMainThread;
    long result = KvSetProfilerData_f(scratch, count, &device, &measured);
    const bool gateRefused = result == 10;
    deleteDataSets();
    if (result == 0)
    {
        // A printer profile's data are checked again, with the paper the profile is
        // anchored to, before any calculation. Every printer kind ("Printer" of the job,
        // "LinearizePrinter" here) runs the same check of its data; a linearization
        // without a reference profile stops right after it, so the work done is the check
        // alone. It is computed into a profile handle, not saved: the name of the last
        // failed save, which a job's failure is read by, stays as it was.
        using CalcProfile = decltype(&::KvCalcProfile);
        const auto calc = appLibrary ? reinterpret_cast<CalcProfile>(appLibrary->resolve("KvCalcProfile")) : nullptr;
        void* profile = calc && KvNewICCProfileRef_f ? KvNewICCProfileRef_f() : nullptr;
        if (profile && KvSetProfilerOption_f(scratch, "ProfileType", "LinearizePrinter") == 0)
            result = calc(scratch, profile, nullptr, nullptr);
        if (profile && KvFreeICCProfileRef_f)
            KvFreeICCProfileRef_f(profile);
    }
    QString refusal;
    // 10 (WrongDataType) is the gate's refusal; anything else is left to Create.
    if (result == 10)
    {
        if (keepCheckError)
            *keepCheckError = true;
        else
            keeper->keepCheckError();
        refusal = engineErrorMessage(result);
        // The gate's refusal of merged files quotes the merge's patch and, for a patch
        // measured in several files, the mean of their values: the file at fault is named.
        if (const QString own = gateRefused ? gateRefusalOfOneFile() : QString(); !own.isEmpty())
            refusal = own;
        else if (refusal.isEmpty())
            refusal = tr("The engine refuses the data of these files.");
        else
            refusal += mergedPatchNote(refusal);
    }
    KvFreeKvProfilerRef_f(scratch);
    return refusal;
}

QString Orvik3Profiling::gateRefusalOfOneFile()
{
    int firstDevice = -1, firstMeasure = -1;
    if (inputFiles.size() < 2 || !IsReferenceData(inputFiles.first(), firstDevice) ||
        !IsMeasurementData(inputFiles.first(), firstMeasure))
        return QString();
    // Each file alone passes the gate, or is refused with its own patch and value.
    const QStringList all = inputFiles;
    const QString pairing = pairingProblem, leftOut = patchesLeftOut;
    QString found;
    for (const QString& file : all)
    {
        inputFiles = QStringList{file};
        KvVectorDataSet device{}, measured{};
        const int count = initDataSets(&device, &measured);
        void* scratch = count > 0 ? KvNewKvProfilerRef_f() : nullptr;
        const long result = scratch ? KvSetProfilerData_f(scratch, count, &device, &measured) : 0;
        deleteDataSets();
        if (scratch) KvFreeKvProfilerRef_f(scratch);
        const QString message = result == 10 ? engineErrorMessage(result) : QString();
        if (!message.isEmpty())
        {
            found = QFileInfo(file).fileName() + QStringLiteral(": ") + message +
                    mergedPatchNote(message);
            break;
        }
    }
    inputFiles = all;
    pairingProblem = pairing;
    patchesLeftOut = leftOut;
    return found;
}

void Orvik3Profiling::averageAndConcatenate(std::vector<colorParent*>** deviceOut,
                                            std::vector<colorParent*>** measurementOut, QStringList files)
{
    auto* devices = new ColourList;
    auto* measurements = new ColourList;
    std::vector<unsigned> counts;
    // Each distinct device value and its place: the merge stays linear in the patches.
    std::unordered_map<DeviceKey, size_t, DeviceKey::Hash> known;
    QVector<int> deviceNumbers, measurementNumbers;
    *deviceOut = *measurementOut = nullptr;

    bool labMode = false;
    for (const QString& file : files)
    {
        int kind = -1;
        IsMeasurementData(file, kind);
        if (kind != 2)
            labMode = true;
    }

    auto fail = [&]
    {
        deleteList(devices);
        deleteList(measurements);
    };

    for (const QString& file : files)
    {
        int deviceKind = -1, measureKind = -1;
        if (!IsReferenceData(file, deviceKind) || !IsMeasurementData(file, measureKind) || deviceKind < 0
            || deviceKind > 3)
            return fail();
        const CgatsFile& data = measurementFile(file);
        ColourList* fileDevices = readDevice(data, deviceKind, &deviceNumbers);
        ColourList* fileMeasurements =
            readMeasurements(data, measureKind, observerMade(), labMode, &measurementNumbers);
        if (!fileDevices || !fileMeasurements || deviceNumbers.isEmpty() || deviceNumbers != measurementNumbers
            || fileDevices->size() != fileMeasurements->size())
        {
            if (fileDevices && fileMeasurements)
                pairingProblem = unreadablePatch(data, file, deviceNumbers, measurementNumbers);
            deleteList(fileDevices);
            deleteList(fileMeasurements);
            return fail();
        }

        bool ok = true;
        for (size_t j = 0; j < fileDevices->size() && ok; ++j)
        {
            colorParent*& d = (*fileDevices)[j];
            colorParent*& m = (*fileMeasurements)[j];
            // All device values are of one colour space.
            if (!devices->empty() && devices->front()->getColorSpaceID() != d->getColorSpaceID())
            {
                ok = false;
                break;
            }
            const auto found = known.find(DeviceKey(*d));
            const qsizetype match = found == known.end() ? -1 : qsizetype(found->second);
            // Lab in Lab mode; spectra (already on the engine's grid) otherwise.
            const bool lab = m->getColorSpaceID() == VtroGenColNS::VtroColorSpaceLab;
            if (labMode != lab)
            {
                ok = false;
                break;
            }
            if (match >= 0)
            {
                const unsigned n = counts[size_t(match)];
                if (labMode)
                {
                    auto* stored = static_cast<colorLab*>((*measurements)[size_t(match)]);
                    const auto* fresh = static_cast<const colorLab*>(m);
                    stored->L = (n * stored->L + fresh->L) / (n + 1);
                    stored->a = (n * stored->a + fresh->a) / (n + 1);
                    stored->b = (n * stored->b + fresh->b) / (n + 1);
                }
                else
                {
                    auto* stored = static_cast<colorSpectrum*>((*measurements)[size_t(match)]);
                    const auto* fresh = static_cast<const colorSpectrum*>(m);
                    for (unsigned i = 0; i < 36; ++i)
                        stored->setEntry(i, float((double(fresh->entry(i)) + n * double(stored->entry(i))) / (n + 1)));
                }
                counts[size_t(match)] = n + 1;
            }
            else
            {
                known.emplace(DeviceKey(*d), devices->size());
                devices->push_back(d);
                d = nullptr;
                measurements->push_back(m);
                m = nullptr;
                counts.push_back(1);
            }
        }
        deleteList(fileDevices);
        deleteList(fileMeasurements);
        if (!ok)
            return fail();
    }
    *deviceOut = devices;
    *measurementOut = measurements;
}

QString Orvik3Profiling::mergedPatchNote(const QString& message)
{
    int firstDevice = -1, firstMeasure = -1;
    if (inputFiles.isEmpty() || !IsReferenceData(inputFiles.first(), firstDevice)
        || !IsMeasurementData(inputFiles.first(), firstMeasure))
        return QString();
    // The patches the message names, in their order.
    QList<int> named;
    const QRegularExpression patchNumber(QStringLiteral("\\bpatch (\\d+)\\b"));
    for (auto it = patchNumber.globalMatch(message); it.hasNext();)
    {
        const int n = it.next().captured(1).toInt();
        if (n > 0 && !named.contains(n))
            named.append(n);
    }
    if (named.isEmpty())
        return QString();
    // The merge again, as averageAndConcatenate makes it: each distinct device value in the
    // order it first appears, with every patch of the files that shows it.
    struct Source
    {
        QString file;
        int number;
        double L, a, b;
    };
    std::vector<std::vector<Source>> merged;
    std::unordered_map<DeviceKey, size_t, DeviceKey::Hash> known;
    for (const QString& file : std::as_const(inputFiles))
    {
        int deviceKind = -1, measureKind = -1;
        if (!IsReferenceData(file, deviceKind) || !IsMeasurementData(file, measureKind))
            return QString();
        const CgatsFile& data = measurementFile(file);
        QVector<int> deviceNumbers, measurementNumbers;
        ColourList* devices = readDevice(data, deviceKind, &deviceNumbers);
        ColourList* measurements =
            readMeasurements(data, measureKind, observerMade(), true, &measurementNumbers);
        const bool paired = devices && measurements && devices->size() == measurements->size()
                            && deviceNumbers == measurementNumbers && size_t(deviceNumbers.size()) == devices->size();
        for (size_t j = 0; paired && j < devices->size(); ++j)
        {
            const auto [at, fresh] = known.emplace(DeviceKey(*(*devices)[j]), merged.size());
            if (fresh)
                merged.emplace_back();
            const auto* lab = static_cast<const colorLab*>((*measurements)[j]);
            merged[at->second].push_back({QFileInfo(file).fileName(), deviceNumbers[qsizetype(j)], lab->L, lab->a, lab->b});
        }
        deleteList(devices);
        deleteList(measurements);
        if (!paired)
            return QString();
    }
    const auto labText = [](const Source& s)
    {
        return QStringLiteral("%1 patch %2: L* %3 a* %4 b* %5")
            .arg(s.file, QString::number(s.number), QString::number(s.L, 'g', 6), QString::number(s.a, 'g', 6),
                 QString::number(s.b, 'g', 6));
    };
    QString note;
    for (const int n : std::as_const(named))
    {
        if (size_t(n) > merged.size())
            continue;
        const std::vector<Source>& sources = merged[size_t(n) - 1];
        if (sources.size() == 1 && inputFiles.size() == 1 && sources.front().number == n)
            continue;
        if (sources.size() == 1)
        {
            note += QLatin1Char('\n') + tr("Patch %1 above is %2").arg(QString::number(n), labText(sources.front()));
            continue;
        }
        QStringList each;
        for (const Source& s : sources)
            each.append(labText(s));
        note += QLatin1Char('\n') + tr("Patch %1 above is the mean of %2 patches of the same device values, as "
                                       "measured: %3")
                                        .arg(QString::number(n), QString::number(sources.size()), each.join(QStringLiteral("; ")));
    }
    return note;
}

QString Orvik3Profiling::spectralNormRefusal(const QString& file)
{
    // A file that states its SPECTRAL_NORM is read on it (the perfect white at the norm);
    // a reflectance reaches a little above 1 at most (a brightened paper), and the engine
    // takes none above 2. A chart's paper reflects far more than a few percent.
    int kind = -1;
    if (!IsMeasurementData(file, kind) || kind != 2)
        return QString();
    const CgatsFile& data = measurementFile(file);
    const double norm = data.spectralNorm();
    double largest = 0.0;
    int patch = 0;
    QString field;
    if (!data.largestSpectralValue(largest, patch, field))
        return QString();
    const QString name = QFileInfo(file).fileName();
    // A scale the field names state (or a CTI3 file's maker) is weighed as a SPECTRAL_NORM is:
    // percentages that nowhere reach 1.5, or fractions above 2, are on another scale.
    QString statedBy;
    // A SPECTRAL_NORM and field names that state different scales leave the scale to a guess.
    if (const double named = norm > 0.0 ? data.namedSpectralNorm(&statedBy) : 0.0;
        named > 0.0 && (named >= 50.0) != (norm >= 50.0))
        return tr("%1: the file states the scale of its spectra in two ways that disagree: "
                  "SPECTRAL_NORM %2 (%3) "
                  "and the field names (%4, %5). Correct the SPECTRAL_NORM or the field names, or "
                  "export the "
                  "spectra again")
            .arg(name, QString::number(norm, 'g', 10),
                 norm >= 50.0 ? tr("percentages") : tr("fractions of 1"), statedBy,
                 named >= 50.0 ? tr("percentages") : tr("fractions of 1"));
    if (const double named = norm > 0.0 ? 0.0 : data.namedSpectralNorm(&statedBy); named > 0.0)
    {
        if (named >= 50.0 && largest <= 1.5)
            return tr("%1: the file says its spectra are percentages (%2), but they look like "
                      "fractions of 1: they "
                      "reach only %3 (patch %4, field %5). Export the spectra again")
                .arg(name, statedBy, QString::number(largest, 'g', 10), QString::number(patch),
                     field);
        if (named < 50.0 && largest > 2.0)
            return tr("%1: the file says its spectra are fractions of 1 (%2), but they look like "
                      "percentages: they "
                      "reach %3 (patch %4, field %5). Export the spectra again")
                .arg(name, statedBy, QString::number(largest, 'g', 10), QString::number(patch),
                     field);
        // Values above 200 are on no scale the names state: said as without a norm, below.
        if (!(largest > 200.0)) return QString();
    }
    // A CTI3 file's SPEC_ bands without a norm are its maker's percentages, read so however
    // dark: Lab or XYZ beside them tell a dark chart from fractions (and refuse spectra they
    // disagree with). Without them, spectra that nowhere reach 1.5 % belong to no printed
    // chart: its paper reflects far more. Read as percentages they would be a black chart,
    // read as fractions a guess; only the file can say which.
    if (data.spectralScaleUnknown())
        return tr("%1: the file begins with CTI3 and states no SPECTRAL_NORM, so its spectra are "
                  "percentages (the perfect white at 100), but they look like fractions of 1: "
                  "they reach only %2 (patch %3, field %4), and no paper is that dark. Add "
                  "SPECTRAL_NORM \"1\" to the file if its spectra are fractions of 1, or export "
                  "the spectra again")
            .arg(name, QString::number(largest, 'g', 10), QString::number(patch), field);
    // Without a norm, spectra above 2 are read as percentages; above 200 they are on no
    // scale a reflectance reaches as a percentage (per mille, say), and only the file can
    // tell which.
    if (!(norm > 0.0))
    {
        if (!(largest > 200.0))
            return QString();
        return tr("%1: its spectra reach %2 (patch %3, field %4), above 200, and the file states no "
                  "SPECTRAL_NORM: spectra on such a scale (per mille, say) need a SPECTRAL_NORM naming the "
                  "perfect white (1000 for per mille). Add it to the file, or export the spectra again")
            .arg(name, QString::number(largest, 'g', 10), QString::number(patch), field);
    }
    const QString normText = QString::number(norm, 'g', 10);
    // The other way round: a norm of percentages (the perfect white at 100) over spectra
    // that nowhere reach 1.5 % - no chart's paper is that dark, they are fractions of 1 (the
    // engine would see a black paper and blame the print).
    constexpr double kFractionsAtMost = 1.5;
    if (norm >= 50.0 && largest <= kFractionsAtMost)
        return tr("%1: the file's SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but "
                  "they look like fractions of 1: they reach only %3 (patch %4, field %5). Correct the file's "
                  "SPECTRAL_NORM to 1, or export the spectra again")
            .arg(name, normText, QString::number(largest, 'g', 10), QString::number(patch), field);
    if (!(largest / norm > 2.0))
        return QString();
    // Values that fit percentages (the perfect white at 100) are named so.
    if (largest <= 200.0 && 100.0 / norm > 2.0)
        return tr("%1: the file's SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but "
                  "they look like percentages: they reach %3 (patch %4, field %5). Correct the file's "
                  "SPECTRAL_NORM to 100, or export the spectra again")
            .arg(name, normText, QString::number(largest, 'g', 10), QString::number(patch), field);
    return tr("%1: the file's SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they "
              "reach %3 (patch %4, field %5), far more than any print reflects. Correct the file's SPECTRAL_NORM, "
              "or export the spectra again")
        .arg(name, normText, QString::number(largest, 'g', 10), QString::number(patch), field);
}

QString Orvik3Profiling::labScaleRefusal(const QString& file)
{
    // L* runs from 0 to 100 and a chart's paper lies far above 20: a file whose every L*
    // is 1.5 or below wrote its Lab on a scale of 0 to 1 (the engine would see a black
    // paper and blame the print).
    int kind = -1;
    if (!IsMeasurementData(file, kind) || kind != 0)
        return QString();
    double largest = 0.0;
    int patch = 0;
    bool any = false;
    measurementFile(file).forEachPatch(QStringLiteral("LAB_?"), 3, 0, 0,
                                       [&](int number, const double* v)
                                       {
                                           if (std::isfinite(v[0]) && (!any || v[0] > largest))
                                           {
                                               any = true;
                                               largest = v[0];
                                               patch = number;
                                           }
                                           return true;
                                       });
    constexpr double kFractionsAtMost = 1.5;
    if (!any || largest > kFractionsAtMost)
        return QString();
    return tr("%1: every L* of the file is at most %2 (patch %3), but L* runs from 0 to 100 and no paper is that "
              "dark: the Lab values look written on a scale of 0 to 1. Export the measurements again with L* from "
              "0 to 100")
        .arg(QFileInfo(file).fileName(), QString::number(largest, 'g', 10), QString::number(patch));
}

QString Orvik3Profiling::xyzScaleRefusal(const QString& file)
{
    // XYZ measurements are read on the scale of Y 100 for the perfect white (or of 1, found
    // by the values' range, or taken to the white when the file says they are absolute). A
    // print reflects hardly more light than the perfect white (a brightened paper a little
    // more, which the margin leaves alone): a Y above 110 is a file of another scale (a
    // luminance in cd/m²), whose lighter patches would all read as L* 100 - unless the
    // file's paper lies below it, when the patches above are misreadings, not a scale.
    int kind = -1;
    if (!IsMeasurementData(file, kind) || kind != 1)
        return QString();
    const CgatsFile& data = measurementFile(file);
    const double scale = data.xyzScale();
    // A file taken to its largest Y (absolute values without their white's luminance) is
    // looked at for a largest Y that is no white: one far above the paper's.
    const bool toLargest = data.xyzTakenToLargest();
    if (scale != 1.0 && !toLargest)
        return QString();
    std::vector<std::pair<int, double>> patches; // number and Y as the file writes it
    double largest = 0.0;
    data.forEachPatch(QStringLiteral("XYZ_?"), 3, 0, 0,
                      [&](int number, const double* v)
                      {
                          if (std::isfinite(v[1]))
                          {
                              largest = std::max(largest, v[1]);
                              patches.emplace_back(number, v[1]);
                          }
                          return true;
                      });
    constexpr double kBrightenedPaperY = 110.0;
    if (!toLargest && !(largest > kBrightenedPaperY))
        return QString();
    // The paper's Y on the file's own scale, when the file pairs a patch of no ink with it.
    colorLab paper;
    double paperY = -1.0;
    if (paperLab(file, paper) && scale > 0.0)
    {
        const double fy = (paper.L + 16.0) / 116.0;
        paperY = (fy > 6.0 / 29.0 ? fy * fy * fy : (fy - 16.0 / 116.0) * 3.0 * 36.0 / 841.0) * 100.0 / scale;
    }
    // The border above which a patch is no print: Y 110, or for a file taken to its largest
    // Y, the paper's with the same margin.
    const double border = toLargest ? (paperY > 0.0 ? paperY * kBrightenedPaperY / 100.0 : largest) : kBrightenedPaperY;
    if (!(largest > border))
        return QString();
    const QString name = QFileInfo(file).fileName();
    if (toLargest || (paperY >= 0.0 && paperY <= kBrightenedPaperY))
    {
        QStringList above;
        qsizetype count = 0;
        for (const auto& [number, y] : patches)
            if (y > border && ++count <= 5)
                above.append(tr("patch %1 (Y %2)").arg(QString::number(number), QString::number(y, 'g', 10)));
        if (count > 5)
            above.append(tr("%1 more").arg(count - 5));
        const QString list = above.join(QStringLiteral(", "));
        if (toLargest)
            return tr("%1: %2 far lighter than the paper (Y %3), while the file's values are taken to its "
                      "lightest patch (NORMALIZED_TO_Y_100 \"NO\"): misreadings, not the white; measure them again or "
                      "leave them out")
                .arg(name, list, QString::number(paperY, 'f', 1));
        return tr("%1: %2 lighter than the perfect white (Y 100) in a file whose paper has Y %3: misreadings, "
                  "not a file of another scale; measure them again or leave them out")
            .arg(name, list, QString::number(paperY, 'f', 1));
    }
    return tr("%1: XYZ values up to Y %2 are read on the scale on which the perfect white has Y 100, and no "
              "print is lighter than that: absolute values (a luminance in cd/m²) must first be taken to the "
              "white (the white at Y 100); a CGATS file that says NORMALIZED_TO_Y_100 \"NO\" is so taken "
              "when it is read")
        .arg(name, QString::number(largest, 'g', 10));
}

void Orvik3Profiling::syncColorVectors(Vtro_ColorVec** device, Vtro_ColorVec** measurement,
                                       QVector<int>* deviceNumbers, QVector<int>* measurementNumbers)
{
    if (!device || !measurement || !*device || !*measurement || !deviceNumbers || !measurementNumbers)
        return;
    if (*deviceNumbers == *measurementNumbers)
        return;
    auto* newDevice = new Vtro_ColorVec;
    auto* newMeasurement = new Vtro_ColorVec;
    for (qsizetype i = 0; i < measurementNumbers->size(); ++i)
    {
        const qsizetype at = deviceNumbers->indexOf(measurementNumbers->at(i));
        if (at < 0)
            continue;
        Vtro_GenericColor* d = (*device)->getColorAtIndex(unsigned(at), nullptr);
        Vtro_GenericColor* m = (*measurement)->getColorAtIndex(unsigned(i), nullptr);
        if (!d || !m)
            continue;
        // Moved: the old vectors give up the colours without deleting them.
        (*device)->setColorAtIndex(unsigned(at), nullptr, false, nullptr);
        (*measurement)->setColorAtIndex(unsigned(i), nullptr, false, nullptr);
        newDevice->addColor(d, nullptr);
        newMeasurement->addColor(m, nullptr);
    }
    delete *device;
    delete *measurement;
    *device = newDevice;
    *measurement = newMeasurement;
}
