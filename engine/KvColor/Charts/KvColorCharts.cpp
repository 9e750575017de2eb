/*
 * Holds a colour chart as a list of typed matrices, one column per patch, beside a database of
 * header entries and the file it belongs to. Matrices are found by exact type or by class, and
 * AddMatrix and RemoveMatrix work out the channel names and colours again and store them in that
 * database. The strip layout lives there too, as one signed number that GetOrientation reads and
 * GetSize turns into columns and rows. Free functions decide whether two device or measured values
 * are the same colour, under the light and observer a header states. Header entries belong in
 * place before the first matrix, which brings a stated orientation within its own width.
 */
#include "KvColor/Charts/KvColorCharts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvStatistic.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
KvString Decimal(long value)
{
    return KvString::printf("%ld", value);
}

// These two names hold a number, so SetInfo sends their text through its int overload instead of
// storing it as it stands.
bool IsOrientationName(const KvString& name)
{
    return name.cmpIgnoreCase("KVORIENTATION") == 0 || name.cmpIgnoreCase("LGOROWLENGTH") == 0;
}

} // namespace

// ---------------------------------------------------------------------------------
// Construction

KvColorChart::KvColorChart() = default;

KvColorChart::KvColorChart(const KvMatrix& device, const KvMatrix& measurement,
                           const KvDataBase* info)
{
    // A copy of the entries as they stand: a name stated twice (two MEASUREMENT_SOURCE lines
    // of a file) keeps both statements, in their order.
    if (info != nullptr) fInfo.MergeDB(info, true, false);
    // The entries are merged before this, so that AddMatrix finds a stated orientation and can
    // limit it to the patch count. The device matrix goes first because the first matrix gives
    // that width and is the type GetType(0) reports. A matrix without a type is skipped.
    SetMatrix(device, false);
    SetMatrix(measurement, false);
}

KvColorChart::KvColorChart(const KvFileSpec& fileSpec)
{
    // A path that is no file leaves the chart empty without an error.
    if (fileSpec.IsFile()) ReadFromFile(fileSpec);
}

KvColorChart::KvColorChart(const KvString& text)
{
    if (!text.isEmpty()) ReadFromString(text, 0);
}

KvColorChart::KvColorChart(const KvColorChart& other)
    : KvObject(other), fMatrices(other.fMatrices), fInfo(other.fInfo), fFileSpec(other.fFileSpec)
{
}

KvColorChart& KvColorChart::operator=(const KvColorChart& other)
{
    if (this != &other)
    {
        KvObject::operator=(other);
        fMatrices = other.fMatrices;
        fInfo = other.fInfo;
        fFileSpec = other.fFileSpec;
    }
    return *this;
}

KvColorChart::~KvColorChart() = default;

void KvColorChart::Swap(KvColorChart& other)
{
    // The matrices are moved, while the entries and the file specification change places through
    // temporary copies.
    KvArray<KvMatrix> matrices(std::move(fMatrices));
    fMatrices = std::move(other.fMatrices);
    other.fMatrices = std::move(matrices);
    KvDataBase info(fInfo);
    fInfo = other.fInfo;
    other.fInfo = info;
    KvFileSpec fileSpec(fFileSpec);
    fFileSpec = other.fFileSpec;
    other.fFileSpec = fileSpec;
}

// ---------------------------------------------------------------------------------
// Matrices

void KvColorChart::SetMatrix(const KvMatrix& m, bool replaceClass)
{
    const unsigned long type = m.GetType();
    // A matrix without a type could not be found again by any lookup, so it is not stored.
    if (type == 0) return;
    if (replaceClass)
    {
        // Removes every matrix of the class, Lab and XYZ alike for a measured one. Running from
        // the end keeps the indexes still to be visited valid after a removal.
        for (int i = fMatrices.GetCount() - 1; i >= 0; --i)
            if (KvColorType::SameColorSpaceClass(fMatrices[i].GetType(), type)) fMatrices.Remove(i);
        AddMatrix(m);
        return;
    }
    for (int i = 0; i < fMatrices.GetCount(); ++i)
    {
        if (fMatrices[i].GetType() == type)
        {
            // Replacing in place keeps the matrix's position, which matters because the first
            // matrix sets the chart's width and its default type.
            fMatrices[i] = m;
            return;
        }
    }
    AddMatrix(m);
}

void KvColorChart::RemoveMatrix(int index)
{
    if (index < 0 || index >= fMatrices.GetCount()) return;
    fMatrices.Remove(index);
    // The stored channel colours come from pairing device and measured patches, so they are worked
    // out again once a matrix is gone.
    UpdateChannelInfo();
}

void KvColorChart::AddMatrix(const KvMatrix& m)
{
    fMatrices.AddBack(m);
    UpdateChannelInfo();
    if (fMatrices.GetCount() == 1)
    {
        // Only the first matrix brings a width to check the orientation against. Passing false
        // reads a stated value without computing and storing one.
        int o = GetOrientation(false);
        const int w = fMatrices[0].Width();
        if (o != 0 && w != 0)
        {
            // Keeps the size between -w and w. With 100 patches a stated 200 becomes 100 and -200
            // becomes -100, one full strip in either direction. SetInfo then writes the result
            // under both orientation names.
            if (o > w) o = w;
            if (o < -w) o = -w;
            SetInfo(KvString("KVORIENTATION"), o);
        }
    }
}

