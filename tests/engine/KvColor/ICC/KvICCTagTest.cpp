// The tag base, the tag factory and the text, colour, curve, sequence, colorant and
// named-colour tags: element layouts, byte order and malformed data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCTagTest
{

using namespace icctest;

namespace
{
// The element as written (type, reserved, data, padding).
Bytes Written(KvICCTag& tag)
{
    // The element is written to memory and its bytes are copied out before the function returns,
    // because p points into the buffer's own storage.
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    tag.Write(*buffer);
    unsigned long size = 0;
    const unsigned char* p = static_cast<const unsigned char*>(buffer->GetBuffer(&size));
    return Bytes(p, p + size);
}

// Data in file order.
Bytes FileData(KvICCTag& tag)
{
    unsigned long size = 0;
    // Asking for big-endian data also turns the tag's own storage to file order, so a test that
    // wants host order afterwards has to ask for it again. A tag without data gives a null
    // pointer, which becomes an empty Bytes here.
    const unsigned char* p = tag.GetData(size, kBigEndian);
    return p != nullptr ? Bytes(p, p + size) : Bytes();
}

template <class T> T* As(KvICCTag* tag, const char* name)
{
    return static_cast<T*>(tag->Cast(name));
}
} // namespace

// The signature outranks the type for 'chad': both 'sf32' and 'XYZ ' give the adaptation tag. The
// same 'sf32' under 'wtpt' falls back to the plain KvICCTag, as 'pseq' does.
TEST(KvICCTag, FactoryChoosesClassByTypeAndChadBySignature)
{
    struct Case
    {
        // Four-character literals serve as 32-bit codes. The tests rely on the compiler placing
        // the first character in the highest byte, which matches the big-endian order of the file.
        unsigned long type, sig;
        const char* cls;
        // The type a new tag reports before it has read anything. It can differ from the type
        // asked for: 'bina' for the plain class, 'text' for 'csed', and 'sf32' for a 'chad'
        // requested as 'XYZ '.
        unsigned long presetType;
    } cases[] = {
        {'XYZ ', 'wtpt', "KvICCXYZTag", 'XYZ '},
        {'sf32', 'chad', "KvChromaticAdaptationTag", 'sf32'},
        {'XYZ ', 'chad', "KvChromaticAdaptationTag", 'sf32'},
        {'sf32', 'wtpt', "KvICCTag", 'bina'},
        {'pseq', 'pseq', "KvICCTag", 'bina'},
        {'desc', 'desc', "KvICCDescriptionTag", 'desc'},
        {'mluc', 'cprt', "KvICCMLUCTag", 'mluc'},
        {'text', 'cprt', "KvICCTextTag", 'text'},
        {'csed', 'desc', "KvCSEDTag", 'text'},
        {'curv', 'kTRC', "KvICCCurveTag", 'curv'},
        {'para', 'rTRC', "KvICCParametricCurveTag", 'para'},
        {'vcgt', 'vcgt', "KvICCGammaTag", 'vcgt'},
        {'data', 'ps2i', "KvDataTag", 'data'},
        {'psid', 'psid', "KvICCSequenceIdentifierTag", 'psid'},
        {'clrt', 'clrt', "KvColorantTableTag", 'clrt'},
        {'ncl2', 'ncl2', "KvNamedColor2TypeTag", 'ncl2'},
        {'mft1', 'A2B0', "KvICCLutTag", 'mft1'},
        {'mft2', 'B2A1', "KvICCLutTag", 'mft2'},
        {'mAB ', 'A2B0', "KvICC4LutTag", 'mAB '},
        {'mBA ', 'B2A0', "KvICC4LutTag", 'mBA '},
    };
    for (const Case& c : cases)
    {
        // New takes the type first and the signature second, while the tag constructors take the
        // signature first. Both are plain integers, so the compiler does not notice a swap.
        KvSmartPtr<KvICCTag> tag(KvICCTag::New(c.type, c.sig), true);
        EXPECT_STREQ(tag->GetTypeName(), c.cls) << std::hex << c.type;
        EXPECT_EQ(tag->GetType(), c.presetType) << c.cls;
        EXPECT_EQ(tag->GetSignature(), c.sig);
        EXPECT_EQ(tag->GetOffset(), 0UL);
    }
}

namespace
{
// Its own cast name is what lets the test tell this class from the KvICCTag fallback through
// GetTypeName.
class RegisteredTag : public KvICCTag
{
    KV_DECLARE_CAST(RegisteredTag, KvICCTag)
    RegisteredTag(icTagSignature sig, icTagTypeSignature type) : KvICCTag(sig, type) {}
};
// The factory callback receives type, then signature, and has to turn them round for the
// constructor.
KvICCTag* MakeRegistered(icTagTypeSignature type, icTagSignature sig)
{
    return new RegisteredTag(sig, type);
}
} // namespace

TEST(KvICCTag, FactoryIsARegistry)
{
    // Registration goes through a static call and outlives any single tag, so the test has to undo
    // it before it ends or later tests would see 'tst1' as a known type.
    KvICCTag::RegisterType('tst1', MakeRegistered);
    KvSmartPtr<KvICCTag> tag(KvICCTag::New('tst1', 'A2B0'), true);
    EXPECT_STREQ(tag->GetTypeName(), "RegisteredTag");
    EXPECT_EQ(tag->GetType(), static_cast<unsigned long>('tst1'));
    // Registering null removes the entry, and New then builds the plain KvICCTag for this type
    // again.
    KvICCTag::RegisterType('tst1', nullptr);
    KvSmartPtr<KvICCTag> plain(KvICCTag::New('tst1', 'A2B0'), true);
    EXPECT_STREQ(plain->GetTypeName(), "KvICCTag");
}

// An unknown signature accepts any nonzero type, as 'abcd' under 'zzzz' shows, but type 0 or
// signature 0 fails. The check is stricter than the factory: 'XYZ ' under 'chad' is refused here
// although New builds a tag for it.
TEST(KvICCTag, CheckTypeTable)
{
    struct Case
    {
        unsigned long type, sig;
        bool ok;
    } cases[] = {
        {'XYZ ', 'wtpt', true}, {'curv', 'wtpt', false}, {'mAB ', 'gamt', false},
        {'mBA ', 'gamt', true}, {'abcd', 'zzzz', true},  {0, 'zzzz', false},
        {'desc', 0, false},     {'mft2', 'B2A1', true},  {'para', 'kTRC', true},
        {'text', 'cprt', true}, {'desc', 'cprt', false}, {'csed', 'dmdd', true},
        {'sf32', 'chad', true}, {'XYZ ', 'chad', false}, {'clrt', 'clot', true},
        {'data', 'psd2', true}, {'ncl2', 'ncl2', true},  {'text', 'ncl2', false},
        {'CGAT', 'targ', true}, {'dtim', 'calt', true},  {'sig ', 'tech', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvICCTag::CheckType(c.type, c.sig), c.ok) << std::hex << c.type << " " << c.sig;
}

TEST(KvICCTag, ElementPaddingAndByteOrder)
{
    KvICCTag tag('zzzz', 'abcd');
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    tag.SetData(five, 5, kBigEndian);
    // Eight bytes of type and reserved field plus five of data make 13, rounded up to a multiple
    // of four: 16.
    EXPECT_EQ(tag.GetSize(), 16UL);
    Bytes element = Written(tag);
    ASSERT_EQ(element.size(), 16U);
    EXPECT_EQ(Get32(element.data()), static_cast<uint32_t>('abcd'));
    EXPECT_EQ(Get32(element.data() + 4), 0U);
    EXPECT_EQ(element[12], 5);
    // The OR of the three bytes is zero only if all of them are, so this one check covers the
    // whole padding.
    EXPECT_EQ(element[13] | element[14] | element[15], 0);
    KvSmartPtr<KvBuffer> ref(new KvBuffer(), true);
    tag.WriteReference(*ref);
    const unsigned char* r = static_cast<const unsigned char*>(ref->GetBuffer());
    // The reference entry holds signature, offset and size in four bytes each. Its size is the
    // unpadded 13, unlike GetSize, which counts the padding.
    EXPECT_EQ(Get32(r + 8), 13U);

    // A curve read from file order: host order twice converts once, back gives the
    // file bytes.
    const unsigned char file[8] = {0, 0, 0, 2, 0x12, 0x34, 0xAB, 0xCD};
    // Eight bytes of curve data: a 32-bit count of 2 and the 16-bit codes 0x1234 and 0xABCD. The
    // two widths must be swapped separately, so the tag needs to know its layout to convert.
    KvICCCurveTag curve('kTRC');
    curve.SetData(file, 8, kBigEndian);
    unsigned long size = 0;
    const unsigned char* host = curve.GetData(size, KvGetEndian());
    EXPECT_EQ(KvICCGet32(host), 2U);
    // The data is in host order already, so this call must leave it alone. A second swap on a
    // little-endian machine would make the first code 0x3412.
    host = curve.GetData(size, KvGetEndian());
    EXPECT_EQ(KvICCGet16(host + 4), 0x1234);
    EXPECT_EQ(FileData(curve), Bytes(file, file + 8));

    KvSmartPtr<KvICCTag> copy(curve.Duplicate(), true);
    // FileData above left the curve in file order. This call puts it back in host order, so that
    // the next duplicate is taken from converted data.
    curve.GetData(size, KvGetEndian());
    curve.SetOffset(300);
    KvSmartPtr<KvICCTag> copy2(curve.Duplicate(), true);
    // A duplicate has to carry the byte order along with the bytes, or its next conversion would
    // go the wrong way. The offset is not carried over: it belongs to the original's place in a
    // file.
    EXPECT_EQ(copy2->GetDataOrder(), KvGetEndian());
    EXPECT_EQ(copy2->GetOffset(), 0UL);
    EXPECT_EQ(FileData(*copy2), Bytes(file, file + 8));

    // The exchanges themselves, over runs long enough for vector loops and their tails;
    // the bytes after the run stay.
    Bytes bytes(4 * 37 + 3);
    // Distinct values from 0 to 150 let a misplaced byte show up at its index.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    Bytes s16 = bytes, s32 = bytes;
    // The second argument counts units, not bytes: 75 units of two bytes cover 150 of the 151
    // bytes, and 37 units of four cover 148.
    KvICCSwap16(s16.data(), 75);
    KvICCSwap32(s32.data(), 37);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // i ^ 1 is the other byte of the pair: index 4 takes its value from 5, and 5 from 4.
        EXPECT_EQ(s16[i], i < 150 ? bytes[i ^ 1] : bytes[i]) << i;
        // The index is mirrored within its group of four: for i = 5 the group starts at 4, and 4 +
        // 3 - 1 gives 6.
        EXPECT_EQ(s32[i], i < 148 ? bytes[(i & ~size_t{3}) + 3 - (i & 3)] : bytes[i]) << i;
    }
}

TEST(KvICCTag, ReadElementOfTableSize)
{
    const unsigned char element[] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'H', 'i', 0};
    KvSmartPtr<KvBuffer> in(new KvBuffer(element, sizeof element), true);
    KvICCTag tag('zzzz', 'bina');
    // Read takes the element's length from the tag, not from the stream, so the size has to be set
    // first. A size of 8 covers just the type and the reserved field, and the three text bytes
    // that follow are left out.
    tag.SetTagSize(8);
    tag.Read(*in);
    // The type found in the element replaces the 'bina' given to the constructor.
    EXPECT_EQ(tag.GetType(), static_cast<unsigned long>('text'));
    EXPECT_TRUE(FileData(tag).empty());

    // An element that promises more than the stream holds.
    in->SetPosition(0, kKvSeekFromStart);
    // The stream holds 11 bytes, so a size of 400 must end in an error and not in a partly filled
    // tag.
    tag.SetTagSize(400);
    EXPECT_EQ(ErrorOf([&] { tag.Read(*in); }), 19UL);
}

