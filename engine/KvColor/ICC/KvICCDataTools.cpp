#include "KvColor/ICC/KvICCDataTools.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvEncryption.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvSystem.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
constexpr unsigned long kLink = KvSig("link");
// The rendering code whose device-to-PCS transform gives the grey tone curve.
constexpr int kKTRCRendering = 14;
// The rendering code of an absolute join with white-point scaling.
constexpr int kWhiteScaledRendering = 19;
constexpr unsigned long kMissingTag = 32;
constexpr unsigned long kNoTransform = 35;

// The tag's data as text of exactly its data length; empty without data.
KvString TagText(KvICCTag& tag)
{
    unsigned long size = 0;
    const unsigned char* p = tag.GetData(size, KvGetEndian());
    if (p == nullptr || size == 0) return KvString();
    return KvString(reinterpret_cast<const char*>(p), static_cast<long>(size));
}

// Reads the text's columns of one type into result. Every read parses the whole text:
// a type already read (which gave no data, or the search would have ended) is not read
// again, so that the search takes one read per distinct type it asks for, however
// often the found-types list or the CIE pass name it.
void ReadType(KvMatrix& result, const KvString& text, unsigned long type, KvDataBase* info,
              std::set<unsigned long>& tried)
{
    if (!tried.insert(type).second) return;
    IT8Format2MatrixReader reader(result, type, info, true);
    reader.ReadFromString(text);
}

// The device side wants the data colour space first and the PCS second; the measured
// side the other way round. Equal types are tried before compatible ones.
void ReadByPasses(const KvICCProfile& profile, bool measured, const KvArray<unsigned long>& types,
                  const KvString& text, KvDataBase* info, KvMatrix& result,
                  std::set<unsigned long>& tried)
{
    for (int pass = 0; pass < 2 && result.Width() < 1; ++pass)
    {
        const bool pcs = measured == (pass == 0);
        const unsigned long wanted = pcs ? profile.GetPCS() : profile.GetDCS();
        for (int i = 0; i < types.GetCount() && result.Width() < 1; ++i)
            if (types[i] == wanted) ReadType(result, text, wanted, info, tried);
        for (int i = 0; i < types.GetCount() && result.Width() < 1; ++i)
            if (KvColorType::CompatibleColorSpace(wanted, types[i]))
                ReadType(result, text, types[i], info, tried);
    }
}

// The CGATS tag that holds the side's profiling data: 'trg2' when asked for and present,
// else 'targ', else 'DevD' (device side) or 'CIED' (measured side); null when none.
KvICCTag* ProfilingTag(const KvICCProfile& profile, long side, unsigned long& sig)
{
    const bool measured = (side & kKvProfilingMeasured) != 0;
    for (const unsigned long s :
         {(side & kKvProfilingSecondTarget) != 0 ? 'trg2' : 0UL, static_cast<unsigned long>('targ'),
          measured ? static_cast<unsigned long>('CIED') : static_cast<unsigned long>('DevD')})
    {
        if (s == 0) continue;
        if (KvICCTag* tag = profile.GetTag(static_cast<icTagSignature>(s), false))
        {
            sig = s;
            return tag;
        }
    }
    sig = 0;
    return nullptr;
}

// A signature as its four characters, for messages.
KvString SigText(unsigned long sig)
{
    char text[5] = {static_cast<char>(sig >> 24), static_cast<char>(sig >> 16),
                    static_cast<char>(sig >> 8), static_cast<char>(sig), 0};
    return KvString(text);
}

// Device values: a device or multi-colour space, no CIE space, spectrum or density.
bool IsDeviceData(unsigned long type)
{
    return (KvColorType::IsDeviceSpace(type) || KvColorType::IsMultiColorSpace(type)) &&
           !KvColorType::IsCIESpace(type) && !KvColorType::IsSpectralSpace(type);
}

// The entries of the tag's CGATS text, with the per-patch ones ("SAMPLE_ID/n", ...),
// which only a read of the rows gives.
KvDataBase SampleEntries(KvICCTag& tag)
{
    const KvString text = TagText(tag);
    IT8FormatInfoReader infoReader(nullptr);
    infoReader.ReadFromString(text);
    const KvArray<unsigned long> types = infoReader.GetFoundTypes();
    KvDataBase db;
    if (types.GetCount() == 0) return db;
    KvMatrix rows;
    IT8Format2MatrixReader reader(rows, types[0], &db, true);
    reader.ReadFromString(text);
    return db;
}

