/*
 * Reads, writes and byte-swaps the data of the ICC element types 'pseq', 'psid', 'clrt' and
 * 'ncl2'. The bytes sit in the KvICCTag buffer together with their byte order; reading methods
 * fetch them through HostData, and the SwapData overrides convert the numeric fields in place,
 * then flip the recorded order. The sequence identifier also keeps parsed records, so new data
 * must pass through Update and changed records through Commit. The colorant table works directly
 * in the buffer. The named colours exchange whole charts with it and need their colour types set
 * first, because the element does not hold them.
 */
#include "KvColor/ICC/KvICCSequenceTags.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
// The caller passes its own __LINE__, so the error names the check that failed and not this
// helper.
[[noreturn]] void InvalidTag(int line)
{
    throw KvError(31, nullptr, __FILE__, line);
}

// Reads a 32-bit field of data that may not be in host order yet, which SwapData needs while it
// converts. The result is 64 bits wide so that sums such as 4 + 8 * n cannot wrap for any 32-bit
// count.
unsigned long long Get32In(const unsigned char* p, bool hostOrder)
{
    unsigned int v = KvICCGet32(p);
    return hostOrder ? v : SwapUint32(v);
}
} // namespace

// ---- 'pseq' ----

KvICCSequenceDescTag::KvICCSequenceDescTag(icTagSignature sig) : KvICCTag(sig, 'pseq')
{
    // Four zero bytes are a record count of 0, which reads the same in either byte order.
    const unsigned char zero[4] = {0, 0, 0, 0};
    SetData(zero, 4, kBigEndian);
}

void KvICCSequenceDescTag::SwapData()
{
    // Data too short for a count has nothing to convert, but the order is still flipped.
    if (RawData() != nullptr && DataSize() >= 4) KvICCSwap32(RawData(), 1);
    FlipDataOrder();
}

// ---- 'psid' ----

KvICCSequenceIdentifierTag::KvICCSequenceIdentifierTag(icTagSignature sig) : KvICCTag(sig, 'psid')
{
    const unsigned char zero[4] = {0, 0, 0, 0};
    // The base SetData only stores the bytes; the explicit Update then builds the empty record
    // list from them.
    KvICCTag::SetData(zero, 4, kBigEndian);
    Update();
}

// Defined here because the header only forward-declares KvICCMLUCTag, while destroying the records
// releases their descriptions.
KvICCSequenceIdentifierTag::~KvICCSequenceIdentifierTag() = default;

void KvICCSequenceIdentifierTag::GetProfileID(int i, unsigned char out[16]) const
{
    if (i < 0 || i >= GetProfileCount()) throw KvError(7, nullptr, __FILE__, __LINE__);
    std::memcpy(out, fRecords[static_cast<size_t>(i)].id, 16);
}

// A change made through the returned tag reaches the data buffer only at the next Commit. Update
// replaces all records with new description tags, so the pointer must not be relied on after
// SetData or Read.
KvICCMLUCTag* KvICCSequenceIdentifierTag::GetProfileDesc(int i) const
{
    if (i < 0 || i >= GetProfileCount()) throw KvError(7, nullptr, __FILE__, __LINE__);
    return fRecords[static_cast<size_t>(i)].desc.Get();
}

// Appends the profile's ID and description, then rewrites the whole buffer. A null profile is
// ignored. A 'desc' tag of type 'mluc' is copied with all its content; with another type or no
// such tag, the profile's name becomes the description.
void KvICCSequenceIdentifierTag::AddProfile(KvICCProfile* profile)
{
    if (profile == nullptr) return;
    Record record;
    profile->GetProfileID(record.id);
    KvSmartPtr<KvICCMLUCTag> desc(new KvICCMLUCTag('psid'), true);
    KvICCTag* own = profile->GetTag('desc', true);
    if (own != nullptr && own->GetType() == 'mluc')
    {
        unsigned long size = 0;
        // The same order is used to fetch and to store the bytes, so the copy is labelled with the
        // order it really has.
        const eEndian order = GetDataOrder();
        const unsigned char* data = own->GetData(size, order);
        desc->SetData(data, size, order);
    }
    else
    {
        desc->SetText(profile->GetName(), 0);
    }
    record.desc = desc;
    fRecords.push_back(record);
    Commit();
}

