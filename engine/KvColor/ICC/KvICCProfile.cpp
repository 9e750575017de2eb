/*
 * Reads, edits and writes ICC profiles, held as a 128-byte header in host order and a list of
 * reference-counted tags. Reading runs through header, tag table and element data and can stop
 * after either of the first two. Writing settles version, tag order and offsets in that order
 * before any byte goes out, because the table records offsets and new tags change them. Entries
 * with the same offset stand for one element, which is counted and written once. The version 4
 * profile ID is a digest of the finished bytes, so it is patched in last.
 */
#include "KvColor/ICC/KvICCProfile.h"

#include <md5.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvSystem.h"

namespace
{
bool IsVersion4(const icHeader& h)
{
    // Expects the host-order field. Later major versions count as version 4 too: 0x04200000
    // passes, 0x02400000 does not.
    return h.version >= 0x04000000u;
}

// 'MCH1'..'MCH9' become '1CLR'..'9CLR', 'MCHA'..'MCHF' become 'ACLR'..'FCLR'.
unsigned int MapMultiChannel(unsigned int sig)
{
    if ((sig & 0xFFFFFF00u) != 0x4D434800u) return sig; // 'MCH'
    const unsigned int c = sig & 0xFF;
    // 'MCH6' is 0x4D434836: its last byte 0x36 moves to the top and gives 0x36434C52, '6CLR'.
    // 'MCH0' is outside both ranges and comes back unchanged.
    if ((c >= '1' && c <= '9') || (c >= 'A' && c <= 'F')) return (c << 24) | 0x00434C52u; // 'CLR'
    return sig;
}

// Turns a short read into error 19, so callers can use the whole buffer without checking a count.
void ReadExactly(KvStream& stream, void* dst, unsigned long count, const KvString& name)
{
    unsigned long got = 0;
    stream.Read(dst, count, &got);
    if (got != count)
        throw KvError(
            19,
            (name + KvString::printf(": ends early (%lu of %lu bytes read)", got, count)).c_str(),
            __FILE__, __LINE__);
}

// Largest difference of a media white from D50 (XYZ on the 0..1 scale) that still
// counts as D50: a few steps of the s15.16 numbers of an XYZ tag.
constexpr double kWhiteTolerance = 1e-4;

// How many times its own size the distinct elements of a profile may claim together.
constexpr unsigned long long kMaxClaimFactor = 4;

unsigned int BigEndian32(const unsigned char* p)
{
    // The bytes are combined by value, which works in any host order and at any alignment. The
    // casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
    // shifted into the sign bit.
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}
} // namespace

// ---- construction ----

KvICCProfileBasic::KvICCProfileBasic()
{
    // Fields not set below, among them size, flags, profile ID and the reserved bytes, start as
    // zero.
    std::memset(&fHeader, 0, sizeof fHeader);
    fHeader.cmmId = 'APPL';
    fHeader.version = kVersion2;
    fHeader.deviceClass = 'mntr';
    fHeader.colorSpace = 'RGB ';
    fHeader.pcs = 'XYZ ';
    const KvDate now = KvSystem::GetDate();
    fHeader.date.year = static_cast<unsigned short>(now.Year());
    fHeader.date.month = static_cast<unsigned short>(now.Month());
    fHeader.date.day = static_cast<unsigned short>(now.Day());
    fHeader.date.hours = static_cast<unsigned short>(now.Hour());
    fHeader.date.minutes = static_cast<unsigned short>(now.Minute());
    fHeader.date.seconds = static_cast<unsigned short>(now.Second());
    fHeader.magic = 'acsp';
    fHeader.platform = 'APPL';
    // The white point D50 in s15.16 numbers: 0xF6D6 is 63190 / 65536 = 0.9642, 0x10000 is 1.0 and
    // 0xD32D is 54061 / 65536 = 0.8249.
    fHeader.illuminant[0] = 0x0000F6D6;
    fHeader.illuminant[1] = 0x00010000;
    fHeader.illuminant[2] = 0x0000D32D;
    fHeader.creator = 'Kvra';
}

KvICCProfileBasic::KvICCProfileBasic(const KvICCProfileBasic& other)
    : KvObject(other), fHeader(other.fHeader), fTags(other.fTags), fDataSource(other.fDataSource),
      fTagDataMissing(other.fTagDataMissing)
{
    // Both lists now point at the same tag objects, and each profile releases its whole list at
    // the end, so every tag needs one more reference. A tag changed in place through one profile
    // changes in the other as well.
    for (int i = 0; i < fTags.GetCount(); ++i)
        fTags[i]->NewRef();
}