// Spectral data stored in percent: a middle-channel value above 5 scales it to 0..1.
void ScalePercentSpectra(KvMatrix& m)
{
    if (m.GetType() != kRefl || m.Width() < 1 || m.Height() < 1) return;
    const int row = m.Height() / 2;
    double largest = m(row, 0);
    for (int c = 1; c < m.Width(); ++c)
        if (m(row, c) > largest) largest = m(row, c);
    if (largest > 5.0) m *= 0.01;
}

// Inflates a zlib stream (RFC 1950). Stops at the end of the stream; output beyond
// kKvMaxCxFTextBytes, a damaged or truncated stream: error 19.
KvString Inflate(const unsigned char* p, unsigned long n)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) throw KvError(4, "zlib could not start", __FILE__, __LINE__);
    std::vector<char> out;
    unsigned char block[16384];
    zs.next_in = const_cast<unsigned char*>(p);
    zs.avail_in = static_cast<uInt>(n);
    int status = Z_OK;
    while (status != Z_STREAM_END)
    {
        zs.next_out = block;
        zs.avail_out = sizeof block;
        status = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = sizeof block - zs.avail_out;
        if (status != Z_OK && status != Z_STREAM_END)
        {
            inflateEnd(&zs);
            throw KvError(19, "compressed CxF data is damaged or truncated", __FILE__, __LINE__);
        }
        if (out.size() + produced > static_cast<size_t>(kKvMaxCxFTextBytes))
        {
            inflateEnd(&zs);
            throw KvError(19, "compressed CxF data inflates beyond the limit", __FILE__, __LINE__);
        }
        out.insert(out.end(), block, block + produced);
    }
    inflateEnd(&zs);
    return out.empty() ? KvString() : KvString(out.data(), static_cast<long>(out.size()));
}

icTagSignature ColorantTableSig(const KvICCProfile& profile, bool outputSide)
{
    return outputSide && profile.GetDeviceClass() == kLink ? 'clot' : 'clrt';
}

KvColorantTableTag* ColorantTable(const KvICCProfile& profile, bool outputSide)
{
    KvICCTag* tag = profile.GetTag(ColorantTableSig(profile, outputSide), true);
    if (tag == nullptr) return nullptr;
    return static_cast<KvColorantTableTag*>(tag->Cast("KvColorantTableTag"));
}

// The colour type colorant values are held in: Lab for device links, else the PCS.
unsigned long ColorantValueType(const KvICCProfile& profile)
{
    return profile.GetDeviceClass() == kLink ? kLab : profile.GetPCS();
}

// The space a colorant of the side belongs to without a table; 0 for none.
unsigned long ColorantSpace(const KvICCProfile& profile, bool outputSide)
{
    if (!outputSide) return profile.GetDCS();
    return profile.GetDeviceClass() == kLink ? profile.GetPCS() : 0;
}

// A profile name taken from a preset, a file or a caller must not lead the saved file
// out of the profile folder or hide control characters in its name.
void CheckPlainFileName(const KvString& name)
{
    const long n = name.length();
    bool plain = n > 0 && n <= kKvMaxProfileFileName && name != "." && name != "..";
    for (long i = 0; plain && i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        plain = c >= 0x20 && c != 0x7F && c != '/' && c != '\\';
    }
    if (!plain) throw KvError(3, "a profile name must be a plain file name", __FILE__, __LINE__);
}