void KvICCSequenceIdentifierTag::AddProfileByDescription(const KvString& text)
{
    Record record;
    // Record does not initialise its ID, and Commit copies all 16 bytes into the data, so they are
    // zeroed here.
    std::memset(record.id, 0, 16);
    record.desc.Set(new KvICCMLUCTag('psid'), true);
    record.desc->SetText(text, 0);
    fRecords.push_back(record);
    Commit();
}

void KvICCSequenceIdentifierTag::Init()
{
    fRecords.clear();
    // With no records left, Commit writes just the four-byte count of 0.
    Commit();
}

void KvICCSequenceIdentifierTag::SetData(const void* data, unsigned long size, eEndian order)
{
    // The base class stores the bytes first, since Update parses the buffer and not the arguments.
    // Malformed data ends in error 31.
    KvICCTag::SetData(data, size, order);
    Update();
}

void KvICCSequenceIdentifierTag::Read(KvStream& stream)
{
    KvICCTag::Read(stream);
    Update();
}

namespace
{
// The most bytes the records of a sequence identifier copy, as a multiple of its data.
constexpr unsigned long long kMaxRecordCopies = 4;
} // namespace

// Checks everything the callers later use as an offset or length, so Update and SwapData can index
// without further tests. It changes nothing, which lets SwapData call it before touching a byte.
unsigned long KvICCSequenceIdentifierTag::CheckedCount(bool hostOrder)
{
    const unsigned char* p = RawData();
    const unsigned long long size = DataSize();
    if (p == nullptr || size < 4) InvalidTag(__LINE__);
    const unsigned long long n = Get32In(p, hostOrder);
    // The position table must fit before it is read: with 3 records the data needs at least 4 + 24
    // = 28 bytes.
    if (4 + 8 * n > size) InvalidTag(__LINE__);
    // Each record is copied when read: records that overlap may not copy more than a few
    // times the data, so that a small tag cannot become a huge one.
    unsigned long long copied = 0;
    for (unsigned long long i = 0; i < n; ++i)
    {
        // Positions count from the start of the element, whose 8-byte header is not in the buffer,
        // so position o is at buffer offset o - 8. The lowest allowed value, 12, is offset 4, just
        // behind the count. Testing o < 12 first also keeps o - 8 from wrapping below zero. The 24
        // bytes are the 16 of the ID plus the 8-byte 'mluc' header.
        const unsigned long long o = Get32In(p + 4 + 8 * i, hostOrder);
        const unsigned long long s = Get32In(p + 8 + 8 * i, hostOrder);
        // A record is an ID and a whole 'mluc' element lying inside the data.
        if (o < 12 || s < 24 || o - 8 + s > size) InvalidTag(__LINE__);
        copied += s;
        // For data of 100 bytes the record sizes may add up to 400; the sum is tested at each
        // step, so a long table stops early.
        if (copied > kMaxRecordCopies * size) InvalidTag(__LINE__);
    }
    return static_cast<unsigned long>(n);
}

void KvICCSequenceIdentifierTag::Update()
{
    unsigned long size = 0;
    // The fetch in host order comes first because CheckedCount(true) and the plain KvICCGet32
    // reads below rely on it.
    const unsigned char* p = HostData(size);
    const unsigned long n = CheckedCount(true);
    std::vector<Record> records(n);
    for (unsigned long i = 0; i < n; ++i)
    {
        const unsigned long o = KvICCGet32(p + 4 + 8 * i);
        const unsigned long s = KvICCGet32(p + 8 + 8 * i);
        std::memcpy(records[i].id, p + o - 8, 16);
        records[i].desc.Set(new KvICCMLUCTag('psid'), true);
        // The text tag holds its data without the element header. The record starts at p + o - 8;
        // skipping 16 ID bytes and 8 header bytes gives p + o + 16, with s - 24 bytes left.
        records[i].desc->SetData(p + o + 16, s - 24, GetDataOrder());
    }
    // The new list is swapped in only when complete, so an error on the way leaves fRecords as it
    // was.
    fRecords.swap(records);
}