KvICCProfileBasic& KvICCProfileBasic::operator=(const KvICCProfileBasic& other)
{
    if (this == &other) return *this;
    const KvArray<KvICCTag*> tags = other.fTags;
    // References are taken before the old list is released, so the count of a tag that both
    // profiles list goes up and then down, never below where it started.
    for (int i = 0; i < tags.GetCount(); ++i)
        tags[i]->NewRef();
    DeleteAllTags();
    KvObject::operator=(other);
    fHeader = other.fHeader;
    fTags = tags;
    fDataSource = other.fDataSource;
    fTagDataMissing = other.fTagDataMissing;
    return *this;
}

KvICCProfileBasic::~KvICCProfileBasic()
{
    // In a destructor the virtual call reaches this class's version, so an override in a derived
    // class does not run here.
    DeleteAllTags();
}

KvString KvICCProfileBasic::GetName() const
{
    return GetText('desc');
}

// ---- tag list ----

void KvICCProfileBasic::AddTag(KvICCTag* tag, bool adopt)
{
    if (tag == nullptr) return;
    // Taken before the removals below: if this very tag is listed already, they release the list's
    // old reference, and the new one must exist by then.
    if (!adopt) tag->NewRef();
    // Only a different object of the same signature is dropped here; the tag itself is passed over
    // and handled by the next loop. One removal is enough as long as signatures in the list are
    // unique, which adding through this method maintains.
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (fTags[i] != tag && fTags[i]->GetSignature() == tag->GetSignature())
        {
            fTags[i]->Delete();
            fTags.Remove(i);
            break;
        }
    // The same tag object listed already: keep one entry, moved to the end.
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (fTags[i] == tag)
        {
            // Releases the list's earlier reference. The adopted or newly taken one stands in for
            // it, so the list again holds exactly one.
            fTags[i]->Delete();
            fTags.Remove(i);
            break;
        }
    fTags.AddBack(tag);
}

// The pointer is lent: no reference is added, so it is good only while something else, usually the
// list, still holds the tag.
KvICCTag* KvICCProfileBasic::GetTag(icTagSignature sig, bool check) const
{
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (fTags[i]->GetSignature() == sig)
            return (!check || fTags[i]->Check()) ? fTags[i] : nullptr;
    return nullptr;
}

int KvICCProfileBasic::GetTagCount() const
{
    return fTags.GetCount();
}

KvICCTag* KvICCProfileBasic::GetIndexedTag(int i) const
{
    if (i < 0 || i >= fTags.GetCount()) throw KvError(7, nullptr, __FILE__, __LINE__);
    return fTags[i];
}

// The type signature picks the class, and Cast confirms that the object really is of it. An empty
// result can mean a missing tag, a type not accepted for the signature, a type without text, or a
// text that is empty.
KvString KvICCProfileBasic::GetText(unsigned long sig) const
{
    KvICCTag* tag = GetTag(sig, true);
    if (tag == nullptr) return KvString();
    switch (tag->GetType())
    {
    case 'text':
        if (auto* t = static_cast<KvICCTextTag*>(tag->Cast("KvICCTextTag"))) return t->GetText();
        break;
    case 'desc':
        if (auto* t = static_cast<KvICCDescriptionTag*>(tag->Cast("KvICCDescriptionTag")))
            return t->GetText();
        break;
    case 'mluc':
        if (auto* t = static_cast<KvICCMLUCTag*>(tag->Cast("KvICCMLUCTag"))) return t->GetText();
        break;
    case 'csed':
        if (auto* t = static_cast<KvCSEDTag*>(tag->Cast("KvCSEDTag"))) return t->GetText();
        break;
    default:
        break;
    }
    return KvString();
}

// Changes the existing tag object, so profiles sharing it see the new text too. Without an
// accepted tag of the signature nothing happens, and a 'csed' text can be read by GetText but not
// set here.
void KvICCProfileBasic::SetText(unsigned long sig, const KvString& text)
{
    KvICCTag* tag = GetTag(sig, true);
    if (tag == nullptr) return;
    switch (tag->GetType())
    {
    case 'text':
        // An object of another class gets the raw characters with their terminating zero, hence
        // the length plus one: "abc" is stored as four bytes.
        if (auto* t = static_cast<KvICCTextTag*>(tag->Cast("KvICCTextTag")))
            t->SetText(text);
        else
            tag->SetData(text.c_str(), static_cast<unsigned long>(text.length()) + 1, kBigEndian);
        break;
    case 'desc':
        if (auto* t = static_cast<KvICCDescriptionTag*>(tag->Cast("KvICCDescriptionTag")))
            t->SetText(text);
        break;
    case 'mluc':
        if (auto* t = static_cast<KvICCMLUCTag*>(tag->Cast("KvICCMLUCTag"))) t->SetText(text, 0);
        break;
    default:
        break;
    }
}

