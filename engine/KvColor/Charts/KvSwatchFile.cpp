#include "KvColor/Charts/KvSwatchFile.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvVector.h"

namespace
{
// The most records one section's 16-bit count can name.
constexpr long kMaxSwatches = 65535;

// x 100 towards zero, held inside the word's range (NaN gives 0).
long Hundredths(double v, long lo, long hi)
{
    const double t = std::trunc(v * 100.0);
    if (!(t >= static_cast<double>(lo))) return lo;
    if (t > static_cast<double>(hi)) return hi;
    return static_cast<long>(t);
}

// The words of channel i of a colour over its type's range; CMYK runs from 100 % ink
// at 0 to none at 65535.
void Encode(const KvVector& colour, unsigned short* words, bool inverted)
{
    const unsigned long type = colour.GetType();
    for (int i = 0; i < colour.GetDim() && i < 4; ++i)
    {
        const double lo = KvColorType::GetMinValue(type, i);
        const double hi = KvColorType::GetMaxValue(type, i);
        words[i] = inverted ? double2ushort(colour[i], hi, lo) : double2ushort(colour[i], lo, hi);
    }
}

KvVector Decode(unsigned long type, const unsigned short* words, bool inverted)
{
    const int n = KvColorType::GetDim(type);
    KvVector colour(n, type);
    for (int i = 0; i < n; ++i)
    {
        const double lo = KvColorType::GetMinValue(type, i);
        const double hi = KvColorType::GetMaxValue(type, i);
        colour[i] = inverted ? ushort2double(words[i], hi, lo) : ushort2double(words[i], lo, hi);
    }
    return colour;
}

// A chart written with all its matrices puts its device colours and its measurements
// (as Lab) into one section, device patch i and measured patch i under the same name.
// When a section holds Lab colours and colours of exactly one other type, as many of
// each, names unique within each type and every Lab colour's name found among the other
// type's, the other colours are the device values of the Lab patches: the matrix of them
// in the order of labAt (the file indices of the Lab colours). Any other mix gives an
// empty matrix, and the section's Lab colours stand alone.
KvMatrix PairedDeviceColours(const KvArray<KvVector>& colours, const KvArray<KvString>& names,
                             const KvArray<int>& labAt)
{
    unsigned long device = 0;
    KvArray<int> deviceAt;
    for (int i = 0; i < colours.GetCount(); ++i)
    {
        const unsigned long t = colours[i].GetType();
        if (t == kLab) continue;
        if (t == 0 || (device != 0 && t != device)) return KvMatrix();
        device = t;
        deviceAt.AddBack(i);
    }
    if (device == 0 || deviceAt.GetCount() != labAt.GetCount()) return KvMatrix();
    std::map<std::string, int> byName; // name -> file index of its device colour
    for (int k = 0; k < deviceAt.GetCount(); ++k)
        if (!byName.emplace(names[deviceAt[k]].c_str(), deviceAt[k]).second) return KvMatrix();
    std::set<std::string> labNames;
    KvMatrix m(KvColorType::GetDim(device), labAt.GetCount(), device);
    for (int k = 0; k < labAt.GetCount(); ++k)
    {
        const std::string name = names[labAt[k]].c_str();
        const auto partner = byName.find(name);
        if (!labNames.insert(name).second || partner == byName.end()) return KvMatrix();
        m.SetColVector(k, colours[partner->second]);
    }
    return m;
}

} // namespace

KvVector KvPhotoShopImageResource::GetDisplayInfoColor(const DisplayInfo& record)
{
    const unsigned short words[4] = {record.w, record.x, record.y, record.z};
    switch (record.colorSpace)
    {
    case kSpaceRGB:
        return Decode(kRGB, words, false);
    case kSpaceHSB:
        return Decode(kHSV, words, false);
    case kSpaceCMYK:
        return Decode(kCMYK, words, true);
    case kSpaceLab:
        return KvVector(3, kLab, record.w / 100.0, static_cast<short>(record.x) / 100.0,
                        static_cast<short>(record.y) / 100.0);
    case kSpaceGray:
        return KvVector(1, kGray, record.w / 100.0);
    default:
        return KvVector();
    }
}