TEST(KvICCTextTags, DescriptionLayout)
{
    KvICCDescriptionTag tag('desc');
    tag.SetText(KvString(""));
    EXPECT_EQ(tag.GetSize(), 92UL); // element 91 + 1 pad
    Bytes d = FileData(tag);
    // Indexes into the data start after the 8-byte type and reserved field. An empty text still
    // takes 4 + 1 bytes for ASCII, 4 + 4 for Unicode language and count, and 2 + 1 + 67 for the
    // ScriptCode part: 83.
    ASSERT_EQ(d.size(), 83U);
    EXPECT_EQ(Get32(&d[0]), 1U); // ASCII count
    EXPECT_EQ(Get32(&d[9]), 0U); // Unicode count
    EXPECT_EQ(d[15], 1);         // ScriptCode count

    tag.SetText(KvString("Abcd"));
    d = FileData(tag);
    ASSERT_EQ(d.size() + 8, 107U);
    EXPECT_EQ(Get32(&d[0]), 5U);
    // Six units: the byte order mark, four letters and the closing zero. The ASCII part takes 4 +
    // 5 bytes and the language code 4, which puts this count at 13.
    EXPECT_EQ(Get32(&d[13]), 6U);
    EXPECT_EQ(Get16(&d[17]), 0xFEFF);
    EXPECT_EQ(Get16(&d[19]), 'A');
    EXPECT_EQ(Get16(&d[27]), 0);
    EXPECT_EQ(d[31], 5); // ScriptCode count
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[32])), "Abcd");
    EXPECT_EQ(Str(tag.GetText()), "Abcd");

    const std::string seventy(70, 'x');
    tag.SetText(KvString(seventy.c_str()));
    d = FileData(tag);
    // The index of the ScriptCode count: the ASCII count and 71 characters with their zero, the
    // language code, the Unicode count, 72 units with mark and zero, and the two-byte script code,
    // 229 in all.
    const size_t sc = 4 + 71 + 4 + 4 + 2 * 72 + 2;
    EXPECT_EQ(d[sc], 67);
    // The field has a fixed 67 bytes, so a longer text is cut. It then fills the field to the last
    // byte and no closing zero remains, so a reader must go by the count.
    for (size_t i = 0; i < 67; ++i)
        ASSERT_EQ(d[sc + 1 + i], 'x') << i;

    // Outside Latin-1: the Unicode part keeps the character.
    tag.SetText(KvString("a\xE2\x82\xAC\xE2\x86\x92"));
    EXPECT_EQ(Str(tag.GetText()), "a\xE2\x82\xAC\xE2\x86\x92");
}