// Type 0 asks for the first matrix's type. Otherwise an exact match wins over a class match, and
// the answer is the type actually held, not the class asked for; 0 means that nothing fits.
unsigned long KvColorChart::GetType(unsigned long type) const
{
    if (fMatrices.IsEmpty()) return 0;
    if (type == 0) return fMatrices[0].GetType();
    for (int i = 0; i < fMatrices.GetCount(); ++i)
        if (fMatrices[i].GetType() == type) return type;
    if (KvColorType::IsColorSpaceClass(type))
        for (int i = 0; i < fMatrices.GetCount(); ++i)
            if (KvColorType::SameColorSpaceClass(fMatrices[i].GetType(), type))
                return fMatrices[i].GetType();
    return 0;
}

KvMatrix KvColorChart::GetMatrix(unsigned long type) const
{
    // For type 0 or the measured class, reflectance is preferred to Lab and Lab to any other
    // measured type, whatever their order in the list. So with CMYK stored before Lab, GetType(0)
    // says CMYK while GetMatrix(0) returns the Lab matrix.
    if (type == 0 || type == kCIEClass)
    {
        bool hasRefl = false, hasLab = false;
        for (int i = 0; i < fMatrices.GetCount(); ++i)
        {
            hasRefl = hasRefl || fMatrices[i].GetType() == kRefl;
            hasLab = hasLab || fMatrices[i].GetType() == kLab;
        }
        if (hasRefl)
            type = kRefl;
        else if (hasLab)
            type = kLab;
        else if (type == 0)
            type = GetType(kCIEClass);
    }
    if (fMatrices.IsEmpty()) return KvMatrix();
    // Type is still 0 here only when the chart has no measured matrix; the first one is returned
    // then.
    if (type == 0) return fMatrices[0];
    for (int i = 0; i < fMatrices.GetCount(); ++i)
        if (fMatrices[i].GetType() == type) return fMatrices[i];
    if (KvColorType::IsColorSpaceClass(type))
        for (int i = 0; i < fMatrices.GetCount(); ++i)
            if (KvColorType::SameColorSpaceClass(fMatrices[i].GetType(), type)) return fMatrices[i];
    return KvMatrix();
}