void KvPhotoShopImageResource::SetDisplayInfoColor(DisplayInfo& record, const KvVector& colour)
{
    record.w = record.x = record.y = record.z = 0;
    unsigned short words[4] = {0, 0, 0, 0};
    const unsigned long type = colour.GetType();
    if (type == kRGB)
    {
        record.colorSpace = kSpaceRGB;
        Encode(colour, words, false);
    }
    else if (type == kHSV)
    {
        record.colorSpace = kSpaceHSB;
        Encode(colour, words, false);
    }
    else if (type == kLab)
    {
        record.colorSpace = kSpaceLab;
        words[0] = static_cast<unsigned short>(Hundredths(colour[0], 0, 65535));
        words[1] = static_cast<unsigned short>(Hundredths(colour[1], -32768, 32767));
        words[2] = static_cast<unsigned short>(Hundredths(colour[2], -32768, 32767));
    }
    else if (type == kGray)
    {
        record.colorSpace = kSpaceGray;
        words[0] = static_cast<unsigned short>(Hundredths(colour[0], 0, 65535));
    }
    else
    {
        record.colorSpace = kSpaceCMYK;
        Encode(type == kCMYK ? colour : KvColorConversion(kCMYK, colour), words, true);
    }
    record.w = words[0];
    record.x = words[1];
    record.y = words[2];
    record.z = words[3];
}

namespace
{

KvString RecordText(const KvPhotoShopImageResource::DisplayInfo& record)
{
    const KvVector colour = KvPhotoShopImageResource::GetDisplayInfoColor(record);
    if (colour.GetType() == 0)
        return KvString::printf("colour space %d (%u %u %u %u)", record.colorSpace, record.w,
                                record.x, record.y, record.z);
    KvString text = KvColorType::GetName(colour.GetType());
    for (int i = 0; i < colour.GetDim(); ++i)
        text += KvString::printf(" %g", colour[i]);
    return text;
}

// The two sections of a swatch file list the same swatches: a second section of another
// count or other colours would silently replace the first.
void RefuseDifferentSections(const KvFileSpec& fileSpec, int firstVersion,
                             const std::vector<KvPhotoShopImageResource::DisplayInfo>& first,
                             int version,
                             const std::vector<KvPhotoShopImageResource::DisplayInfo>& second)
{
    if (first.size() != second.size())
        throw KvError(19,
                      KvString::printf("Swatch file %s: the version %d section holds %d swatches, "
                                       "the version %d section %d (both list the same swatches)",
                                       fileSpec.GetName().c_str(), firstVersion,
                                       static_cast<int>(first.size()), version,
                                       static_cast<int>(second.size()))
                          .c_str(),
                      __FILE__, __LINE__);
    for (size_t i = 0; i < first.size(); ++i)
    {
        const auto& a = first[i];
        const auto& b = second[i];
        if (a.colorSpace == b.colorSpace && a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z)
            continue;
        throw KvError(19,
                      KvString::printf("Swatch file %s: swatch %d is %s in the version %d "
                                       "section but %s in the version %d section (both list "
                                       "the same swatches)",
                                       fileSpec.GetName().c_str(), static_cast<int>(i) + 1,
                                       RecordText(a).c_str(), firstVersion, RecordText(b).c_str(),
                                       version)
                          .c_str(),
                      __FILE__, __LINE__);
    }
}

} // namespace