TEST(KvICCTextTags, DescriptionFromFileData)
{
    // ASCII count 3 without NUL, Unicode count 0.
    Bytes d = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
    // The 15 bytes end with the Unicode count. The 70 zeros are the ScriptCode part: two bytes of
    // code, one of count and the fixed field of 67.
    d.resize(d.size() + 70, 0);
    KvICCDescriptionTag tag('desc');
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    EXPECT_EQ(Str(tag.GetText()), "abc");

    const Bytes four = {0, 0, 0, 0};
    tag.SetData(four.data(), 4, kBigEndian);
    // SetData accepts the bytes as they are; the count is checked when the text is read. Four
    // bytes with a count of zero are refused.
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
    const Bytes five = {0, 0, 0, 1, 'x'};
    tag.SetData(five.data(), 5, kBigEndian);
    // A tag that stops right after its ASCII characters is still readable: neither the closing
    // zero nor the Unicode and ScriptCode parts are required.
    EXPECT_EQ(Str(tag.GetText()), "x");

    const Bytes shortData = {0, 0, 0, 40, 'a', 'b'};
    tag.SetData(shortData.data(), static_cast<unsigned long>(shortData.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
    // The writer asks for file order: a malformed tag read in host order fails there.
    EXPECT_EQ(ErrorOf([&] { Written(tag); }), 0UL); // already in file order
    // With a count this near 2^32, adding 16 in 32 bits would wrap to zero, so the check has to
    // hold without relying on such a sum.
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xF0, 'a', 'b'};
    tag.SetData(huge.data(), static_cast<unsigned long>(huge.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
}

TEST(KvICCTextTags, MLUCLayout)
{
    KvICCMLUCTag tag('desc');
    // Code 0 selects the default language and country, which the record shows as "enUS".
    tag.SetText(KvString("abc"), 0);
    Bytes d = FileData(tag);
    // Four bytes of record count, four of record size, one record of 12, then three letters and a
    // zero in two bytes each: 4 + 4 + 12 + 8.
    ASSERT_EQ(d.size(), 28U);
    EXPECT_EQ(Get32(&d[0]), 1U);
    EXPECT_EQ(Get32(&d[4]), 12U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[8]), 4), "enUS");
    EXPECT_EQ(Get32(&d[12]), 8U);
    // Offsets inside the tag count from the start of the element, so 28 means index 20 in the
    // data, where the text begins.
    EXPECT_EQ(Get32(&d[16]), 28U);
    EXPECT_EQ(Get16(&d[20]), 'a');
    EXPECT_EQ(Get16(&d[26]), 0);
    EXPECT_EQ(tag.GetSize(), 36UL);
    EXPECT_EQ(Str(tag.GetText()), "abc");

    tag.SetText(KvString("x"), 'deDE');
    d = FileData(tag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[8]), 4), "deDE");

    // Two records: the first one's text.
    Bytes two = {0, 0,  0,   2,   0,   0,   0, 12, 'e', 'n', 'U', 'S', 0, 0,  0, 2,   0, 0,
                 0, 40, 'd', 'e', 'D', 'E', 0, 0,  0,   2,   0,   0,   0, 42, 0, 'A', 0, 'B'};
    // The record offsets 40 and 42 are data indexes 32 and 34. Neither string has a closing zero,
    // so the length of 2 alone must keep 'B' out of the first text.
    tag.SetData(two.data(), static_cast<unsigned long>(two.size()), kBigEndian);
    EXPECT_EQ(Str(tag.GetText()), "A");

    // The bytes of a record are present, but the count says zero, so there is no text to return.
    Bytes none = {0, 0, 0, 0, 0, 0, 0, 12, 'e', 'n', 'U', 'S', 0, 0, 0, 2, 0, 0, 0, 28};
    tag.SetData(none.data(), static_cast<unsigned long>(none.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
    // The offset is at the end of the data and the length of 200 reaches far past it.
    Bytes outside = {0, 0, 0, 1, 0, 0, 0, 12, 'e', 'n', 'U', 'S', 0, 0, 0, 200, 0, 0, 0, 28};
    tag.SetData(outside.data(), static_cast<unsigned long>(outside.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
    Bytes manyRecords = {0x10, 0, 0, 0, 0, 0, 0, 12, 'e', 'n', 'U', 'S', 0, 0, 0, 0, 0, 0, 0, 28};
    // 0x10000000 records of 12 bytes would need 3 GiB. The first record's empty text at the end of
    // the data is no problem in itself, so the record count is what has to be caught.
    tag.SetData(manyRecords.data(), static_cast<unsigned long>(manyRecords.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetText(); }), 31UL);
}

// Characters above U+FFFF were written as one unit holding their low 16 bits (U+1F600 as
// the private-use U+F600), and the 7-bit fields held Mac Roman or UTF-8 bytes (é as 0x8E
// in the description's ASCII part, as C3 A9 in a version 2 copyright). Now: surrogate
// pairs, counted as two units; '?' for every character outside ASCII in the ASCII fields;
// the ScriptCode part keeps Mac Roman and private text tags keep their bytes.
TEST(KvICCTextTags, SurrogatePairsAndSevenBitFields)
{
    const KvString text("x\xF0\x9F\x98\x80\xC3\xA9"); // x, U+1F600, é
    KvICCDescriptionTag desc('desc');
    desc.SetText(text);
    Bytes d = FileData(desc);
    EXPECT_EQ(Get32(&d[0]), 4U); // "x??" and its zero
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[4])), "x??");
    EXPECT_EQ(Get32(&d[12]), 6U); // FEFF x D83D DE00 E9 0
    const unsigned short units[] = {0xFEFF, 'x', 0xD83D, 0xDE00, 0xE9, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Get16(&d[16 + 2 * i]), units[i]) << i;
    EXPECT_EQ(d[30], 4); // ScriptCode count: x, one byte for the emoji, é, zero
    EXPECT_EQ(d[31], 'x');
    EXPECT_EQ(d[33], 0x8E); // é in Mac Roman
    EXPECT_EQ(Str(desc.GetText()), Str(text));

    KvICCMLUCTag mluc('desc');
    mluc.SetText(text, 0);
    d = FileData(mluc);
    EXPECT_EQ(Get32(&d[12]), 10U); // five units in bytes
    // The loop starts at 1 because this tag stores no byte order mark: units[1], the 'x', is at
    // index 20.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(Get16(&d[20 + 2 * (i - 1)]), units[i]) << i;
    EXPECT_EQ(Str(mluc.GetText()), Str(text));

    // The copyright's 'text' is 7-bit; a private text tag keeps its UTF-8.
    KvICCTextTag cprt('cprt'), own('Info');
    cprt.SetText(KvString("\xC2\xA9 Orvik \xE2\x82\xAC"));
    // One question mark replaces a whole character, not each of its bytes: the two-byte and the
    // three-byte sequence both shrink to one.
    EXPECT_EQ(Str(cprt.GetText()), "? Orvik ?");
    own.SetText(text);
    EXPECT_EQ(Str(own.GetText()), Str(text));

    const struct
    {
        const char* text;
        // The expected code comes from the first four characters, not bytes. Shorter texts are
        // filled with spaces, while an empty text gives 0 and not four spaces. The escapes in
        // '\?\?\?\?' keep the end of the literal from forming a trigraph.
        unsigned long sig;
    } sigs[] = {
        {"Orvik Software", 'Orvi'},
        {"abc\xC3\xA9", 'abc?'},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", '??? '},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96", '\?\?\?\?'},
        {"ab", 'ab  '},
        {"", 0},
    };
    for (const auto& c : sigs)
        EXPECT_EQ(KvICCSignatureOfText(KvString(c.text)), c.sig) << c.text;
}