// Lays out the count, the position table and then the records, in host order. A first pass sizes
// the buffer and a second fills it. Every record must have a description, as those made by Update
// and the two add methods do.
void KvICCSequenceIdentifierTag::Commit()
{
    const unsigned long n = static_cast<unsigned long>(fRecords.size());
    std::vector<unsigned long> lens(n);
    std::vector<const unsigned char*> parts(n);
    unsigned long long total = 4 + 8ull * n;
    for (unsigned long i = 0; i < n; ++i)
    {
        unsigned long len = 0;
        parts[i] = fRecords[i].desc->GetData(len, KvGetEndian());
        lens[i] = len;
        // Records are padded to a multiple of 4: a description of 30 bytes makes 54, which takes
        // 56 in the buffer. The second pass must round the same way, or the records would outrun
        // the total.
        total += (24 + len + 3) & ~3ull;
    }
    std::vector<unsigned char> data(static_cast<size_t>(total), 0);
    unsigned char* p = data.data();
    KvICCSet32(p, static_cast<unsigned int>(n));
    // The first record follows the table, again counted with the 8-byte header: for 2 records the
    // position is 28, which is buffer offset 20 = 4 + 2 * 8.
    unsigned long long o = 12 + 8ull * n;
    for (unsigned long i = 0; i < n; ++i)
    {
        KvICCSet32(p + 4 + 8 * i, static_cast<unsigned int>(o));
        // The table gives the size without padding, so Update hands the description its exact
        // length.
        KvICCSet32(p + 8 + 8 * i, static_cast<unsigned int>(lens[i] + 24));
        unsigned char* r = p + o - 8;
        std::memcpy(r, fRecords[i].id, 16);
        // The four bytes after the type stay zero from the vector's initialisation; they are the
        // reserved part of the element header.
        KvICCSet32(r + 16, static_cast<unsigned int>(fRecords[i].desc->GetType()));
        if (lens[i] > 0) std::memcpy(r + 24, parts[i], lens[i]);
        o += (24 + lens[i] + 3) & ~3ull;
    }
    // The base version is called on purpose: this class's SetData would run Update and replace the
    // records just written.
    KvICCTag::SetData(p, static_cast<unsigned long>(total), KvGetEndian());
}

void KvICCSequenceIdentifierTag::SwapData()
{
    unsigned char* p = RawData();
    if (p == nullptr) return;
    const bool hostOrder = GetDataOrder() == KvGetEndian();
    // The table is checked in the order it has now, before any byte is changed.
    const unsigned long n = CheckedCount(hostOrder);
    for (unsigned long i = 0; i < n; ++i)
    {
        const unsigned long o = static_cast<unsigned long>(Get32In(p + 4 + 8 * i, hostOrder));
        const unsigned long s = static_cast<unsigned long>(Get32In(p + 8 + 8 * i, hostOrder));
        // Offset o + 8 is the 'mluc' type behind the 16 ID bytes. The ID itself is a byte string
        // and keeps its order.
        KvICCSwap32(p + o + 8, 1);
        KvICCMLUCTag::SwapMLUCData(p + o + 16, s - 24, hostOrder);
    }
    // Count and table are converted last, because the loop reads every position and size from them
    // in the old order.
    KvICCSwap32(p, 1 + 2ul * n);
    FlipDataOrder();
}

void KvICCSequenceIdentifierTag::Dump(KvXStream& out)
{
    out.Printf("Number of profiles identifiers: %d\n", GetProfileCount());
    for (const Record& record : fRecords)
    {
        out.Printf("id: ");
        for (int k = 0; k < 16; ++k)
            out.Printf("%02x", record.id[k]);
        out.Printf("\n");
        if (record.desc)
        {
            out.Printf("description: ");
            record.desc->Dump(out);
            out.Printf("\n");
        }
    }
}