void KvICCProfileBasic::DeleteAllTags()
{
    // The list is emptied before the first release, so fTags never holds a pointer to a tag that
    // is already gone.
    KvArray<KvICCTag*> tags;
    tags = fTags;
    fTags.Clear();
    for (int i = 0; i < tags.GetCount(); ++i)
        tags[i]->Delete();
}

void KvICCProfileBasic::DeleteTag(icTagSignature sig)
{
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (fTags[i]->GetSignature() == sig)
        {
            // The pointer is kept aside because after Remove the index i names the next tag, or
            // none.
            KvICCTag* tag = fTags[i];
            fTags.Remove(i);
            tag->Delete();
            return;
        }
}

void KvICCProfileBasic::FilterTags(const KvArray<icTagSignature>& sigs, bool remove)
{
    // Runs backwards, so that a removal shifts only entries already examined and none is skipped.
    for (int i = fTags.GetCount() - 1; i >= 0; --i)
    {
        bool listed = false;
        for (int k = 0; k < sigs.GetCount() && !listed; ++k)
            listed = sigs[k] == fTags[i]->GetSignature();
        // With remove true the listed tags go, with remove false the unlisted ones. An empty list
        // with remove false therefore empties the profile.
        if (listed == remove)
        {
            KvICCTag* tag = fTags[i];
            fTags.Remove(i);
            tag->Delete();
        }
    }
}

// ---- reading ----