TEST(KvICCTextTags, TextAndCsedSummaries)
{
    KvICCTextTag text('targ');
    const std::string long300(300, 'q');
    text.Parse(KvString(long300.c_str()));
    EXPECT_EQ(FileData(text).size(), 301U);
    EXPECT_EQ(Str(text.GetText()), long300);
    // The summary is limited to 255 characters before the " ..." mark; a line break, as in the
    // next case, cuts it earlier.
    EXPECT_EQ(Str(text.GetInfo()), std::string(255, 'q') + " ...");
    text.Parse(KvString("one\r\ntwo"));
    EXPECT_EQ(Str(text.GetInfo()), "one ...");
    text.Parse(KvString("short"));
    EXPECT_EQ(Str(text.GetInfo()), "short");

    KvCSEDTag csed('desc');
    // The count of 9 is larger than the six bytes after it, yet the text is read: it ends at the
    // first zero, so the 'x' is left out.
    const unsigned char data[] = {0, 0, 0, 9, 'N', 'a', 'm', 'e', 0, 'x'};
    csed.SetData(data, sizeof data, kBigEndian);
    EXPECT_EQ(Str(csed.GetText()), "Name");
    // This tag can be read but not changed, and both ways of setting a text report error 1.
    EXPECT_EQ(ErrorOf([&] { csed.SetText(KvString("a")); }), 1UL);
    EXPECT_EQ(ErrorOf([&] { csed.Parse(KvString("a")); }), 1UL);
}