// ---- 'clrt' ----

KvColorantTableTag::KvColorantTableTag(icTagSignature sig) : KvICCTag(sig, 'clrt')
{
    const unsigned char zero[4] = {0, 0, 0, 0};
    SetData(zero, 4, kBigEndian);
}

// Gives the count as the data states it, not limited to what the data holds; Colorant makes that
// check. The mask keeps the result from going negative as an int.
int KvColorantTableTag::GetColorantCount()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr || size < 4) return 0;
    return static_cast<int>(KvICCGet32(p) & 0x7FFFFFFF);
}

// Replaces the whole table, so earlier names and values are lost. A colorant takes 38 bytes: 32
// for the name and three 16-bit codes. Three colorants make 4 + 114 = 118 bytes, all zero except
// the count.
void KvColorantTableTag::SetColorantCount(int n)
{
    if (n < 0) throw KvError(3, nullptr, __FILE__, __LINE__);
    std::vector<unsigned char> data(4 + 38 * static_cast<size_t>(n), 0);
    KvICCSet32(data.data(), static_cast<unsigned int>(n));
    SetData(data.data(), data.size(), KvGetEndian());
}

// Returns a pointer straight into the tag's buffer in host order, so the setters write through it.
// It must not be kept across a call that replaces or swaps the data.
unsigned char* KvColorantTableTag::Colorant(int i)
{
    const int n = GetColorantCount();
    if (i < 0 || i >= n) throw KvError(7, nullptr, __FILE__, __LINE__);
    unsigned long size = 0;
    unsigned char* p = HostData(size);
    // The stated count may exceed the data, so the colorant's end is tested too: index 1 needs 4 +
    // 2 * 38 = 80 bytes.
    if (4 + 38ull * (static_cast<unsigned long long>(i) + 1) > size) InvalidTag(__LINE__);
    return p + 4 + 38 * i;
}

KvString KvColorantTableTag::GetColorantName(int i)
{
    const unsigned char* c = Colorant(i);
    long len = 0;
    // A name that fills all 32 bytes has no closing zero, so the length bounds the scan as well.
    while (len < 32 && c[len] != 0)
        ++len;
    return KvString(reinterpret_cast<const char*>(c), len);
}

void KvColorantTableTag::SetColorantName(int i, const KvString& name)
{
    unsigned char* c = Colorant(i);
    KvString ascii = name.UTF8ToISO8859_1().ISO8859_1To7bit();
    // The name field ends with its zero: at most 31 bytes of text.
    KvICCSetFixedText(c, 32, ascii.c_str(), static_cast<size_t>(ascii.length()), 1);
}

namespace
{
// The channel ranges of a type for the 16-bit colour codes of the colorant table and the
// named colours: 'Lab ' in the legacy 16-bit encoding, L* reaching 100 at 0xFF00 (L* 60.51
// is 0x9A4D), as other readers of these tags read it.
void NamedRanges(unsigned long type, KvVector& lo, KvVector& hi)
{
    lo = KvColorType::GetMinValues(type, 2);
    hi = KvColorType::GetMaxValues(type, 2);
    // An upper limit of 100 becomes 100.390625, so L* 100 gets the code 65535 * 256 / 257 = 65280,
    // which is 0xFF00. The dimension test covers types without ranges.
    if (type == 'Lab ' && hi.GetDim() > 0) hi[0] *= 257.0 / 256.0;
}
} // namespace

// Stores the first three channels as 16-bit codes scaled to the type's ranges. The table does not
// record the type, so GetColorantValue gives the same value back only when asked with the same
// one.
void KvColorantTableTag::SetColorantValue(int i, const KvVector& value)
{
    unsigned char* c = Colorant(i);
    const unsigned long type = value.GetType();
    if (value.GetDim() != KvColorType::GetDim(type) || value.GetDim() < 3)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    KvVector lo, hi;
    NamedRanges(type, lo, hi);
    for (int k = 0; k < 3; ++k)
        KvICCSet16(c + 32 + 2 * k, double2ushort(value[k], lo[k], hi[k]));
}