// Brings reflectance given in percent to factors and reports the scale used. Other types, empty
// matrices and values already in factors come back unchanged with factor 1.
KvMatrix KvColorChart::CorrectMatrix(const KvMatrix& m, double* factor)
{
    if (factor != nullptr) *factor = 1.0;
    if (m.GetType() == kRefl && m.Height() > 0 && m.Width() > 0)
    {
        // The middle band alone decides for the whole matrix. A peak of 85 there is taken as
        // percent and becomes 0.85, while a peak of 1.2 stays, because the limit of 5 leaves room
        // for factors above 1.
        const int row = m.Height() / 2;
        double peak = m.Value(row, 0);
        for (int col = 1; col < m.Width(); ++col)
            if (m.Value(row, col) > peak) peak = m.Value(row, col);
        if (peak > 5.0)
        {
            if (factor != nullptr) *factor = 0.01;
            return m * 0.01;
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------
// Info

KvString KvColorChart::GetKey(InfoKey key)
{
    // The order is tied to the InfoKey numbers: key 1 is the first name and key 5 is
    // KVORIENTATION. Inserting a name in the middle would shift the meaning of every key after it.
    static const char* const kKeys[] = {
        "LGOROWLENGTH",
        "INSTRUMENT",
        "INSTRUMENTATION",
        "PURPOSE",
        "KVORIENTATION",
        "REFERENCE_PROFILE",
        "CREATED",
        "ORIGINATOR",
        "FILE_DESCRIPTOR",
        "FILTER",
        "POLARIZATION",
        "MEASUREMENT_GEOMETRY",
        "WEIGHTING_FUNCTION",
        "OBSERVER_ANGLE",
        "MEASUREMENT_SOURCE",
    };
    const int k = static_cast<int>(key);
    if (k >= 1 && k <= 15) return KvString(kKeys[k - 1]);
    switch (k)
    {
    case kInfoCxFMeasurementType:
        return KvString(".CxF/ColorSpec/Current/MeasurementSpec/MeasurementType");
    case kInfoCxFDeviceIllumination:
        return KvString(".CxF/ColorSpec/Current/MeasurementSpec/Device/DeviceIllumination");
    case kInfoCxFSingleAngleConfiguration:
        return KvString(".CxF/ColorSpec/Current/MeasurementSpec/GeometryChoice/SingleAngle/"
                        "SingleAngleConfiguration");
    default:
        // A key with no name is a caller's error and throws, whereas GetIndexedKey answers an
        // unknown key with an empty text.
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
}

// Builds the path of one patch's entry, so kSampleID with index 7 gives "SAMPLE_ID/7".
KvString KvColorChart::GetIndexedKey(IndexedInfoKey key, long index)
{
    const KvString i = KvString::printf("%lu", static_cast<unsigned long>(index));
    switch (key)
    {
    case kSampleID:
        return KvString("SAMPLE_ID/") + i;
    case kSampleName:
        return KvString("SAMPLE_NAME/") + i;
    case kSampleLoc:
        return KvString("SAMPLE_LOC/") + i;
    case kCxFObjectGUID:
        return KvString(".CxF/Objects/") + i + KvString("/GUID");
    case kSpotInkTintLevel:
        return KvString(".CxF/SpotInk/SAMPLE_ID/") + i + KvString("/TintLevel");
    case kSpotInkBackground:
        return KvString(".CxF/SpotInk/SAMPLE_ID/") + i + KvString("/Background");
    default:
        return KvString();
    }
}

KvString KvColorChart::GetInfo(InfoKey key, const KvString& defaultValue) const
{
    return fInfo.GetString(GetKey(key), defaultValue);
}

KvString KvColorChart::GetIndexedInfo(IndexedInfoKey key, long index,
                                      const KvString& defaultValue) const
{
    const KvString path = GetIndexedKey(key, index);
    // An unknown key has no path, so the default is returned without asking the database.
    if (path.isEmpty()) return defaultValue;
    return fInfo.GetString(path, defaultValue);
}

void KvColorChart::SetInfo(const KvString& name, const KvString& value)
{
    // Orientation goes through the int overload, so that the limit by chart width and the copy to
    // LGOROWLENGTH apply to text values as well.
    if (IsOrientationName(name))
    {
        // Held inside int's range, so that a long beyond it is not cast into another number.
        const long v = value.atol();
        const long limit = std::numeric_limits<int>::max();
        SetInfo(name, static_cast<int>(std::clamp(v, -limit, limit)));
    }
    else
        fInfo.SetString(name, value);
}

void KvColorChart::SetInfo(const KvString& name, int value)
{
    // KVORIENTATION is capped at the first matrix's width when there is one, and the same number
    // is written to LGOROWLENGTH so that both names agree. Other names are stored unchanged.
    if (name.cmpIgnoreCase("KVORIENTATION") == 0)
    {
        if (!fMatrices.IsEmpty() && value > fMatrices[0].Width()) value = fMatrices[0].Width();
        fInfo.SetInt("LGOROWLENGTH", value);
    }
    fInfo.SetInt(name, value);
}

void KvColorChart::SetInfo(InfoKey key, const KvString& value)
{
    SetInfo(GetKey(key), value);
}

void KvColorChart::SetInfo(InfoKey key, int value)
{
    // Keys numbered 256 and above take no number; the call does nothing for them.
    if (static_cast<int>(key) >= 256) return;
    SetInfo(GetKey(key), value);
}

void KvColorChart::SetIndexedInfo(IndexedInfoKey key, long index, const KvString& value)
{
    SetInfo(GetIndexedKey(key, index), value);
}

void KvColorChart::MergeInfoDB(const KvDataBase& db)
{
    fInfo.MergeDB(&db, false, false);
}

// Tells whether CMYK in percent is merely the inverse of RGB on a 0 to 255 scale. Black must be
// within 0.5 of zero and each ink within 0.5 of 100 - rgb / 2.55: a red of 51 asks for 80 percent
// cyan, so 79.6 passes and 79 does not.
bool KvCMYKIsRGB(const double cmyk[4], const double rgb[3])
{
    constexpr double kSameDeviceColour = 0.5;
    bool same = std::fabs(cmyk[3]) <= kSameDeviceColour;
    for (int c = 0; c < 3; ++c)
        same = same && std::fabs(cmyk[c] - (100.0 - rgb[c] / 2.55)) <= kSameDeviceColour;
    return same;
}

namespace
{
bool IsInkGroup(unsigned long type)
{
    return type == kCMYK || type == kCMY || KvColorType::IsMultiColorSpace(type);
}
} // namespace

bool KvIsComparedDeviceType(unsigned long type)
{
    return IsInkGroup(type) || type == kRGB || type == kGRAY;
}

// Values of one type, or of two ink types with the same channel count, are compared number by
// number. Inks against RGB go through the inverse rule of KvCMYKIsRGB, and any other pair of types
// does not agree.
bool KvDeviceValuesAgree(unsigned long typeA, const double* a, unsigned long typeB, const double* b)
{
    const int dimA = KvColorType::GetDim(typeA);
    const int dimB = KvColorType::GetDim(typeB);
    if (typeA == typeB || (IsInkGroup(typeA) && IsInkGroup(typeB) && dimA == dimB))
    {
        // Values of one scale agree as the same number: the same text read twice.
        for (int k = 0; k < dimA; ++k)
            if (std::fabs(a[k] - b[k]) > 1e-9 * (1.0 + std::fabs(a[k]))) return false;
        return true;
    }
    // Swaps the sides so that the inks come first. The swapped call has RGB second and cannot come
    // back here, so the recursion is one level deep.
    if (typeA == kRGB && IsInkGroup(typeB)) return KvDeviceValuesAgree(typeB, b, typeA, a);
    if (typeB != kRGB || !IsInkGroup(typeA)) return false;
    if (dimA == 4) return KvCMYKIsRGB(a, b);
    // Only three or four inks can be the inverse of RGB; three are compared as CMYK with no black.
    if (dimA != 3) return false;
    const double inks[4] = {a[0], a[1], a[2], 0.0};
    return KvCMYKIsRGB(inks, b);
}

bool KvIsComparedMeasuredType(unsigned long type)
{
    return type == kXYZ || type == kLab || type == KvSig("LCh ") || type == KvSig("Luv ") ||
           type == KvSig("Yxy ") || type == kRefl || type == KvSig("tran");
}

namespace
{
// The lights two measured groups are compared under: D50 and D65, each with the 2 and the
// 10 degree observer, white Y = 100.
const std::vector<KvCIETrafo>& ComparisonLights()
{
    // The list is built by the first caller and shared afterwards, since these four conversions
    // serve every comparison made without a stated light. Callers get it as const and must not
    // change it.
    static std::vector<KvCIETrafo>* published = nullptr;
    static int lockCounter = 0;
    return KvBuildOnce(published, lockCounter,
                       []
                       {
                           auto* lights = new std::vector<KvCIETrafo>;
                           for (const bool d65 : {false, true})
                               for (const bool tenDegree : {false, true})
                               {
                                   // The reference is good only until the next emplace_back may
                                   // move the vector's storage, so each light is finished within
                                   // its own pass.
                                   KvCIETrafo& t = lights->emplace_back(0, kLab);
                                   if (tenDegree) t.SetObserver(Observer10Deg());
                                   t.SetWhiteBase(d65 ? D65Emission() : D50Emission(), 100.0);
                               }
                           return lights;
                       });
}
} // namespace

namespace
{
// Both values are taken to Lab under the same light first, which lets a spectrum be compared with
// a colorimetric value.
double Difference(const KvCIETrafo& light, const KvVector& a, const KvVector& b)
{
    // The weighted differences' length is CIEDE2000 (its rotation term folded in).
    const KvVector v =
        KvColorDifference::DifferenceDeltaE2000(light.Convert(kLab, a), light.Convert(kLab, b));
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::string UpperWord(std::string w)
{
    // The cast matters for bytes above 0x7F, such as those of a degree sign: toupper is undefined
    // for negative values.
    for (char& c : w)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

// Reads the light and observer of one header value into stated (the first of each stays).
void ReadStatedLight(const KvString& text, const char* keyword, KvStatedLight& stated)
{
    const std::string value(text.c_str(), static_cast<size_t>(text.length()));
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never reach the list.
    for (const char c : value + " ")
    {
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '"')
        {
            if (!word.empty()) words.push_back(word);
            word.clear();
        }
        else
            word += c;
    }
    // The word before a value says what it is; a keyword of its own says it for the first.
    std::string key = keyword;
    // Traced for "ILLUMINANT, D50, OBSERVER_ANGLE, 2 degree": ILLUMINANT becomes the key, D50 is
    // read as its light and clears the key, OBSERVER_ANGLE becomes the key, 2 is read as the
    // observer, and "degree" meets no key and is passed over.
    for (const std::string& w : words)
    {
        const std::string upper = UpperWord(w);
        // WHITEBASE and FILTER are keys too, though nothing is read for them: the word after them
        // is used up, so that it is not taken for a light or an observer.
        if (upper.rfind("ILLUMINA", 0) == 0 || upper.rfind("OBSERVER", 0) == 0 ||
            upper == "WHITEBASE" || upper == "FILTER")
        {
            key = upper;
            continue;
        }
        if (key.rfind("ILLUMINA", 0) == 0 && stated.emission.GetDim() == 0)
        {
            // The upper-case form is tried first, so "d50" is found as D50; the word as written is
            // the second chance for names with small letters.
            for (const std::string& name : {upper, w})
                if (KvIsLightName(KvString(name.c_str())))
                {
                    stated.emission =
                        KvString2KvColor(KvSig("emis"), KvString(name.c_str()), false);
                    stated.light = KvString(name.c_str());
                    break;
                }
        }
        else if (key.rfind("OBSERVER", 0) == 0 && stated.observer == 0)
        {
            // "2", "10", "2°", "10 degree", "10deg".
            size_t digits = 0;
            while (digits < w.size() && std::isdigit(static_cast<unsigned char>(w[digits])))
                ++digits;
            const std::string number = w.substr(0, digits);
            // A number with a decimal point is no observer: "2.5" would otherwise pass as 2. A
            // text such as "20" fails below because its digits are neither "2" nor "10".
            const bool whole = digits == w.size() || w[digits] != '.';
            if (whole && (number == "2" || number == "10")) stated.observer = std::stoi(number);
        }
        // A key serves one word only, whether or not that word could be read.
        key.clear();
    }
}
} // namespace

// Reads a text that must be a single light name or observer and returns false for anything else,
// leaving stated untouched. On success only the half asked for is replaced.
bool KvReadStatedLightWord(const KvString& text, bool observer, KvStatedLight& stated)
{
    std::string value(text.c_str(), static_cast<size_t>(text.length()));
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    std::string number = value;
    std::string unit;
    if (observer)
    {
        // "2", "10", "2_Degree", "10 degree", "10deg", "2°": a degree word alone may follow.
        size_t digits = 0;
        while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits])))
            ++digits;
        // "2_Degree" splits into "2" and "_DEGREE", and dropping the one separator leaves a known
        // unit. "2.5" leaves ".5", which is no unit and is refused.
        number = value.substr(0, digits);
        unit = UpperWord(value.substr(digits));
        if (!unit.empty() && (unit[0] == '_' || unit[0] == ' ')) unit.erase(0, 1);
        if (!unit.empty() && unit != "DEGREE" && unit != "DEGREES" && unit != "DEG" &&
            unit != "\xC2\xB0")
            return false;
    }
    // A separator inside would make ReadStatedLight see several words and take the first, so such
    // a text is refused whole. Blank text ends here as well.
    if (number.empty() || number.find_first_of(" \t,;=\"") != std::string::npos) return false;
    // A fresh object is needed because ReadStatedLight keeps what is already set; reading straight
    // into stated would ignore the new value and report success for the old one.
    KvStatedLight read;
    ReadStatedLight(KvString(number.c_str()), observer ? "OBSERVER" : "ILLUMINANT", read);
    if (observer ? read.observer == 0 : read.emission.GetDim() == 0) return false;
    if (observer)
        stated.observer = read.observer;
    else
    {
        stated.emission = read.emission;
        stated.light = read.light;
    }
    return true;
}

KvStatedLight KvChartStatedLight(const KvDataBase& info)
{
    KvStatedLight stated;
    // The order is the priority, since the first light and the first observer found stay. The two
    // may come from different entries. An empty keyword means the value must name its own parts,
    // as in "ILLUMINANT, D50"; the others accept a bare "D50" or "2".
    const struct
    {
        const char* path;
        const char* keyword;
    } entries[] = {
        {"WEIGHTING_FUNCTION", ""},   {"WEIGHTING_FUNCTION/0", ""},   {"MEASUREMENT_SOURCE", ""},
        {"ILLUMINANT", "ILLUMINANT"}, {"ILLUMINATION", "ILLUMINANT"},
        {"ILLUMINATION_NAME", "ILLUMINANT"}, {"ILLUMINANT_NAME", "ILLUMINANT"},
        {"OBSERVER_ANGLE", "OBSERVER"}, {"OBSERVER", "OBSERVER"},
    };
    for (const auto& e : entries)
        if (info.Exists(KvString(e.path)))
            ReadStatedLight(info.GetString(KvString(e.path), KvString()), e.keyword, stated);
    return stated;
}

// Returns the smallest difference over the lights that fit the statement. A part not stated is
// tried both ways: with only the 10 degree observer given, D50 and D65 are both tried with it.
// With nothing stated the four common lights are used.
double KvMeasuredDifference(const KvVector& a, const KvVector& b, const KvStatedLight& stated)
{
    if (stated.emission.GetDim() == 0 && stated.observer == 0) return KvMeasuredDifference(a, b);
    double best = std::numeric_limits<double>::infinity();
    const auto consider = [&](const KvVector& emission, bool tenDegree)
    {
        KvCIETrafo light(0, kLab);
        if (tenDegree) light.SetObserver(Observer10Deg());
        light.SetWhiteBase(emission, 100.0);
        const double d = Difference(light, a, b);
        // A light that gives no number is left out. If none gives one the result stays infinite,
        // which no tolerance accepts.
        if (!std::isnan(d)) best = std::min(best, d);
    };
    const std::vector<KvVector> emissions =
        stated.emission.GetDim() != 0 ? std::vector<KvVector>{stated.emission}
                                      : std::vector<KvVector>{D50Emission(), D65Emission()};
    for (const KvVector& emission : emissions)
        for (const bool tenDegree : {false, true})
            if (stated.observer == 0 || (stated.observer == 10) == tenDegree)
                consider(emission, tenDegree);
    return best;
}

bool KvMeasuredValuesAgree(const KvVector& a, const KvVector& b, const KvStatedLight& light)
{
    const bool spectrum =
        KvColorType::IsSpectralSpace(a.GetType()) || KvColorType::IsSpectralSpace(b.GetType());
    // The limit is wider when either side is a spectrum, 2.0 instead of 1.0.
    return KvMeasuredDifference(a, b, light) <= (spectrum ? 2.0 : 1.0);
}

// The smallest difference under the four lights counts, so values agree if any one light explains
// them. An exact match ends the search early, as nothing can be smaller.
double KvMeasuredDifference(const KvVector& a, const KvVector& b)
{
    double best = std::numeric_limits<double>::infinity();
    for (const KvCIETrafo& light : ComparisonLights())
    {
        const double d = Difference(light, a, b);
        if (std::isnan(d)) continue;
        best = std::min(best, d);
        if (best == 0.0) break;
    }
    return best;
}

bool KvMeasuredValuesAgree(const KvVector& a, const KvVector& b)
{
    const bool spectrum =
        KvColorType::IsSpectralSpace(a.GetType()) || KvColorType::IsSpectralSpace(b.GetType());
    return KvMeasuredDifference(a, b) <= (spectrum ? 2.0 : 1.0);
}

// Drops sample entries numbered n and above, for a chart cut to n patches. Numbers start at 0, so
// n = 3 keeps 0, 1 and 2. A null database is accepted.
void KvStripSampleInfoDB(KvDataBase* db, long n)
{
    if (db == nullptr) return;
    static const char* const kChildren[] = {"SAMPLE_ID", "SAMPLE_NAME", "SAMPLE_LOC"};
    for (const char* name : kChildren)
    {
        KvDataBase* child = db->GetDB(KvString(name));
        if (child == nullptr || child->GetCount() <= n) continue;
        // Goes backwards because RemoveIndex moves the later entries down.
        for (int i = child->GetCount() - 1; i >= 0; --i)
            if (child->GetIndexedName(i).atol() >= n) child->RemoveIndex(i);
    }
}

void KvColorChart::StripInfo()
{
    // Without a matrix the count is 0, so the numbered sample entries all go.
    KvStripSampleInfoDB(&fInfo, fMatrices.IsEmpty() ? 0 : fMatrices[0].Width());
}

// ---------------------------------------------------------------------------------
// Strip layout

int KvColorChart::GetStripSize(long n)
{
    // Chooses a layout for n patches. The sign tells the direction, as GetSize reads it: a
    // positive result is the number of rows, a negative one the number of columns. Fewer than four
    // patches give 1.
    if (n < 4) return 1;
    // These counts have set layouts that come before the rules below: 46 gives 23 columns and 288
    // gives 18 rows.
    static const long kFixed[][2] = {
        {41, -41}, {42, -42},  {45, -45}, {46, -23},  {47, -47},  {54, -27},  {62, -31},  {72, -24},
        {90, -30}, {150, -25}, {224, 16}, {288, 18},  {300, -25}, {323, 17},  {364, 52},  {450, 25},
        {500, 25}, {728, 52},  {750, 25}, {1275, 25}, {1757, 33}, {2200, 50}, {2214, 27},
    };
    for (const auto& row : kFixed)
        if (row[0] == n) return static_cast<int>(row[1]);
    // Up to 149 patches the chart has a few long rows, and a count that divides evenly is
    // preferred. So 24 gives -8 (three rows of 8), 35 gives -18 (two rows, the last one short) and
    // 100 gives -25 (four rows of 25).
    long s;
    if (n <= 25)
        s = n % 3 == 0 ? -(n / 3) : (n % 2 != 0 ? -n : -(n / 2));
    else if (n <= 50)
        s = n % 2 == 0 ? -(n / 2) : (n % 3 == 0 ? -(n / 3) : -((n + 1) / 2));
    else if (n <= 75)
        s = n % 3 == 0 ? -(n / 3) : (n % 4 != 0 ? -((n + 2) / 3) : -(n / 4));
    else if (n <= 149)
        s = n % 4 == 0 ? -(n / 4) : (n % 5 != 0 ? -((n + 3) / 4) : -(n / 5));
    else
    {
        // Larger charts are made nearly square. The two loops correct the root should floating
        // point have rounded it to the wrong side of a whole number.
        long r = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n + 1))));
        while ((r + 1) * (r + 1) <= n + 1)
            ++r;
        while (r * r > n + 1)
            --r;
        s = r;
        // Looks for the largest divisor in the upper half of the range, so that no strip is left
        // partly filled. For 1000 the root is 31 and 25 is the first divisor, giving 25 rows of
        // 40. A prime such as 151 finds none and keeps 12, with a short last strip.
        for (long d = r; d > r / 2; --d)
        {
            if (n % d == 0)
            {
                s = d;
                break;
            }
        }
    }
    return s == 0 ? 1 : static_cast<int>(s);
}