TEST(KvICCColorTags, CurveCodes)
{
    KvICCCurveTag tag('kTRC');
    KvVector curve;
    tag.SetCurve(KvVector(1, 0, 2.2), 0, 1);
    Bytes d = FileData(tag);
    ASSERT_EQ(d.size(), 6U);
    EXPECT_EQ(Get32(&d[0]), 1U);
    // A curve with one entry is a gamma in steps of 1/256: 2.2 * 256 is 563.2, stored as 563 and
    // read back as 563 / 256 = 2.19921875.
    EXPECT_EQ(Get16(&d[4]), 563);
    tag.GetCurve(curve, 0, 1);
    ASSERT_EQ(curve.GetDim(), 1);
    EXPECT_DOUBLE_EQ(curve[0], 2.19921875);

    struct Gamma
    {
        double gamma;
        unsigned code;
    } gammas[] = {{200.0, 0xC800}, {-1.0, 0}, {1000.0, 65535}, {1.0, 256}};
    // Codes are limited to 16 bits and must not wrap: 1000 * 256 is 256000 and becomes 65535, and
    // a negative gamma becomes 0.
    for (const Gamma& g : gammas)
    {
        tag.SetCurve(KvVector(1, 0, g.gamma), 0, 1);
        EXPECT_EQ(Get16(&FileData(tag)[4]), g.code) << g.gamma;
    }
    // The loop left gamma 1.0 in the tag, so 200 is set again. Its code 0xC800 has the top bit set
    // and has to be read as unsigned; a signed read would give -56.
    tag.SetCurve(KvVector(1, 0, 200.0), 0, 1);
    tag.GetCurve(curve, 0, 1);
    EXPECT_DOUBLE_EQ(curve[0], 200.0);

    // With more than one entry the scale changes from 256 to 65535: 0.5 becomes 32767.5 and is
    // rounded up to 32768.
    tag.SetCurve(KvVector(3, 0, 0.0, 0.5, 1.0), 0, 1);
    d = FileData(tag);
    EXPECT_EQ(Get16(&d[4]), 0);
    EXPECT_EQ(Get16(&d[6]), 32768);
    EXPECT_EQ(Get16(&d[8]), 65535);

    tag.SetCurve(KvVector(), 0, 1);
    // A count of zero is a valid curve and reads back as an empty vector. That differs from a tag
    // with no data, which gives error 33 at the end of this test.
    EXPECT_EQ(Get32(&FileData(tag)[0]), 0U);
    tag.GetCurve(curve, 0, 1);
    EXPECT_EQ(curve.GetDim(), 0);

    const unsigned char promise[] = {0, 0, 0, 3, 0, 1, 0, 2};
    tag.SetData(promise, sizeof promise, kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetCurve(curve, 0, 1); }), 31UL);
    // In 32 bits, 4 + 2 * 0xFFFFFFFF wraps to 2, which would seem to fit in these six bytes. The
    // check must not be misled by that.
    const unsigned char huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 1};
    tag.SetData(huge, sizeof huge, kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetCurve(curve, 0, 1); }), 31UL);
    KvICCCurveTag empty('kTRC');
    EXPECT_EQ(ErrorOf([&] { empty.GetCurve(curve, 0, 1); }), 33UL);
}

TEST(KvICCColorTags, ParametricCurveParams)
{
    KvICCParametricCurveTag tag('rTRC');
    Bytes d = {0, 3, 0, 0};
    for (int i = 0; i < 5; ++i)
    {
        // Multiplying before dividing keeps the halves: the five values are 0x8000, 0x10000 and so
        // on to 0x28000, which read as 0.5 to 2.5 in 16.16 fixed point.
        const uint32_t v = 0x00010000u * static_cast<uint32_t>(i + 1) / 2;
        Put32(d, d.size(), v);
    }
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    int type = -1;
    KvVector params;
    tag.GetParams(type, params);
    EXPECT_EQ(type, 3);
    ASSERT_EQ(params.GetDim(), 5);
    EXPECT_DOUBLE_EQ(params[0], 0.5);
    EXPECT_DOUBLE_EQ(params[4], 2.5);

    Bytes five = d;
    // Types run from 0 to 4. Five is refused as an argument error, 3, before the amount of data
    // matters.
    five[1] = 5;
    tag.SetData(five.data(), static_cast<unsigned long>(five.size()), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetParams(type, params); }), 3UL);
    // Type 4 needs seven parameters, 4 + 7 * 4 = 32 bytes, and these 20 hold four. That is
    // malformed data, so the code is 31.
    Bytes four(d.begin(), d.begin() + 20);
    four[1] = 4;
    tag.SetData(four.data(), 20, kBigEndian);
    EXPECT_EQ(ErrorOf([&] { tag.GetParams(type, params); }), 31UL);
    KvICCParametricCurveTag empty('rTRC');
    EXPECT_EQ(ErrorOf([&] { empty.GetParams(type, params); }), 33UL);
    const int counts[] = {1, 3, 4, 5, 7};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(KvICCParametricCurveTag::CalcParamCount(t), counts[t]);
}