void KvColorChart::ReadFromACOFile(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    KvMatrix kept, keptDevice;
    // The swatches of the last section read that are neither patches nor their device
    // values, as a message names them ("swatch 3 \"Red\" (RGB)"), and how many.
    KvString leftOut;
    int leftCount = 0;
    // The records of the first section: a second one holds the same swatches again, with
    // names, and one that differs is a damaged or spliced file.
    std::vector<KvPhotoShopImageResource::DisplayInfo> firstRecords;
    unsigned short firstVersion = 0;
    for (int section = 0; section < 2; ++section)
    {
        const unsigned short version = ReadUShort(&file, false, kBigEndian);
        // A first section of another version is a format this reader does not know: say
        // so, where an empty chart would only be reported as missing data (0: no data).
        if (section == 0 && version > 2)
            throw KvError(19,
                          KvString::printf("Swatch file %s: version %d, where swatch files of "
                                           "version 1 or 2 are read",
                                           fileSpec.GetName().c_str(), version)
                              .c_str(),
                          __FILE__, __LINE__);
        if (version != 1 && version != 2) break;
        // A read past the end names the section and the swatch it stopped in.
        const auto truncated = [&](const KvError& e, const KvString& where)
        {
            if (e.GetErr() != 19) throw;
            throw KvError(19,
                          KvString::printf("Swatch file %s: the version %d section ends %s",
                                           fileSpec.GetName().c_str(), version, where.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        };
        int count = 0;
        try
        {
            count = ReadUShort(&file, true, kBigEndian);
        }
        catch (const KvError& e)
        {
            truncated(e, "before its swatch count");
        }
        KvArray<KvVector> colours;
        KvArray<KvString> names;
        KvArray<int> spaces;
        std::vector<KvPhotoShopImageResource::DisplayInfo> records;
        for (int i = 0; i < count; ++i)
        {
            KvPhotoShopImageResource::DisplayInfo record;
            try
            {
                record.colorSpace = ReadUShort(&file, true, kBigEndian);
                record.w = ReadUShort(&file, true, kBigEndian);
                record.x = ReadUShort(&file, true, kBigEndian);
                record.y = ReadUShort(&file, true, kBigEndian);
                record.z = ReadUShort(&file, true, kBigEndian);
            }
            catch (const KvError& e)
            {
                truncated(e, KvString::printf("inside the colour of swatch %d of the %d it counts",
                                              i + 1, count));
            }
            spaces.AddBack(record.colorSpace);
            records.push_back(record);
            colours.AddBack(KvPhotoShopImageResource::GetDisplayInfoColor(record));
            if (version != 2) continue;
            try
            {
                names.AddBack(ReadPascalUnicodeString(&file, kBigEndian, true));
            }
            catch (const KvError& e)
            {
                truncated(e, KvString::printf("inside the name of swatch %d of the %d it counts "
                                              "(its length or its characters run past the end)",
                                              i + 1, count));
            }
        }
        if (section == 0)
        {
            firstRecords = records;
            firstVersion = version;
        }
        else
            RefuseDifferentSections(fileSpec, firstVersion, firstRecords, version, records);
        // The section's type: Lab when any colour is Lab, else the first known type.
        unsigned long type = 0;
        for (int i = 0; i < colours.GetCount(); ++i)
        {
            const unsigned long t = colours[i].GetType();
            if (t == kLab)
            {
                type = kLab;
                break;
            }
            if (type == 0) type = t;
        }
        int width = 0;
        for (int i = 0; i < colours.GetCount(); ++i)
            if (type != 0 && colours[i].GetType() == type) ++width;
        KvMatrix m(KvColorType::GetDim(type), width, type);
        KvArray<int> labAt; // file index of kept colour k
        for (int i = 0; i < colours.GetCount(); ++i)
        {
            if (type == 0 || colours[i].GetType() != type) continue;
            m.SetColVector(labAt.GetCount(), colours[i]);
            if (version == 2) SetIndexedInfo(kSampleName, labAt.GetCount(), names[i]);
            labAt.AddBack(i);
        }
        kept = m;
        keptDevice = version == 2 && type == kLab ? PairedDeviceColours(colours, names, labAt)
                                                  : KvMatrix();
        // Paired device values take every other swatch; else each of another type (or of
        // a colour space the format does not define, such as a colour book's) is lost.
        leftOut = KvString();
        leftCount = 0;
        for (int i = 0; i < colours.GetCount() && type != 0 && keptDevice.Width() == 0; ++i)
        {
            const unsigned long t = colours[i].GetType();
            if (t == type) continue;
            if (++leftCount > 5) continue;
            const KvString name = version == 2 && !names[i].isEmpty()
                                      ? KvString(" \"") + names[i] + "\""
                                      : KvString();
            const KvString kind =
                t != 0 ? KvColorType::GetName(t) : KvString::printf("colour space %d", spaces[i]);
            leftOut += KvString::printf("%sswatch %d%s (%s)", leftOut.isEmpty() ? "" : ", ", i + 1,
                                        name.c_str(), kind.c_str());
        }
    }
    // A chart holds one type of colour, and Lab swatches take their device values only from
    // swatches of one type paired with them by name: any other swatch would be dropped.
    if (leftCount > 0)
        throw KvError(19,
                      KvString::printf("Swatch file %s: %s%s would be left out beside the %d %s "
                                       "swatches read (a chart holds one type of colour; Lab "
                                       "swatches take device values only from swatches of one "
                                       "type paired with them by name)",
                                       fileSpec.GetName().c_str(), leftOut.c_str(),
                                       leftCount > 5
                                           ? KvString::printf(" and %d more", leftCount - 5).c_str()
                                           : "",
                                       kept.Width(), KvColorType::GetName(kept.GetType()).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    // The device values first, as a chart holds them, then the measurements.
    if (kept.Width() > 0 && keptDevice.Width() == kept.Width())
        SetMatrix(CorrectMatrix(keptDevice), false);
    if (kept.Width() > 0) SetMatrix(CorrectMatrix(kept), false);
}

void KvColorChart::WriteToACOFile(const KvFileSpec& fileSpec, unsigned long type, bool all) const
{
    KvArray<KvMatrix> written;
    if (all)
        written = fMatrices;
    else
        written.AddBack(GetMatrix(type));
    long records = 0;
    for (int j = 0; j < written.GetCount(); ++j)
    {
        if (KvColorType::IsCIESpace(written[j].GetType()) && written[j].Width() > 0)
            written[j] = KvColorConversionMatrix(kLab, written[j]);
        records += written[j].Width();
    }
    // The count is a 16-bit word: a larger set would be cut, so it is refused.
    if (records > kMaxSwatches)
        throw KvError(3, "a swatch file holds at most 65535 colours", __FILE__, __LINE__);

    KvBuffer buffer;
    for (unsigned short version = 1; version <= 2; ++version)
    {
        WriteUShort(&buffer, version, kBigEndian);
        WriteUShort(&buffer, static_cast<unsigned short>(records), kBigEndian);
        for (int j = 0; j < written.GetCount(); ++j)
        {
            const KvMatrix& m = written[j];
            for (int i = 0; i < m.Width(); ++i)
            {
                KvPhotoShopImageResource::DisplayInfo record;
                KvPhotoShopImageResource::SetDisplayInfoColor(record, m.GetColVector(i));
                WriteUShort(&buffer, record.colorSpace, kBigEndian);
                WriteUShort(&buffer, record.w, kBigEndian);
                WriteUShort(&buffer, record.x, kBigEndian);
                WriteUShort(&buffer, record.y, kBigEndian);
                WriteUShort(&buffer, record.z, kBigEndian);
                if (version != 2) continue;
                KvString name;
                if (fInfo.Exists(GetIndexedKey(kSampleName, i)))
                    name = GetIndexedInfo(kSampleName, i, KvString()).UnQuoteString();
                else
                    name = KvString::printf("COLOR_%d", i);
                WritePascalUnicodeString(&buffer, name, true, kBigEndian);
            }
        }
    }
    unsigned long size = 0;
    const void* bytes = buffer.GetBuffer(&size);
    KvReplaceFile(fileSpec, bytes, static_cast<long>(size));
}
