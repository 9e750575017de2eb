// The profile container: reading and writing files and streams, the tag list, the
// version switch, the profile ID and the header text form.
#include <gtest/gtest.h>
#include <md5.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvICCProfileTest
{

using namespace icctest;

namespace
{
// The second argument hands the reference from new over to the smart pointer, which then frees the
// buffer at the end of the test. The same form is used for each object created here with new or
// returned with a reference of its own.
KvSmartPtr<KvBuffer> BufferOf(const Bytes& bytes)
{
    return KvSmartPtr<KvBuffer>(
        new KvBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())), true);
}

// Format 0 keeps the version in the profile's header, while 2 or 4 switches it first. A caller
// that turns update off has to turn sort off too, because the writer refuses sort without update
// with error 1. The profile is taken by non-const reference, since writing works on the object
// itself.
Bytes WrittenBytes(KvICCProfileBasic& profile, int format = 0, bool sort = true, bool update = true)
{
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    profile.WriteStream(*out, format, sort, update);
    unsigned long size = 0;
    const unsigned char* p = static_cast<const unsigned char*>(out->GetBuffer(&size));
    return Bytes(p, p + size);
}

// Gives the signatures in list order, so one comparison checks both which tags are present and how
// they are ordered.
std::vector<std::string> SigsOf(const KvICCProfileBasic& profile)
{
    std::vector<std::string> sigs;
    for (int i = 0; i < profile.GetTagCount(); ++i)
        sigs.push_back(Str(KvString().FromSig(profile.GetIndexedTag(i)->GetSignature())));
    return sigs;
}

// Returns what Dump writes as text. The header tests use it to look for single lines and to feed
// the text back into Parse.
std::string DumpOf(KvICCProfileBasic& profile)
{
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    KvXStream text(out.Get(), false);
    profile.Dump(text);
    return Str(out->GetKvString());
}

// A grey printer profile with four tags, complete enough to be written as version 2 or 4. White
// point values are given on a scale of 100, so 96.42 is stored as 0.9642. The header fields are
// set last and directly, because they are plain members of the header.
KvSmartPtr<KvICCProfile> SmallProfile()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->AddDescriptionTag(KvString("Small"), 0);
    p->AddCopyrightTag(KvString("No copyright"), 0);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    p->AddCurveTag('kTRC', KvVector(1, 0, 2.2));
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = 'GRAY';
    p->Header().pcs = 'XYZ ';
    return p;
}

std::string Fixture(const char* name)
{
    return TestData("icc/") + name;
}
} // namespace

TEST(KvICCProfile, NewProfileHeader)
{
    KvICCProfileBasic p;
    const icHeader& h = p.Header();
    EXPECT_EQ(h.cmmId, static_cast<unsigned>('APPL'));
    EXPECT_EQ(h.version, 0x02400000u);
    EXPECT_EQ(h.deviceClass, static_cast<unsigned>('mntr'));
    EXPECT_EQ(h.colorSpace, static_cast<unsigned>('RGB '));
    EXPECT_EQ(h.magic, static_cast<unsigned>('acsp'));
    // Header numbers are fixed point with 16 fraction bits: 0xF6D6 is 63190, and 63190 / 65536 =
    // 0.964203. The text form in HeaderTextForm shows the same value.
    EXPECT_EQ(h.illuminant[0], 0x0000F6D6);
    EXPECT_EQ(h.illuminant[1], 0x00010000);
    EXPECT_EQ(h.illuminant[2], 0x0000D32D);
    EXPECT_EQ(h.creator, static_cast<unsigned>('Kvra'));
    EXPECT_GE(h.date.year, 2020);

    const Bytes b = WrittenBytes(p);
    // A profile without tags is the 128-byte header followed by the 4-byte tag count, so 132 bytes
    // is the smallest complete profile.
    ASSERT_EQ(b.size(), 132U);
    EXPECT_EQ(Get32(&b[0]), 132U);
    EXPECT_EQ(Get32(&b[8]), 0x02400000u);
    EXPECT_EQ(Get32(&b[36]), static_cast<uint32_t>('acsp'));
    EXPECT_EQ(Get32(&b[68]), 0x0000F6D6u);
    EXPECT_EQ(Get32(&b[80]), static_cast<uint32_t>('Kvra'));
    // Only the year is compared with the header in memory, as the creation date depends on when
    // the test runs.
    EXPECT_EQ(Get16(&b[24]), h.date.year);
}