void KvICCProfileBasic::ReadStream(KvStream& stream, ICCReadOptions options)
{
    // Element offsets count from the first byte of the profile, not of the stream, so every seek
    // below adds this position. This lets a profile be read from the middle of a larger stream.
    const long long start = stream.GetPosition();
    const KvString name = stream.GetName();

    // The header is checked before the profile changes: a file that is no profile leaves
    // the profile read before as it was.
    unsigned char raw[128];
    unsigned long got = 0;
    stream.Read(raw, 128, &got);
    icHeader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(&header, raw, got);
    // Swapped before the checks, since 'acsp' and the other four-character constants are compared
    // as host-order numbers.
    Swap_icHeader(&header);
    // What is wrong is said: a file dropped on the reader is often no profile at all.
    if (got < 128)
        throw KvError(19,
                      (name + KvString::printf(": %lu bytes, shorter than the 128-byte header of "
                                               "an ICC profile",
                                               got))
                          .c_str(),
                      __FILE__, __LINE__);
    if (header.magic != 'acsp')
        throw KvError(
            19, (name + ": no 'acsp' signature at byte 36 of the header: no ICC profile").c_str(),
            __FILE__, __LINE__);
    // From here on the former profile is gone: an error further down leaves the new header
    // together with the tags listed so far.
    DeleteAllTags();
    fTagDataMissing = options < kReadAll;
    fHeader = header;

    const long long afterHeader = stream.GetPosition();
    // The position noted is the one behind the header: a profile at the start of a file gets
    // Pos:128.
    fDataSource = name + KvString::printf("\tPos:%ld", static_cast<long>(afterHeader));
    // The in-memory header keeps the mapped names, so a profile read with 'MCH6' is written back
    // with '6CLR'.
    fHeader.colorSpace = MapMultiChannel(fHeader.colorSpace);
    fHeader.pcs = MapMultiChannel(fHeader.pcs);
    if (options < kReadTable) return;

    unsigned char countBytes[4];
    ReadExactly(stream, countBytes, 4, name);
    // Held in 64 bits so that the products with 12 below cannot wrap, and checked before the table
    // is allocated: 1000 entries take 12000 bytes at most.
    const unsigned long long count = BigEndian32(countBytes);
    if (count > kMaxTags)
        throw KvError(19,
                      (name + KvString::printf(": a tag table of %llu entries (at most %d)", count,
                                               static_cast<int>(kMaxTags)))
                          .c_str(),
                      __FILE__, __LINE__);

    // Every element must lie inside the profile: within the stream and, when the
    // header gives a size, within that size.
    stream.SetPosition(0, kKvSeekFromEnd);
    const long long end = stream.GetPosition();
    stream.SetPosition(afterHeader + 4, kKvSeekFromStart);
    unsigned long long limit = end > start ? static_cast<unsigned long long>(end - start) : 0;
    // The size field can only narrow the limit. With 1000 bytes in the stream, a field of 800
    // gives 800, while 5000 leaves 1000. A value below 128 could not even cover the header and is
    // ignored.
    if (fHeader.size >= 128 && fHeader.size < limit) limit = fHeader.size;
    // The table starts at byte 132, behind the header and the four count bytes. Ten entries end at
    // 132 + 120 = 252.
    if (132 + 12 * count > limit)
        throw KvError(19,
                      (name + KvString::printf(": the tag table of %llu entries ends at byte %llu, "
                                               "past the profile's %llu bytes (its size field "
                                               "or the file)",
                                               count, 132 + 12 * count, limit))
                          .c_str(),
                      __FILE__, __LINE__);

    std::vector<unsigned char> table(static_cast<size_t>(12 * count));
    if (count > 0)
        ReadExactly(stream, table.data(), static_cast<unsigned long>(table.size()), name);
    // Remembered because the loop below seeks to the elements; a caller that wants only the table
    // finds the stream directly behind it.
    const long long afterTable = stream.GetPosition();

    // The elements the table names, each distinct one (offset and size) counted once:
    // together they may not claim more memory than a few times the profile's bytes,
    // so that overlapping elements cannot make a small file a huge profile.
    std::set<std::pair<unsigned long long, unsigned long long>> elements;
    unsigned long long claimed = 0;
    for (unsigned long long i = 0; i < count; ++i)
    {
        // An entry is twelve bytes: signature, offset, size. They are widened to 64 bits so that
        // the range check cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010 and not 0x10.
        const unsigned char* e = table.data() + 12 * i;
        const unsigned long long sig = BigEndian32(e);
        const unsigned long long offset = BigEndian32(e + 4);
        const unsigned long long size = BigEndian32(e + 8);
        // An element holds at least its type and reserved word and lies after the
        // header, inside the profile.
        if (size < 8 || offset < 128 || offset + size > limit)
            throw KvError(19,
                          (name + KvString::printf(
                                      ": tag '%s' of %llu bytes at byte %llu: %s",
                                      KvString().FromSig(static_cast<unsigned long>(sig)).c_str(),
                                      size, offset,
                                      size < 8       ? "smaller than its type and reserved word"
                                      : offset < 128 ? "inside the 128-byte header"
                                                     : "past the end of the profile (its size "
                                                       "field or the file)"))
                              .c_str(),
                          __FILE__, __LINE__);
        // The type stands at the start of the element and not in the table, so each element must
        // be visited to create its tag, even when no data is wanted.
        stream.SetPosition(start + static_cast<long long>(offset), kKvSeekFromStart);
        unsigned char typeBytes[4];
        ReadExactly(stream, typeBytes, 4, name);
        // A sequence identifier keeps records of its own (it is never shared): every entry
        // naming one counts.
        if (elements.insert({offset, size}).second || BigEndian32(typeBytes) == 'psid')
            claimed += size;
        // With a limit of 1000 bytes, claims of 4000 in total pass and 4001 fail. Testing inside
        // the loop stops the read before the offending tag is created.
        if (claimed > kMaxClaimFactor * limit)
            throw KvError(19, (name + ": tag elements overlap beyond the profile's size").c_str(),
                          __FILE__, __LINE__);
        KvICCTag* tag = KvICCTag::New(BigEndian32(typeBytes), static_cast<icTagSignature>(sig));
        if (tag->GetType() == 'ncl2')
        {
            // This tag takes its colour spaces from the header, so they are handed over here,
            // before the second pass reads its data.
            if (auto* ncl2 = static_cast<KvNamedColor2TypeTag*>(tag->Cast("KvNamedColor2TypeTag")))
                ncl2->SetTypes(fHeader.colorSpace, fHeader.pcs);
        }
        tag->SetOffset(static_cast<unsigned long>(offset));
        tag->SetTagSize(static_cast<unsigned long>(size));
        // AddTag replaces a tag of the same signature, so of two table entries with one signature
        // the later wins and the list can be shorter than the count.
        AddTag(tag, true);
    }
    stream.SetPosition(afterTable, kKvSeekFromStart);
    if (options < kReadAll) return;

    for (int i = 0; i < fTags.GetCount(); ++i)
    {
        KvICCTag* tag = fTags[i];
        // Entries that name one element share its data (read once) when their tags are
        // of one class; the sequence identifier keeps records of its own and reads.
        KvICCTag* same = nullptr;
        // References are needed here: typeid of a reference to a polymorphic object yields its
        // actual class, while typeid of the pointer would be the same for all tags. The class is
        // compared because New is given the signature as well as the type.
        const KvICCTag& current = *tag;
        for (int k = 0; k < i && same == nullptr; ++k)
        {
            const KvICCTag& earlier = *fTags[k];
            if (earlier.GetOffset() == current.GetOffset() &&
                earlier.GetSize() == current.GetSize() && typeid(earlier) == typeid(current) &&
                current.GetType() != 'psid')
                same = fTags[k];
        }
        if (same != nullptr)
        {
            tag->ShareElement(*same);
            continue;
        }
        stream.SetPosition(start + static_cast<long long>(tag->GetOffset()), kKvSeekFromStart);
        ReadTagData(tag, stream);
    }
    fTagDataMissing = false;
}