KvVector KvColorantTableTag::GetColorantValue(int i, unsigned long type)
{
    const unsigned char* c = Colorant(i);
    KvVector lo, hi;
    NamedRanges(type, lo, hi);
    if (lo.GetDim() < 3) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvVector v(3, type);
    for (int k = 0; k < 3; ++k)
        v[k] = ushort2double(KvICCGet16(c + 32 + 2 * k), lo[k], hi[k]);
    return v;
}

void KvColorantTableTag::SwapData()
{
    unsigned char* p = RawData();
    if (p == nullptr) return;
    const unsigned long long size = DataSize();
    if (size >= 4)
    {
        // The count is read in the old order before it is swapped below. It is then limited to the
        // colorants that fit: 100 bytes of data hold (100 - 4) / 38 = 2. Name bytes and an
        // incomplete last colorant stay untouched.
        const unsigned long long n = Get32In(p, GetDataOrder() == KvGetEndian());
        const unsigned long long k = std::min<unsigned long long>(n, (size - 4) / 38);
        KvICCSwap32(p, 1);
        for (unsigned long long i = 0; i < k; ++i)
            KvICCSwap16(p + 4 + 38 * i + 32, 3);
    }
    FlipDataOrder();
}

void KvColorantTableTag::Dump(KvXStream& out)
{
    const int n = GetColorantCount();
    out.Printf("Number of colorants: %d\n", n);
    for (int i = 0; i < n; ++i)
        out.Printf("%d: %s, %s\n", i, GetColorantName(i).c_str(),
                   GetColorantValue(i, 'Lab ').GetString().c_str());
}

KvString KvColorantTableTag::GetInfo()
{
    KvString names;
    const int n = GetColorantCount();
    for (int i = 0; i < n; ++i)
    {
        if (i > 0) names += ", ";
        names += GetColorantName(i);
    }
    return names;
}

// ---- 'ncl2' ----

KvNamedColor2TypeTag::KvNamedColor2TypeTag(icTagSignature sig)
    : KvICCTag(sig, 'ncl2'), fDeviceType(0), fPCSType('Lab ')
{
}

// The types select the ranges by which GetColors and SetColors turn codes into values, so they
// must be set before either runs. Data already stored is not recoded.
void KvNamedColor2TypeTag::SetTypes(unsigned long device, unsigned long pcs)
{
    if (KvColorType::GetDim(fPCSType) != 3) throw KvError(3, nullptr, __FILE__, __LINE__);
    fDeviceType = device;
    fPCSType = pcs;
}

unsigned long KvNamedColor2TypeTag::GetColorCount()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    // The head is 76 bytes: the count is at 4, the number of device coordinates at 8, a 32-byte
    // prefix at 12 and a 32-byte suffix at 44. The colours follow it.
    if (p == nullptr || size < 76) return 0;
    const unsigned long long n = KvICCGet32(p + 4);
    const unsigned long long m = KvICCGet32(p + 8);
    // A colour takes 32 name bytes, three PCS codes and m device codes: with m = 4 that is 46
    // bytes. The divisor is at least 38, so it cannot be zero.
    return static_cast<unsigned long>(std::min<unsigned long long>(n, (size - 76) / (38 + 2 * m)));
}

void KvNamedColor2TypeTag::SwapData()
{
    unsigned char* p = RawData();
    const unsigned long long size = DataSize();
    // Data shorter than the head keeps its bytes and its order; GetColorCount and GetColors turn
    // away the same sizes before reading a field.
    if (p == nullptr || size < 76) return;
    const bool hostOrder = GetDataOrder() == KvGetEndian();
    // Both numbers are taken in the old order before the head is swapped, since stride and colour
    // count depend on them.
    const unsigned long long n = Get32In(p + 4, hostOrder);
    const unsigned long long m = Get32In(p + 8, hostOrder);
    // Every device coordinate the element holds is converted, whatever their number;
    // only the colours that fit into the data are touched.
    const unsigned long long stride = 38 + 2 * m;
    const unsigned long long k = std::min<unsigned long long>(n, (size - 76) / stride);
    KvICCSwap32(p + 4, 2);
    // PCS and device codes are adjacent, so one run of 3 + m values from offset 32 converts both
    // and skips the name.
    for (unsigned long long i = 0; i < k; ++i)
        KvICCSwap16(p + 76 + stride * i + 32, static_cast<unsigned long>(3 + m));
    FlipDataOrder();
}