// The matrix of the profile's CxF data for one side, chosen among the reader's
// matrices as the CGATS tags are: for the measured side a CIE matrix first, then the
// PCS or device space, equal types before compatible ones. Any fault on this path
// gives an empty matrix; info receives the reader's data base when a matrix is found.
KvMatrix CxFProfilingData(const KvICCProfile& profile, bool measured, KvDataBase* info)
{
    try
    {
        const KvString text = GetProfilingCxFDataStr(profile);
        if (text.isEmpty()) return KvMatrix();
        KvCxFReader reader;
        reader.LoadString(text, true);
        reader.SetUsedMeasCondition(0);
        const KvArray<KvMatrix> matrices = reader.GetMatrices();
        int found = -1;
        if (measured)
            for (int i = 0; i < matrices.GetCount() && found < 0; ++i)
                if (KvColorType::IsCIESpace(matrices[i].GetType())) found = i;
        for (int pass = 0; pass < 2 && found < 0; ++pass)
        {
            const bool pcs = measured == (pass == 0);
            const unsigned long wanted = pcs ? profile.GetPCS() : profile.GetDCS();
            for (int i = 0; i < matrices.GetCount() && found < 0; ++i)
                if (matrices[i].GetType() == wanted) found = i;
            for (int i = 0; i < matrices.GetCount() && found < 0; ++i)
                if (KvColorType::CompatibleColorSpace(wanted, matrices[i].GetType())) found = i;
        }
        if (found < 0) return KvMatrix();
        if (info != nullptr) info->MergeDB(reader.GetInfo(), false, false);
        return matrices[found];
    }
    catch (const KvError&)
    {
        return KvMatrix();
    }
}

} // namespace

int KvICCSignatureToRendering(icTagSignature sig)
{
    switch (sig)
    {
    case 'A2B0':
    case 'B2A0':
        return 0;
    case 'A2B2':
    case 'B2A2':
        return 2;
    default:
        return 1;
    }
}

KvMatrix GetProfilingData(const KvICCProfile& profile, long side, KvDataBase* info)
{
    const bool measured = (side & kKvProfilingMeasured) != 0;
    unsigned long tagSig = 0;
    KvICCTag* tag = ProfilingTag(profile, side, tagSig);

    KvMatrix result;
    if (tag != nullptr)
    {
        const KvString text = TagText(*tag);
        IT8FormatInfoReader infoReader(nullptr);
        infoReader.ReadFromString(text);
        const KvArray<unsigned long> types = infoReader.GetFoundTypes();
        std::set<unsigned long> tried;
        if (measured)
            for (int i = 0; i < types.GetCount() && result.Width() < 1; ++i)
                if (KvColorType::IsCIESpace(types[i]))
                    ReadType(result, text, kCIEClass, info, tried);
        ReadByPasses(profile, measured, types, text, info, result, tried);
        // Device values of another space than the profile's (CMYK data in an RGB profile)
        // are none the search takes: the device side would be the PCS values, or nothing,
        // and the device values lost. Refused, naming both spaces.
        if (!measured && (result.Width() < 1 || !IsDeviceData(result.GetType())))
            for (int i = 0; i < types.GetCount(); ++i)
                if (IsDeviceData(types[i]))
                    throw KvError(10,
                                  KvString::printf("profiling data ('%s'): the device values "
                                                   "are %s, the profile's colour space is %s",
                                                   SigText(tagSig).c_str(),
                                                   KvColorType::GetName(types[i]).c_str(),
                                                   KvColorType::GetName(profile.GetDCS()).c_str())
                                      .c_str(),
                                  __FILE__, __LINE__);
        // Every block of the text passes the reader's checks, not only the one kept: a value
        // that is no number, or no finite one, in a field left unread is refused as the
        // chart file's reader refuses it (a profile's chart is the same text).
        for (int i = 0; i < types.GetCount(); ++i)
        {
            KvMatrix unread;
            ReadType(unread, text, types[i], nullptr, tried);
        }
        ScalePercentSpectra(result);
    }
    else if ((side & kKvProfilingCxFFallback) != 0)
        result = CxFProfilingData(profile, measured, info);
    return result;
}