// Each case is a complete byte image with the expected error code, and for refusals the expected
// part of the message. Most bad images are a good one with a single field changed, so that the
// refusal can be traced to that field.
TEST(KvICCProfile, ReaderCases)
{
    struct Case
    {
        const char* what;
        Bytes image;
        unsigned long error;
        // Left empty where the resulting order is not checked; the loop below then skips the
        // comparison.
        std::vector<std::string> sigs;
        const char* says = ""; // a refusal names what is wrong, after the stream's name
    };
    Bytes shortImage = ProfileImage({}, 132);
    shortImage.resize(127);
    Bytes noCount = ProfileImage({}, 132);
    // The header is complete here, but the stream stops right before the tag count, so the error
    // is about reading 4 bytes and not about the header length.
    noCount.resize(128);
    Bytes noMagic = ProfileImage({}, 132);
    Put32(noMagic, 36, 'acsq');
    // Builds n entries with different signatures that all name one 12-byte element right behind
    // the table. For n = 1000 the table ends at 132 + 12 * 1000 = 12132 and the image is 12144
    // bytes long. The images for 1000 and 1001 entries stand on both sides of the limit.
    auto many = [](uint32_t n)
    {
        std::vector<Entry> e;
        const uint32_t elementAt = 132 + 12 * n;
        for (uint32_t i = 0; i < n; ++i)
            e.push_back({0x41000000u + i, elementAt, 12});
        Bytes b = ProfileImage(e, elementAt + 12);
        Put32(b, elementAt, 'XYZ ');
        return b;
    };
    // Three entries end the table at 132 + 36 = 168, and the elements start at 180, so a gap
    // between table and data is allowed. The elements follow one another without overlap: 180 + 20
    // = 200, 200 + 12 = 212, 212 + 20 = 232.
    Bytes twoWtpt = ProfileImage({{'wtpt', 180, 20}, {'desc', 200, 12}, {'wtpt', 212, 20}}, 232);
    Put32(twoWtpt, 180, 'XYZ ');
    Put32(twoWtpt, 200, 'text');
    Put32(twoWtpt, 212, 'XYZ ');
    // Byte 220 is 8 bytes into the second 'wtpt' element, behind its type and reserved word, so it
    // is the X value. 0x00020000 is 2.0, which tells this element from the first one, whose X is
    // not set.
    Put32(twoWtpt, 220, 0x00020000);
    // Despite its name this is a good image, and it is the base for the damaged ones below. Its
    // one entry holds the signature at byte 132, the offset at 136 and the size at 140; the table
    // ends at 144, where the element begins.
    Bytes outside = ProfileImage({{'wtpt', 144, 20}}, 164);
    Put32(outside, 144, 'XYZ ');
    Bytes beyond = outside;
    // Offset plus size must not be added in 32 bits: 144 + 4294967280 would wrap to 128, which
    // looks like a place inside the 164-byte file.
    Put32(beyond, 140, 0xFFFFFFF0u);
    Bytes offsetHuge = outside;
    // The same overflow from the other side: 4294967280 + 20 would wrap to 4 in 32 bits.
    Put32(offsetHuge, 136, 0xFFFFFFF0u);
    Bytes pastSize = outside;
    // The stream still holds all 164 bytes, so this is refused only if the reader also respects
    // the size field of the header.
    Put32(pastSize, 0, 150); // the header's size ends inside the element
    Bytes tableBeyond = ProfileImage({}, 132);
    // 132 + 12 * 900 = 10932, the end of the table that the message names. The count is below
    // 1000, so the limit on entries does not catch it.
    Put32(tableBeyond, 128, 900);
    Bytes offsetInHeader = outside;
    Put32(offsetInHeader, 136, 20);
    Bytes sizeInTable = ProfileImage({}, 132);
    Put32(sizeInTable, 0, 131); // the header's size ends inside the tag count
    Bytes tiny = outside;
    // An element begins with a 4-byte type and a 4-byte reserved word, so fewer than 8 bytes
    // cannot be one.
    Put32(tiny, 140, 4); // smaller than type and reserved word

    const Case cases[] = {
        {"127 bytes", shortImage, 19, {}, ": 127 bytes, shorter than the 128-byte header"},
        {"no acsp", noMagic, 19, {}, ": no 'acsp' signature at byte 36"},
        {"no tag count", noCount, 19, {}, ": ends early (0 of 4 bytes read)"},
        {"1000 tags", many(1000), 0, {}},
        {"1001 tags", many(1001), 19, {}, ": a tag table of 1001 entries (at most 1000)"},
        {"two wtpt", twoWtpt, 0, {"desc", "wtpt"}},
        {"good element", outside, 0, {"wtpt"}},
        {"size beyond stream",
         beyond,
         19,
         {},
         ": tag 'wtpt' of 4294967280 bytes at byte 144: past the end"},
        {"offset beyond stream",
         offsetHuge,
         19,
         {},
         ": tag 'wtpt' of 20 bytes at byte 4294967280: past the end"},
        {"element beyond profile size",
         pastSize,
         19,
         {},
         ": tag 'wtpt' of 20 bytes at byte 144: past the end"},
        {"table beyond stream",
         tableBeyond,
         19,
         {},
         ": the tag table of 900 entries ends at byte 10932, past the profile's 132 bytes"},
        {"element inside the header",
         offsetInHeader,
         19,
         {},
         ": tag 'wtpt' of 20 bytes at byte 20: inside the 128-byte header"},
        {"element of 4 bytes",
         tiny,
         19,
         {},
         ": tag 'wtpt' of 4 bytes at byte 144: smaller than its type"},
        {"no tags", ProfileImage({}, 132), 0, {}},
        {"size field inside the count",
         sizeInTable,
         19,
         {},
         ": the tag table of 0 entries ends at byte 132, past the profile's 131 bytes"},
    };
    for (const Case& c : cases)
    {
        KvICCProfile p;
        auto in = BufferOf(c.image);
        std::string message;
        const unsigned long err =
            ErrorOf([&] { p.ReadStream(*in, KvICCProfileBasic::kReadAll); }, &message);
        EXPECT_EQ(err, c.error) << c.what;
        // For the good cases the expected text is empty, and find then returns 0, so this check
        // asks nothing of them.
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
        if (err == 0 && !c.sigs.empty())
        {
            EXPECT_EQ(SigsOf(p), c.sigs) << c.what;
        }
        if (err == 0 && std::string(c.what) == "1000 tags")
        {
            EXPECT_EQ(p.GetTagCount(), 1000);
        }
    }

    // The second 'wtpt' entry is the one that stands.
    KvICCProfile p;
    // Both entries name the same signature, so the position in the list alone does not tell which
    // one was kept. Offset 212 and the X value 2.0 do.
    auto in = BufferOf(twoWtpt);
    p.ReadStream(*in, KvICCProfileBasic::kReadAll);
    auto* wtpt = static_cast<KvICCXYZTag*>(p.GetTag('wtpt', true)->Cast("KvICCXYZTag"));
    EXPECT_EQ(wtpt->GetOffset(), 212UL);
    EXPECT_DOUBLE_EQ(wtpt->GetColor()[0], 2.0);
}

TEST(KvICCProfile, ReadOptionsPositionAndMultiChannel)
{
    // One element at byte 144 with X = 1.0 (0x00010000 at 144 + 8). The header cases change only
    // bytes 16 and 20 of this image, the colour space and the connection space.
    Bytes image = ProfileImage({{'wtpt', 144, 20}}, 164);
    Put32(image, 144, 'XYZ ');
    Put32(image, 152, 0x00010000);
    struct Map
    {
        // The last character of an 'MCH' code is a hex digit that gives the number of channels,
        // and it becomes the first character of the 'CLR' code, so 'MCHA' gives 'ACLR'. 0 channels
        // and the non-digit G have no such form and stay as they are, as does a code of another
        // kind.
        uint32_t in, out;
    } maps[] = {{'MCH5', '5CLR'}, {'MCHA', 'ACLR'}, {'MCHF', 'FCLR'},
                {'MCH0', 'MCH0'}, {'MCHG', 'MCHG'}, {'CMYK', 'CMYK'}};
    for (const Map& m : maps)
    {
        Put32(image, 16, m.in);
        Put32(image, 20, m.in);
        KvICCProfile p;
        auto in = BufferOf(image);
        p.ReadStream(*in, KvICCProfileBasic::kReadHeader);
        EXPECT_EQ(p.GetDCS(), m.out);
        EXPECT_EQ(p.GetPCS(), m.out);
        EXPECT_EQ(p.GetTagCount(), 0);
        // The position recorded is the one behind the header, 0 + 128, not the start of the
        // profile.
        EXPECT_EQ(Str(p.GetDataSource()), "KvStream\tPos:128");
    }
    Put32(image, 16, 'RGB ');
    Put32(image, 20, 'XYZ ');

    // Options 1: type, offset and size, no data.
    KvICCProfile table;
    auto in = BufferOf(image);
    table.ReadStream(*in, KvICCProfileBasic::kReadTable);
    ASSERT_EQ(table.GetTagCount(), 1);
    // Starts at a value that no result here has; the null pointer below is what shows that the
    // data was not loaded.
    unsigned long size = 99;
    EXPECT_EQ(table.GetIndexedTag(0)->GetData(size, kBigEndian), nullptr);
    EXPECT_EQ(table.GetIndexedTag(0)->GetType(), static_cast<unsigned long>('XYZ '));
    // The table ends at 132 + 12 = 144. The type is stored in the element itself, yet the stream
    // is left at the end of the table after the read.
    EXPECT_EQ(in->GetPosition(), 144);

    // A profile at position 1000 of a larger stream.
    Bytes padded(1000, 0xEE);
    padded.insert(padded.end(), image.begin(), image.end());
    padded.resize(padded.size() + 50, 0xEE);
    KvICCProfile inner;
    auto bigIn = BufferOf(padded);
    bigIn->SetPosition(1000, kKvSeekFromStart);
    inner.ReadStream(*bigIn, KvICCProfileBasic::kReadAll);
    auto* w = static_cast<KvICCXYZTag*>(inner.GetTag('wtpt', true)->Cast("KvICCXYZTag"));
    EXPECT_DOUBLE_EQ(w->GetColor()[0], 1.0);
    EXPECT_EQ(Str(inner.GetDataSource()), "KvStream\tPos:1128");
}