TEST(KvICCColorTags, XYZMatrixAndData)
{
    KvICCXYZTag empty('wtpt');
    // Without data the colour is zero and the adaptation matrix below is the unit matrix; the
    // curve tags report error 33 in the same state.
    KvVector zero = empty.GetColor();
    EXPECT_EQ(zero.GetType(), static_cast<unsigned long>('XYZ '));
    EXPECT_EQ(zero[0] + zero[1] + zero[2], 0.0);
    KvChromaticAdaptationTag chad('chad');
    EXPECT_TRUE(chad.GetMatrix().IsUnit());

    KvICCXYZTag r('rXYZ');
    r.SetColor(KvVector(3, 'XYZ ', 0.4124, 0.2126, 0.0193));
    Bytes d = FileData(r);
    EXPECT_EQ(Get32(&d[0]), uint32_t(0.4124 * 65536 + 0.5));
    EXPECT_EQ(Str(r.GetInfo()).find("41.24") != std::string::npos, true) << Str(r.GetInfo());
    KvICCXYZTag lumi('lumi');
    lumi.SetColor(KvVector(3, 'XYZ ', 160.0, 160.0, 160.0));
    EXPECT_NE(Str(lumi.GetInfo()).find("160"), std::string::npos) << Str(lumi.GetInfo());
    // The D50 white as a file holds it; Parse reads three numbers.
    const unsigned char d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    KvICCXYZTag w('wtpt');
    w.SetData(d50, 12, kBigEndian);
    KvVector white = w.GetColor();
    ASSERT_EQ(white.GetDim(), 3);
    EXPECT_DOUBLE_EQ(white[0], 0xF6D6 / 65536.0);
    EXPECT_DOUBLE_EQ(white[1], 1.0);
    EXPECT_DOUBLE_EQ(white[2], 0xD32D / 65536.0);
    w.Parse(KvString("0.5 0.25 0.125"));
    EXPECT_EQ(FileData(w), Bytes({0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0, 0x20, 0}));
    // Eight bytes hold two of the three values, so GetColor has to refuse them and not read past
    // the end.
    const unsigned char shortXYZ[8] = {};
    r.SetData(shortXYZ, 8, kBigEndian);
    EXPECT_EQ(ErrorOf([&] { r.GetColor(); }), 31UL);

    KvMatrix m(3, 3, 0);
    // The values rise from -1.0 to 1.0 in steps of 0.25, row by row, so both signs are covered and
    // swapped rows and columns would show: element 5 is m(1, 2) = 0.25.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = 0.25 * (3 * i + j) - 1.0;
    chad.SetMatrix(m);
    d = FileData(chad);
    ASSERT_EQ(d.size(), 36U);
    // -1.0: x * 65536 + 0.5 truncated toward zero is -65535.
    EXPECT_EQ(Get32(&d[0]), 0xFFFF0001u);
    EXPECT_EQ(Get32(&d[4 * 5]), 0x00004000u); // 0.25
    KvMatrix back = chad.GetMatrix();
    EXPECT_DOUBLE_EQ(back(2, 2), 1.0);
    // -0.75 * 65536 + 0.5 is -49151.5, truncated toward zero to -49151. Negative values therefore
    // do not come back exactly, while the 1.0 above does.
    EXPECT_DOUBLE_EQ(back(0, 1), -49151.0 / 65536.0);

    KvDataTag data('ps2i');
    KvSmartPtr<KvBuffer> in(new KvBuffer(), true);
    std::vector<char> payload(1000);
    // Seven is odd, so the products modulo 256 run through all byte values, zeros included. A
    // payload treated as text would be cut short.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7);
    in->Write(payload.data(), 1000);
    data.SetDataBuffer(in.Get());
    // The tag puts a four-byte flag before the payload, 1 here, and GetDataBuffer takes it off
    // again. With the 8-byte element header that makes 1012, which needs no padding.
    EXPECT_EQ(FileData(data).size(), 1004U);
    EXPECT_EQ(Get32(&FileData(data)[0]), 1U);
    EXPECT_EQ(Written(data).size(), 1012U);
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    data.GetDataBuffer(out.Get());
    unsigned long n = 0;
    const char* got = static_cast<const char*>(out->GetBuffer(&n));
    ASSERT_EQ(n, 1000UL);
    EXPECT_EQ(std::memcmp(got, payload.data(), 1000), 0);
}

TEST(KvICCSequenceTags, SequenceIdentifierLayout)
{
    KvICCSequenceIdentifierTag tag('psid');
    EXPECT_EQ(Written(tag).size(), 12U);
    tag.AddProfileByDescription(KvString("a"));
    tag.AddProfileByDescription(KvString("ab"));
    Bytes d = FileData(tag);
    // Data starts with the count and two table entries, so the first record is at 8 + 4 + 16 = 28.
    // A record is a 16-byte ID and an 'mluc' element: 16 + 32 = 48 for "a", 16 + 34 = 50 for "ab".
    // The end, 76 + 50 - 8 = 118, is padded to 120, but the table keeps the unpadded 50.
    ASSERT_EQ(d.size(), 120U);
    EXPECT_EQ(Get32(&d[0]), 2U);
    EXPECT_EQ(Get32(&d[4]), 28U);
    EXPECT_EQ(Get32(&d[8]), 48U);
    EXPECT_EQ(Get32(&d[12]), 76U);
    EXPECT_EQ(Get32(&d[16]), 50U);
    EXPECT_EQ(Get32(&d[28 - 8 + 16]), static_cast<uint32_t>('mluc'));
    EXPECT_EQ(d[118], 0);
    EXPECT_EQ(d[119], 0);

    KvICCSequenceIdentifierTag copy('psid');
    copy.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    ASSERT_EQ(copy.GetProfileCount(), 2);
    EXPECT_EQ(Str(copy.GetProfileDesc(0)->GetText()), "a");
    EXPECT_EQ(Str(copy.GetProfileDesc(1)->GetText()), "ab");
    unsigned char id[16];
    copy.GetProfileID(1, id);
    // A profile added by its description alone has no ID, and the field is all zeros.
    for (unsigned char b : id)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(FileData(copy), d);

    // More records than a fixed table would hold.
    for (int i = 0; i < 12; ++i)
        copy.AddProfileByDescription(KvString::printf("p%d", i));
    EXPECT_EQ(copy.GetProfileCount(), 14);
    KvICCSequenceIdentifierTag again('psid');
    Bytes big = FileData(copy);
    again.SetData(big.data(), static_cast<unsigned long>(big.size()), kBigEndian);
    // The two profiles read from data come first, so index 13 is the twelfth one added in the
    // loop, "p11".
    EXPECT_EQ(Str(again.GetProfileDesc(13)->GetText()), "p11");
    EXPECT_EQ(ErrorOf([&] { again.GetProfileDesc(14); }), 7UL);
}