void GetProfilingDataPair(const KvICCProfile& profile, long side, KvDataBase* info,
                          KvMatrix& device, KvMatrix& measured)
{
    side &= ~static_cast<long>(kKvProfilingMeasured);
    device = GetProfilingData(profile, side, info);
    measured = GetProfilingData(profile, side | kKvProfilingMeasured, info);
    unsigned long deviceSig = 0, measuredSig = 0;
    KvICCTag* deviceTag = ProfilingTag(profile, side, deviceSig);
    KvICCTag* measuredTag = ProfilingTag(profile, side | kKvProfilingMeasured, measuredSig);
    // One tag holds both sides, row by row; a side without data pairs with nothing.
    if (deviceTag == nullptr || measuredTag == nullptr || deviceSig == measuredSig) return;
    if (device.Width() < 1 || measured.Width() < 1) return;
    const KvString dName = SigText(deviceSig), mName = SigText(measuredSig);
    if (device.Width() != measured.Width())
        throw KvError(
            19,
            KvString::printf("profiling data: '%s' holds %d patches of device values, "
                             "'%s' %d of measurements; patch %d has no %s",
                             dName.c_str(), device.Width(), mName.c_str(), measured.Width(),
                             std::min(device.Width(), measured.Width()) + 1,
                             device.Width() > measured.Width() ? "measurement" : "device values")
                .c_str(),
            __FILE__, __LINE__);
    // Two tags: their patches pair by SAMPLE_ID where both carry them, by position where
    // one side names none (nothing to pair by) or the two lists are the same in the same
    // order.
    const KvDataBase dEntries = SampleEntries(*deviceTag);
    const KvDataBase mEntries = SampleEntries(*measuredTag);
    const int n = device.Width();
    std::vector<KvString> dIds(static_cast<size_t>(n)), mIds(static_cast<size_t>(n));
    int dCount = 0, mCount = 0;
    for (int i = 0; i < n; ++i)
    {
        const KvString key = KvString::printf("SAMPLE_ID/%d", i);
        if (dEntries.Exists(key)) ++dCount;
        if (mEntries.Exists(key)) ++mCount;
        dIds[static_cast<size_t>(i)] = dEntries.GetString(key, KvString());
        mIds[static_cast<size_t>(i)] = mEntries.GetString(key, KvString());
    }
    if (dCount == 0 || mCount == 0) return;
    if (dIds == mIds) return;
    if (dCount < n || mCount < n)
        throw KvError(19,
                      KvString::printf("profiling data: '%s' names SAMPLE_IDs for %d of its %d "
                                       "patches, '%s' for %d: the two cannot be paired",
                                       dName.c_str(), dCount, n, mName.c_str(), mCount)
                          .c_str(),
                      __FILE__, __LINE__);
    std::map<std::string, int> measuredAt;
    for (int j = 0; j < n; ++j)
        if (!measuredAt.emplace(mIds[static_cast<size_t>(j)].c_str(), j).second)
            throw KvError(
                19,
                KvString::printf("profiling data: '%s' names the SAMPLE_ID %s twice "
                                 "(patches %d and %d)",
                                 mName.c_str(), mIds[static_cast<size_t>(j)].QuoteString().c_str(),
                                 measuredAt[mIds[static_cast<size_t>(j)].c_str()] + 1, j + 1)
                    .c_str(),
                __FILE__, __LINE__);
    std::vector<int> order(static_cast<size_t>(n));
    std::set<std::string> deviceSeen;
    for (int i = 0; i < n; ++i)
    {
        const KvString& id = dIds[static_cast<size_t>(i)];
        const auto it = measuredAt.find(id.c_str());
        if (!deviceSeen.insert(id.c_str()).second || it == measuredAt.end())
            throw KvError(
                19,
                KvString::printf("profiling data: patch %d of '%s' (SAMPLE_ID %s) %s", i + 1,
                                 dName.c_str(), id.QuoteString().c_str(),
                                 it == measuredAt.end()
                                     ? (KvString("has no measurement in '") + mName + "'").c_str()
                                     : "names a SAMPLE_ID twice")
                    .c_str(),
                __FILE__, __LINE__);
        order[static_cast<size_t>(i)] = it->second;
    }
    KvMatrix paired(measured);
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < measured.Height(); ++r)
            paired(r, i) = measured(r, order[static_cast<size_t>(i)]);
    measured = paired;
    // The per-patch entries follow the device values' order: the device tag's entries,
    // else the measured tag's of the same patch.
    if (info == nullptr) return;
    for (const char* group : {"SAMPLE_ID", "SAMPLE_NAME", "SAMPLE_LOC"})
        for (int i = 0; i < n; ++i)
        {
            const KvString key = KvString::printf("%s/%d", group, i);
            const KvString from = KvString::printf("%s/%d", group, order[static_cast<size_t>(i)]);
            if (dEntries.Exists(key))
                info->SetString(key, dEntries.GetString(key, KvString()));
            else if (mEntries.Exists(from))
                info->SetString(key, mEntries.GetString(from, KvString()));
        }
}