TEST(KvICCProfile, WriterLayoutSharedElementsAndErrors)
{
    auto p = SmallProfile();
    KvICCTag* odd = new KvICCTag('zzzz', 'abcd');
    // A length of five is not a multiple of 4, so the writer has to pad the element. The entry
    // must still give the unpadded size, 8 + 5 = 13.
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    odd->SetData(five, 5, kBigEndian);
    p->AddTag(odd, true);
    const Bytes b = WrittenBytes(*p, 0, true, true);
    EXPECT_EQ(Get32(&b[0]), b.size());
    const uint32_t n = Get32(&b[128]);
    ASSERT_EQ(n, 5U);
    // Entry i of the written table is compared with tag i of the profile, so writing must leave
    // the profile's list in the same order as the file. Each offset has to lead to an element that
    // begins with the type of its tag.
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t off = Get32(&b[136 + 12 * i]);
        EXPECT_EQ(off % 4, 0U);
        EXPECT_EQ(Get32(&b[off]), p->GetIndexedTag(static_cast<int>(i))->GetType());
    }
    // The unknown signature comes last after sorting, so it is entry 4, with its signature at 132
    // + 48 and its size at 140 + 48.
    EXPECT_EQ(Get32(&b[132 + 12 * 4]), static_cast<uint32_t>('zzzz'));
    EXPECT_EQ(Get32(&b[140 + 12 * 4]), 13U);
    EXPECT_EQ(b.size() % 4, 0U);

    // Sort without offset update: error 1 and nothing written.
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    EXPECT_EQ(ErrorOf([&] { p->WriteStream(*out, 0, true, false); }), 1UL);
    EXPECT_EQ(out->GetSize(), 0UL);

    // Two entries sharing one element: read back, both have the data; written with or
    // without offset update, the element is written once while the two share it.
    Bytes shared = ProfileImage({{'rXYZ', 156, 20}, {'gXYZ', 156, 20}}, 176);
    Put32(shared, 156, 'XYZ ');
    Put32(shared, 164, 0x00008000);
    KvICCProfile twin;
    auto in = BufferOf(shared);
    twin.ReadStream(*in, KvICCProfileBasic::kReadAll);
    ASSERT_EQ(twin.GetTagCount(), 2);
    EXPECT_TRUE(twin.GetIndexedTag(1)->SharesElement(*twin.GetIndexedTag(0)));
    // Sort is off so that the order of entries stays; the whole image can then be compared.
    EXPECT_EQ(WrittenBytes(twin, 0, false, false), shared);
    EXPECT_EQ(WrittenBytes(twin, 0, false, true), shared);
    // A tag whose data changes gets its own element, the other keeps the old data.
    unsigned long size = 0;
    const unsigned char* old = twin.GetIndexedTag(0)->GetData(size, kBigEndian);
    // A copy is changed instead of the bytes behind the pointer, because those belong to the tag
    // and are shared with the other one.
    Bytes changed(old, old + size);
    changed[4] = 0x01;
    twin.GetIndexedTag(1)->SetData(changed.data(), size, kBigEndian);
    EXPECT_FALSE(twin.GetIndexedTag(1)->SharesElement(*twin.GetIndexedTag(0)));
    EXPECT_EQ(twin.GetIndexedTag(0)->GetData(size, kBigEndian)[4], 0x00);
    const Bytes separate = WrittenBytes(twin, 0, false, true);
    // The second element adds 20 bytes to the 176 of the shared form. Bytes 136 and 148 hold the
    // offsets of the two entries.
    EXPECT_EQ(separate.size(), 196U);
    EXPECT_NE(Get32(&separate[136]), Get32(&separate[148]));

    // The first tag without an offset renumbers them too.
    twin.GetIndexedTag(0)->SetOffset(0);
    const Bytes first = WrittenBytes(twin, 0, false, false);
    EXPECT_EQ(Get32(&first[136]), 156U);
    EXPECT_EQ(Get32(&first[148]), 176U);

    // The written header carries no profile ID but keeps the reserved bytes.
    unsigned char id[16];
    std::memset(id, 0xAB, 16);
    twin.SetProfileID(id);
    twin.Header().reserved[0] = 0x55;
    const Bytes header = WrittenBytes(twin, 0, false, true);
    // Bytes 84 to 99 hold the ID and the reserved bytes follow from 100. WriteStream writes zeros
    // for the ID but leaves the one in the object alone, as the check of kept shows.
    EXPECT_EQ(Bytes(header.begin() + 84, header.begin() + 100), Bytes(16, 0));
    EXPECT_EQ(header[100], 0x55);
    unsigned char kept[16];
    twin.GetProfileID(kept);
    EXPECT_EQ(Bytes(kept, kept + 16), Bytes(16, 0xAB));

    // A new tag (offset 0) renumbers every offset.
    twin.AddTag(new KvICCXYZTag('bXYZ'), true);
    const Bytes renumbered = WrittenBytes(twin, 0, false, false);
    EXPECT_EQ(Get32(&renumbered[0]), renumbered.size());
    // The third entry moves the end of the table from 156 to 168, so the old offset of the first
    // element would now lie inside the table.
    EXPECT_EQ(Get32(&renumbered[136]), 132U + 36U);
}