namespace
{
// Text ends at the first zero or, in a completely filled field, at the field's end.
std::string FieldText(const unsigned char* p, size_t size)
{
    const void* end = std::memchr(p, 0, size);
    return std::string(reinterpret_cast<const char*>(p),
                       end != nullptr ? static_cast<const unsigned char*>(end) - p : size);
}
} // namespace

// Both count checks come before the first write to the chart, so errors 19 and 10 leave it
// unchanged. Names are set in the loop, while values are collected in matrices and handed over at
// the end.
void KvNamedColor2TypeTag::GetColors(KvColorChart& chart)
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr || size < 76) return;
    const unsigned long long n = KvICCGet32(p + 4);
    const unsigned long long m = KvICCGet32(p + 8);
    const unsigned long long stride = 38 + 2 * m;
    const unsigned long long fits = (size - 76) / stride;
    // A count beyond the colours the data holds is a truncated tag: reading what fits would
    // lose the rest without notice.
    if (n > fits)
        throw KvError(
            19,
            KvString::printf("'ncl2': the tag names %llu colours, its data holds %llu", n, fits)
                .c_str(),
            __FILE__, __LINE__);
    const long k = static_cast<long>(n);
    KvVector devLo, devHi, pcsLo, pcsHi;
    NamedRanges(fDeviceType, devLo, devHi);
    NamedRanges(fPCSType, pcsLo, pcsHi);
    // Device values only when the device type has m channels: codes of other channel
    // counts have no ranges to be read with and would be dropped, so they are refused (no
    // device coordinates at all is a named-colour profile of PCS values only).
    if (m != 0 && static_cast<unsigned long long>(devLo.GetDim()) != m)
        throw KvError(10,
                      KvString::printf("'ncl2': %llu device coordinates per colour, but the "
                                       "profile's colour space '%s' has %d channels",
                                       m, KvColorType::GetName(fDeviceType).c_str(), devLo.GetDim())
                          .c_str(),
                      __FILE__, __LINE__);
    const bool device = m != 0;
    const bool pcs = pcsLo.GetDim() == 3;
    KvMatrix devM(device ? static_cast<int>(m) : 0, device ? static_cast<int>(k) : 0, fDeviceType);
    KvMatrix pcsM(pcs ? 3 : 0, pcs ? static_cast<int>(k) : 0, fPCSType);
    const std::string prefix = FieldText(p + 12, 32);
    const std::string suffix = FieldText(p + 44, 32);
    for (long i = 0; i < k; ++i)
    {
        const unsigned char* c = p + 76 + stride * static_cast<unsigned long long>(i);
        const std::string root = FieldText(c, 32);
        // A colour with an empty root name gets no sample name, even when there is a prefix or
        // suffix.
        if (!root.empty())
        {
            std::string name = prefix + root + suffix;
            // Quotes and spaces are trimmed from the joined name's ends only, then inner spaces
            // become underscores: prefix "PX ", root "Deep Red" and suffix " C" give
            // PX_Deep_Red_C.
            const size_t first = name.find_first_not_of("\" ");
            const size_t last = name.find_last_not_of("\" ");
            name =
                first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            std::replace(name.begin(), name.end(), ' ', '_');
            chart.SetIndexedInfo(KvColorChart::kSampleName, i, KvString(name.c_str()));
        }
        for (int ch = 0; pcs && ch < 3; ++ch)
            pcsM(ch, static_cast<int>(i)) =
                ushort2double(KvICCGet16(c + 32 + 2 * ch), pcsLo[ch], pcsHi[ch]);
        for (int ch = 0; device && ch < static_cast<int>(m); ++ch)
            devM(ch, static_cast<int>(i)) =
                ushort2double(KvICCGet16(c + 38 + 2 * ch), devLo[ch], devHi[ch]);
    }
    // A matrix without columns is not stored, so absent device or PCS values do not replace what
    // the chart has.
    if (devM.Width() > 0) chart.SetMatrix(devM, false);
    if (pcsM.Width() > 0) chart.SetMatrix(pcsM, false);
}