KvString GetProfilingCxFDataStr(const KvICCProfile& profile)
{
    KvICCTag* tag = profile.GetTag('CxF ', false);
    if (tag == nullptr) return KvString();
    if (tag->GetType() != 'ZXML') return TagText(*tag);
    unsigned long size = 0;
    const unsigned char* p = tag->GetData(size, KvGetEndian());
    // The stream starts at the first 'x' byte; whatever precedes it is skipped.
    unsigned long start = 0;
    while (p != nullptr && start < size && p[start] != 0x78)
        ++start;
    if (p == nullptr || start >= size) return KvString();
    return Inflate(p + start, size - start);
}

KvDataBase KvGetProfileInfoDB(const KvICCProfile& profile, bool* wasScrambled)
{
    KvDataBase db;
    bool scrambled = false;
    KvICCTag* tag = profile.GetTag('Info', false);
    KvICCTextTag* text =
        tag != nullptr ? static_cast<KvICCTextTag*>(tag->Cast("KvICCTextTag")) : nullptr;
    if (text != nullptr)
    {
        KvString content = text->GetText();
        scrambled = KvEncryption::AutoDecrypt(content);
        db.ReadFromString(content);
    }
    if (wasScrambled != nullptr) *wasScrambled = scrambled;
    return db;
}

void KvSetProfileInfoDB(KvICCProfile& profile, const KvDataBase& db, bool scramble)
{
    KvString text = db.WriteToString();
    if (scramble) KvEncryption::AutoEncrypt(text);
    profile.AddTextTag('Info', text);
}

KvVector KvGetColorant(const KvICCProfile& profile, int index, bool outputSide)
{
    if (KvColorantTableTag* table = ColorantTable(profile, outputSide))
    {
        if (index < 0 || index >= table->GetColorantCount()) return KvVector();
        return table->GetColorantValue(index, ColorantValueType(profile));
    }
    const unsigned long space = ColorantSpace(profile, outputSide);
    return space == 0 ? KvVector() : GetPrimaryColor(space, index);
}

void KvSetColorant(KvICCProfile& profile, int index, const KvVector& colour, bool outputSide)
{
    KvColorantTableTag* table = ColorantTable(profile, outputSide);
    if (table == nullptr || index < 0 || index >= table->GetColorantCount()) return;
    table->SetColorantValue(index, KvColorConversion(ColorantValueType(profile), colour));
}

int KvGetColorantCount(const KvICCProfile& profile, bool outputSide)
{
    // Only a device link has an output side of its own.
    if (outputSide && profile.GetDeviceClass() != kLink) return -1;
    KvColorantTableTag* table = ColorantTable(profile, outputSide);
    return table != nullptr ? table->GetColorantCount() : -1;
}

KvString KvGetColorantName(const KvICCProfile& profile, int index, bool outputSide, int nameStyle)
{
    if (KvColorantTableTag* table = ColorantTable(profile, outputSide))
    {
        if (index < 0 || index >= table->GetColorantCount()) return KvString();
        return table->GetColorantName(index);
    }
    const unsigned long space = ColorantSpace(profile, outputSide);
    return space == 0 ? KvString() : KvColorType::GetChannelName(space, index, nameStyle);
}

void KvSetColorantName(KvICCProfile& profile, int index, const KvString& name, bool outputSide)
{
    KvColorantTableTag* table = ColorantTable(profile, outputSide);
    if (table == nullptr || index < 0 || index >= table->GetColorantCount()) return;
    table->SetColorantName(index, name);
}

InkColorSpace KvGetInkColorSpace(const KvICCProfile& profile, bool outputSide, bool strict)
{
    const unsigned long space =
        outputSide && profile.GetDeviceClass() == kLink ? profile.GetPCS() : profile.GetDCS();
    if (space == KvSig("CMYK")) return InkColorSpace::CMYK();
    if (space == KvSig("RGB ")) return InkColorSpace::RGB();
    if (space == KvSig("GRAY")) return InkColorSpace(KvString("Black"));
    InkColorSpace inks;
    if (KvColorType::IsMultiColorSpace(space))
    {
        if (KvColorantTableTag* table = ColorantTable(profile, outputSide))
        {
            // An ink space holds at most as many inks as the widest colour type has
            // channels: a longer table is refused before any name is copied.
            const int count = table->GetColorantCount();
            if (count > KvColorType::kMaxNumberedDim)
                throw KvError(31, "colorant table with more colorants than an ink space holds",
                              __FILE__, __LINE__);
            for (int i = 0; i < count; ++i)
                inks.AddInk(table->GetColorantName(i));
        }
        return inks;
    }
    if (strict) throw KvError(10, "the profile's space has no ink names", __FILE__, __LINE__);
    return inks;
}