TEST(KvICCProfile, TagListOperations)
{
    KvICCProfile p;
    // New takes the type first and the signature second. The type 'abcd' has no meaning here,
    // since sorting and filtering go by signature.
    for (unsigned long sig : {'A2B0', 'desc', 'wtpt'})
        p.AddTag(KvICCTag::New('abcd', sig), true);
    p.SortTags();
    EXPECT_EQ(SigsOf(p), (std::vector<std::string>{"desc", "wtpt", "A2B0"}));

    KvICCProfile q;
    for (unsigned long sig : {'zz01', 'rXYZ', 'zz02', 'desc'})
        q.AddTag(KvICCTag::New('abcd', sig), true);
    q.SortTags();
    // Known signatures come first in a fixed order. The two unknown ones go to the end and come
    // out in the reverse of the order in which they were added, so the sort does not keep the
    // order of equals.
    EXPECT_EQ(SigsOf(q), (std::vector<std::string>{"desc", "rXYZ", "zz02", "zz01"}));

    KvICCProfile f;
    for (unsigned long sig : {'desc', 'wtpt', 'cprt', 'kTRC'})
        f.AddTag(KvICCTag::New('abcd', sig), true);
    // Copied before f is filtered, so that g still holds all four tags when its own filter runs.
    KvICCProfile g(f);
    KvArray<icTagSignature> keep;
    keep.AddBack('desc');
    keep.AddBack('cprt');
    // With false the listed signatures are kept and the others removed; with true, below, the
    // listed ones are removed.
    f.FilterTags(keep, false);
    EXPECT_EQ(SigsOf(f), (std::vector<std::string>{"desc", "cprt"}));
    g.FilterTags(keep, true);
    EXPECT_EQ(SigsOf(g), (std::vector<std::string>{"wtpt", "kTRC"}));
    // Two tags are left, so index 2 is the first one past the end. It raises error 7 and does not
    // return null.
    EXPECT_EQ(ErrorOf([&] { g.GetIndexedTag(2); }), 7UL);

    // Copies share tag objects; the lists stay apart.
    KvICCProfile copy(f);
    EXPECT_EQ(copy.GetTag('desc', false), f.GetTag('desc', false));
    EXPECT_EQ(f.GetTag('desc', false)->RefCount(), 2); // f and copy; g dropped its own
    copy.DeleteTag('desc');
    EXPECT_NE(f.GetTag('desc', false), nullptr);
    // Self-assignment must leave an object that can still be used, as the next line assigns to it
    // again.
    KvICCProfile& same = copy;
    copy = same;
    copy = g;
    EXPECT_EQ(SigsOf(copy), SigsOf(g));

    // Check: a tag of an unaccepted type hides the signature.
    KvICCProfile bad;
    bad.AddTag(KvICCTag::New('curv', 'wtpt'), true);
    // With the check on, a white point stored as a curve is treated as absent, so a caller may
    // cast the result to the expected class. With the check off the tag is returned whatever its
    // type.
    EXPECT_EQ(bad.GetTag('wtpt', true), nullptr);
    EXPECT_NE(bad.GetTag('wtpt', false), nullptr);
}

TEST(KvICCProfile, SetFormatSwitchesTextTags)
{
    KvICCProfile p;
    KvICCDescriptionTag* desc = new KvICCDescriptionTag('desc');
    desc->SetText(KvString("Name"));
    p.AddTag(desc, true);
    p.AddTextTag('cprt', KvString("Free"));

    p.SetFormat(4);
    EXPECT_EQ(p.Header().version, 0x04200000u);
    EXPECT_EQ(p.GetTag('desc', true)->GetType(), static_cast<unsigned long>('mluc'));
    EXPECT_EQ(p.GetTag('cprt', true)->GetType(), static_cast<unsigned long>('mluc'));
    EXPECT_EQ(Str(p.GetText('desc')), "Name");
    EXPECT_EQ(Str(p.GetText('cprt')), "Free");

    p.SetFormat(2);
    EXPECT_EQ(p.Header().version, 0x02400000u);
    EXPECT_EQ(p.GetTag('desc', true)->GetType(), static_cast<unsigned long>('desc'));
    EXPECT_EQ(p.GetTag('cprt', true)->GetType(), static_cast<unsigned long>('text'));
    EXPECT_EQ(Str(p.GetText('desc')), "Name");
    EXPECT_EQ(Str(p.GetText('cprt')), "Free");

    p.SetFormat(6); // both bits: version 2 wins
    EXPECT_EQ(p.Header().version, 0x02400000u);
    // The version is set behind the profile's back, so the tags are still of the version 2 types
    // until SetFormat(0) converts them.
    p.Header().version = 0x04300000;
    p.SetFormat(0); // keeps the version, brings the tags in line
    EXPECT_EQ(p.Header().version, 0x04300000u);
    EXPECT_EQ(p.GetTag('desc', true)->GetType(), static_cast<unsigned long>('mluc'));

    // Builders and SetText.
    KvICCProfile b;
    b.AddDescriptionTag(KvString("Name"), 0);
    EXPECT_EQ(Str(b.GetDescription()), "Name");
    b.SetText('desc', KvString("Other"));
    EXPECT_EQ(Str(b.GetDescription()), "Other");
    // There is no 'targ' tag yet, so SetText has to create one, and picks the type 'text' for it.
    b.SetText('targ', KvString("CGATS"));
    EXPECT_EQ(b.GetTag('targ', true)->GetType(), static_cast<unsigned long>('text'));
    EXPECT_EQ(Str(b.GetText('targ')), "CGATS");
    b.AddTag(KvICCTag::New('curv', 'cprt'), true);
    b.SetText('cprt', KvString("C"));
    EXPECT_EQ(Str(b.GetText('cprt')), "C");
    const Bytes v2 = WrittenBytes(b, 2);
    KvICCProfile back;
    auto in = BufferOf(v2);
    back.ReadStream(*in, KvICCProfileBasic::kReadAll);
    EXPECT_EQ(back.GetTag('desc', true)->GetType(), static_cast<unsigned long>('desc'));
    EXPECT_EQ(Str(back.GetDescription()), "Other");

    // Colorants are given on a scale of 100: 41.24 becomes 0.4124. The fixed-point step is 1 /
    // 65536, about 0.000015, so a tolerance of 0.0001 allows for rounding.
    b.AddColorantTag('rXYZ', KvVector(3, 'XYZ ', 41.24, 21.26, 1.93));
    auto* r = static_cast<KvICCXYZTag*>(b.GetTag('rXYZ', true)->Cast("KvICCXYZTag"));
    EXPECT_NEAR(r->GetColor()[0], 0.4124, 1e-4);
    EXPECT_NEAR(r->GetColor()[2], 0.0193, 1e-4);
}