void KvICCProfileBasic::ReadFile(const KvFileSpec& fileSpec, ICCReadOptions options)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    ReadStream(file, options);
    file.Close();
}

// ReadStream loads element data through this virtual call, so an override sees each element that
// is really read; tags that share an earlier element do not pass through it.
void KvICCProfileBasic::ReadTagData(KvICCTag* tag, KvStream& stream)
{
    if (tag != nullptr) tag->Read(stream);
}

void KvICCProfileBasic::WriteTagData(KvICCTag* tag, KvStream& stream)
{
    if (tag != nullptr) tag->Write(stream);
}

// ---- writing ----

void KvICCProfileBasic::WriteStream(KvStream& stream, int format, bool sort, bool updateOffsets)
{
    // Elements are written by ascending offset, so a new tag order reaches them only through new
    // offsets.
    if (sort && !updateOffsets) throw KvError(1, nullptr, __FILE__, __LINE__);
    // A profile read without its tag data would be written with empty elements under
    // a table that promises them: refused before anything is written or changed.
    if (fTagDataMissing)
        throw KvError(33, "the profile was read without its tag data", __FILE__, __LINE__);
    // The flag above speaks only for this profile's own last read. A tag taken over from a profile
    // read without data would slip past it, so each tag is asked.
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (!fTags[i]->HasElementData())
            throw KvError(33,
                          ("tag '" + KvString().FromSig(fTags[i]->GetSignature()) +
                           "' was read without its data")
                              .c_str(),
                          __FILE__, __LINE__);
    // Writing also alters the profile in memory: the version, converted tags, tag order and
    // offsets stay as set here.
    SetFormat(format);
    // Offset 0 lies inside the header and so marks a tag without a place yet. One such tag is
    // enough to lay out all elements anew.
    for (int i = 0; i < fTags.GetCount(); ++i)
        if (fTags[i]->GetOffset() == 0) updateOffsets = true;
    if (sort) SortTags();
    if (updateOffsets) UpdateTagOffsets();

    const int n = fTags.GetCount();
    // Three tags of 20, 2060 and 2060 bytes, the last two with one offset, give 132 + 36 + 20 +
    // 2060 = 2248. The sum is kept in 64 bits so that the check below can see an overflow of the
    // field.
    unsigned long long size = 132 + 12ull * n;
    for (int i = 0; i < n; ++i)
    {
        bool shared = false;
        for (int k = 0; k < i && !shared; ++k)
            shared = fTags[k]->GetOffset() == fTags[i]->GetOffset();
        if (!shared) size += fTags[i]->GetSize();
    }
    // The size field has 32 bits.
    if (size > 0xFFFFFFFFull) throw KvError(19, "ICC profile larger than 4 GB", __FILE__, __LINE__);
    // A memory stream gets the room of the whole profile at once.
    if (auto* memory = dynamic_cast<KvBuffer*>(&stream))
    {
        const long long at = memory->GetPosition();
        const unsigned long long end = (at > 0 ? static_cast<unsigned long long>(at) : 0) + size;
        // ReSizeBuffer takes an unsigned long, which has only 32 bits on some platforms. An end
        // beyond its range skips the reservation instead of being cut short by the cast.
        if (end > memory->GetBufferSize() && end <= ULONG_MAX)
            memory->ReSizeBuffer(static_cast<unsigned long>(end));
    }

    // Size, byte order and ID are changed in a copy, so fHeader stays in host order and keeps its
    // own ID.
    icHeader copy = fHeader;
    copy.size = static_cast<unsigned int>(size);
    Swap_icHeader(&copy);
    // The ID depends on the complete bytes, which do not exist yet; the stream gets zeros, and
    // WriteFile fills them in for version 4.
    std::memset(copy.profileID, 0, 16);
    stream.Write(&copy, 128);
    WriteULong(&stream, static_cast<unsigned long>(n), kBigEndian);
    for (int i = 0; i < n; ++i)
        fTags[i]->WriteReference(stream);

    unsigned long long last = 0;
    // Each round picks the smallest offset above the last one written. Offsets 300, 168, 300 write
    // the element at 168, then the first tag at 300; the other is no longer above the last and is
    // skipped as shared. The table above keeps list order, the elements follow offset order.
    for (;;)
    {
        KvICCTag* next = nullptr;
        for (int i = 0; i < n; ++i)
        {
            const unsigned long long o = fTags[i]->GetOffset();
            if (o > last && o < 0xFFFFFFFFull && (next == nullptr || o < next->GetOffset()))
                next = fTags[i];
        }
        if (next == nullptr) break;
        WriteTagData(next, stream);
        last = next->GetOffset();
    }
}