void KvCalcProfilekTRC(KvICCProfile& profile, KvTrafo* deviceToPCS)
{
    KvSmartPtr<KvTrafo> own;
    if (deviceToPCS == nullptr)
    {
        try
        {
            own.Set(profile.NewDCS2PCSTrafo(kKTRCRendering, -3, nullptr), true);
        }
        catch (const KvError& e)
        {
            // A profile without a device-to-PCS transform has no grey curve to give.
            if (e.GetErr() == kMissingTag || e.GetErr() == kNoTransform) return;
            throw;
        }
        deviceToPCS = own.Get();
        if (deviceToPCS == nullptr) return;
    }
    const unsigned long type = deviceToPCS->GetSrcType();
    const KvVector curve =
        KvTrafoTools::CalcTrafoCurve(*deviceToPCS, GetBlack(type, 2), GetWhite(type), 256);
    profile.AddCurveTag('kTRC', curve);
}

KvFileSpec GetSaveICCProfileSpec(const KvString& name, KvFolderType folder, bool* exists)
{
    CheckPlainFileName(name);
    KvFileSpec fileSpec;
    fileSpec.SetFullName(name);
    fileSpec.SetType(kFileTypeICC);
    if (folder == kFolderNone || folder == kFolderProfiles)
    {
        fileSpec.SetPath(kFolderLocalProfiles);
        if (!KvSystem::FileIsWritable(fileSpec)) fileSpec.SetPath(kFolderUserProfiles);
    }
    else
        fileSpec.SetPath(folder);
    if (fileSpec.GetType() != kFileTypeICC) fileSpec.SetType(kFileTypeICC);
    if (!KvSystem::FileIsWritable(fileSpec))
        throw KvError(18, "the profile file is not writable", __FILE__, __LINE__);
    if (exists != nullptr) *exists = KvSystem::FileExists(fileSpec);
    return fileSpec;
}

KvTrafo* CalcSrcToDstPCS(KvICCProfile& source, KvICCProfile& destination, int intent)
{
    if (intent != kWhiteScaledRendering || !KvColorType::IsCIESpace(source.GetPCS()) ||
        !KvColorType::IsCIESpace(destination.GetPCS()))
        return nullptr;
    const KvVector a = KvColorConversion(kXYZ, source.GetWhitePoint(true));
    for (int i = 0; i < 3; ++i)
        if (!(a[i] > 0.0))
            throw KvError(31, "the source white point has no positive XYZ", __FILE__, __LINE__);
    const unsigned long cls = destination.GetDeviceClass();
    KvVector b(a);
    if (cls == KvSig("prtr") || cls == KvSig("mntr"))
    {
        // Scale the source white along its own ray until the destination's absolute
        // device values reach the border of the device range; a monitor keeps a margin
        // of 2 % of the range, a printer the smallest one (1/255).
        KvSmartPtr<KvTrafo> toDevice(destination.NewPCS2DCSTrafo(3, -3, nullptr), true);
        KvVector point, device;
        FindDCSBoundary(*toDevice, a, a, point, device, cls == KvSig("mntr") ? 0.02 : 0.0);
        b = KvColorConversion(kXYZ, point);
    }
    else
    {
        const KvVector w = KvColorConversion(kXYZ, destination.GetWhitePoint(true));
        double f = w[0] / a[0];
        for (int i = 1; i < 3; ++i)
            if (w[i] / a[i] < f) f = w[i] / a[i];
        for (int i = 0; i < 3; ++i)
            b[i] = a[i] * f;
    }
    KvWhiteXYZTrafo* t = new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
    t->Init(a, b, KvWhiteXYZTrafo::kAdaptXYZScaling);
    return t;
}