TEST(KvICCSequenceTags, SequenceIdentifierFromProfiles)
{
    KvSmartPtr<KvICCProfile> v2(new KvICCProfile(), true);
    KvSmartPtr<KvICCDescriptionTag> desc(new KvICCDescriptionTag('desc'), true);
    desc->SetText(KvString("Old"));
    v2->AddTag(desc.Get(), false);
    KvSmartPtr<KvICCProfile> v4(new KvICCProfile(), true);
    v4->AddDescriptionTag(KvString("New"), 'deDE');
    unsigned char id[16];
    for (int i = 0; i < 16; ++i)
        id[i] = static_cast<unsigned char>(i + 1);
    v4->SetProfileID(id);

    KvICCSequenceIdentifierTag tag('psid');
    tag.AddProfile(v2.Get());
    tag.AddProfile(v4.Get());
    // A null profile is skipped without an error and without an empty record, so the count stays
    // 2.
    tag.AddProfile(nullptr);
    ASSERT_EQ(tag.GetProfileCount(), 2);
    EXPECT_EQ(Str(tag.GetProfileDesc(0)->GetText()), "Old");
    // The second profile's description is already in 'mluc' form and is taken over byte for byte,
    // which keeps its language 'deDE'. The first one is an older 'desc' and has to be converted.
    EXPECT_EQ(FileData(*tag.GetProfileDesc(1)), FileData(*v4->GetTag('desc', true)));
    unsigned char got[16];
    tag.GetProfileID(1, got);
    EXPECT_EQ(std::memcmp(got, id, 16), 0);
}

// This tag unpacks its records in SetData, so malformed data fails there and not at a later read.
// An offset of 4 would lie in the element header, and a length of 4 cannot hold the 16-byte ID.
TEST(KvICCSequenceTags, MalformedSequenceIdentifierIsInvalidTag)
{
    struct Case
    {
        const char* what;
        Bytes data;
    } cases[] = {
        {"count beyond data", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 28, 0, 0, 0, 24}},
        {"record outside", {0, 0, 0, 1, 0, 0, 0, 28, 0, 0, 0x10, 0}},
        {"record before table", {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 24}},
        {"record too small", {0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 4}},
        {"no count", {0, 0}},
    };
    for (const Case& c : cases)
    {
        KvICCSequenceIdentifierTag tag('psid');
        EXPECT_EQ(ErrorOf(
                      [&] {
                          tag.SetData(c.data.data(), static_cast<unsigned long>(c.data.size()),
                                      kBigEndian);
                      }),
                  31UL)
            << c.what;
    }
}

// Records may share bytes, but not copy more than a few times the tag's data: 100 records
// of one 1000-byte description would copy 100 KB from a 1.8 KB tag.
TEST(KvICCSequenceTags, OverlappingRecordsCopyAtMostAFewTimesTheData)
{
    const auto shared = [](uint32_t records)
    {
        // The table takes four bytes for the count and eight for each record's offset and length.
        const uint32_t table = 4 + 8 * records, described = 1000;
        Bytes data(table + 24 + described, 0);
        Put32(data, 0, records);
        for (uint32_t i = 0; i < records; ++i)
        {
            // All entries point to the same bytes. The added 8 is the element header, since
            // offsets do not count from the start of the data.
            Put32(data, 4 + 8 * i, table + 8);
            Put32(data, 8 + 8 * i, 24 + described);
        }
        // The description follows the 16-byte ID. Its record count, at table + 24, stays zero from
        // the initial fill.
        Put32(data, table + 16, 'mluc');
        Put32(data, table + 28, 12); // an empty description: no records of 12 bytes
        return data;
    };
    KvICCSequenceIdentifierTag tag('psid');
    const Bytes many = shared(100);
    EXPECT_EQ(ErrorOf([&] { tag.SetData(many.data(), static_cast<unsigned long>(many.size()), kBigEndian); }),
              31UL);
    // Three records of one description copy less than four times the data.
    const Bytes few = shared(3);
    // The data is 28 + 24 + 1000 = 1052 bytes and the three copies take 3 * 1024 = 3072, under
    // four times that. The test only rules out the invalid-tag error; it does not ask for success.
    const unsigned long long err =
        ErrorOf([&] { tag.SetData(few.data(), static_cast<unsigned long>(few.size()), kBigEndian); });
    EXPECT_NE(err, 31UL);
}