void KvICCProfileBasic::WriteFile(const KvFileSpec& fileSpec, int format, bool sort,
                                  bool updateOffsets)
{
    // The whole profile is built in memory, given its ID, and only then replaces the
    // file, so that no failure leaves half a profile behind and no error is lost.
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    // Growth by half the size each step (no 1 MB cap): large profiles are written in
    // a few reallocations instead of one per megabyte.
    buffer->SetMaxGrowSize(~0ul);
    WriteStream(*buffer, format, sort, updateOffsets);
    unsigned long size = 0;
    // Fetched after the last write, because growing the buffer can move its memory. The ID
    // calculation only reads, so the pointer stays usable for the patch.
    unsigned char* bytes = static_cast<unsigned char*>(buffer->GetBuffer(&size));
    // SetFormat has already run inside WriteStream, so this sees the version actually written. The
    // ID fills bytes 84 to 99, hence at least 100 bytes.
    if (IsVersion4(fHeader) && size >= 100)
    {
        unsigned char id[16];
        CalcProfileIDFromStream(buffer.Get(), id, nullptr);
        std::memcpy(bytes + 84, id, 16);
    }
    KvReplaceFile(fileSpec, bytes, static_cast<long>(size));
}

void KvICCProfileBasic::UpdateTagOffsets()
{
    // Two unshared tags of 20 and 12 bytes: the table ends at 132 + 24 = 156, the elements start
    // at 156 and 176, and the header size becomes 188.
    unsigned long long offset = 132 + 12ull * fTags.GetCount();
    for (int i = 0; i < fTags.GetCount(); ++i)
    {
        // A tag that still shares its element with an earlier one keeps pointing at
        // that element, which is written once.
        const KvICCTag* same = nullptr;
        // Looking only at earlier tags matters: those already have their new offsets, later ones
        // still carry old values.
        for (int k = 0; k < i && same == nullptr; ++k)
            if (fTags[i]->SharesElement(*fTags[k])) same = fTags[k];
        if (same != nullptr)
        {
            fTags[i]->SetOffset(same->GetOffset());
            continue;
        }
        fTags[i]->SetOffset(static_cast<unsigned long>(offset));
        offset += fTags[i]->GetSize();
    }
    fHeader.size = static_cast<unsigned int>(offset);
}

int KvICCProfileBasic::TagRank(icTagSignature sig)
{
    static const unsigned long order[] = {'desc', 'cprt', 'wtpt', 'bkpt', 'kTRC', 'rXYZ',
                                          'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC', 'A2B0',
                                          'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2', 'gamt'};
    const int n = static_cast<int>(sizeof order / sizeof order[0]);
    for (int i = 0; i < n; ++i)
        if (order[i] == sig) return i;
    // Unlisted signatures all get 18, one past the last listed rank, so they sort behind 'gamt'.
    // The number follows the array when it grows.
    return n;
}

void KvICCProfileBasic::SortTags()
{
    const int n = fTags.GetCount();
    if (n < 2) return;
    // An exchange sort that does not keep the order of equal ranks: with two unlisted tags X and
    // Y, the list X, Y, 'desc' becomes 'desc', Y, X. Offsets are left alone, so UpdateTagOffsets
    // has to follow before they match the new order.
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (TagRank(fTags[i]->GetSignature()) > TagRank(fTags[j]->GetSignature()))
            {
                KvICCTag* t = fTags[i];
                fTags[i] = fTags[j];
                fTags[j] = t;
            }
}