TEST(KvICCProfile, WriteFileProfileID)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    auto p = SmallProfile();
    const std::string v4 = dir.File("v4.icc");
    // Unlike WriteStream, WriteFile stores the profile ID when it writes version 4.
    p->WriteFile(KvFileSpec(KvString(v4.c_str())), 4, true, true);
    Bytes file = ReadAll(v4);
    ASSERT_GT(file.size(), 132U);
    EXPECT_EQ(Get32(&file[8]), 0x04200000u);

    // Computes the ID independently of the profile code: MD5 over the whole file with the flags
    // (byte 44), the rendering intent (byte 64) and the ID field itself (bytes 84 to 99) set to
    // zero. The bytes are taken by value, so the caller's copy keeps these fields.
    auto referenceId = [](Bytes bytes)
    {
        std::memset(&bytes[44], 0, 4);
        std::memset(&bytes[64], 0, 4);
        std::memset(&bytes[84], 0, 16);
        unsigned char digest[16];
        MD5_CTX c;
        MD5Init(&c);
        MD5Update(&c, bytes.data(), bytes.size());
        MD5Final(digest, &c);
        return Bytes(digest, digest + 16);
    };
    const Bytes id(file.begin() + 84, file.begin() + 100);
    EXPECT_EQ(id, referenceId(file));
    EXPECT_NE(id, Bytes(16, 0));

    // Rendering intent and flags do not enter the ID; the plain digest covers all.
    Bytes changed = file;
    Put32(changed, 64, 3);
    Put32(changed, 44, 1);
    EXPECT_EQ(referenceId(changed), id);
    unsigned char calc[16];
    unsigned char plain[16];
    auto in = BufferOf(changed);
    // One pass gives two digests: calc skips the three fields as the ID requires, while plain
    // covers the bytes just as they stand, including the stored ID and the changed flags.
    KvICCProfileBasic::CalcProfileIDFromStream(in.Get(), calc, plain);
    EXPECT_EQ(Bytes(calc, calc + 16), id);
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, changed.data(), changed.size());
    unsigned char whole[16];
    MD5Final(whole, &c);
    EXPECT_EQ(Bytes(plain, plain + 16), Bytes(whole, whole + 16));

    const std::string v2 = dir.File("v2.icc");
    p->WriteFile(KvFileSpec(KvString(v2.c_str())), 2, true, true);
    file = ReadAll(v2);
    // Version 2 has no profile ID, so the field stays zero in the file.
    EXPECT_EQ(Bytes(file.begin() + 84, file.begin() + 100), Bytes(16, 0));

    // UpdateProfileID stores the ID into an existing file.
    p->WriteFile(KvFileSpec(KvString(v2.c_str())), 4, true, true);
    Bytes zeroed = ReadAll(v2);
    std::memset(&zeroed[84], 0, 16);
    WriteAll(v2, zeroed);
    KvICCProfileBasic::UpdateProfileID(KvFileSpec(KvString(v2.c_str())));
    const Bytes updated = ReadAll(v2);
    ASSERT_EQ(updated.size(), zeroed.size());
    EXPECT_EQ(Bytes(updated.begin() + 84, updated.begin() + 100), referenceId(zeroed));
}

TEST(KvICCProfile, FailedWriteKeepsTheOldFileAndReportsTheError)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("keep.icc");
    auto good = SmallProfile();
    good->WriteFile(KvFileSpec(KvString(path.c_str())), 4, true, true);
    const Bytes before = ReadAll(path);

    // A description whose data cannot be converted to file order fails the write.
    KvICCProfile bad;
    KvICCDescriptionTag* desc = new KvICCDescriptionTag('desc');
    // The data is handed over in host byte order, so it has to be converted when the profile is
    // written. The count claims 0x40000000 characters in 8 bytes, which makes the conversion fail
    // with error 31 in the middle of the write.
    unsigned char broken[8] = {};
    KvICCSet32(broken, 0x40000000u); // host order: an ASCII count far beyond the data
    desc->SetData(broken, 8, KvGetEndian());
    bad.AddTag(desc, true);
    EXPECT_EQ(ErrorOf([&] { bad.WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true); }),
              31UL);
    // The old file is still complete, so the writer must not empty or replace the target before
    // the new content is ready.
    EXPECT_EQ(ReadAll(path), before);

    // A folder that does not exist: the error reaches the caller.
    EXPECT_NE(ErrorOf(
                  [&] {
                      good->WriteFile(KvFileSpec(KvString(dir.File("no/such.icc").c_str())), 4,
                                      true, true);
                  }),
              0UL);
}