TEST(KvICCSequenceTags, ColorantTable)
{
    KvColorantTableTag tag('clrt');
    EXPECT_EQ(tag.GetColorantCount(), 0);
    tag.SetColorantCount(4);
    // A colorant takes 38 bytes, a 32-byte name and three 16-bit values: 4 + 4 * 38 = 156.
    EXPECT_EQ(FileData(tag).size(), 156U);
    // A name fills at most 31 bytes of the 32: the field ends with its zero.
    tag.SetColorantName(0, KvString(std::string(40, 'C').c_str()));
    EXPECT_EQ(Str(tag.GetColorantName(0)), std::string(31, 'C'));
    EXPECT_EQ(FileData(tag)[4 + 31], 0);
    tag.SetColorantName(1, KvString("Magenta"));
    EXPECT_EQ(ErrorOf([&] { tag.GetColorantName(4); }), 7UL);
    EXPECT_EQ(ErrorOf([&] { tag.GetColorantName(-1); }), 7UL);

    const KvVector lab(3, 'Lab ', 48.0, 74.0, -3.0);
    tag.SetColorantValue(1, lab);
    KvVector back = tag.GetColorantValue(1, 'Lab ');
    // The tolerance leaves room for rounding: a step is 100 / 65280, about 0.0015, in L* and 1 /
    // 256, about 0.004, in a* and b*.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], lab[i], 0.01) << i;
    // Lab in the legacy 16-bit encoding, L* 100 at 0xFF00, a* and b* in steps of 1/256,
    // as other readers read the table (L* 60.51 was 0x9AE7, read as 60.75 there).
    tag.SetColorantValue(2, KvVector(3, 'Lab ', 60.51, 74.0, -3.0));
    Bytes d = FileData(tag);
    // 60.51 * 65280 / 100 is about 39500.9, rounded to 39501 = 0x9A4D. For a* and b* 128 is added
    // first: 202 * 256 = 0xCA00 and 125 * 256 = 0x7D00.
    EXPECT_EQ(Bytes(d.begin() + 4 + 2 * 38 + 32, d.begin() + 4 + 3 * 38),
              Bytes({0x9A, 0x4D, 0xCA, 0x00, 0x7D, 0x00}));
    d[4 + 2 * 38 + 32] = 0xFF;
    d[4 + 2 * 38 + 33] = 0x00;
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    EXPECT_DOUBLE_EQ(tag.GetColorantValue(2, 'Lab ')[0], 100.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[4 + 38])), "Magenta");
    EXPECT_EQ(Str(tag.GetInfo()), std::string(31, 'C') + ", Magenta, , ");

    // A count the data cannot hold.
    Bytes lying = {0, 0, 0, 50, 'X', 0};
    // The size leaves room for one colorant while the count claims 50.
    lying.resize(4 + 38, 0);
    tag.SetData(lying.data(), static_cast<unsigned long>(lying.size()), kBigEndian);
    EXPECT_EQ(Str(tag.GetColorantName(0)), "X");
    // Index 1 is within the claimed count, so this is malformed data, 31, and not the index error
    // 7.
    EXPECT_EQ(ErrorOf([&] { tag.GetColorantName(1); }), 31UL);
}

TEST(KvICCSequenceTags, NamedColorCountsFromTheData)
{
    // n and m are the counts the header claims, colours the number of entries present, so a test
    // can make them disagree. An entry has a 32-byte name, three 16-bit PCS codes and m device
    // codes after a 76-byte header.
    auto image = [](uint32_t n, uint32_t m, size_t colours)
    {
        Bytes d(76 + colours * (38 + 2 * size_t(m)), 0);
        Put32(d, 4, n);
        Put32(d, 8, m);
        for (size_t i = 0; i < colours; ++i)
            d[76 + i * (38 + 2 * m) + 32 + 1] = static_cast<unsigned char>(i + 1); // L code
        return d;
    };
    KvNamedColor2TypeTag tag('ncl2');
    Bytes d = image(5, 3, 3);
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    // The header says five, but the data ends after three entries, and the smaller number is the
    // one to use.
    EXPECT_EQ(tag.GetColorCount(), 3UL);
    EXPECT_EQ(FileData(tag), d);

    // 20 device coordinates: every code of every colour is converted.
    d = image(2, 20, 2);
    Put32(d, 76 + 38 + 2 * 20 + 32 + 6 + 2 * 19, 0); // placeholder, keeps size
    d.resize(76 + 2 * (38 + 40));
    // The offset passes the name, three PCS codes and 19 device codes. The value goes in the low
    // byte, so a code left unswapped on a little-endian machine would read 0x4200.
    d[76 + 32 + 6 + 2 * 19 + 1] = 0x42; // last device code of colour 0
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    unsigned long size = 0;
    const unsigned char* host = tag.GetData(size, KvGetEndian());
    EXPECT_EQ(KvICCGet16(host + 76 + 32 + 6 + 2 * 19), 0x42);
    EXPECT_EQ(FileData(tag), d);

    // Counts far beyond the data: nothing is touched outside it.
    d = image(0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    // The 124 bytes after the header are filled with a nonzero pattern, so a stray swap that mixed
    // them with other bytes would show in the comparison below.
    d.resize(200, 0x11);
    tag.SetData(d.data(), static_cast<unsigned long>(d.size()), kBigEndian);
    // In 32 bits the entry size 38 + 2 * 0xFFFFFFFF would wrap to 36, and three entries would seem
    // to fit in the 124 bytes. The true size fits none.
    EXPECT_EQ(tag.GetColorCount(), 0UL);
    EXPECT_EQ(FileData(tag), d);

    EXPECT_EQ(tag.GetPCSType(), static_cast<unsigned long>('Lab '));
    tag.SetTypes('CMYK', 'XYZ ');
    EXPECT_EQ(tag.GetDeviceType(), static_cast<unsigned long>('CMYK'));
    tag.SetTypes('CMYK', 'GRAY');
    EXPECT_EQ(ErrorOf([&] { tag.SetTypes('CMYK', 'Lab '); }), 3UL);
}

} // namespace file_KvICCTagTest