void KvICCProfileBasic::SetFormat(int format)
{
    const bool wasV4 = IsVersion4(fHeader);
    // Format 6 gives version 2, as that bit is tested first. The engine's own value replaces any
    // minor version: with format 4, 0x04400000 becomes 0x04200000. With neither bit the
    // conversions below still run for the version the header has.
    if (format & 2)
        fHeader.version = kVersion2;
    else if (format & 4)
        fHeader.version = kVersion4;
    const bool v4 = IsVersion4(fHeader);
    // Only a real step up to version 4 touches the white; a profile that was version 4 before
    // keeps its 'wtpt'.
    if (v4 && !wasV4) DisplayWhiteToVersion4();

    if (KvICCTag* desc = GetTag('desc', true))
    {
        if (desc->GetType() == 'desc' && v4)
        {
            // The text is copied out before DeleteTag, which may destroy the object desc points
            // to. A new tag takes its place, so other profiles sharing the old one keep it
            // unchanged.
            KvString text =
                static_cast<KvICCDescriptionTag*>(desc->Cast("KvICCDescriptionTag"))->GetText();
            KvICCMLUCTag* tag = new KvICCMLUCTag('desc');
            tag->SetText(text, 0);
            DeleteTag('desc');
            AddTag(tag, true);
        }
        else if (desc->GetType() == 'mluc' && !v4)
        {
            // Only the text that GetText returns is carried over; texts in further languages do
            // not survive the step to version 2. AddTag itself removes the old tag.
            KvString text = static_cast<KvICCMLUCTag*>(desc->Cast("KvICCMLUCTag"))->GetText();
            KvICCDescriptionTag* tag = new KvICCDescriptionTag('desc');
            tag->SetText(text);
            AddTag(tag, true);
        }
    }
    if (KvICCTag* cprt = GetTag('cprt', true))
    {
        if (cprt->GetType() == 'text' && v4)
        {
            KvString text = static_cast<KvICCTextTag*>(cprt->Cast("KvICCTextTag"))->GetText();
            KvICCMLUCTag* tag = new KvICCMLUCTag('cprt');
            tag->SetText(text, 0);
            DeleteTag('cprt');
            AddTag(tag, true);
        }
        else if (cprt->GetType() == 'mluc' && !v4)
        {
            KvString text = static_cast<KvICCMLUCTag*>(cprt->Cast("KvICCMLUCTag"))->GetText();
            KvICCTextTag* tag = new KvICCTextTag('cprt');
            tag->SetText(text);
            AddTag(tag, true);
        }
    }
}

void KvICCProfileBasic::DisplayWhiteToVersion4()
{
    // ICC version 4: a display profile's media white is the PCS white D50; the
    // display's own white lives on only in the chromatic adaptation to D50 ('chad').
    // Version 2 display profiles usually carry the display's white in 'wtpt' (read as
    // D50 for such profiles), which a version 4 reader would take for the media white.
    if (fHeader.deviceClass != 'mntr') return;
    // A cast of null gives null, so a missing tag, an unaccepted type and another class all end
    // here with the white left as it is.
    auto* wtpt = dynamic_cast<KvICCXYZTag*>(GetTag('wtpt', true));
    if (wtpt == nullptr) return;
    const KvVector white = wtpt->GetColor();
    const double d50[3] = {0.9642, 1.0, 0.8249};
    bool isD50 = true;
    // A stored 0xF6D6 reads as 0.964203, about 0.000003 from 0.9642, and counts as D50. The white
    // of D65, with X near 0.95, is off by more than 0.01 and is converted.
    for (int c = 0; c < 3; ++c)
        isD50 = isD50 && std::fabs(white[c] - d50[c]) < kWhiteTolerance;
    if (isD50) return;
    // An existing 'chad' is kept even if its type is not accepted, since check is false. A white
    // without positive Y offers nothing to adapt from, so no matrix is made; 'wtpt' still becomes
    // D50.
    if (GetTag('chad', false) == nullptr && white[1] > 0.0)
    {
        // Bradford, the adaptation version 2 display profiles take their colorants
        // to D50 with; the matrix from the display white to D50.
        KvWhiteXYZTrafo adapt(
            KvVector(3, 'XYZ ', white[0] * 100.0, white[1] * 100.0, white[2] * 100.0), D50XYZ(),
            KvWhiteXYZTrafo::kAdaptBradford);
        // The smart pointer owns the first reference and AddTag takes a second, so an exception on
        // the way does not leak the tag.
        KvSmartPtr<KvChromaticAdaptationTag> chad(new KvChromaticAdaptationTag('chad'), true);
        chad->SetMatrix(adapt.GetXYZMatrix());
        AddTag(chad.Get(), false);
    }
    // A new tag instead of a changed one: profiles that share the old 'wtpt' keep their white. The
    // pointer wtpt must not be used after AddTag.
    KvSmartPtr<KvICCXYZTag> d50Tag(new KvICCXYZTag('wtpt'), true);
    d50Tag->SetColor(KvVector(3, 'XYZ ', d50[0], d50[1], d50[2]));
    AddTag(d50Tag.Get(), false);
}