TEST(KvICCProfile, HeaderTextForm)
{
    KvICCProfileBasic p;
    const std::string dump = DumpOf(p);
    size_t lines = 0;
    for (char ch : dump)
        lines += ch == '\n';
    // A new header line in Dump changes this count; the test then also needs a field below if
    // Parse is to read it.
    EXPECT_EQ(lines, 17U);
    EXPECT_NE(dump.find("Version:         \t02400000\n"), std::string::npos);
    EXPECT_NE(dump.find("Creator:         \tKvra\n"), std::string::npos);
    // The ID is written as two hex digits for each of its 16 bytes.
    EXPECT_NE(dump.find("Profile ID:      \t" + std::string(32, '0') + "\n"), std::string::npos);
    EXPECT_NE(dump.find("Illuminant:      \t0.964203 1.000000 0.824905\n"), std::string::npos)
        << dump;

    // Every parsed field goes through Dump and Parse.
    KvICCProfileBasic src;
    icHeader& h = src.Header();
    h.cmmId = 'ABCD';
    h.version = 0x04300000;
    h.deviceClass = 'prtr';
    h.colorSpace = 'CMYK';
    h.pcs = 'Lab ';
    h.date = {2021, 7, 4, 9, 8, 7};
    h.magic = 'acsp';
    h.platform = 'MSFT';
    h.flags = 0x3;
    // These two values are not made of printable characters, so the text form needs a way to write
    // them that Parse can turn back into the same number.
    h.manufacturer = 0xDEADBEEF;
    h.model = 0x12345678;
    h.attributes[0] = 0x1;
    // The top bit is set, so a reader that went through a signed 32-bit number could not hold this
    // value.
    h.attributes[1] = 0x80000000;
    h.renderingIntent = 2;
    // 0xF351 / 65536 is 0.950455 at six decimals. That is finer than the fixed-point step, so
    // reading it back gives the same integer.
    h.illuminant[0] = 0x0000F351;
    h.creator = 'Test';
    const std::string text = DumpOf(src);
    KvICCProfileBasic dst;
    // Parse must leave the size alone, since it describes a file and not the text; dst is
    // therefore compared with its own earlier value.
    const unsigned int size = dst.Header().size;
    dst.Parse(KvString(text.c_str()));
    const icHeader& d = dst.Header();
    EXPECT_EQ(d.cmmId, h.cmmId);
    EXPECT_EQ(d.version, h.version);
    EXPECT_EQ(d.deviceClass, h.deviceClass);
    EXPECT_EQ(d.colorSpace, h.colorSpace);
    EXPECT_EQ(d.pcs, h.pcs);
    EXPECT_EQ(std::memcmp(&d.date, &h.date, sizeof d.date), 0);
    EXPECT_EQ(d.magic, h.magic);
    EXPECT_EQ(d.platform, h.platform);
    EXPECT_EQ(d.flags, h.flags);
    EXPECT_EQ(d.manufacturer, h.manufacturer);
    EXPECT_EQ(d.model, h.model);
    EXPECT_EQ(d.attributes[0], h.attributes[0]);
    EXPECT_EQ(d.attributes[1], h.attributes[1]);
    EXPECT_EQ(d.renderingIntent, h.renderingIntent);
    EXPECT_EQ(d.illuminant[0], h.illuminant[0]);
    EXPECT_EQ(d.creator, h.creator);
    EXPECT_EQ(d.size, size);

    // Key lookup rules.
    KvICCProfileBasic k;
    // A key is found only behind a line break, so one on the very first line is ignored and the
    // default 'APPL' stays. This is why the later texts begin with an extra line "x".
    k.Parse(KvString("CMM:\tWXYZ\n"));
    EXPECT_EQ(k.Header().cmmId, static_cast<unsigned>('APPL'));
    k.Parse(KvString("x\nCMM:\tABCD\n"));
    EXPECT_EQ(k.Header().cmmId, static_cast<unsigned>('ABCD'));
    // An empty value counts as not given, and the field keeps 'ABCD' from the parse before.
    k.Parse(KvString("x\nCMM:\t\n"));
    EXPECT_EQ(k.Header().cmmId, static_cast<unsigned>('ABCD'));
    // Values are rounded to the nearest step, not cut off: 0.9642 * 65536 = 63189.81 gives 63190,
    // which is 0xF6D6, and 0.8249 * 65536 = 54060.65 gives 54061, which is 0xD32D.
    k.Parse(KvString("x\nIlluminant:\t0.9642 1 0.8249\n"));
    EXPECT_EQ(k.Header().illuminant[0], 0x0000F6D6);
    EXPECT_EQ(k.Header().illuminant[2], 0x0000D32D);
    // Two numbers are not a full XYZ triple, so none of the three is stored.
    k.Parse(KvString("x\nIlluminant:\t0.5 0.5\n"));
    EXPECT_EQ(k.Header().illuminant[0], 0x0000F6D6);
    // The bad date raises 19 only after the CMM was taken over. Parse is not all or nothing: a
    // caller that catches the error holds a partly changed header.
    EXPECT_EQ(ErrorOf([&] { k.Parse(KvString("x\nCMM:\tQQQQ\nDate:\t2020-1\n")); }), 19UL);
    EXPECT_EQ(k.Header().cmmId, static_cast<unsigned>('QQQQ'));
}

// The numbers of the header text are each wholly one number: a word that is none, a sign
// or a value the field cannot hold leaves the field as it was ("kept"); a date that does not
// read is refused naming the key and the value, and the fields keep what they held.
TEST(KvICCProfile, HeaderTextNumbersAreWholeWords)
{
    // Values sit just past what a field can hold: 4294967296 is 2^32, one more than a 32-bit field
    // takes, 1e9 is far above the 32768 limit of the fixed-point numbers, and 99999 does not fit
    // the 16-bit year. A date may leave out the time altogether but not give half of it, and an
    // all-zero date is accepted.
    const struct
    {
        const char* line;
        const char* named; // null: read; "kept": the field stays; else the refusal
    } cases[] = {
        {"RenderingIntent:\t2\n", nullptr},
        {"RenderingIntent:\t2junk\n", "kept"},
        {"RenderingIntent:\t-1\n", "kept"},
        {"RenderingIntent:\t1.5\n", "kept"},
        {"RenderingIntent:\t4294967296\n", "kept"},
        {"Illuminant:\t0.9642 1 0.8249\n", nullptr},
        {"Illuminant:\t0.9642 1x 0.8249\n", "kept"},
        {"Illuminant:\t0.9642 1 0.8249 7\n", "kept"},
        {"Illuminant:\t1e9 1 1\n", "kept"},
        {"Illuminant:\tnan 1 1\n", "kept"},
        {"Date:\t2021-3-4 05:06:07\n", nullptr},
        {"Date:\t2021-3-4\n", nullptr},
        {"Date:\t0-0-0 00:00:00\n", nullptr},
        {"Date:\t2021-3-4x 05:06:07\n", "Date: \"2021-3-4x 05:06:07\" is not a date"},
        {"Date:\t2021-13-4 05:06:07\n", "Date: \"2021-13-4 05:06:07\""},
        {"Date:\t2021-3-4 05\n", "Date: \"2021-3-4 05\""},
        {"Date:\t99999-3-4\n", "Date: \"99999-3-4\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        KvICCProfileBasic p;
        icHeader& h = p.Header();
        // Start values that none of the lines would produce, so a field that was wrongly written
        // shows up: the good lines give intent 2, an illuminant X of 0xF6D6 and month 3.
        h.renderingIntent = 3;
        h.illuminant[0] = 7;
        h.date.month = 9;
        std::string message;
        const unsigned long code =
            ErrorOf([&] { p.Parse(KvString((std::string("x\n") + c.line).c_str())); }, &message);
        if (c.named != nullptr)
        {
            const bool kept = std::string(c.named) == "kept";
            // A bad number is skipped silently with code 0, whereas a bad date raises 19 and names
            // the key and the value.
            EXPECT_EQ(code, kept ? 0UL : 19UL) << message;
            if (!kept)
                EXPECT_NE(message.find(std::string("ICC header text: ") + c.named),
                          std::string::npos)
                    << message;
            EXPECT_EQ(h.renderingIntent, 3u);
            EXPECT_EQ(h.illuminant[0], 7);
            EXPECT_EQ(h.date.month, 9u);
            continue;
        }
        ASSERT_EQ(code, 0UL) << message;
    }
    // The good lines are parsed together here to check the values, which the loop above does not
    // look at.
    KvICCProfileBasic p;
    p.Parse(KvString(
        "x\nRenderingIntent:\t2\nIlluminant:\t0.9642 1 0.8249\nDate:\t2021-3-4 05:06:07\n"));
    EXPECT_EQ(p.Header().renderingIntent, 2u);
    EXPECT_EQ(p.Header().illuminant[2], 0x0000D32D);
    EXPECT_EQ(p.Header().date.year, 2021u);
    EXPECT_EQ(p.Header().date.day, 4u);
    EXPECT_EQ(p.Header().date.seconds, 7u);
}

TEST(KvICCProfile, RealFixturesReadWriteAndResistDamage)
{
    for (const char* name : {"Gray.icc", "compatibleWithAdobeRGB1998.icc", "LStar-RGB.icc"})
    {
        const Bytes original = ReadAll(Fixture(name));
        ASSERT_GT(original.size(), 128U) << name;
        KvICCProfile p;
        p.ReadFile(KvFileSpec(KvString(Fixture(name).c_str())), KvICCProfileBasic::kReadAll);
        EXPECT_GT(p.GetTagCount(), 3) << name;
        EXPECT_FALSE(Str(p.GetName()).empty()) << name;
        EXPECT_EQ(Str(p.GetDataSource()).find("KvFile\t"), 0U) << name;

        // Written back without sorting or renumbering, the profile keeps its bytes
        // (apart from padding the original may hold differently).
        const Bytes again = WrittenBytes(p, 0, false, true);
        KvICCProfile q;
        auto in = BufferOf(again);
        q.ReadStream(*in, KvICCProfileBasic::kReadAll);
        ASSERT_EQ(q.GetTagCount(), p.GetTagCount()) << name;
        for (int i = 0; i < p.GetTagCount(); ++i)
        {
            unsigned long a = 0, b = 0;
            const unsigned char* da = p.GetIndexedTag(i)->GetData(a, kBigEndian);
            const unsigned char* db = q.GetIndexedTag(i)->GetData(b, kBigEndian);
            ASSERT_EQ(a, b) << name << " tag " << i;
            // An empty tag may return a null pointer, which must not be passed to memcmp.
            if (a > 0)
            {
                EXPECT_EQ(std::memcmp(da, db, a), 0) << name << " tag " << i;
            }
        }

        // Every truncation is a clear error; corrupted table entries too.
        for (size_t cut = 0; cut < original.size(); cut += 7)
        {
            Bytes part(original.begin(), original.begin() + static_cast<long>(cut));
            KvICCProfile t;
            auto tin = BufferOf(part);
            EXPECT_EQ(ErrorOf([&] { t.ReadStream(*tin, KvICCProfileBasic::kReadAll); }), 19UL)
                << name << " cut " << cut;
        }
        const uint32_t n = Get32(&original[128]);
        // Field 4 is the offset and field 8 the size within a 12-byte entry. 0x7FFFFFF0 is still
        // positive as a signed 32-bit number, so a plain test for negative values would not catch
        // it.
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t field : {4u, 8u})
            {
                Bytes broken = original;
                Put32(broken, 132 + 12 * i + field, 0x7FFFFFF0u);
                KvICCProfile t;
                auto tin = BufferOf(broken);
                EXPECT_EQ(ErrorOf([&] { t.ReadStream(*tin, KvICCProfileBasic::kReadAll); }), 19UL)
                    << name << " entry " << i;
            }
    }
}