// Builds the element anew in host order from the device matrix, the CIE matrix or both.
void KvNamedColor2TypeTag::SetColors(const KvColorChart& chart)
{
    const KvMatrix dev = fDeviceType != 0 ? chart.GetMatrix(fDeviceType) : KvMatrix();
    KvMatrix cie = chart.GetMatrix('CIE ');
    if (cie.Width() > 0) cie = KvColorConversionMatrix(fPCSType, cie);
    // The longer matrix sets the number of colours: 5 device and 3 CIE columns give 5 colours, the
    // last two with PCS values converted from the device values.
    const int k = std::max(dev.Width(), cie.Width());
    const int m = dev.Width() > 0 ? dev.Height() : 0;
    KvVector devLo, devHi, pcsLo, pcsHi;
    NamedRanges(fDeviceType, devLo, devHi);
    NamedRanges(fPCSType, pcsLo, pcsHi);
    if (pcsLo.GetDim() != 3 || (m > 0 && devLo.GetDim() != m))
        throw KvError(23, "named colours of another channel count than their types", __FILE__,
                      __LINE__);
    const size_t stride = 38 + 2 * static_cast<size_t>(m);
    // Prefix and suffix remain zero, so each colour's own field carries its whole name.
    std::vector<unsigned char> data(76 + stride * static_cast<size_t>(k), 0);
    KvICCSet32(data.data() + 4, static_cast<unsigned int>(k));
    KvICCSet32(data.data() + 8, static_cast<unsigned int>(m));
    for (int i = 0; i < k; ++i)
    {
        unsigned char* c = data.data() + 76 + stride * static_cast<size_t>(i);
        KvString name = chart.GetIndexedInfo(KvColorChart::kSampleName, i, KvString());
        // The name falls back to the sample ID and then to a numbered text, "Color0" for the first
        // colour, so the root is not left empty, which GetColors would treat as no name.
        if (name.length() == 0) name = chart.GetIndexedInfo(KvColorChart::kSampleID, i, KvString());
        std::string text(name.c_str(), static_cast<size_t>(name.length()));
        if (text.empty()) text = "Color" + std::to_string(i);
        KvICCSetFixedText(c, 32, text.data(), text.size(), 1);
        KvVector value;
        if (i < dev.Width())
        {
            value = dev.GetColVector(i);
            for (int ch = 0; ch < m; ++ch)
                KvICCSet16(c + 38 + 2 * ch, double2ushort(value[ch], devLo[ch], devHi[ch]));
        }
        // Since the number of colours is the larger width, a colour beyond the CIE columns must
        // have a device column, so value is filled whenever it is converted here.
        KvVector pcsValue =
            i < cie.Width() ? cie.GetColVector(i) : KvColorConversion(fPCSType, value);
        for (int ch = 0; ch < 3; ++ch)
            KvICCSet16(c + 32 + 2 * ch, double2ushort(pcsValue[ch], pcsLo[ch], pcsHi[ch]));
    }
    SetData(data.data(), static_cast<unsigned long>(data.size()), KvGetEndian());
}

void KvNamedColor2TypeTag::Dump(KvXStream& out)
{
    KvColorChart chart;
    GetColors(chart);
    out.WriteStr(chart.WriteToString());
}

// SetColors picks the chart's device matrix by fDeviceType and converts to fPCSType, so the types
// have to be set before a text is parsed.
void KvNamedColor2TypeTag::Parse(const KvString& text)
{
    KvColorChart chart;
    chart.ReadFromString(text, 0);
    SetColors(chart);
}