// Gives the ID as read or set, without computing it. WriteFile patches its ID into the written
// bytes only, so this value does not follow a write.
void KvICCProfileBasic::GetProfileID(unsigned char out[16]) const
{
    std::memcpy(out, fHeader.profileID, 16);
}

void KvICCProfileBasic::SetProfileID(const unsigned char id[16])
{
    std::memcpy(fHeader.profileID, id, 16);
}

void KvICCProfileBasic::SetRendering(int code)
{
    fHeader.renderingIntent = static_cast<unsigned int>(KvGetStandardRendering(code));
}

icHeader* KvICCProfileBasic::Swap_icHeader(icHeader* h)
{
    if (h == nullptr) return h;
    // Swapping twice restores the header, so one function serves reading and writing. A new
    // numeric field must join one of these lists. The two attribute words are swapped separately
    // and keep their order.
    unsigned int* first[] = {
        &h->size,  &h->cmmId,         &h->version,       &h->deviceClass,     &h->colorSpace,
        &h->pcs,   &h->magic,         &h->platform,      &h->flags,           &h->manufacturer,
        &h->model, &h->attributes[0], &h->attributes[1], &h->renderingIntent, &h->creator};
    for (unsigned int* v : first)
        *v = SwapUint32(*v);
    for (int& v : h->illuminant)
        v = SwapInt32(v);
    unsigned short* date[] = {&h->date.year,  &h->date.month,   &h->date.day,
                              &h->date.hours, &h->date.minutes, &h->date.seconds};
    for (unsigned short* v : date)
        *v = SwapUint16(*v);
    return h;
}

// ---- profile ID ----

void KvICCProfileBasic::CalcProfileIDFromStream(KvStream* stream, unsigned char* id,
                                                unsigned char* md5)
{
    if (stream == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    // The length comes from seeking to the end, so the stream must be seekable. The caller's
    // position is not restored.
    stream->SetPosition(0, kKvSeekFromEnd);
    long long remaining = stream->GetPosition();
    stream->SetPosition(0, kKvSeekFromStart);
    MD5_CTX idContext;
    MD5_CTX plainContext;
    MD5Init(&idContext);
    MD5Init(&plainContext);
    unsigned char block[1024];
    bool first = true;
    while (remaining > 0)
    {
        const unsigned long want = remaining < 1024 ? static_cast<unsigned long>(remaining) : 1024;
        unsigned long got = 0;
        stream->Read(block, want, &got);
        // A stream that delivers less than its length promised ends the loop here instead of
        // repeating forever.
        if (got == 0) break;
        // The plain digest takes the block first, because the zeroing below overwrites it in
        // place.
        MD5Update(&plainContext, block, got);
        if (first)
        {
            // Clears bytes 44 to 47 (flags), 64 to 67 (rendering intent) and 84 to 99 (ID),
            // clipped to the bytes read. As the ID field counts as zero, a stored ID does not
            // influence its own calculation.
            auto zero = [&](unsigned long from, unsigned long to)
            {
                for (unsigned long k = from; k < to && k < got; ++k)
                    block[k] = 0;
            };
            zero(44, 48);
            zero(64, 68);
            zero(84, 100);
            first = false;
        }
        MD5Update(&idContext, block, got);
        remaining -= static_cast<long long>(got);
    }
    unsigned char digest[16];
    MD5Final(digest, &idContext);
    if (id != nullptr) std::memcpy(id, digest, 16);
    MD5Final(digest, &plainContext);
    if (md5 != nullptr) std::memcpy(md5, digest, 16);
}

void KvICCProfileBasic::CalcProfileIDFromFileSpec(const KvFileSpec& fileSpec, unsigned char* id,
                                                  unsigned char* md5)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    CalcProfileIDFromStream(&file, id, md5);
    file.Close();
}

// Works on the file in place and for any version. Since the old ID does not enter the digest, a
// second call writes the same bytes again.
void KvICCProfileBasic::UpdateProfileID(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessReadWrite);
    file.Open(kKvAccessReadWrite);
    unsigned char id[16];
    CalcProfileIDFromStream(&file, id, nullptr);
    // The calculation leaves the position behind the last byte read, so the ID field has to be
    // sought before writing.
    file.SetPosition(84, kKvSeekFromStart);
    file.Write(id, 16);
    file.Close();
}