TEST(KvICCProfile, ProfileRecordAndDefaultLutTrafo)
{
    KvICCProfileRec rec;
    EXPECT_FALSE(rec.Valid());
    rec.SetSpec(KvFileSpec(KvString("/no/such/file.icc")));
    // Valid says only that a file has been named, not that it exists; the missing file is noticed
    // when NewProfile tries to load it.
    EXPECT_TRUE(rec.Valid());
    EXPECT_NE(ErrorOf([&] { rec.NewProfile(); }), 0UL);
    EXPECT_EQ(rec.GetProfile(), nullptr);

    rec.SetSpec(KvFileSpec(KvString(Fixture("Gray.icc").c_str())));
    KvSmartPtr<KvICCProfile> a(rec.NewProfile(), true);
    KvSmartPtr<KvICCProfile> b(rec.NewProfile(), true);
    // The record loads the file once and returns the same object each time with a further
    // reference. The three references are those of a, b and the record itself.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->RefCount(), 3);

    // The default transform copies channels by position. With more outputs than inputs the rest
    // are filled with 0, and with fewer the surplus inputs are dropped.
    KvSmartPtr<KvDefaultLutTrafo> t(new KvDefaultLutTrafo(3, 4), true);
    KvVector out = t->Transform(KvVector(3, 0, 0.1, 0.2, 0.3));
    ASSERT_EQ(out.GetDim(), 4);
    EXPECT_DOUBLE_EQ(out[2], 0.3);
    EXPECT_DOUBLE_EQ(out[3], 0.0);
    KvSmartPtr<KvDefaultLutTrafo> one(new KvDefaultLutTrafo(3, 1), true);
    EXPECT_EQ(one->Transform(KvVector(3, 0, 0.1, 0.2, 0.3)).GetDim(), 1);
    EXPECT_EQ(one->GetDstDim(7), 1);
}

TEST(KvICCProfile, TextFormsIgnoreTheLocale)
{
    // Copied into a string because the pointer returned by setlocale may become invalid with the
    // next call, and this function calls it again before restoring.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            comma = true;
            break;
        }
    // Nothing needs restoring before the skip, since a setlocale call that fails leaves the locale
    // unchanged.
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    KvICCProfileBasic p;
    const std::string dump = DumpOf(p);
    KvICCProfileBasic q;
    // Cleared so that the value checked below can come only from Parse. Under a decimal comma a
    // locale-dependent reader would stop at the point and take 0.964203 as 0.
    q.Header().illuminant[0] = 0;
    q.Parse(KvString(dump.c_str()));
    KvICCCurveTag curve('kTRC');
    curve.SetCurve(KvVector(2, 0, 0.0, 1.0), 0, 1);
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    {
        KvXStream text(out.Get(), false);
        curve.Dump(text);
    }
    // Restored before the checks, so that neither they nor later tests run with the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(dump.find("\t0.964203 1.000000 0.824905\n"), std::string::npos) << dump;
    EXPECT_EQ(q.Header().illuminant[0], 0x0000F6D6);
    EXPECT_EQ(Str(out->GetKvString()), "0\t0.00000\n1\t1.00000\n");
}