// Turns a signed strip size into columns and rows, rounding up so that a partly filled strip
// counts. For n = 24 and s = 0 the default is -8, which gives 8 columns and 3 rows. No patches
// give 0 by 0.
void KvColorChart::GetSize(long& columns, long& rows, long n, long s)
{
    if (n <= 0)
    {
        columns = rows = 0;
        return;
    }
    if (s == 0) s = GetStripSize(n);
    // A strip cannot be longer than the chart, so the size is held between -n and n.
    if (s > n) s = n;
    if (s < -n) s = -n;
    const long d = s == 0 ? 1 : s;
    if (s >= 0)
    {
        columns = (n + d - 1) / d;
        rows = d;
    }
    else
    {
        columns = -s;
        rows = (n + (-s) - 1) / (-s);
    }
}

int KvColorChart::GetOrientation(bool compute)
{
    // The first name holding a usable, nonzero number wins, so KVORIENTATION goes before the other
    // two.
    static const char* const kNames[] = {"KVORIENTATION", "LGOROWLENGTH", "ROWS"};
    for (const char* name : kNames)
    {
        bool ok = false;
        const long v = KvWordToLong(fInfo.GetString(KvString(name), KvString()).c_str(), ok);
        // A size no int holds is no strip size (a cast would make it another number).
        if (ok && v != 0 && v >= -std::numeric_limits<int>::max() &&
            v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    }
    if (!compute) return 0;
    // The device matrix gives the patch count if there is one, else the measured matrix. The
    // result is stored, so asking with compute set changes the chart's entries and later calls
    // read the same size back.
    const KvMatrix m = GetType(kDCSClass) != 0 ? GetMatrix(kDCSClass) : GetMatrix(kCIEClass);
    const int s = GetStripSize(m.Width());
    SetInfo(KvString("KVORIENTATION"), s);
    return s;
}

// ---------------------------------------------------------------------------------
// Channel information

namespace
{
KvString ChannelEntry(const KvDataBase* db, int channel)
{
    if (db == nullptr) return KvString();
    // The plain entry is preferred; the one with a leading dot, written for derived values,
    // answers only when the plain one is missing or empty.
    KvString v = db->GetString(KvString::printf("ChannelInfo%d", channel), KvString());
    if (v.isEmpty()) v = db->GetString(KvString::printf(".ChannelInfo%d", channel), KvString());
    return v;
}

// The parts of an entry split at ',' or ';', stripped of blanks, up to the first
// empty part.
void ChannelParts(const KvString& entry, KvString parts[3])
{
    long pos = 0;
    const char* s = entry.c_str();
    const long n = entry.length();
    for (int k = 0; k < 3; ++k)
    {
        long end = pos;
        while (end < n && s[end] != ',' && s[end] != ';')
            ++end;
        const KvString part = KvString(s + pos, end - pos).strip(KvString(" \t\r\n"));
        // After the last part pos stands beyond the text, so a missing part ends the loop and
        // leaves the rest of the array empty.
        if (part.isEmpty() || pos > n) return;
        parts[k] = part;
        pos = end + 1;
    }
}

} // namespace

KvString KvGetMCChannelName(const KvDataBase* db, int channel)
{
    KvString parts[3];
    ChannelParts(ChannelEntry(db, channel), parts);
    return parts[0];
}

KvVector KvGetMCChannelColor(const KvDataBase* db, int channel)
{
    KvString parts[3];
    ChannelParts(ChannelEntry(db, channel), parts);
    KvVector colour;
    // An entry without a third part has no colour, and an empty vector says so.
    if (parts[2].isEmpty()) return colour;
    try
    {
        colour.SetString(parts[2]);
    }
    catch (const KvError&)
    {
        return KvVector();
    }
    // A colour that cannot be read is empty, so that callers fall back to the channel's
    // solid colour: its type must be a colour type and give as many values as it has
    // channels, each finite.
    const unsigned long type = KvColorType::GetType(parts[1]);
    if (!KvColorType::IsColorSpace(type) || colour.GetDim() != KvColorType::GetDim(type))
        return KvVector();
    for (int k = 0; k < colour.GetDim(); ++k)
        if (!std::isfinite(colour.Value(k))) return KvVector();
    colour.SetType(type);
    return colour;
}

void KvSetMCChannelInfo(KvDataBase* db, int channel, const KvString& name, const KvVector& colour,
                        unsigned long deviceType, int flags)
{
    if (db == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvString key = KvString::printf("ChannelInfo%d", channel);
    const KvString internalKey = KvString::printf(".ChannelInfo%d", channel);
    // A derived value goes under the dotted key only while the channel has no plain entry;
    // otherwise the plain entry is the one written. In either other case the dotted key is
    // removed, so that a channel does not keep two entries.
    if ((flags & kKvChannelInfoInternal) == 0 || db->Exists(key))
        db->Remove(internalKey);
    else
        key = internalKey;

    KvString spot;
    // Multi-colour types also keep the name under SPOT_ID, counted from 1 while channels count
    // from 0: channel 4 is SPOT_ID/5.
    if (KvColorType::IsMultiColorSpace(deviceType))
        spot = KvColorType::GetDim(deviceType) == 1 ? KvString("SPOT_ID/1")
                                                    : KvString::printf("SPOT_ID/%d", channel + 1);
    if (name.isEmpty())
    {
        db->Remove(key);
        if (!spot.isEmpty())
        {
            KvDataBase* spots = db->GetDB(KvString("SPOT_ID"));
            // The database returned is SPOT_ID itself, so the eight characters of "SPOT_ID/" are
            // cut off and only the number is left.
            if (spots != nullptr) spots->Remove(spot.substr(8));
        }
        return;
    }
    KvString t;
    if ((flags & kKvChannelInfoKeepName) != 0)
        t = name;
    else if (!spot.isEmpty())
    {
        // A spot name already stated is kept in place of the one passed in, unless the caller sets
        // kKvChannelInfoKeepName.
        t = db->GetString(spot, KvString());
        if (t.isEmpty()) t = name;
    }
    if (!spot.isEmpty()) db->SetString(spot, t);
    // Name, type name and values joined by commas are the three parts ChannelParts takes apart
    // again.
    KvString value = t;
    value += ",";
    value += KvColorType::GetName(colour.GetType());
    value += ",";
    value += colour.GetString();
    db->SetString(key, value);
}

KvArray<KvString> KvColorChart::GetChannelNames() const
{
    KvArray<KvString> names;
    const unsigned long t = GetType(kDCSClass);
    const int dim = KvColorType::GetDim(t);
    if (KvColorType::IsMultiColorSpace(t))
    {
        const KvDataBase* spots = fInfo.GetDB(KvString("SPOT_ID"));
        if (spots != nullptr)
        {
            // With this flag the SPOT_ID list names only the inks after the four process colours,
            // so those are put in front to keep names and channels in step.
            if (fInfo.GetString(KvString(".MCFlag"), KvString()) == "CMYK+N")
            {
                names.AddBack(KvString("Cyan"));
                names.AddBack(KvString("Magenta"));
                names.AddBack(KvString("Yellow"));
                names.AddBack(KvString("Black"));
            }
            for (int k = 1; k <= spots->GetCount(); ++k)
                names.AddBack(spots->GetString(Decimal(k), KvString()));
        }
        // Channels the spot list does not reach take their stored name, else the type's own name.
        for (int channel = names.GetCount(); channel < dim; ++channel)
        {
            KvString name = KvGetMCChannelName(&fInfo, channel);
            if (name.isEmpty()) name = KvColorType::GetChannelName(t, channel, 0);
            KvColorName2List(names, name);
        }
        return names;
    }
    for (int channel = 0; channel < dim; ++channel)
        names.AddBack(KvColorType::GetChannelName(t, channel, 1));
    // The fourth name goes with the grey that GetChannelColors adds for these two types, so both
    // lists have the same length.
    if (t == kCMY) names.AddBack(KvString("CMY_Gray"));
    if (t == kRGB) names.AddBack(KvString("RGB_Gray"));
    return names;
}

KvArray<KvVector> KvColorChart::GetChannelColors(unsigned long type) const
{
    KvArray<KvVector> colours;
    const unsigned long t = GetType(kDCSClass);
    const int count = (t == kRGB || t == kCMY) ? 4 : KvColorType::GetDim(t);
    for (int i = 0; i < count; ++i)
    {
        KvVector c;
        if ((t == kRGB || t == kCMY) && i == 3)
            c = KvVector(3, kRGB, 127.0, 127.0, 127.0);
        else
        {
            c = KvGetMCChannelColor(&fInfo, i);
            // A missing or unreadable stored colour is empty, and the type's own primary stands in
            // for it.
            if (c.GetDim() == 0) c = GetPrimaryColor(t, i);
        }
        if (KvColorType::IsColorSpace(type))
        {
            c = KvColorConversion(type, c);
            // Scales all three channels together, so the hue is kept where clipping would shift
            // it: 300, 150, 0 becomes 255, 127.5, 0.
            if (type == kRGB && c.GetDim() > 0 && c.Max() > 255.0) c *= 255.0 / c.Max();
        }
        ClipKvColor(c, 0.0);
        colours.AddBack(c);
    }
    return colours;
}

void KvColorChart::UpdateChannelInfo()
{
    const KvMatrix dev = GetMatrix(kDCSClass);
    const KvMatrix meas = GetMatrix(kCIEClass);
    const unsigned long devType = dev.GetType();
    // Column i of both matrices must be the same patch, so colours are derived only when the
    // widths match.
    if (dev.Width() == meas.Width())
    {
        // The chart's own white is the measurement of the patch nearest to device white. D50
        // stands in when no patch lies closer than 20.
        KvVector white = D50XYZ();
        double distance = 0.0;
        int col = FindNextColVector(dev, GetWhite(devType), &distance);
        if (col >= 0 && distance < 20.0) white = KvColorConversion(kXYZ, meas.GetColVector(col));
        KvArray<KvString> names;
        for (int i = 0; i < dev.Height(); ++i)
        {
            // The patch nearest to the channel's solid represents it. A channel with no patch
            // closer than 20 is skipped, so that a mixture or a light tint does not give it a
            // colour.
            col = FindNextColVector(dev, GetPrimaryColor(devType, i), &distance);
            if (col < 0 || distance >= 20.0) continue;
            KvVector c = KvColorConversion(kXYZ, meas.GetColVector(col));
            if (c.GetDim() < 3 || c.Value(1) <= 0.0) continue;
            const KvVector d50 = D50XYZ();
            // Expresses the solid relative to the chart's white and places it under D50, which
            // takes the paper's tint out before the colour is named. A solid with half the paper's
            // Y gets half of D50's Y. A zero in the white gives 0 instead of a division by zero.
            for (int k = 0; k < 3; ++k)
                c.Value(k) =
                    white.Value(k) != 0.0 ? c.Value(k) / white.Value(k) * d50.Value(k) : 0.0;
            const KvString name = KvColorName2List(names, KvColor2Name(c));
            KvSetMCChannelInfo(&fInfo, i, name, c, devType, kKvChannelInfoInternal);
        }
    }
    if (dev.Height() >= 4 && devType != kCMYK)
    {
        // The file name can tell the inks of a chart with four or more channels that is not CMYK.
        // With no names stored and six channels, "CMYKOG" gives Cyan, Magenta, Yellow, Black,
        // Orange and Green in channel order. Upper case makes the search ignore case, and a name
        // without "CMY" adds nothing.
        const KvString fileName = fFileSpec.GetName().hiCase();
        long pos = fileName.find(KvString("CMY"));
        if (pos < 0) return;
        struct Letter
        {
            char letter;
            const char* name;
            double r, g, b;
        };
        static constexpr Letter kLetters[] = {
            {'B', "Blue", 0, 0, 255}, {'C', "Cyan", 0, 255, 255},    {'G', "Green", 0, 255, 0},
            {'K', "Black", 0, 0, 0},  {'M', "Magenta", 255, 0, 255}, {'O', "Orange", 255, 128, 0},
            {'R', "Red", 255, 0, 0},  {'V', "Violet", 100, 0, 255},  {'Y', "Yellow", 255, 255, 0},
        };
        int j = 0;
        for (; pos < fileName.length() && j < dev.Height(); ++pos)
        {
            if (!KvGetMCChannelName(&fInfo, j).isEmpty()) continue;
            for (const Letter& l : kLetters)
            {
                if (l.letter != fileName[pos]) continue;
                KvSetMCChannelInfo(&fInfo, j, KvString(l.name), KvVector(3, kRGB, l.r, l.g, l.b),
                                   devType, kKvChannelInfoInternal);
                // Only a letter from the table uses up a channel; other characters are passed
                // over.
                ++j;
                break;
            }
        }
    }
}
