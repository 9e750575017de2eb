#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvIT8Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvNumberText.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSystem.h"

namespace
{
const unsigned long kDensity = KvSig("dens");
// The spectrum types by band kind (BandKind).
const unsigned long kBandTypes[4] = {KvSig("refl"), KvSig("emis"), KvSig("tran"), kDensity};

// Longest word or keyword line the reader takes; one more is error 6.
constexpr long kMaxWord = 9999;

// Why a text with a NUL byte before its END_DATA is refused: the rest of the chart cannot
// be trusted, and reading on would take patches from a file that is not whole.
constexpr const char* kNulByte = "a NUL byte inside the text (a damaged file)";

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

bool IsDigitsOnly(const KvString& s)
{
    for (long i = 0; i < s.length(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The value of a digits-only text, saturated at limit + 1 so that a huge count stays
// recognisable without overflowing.
long DigitsValue(const KvString& s, long limit)
{
    long v = 0;
    for (long i = 0; i < s.length(); ++i)
    {
        v = v * 10 + (s[i] - '0');
        if (v > limit) return limit + 1;
    }
    return v;
}

// A field name with ASCII letters in lower case: the key of the name index below.
std::string LowerKey(const char* text, long length)
{
    std::string key(text, static_cast<size_t>(length));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
}

struct FieldTypeTable
{
    std::mutex lock;
    std::vector<unsigned long> types;
    std::vector<KvString> names; // channel-0 field names
    // The type by lower-case channel-0 name; of equal names the later type, as a
    // search through the whole table in order would find it.
    std::unordered_map<std::string, unsigned long> byName;

    void Add(unsigned long type)
    {
        types.push_back(type);
        names.push_back(GetIT8ChannelName(type, 0, 0));
        byName[LowerKey(names.back().c_str(), names.back().length())] = type;
    }
};

FieldTypeTable& FieldTypes()
{
    static FieldTypeTable* table = []
    {
        auto* t = new FieldTypeTable;
        static constexpr unsigned long kBuiltIn[] = {
            KvSig("refl"), KvSig("emis"), KvSig("tran"), KvSig("kelv"), KvSig("XYZ "),
            KvSig("Lab "), KvSig("LCh "), KvSig("Luv "), KvSig("Yxy "), KvSig("JCh "),
            KvSig("Jab "), KvSig("RGB "), KvSig("HSV "), KvSig("HLS "), KvSig("CMY "),
            KvSig("CMYK"), KvSig("GRAY"), KvSig("1CLR"), KvSig("2CLR"), KvSig("3CLR"),
            KvSig("4CLR"), KvSig("5CLR"), KvSig("6CLR"), KvSig("7CLR"), KvSig("8CLR"),
            KvSig("9CLR"), KvSig("ACLR"), KvSig("BCLR"), KvSig("CCLR"), KvSig("DCLR"),
            KvSig("ECLR"), KvSig("FCLR"), KvSig("Lcs "), KvSig("Lcsh"), KvSig("DENS"),
            KvSig("LabX"), KvSig("LChu"),
        };
        for (unsigned long type : kBuiltIn)
            t->Add(type);
        KvRegisterForkMutex(t->lock, kKvForkRankChartRegistry);
        return t;
    }();
    return *table;
}
const bool kFieldTypesBeforeFork = KvRegisterForkStatic([] { (void)FieldTypes(); });

// A keyword name from a text as a data-base name of one level: '/' and '\' would be
// read as path syntax, so both are escaped with a backslash.
KvString KeywordToEntryName(const KvString& name)
{
    if (name.find('/') < 0 && name.find('\\') < 0) return name;
    KvString out;
    for (long i = 0; i < name.length(); ++i)
    {
        if (name[i] == '/' || name[i] == '\\') out += '\\';
        out += name[i];
    }
    return out;
}

// The inverse of KeywordToEntryName, for the writer.
KvString EntryNameToKeyword(const KvString& name)
{
    if (name.find('\\') < 0) return name;
    KvString out;
    for (long i = 0; i < name.length(); ++i)
    {
        if (name[i] == '\\' && i + 1 < name.length() && (name[i + 1] == '/' || name[i + 1] == '\\'))
            ++i;
        out += name[i];
    }
    return out;
}

// A data word as a number: the whole word (blanks around it aside) is one number (sign,
// digits with an optional point, an optional exponent) or inf / nan; false otherwise. A
// word that only begins with a number ("5O.3", a letter O typed for a zero) is no number:
// reading its leading digits would take 5 for 50.3.
bool ScanNumber(const char* s, double& value)
{
    long i = 0;
    while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))
        ++i;
    long j = i;
    if (s[j] == '+' || s[j] == '-') ++j;
    bool digits = false;
    while (s[j] >= '0' && s[j] <= '9')
    {
        ++j;
        digits = true;
    }
    if (s[j] == '.')
    {
        ++j;
        while (s[j] >= '0' && s[j] <= '9')
        {
            ++j;
            digits = true;
        }
    }
    if (!digits)
    {
        const char* rest = s + (s[i] == '+' || s[i] == '-' ? i + 1 : i);
        if (Kvstrincmp(rest, "inf", 3) != 0 && Kvstrincmp(rest, "nan", 3) != 0) return false;
        j = rest - s + 3;
        if (Kvstrincmp(s + j, "inity", 5) == 0) j += 5;
    }
    else if (s[j] == 'e' || s[j] == 'E')
    {
        long k = j + 1;
        if (s[k] == '+' || s[k] == '-') ++k;
        const long exponent = k;
        while (s[k] >= '0' && s[k] <= '9')
            ++k;
        if (k == exponent) return false;
        j = k;
    }
    while (s[j] == ' ' || (s[j] >= '\t' && s[j] <= '\r'))
        ++j;
    if (s[j] != 0) return false;
    value = KvWordToDouble(s + i);
    return true;
}

// The channel-name list of a read, with a count of each name, so that the test for an
// equal name takes the same time however many header lines have named channels.
class ChannelNameList
{
public:
    // Grows by doubling however long header lines make it.
    ChannelNameList() { fNames.SetGrowth(0, 1 << 29); }
    int GetCount() const { return fNames.GetCount(); }
    bool IsEmpty() const { return fNames.IsEmpty(); }
    const KvString& operator[](int i) const { return fNames[i]; }
    bool Has(const KvString& name) const
    {
        const auto it = fCounts.find(Key(name));
        return it != fCounts.end() && it->second > 0;
    }
    void AddBack(const KvString& name)
    {
        CheckRoom();
        fNames.AddBack(name);
        ++fCounts[Key(name)];
    }
    void InsertFront(const KvString& name)
    {
        CheckRoom();
        fNames.Insert(0, name);
        ++fCounts[Key(name)];
    }
    void Set(int i, const KvString& name)
    {
        --fCounts[Key(fNames[i])];
        fNames[i] = name;
        ++fCounts[Key(name)];
    }
    // New entries are empty; entries beyond n are dropped.
    void ReSize(int n)
    {
        const int old = fNames.GetCount();
        for (int i = n; i < old; ++i)
            --fCounts[Key(fNames[i])];
        fNames.ReSize(n);
        if (n > old) fCounts[std::string()] += n - old;
    }

private:
    // No colour type has more channels than kMaxNumberedDim: a text naming more channels
    // describes no chart, and is refused before its names take memory.
    void CheckRoom() const
    {
        if (fNames.GetCount() >= KvColorType::kMaxNumberedDim)
            throw KvError(19,
                          KvString::printf("CGATS text names more than %d channels",
                                           static_cast<int>(KvColorType::kMaxNumberedDim))
                              .c_str(),
                          __FILE__, __LINE__);
    }
    static std::string Key(const KvString& name)
    {
        return std::string(name.c_str(), static_cast<size_t>(name.length()));
    }
    KvArray<KvString> fNames;
    std::map<std::string, long> fCounts; // ordered: the names come from the file
};

// The spectral channel a field name stands for: k for the wavelength 380 + 10 k (k = 0 ..
// 35) of a band named as spectral fields are named, -1 for any other name. A band is a
// prefix (SPECTRAL or its first four letters, R; E, T, Density with an underscore; none at
// all), then "NM" or none, then the three digits and "NM" or none, underscores between the
// parts optional:
// SPECTRAL_NM_380, SPECTRAL_NM380, SPEC_380, R380, E_380, T_NM500, nm380, 380_nm, 380.
// A field that merely holds a wavelength among other text (BATCH_500, LOT_450, A730B380)
// is another column, not a band: read as one, it made a flat spectrum of every patch.
// offGrid, when given, tells whether the name has that form with a spectral prefix or "NM"
// but a wavelength the reader has no band for (383, 380.5, 750): such a field is no band.
// wholeNm, when given, receives the wavelength of either in whole nanometres (-1 for a
// fraction or another name).
int WavelengthChannel(const KvString& name, bool* offGrid = nullptr, int* wholeNm = nullptr)
{
    if (offGrid != nullptr) *offGrid = false;
    if (wholeNm != nullptr) *wholeNm = -1;
    const char* p = name.c_str();
    const long n = name.length();
    long i = 0;
    // The first len letters of word (all of it by default).
    const auto take = [&](const char* word, long len = -1)
    {
        if (len < 0) len = static_cast<long>(std::strlen(word));
        if (n - i < len || Kvstrincmp(p + i, word, static_cast<int>(len)) != 0) return false;
        i += len;
        return true;
    };
    const auto underscore = [&] {
        if (i < n && p[i] == '_') ++i;
    };
    if (take("SPECTRAL") || take("SPECTRAL", 4) || take("R"))
        underscore();
    else
        for (const char* prefix : {"E_", "T_", "Density_"})
            if (take(prefix)) break;
    const bool prefixed = i > 0;
    const bool nm = take("NM");
    if (nm) underscore();
    if (n - i < 3) return -1;
    int v = 0;
    for (int d = 0; d < 3; ++d, ++i)
    {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    // A fraction of a nanometre: a wavelength, but none of the grid.
    bool fraction = false;
    if (i + 1 < n && p[i] == '.' && p[i + 1] >= '0' && p[i + 1] <= '9')
    {
        fraction = true;
        for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        {
        }
    }
    bool suffix = false;
    if (i < n)
    {
        underscore();
        if (!take("NM")) return -1;
        suffix = true;
    }
    if (i != n) return -1;
    if (fraction || v < 380 || v > 730 || v % 10 != 0)
    {
        if (offGrid != nullptr) *offGrid = prefixed || nm || suffix;
        if (wholeNm != nullptr && !fraction && (prefixed || nm || suffix)) *wholeNm = v;
        return -1;
    }
    if (wholeNm != nullptr) *wholeNm = v;
    return (v - 380) / 10;
}

// The kind of spectrum a band's prefix names (the name being a band): 0 reflectance
// (SPECTRAL, R or none), 1 emission (E_), 2 transmission (T_), 3 density (Density_).
int BandKind(const KvString& name)
{
    if (Kvstrincmp(name.c_str(), "E_", 2) == 0) return 1;
    if (Kvstrincmp(name.c_str(), "T_", 2) == 0) return 2;
    if (Kvstrincmp(name.c_str(), "Density_", 8) == 0) return 3;
    return 0;
}


// c when the name is "PC<c>_1" with c = 1 .. 15 written without leading zeros (the first
// channel of a c-colour type), else 0.
int MultiColorFieldDim(const KvString& name)
{
    const char* p = name.c_str();
    const long n = name.length();
    if (n < 5 || p[0] != 'P' || p[1] != 'C' || p[n - 2] != '_' || p[n - 1] != '1') return 0;
    const long digits = n - 4;
    if (digits > 2 || p[2] == '0') return 0;
    int c = 0;
    for (long i = 2; i < 2 + digits; ++i)
    {
        if (p[i] < '0' || p[i] > '9') return 0;
        c = c * 10 + (p[i] - '0');
    }
    return c >= 1 && c <= 15 ? c : 0;
}

// The 1-based line of the text that holds the byte at offset (CR LF, LF CR, CR and LF
// each end one line).
long LineAt(const unsigned char* s, long n, long offset)
{
    long line = 1;
    for (long i = 0; i < offset && i < n; ++i)
    {
        if (s[i] != '\r' && s[i] != '\n') continue;
        ++line;
        if (i + 1 < offset && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != s[i]) ++i;
    }
    return line;
}

// Whether field names the channel name of a type, where caseMatters says that another
// channel of the type differs from it only in case (Yxy_Y and Yxy_y): the channel's letter
// after the type's prefix then decides with its case, while the prefix may be written in
// any case (yxy_Y is Yxy_Y). Other names are compared without case.
bool FieldNamesChannel(const KvString& field, const KvString& name, bool caseMatters)
{
    if (field.cmpIgnoreCase(name.c_str()) != 0) return false;
    if (!caseMatters) return true;
    const std::string n = name.c_str(), f = field.c_str();
    const size_t letter = n.rfind('_') == std::string::npos ? 0 : n.rfind('_') + 1;
    return f.compare(letter, std::string::npos, n, letter, std::string::npos) == 0;
}

// The measurement fields of the CGATS.17 data format that name a type of this reader by
// another spelling: chromaticity and luminance (XYY_X, XYY_Y, XYY_CAPY) are Yxy, the
// densities through the red, green and blue filters and the visual one (D_RED .. D_VIS)
// the C, M, Y and K densities. The reader takes them under its own name; messages and the
// channel fields keep the file's.
const char* const kStandardSpellings[][2] = {
    {"XYY_CAPY", "Yxy_Y"},
    {"XYY_X", "Yxy_x"},
    {"XYY_Y", "Yxy_y"},
    {"D_RED", "CMYK-Density_C"},
    {"D_GREEN", "CMYK-Density_M"},
    {"D_BLUE", "CMYK-Density_Y"},
    {"D_VIS", "CMYK-Density_K"},
};

KvString ReaderSpelling(const KvString& field)
{
    for (const auto& e : kStandardSpellings)
        if (field.cmpIgnoreCase(e[0]) == 0) return KvString(e[1]);
    return field;
}

// Measurement fields of the CGATS.17 data format that no type of this reader holds: a
// density through the filter the patch's ink asks for. Where nothing else of the data
// format is a measurement, the chart would be read as device values alone.
const char* const kUntakenMeasurements[] = {"D_MAJOR_FILTER"};

} // namespace

int KvIT8BandField(const KvString& name, unsigned long& type)
{
    const int k = WavelengthChannel(name);
    if (k >= 0) type = kBandTypes[BandKind(name)];
    return k;
}

KvString KvIT8ReaderSpelling(const KvString& field)
{
    return ReaderSpelling(field);
}

KvString KvIT8StandardSpelling(const KvString& readerName)
{
    for (const auto& e : kStandardSpellings)
        if (readerName == e[1]) return KvString(e[0]);
    return KvString();
}

bool KvIT8IsUntakenMeasurement(const KvString& field)
{
    for (const char* name : kUntakenMeasurements)
        if (field.cmpIgnoreCase(name) == 0) return true;
    return false;
}

KvString KvIT8KeywordToEntryName(const KvString& name)
{
    return KeywordToEntryName(name);
}

KvString KvIT8EntryNameToKeyword(const KvString& name)
{
    return EntryNameToKeyword(name);
}

// ---------------------------------------------------------------------------------
// Field names

KvString GetIT8ChannelName(unsigned long type, int channel, int flags)
{
    const KvString base = KvColorType::GetChannelName(type, channel, 0);
    if (type == k1CLR) return (flags & 1) != 0 ? KvString("SPOT_1") : base;
    if (type == kLab) return base.hiCase();
    if (KvColorType::IsMultiColorSpace(type) && (flags & 1) != 0)
    {
        if ((flags & 2) != 0) return KvString::printf("SPOT_%d", channel + 1);
        if ((flags & 4) != 0)
            return KvString::printf("PC%d_%d", KvColorType::GetDim(type), channel + 1);
    }
    return base;
}

int KvIT8DeviceFamilyField(const KvString& name, unsigned long& type, int& channel)
{
    std::string s(name.c_str(), static_cast<size_t>(name.length()));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto number = [](const std::string& d, int& value) {
        if (d.empty() || d.size() > 3 || d[0] == '0') return d == "0" ? (value = 0, true) : false;
        value = 0;
        for (const char c : d)
        {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int n = -1, k = 0;
    const size_t bar = s.rfind('_');
    if (bar == std::string::npos || !number(s.substr(bar + 1), k)) return 0;
    const std::string head = s.substr(0, bar);
    if (head.size() > 3 && head.compare(head.size() - 3, 3, "CLR") == 0)
    {
        // The count is one hexadecimal digit (ACLR for 10 inks): any other is no type.
        const std::string count = head.substr(0, head.size() - 3);
        const char c = count[0];
        n = count.size() != 1                 ? 0
            : c >= '0' && c <= '9'            ? c - '0'
            : c >= 'A' && c <= 'F'            ? c - 'A' + 10
                                              : 0;
    }
    else if (head.size() > 2 && name.c_str()[0] == 'P' && name.c_str()[1] == 'C')
    {
        if (!number(head.substr(2), n)) return 0;
    }
    else
        return 0;
    if (n < 1 || n > 15 || k < 1 || k > n) return -1;
    type = KvColorType::Dim2MultiColorSpaceNOCMYK(n);
    channel = k - 1;
    return 1;
}

KvArray<unsigned long> KvIT8FieldTypes()
{
    FieldTypeTable& t = FieldTypes();
    const KvForkLockGuard<std::mutex> guard(t.lock);
    KvArray<unsigned long> out;
    for (unsigned long type : t.types)
        out.AddBack(type);
    return out;
}

void KvIT8RegisterFieldType(unsigned long type)
{
    if (!KvColorType::IsColorSpace(type)) throw KvError(3, nullptr, __FILE__, __LINE__);
    FieldTypeTable& t = FieldTypes();
    const KvForkLockGuard<std::mutex> guard(t.lock);
    for (unsigned long known : t.types)
        if (known == type) return;
    t.Add(type);
}

// ---------------------------------------------------------------------------------
// The parser

class IT8FormatReader::Parser
{
public:
    Parser(IT8FormatReader& reader, const char* text, long length)
        : r(reader), s(reinterpret_cast<const unsigned char*>(text)), n(length)
    {
        FieldTypeTable& t = FieldTypes();
        const KvForkLockGuard<std::mutex> guard(t.lock);
        fieldTypeByName = t.byName;
        fieldTypes = t.types;
        for (unsigned long type : r.fFoundTypes)
            ++foundCounts[type];
    }

    void Run();

private:
    // One word in quote mode from pos; terminator is the blank that ended it (0 at the
    // end of the text). False when the word was ended by a NUL byte.
    KvString ReadWord(unsigned char& terminator, bool& nul);
    // The same word without a copy: an unquoted word in place in the text, a quoted one
    // unquoted into owned. An empty word (length 0) means the text has ended.
    void ReadToken(const char*& p, long& length, KvString& owned, unsigned char& terminator,
                   bool& nul);
    // The rest of the line from pos, without its line end, which is consumed.
    KvString ReadLine();
    void SkipLine();

    void Header(const KvString& word, unsigned char terminator, long afterKeyword);
    void Keyword(const KvString& name, const KvString& valueText);
    void ChannelNameLine(bool processColor, const KvString& valueText);
    void FieldName(const KvString& name, int column);
    void Select(unsigned long t, int column, const KvString& name);
    void ExtraChannel(const KvString& name, int column);
    void FillMap(unsigned long t, int column, const KvString& name);
    void SetChannel(int k, int column);
    void BeginData();
    void MapChannelsByName();
    void RefuseBandTwice() const;
    void PlanSpectra(size_t first);
    void RefuseShortSpectrum() const;
    void CheckFirstFields() const;
    void CheckFamilyFields() const;
    void PlanDeviceGroups();
    void CompareDeviceGroups() const;
    void DataWord(const char* word, long length);
    void Finish();

    // The found-types list, with a count of each type, so that the test for a type
    // already found does not search a list that repeated fields may have made long.
    bool Found(unsigned long type) const
    {
        const auto it = foundCounts.find(type);
        return it != foundCounts.end() && it->second > 0;
    }
    void AddFound(unsigned long type)
    {
        r.fFoundTypes.AddBack(type);
        ++foundCounts[type];
    }
    void ReplaceLastFound(unsigned long type)
    {
        --foundCounts[r.fFoundTypes.Back()];
        r.fFoundTypes.Back() = type;
        ++foundCounts[type];
    }

    IT8FormatReader& r;
    const unsigned char* s;
    long n;
    long pos = 0;

    // The field-type table by lower-case name: one look-up per field.
    std::unordered_map<std::string, unsigned long> fieldTypeByName;
    std::vector<unsigned long> fieldTypes;

    int state = 0;
    long tokenIndex = 0;
    long formatStart = 0;
    long dataStart = 0;
    long fieldCount = 0;
    long sampleColumns[3] = {-1, -1, -1};
    std::vector<int> channelMap;    // channel -> column
    std::vector<double> bandNm, bandValues; // a row's given bands, reused row by row
    std::vector<int> columnChannel; // column -> channel, built at BEGIN_DATA
    std::vector<KvString> fieldNames; // the data format's field names by column
    std::vector<KvString> spelledNames; // the same as the file spells them (XYY_X for Yxy_x)
    // A channel name of the reader as the data format spells it, where it used a CGATS.17
    // spelling of it (Yxy_x as XYY_X); else the name itself.
    KvString Shown(const KvString& name) const
    {
        for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
            if (fieldNames[f] == name) return spelledNames[f];
        // A channel the data format lacks: in the spelling of its group's other fields.
        const auto group = [](const KvString& n)
        {
            const std::string t = n.c_str();
            return t.substr(0, t.rfind('_'));
        };
        for (const auto& e : kStandardSpellings)
            if (name == e[1])
                for (size_t f = formatFirstField; f < spelledNames.size(); ++f)
                    if (spelledNames[f] != fieldNames[f] && group(fieldNames[f]) == group(name))
                        return KvString(e[0]);
        return name;
    }
    void RefuseUntakenMeasurement() const;
    // The whole device groups of the data format (CMYK_C..CMYK_K, RGB_R..RGB_B, PC4_1..,
    // 4CLR_1.., 1CLR_1, ...): their columns by channel, and the row's values by column
    // (NaN for a word that is no number, which the pass reading its type refuses).
    struct DeviceGroup
    {
        unsigned long type;
        std::vector<int> columns;
    };
    std::vector<DeviceGroup> deviceGroups;
    std::vector<double> groupValues;
    std::vector<char> groupColumn;
    // Columns of an extra ink (CMYK_O, SPOT_2, ..) that take no channel of the type being
    // read: a column that is 0 on every patch is left unread, one with ink is refused.
    std::vector<char> droppedInk;
    void DropInk(int column)
    {
        if (column >= 0 && static_cast<size_t>(column) < droppedInk.size())
            droppedInk[static_cast<size_t>(column)] = 1;
    }
    void RefuseDroppedInk(long column, const char* word, long length) const;
    size_t formatFirstField = 0;      // the first field of the data format being read
    // Per spectral kind (BandKind): the lowest and highest band the data format names
    // (channel numbers, -1 for none), and whether a short group is left as extra columns.
    int bandLow[4] = {-1, -1, -1, -1};
    int bandHigh[4] = {-1, -1, -1, -1};
    bool bandsLeft[4] = {false, false, false, false};
    int bandStep[4] = {0, 0, 0, 0}; // the widest step between two bands named (nm)
    // Per spectral kind: the fields off the 10 nm grid (not read), the first of them, and
    // the narrowest step between two wavelengths named on or off the grid (nm, 0 for none).
    int offGridCount[4] = {0, 0, 0, 0};
    long offGridFirst[4] = {-1, -1, -1, -1};
    int namedStep[4] = {0, 0, 0, 0};
    unsigned long current = 0;
    ChannelNameList channelNames;
    std::unordered_map<unsigned long, long> foundCounts;
    // Whether the last word read was quoted, and where it began.
    bool quoted = false;
    long wordStart = 0;
    bool expanded = false;
    int keywordCounter = 0;
    long rowCounter = 0;
    KvVector values;
    bool finished = false;

    // Where each data word stands: the line of the text (counted as LineAt counts, from
    // where the last count stopped) and the line breaks within a row. The first row's
    // breaks are the layout every later row keeps (one row a line, or a row wrapped the
    // same way each time); a row that breaks elsewhere lacks a value or has one too many,
    // and is refused rather than shifting every later value.
    long LineOf(long offset);
    // The text is no chart the reader can follow: the error names the line it stopped at
    // and why (the reader's own line is the error's).
    [[noreturn]] void Fail(unsigned long code, int line, const char* why = nullptr);
    void CheckRowLayout(long column, long line);
    [[noreturn]] void RowLengthError(long line) const;
    // The last row lacks values where the data end (at END_DATA or at the end of the text).
    [[noreturn]] void ShortLastRow(bool atEndData) const;
    long firstRowLine = 0;
    long lineScan = 0;
    long lineCount = 1;
    long dataLine = 0;           // line of the last data word (BEGIN_DATA before the first)
    long rowLine = 0;            // line where the current row began
    long lastRowLine = 0;        // line where the row before it began
    std::vector<char> rowBreaks; // per column: a new line begins at it (first row)
};

long IT8FormatReader::Parser::LineOf(long offset)
{
    for (; lineScan < offset && lineScan < n; ++lineScan)
    {
        const unsigned char c = s[lineScan];
        if (c != '\r' && c != '\n') continue;
        ++lineCount;
        if (lineScan + 1 < offset && (s[lineScan + 1] == '\r' || s[lineScan + 1] == '\n') &&
            s[lineScan + 1] != c)
            ++lineScan;
    }
    return lineCount;
}

void IT8FormatReader::Parser::Fail(unsigned long code, int line, const char* why)
{
    if (why == nullptr)
        why = code == 6 ? "a word or keyword line longer than the reader takes"
                        : "no CGATS chart here (keywords, then BEGIN_DATA_FORMAT .. "
                          "END_DATA_FORMAT and BEGIN_DATA .. END_DATA)";
    throw KvError(code, KvString::printf("CGATS text, line %ld: %s", LineOf(pos), why).c_str(),
                  __FILE__, line);
}

void IT8FormatReader::Parser::CheckRowLayout(long column, long line)
{
    const bool broken = line != dataLine;
    dataLine = line;
    if (column == 0)
    {
        lastRowLine = rowLine;
        rowLine = line;
    }
    if (rowCounter == 0)
    {
        if (column == 0) firstRowLine = line;
        // The first row sets the layout; whether rows begin lines of their own is seen
        // at the second row (the first may stand on the BEGIN_DATA line).
        rowBreaks.push_back(column == 0 ? 2 : static_cast<char>(broken));
        return;
    }
    char& expected = rowBreaks[static_cast<size_t>(column)];
    if (expected == 2) expected = static_cast<char>(broken);
    if (static_cast<char>(broken) == expected) return;
    RowLengthError(column == 0 ? lastRowLine : rowLine);
}

void IT8FormatReader::Parser::RowLengthError(long line) const
{
    // Rows wrapped over lines take the first row as their layout: when it is the one
    // that lacks a value, the fault shows later, and its line is named too.
    bool wrapped = false;
    for (size_t c = 1; c < rowBreaks.size(); ++c)
        wrapped = wrapped || rowBreaks[c] == 1;
    throw KvError(19,
                  (KvString::printf("CGATS data line %ld does not hold the %ld values of a row "
                                    "that the data format names",
                                    line, fieldCount) +
                   (wrapped ? KvString::printf(" (the rows are taken to wrap over lines as the "
                                               "first row in line %ld does)",
                                               firstRowLine)
                            : KvString()))
                      .c_str(),
                  __FILE__, __LINE__);
}

void IT8FormatReader::Parser::ShortLastRow(bool atEndData) const
{
    // Rows wrapped over lines take their layout from the first row: its fault is told there.
    for (size_t c = 1; c < rowBreaks.size(); ++c)
        if (rowBreaks[c] == 1) RowLengthError(rowLine);
    // At END_DATA its own word is counted; at the end of the text the last value is not yet.
    const long have = (tokenIndex + (atEndData ? 0 : 1) - dataStart) % fieldCount;
    KvString lacked;
    for (long c = have; c < fieldCount; ++c)
    {
        const size_t f = formatFirstField + static_cast<size_t>(c);
        if (!lacked.isEmpty()) lacked += ", ";
        lacked += f < spelledNames.size() ? spelledNames[f] : KvString::printf("%ld", c + 1);
    }
    throw KvError(19,
                  KvString::printf("CGATS data line %ld does not hold the %ld values of a row "
                                   "that the data format names: patch %ld holds %ld where %s, "
                                   "lacking %s",
                                   rowLine, fieldCount, rowCounter + 1, have,
                                   atEndData ? "END_DATA stands" : "the text ends", lacked.c_str())
                      .c_str(),
                  __FILE__, __LINE__);
}

KvString IT8FormatReader::Parser::ReadWord(unsigned char& terminator, bool& nul)
{
    const char* p;
    long length;
    KvString owned;
    ReadToken(p, length, owned, terminator, nul);
    // A quoted word comes back in quotes (escaped again), as a keyword value needs it.
    if (p == owned.c_str() && length == owned.length() && !owned.isEmpty())
        return owned.QuoteString();
    return KvString(p, length);
}

void IT8FormatReader::Parser::ReadToken(const char*& p, long& length, KvString& owned,
                                        unsigned char& terminator, bool& nul)
{
    terminator = 0;
    nul = false;
    p = "";
    length = 0;
    quoted = false;
    // A NUL between words is no blank of a text: the word reads as empty with nul set, so
    // that a damaged text is refused where the NUL stands, not read on as if it were whole.
    while (pos < n && IsBlank(s[pos]))
        if (s[pos++] == 0)
        {
            --pos;
            wordStart = pos;
            nul = true;
            return;
        }
    wordStart = pos;
    if (pos >= n) return;
    const long start = pos;
    if (s[pos] == '"')
    {
        quoted = true;
        // Runs to the closing quote over blanks and line ends; a backslash takes the
        // next byte literally. The word is handed on without its quotes.
        KvString word;
        word += '"';
        ++pos;
        bool closed = false;
        while (pos < n)
        {
            unsigned char c = s[pos++];
            if (c == 0)
            {
                nul = true;
                break;
            }
            if (c == '\\' && pos < n)
                c = s[pos++];
            else if (c == '"')
                closed = true;
            word += static_cast<char>(c);
            if (word.length() >= kMaxWord) Fail(6, __LINE__);
            if (closed) break;
        }
        // A quote that never closes would take the rest of the text as one value: the
        // fault is told where the quote opens, with the start of what it opens.
        if (!closed && !nul)
        {
            long end = start + 1;
            while (end < n && end - start <= 24 && s[end] != '\r' && s[end] != '\n')
                ++end;
            const KvString opened(reinterpret_cast<const char*>(s + start), end - start);
            pos = start;
            Fail(19, __LINE__,
                 KvString::printf("the quote opening %s%s is never closed (the rest of the text "
                                  "would be one value)",
                                  opened.c_str(),
                                  end < n && s[end] != '\r' && s[end] != '\n' ? "..." : "")
                     .c_str());
        }
        if (closed && pos < n && IsBlank(s[pos]))
        {
            terminator = s[pos];
            nul = s[pos] == 0;
            ++pos;
        }
        owned = word.UnQuoteString();
        p = owned.c_str();
        length = owned.length();
        return;
    }
    // Unquoted words are handed on in place.
    while (pos < n && !IsBlank(s[pos]))
        ++pos;
    if (pos - start >= kMaxWord) Fail(6, __LINE__);
    p = reinterpret_cast<const char*>(s + start);
    length = pos - start;
    if (pos < n)
    {
        terminator = s[pos];
        nul = s[pos] == 0;
        ++pos;
    }
}

KvString IT8FormatReader::Parser::ReadLine()
{
    const long start = pos;
    while (pos < n && s[pos] != '\r' && s[pos] != '\n')
        ++pos;
    if (pos - start >= kMaxWord) Fail(6, __LINE__);
    KvString line(reinterpret_cast<const char*>(s + start), pos - start);
    if (pos < n)
    {
        const unsigned char first = s[pos++];
        if (pos < n && (s[pos] == '\r' || s[pos] == '\n') && s[pos] != first) ++pos;
    }
    return line;
}

void IT8FormatReader::Parser::SkipLine()
{
    long skipped = 0;
    while (pos < n && s[pos] != '\r' && s[pos] != '\n' && skipped < 10000)
    {
        ++pos;
        ++skipped;
    }
    if (pos < n && (s[pos] == '\r' || s[pos] == '\n'))
    {
        const unsigned char first = s[pos++];
        if (pos < n && (s[pos] == '\r' || s[pos] == '\n') && s[pos] != first) ++pos;
    }
}

void IT8FormatReader::Parser::Run()
{
    r.InitData();
    KvString owned;
    while (!finished)
    {
        unsigned char terminator;
        bool nul;
        const char* p;
        long length;
        owned = KvString();
        ReadToken(p, length, owned, terminator, nul);
        const long afterKeyword = pos;
        // In the data block a quoted word is data whatever it holds: the writer quotes
        // sample names such as "#2" or "END_DATA" so that they read back.
        const bool literal = quoted && state == 2;
        if (length > 0 && p[0] == '#' && !literal)
        {
            if (terminator != '\r' && terminator != '\n') SkipLine();
            if (nul) Fail(19, __LINE__, kNulByte);
            continue;
        }
        if (nul && length == 0) Fail(19, __LINE__, kNulByte);
        // The text ends inside the data: a row cut short is named as at END_DATA.
        if (length == 0 && state == 2 && fieldCount > 0)
        {
            if ((tokenIndex + 1 - dataStart) % fieldCount != 0) ShortLastRow(false);
            Fail(19, __LINE__,
                 KvString::printf("the text ends after patch %ld without END_DATA", rowCounter)
                     .c_str());
        }
        if (length == 0)
            Fail(19, __LINE__,
                 "the text ends before a chart's data (no BEGIN_DATA_FORMAT, BEGIN_DATA or "
                 "END_DATA where the CGATS form has one)");
        ++tokenIndex;
        switch (state)
        {
        case 0:
            Header(KvString(p, length), terminator, afterKeyword);
            break;
        case 1:
        {
            const KvString word(p, length);
            if (word.cmpIgnoreCase("END_DATA_FORMAT") == 0)
            {
                // The fields are taken once the whole data format is known: whether a
                // group of spectral bands is read depends on the bands beside it.
                PlanSpectra(formatFirstField);
                CheckFamilyFields();
                droppedInk.assign(static_cast<size_t>(fieldCount), 0);
                for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
                    FieldName(fieldNames[f], static_cast<int>(f - formatFirstField));
                CheckFirstFields();
                RefuseUntakenMeasurement();
                state = 0;
            }
            else
            {
                ++fieldCount;
                fieldNames.push_back(ReaderSpelling(word));
                spelledNames.push_back(word);
            }
            break;
        }
        default:
            if (length == 8 && !literal && Kvstrincmp(p, "END_DATA", 8) == 0)
            {
                // A row cut short by END_DATA is refused with its line, not dropped.
                if ((tokenIndex - dataStart) % fieldCount != 0) ShortLastRow(true);
                Finish();
            }
            else
                DataWord(p, length);
            break;
        }
        if (nul && !finished) Fail(19, __LINE__, kNulByte);
    }
}

void IT8FormatReader::Parser::Header(const KvString& word, unsigned char terminator,
                                     long afterKeyword)
{
    if (word.cmpIgnoreCase("BEGIN_DATA_FORMAT") == 0)
    {
        formatStart = tokenIndex;
        formatFirstField = fieldNames.size();
        state = 1;
        return;
    }
    if (word.cmpIgnoreCase("BEGIN_DATA") == 0)
    {
        BeginData();
        return;
    }
    if (word.cmpIgnoreCase("IS12642") == 0 || word.cmpIgnoreCase("CGATS.17") == 0 ||
        word.cmpIgnoreCase("ISO28178") == 0)
    {
        r.AppendInfo(word, KvString());
        return;
    }
    // A keyword: its value is the rest of its line.
    KvString valueText;
    if (terminator != '\r' && terminator != '\n' && terminator != 0) valueText = ReadLine();
    if (!valueText.isEmpty() && valueText[0L] == '"')
    {
        const KvString stripped = valueText.strip(KvString(" \t\r\n"));
        if (stripped.length() < 2 || stripped[stripped.length() - 1] != '"')
        {
            // A quoted value over several lines.
            pos = afterKeyword;
            unsigned char t;
            bool nul;
            valueText = ReadWord(t, nul);
            if (nul) Fail(19, __LINE__, kNulByte);
        }
    }
    Keyword(word, valueText);
}

void IT8FormatReader::Parser::Keyword(const KvString& name, const KvString& valueText)
{
    // Names become data-base entries: an internal name (leading '.') is refused, path
    // characters are escaped so that a name stays one plain keyword.
    if (name[0L] == '.') Fail(19, __LINE__);
    long p = 0;
    const KvString value = valueText.ReadString(p, true, KvString(" \t\n\r")).UnQuoteString();
    if (name == "KEYWORD")
    {
        r.AppendInfo(KvString::printf("KEYWORD/%d", keywordCounter++), value);
        return;
    }
    if (name == "PROCESSCOLOR_ID" || name == "SPOT_ID")
    {
        ChannelNameLine(name == "PROCESSCOLOR_ID", valueText);
        return;
    }
    if (name == "LGOROWLENGTH" || name == "KVORIENTATION")
    {
        // The signed strip size: a whole number that an int holds (the chart clamps it
        // to its patch count), or nothing. "1e1", "1.5" or "2abc" would be read cut, so
        // none is taken.
        double size = 0;
        if (!value.isEmpty() && (!KvReadNumberWord(value, size, KvNumberWord::Integer) ||
                                 std::fabs(size) > std::numeric_limits<int>::max()))
        {
            const KvString why = KvString::printf(
                "the keyword %s holds \"%s\", not a whole number of patches per row", name.c_str(),
                value.c_str());
            Fail(19, __LINE__, why.c_str());
        }
    }
    if (name == "NUMBER_OF_SETS" || name == "NUMBER_OF_FIELDS")
    {
        // Not used for reading, but a count the text cannot hold marks a broken file.
        const KvString digits = value.strip(KvString("+"), true, false);
        if (!digits.isEmpty() && IsDigitsOnly(digits) && DigitsValue(digits, n) > n)
        {
            const KvString why = KvString::printf(
                "the keyword %s holds \"%s\", more than the text's %ld characters could hold",
                name.c_str(), value.length() > 40 ? value.substr(0, 40).c_str() : value.c_str(),
                static_cast<long>(n));
            Fail(19, __LINE__, why.c_str());
        }
    }
    const KvString key = KeywordToEntryName(name);
    if (name.find(KvString("LGOMCCHANNEL")) == 0)
        r.AppendInfo(key, valueText.UnQuoteString());
    else
        r.AppendInfo(key, value);
}

void IT8FormatReader::Parser::ChannelNameLine(bool processColor, const KvString& valueText)
{
    const KvString text = valueText.strip(KvString(" \t")).UnQuoteString();
    const int words = text.CountWords();
    long split = -1;
    for (long i = 0; i < text.length(); ++i)
        if (text[i] == ' ' || text[i] == '\t')
        {
            split = i;
            break;
        }
    const KvString head = split < 0 ? text : text.substr(0, split);
    const KvString tail = split < 0 ? KvString() : text.substr(split);
    if (processColor)
    {
        if (words < 3)
        {
            const KvString name = IsDigitsOnly(head) && split >= 0
                                      ? tail.strip(KvString(" \t")).UnQuoteString()
                                      : text;
            if (!channelNames.Has(name)) channelNames.AddBack(name);
            return;
        }
        KvString rest = text;
        long index = -1;
        if (IsDigitsOnly(head))
        {
            // The count sizes the list: no colour type has more channels than that.
            const long count = DigitsValue(head, KvColorType::kMaxNumberedDim);
            if (count > KvColorType::kMaxNumberedDim) Fail(19, __LINE__);
            channelNames.ReSize(static_cast<int>(count));
            rest = tail.strip(KvString(" \t"));
            long split2 = -1;
            const KvString& line = rest; // read only: the length stays known
            for (long i = 0; i < line.length(); ++i)
                if (line[i] == ' ' || line[i] == '\t')
                {
                    split2 = i;
                    break;
                }
            const KvString second = split2 < 0 ? rest : rest.substr(0, split2);
            if (IsDigitsOnly(second) && !second.isEmpty())
            {
                index = DigitsValue(second, n) - 1;
                rest = split2 < 0 ? KvString() : rest.substr(split2).strip(KvString(" \t"));
            }
        }
        const KvString name = rest.UnQuoteString();
        if (channelNames.Has(name)) return;
        if (index < 0)
            channelNames.AddBack(name);
        else if (index < channelNames.GetCount())
            channelNames.Set(static_cast<int>(index), name);
        return;
    }
    if (words < 2)
    {
        channelNames.AddBack(text);
        return;
    }
    const KvString quotedTail = tail.strip(KvString(" \t"));
    if (channelNames.Has(quotedTail)) return;
    if (IsDigitsOnly(head))
    {
        const long i = DigitsValue(head, n);
        const KvString name = quotedTail.UnQuoteString();
        if (i < channelNames.GetCount())
            channelNames.Set(static_cast<int>(i), name);
        else
            channelNames.AddBack(name);
        return;
    }
    channelNames.AddBack(text);
}

void IT8FormatReader::Parser::SetChannel(int k, int column)
{
    if (k < 0) return;
    if (static_cast<size_t>(k) >= channelMap.size())
        channelMap.resize(static_cast<size_t>(k) + 1, -1);
    channelMap[static_cast<size_t>(k)] = column;
}

void IT8FormatReader::Parser::FieldName(const KvString& name, int column)
{
    if (name.cmpIgnoreCase("SAMPLE_ID") == 0 || name.cmpIgnoreCase("SampleID") == 0)
    {
        sampleColumns[0] = column;
        return;
    }
    if (name.cmpIgnoreCase("SAMPLE_NAME") == 0 || name.cmpIgnoreCase("SampleName") == 0)
    {
        sampleColumns[1] = column;
        return;
    }
    if (name.cmpIgnoreCase("SAMPLE_LOC") == 0)
    {
        sampleColumns[2] = column;
        return;
    }
    unsigned long t = 0;
    const auto known = fieldTypeByName.find(LowerKey(name.c_str(), name.length()));
    if (known != fieldTypeByName.end()) t = known->second;
    const int k = WavelengthChannel(name);
    if (k >= 0)
    {
        // The band's prefix alone decides which spectrum it belongs to: a density
        // ("Density_<nm>"), a transmission ("T_<nm>", as this system writes a film's) or an
        // emission is no reflectance, and a band joins only a spectrum of its own kind.
        // A band written into whatever spectrum was being read made a reflectance of a
        // file's transmission numbers.
        const int kind = BandKind(name);
        if (bandsLeft[kind])
        {
            ExtraChannel(name, column);
            return;
        }
        if (current == kBandTypes[kind])
        {
            SetChannel(k, column);
            return;
        }
        t = kBandTypes[kind];
    }
    // 1CLR_1 is the one ink's field as 2CLR_1 .. are two inks' (its own name is 1CLR).
    if (t == 0 && name.cmpIgnoreCase("1CLR_1") == 0) t = k1CLR;
    if (t == 0)
    {
        const int c = MultiColorFieldDim(name);
        if (c > 0) t = KvColorType::Dim2MultiColorSpaceNOCMYK(c);
    }
    if (t == 0)
        ExtraChannel(name, column);
    else
        Select(t, column, name);
}

void IT8FormatReader::Parser::FillMap(unsigned long t, int column, const KvString& name)
{
    channelMap.assign(channelMap.size(), -1);
    if (KvColorType::IsSpectralSpace(t))
    {
        SetChannel(WavelengthChannel(name), column);
        return;
    }
    const int dim = KvColorType::GetDim(t);
    for (int k = 0; k < dim; ++k)
        SetChannel(k, column + k);
}

void IT8FormatReader::Parser::Select(unsigned long t, int column, const KvString& name)
{
    if (!Found(t)) AddFound(t);
    if (t == current) return;
    const unsigned long w = r.fWantedType;
    unsigned long next;
    if (w == t)
        next = t;
    else if (current != w && KvColorType::IsColorSpaceClass(w) &&
             KvColorType::SameColorSpaceClass(t, w))
    {
        const bool spectral = t == kEmis || t == kRefl || t == kTran;
        const bool currentSpectral = current == kEmis || current == kRefl || current == kTran;
        if (spectral || current == 0 || (t == kLab && !currentSpectral))
            next = t;
        else
            next = current;
    }
    else if (w == 0 && current == 0)
        next = t;
    else if (r.fStrict)
        next = current;
    else if (KvColorType::IsDeviceSpace(t) && KvColorType::CompatibleColorSpace(t, w))
        next = t;
    else
        next = current;
    if (next == t) FillMap(t, column, name);
    current = next;
}

// The fields of an ink beyond the process inks: CMYK_R, CMYK_O, CMYK_G, CMYK_B, CMYK_V and
// SPOT_<n>.
static bool IsSpotField(const KvString& name)
{
    return name.find(KvString("SPOT_")) >= 0;
}

static bool IsExtraInkField(const KvString& name)
{
    for (const char* extra : {"CMYK_R", "CMYK_O", "CMYK_G", "CMYK_B", "CMYK_V"})
        if (name == extra) return true;
    return IsSpotField(name);
}

// The number of a field SPOT_<n>, or 0 for any other name.
static long SpotNumber(const KvString& name)
{
    if (name.length() < 6 || name.substr(0, 5) != "SPOT_") return 0;
    for (long i = 5; i < name.length(); ++i)
        if (name[i] < '0' || name[i] > '9' || i > 12) return 0;
    return name.substr(5).atol();
}

void IT8FormatReader::Parser::ExtraChannel(const KvString& name, int column)
{
    const unsigned long last = r.fFoundTypes.IsEmpty() ? 0 : r.fFoundTypes.Back();
    const unsigned long w = r.fWantedType;
    if (KvColorType::IsInkSpace(last))
    {
        static const char* const kExtra[][2] = {
            {"CMYK_R", "Red"},  {"CMYK_O", "Orange"}, {"CMYK_G", "Green"},
            {"CMYK_B", "Blue"}, {"CMYK_V", "Violet"},
        };
        const char* channelName = nullptr;
        for (const auto& e : kExtra)
            if (name == e[0]) channelName = e[1];
        const bool spot = IsSpotField(name);
        if (channelName == nullptr && !spot) return;
        // An extra ink named twice (SPOT_1 SPOT_1) is one ink, not two: refused as other
        // fields named twice are.
        long times = 0;
        for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
            times += fieldNames[f] == name ? 1 : 0;
        if (times > 1)
            throw KvError(19,
                          KvString::printf("CGATS data format names the field %s twice",
                                           name.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        // The spot inks of a group are numbered from SPOT_1 on: a number skipped (SPOT_1
        // SPOT_3) would read the next ink as the missing one.
        if (const long n = SpotNumber(name); n > 0)
        {
            long before = 0;
            const size_t at = formatFirstField + static_cast<size_t>(column);
            for (size_t f = at; f > formatFirstField && IsExtraInkField(fieldNames[f - 1]); --f)
                if ((before = SpotNumber(fieldNames[f - 1])) > 0) break;
            if (n != before + 1)
                throw KvError(19,
                              KvString::printf("CGATS data format lacks the field SPOT_%ld "
                                               "before %s: the spot inks of a group are "
                                               "numbered from SPOT_1 without a gap",
                                               before + 1, spelledNames[at].c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
        }
        const int d = KvColorType::GetDim(last);
        unsigned long next;
        try
        {
            next = KvColorType::Dim2MultiColorSpaceNOCMYK(d + 1);
        }
        catch (const KvError&)
        {
            // More channels than any colour type has.
            Fail(19, __LINE__);
        }
        const bool becomes = KvColorType::MatchingColorSpaceClass(w, next);
        if (last == kCMYK && !expanded)
        {
            static const char* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
            if (!channelNames.IsEmpty())
                for (int i = 3; i >= 0; --i)
                    channelNames.InsertFront(KvString(kInks[i]));
            else
                for (const char* ink : kInks)
                    channelNames.AddBack(KvString(ink));
            expanded = true;
            if (becomes)
            {
                channelMap.assign(channelMap.size(), -1);
                for (int k = 0; k < d; ++k)
                    SetChannel(k, column - d + k);
            }
        }
        if (channelName != nullptr) channelNames.AddBack(KvString(channelName));
        ReplaceLastFound(next);
        if (becomes)
        {
            current = next;
            SetChannel(d, column);
        }
        return;
    }
    // An extra ink that follows no ink group (CMYK_O before CMYK_C, SPOT_1 after the Lab
    // fields or beside RGB, SPOT_2 alone) takes no channel: its column is checked patch by
    // patch, and refused where it holds ink, rather than the patch read as if unprinted.
    if (!IsExtraInkField(name)) return;
    if (KvColorType::IsDeviceSpace(current) || name != "SPOT_1")
    {
        DropInk(column);
        return;
    }
    AddFound(k1CLR);
    if (KvColorType::MatchingColorSpaceClass(w, k1CLR))
    {
        current = k1CLR;
        SetChannel(0, column);
    }
}

void IT8FormatReader::Parser::RefuseDroppedInk(long column, const char* word, long length) const
{
    char small[64];
    if (length >= static_cast<long>(sizeof small)) length = sizeof small - 1;
    for (long i = 0; i < length; ++i)
        small[i] = word[i] == ',' ? '.' : word[i];
    small[length] = 0;
    double v;
    if (!ScanNumber(small, v) || v == 0.0) return;
    const size_t f = formatFirstField + static_cast<size_t>(column);
    throw KvError(19,
                  KvString::printf("CGATS data, patch %ld (line %ld): the field %s holds ink (%s), "
                                   "but it follows no ink group the reader takes it into; its "
                                   "values would be lost",
                                   rowCounter + 1, rowLine, spelledNames[f].c_str(),
                                   KvString(word, length > 40 ? 40 : length).c_str())
                      .c_str(),
                  __FILE__, __LINE__);
}

void IT8FormatReader::Parser::BeginData()
{
    if (current == 0)
        Fail(19, __LINE__, "the data format names no field of a colour type the reader knows");
    r.SetColorSpace(current);
    if (r.fDimension <= 0)
    {
        Finish();
        return;
    }
    if (fieldCount <= 0) Fail(19, __LINE__, "the data format names no field");
    MapChannelsByName();
    RefuseShortSpectrum();
    PlanDeviceGroups();
    values = KvVector(r.fDimension, current);
    values.Fill(0.0);
    dataStart = tokenIndex + 1;
    rowCounter = 0;
    dataLine = LineOf(wordStart);
    rowLine = lastRowLine = dataLine;
    rowBreaks.clear();
    columnChannel.assign(static_cast<size_t>(fieldCount), -1);
    for (size_t k = 0; k < channelMap.size(); ++k)
    {
        const int col = channelMap[k];
        if (col >= 0 && col < fieldCount && columnChannel[static_cast<size_t>(col)] < 0)
            columnChannel[static_cast<size_t>(col)] = static_cast<int>(k);
    }
    r.fChannelFields.assign(static_cast<size_t>(r.fDimension), KvString());
    for (size_t k = 0; k < channelMap.size() && k < r.fChannelFields.size(); ++k)
    {
        const size_t field = formatFirstField + static_cast<size_t>(channelMap[k]);
        if (channelMap[k] >= 0 && field < fieldNames.size())
            r.fChannelFields[k] = spelledNames[field];
    }
    state = 2;
}

// The channels of a type named by its own field names (LAB_L LAB_A LAB_B, CMYK_C ..
// CMYK_K) are taken from the columns of those names, in whatever order the data format
// lists them: a missing channel or a field named twice is refused rather than read from
// a neighbouring column. Types whose channels carry other names (the CMYK extensions,
// PC and SPOT fields) and spectra (mapped by wavelength) keep the map built so far.
void IT8FormatReader::Parser::MapChannelsByName()
{
    if (KvColorType::IsSpectralSpace(current))
    {
        RefuseBandTwice();
        return;
    }
    const int dim = r.fDimension;
    if (dim > KvColorType::kMaxNumberedDim) return;
    // A multi-colour type given by its PC<n>_<k> fields is read by those names: the fields
    // were taken by position from PC<n>_1 on, so that PC3_1 named twice replaced a
    // channel's column and a reordered group swapped channels.
    int flags = 0;
    if (KvColorType::IsMultiColorSpace(current))
    {
        const KvString pc = GetIT8ChannelName(current, 0, 1 | 4);
        for (size_t f = formatFirstField; f < fieldNames.size() && flags == 0; ++f)
            if (fieldNames[f].cmpIgnoreCase(pc.c_str()) == 0) flags = 1 | 4;
    }
    std::vector<KvString> names(static_cast<size_t>(dim));
    for (int k = 0; k < dim; ++k)
        names[static_cast<size_t>(k)] = GetIT8ChannelName(current, k, flags);
    const long columns = static_cast<long>(fieldNames.size());
    // Names are compared without case, but where two channels of the type differ only in
    // case (Yxy_Y and Yxy_y) each is its own field: its letter decides, in any case of the
    // prefix (yxy_Y).
    auto columnOf = [&](const KvString& name, long from) {
        bool exact = false;
        for (const KvString& other : names)
            exact = exact || (other != name && other.cmpIgnoreCase(name.c_str()) == 0);
        for (long c = from; c < columns; ++c)
        {
            const KvString& field = fieldNames[static_cast<size_t>(c)];
            if (FieldNamesChannel(field, name, exact)) return c;
        }
        return -1L;
    };
    // Only a type whose channel 0 stands under its own name is mapped by name.
    if (columnOf(names[0], 0) < 0) return;
    std::vector<int> byName(static_cast<size_t>(dim), -1);
    for (int k = 0; k < dim; ++k)
    {
        const KvString& name = names[static_cast<size_t>(k)];
        const long c = columnOf(name, 0);
        if (c < 0)
            throw KvError(19,
                          KvString::printf("CGATS data format lacks the field %s of its %s data",
                                           Shown(name).c_str(),
                                           KvColorType::GetName(current).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        if (columnOf(name, c + 1) >= 0)
            throw KvError(
                19,
                KvString::printf("CGATS data format names the field %s twice", Shown(name).c_str())
                    .c_str(),
                __FILE__, __LINE__);
        byName[static_cast<size_t>(k)] = static_cast<int>(c);
    }
    channelMap.assign(channelMap.size(), -1);
    for (int k = 0; k < dim; ++k)
        SetChannel(k, byName[static_cast<size_t>(k)]);
}

// Spectral bands are checked as a group before any field is taken. One chart holds one
// kind of spectrum: bands of two kinds among reflectance, transmission and emission
// (SPECTRAL_NM500 beside T_500, or E_ bands below 560 nm and SPECTRAL ones above) are
// refused naming a field of each, rather than read into one spectrum or one dropped. A
// density spectrum is a measurement of its own and may stand beside them. A group that
// does not reach from 400 nm or below to 700 nm or above is too short to make a
// spectrum: beside a colorimetric group (LAB_L .., XYZ_X ..) its bands are left as extra
// columns, so that a stray band or a bare "500" column does not replace the chart's
// measured colours with a spectrum spread from one or two numbers.
void IT8FormatReader::Parser::PlanSpectra(size_t first)
{
    int at[4][36];
    for (auto& kind : at)
        std::fill(std::begin(kind), std::end(kind), -1);
    bool colorimetric = false;
    long offGridField = -1;
    for (int kind = 0; kind < 4; ++kind)
    {
        bandLow[kind] = bandHigh[kind] = -1;
        bandsLeft[kind] = false;
        bandStep[kind] = 0;
        offGridCount[kind] = 0;
        offGridFirst[kind] = -1;
        namedStep[kind] = 0;
    }
    std::vector<int> named[4];
    for (size_t f = first; f < fieldNames.size(); ++f)
    {
        const KvString& name = fieldNames[f];
        bool offGrid = false;
        int wavelength = -1;
        const int k = WavelengthChannel(name, &offGrid, &wavelength);
        if (offGrid && offGridField < 0) offGridField = static_cast<long>(f);
        if (offGrid || k >= 0)
        {
            const int kind = BandKind(name);
            if (wavelength >= 0) named[kind].push_back(wavelength);
            if (offGrid && offGridCount[kind]++ == 0) offGridFirst[kind] = static_cast<long>(f);
        }
        if (k < 0)
        {
            const auto known = fieldTypeByName.find(LowerKey(name.c_str(), name.length()));
            if (known != fieldTypeByName.end() &&
                !KvColorType::IsSpectralSpace(known->second) &&
                !KvColorType::IsDeviceSpace(known->second))
                colorimetric = true;
            continue;
        }
        const int kind = BandKind(name);
        if (at[kind][k] < 0) at[kind][k] = static_cast<int>(f);
        if (bandLow[kind] < 0 || k < bandLow[kind]) bandLow[kind] = k;
        bandHigh[kind] = std::max(bandHigh[kind], k);
    }
    // Reflectance, emission, transmission: the kinds of one measured spectrum.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
        {
            if (bandLow[a] < 0 || bandLow[b] < 0) continue;
            int fa = -1, fb = -1;
            for (int k = 0; k < 36 && fa < 0; ++k)
                if (at[a][k] >= 0 && at[b][k] >= 0)
                {
                    fa = at[a][k];
                    fb = at[b][k];
                }
            if (fa < 0)
            {
                fa = at[a][bandLow[a]];
                fb = at[b][bandLow[b]];
            }
            if (fb < fa) std::swap(fa, fb);
            throw KvError(19,
                          KvString::printf("CGATS data format holds two kinds of spectrum: "
                                           "the fields %s and %s",
                                           fieldNames[static_cast<size_t>(fa)].c_str(),
                                           fieldNames[static_cast<size_t>(fb)].c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
    bool anyBand = false;
    for (int kind = 0; kind < 4; ++kind)
    {
        std::sort(named[kind].begin(), named[kind].end());
        for (size_t i = 1; i < named[kind].size(); ++i)
            if (const int step = named[kind][i] - named[kind][i - 1];
                step > 0 && (namedStep[kind] == 0 || step < namedStep[kind]))
                namedStep[kind] = step;
        anyBand = anyBand || bandLow[kind] >= 0;
        for (int k = bandLow[kind], last = -1; k >= 0 && k <= bandHigh[kind]; ++k)
            if (at[kind][k] >= 0)
            {
                if (last >= 0) bandStep[kind] = std::max(bandStep[kind], 10 * (k - last));
                last = k;
            }
        bandsLeft[kind] = colorimetric && bandLow[kind] >= 0 &&
                          !KvSpectrumBandsFault(380 + 10 * bandLow[kind], 380 + 10 * bandHigh[kind],
                                                bandStep[kind])
                               .isEmpty();
    }
    // Spectral fields none of which is a band the reader has, and no other measurement:
    // read on, the chart would hold no measured value at all.
    if (offGridField >= 0 && !anyBand && !colorimetric)
        throw KvError(19,
                      KvString::printf("CGATS data format names the spectral field %s, whose "
                                       "wavelength is off the 10 nm grid from 380 to 730 nm, "
                                       "and no other measurement",
                                       fieldNames[static_cast<size_t>(offGridField)].c_str())
                          .c_str(),
                      __FILE__, __LINE__);
}

// A spectrum read whose bands do not reach from 400 nm to 700 nm, or stand too far apart
// (KvSpectrumBandsFault), with no colorimetric group beside it, is refused: the rest of
// its 36 bands would be made up by extending its ends or by straight lines.
void IT8FormatReader::Parser::RefuseShortSpectrum() const
{
    for (int kind = 0; kind < 4; ++kind)
    {
        if (current != kBandTypes[kind] || bandLow[kind] < 0) continue;
        const KvString fault =
            KvSpectrumBandsFault(380 + 10 * bandLow[kind], 380 + 10 * bandHigh[kind], bandStep[kind]);
        if (fault.isEmpty()) return;
        // Fields off the grid were not read: the gap they leave is not the file's own.
        KvString offGrid;
        if (offGridCount[kind] > 0)
        {
            offGrid = "; only bands on the 10 nm grid from 380 to 730 nm are read";
            if (namedStep[kind] > 0)
                offGrid +=
                    KvString::printf(", and the fields name bands %d nm apart", namedStep[kind]);
            offGrid += KvString::printf(" (%s and %d more fields off the grid are not read)",
                                        fieldNames[static_cast<size_t>(offGridFirst[kind])].c_str(),
                                        offGridCount[kind] - 1);
        }
        throw KvError(19, (KvString("CGATS data format has ") + fault + offGrid).c_str(), __FILE__,
                      __LINE__);
    }
}

// A band of the spectrum read named twice (SPECTRAL_NM400 twice, or SPECTRAL_NM_400 and
// SPEC_400) is refused as other fields named twice are: the later column would replace the
// earlier one without notice. Bands of another kind of spectrum (E_400 beside
// SPECTRAL_NM400) are counted apart.
void IT8FormatReader::Parser::RefuseBandTwice() const
{
    const auto kind = BandKind;
    std::vector<bool> seen;
    for (const KvString& field : fieldNames)
    {
        const int k = WavelengthChannel(field);
        if (k < 0) continue;
        const size_t at = static_cast<size_t>(kind(field) * 36 + k);
        if (seen.size() <= at) seen.resize(4 * 36, false);
        if (seen[at])
            throw KvError(19,
                          KvString::printf("CGATS data format names the field %s twice",
                                           field.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        seen[at] = true;
    }
}

// A type is found by the field of its channel 0: a block that names later fields of a
// type (LAB_A LAB_B, XYZ_Y XYZ_Z, CMYK_M .. CMYK_K) without its first is refused as a
// block lacking any other field is, rather than dropped with its columns unread. Fields
// that another type of the data format claims, or that begin a type of their own, are
// left to that type.
void IT8FormatReader::Parser::CheckFirstFields() const
{
    // A field stands for a channel's name without case, but where two channels of the type
    // differ only in case (Yxy_Y and Yxy_y) with the channel's letter in its case, as the
    // channels are mapped: the field Yxy_y is no Yxy_Y, yxy_Y is.
    const auto sameField = [](unsigned long type, const KvString& name, const KvString& field)
    {
        if (field.cmpIgnoreCase(name.c_str()) != 0) return false;
        for (int k = 0; k < KvColorType::GetDim(type); ++k)
        {
            const KvString other = GetIT8ChannelName(type, k, 0);
            if (other != name && other.cmpIgnoreCase(name.c_str()) == 0)
                return FieldNamesChannel(field, name, true);
        }
        return true;
    };
    const auto named = [&](unsigned long type, const KvString& name)
    {
        for (const KvString& field : fieldNames)
            if (sameField(type, name, field)) return true;
        return false;
    };
    const auto numbered = [](unsigned long type)
    {
        return !KvColorType::IsSpectralSpace(type) &&
               KvColorType::GetDim(type) <= KvColorType::kMaxNumberedDim;
    };
    std::vector<std::pair<unsigned long, KvString>> claimed;
    for (unsigned long type : fieldTypes)
    {
        if (!numbered(type)) continue;
        claimed.emplace_back(type, GetIT8ChannelName(type, 0, 0));
        if (!named(type, claimed.back().second)) continue;
        for (int k = 1; k < KvColorType::GetDim(type); ++k)
            claimed.emplace_back(type, GetIT8ChannelName(type, k, 0));
    }
    const auto isClaimed = [&](const KvString& field)
    {
        for (const auto& [type, name] : claimed)
            if (sameField(type, name, field)) return true;
        return false;
    };
    for (unsigned long type : fieldTypes)
    {
        if (!numbered(type)) continue;
        const KvString first = GetIT8ChannelName(type, 0, 0);
        if (named(type, first)) continue;
        for (int k = 1; k < KvColorType::GetDim(type); ++k)
        {
            const KvString name = GetIT8ChannelName(type, k, 0);
            if (!named(type, name)) continue;
            // The fields of the channel as the data format writes them: one another type
            // claims is left to it.
            bool own = false;
            for (const KvString& field : fieldNames)
                own = own || (sameField(type, name, field) && !isClaimed(field));
            if (!own) continue;
            throw KvError(19,
                          KvString::printf("CGATS data format lacks the field %s of its %s data",
                                           Shown(first).c_str(), KvColorType::GetName(type).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
    }
}

// A CGATS.17 measurement field the reader holds no type for (D_MAJOR_FILTER) in a data
// format that names no measurement the reader takes is refused naming it: read on, the
// chart would hold the device values alone and the file's measurements would be lost.
void IT8FormatReader::Parser::RefuseUntakenMeasurement() const
{
    long untaken = -1;
    bool measured = false;
    for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
    {
        for (const char* name : kUntakenMeasurements)
            if (untaken < 0 && fieldNames[f].cmpIgnoreCase(name) == 0)
                untaken = static_cast<long>(f);
        if (WavelengthChannel(fieldNames[f]) >= 0) measured = true;
        const auto known =
            fieldTypeByName.find(LowerKey(fieldNames[f].c_str(), fieldNames[f].length()));
        if (known != fieldTypeByName.end() && !KvColorType::IsDeviceSpace(known->second))
            measured = true;
    }
    if (untaken < 0 || measured) return;
    throw KvError(19,
                  KvString::printf("CGATS data format names the measurement field %s, which the "
                                   "reader holds no colour type for, and no other measurement",
                                   spelledNames[static_cast<size_t>(untaken)].c_str())
                      .c_str(),
                  __FILE__, __LINE__);
}

// A field of a device-channel family (<n>CLR_<k>, PC<n>_<k>) is read by its name or
// refused: one of a count or a channel no type has, PC<n>_<k> without the PC<n>_1 that
// begins its group, or 1CLR_1 beside 1CLR, would be dropped and leave the chart without
// its device values.
void IT8FormatReader::Parser::CheckFamilyFields() const
{
    const auto has = [&](const KvString& wanted) {
        for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
            if (fieldNames[f].cmpIgnoreCase(wanted.c_str()) == 0) return true;
        return false;
    };
    for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
    {
        const KvString& name = fieldNames[f];
        unsigned long type = 0;
        int channel = 0;
        const int family = KvIT8DeviceFamilyField(name, type, channel);
        if (family == 0) continue;
        if (family < 0)
            throw KvError(19,
                          KvString::printf("CGATS data format names the field %s, a channel of "
                                           "no device type the reader takes",
                                           name.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        const int dim = KvColorType::GetDim(type);
        const KvString first = KvString::printf("PC%d_1", dim);
        if (name.c_str()[0] == 'P' && !has(first))
            throw KvError(19,
                          KvString::printf("CGATS data format lacks the field %s of its field %s",
                                           first.c_str(), name.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        if (type == k1CLR && name.cmpIgnoreCase("1CLR_1") == 0 && has(KvString("1CLR")))
            throw KvError(19, "CGATS data format names the field 1CLR twice (as 1CLR and 1CLR_1)",
                          __FILE__, __LINE__);
    }
}

// Every whole device group of the data format (CMYK_C..CMYK_K, RGB_R..RGB_B, GRAY,
// 1CLR_1, <n>CLR_1.., PC<n>_1..) is found by its field names, each spelling a group of its
// own: where two groups stand in one file, a pass reads only one of them, and the other
// would be dropped without notice. Their values are compared patch by patch
// (CompareDeviceGroups).
void IT8FormatReader::Parser::PlanDeviceGroups()
{
    deviceGroups.clear();
    groupValues.clear();
    groupColumn.clear();
    std::unordered_map<std::string, std::pair<unsigned long, int>> byName;
    for (unsigned long t : fieldTypes)
    {
        if (!KvIsComparedDeviceType(t) || KvColorType::IsMultiColorSpace(t)) continue;
        for (int k = 0; k < KvColorType::GetDim(t); ++k)
        {
            const KvString name = GetIT8ChannelName(t, k, 0);
            byName.emplace(LowerKey(name.c_str(), name.length()), std::make_pair(t, k));
        }
    }
    // Groups by type and spelling (0 the type's own names, 1 <n>CLR_<k>, 2 PC<n>_<k>);
    // a channel's column, -1 for none, -2 for one named twice.
    std::vector<std::pair<std::pair<unsigned long, int>, std::vector<int>>> found;
    for (size_t f = formatFirstField; f < fieldNames.size(); ++f)
    {
        const KvString& name = fieldNames[f];
        unsigned long type = 0;
        int channel = 0, spelling = 0;
        const int family = KvIT8DeviceFamilyField(name, type, channel);
        if (family < 0) continue;
        if (family > 0)
            spelling = name.c_str()[0] == 'P' || name.c_str()[0] == 'p' ? 2 : 1;
        else
        {
            const auto it = byName.find(LowerKey(name.c_str(), name.length()));
            if (it == byName.end()) continue;
            type = it->second.first;
            channel = it->second.second;
        }
        size_t g = 0;
        while (g < found.size() && found[g].first != std::make_pair(type, spelling))
            ++g;
        if (g == found.size())
            found.emplace_back(
                std::make_pair(type, spelling),
                std::vector<int>(static_cast<size_t>(KvColorType::GetDim(type)), -1));
        int& column = found[g].second[static_cast<size_t>(channel)];
        column = column == -1 ? static_cast<int>(f - formatFirstField) : -2;
    }
    for (const auto& [key, columns] : found)
    {
        bool whole = true;
        for (const int c : columns)
            whole = whole && c >= 0 && c < fieldCount;
        if (whole) deviceGroups.push_back(DeviceGroup{key.first, columns});
    }
    if (deviceGroups.size() < 2)
    {
        deviceGroups.clear();
        return;
    }
    groupValues.assign(static_cast<size_t>(fieldCount), std::numeric_limits<double>::quiet_NaN());
    groupColumn.assign(static_cast<size_t>(fieldCount), 0);
    for (const DeviceGroup& group : deviceGroups)
        for (const int c : group.columns)
            groupColumn[static_cast<size_t>(c)] = 1;
}

// Two device groups of one patch that give different device values are refused, naming
// the patch and both groups as the file spells them: reading one would lose the other.
// Groups that agree (KvDeviceValuesAgree) are read as one.
void IT8FormatReader::Parser::CompareDeviceGroups() const
{
    if (deviceGroups.size() < 2) return;
    std::vector<std::vector<double>> v(deviceGroups.size());
    for (size_t g = 0; g < deviceGroups.size(); ++g)
        for (const int c : deviceGroups[g].columns)
            v[g].push_back(groupValues[static_cast<size_t>(c)]);
    const auto readable = [](const std::vector<double>& x)
    {
        for (const double d : x)
            if (std::isnan(d)) return false;
        return true;
    };
    const auto fields = [&](size_t g)
    {
        const std::vector<int>& c = deviceGroups[g].columns;
        const KvString& first = fieldNames[formatFirstField + static_cast<size_t>(c.front())];
        if (c.size() == 1) return first;
        return first + ".." + fieldNames[formatFirstField + static_cast<size_t>(c.back())];
    };
    const auto numbers = [](const std::vector<double>& x)
    {
        KvString text;
        for (size_t k = 0; k < x.size(); ++k)
            text += KvString(k == 0 ? "" : " ") + KvExactNumberText(x[k]);
        return text;
    };
    for (size_t a = 0; a < deviceGroups.size(); ++a)
        for (size_t b = a + 1; b < deviceGroups.size(); ++b)
        {
            if (!readable(v[a]) || !readable(v[b])) continue;
            if (KvDeviceValuesAgree(deviceGroups[a].type, v[a].data(), deviceGroups[b].type,
                                    v[b].data()))
                continue;
            throw KvError(19,
                          KvString::printf("CGATS data, patch %ld (line %ld): the fields %s "
                                           "(%s) and %s (%s) give different device values; "
                                           "one device set would be read, and the other lost",
                                           rowCounter + 1, rowLine, fields(a).c_str(),
                                           numbers(v[a]).c_str(), fields(b).c_str(),
                                           numbers(v[b]).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
}

void IT8FormatReader::Parser::DataWord(const char* word, long length)
{
    const long column = (tokenIndex - dataStart) % fieldCount;
    CheckRowLayout(column, LineOf(wordStart));
    if (column == 0) values.Fill(0.0);
    static const char* const kSampleKeys[] = {"SAMPLE_ID/", "SAMPLE_NAME/", "SAMPLE_LOC/"};
    bool sample = false;
    for (int i = 0; i < 3; ++i)
        if (sampleColumns[i] == column)
        {
            sample = true;
            if (!r.KeepsInfo()) continue;
            // The key is the field and the row number in decimal ("SAMPLE_ID/12").
            char key[40];
            const size_t prefix = std::strlen(kSampleKeys[i]);
            std::memcpy(key, kSampleKeys[i], prefix);
            const auto end = std::to_chars(key + prefix, key + sizeof key - 1, rowCounter).ptr;
            r.AppendInfo(KvString(key, static_cast<long>(end - key)), KvString(word, length));
        }
    const int k = sample ? -1 : columnChannel[static_cast<size_t>(column)];
    if (!sample && k < 0 && static_cast<size_t>(column) < droppedInk.size() &&
        droppedInk[static_cast<size_t>(column)])
        RefuseDroppedInk(column, word, length);
    const bool channel = k >= 0 && k < r.fDimension;
    const bool grouped = !sample && static_cast<size_t>(column) < groupValues.size() &&
                         !deviceGroups.empty() && groupColumn[static_cast<size_t>(column)];
    if (channel || grouped)
    {
        // A decimal comma reads as a point; the word is copied to end it with a zero.
        char small[64];
        KvString large;
        char* text = small;
        if (length >= static_cast<long>(sizeof small))
        {
            large = KvString(word, length);
            text = large.Get();
        }
        else
        {
            for (long i = 0; i < length; ++i)
                small[i] = word[i];
            small[length] = 0;
        }
        for (long i = 0; i < length; ++i)
            if (text[i] == ',') text[i] = '.';
        double v;
        const bool number = ScanNumber(text, v);
        if (grouped)
            groupValues[static_cast<size_t>(column)] =
                number && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
        if (!channel)
        {
            // A column of another device group: compared below, refused by its own pass.
        }
        else if (!number || !std::isfinite(v))
        {
            const KvString shown(word, length > 40 ? 40 : length);
            const KvString field =
                formatFirstField + static_cast<size_t>(column) < spelledNames.size()
                    ? spelledNames[formatFirstField + static_cast<size_t>(column)]
                    : KvString::printf("%ld", column + 1);
            // Infinite and NaN values would pass unseen through the unit scaling and every
            // colour computation after it.
            if (number)
                throw KvError(19,
                              KvString::printf("CGATS data value \"%s\" in line %ld, field %s, is "
                                               "not a finite number",
                                               shown.c_str(), LineAt(s, n, wordStart),
                                               field.c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            throw KvError(19,
                          KvString::printf("CGATS data value \"%s\" in line %ld, field %s, is "
                                           "no number",
                                           shown.c_str(), LineAt(s, n, wordStart), field.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
        if (channel) values.Value(k) = v;
    }
    if (column + 1 == fieldCount)
    {
        CompareDeviceGroups();
        const int dim = r.fDimension;
        if (KvColorType::IsSpectralSpace(current) && dim > 1)
        {
            auto has = [&](int ch) {
                return static_cast<size_t>(ch) < channelMap.size() &&
                       channelMap[static_cast<size_t>(ch)] >= 0;
            };
            // The given bands are placed on the 10 nm steps by the rule every chart reader
            // keeps: wavelengths between two given ones (fields every 20 nm) are
            // interpolated, not left at 0, those beyond extrapolated.
            bandNm.clear();
            bandValues.clear();
            for (int ch = 0; ch < dim; ++ch)
                if (has(ch))
                {
                    bandNm.push_back(380.0 + 10.0 * ch);
                    bandValues.push_back(values.Value(ch));
                }
            if (static_cast<int>(bandNm.size()) < dim)
            {
                const KvVector placed =
                    KvSpectrumAtSteps(bandNm.data(), bandValues.data(),
                                      static_cast<int>(bandNm.size()), dim, values.GetType());
                if (placed.GetDim() == dim)
                    for (int ch = 0; ch < dim; ++ch)
                        values.Value(ch) = placed[ch];
            }
        }
        r.AppendVector(values);
        ++rowCounter;
    }
}

void IT8FormatReader::Parser::Finish()
{
    for (int i = 0; i < channelNames.GetCount(); ++i)
    {
        r.AppendInfo(KvString::printf("SPOT_ID/%d", i + 1), channelNames[i]);
        r.AppendInfo(KvString::printf(".ChannelInfo%d", i), channelNames[i]);
    }
    r.FinishData();
    finished = true;
}

// ---------------------------------------------------------------------------------
// IT8FormatReader

IT8FormatReader::IT8FormatReader() : fDimension(0), fWantedType(0), fStrict(false)
{
    fFoundTypes.SetGrowth(1, 10000);
}

IT8FormatReader::~IT8FormatReader() = default;

void IT8FormatReader::SetSearchSpace(unsigned long type, bool strict)
{
    fWantedType = type;
    fStrict = strict;
}

void IT8FormatReader::SetColorSpace(unsigned long type)
{
    fDimension = KvColorType::GetDim(type);
}

void IT8FormatReader::Parse(const char* text, long length)
{
    fDimension = 0;
    fChannelFields.clear();
    fHeldInfo = nullptr;
    fHeldWeighting.clear();
    length = KvCheckChartTextBytes(text, length, "CGATS text");
    Parser parser(*this, text, length);
    try
    {
        parser.Run();
    }
    catch (...)
    {
        // What was read before the fault stays stored, as the reader promises.
        StoreHeldInfo();
        throw;
    }
    StoreHeldInfo();
}

void IT8FormatReader::StoreHeldInfo()
{
    if (fHeldInfo != nullptr)
        fHeldInfo->SetString(
            KvString("WEIGHTING_FUNCTION"),
            KvString(fHeldWeighting.data(), static_cast<long>(fHeldWeighting.size())));
    fHeldInfo = nullptr;
    fHeldWeighting.clear();
}

void IT8FormatReader::StoreReadInfo(KvDataBase* info, const KvString& key, const KvString& value)
{
    if (info != nullptr && key == "WEIGHTING_FUNCTION")
    {
        if (value.CheckUTF8() <= 0 && (info == fHeldInfo || info->Exists(key)))
        {
            // A further value of a stored one: joined in the held text, which then
            // stands for the entry (the entry keeps its place among the keywords).
            if (info != fHeldInfo)
            {
                StoreHeldInfo();
                const KvString old = info->GetString(key, KvString());
                fHeldWeighting.assign(old.c_str(), static_cast<size_t>(old.length()));
                fHeldInfo = info;
            }
            fHeldWeighting += "; ";
            fHeldWeighting.append(value.c_str(), static_cast<size_t>(value.length()));
            return;
        }
        // A value that replaces the entry (converted from ISO 8859-1) drops the held text.
        if (info == fHeldInfo)
        {
            fHeldInfo = nullptr;
            fHeldWeighting.clear();
        }
    }
    StoreInfo(info, key, value);
}

void IT8FormatReader::ReadFromStream(KvStream& stream)
{
    // Gathered in a string that grows geometrically, and only up to the longest text
    // the reader takes: a stream without end is refused rather than read until memory
    // runs out.
    std::string text;
    char chunk[65536];
    for (;;)
    {
        unsigned long got = 0;
        stream.Read(chunk, sizeof chunk, &got);
        if (got > 0)
        {
            if (text.size() + got > static_cast<size_t>(kIT8MaxTextBytes))
                throw KvError(19, "CGATS text too long", __FILE__, __LINE__);
            text.append(chunk, got);
        }
        if (got < sizeof chunk) break;
    }
    Parse(text.data(), static_cast<long>(text.size()));
}

void IT8FormatReader::ReadFromFile(const KvFileSpec& fileSpec)
{
    // As the other file readers do: the file layer refuses folders, named pipes and
    // sockets at the open, and the file is read up to its length, checked first; a
    // device has no length and reads as an empty text.
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    if (file.Length() > kIT8MaxTextBytes)
        throw KvError(19, "CGATS text too long", __FILE__, __LINE__);
    const KvString text = file.ReadKvString(0);
    file.Close();
    Parse(text.c_str(), text.length());
}

void IT8FormatReader::ReadFromString(const KvString& text)
{
    Parse(text.c_str(), text.length());
}

void IT8FormatReader::StoreInfo(KvDataBase* info, const KvString& key, const KvString& value)
{
    if (info == nullptr) return;
    if (key == "KVORIENTATION")
    {
        info->SetString(KvString("LGOROWLENGTH"), value);
        return;
    }
    if (value.CheckUTF8() > 0)
    {
        info->SetString(key, value.ISO8859_1ToUTF8());
        return;
    }
    if (key == "WEIGHTING_FUNCTION" && info->Exists(key))
    {
        info->SetString(key, info->GetString(key, KvString()) + KvString("; ") + value);
        return;
    }
    info->SetString(key, value);
}

// ---------------------------------------------------------------------------------
// Concrete readers

IT8Format2MatrixReader::IT8Format2MatrixReader(KvMatrix& matrix, unsigned long wantedType,
                                               KvDataBase* info, bool strict)
    : fMatrix(matrix), fCount(0), fInfo(info)
{
    SetSearchSpace(wantedType, strict);
}

void IT8Format2MatrixReader::InitData()
{
    fCount = 0;
    fDimension = 0;
    fMatrix.SetType(0);
}

void IT8Format2MatrixReader::SetColorSpace(unsigned long type)
{
    fDimension = KvColorType::GetDim(type);
    fMatrix.SetType(type);
}

void IT8Format2MatrixReader::AppendVector(const KvVector& v)
{
    if (fCount == 0)
    {
        if (fDimension < 1) throw KvError(23, nullptr, __FILE__, __LINE__);
        fMatrix.SetSize(fDimension, 32);
    }
    else if (fCount >= fMatrix.Width())
        fMatrix.SetSize(fDimension, fMatrix.Width() * 2);
    fMatrix.Clone();
    for (int k = 0; k < fDimension; ++k)
        fMatrix.Value(k, fCount) = v.Value(k);
    ++fCount;
}

void IT8Format2MatrixReader::FinishData()
{
    fMatrix.SetSize(fDimension, fCount);
    fReadScale = 1.0;
    if (fDimension <= 0 || fCount <= 0) return;
    const double m = fMatrix.Max();
    const unsigned long type = fMatrix.GetType();
    if (type == kRGB && m - 100.0 <= 0.01 && 100.0 - m <= 0.01)
    {
        fMatrix /= 100.0;
        fMatrix *= 255.0;
        fReadScale = 2.55;
    }
    else if (KvColorType::IsInkSpace(type) && m - 255.0 <= 0.01 && 255.0 - m <= 0.01)
    {
        fMatrix /= 255.0;
        fMatrix *= 100.0;
        fReadScale = 100.0 / 255.0;
    }
    else if (type == kXYZ && m > 0.0)
    {
        // XYZ written on the scale 0..1 (white Y 1): no value above the lightest Y a
        // paper reaches on that scale (L* 100 + the brightener margin) is read as such
        // and brought to the engine's scale of white Y 100. On that scale the chart would
        // hold nothing lighter than L* 11.5, which no printed chart does.
        const double f = (100.0 + kKvLightnessMargin + 16.0) / 116.0;
        if (m <= f * f * f)
        {
            fMatrix *= 100.0;
            fReadScale = 100.0;
        }
    }
}

void IT8Format2MatrixReader::AppendInfo(const KvString& key, const KvString& value)
{
    StoreReadInfo(fInfo, key, value);
}

IT8FormatInfoReader::IT8FormatInfoReader(KvDataBase* info) : fInfo(info) {}

void IT8FormatInfoReader::SetColorSpace(unsigned long)
{
    fDimension = 0;
}

void IT8FormatInfoReader::AppendInfo(const KvString& key, const KvString& value)
{
    StoreReadInfo(fInfo, key, value);
}

// ---------------------------------------------------------------------------------
// Writer

IT8FormatWriter::IT8FormatWriter(const KvDataBase* info, int digits) : fDigits(digits), fInfo(info)
{
}

IT8FormatWriter::~IT8FormatWriter() = default;

void IT8FormatWriter::FindSampleColumns()
{
    fSampleNames.Clear();
    fSampleValues.Clear();
    if (fInfo == nullptr) return;
    const long count = GetCount();
    static const char* const kNames[] = {"SAMPLE_ID", "SAMPLE_NAME", "SAMPLE_LOC"};
    for (const char* name : kNames)
    {
        const KvDataBase* child = fInfo->GetDB(KvString(name));
        if (child == nullptr || child->GetCount() != count) continue;
        // The values by patch index: the entry named i in decimal, the first of a name.
        KvArray<KvString> values(static_cast<int>(count));
        KvArray<char> set(static_cast<int>(count), 0);
        for (int e = 0; e < child->GetCount(); ++e)
        {
            const KvString entry = child->GetIndexedName(e);
            const long i = entry.atol();
            if (i < 0 || i >= count || set[static_cast<int>(i)] != 0) continue;
            if (KvString::printf("%ld", i) != entry) continue;
            values[static_cast<int>(i)] = child->GetIndexedValue(e);
            set[static_cast<int>(i)] = 1;
        }
        fSampleNames.AddBack(KvString(name));
        fSampleValues.AddBack(values);
    }
}

void IT8FormatWriter::BeginWrite(KvString& out)
{
    const unsigned long main = GetColorSpace();
    if (!KvColorType::IsColorSpace(main)) throw KvError(10, nullptr, __FILE__, __LINE__);
    FindSampleColumns();
    long fields = fSampleNames.GetCount() + KvColorType::GetDim(main);
    for (int k = 0; GetOptionalColorSpace(k) != 0; ++k)
        fields += KvColorType::GetDim(GetOptionalColorSpace(k));
    out += KvString::printf("NUMBER_OF_FIELDS %ld\n", fields);
    out += "BEGIN_DATA_FORMAT\n";
    for (int i = 0; i < fSampleNames.GetCount(); ++i)
    {
        out += fSampleNames[i];
        out += '\t';
    }
    auto fieldName = [](unsigned long t, int k)
    { return GetIT8ChannelName(t, k, KvColorType::GetDim(t) == 1 ? 3 : 5); };
    for (int k = 0; k < KvColorType::GetDim(main); ++k)
    {
        if (k > 0) out += '\t';
        out += fieldName(main, k);
    }
    for (int o = 0; GetOptionalColorSpace(o) != 0; ++o)
    {
        const unsigned long t = GetOptionalColorSpace(o);
        for (int k = 0; k < KvColorType::GetDim(t); ++k)
        {
            out += '\t';
            out += fieldName(t, k);
        }
    }
    out += "\nEND_DATA_FORMAT\n";
    out += KvString::printf("NUMBER_OF_SETS %ld\n", GetCount());
    out += "BEGIN_DATA\n";
}

void IT8FormatWriter::EndWrite(KvString& out)
{
    out += "END_DATA\n";
}

void IT8FormatWriter::AppendVector(KvString& out, const KvMatrix& m, long col) const
{
    const unsigned long t = m.GetType();
    static constexpr unsigned long kFull[] = {KvSig("DENS"), KvSig("XYZN"), KvSig("Yuv "),
                                              KvSig("Yxy "), KvSig("refl"), KvSig("tran")};
    bool full = KvColorType::IsNormColorSpace(t);
    for (unsigned long f : kFull)
        full = full || f == t;
    const int d = full ? fDigits : fDigits - 2;
    const KvString f = KvString::printf("%%.%df", d < 0 ? 0 : d);
    for (int row = 0; row < m.Height(); ++row)
    {
        if (row > 0) out += '\t';
        // "nan" or "inf" would be written as text that no reader takes back: the whole
        // text is refused before any of it reaches a file.
        const double value = m.Value(row, static_cast<int>(col));
        if (!std::isfinite(value))
            throw KvError(10,
                          KvString::printf("CGATS writer: patch %ld holds a value that is no "
                                           "finite number",
                                           col + 1)
                              .c_str(),
                          __FILE__, __LINE__);
        KvFormatDouble(out, f.c_str(), value, 0);
    }
}

KvString IT8FormatWriter::Write2String()
{
    KvString out;
    const long count = GetCount();
    if (count < 1) return out;
    BeginWrite(out);
    for (long i = 0; i < count; ++i)
    {
        AppendRow(out, i);
        out += '\n';
    }
    EndWrite(out);
    return out;
}

void IT8FormatWriter::Write2Stream(KvStream& stream)
{
    const KvString text = Write2String();
    if (!text.isEmpty()) stream.Write(text.c_str(), static_cast<unsigned long>(text.length()));
}

void IT8FormatWriter::Write2File(const KvFileSpec& fileSpec)
{
    KvReplaceFile(fileSpec, Write2String());
}

IT8FormatMatrixWriter::IT8FormatMatrixWriter(const KvMatrix& m1, const KvMatrix& m2,
                                             const KvMatrix& m3, const KvDataBase* info, int digits)
    : IT8FormatWriter(info, digits), fA(m1)
{
    if (m2.Width() == fA.Width()) fB = m2;
    if (m3.Width() == fA.Width()) fC = m3;
    if (fB.Width() == 0 && fC.Width() != 0) std::swap(fB, fC);
    if (!KvColorType::IsDeviceSpace(fB.GetType()) && KvColorType::IsDeviceSpace(fC.GetType()))
        std::swap(fB, fC);
    if (!KvColorType::IsDeviceSpace(fA.GetType()) && KvColorType::IsDeviceSpace(fB.GetType()))
        std::swap(fA, fB);
}

unsigned long IT8FormatMatrixWriter::GetOptionalColorSpace(int n) const
{
    // An empty matrix (type 0 or no patches) ends the list.
    if (n == 0) return fB.Width() > 0 ? fB.GetType() : 0;
    if (n == 1) return fB.Width() > 0 && fC.Width() > 0 ? fC.GetType() : 0;
    return 0;
}

void IT8FormatMatrixWriter::BeginWrite(KvString& out)
{
    const KvDataBase* db = fInfo;
    auto has = [db](const char* name)
    { return db != nullptr && db->GetIndex(KvString(name)) >= 0; };
    out += has("IS12642") ? "IS12642\n" : "CGATS.17\n";
    if (!has("ORIGINATOR"))
    {
        out += "ORIGINATOR ";
        out += KvGlobalData::GetString(KvString("ApplicationName"), KvString("Unknown"), false)
                   .QuoteString();
        out += '\n';
    }
    if (!has("FILE_DESCRIPTOR")) out += "FILE_DESCRIPTOR \"Unknown\"\n";
    if (!has("CREATED"))
    {
        KvDate date = KvSystem::GetDate();
        date.zone = 0;
        out += "CREATED ";
        out += date.GetISOString(KvString("-"), KvString(":")).QuoteString();
        out += '\n';
    }
    for (int e = 0; db != nullptr && e < db->GetCount(); ++e)
    {
        const KvString name = db->GetIndexedName(e);
        const KvString value = db->GetIndexedValue(e);
        if (name == "KEYWORD")
        {
            const KvDataBase* keywords = db->GetIndexedDB(e);
            for (int k = 0; keywords != nullptr && k < keywords->GetCount(); ++k)
            {
                const KvString v = keywords->GetIndexedValue(k);
                if (v.isEmpty()) continue;
                out += "KEYWORD\t";
                out += KvCleanChartTextValue(v, true).QuoteString();
                out += '\n';
            }
            continue;
        }
        if (name == "SPOT_ID")
        {
            const KvDataBase* spots = db->GetIndexedDB(e);
            const int m = spots == nullptr ? 0 : spots->GetCount();
            for (int k = 0; k < m; ++k)
            {
                const KvString sName = spots->GetIndexedName(k);
                const KvString v = spots->GetIndexedValue(k);
                if (m == 1)
                    out += KvString::printf("SPOT_ID\t\"%s %s\"\n", sName.c_str(), v.c_str());
                else
                    out += KvString::printf("PROCESSCOLOR_ID\t\"%d %s %s\"\n", m, sName.c_str(),
                                            v.c_str());
            }
            continue;
        }
        static const char* const kSkipped[] = {"CGATS.17",       "IS12642",      "SAMPLE_ID",
                                               "SAMPLE_NAME",    "SAMPLE_LOC",   "NUMBER_OF_FIELDS",
                                               "NUMBER_OF_SETS", "KVORIENTATION"};
        bool skip = name.isEmpty() || name[0L] == '.';
        for (const char* s : kSkipped)
            skip = skip || name.cmpIgnoreCase(s) == 0;
        if (skip) continue;
        bool rowOk = false;
        const long rowLength = KvWordToLong(value.c_str(), rowOk);
        const bool rowFits = rowOk && rowLength >= -std::numeric_limits<int>::max() &&
                             rowLength <= std::numeric_limits<int>::max();
        // A row length no int holds is no layout (and no reader takes it back): left out.
        if (name.cmpIgnoreCase("LGOROWLENGTH") == 0 && rowOk && !rowFits) continue;
        if (name.cmpIgnoreCase("LGOROWLENGTH") == 0 && rowFits && rowLength != 0)
        {
            const long r = rowLength;
            out += KvString::printf("LGOROWLENGTH\t%ld\n", r < 0 ? -r : r);
            if (r < 0) out += KvString::printf("KVORIENTATION\t%ld\n", r);
            continue;
        }
        out += EntryNameToKeyword(name);
        if (!value.isEmpty())
        {
            out += '\t';
            out += KvCleanChartTextValue(value, true).QuoteString();
        }
        out += '\n';
    }
    IT8FormatWriter::BeginWrite(out);
}

void IT8FormatMatrixWriter::AppendRow(KvString& out, long i)
{
    for (int c = 0; c < fSampleNames.GetCount(); ++c)
    {
        // A line break or another control byte in a name (a swatch name may hold one)
        // would end the row or damage the text: written as a blank.
        KvString v = KvCleanChartTextValue(fSampleValues[c][static_cast<int>(i)], false);
        if (v.isEmpty()) v = KvString::printf("%ld", i);
        // Quoted when it holds a blank or a quote, or would read as a comment or as the
        // end of the data, so that it reads back as written.
        else if (v.containsChar(KvString(" \t\r\n\"\\")) >= 0 || v[0L] == '#' ||
                 v.cmpIgnoreCase("END_DATA") == 0)
            v = v.QuoteString();
        out += v;
        out += '\t';
    }
    AppendVector(out, fA, i);
    if (fB.Width() == fA.Width() && fB.Width() > 0)
    {
        out += '\t';
        AppendVector(out, fB, i);
    }
    if (fC.Width() == fA.Width() && fC.Width() > 0)
    {
        out += '\t';
        AppendVector(out, fC, i);
    }
}