TEST(KvICCProfile, DataTagHoldsAWholeFile)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // 1000 bytes of i * 13 modulo 256 run through every byte value, including zeros and line ends,
    // so any text handling of the file on the way would show.
    Bytes payload(1000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 13);
    WriteAll(dir.File("chart.txt"), payload);
    KvICCProfile p;
    p.AddDataTag('DevD', KvFileSpec(KvString(dir.File("chart.txt").c_str())));
    KvICCTag* tag = p.GetTag('DevD', true);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetType(), static_cast<unsigned long>('data'));
    // 8 bytes of type and reserved word, a 4-byte flag and the 1000 bytes of the file make 1012.
    // GetData leaves out the first 8, hence 1004 below.
    EXPECT_EQ(tag->GetSize(), 1012UL);
    EXPECT_EQ(tag->RefCount(), 1);
    unsigned long size = 0;
    const unsigned char* d = tag->GetData(size, kBigEndian);
    ASSERT_EQ(size, 1004UL);
    // The flag in front of the content is 1, the ICC mark for binary data as opposed to text.
    EXPECT_EQ(Get32(d), 1U);
    EXPECT_EQ(Bytes(d + 4, d + size), payload);

    EXPECT_EQ(
        ErrorOf([&] { p.AddDataTag('DevE', KvFileSpec(KvString(dir.File("none").c_str()))); }),
        12UL);
    // The failed call must not leave an empty 'DevE' tag behind.
    EXPECT_EQ(p.GetTagCount(), 1);
}

// A profile read without its tag data (header only, or header and table) cannot be
// written: the writer raises 33 before writing anything, to a stream or a file, and so
// does a profile holding a tag taken from such a read. Read whole, it writes again.
TEST(KvICCProfile, ProfileReadWithoutTagDataIsNotWritten)
{
    auto source = SmallProfile();
    const Bytes image = WrittenBytes(*source);
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("partial.icc");
    for (auto options : {KvICCProfileBasic::kReadHeader, KvICCProfileBasic::kReadTable})
    {
        SCOPED_TRACE(static_cast<int>(options));
        KvICCProfile p;
        auto in = BufferOf(image);
        p.ReadStream(*in, options);
        KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
        EXPECT_EQ(ErrorOf([&] { p.WriteStream(*out, 0, true, true); }), 33UL);
        // The check for missing data has to come before the first byte goes out, so the stream is
        // empty and, below, no file has been created.
        EXPECT_EQ(out->GetSize(), 0UL);
        EXPECT_EQ(ErrorOf([&] { p.WriteFile(KvFileSpec(KvString(path.c_str())), 0, true, true); }),
                  33UL);
        EXPECT_FALSE(FileExists(path));
        if (options == KvICCProfileBasic::kReadTable)
        {
            // One of its tags in a profile of its own.
            KvICCProfile other;
            // The tag still belongs to p, so false makes the second profile take a reference of
            // its own. The missing data is thus a property of the tag and travels with it into
            // other profiles.
            other.AddTag(p.GetTag('wtpt', false), false);
            EXPECT_EQ(ErrorOf([&] { WrittenBytes(other); }), 33UL);
        }
        // The partial read moved the stream, and reading starts at the current position.
        in->SetPosition(0, kKvSeekFromStart);
        p.ReadStream(*in, KvICCProfileBasic::kReadAll);
        // The full read replaces what the partial one left in the same object. The image was
        // written with the same default options, so the bytes must match exactly.
        EXPECT_EQ(WrittenBytes(p), image);
    }
}

// A file whose 1000 table entries all name one element of 215 KB: the tags share one
// copy of the data (not 1000), the writer writes the element once (with and without
// offset update), and the profile reads back the same. Elements that overlap so that
// together they claim far more than the file holds are refused (19).
// Entries naming one sequence identifier each keep a copy of it (it is never shared): ten
// of them count ten times against the profile's size, and the profile is refused.
TEST(KvICCProfile, EntriesNamingOneSequenceIdentifierCountEach)
{
    // The ten entries claim 10 * 65536 = 655360 bytes, while the file has only 252 + 65536 =
    // 65788.
    const uint32_t count = 10, size = 64 * 1024;
    const uint32_t at = 132 + 12 * count;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back({0x54000000u + i, at, size});
    Bytes image = ProfileImage(entries, at + size);
    Put32(image, at, 'psid');
    KvICCProfile p;
    auto in = BufferOf(image);
    EXPECT_EQ(ErrorOf([&] { p.ReadStream(*in, KvICCProfileBasic::kReadAll); }), 19UL);
}

TEST(KvICCProfile, EntriesSharingOneElementKeepOneCopy)
{
    // The table ends at 12132 and the element has 220160 bytes, so the file is about 227 KB. A
    // copy for each tag would need about 210 MB.
    const uint32_t count = 1000, size = 215 * 1024;
    const uint32_t at = 132 + 12 * count;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back({0x54000000u + i, at, size});
    Bytes image = ProfileImage(entries, at + size);
    Put32(image, at, 'zzzz');
    for (uint32_t k = 8; k < size; ++k)
        image[at + k] = static_cast<unsigned char>(k * 7);

    KvICCProfile p;
    auto in = BufferOf(image);
    p.ReadStream(*in, KvICCProfileBasic::kReadAll);
    ASSERT_EQ(p.GetTagCount(), static_cast<int>(count));
    unsigned long dataSize = 0;
    const unsigned char* first = p.GetIndexedTag(0)->GetData(dataSize, kBigEndian);
    EXPECT_EQ(dataSize, size - 8);
    for (int i = 1; i < p.GetTagCount(); ++i)
    {
        unsigned long n = 0;
        // Equal pointers, not just equal bytes, show that the tags share one block of memory.
        ASSERT_EQ(p.GetIndexedTag(i)->GetData(n, kBigEndian), first) << i;
    }
    for (bool update : {false, true})
    {
        // Sort follows update because the writer refuses sort without update. Sorting may change
        // the order of these unknown signatures, so only offsets and data are compared, not the
        // signatures.
        const Bytes written = WrittenBytes(p, 0, update, update);
        ASSERT_EQ(written.size(), image.size()) << update;
        EXPECT_EQ(Get32(&written[0]), image.size());
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(Get32(&written[136 + 12 * i]), at) << i;
        EXPECT_TRUE(std::equal(written.begin() + at, written.end(), image.begin() + at));
    }

    // Overlapping elements a word apart: 1000 × 215 KB from a 227 KB file.
    std::vector<Entry> overlapping;
    // Eight different offsets, 4 bytes apart, so the elements are not identical and cannot simply
    // share a copy. The size is shortened by 32 so that even the last one, at + 28, ends inside
    // the file; the refusal then comes from the total and not from an element past the end.
    for (uint32_t i = 0; i < count; ++i)
        overlapping.push_back({0x54000000u + i, at + 4 * (i % 8), size - 32});
    Bytes spread = ProfileImage(overlapping, at + size);
    // Every one of the eight start positions needs a type. The reserved word of one element is
    // therefore the type of the next.
    for (uint32_t i = 0; i < 8; ++i)
        Put32(spread, at + 4 * i, 'zzzz');
    KvICCProfile refused;
    auto bad = BufferOf(spread);
    EXPECT_EQ(ErrorOf([&] { refused.ReadStream(*bad, KvICCProfileBasic::kReadAll); }), 19UL);
}

} // namespace file_KvICCProfileTest
