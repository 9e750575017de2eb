/*
 * Exercises the PDF reader from the bottom up: error texts and the filter module check, name
 * interning, single tokens, stream positions, nested values, then value accessors and the object
 * table. Literal text goes through Bytes into a memory stream; Token takes one token from it,
 * Parse a complete value, and Text and NameText turn the result back into a string to compare.
 * Failures are compared as codes and messages taken by ErrorOf; an error from ThrowPDF arrives as
 * 62, so the message tells such errors apart. The predefined names and the module registry are
 * shared by all documents, so a test that changes the registry has to restore it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvTools/KvModuleMgr.h"
#include "PDFTestSupport.h"

namespace file_PDFSyntaxTest
{

using namespace pdftest;

namespace
{

// Hands back both halves of one error: the message is the result and the code goes through the
// pointer, which must not be null. The code may be read only in a later statement, as the
// expectations below do.
std::string PDFMessage(unsigned long* code, auto&& call)
{
    std::string message;
    *code = ErrorOf(call, &message);
    return message;
}

} // namespace

TEST(PDFErrors, MessagesAndModuleCheck)
{
    unsigned long code = 0;
    // An empty text lets the number choose the message: 22 has a sentence of its own, 13 falls
    // back to "PDF error" and the number. A text that is not empty is used unchanged.
    EXPECT_EQ(PDFMessage(&code, [] { ThrowPDF(22, ""); }), "A password is required for this PDF file.");
    EXPECT_EQ(code, 62u);
    EXPECT_EQ(PDFMessage(&code, [] { ThrowPDF(22, "x"); }), "x");
    EXPECT_EQ(PDFMessage(&code, [] { ThrowPDF(13, ""); }), "PDF error 13");

    EXPECT_TRUE(PDFCheckModules());
    // With "FlateEncode" missing the check stops there: the later names are not asked.
    static int dctAsked = 0;
    KvModuleMgr* registry = KvModuleMgr::Instance();
    registry->UnregisterObj("FlateEncode");
    // The factory only counts its calls, so a count still at 0 after the check shows that nobody
    // tried to create a DCTDecode object.
    registry->Register([](long) -> void* { ++dctAsked; return nullptr; }, nullptr, "DCTDecode", "");
    EXPECT_FALSE(PDFCheckModules());
    EXPECT_EQ(dctAsked, 0);
    // Constructing a document depends on the same modules: it raises 55 while one is missing and
    // succeeds again once they are back.
    EXPECT_EQ(ErrorOf([] { PDFDoc doc; }), 55u);
    // A factory whose object does not cast to the name counts as missing.
    registry->Register([](long) -> void* { return static_cast<KvObject*>(new PDFImageCodecFilter("Other")); },
                       [](void* o) { static_cast<KvObject*>(o)->Delete(); }, "FlateEncode", "");
    EXPECT_FALSE(CheckModule("FlateEncode"));
    // Puts the real factories back over the two registered above. The registry outlives this test,
    // and the other tests could not construct a document without them.
    PDFRegisterFilterModules();
    EXPECT_TRUE(PDFCheckModules());
    EXPECT_EQ(ErrorOf([] { PDFDoc doc; }), 0u);
}

TEST(PDFNames, InterningAndPredefinedSlots)
{
    PDFDoc a;
    PDFDoc b;
    char* type = a.String2Name("Type");
    EXPECT_EQ(type, gNames[kPDFName_Type]);
    // A predefined name is one pointer for every document and for the call without a document,
    // which is what allows names to be compared by address with gNames.
    EXPECT_EQ(b.String2Name("Type"), type);
    EXPECT_EQ(PDFString2Name("Type", nullptr), type);
    EXPECT_EQ(a.String2Name("MyOwnKey"), a.String2Name("MyOwnKey"));
    // Any other name belongs to the document that interned it. The same text gives two pointers in
    // a and b, so such a pointer must not be compared with one from another document.
    EXPECT_NE(a.String2Name("MyOwnKey"), b.String2Name("MyOwnKey"));
    // Case matters: "F" and "f" are different names.
    EXPECT_NE(a.String2Name("F"), a.String2Name("f"));
    EXPECT_STREQ(gNames[kPDFName_DoubleQuote], "\"");
    EXPECT_STREQ(gNames[kPDFName_Process], "Process");
    // Slot number and predefined text have to stay in step, and no two slots may share a pointer;
    // otherwise a comparison by address would take one name for another.
    for (int i = 0; i < kPDFNameCount; ++i)
    {
        ASSERT_NE(gNames[i], nullptr) << i;
        EXPECT_STREQ(gNames[i], PDFPredefinedText(i)) << i;
        for (int j = 0; j < i; ++j)
            ASSERT_NE(gNames[i], gNames[j]) << i << " " << j;
    }
    // A text first interned without a context is found by every context.
    char* global = PDFString2Name("GlobalFirst", nullptr);
    EXPECT_EQ(a.String2Name("GlobalFirst"), global);

    char dst[8] = "xxxxxxx";
    // The size counts the terminator: 4 leaves room for three letters of "Length".
    EXPECT_STREQ(PDFName2String(gNames[kPDFName_Length], dst, 4), "Len");
    std::strcpy(dst, "keep");
    // With size 0 there is no room even for the terminator, so the buffer is left untouched.
    PDFName2String(gNames[kPDFName_Length], dst, 0);
    EXPECT_STREQ(dst, "keep");
    EXPECT_STREQ(PDFName2String(nullptr).c_str(), "");
}

TEST(PDFSyntax, Tokens)
{
    PDFDoc doc;
    struct Case
    {
        const char* text;
        int kind;
        const char* bytes; // name text or string bytes, null when not compared
    };
    // An octal escape takes at most three digits: \053 is 43, a plus sign, and the 8 after it is
    // an ordinary character. \777 is 511 and keeps its low byte, 255. A bare line end inside a
    // string becomes one line feed, while a backslash before it removes it. A string still open at
    // the end of the data is accepted as it stands. Text that is no number by these rules, such as
    // +5 or 1e5, becomes a name.
    const Case cases[] = {
        {"/A#20B", PDFObj::kName, "A B"},     {"A#20B", PDFObj::kName, "A#20B"},
        {"(a(b)c)", PDFObj::kString, "a(b)c"}, {"(a\\053)", PDFObj::kString, "a+"},
        {"(a\\0538)", PDFObj::kString, "a+8"}, {"(x\\\ny)", PDFObj::kString, "xy"},
        {"(1\r\n2)", PDFObj::kString, "1\n2"}, {"(1\r2)", PDFObj::kString, "1\n2"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", PDFObj::kString, "\n\r\t\b\f()\\q"},
        {"(\\7)", PDFObj::kString, "\a"},      {"(\\101\\60)", PDFObj::kString, "A0"},
        {"(\\777)", PDFObj::kString, "\xff"},  {"(x\\\r\ny)", PDFObj::kString, "xy"},
        {"(open", PDFObj::kString, "open"},     {"+5", PDFObj::kName, "+5"},
        {"Null", PDFObj::kName, "Null"},       {"1e5", PDFObj::kName, "1e5"},
        {">>", PDFObj::kName, ">>"},           {"<<", PDFObj::kName, "<<"},
        {"null", PDFObj::kNull, nullptr},      {"TRUE", PDFObj::kBool, nullptr},
        {"-", PDFObj::kInt, nullptr},          {"/", PDFObj::kName, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Token is needed here and not Parse, which would take << and >> as the brackets of a
        // dictionary.
        PDFObj v = Token(doc, c.text);
        // The kind has to be right before the text is fetched, so a mismatch ends the test here.
        ASSERT_EQ(v.GetRawType(), c.kind);
        if (c.bytes != nullptr && c.kind == PDFObj::kString)
        {
            EXPECT_EQ(Text(v), c.bytes);
        }
        if (c.bytes != nullptr && c.kind == PDFObj::kName)
        {
            EXPECT_EQ(NameText(v), c.bytes);
        }
    }
    // A name with a slash and a bare keyword are both kName; only this flag separates them. The
    // parser depends on it to tell the name /R from the R of a reference.
    EXPECT_TRUE(Parse(doc, "/A#20B").IsSlashName());
    EXPECT_FALSE(Parse(doc, "A").IsSlashName());
    // The two booleans are recognised in any mix of case, unlike null: "Null" in the table above
    // came out as a name.
    EXPECT_TRUE(Parse(doc, "TRUE").GetBool());
    EXPECT_FALSE(Parse(doc, "fAlSe").GetBool());
    EXPECT_EQ(Parse(doc, "-").GetInt(), 0);
    EXPECT_EQ(Parse(doc, "-2147483647").GetInt(), -2147483647);
    // The smallest integer is one: a calculator program rolls by it exactly.
    EXPECT_EQ(Parse(doc, "-2147483648").GetRawType(), PDFObj::kInt);
    EXPECT_EQ(Parse(doc, "-2147483648").GetInt(), INT32_MIN);

    // Hex digits of either case, in strings and in name escapes.
    EXPECT_EQ(Text(Parse(doc, "<4a4B6f7F>")), "JKo\x7f");
    // The g is skipped and not read as a digit, so 0 and 9 pair up to the single byte 9.
    EXPECT_EQ(Text(Parse(doc, "<0g9>")), std::string("\x09", 1));
    EXPECT_EQ(NameText(Parse(doc, "/#4a#4B#2f")), "JK/");
    // In a name escape the two z count with their character code instead of being skipped: 122 *
    // 16 + 122 = 2074, which cut to one byte is 26.
    EXPECT_EQ(NameText(Parse(doc, "/#zz")), std::string(1, static_cast<char>('z' * 16 + 'z')));
    // Blanks between the digits are ignored, and an odd last digit is completed with 0: the 4
    // becomes hex 40, the "@".
    PDFObj hex = Parse(doc, "<41 42 4>");
    EXPECT_EQ(Text(hex), "AB@");
    EXPECT_TRUE(hex.GetHexFlag());
    EXPECT_EQ(Parse(doc, "<>").StringGetLength(), 0);
    EXPECT_FALSE(Parse(doc, "(x)").GetHexFlag());

    // Reals keep the count of their fraction digits (trailing zeros dropped).
    struct Real
    {
        const char* text;
        float value;
        int digits;
    };
    // 2147483648 and -2147483649 lie one step outside the 32-bit integers and therefore become
    // reals without fraction digits. A lone point is 0.0, just as a lone minus sign is the integer
    // 0.
    for (const Real& r : {Real{"1.50", 1.5f, 1}, Real{"5.", 5.f, 0}, Real{".", 0.f, 0},
                          Real{"-.5", -0.5f, 1}, Real{"2147483648", 2147483648.f, 0},
                          Real{"-2147483649", -2147483649.f, 0}, Real{"0.125", 0.125f, 3}})
    {
        SCOPED_TRACE(r.text);
        PDFObj v = Parse(doc, r.text);
        ASSERT_EQ(v.GetRawType(), PDFObj::kReal);
        EXPECT_EQ(static_cast<float>(v.GetFloat()), r.value);
        EXPECT_EQ(v.GetPrecision(), r.digits);
    }

    // The end of a name escape is error 20 with an empty text.
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Parse(doc, "/A#2"); }, &message), 62u);
    EXPECT_EQ(message, "PDF error 20");
}

TEST(PDFSyntax, TokenStreamPositionsAndKinds)
{
    PDFDoc doc;
    // Top level: three values; in brackets one reference.
    KvBuffer* in = Bytes("12 0 R % comment\r[12 0 R]");
    PDFObj a = doc.ReadObject(in, true, nullptr);
    PDFObj b = doc.ReadObject(in, true, nullptr);
    PDFObj c = doc.ReadObject(in, true, nullptr);
    PDFObj d = doc.ReadObject(in, true, nullptr);
    bool got = true;
    // With the second argument false, the end of the data is no error: the value is null and the
    // flag is cleared. It starts as true so that the call has to change it.
    PDFObj e = doc.ReadObject(in, false, &got);
    EXPECT_EQ(a.GetInt(), 12);
    EXPECT_EQ(b.GetInt(), 0);
    EXPECT_TRUE(c.IsName(gNames[kPDFName_R]));
    ASSERT_EQ(d.GetRawType(), PDFObj::kArray);
    EXPECT_EQ(d.ArrayGet(0).GetRawType(), PDFObj::kRef);
    EXPECT_EQ(d.ArrayGet(0).GetObjectNumber(), 12);
    EXPECT_FALSE(got);
    EXPECT_TRUE(e.IsNull());
    in->Delete();

    // "stream" ended by a carriage return: the data starts at the next byte unless it is
    // a line feed.
    for (const char* text : {"stream\rXY", "stream\r\nXY", "stream\nXY", "stream XY"})
    {
        KvBuffer* s = Bytes(text);
        PDFObj keyword;
        ASSERT_TRUE(doc.ReadObject(s, keyword, 0, true, false));
        char next = 0;
        // Reading straight from the stream shows where the tokenizer stopped. It has to consume
        // exactly one separator, with carriage return and line feed together counting as one, or
        // the stream data would be shifted by a byte.
        s->Read(&next, 1, nullptr);
        EXPECT_EQ(next, 'X') << text;
        s->Delete();
    }

    // Kind checks of the tokenizer.
    struct KindCase
    {
        const char* text;
        int expected;
        const char* message;
    };
    // Each text is well formed but of another kind than the one asked for. The message names the
    // kind found, and integers and reals are both called numbers there.
    for (const KindCase& k : {KindCase{"5", 4, "Unexpected number object"},
                              KindCase{"(s)", 4, "Unexpected string object"},
                              KindCase{"/N", 1, "Unexpected name object"},
                              KindCase{"true", 1, "Unexpected boolean object"},
                              KindCase{"null", 4, "Unexpected null object"},
                              KindCase{"2.5", 1, "Unexpected number object"}})
    {
        KvBuffer* s = Bytes(k.text);
        PDFObj out;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { doc.ReadObject(s, out, k.expected, true, false); }, &message), 62u);
        EXPECT_EQ(message, k.message) << k.text;
        s->Delete();
    }
    KvBuffer* s = Bytes("5 2.5 (x)");
    PDFObj out;
    EXPECT_TRUE(doc.ReadObject(s, out, PDFObj::kReal, true, false)); // integers serve as reals
    EXPECT_TRUE(doc.ReadObject(s, out, PDFObj::kReal, true, false));
    EXPECT_TRUE(doc.ReadObject(s, out, PDFObj::kString, true, false));
    std::string message;
    // The fourth argument decides what the end of the data means: true raises an error, false
    // makes the call return false. The expected kind 0 accepts every kind.
    EXPECT_EQ(ErrorOf([&] { doc.ReadObject(s, out, 0, true, false); }, &message), 62u);
    EXPECT_EQ(message, "Unexpected EOF while reading object");
    EXPECT_FALSE(doc.ReadObject(s, out, 0, false, false));
    s->Delete();
    // Raw mode hands numbers over as their text.
    s = Bytes("12345678901");
    // These eleven digits do not fit a 32-bit integer; as text none of them is lost.
    ASSERT_TRUE(doc.ReadObject(s, out, 0, true, true));
    EXPECT_EQ(Text(out), "12345678901");
    s->Delete();
}

TEST(PDFSyntax, ParserStructuresAndErrors)
{
    PDFDoc doc;
    PDFObj dict = Parse(doc, "<</Type/Page/Kids[1 0 R 2 65535 R]/N 5/Sub<</A(x)>>>>");
    ASSERT_EQ(dict.GetRawType(), PDFObj::kDict);
    EXPECT_TRUE(dict.DictGet(gNames[kPDFName_Type]).IsName(gNames[kPDFName_Page]));
    PDFObj kids = dict.DictGet(gNames[kPDFName_Kids]);
    // Six numbers and keywords shrink to two elements, because each R replaces the two numbers
    // before it by one reference.
    EXPECT_EQ(kids.ArrayGetLength(), 2);
    // Generation 65535 comes back from a reference as -1, the value its 16 bits have when read as
    // signed.
    EXPECT_EQ(kids.ArrayGet(1).GetGenerationNumber(), -1);
    EXPECT_EQ(dict.DictGetInt(gNames[kPDFName_N], 0), 5);
    EXPECT_EQ(Text(dict.DictGet(doc.String2Name("Sub")).DictGet(doc.String2Name("A"))), "x");
    // Entries put in while parsing do not count as a change, so a dictionary just read is
    // unmodified.
    EXPECT_EQ(dict.GetComplex()->fModified, false);
    // The closing keyword decides: "<< 1 2 ]" is an array, "[ /A 1 >>" a dictionary.
    EXPECT_EQ(Parse(doc, "<< 1 2 ]").GetRawType(), PDFObj::kArray);
    EXPECT_EQ(Parse(doc, "[ /A 1 >>").GetRawType(), PDFObj::kDict);
    // "/R" is a name, never taken for a reference.
    EXPECT_EQ(Parse(doc, "[1 0 /R]").ArrayGetLength(), 3);

    struct Bad
    {
        const char* text;
        const char* message;
    };
    // In turn: R with one number before it instead of two, a key without a value, a key that is
    // not a name, an array that never closes, and a reference whose object number is a string.
    for (const Bad& bad : {Bad{"[1 R]", "Unexpected R"}, Bad{"<</A>>", "Unexpected >>"},
                           Bad{"<<1 2>>", "pdfErrExpectedName"},
                           Bad{"[1 2", "Unexpected EOF while trying to read an object"},
                           Bad{"[(a) 0 R]", "pdfErrExpectedNumber"}})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Parse(doc, bad.text); }, &message), 62u) << bad.text;
        EXPECT_EQ(message, bad.message) << bad.text;
    }
    // Deep nesting is a PDF error, never a deep recursion.
    std::string deep(1000000, '[');
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Parse(doc, deep); }, &message), 62u);
    // The limit itself is still allowed: kMaxNesting arrays inside one another, all closed again,
    // parse without an error.
    std::string ok(PDFDoc::kMaxNesting, '[');
    ok += std::string(PDFDoc::kMaxNesting, ']');
    EXPECT_EQ(ErrorOf([&] { Parse(doc, ok); }), 0u);
}

TEST(PDFValues, AccessorsAndDictionaries)
{
    PDFDoc doc;
    struct IntCase
    {
        float real;
        int expected;
    };
    // The results fit adding 0.5 and then cutting toward zero: 2.5 gives 3.0 and so 3, while -2.7
    // gives -2.2 and so -2, not -3.
    for (const IntCase& c : {IntCase{2.5f, 3}, IntCase{2.4999f, 2}, IntCase{-2.5f, -2}, IntCase{-2.7f, -2}})
        EXPECT_EQ(PDFObj::NewFloat(c.real).GetInt(), c.expected) << c.real;

    PDFObj dict = PDFObj::NewDict(0);
    for (const char* key : {"Type", "Filter", "length", "Length"})
        dict.DictPut(doc.String2Name(key), PDFObj::NewInteger(1));
    // Walking the indexes yields the keys in the order of their character codes, not of insertion:
    // capitals come first, which puts "Type" before "length".
    std::string order;
    for (int i = dict.DictGetFirstIndex(); dict.DictIndexIsValid(i); i = dict.DictGetNextIndex(i))
        order += std::string(dict.DictGetKey(i)) + ",";
    EXPECT_EQ(order, "Filter,Length,Type,length,");
    // Null removes; a reference to a missing object is stored.
    dict.DictPut(gNames[kPDFName_Type], PDFObj::Null);
    EXPECT_FALSE(dict.DictKnown(gNames[kPDFName_Type]));
    PDFObj missing = doc.MakeReference(77, 0);
    dict.DictPut(gNames[kPDFName_Type], missing);
    EXPECT_TRUE(dict.DictKnown(gNames[kPDFName_Type]));
    EXPECT_TRUE(missing.IsNull());
    // Both this reference and a direct null answer true to IsNull; IsDefined is what tells a
    // missing object from a real null.
    EXPECT_FALSE(missing.IsDefined());
    EXPECT_TRUE(PDFObj::Null.IsDefined());
    EXPECT_TRUE(PDFObj::NewNull().IsNull());
    // A copy of a dictionary value shares the dictionary.
    PDFObj alias = dict;
    alias.DictPut(doc.String2Name("New"), PDFObj::NewBoolean(true));
    EXPECT_TRUE(dict.DictKnown(doc.String2Name("New")));

    PDFObj array = PDFObj::NewArray(4);
    // Storing at index 5 stretches the empty array to six elements and leaves null in the gap.
    array.ArrayPut(5, PDFObj::NewInteger(9));
    EXPECT_EQ(array.ArrayGetLength(), 6);
    EXPECT_TRUE(array.ArrayGet(0).IsNull());
    // Reading outside the bounds yields null on either side, but storing at a negative index
    // raises 7.
    EXPECT_TRUE(array.ArrayGet(-1).IsNull());
    EXPECT_TRUE(array.ArrayGet(6).IsNull());
    EXPECT_EQ(ErrorOf([&] { array.ArrayPut(-1, PDFObj::Null); }), 7u);

    // The object table: entry 0 is free with generation 65535; new objects take the next
    // number; a removed object is free, one generation on, and resolves to null.
    EXPECT_EQ(doc.GetEntry(0).generation, 65535);
    EXPECT_EQ(doc.GetEntry(0).flags, IndirectObject::kFree);
    EXPECT_FALSE(doc.IsDefined(0));
    EXPECT_EQ(ErrorOf([&] { doc.Entry(-1); }), 7u);
    // Looking up a number beyond the table gives an entry without flags and adds nothing to the
    // table: the first object made below still gets number 1. Entry, in contrast, raises 7 for a
    // negative number.
    EXPECT_EQ(doc.GetEntry(100000).flags, 0);
    // A reference resolves through its document; the generation plays no part.
    PDFObj ref = doc.MakeIndirect(PDFObj::NewInteger(42));
    EXPECT_EQ(ref.GetInt(), 42);
    EXPECT_TRUE(ref.IsDefined());
    EXPECT_EQ(doc.MakeReference(ref.GetObjectNumber(), 9).GetInt(), 42);
    EXPECT_EQ(ref.GetObjectNumber(), 1); // a reference alone does not grow the table
    PDFObj second = doc.MakeIndirect(PDFObj::NewInteger(7));
    EXPECT_EQ(second.GetObjectNumber(), 2);
    // Creating objects leaves the document unmodified; removing one marks it as modified.
    EXPECT_FALSE(doc.IsModified());
    doc.RemoveObject(second);
    EXPECT_TRUE(second.IsNull());
    EXPECT_FALSE(second.IsDefined());
    EXPECT_EQ(doc.GetEntry(2).generation, 1);
    EXPECT_TRUE(doc.GetEntry(2).flags & IndirectObject::kFree);
    EXPECT_TRUE(doc.IsModified());
    doc.RemoveObject(PDFObj::NewInteger(2)); // not a reference: ignored

    // Type errors name both kinds.
    struct TypeCase
    {
        PDFObj value;
        int expected;
        const char* message;
    };
    PDFObj stream = PDFObj::NewStream(Bytes("xyz"), true, 0, false, Parse(doc, "<</Length 3>>"),
                                      PDFObj::Null, -1, false);
    // A type number without a name is shown as "?". A stream does not pass as a dictionary in this
    // check, although the dictionary operations accept it.
    for (const TypeCase& t : {TypeCase{PDFObj::NewInteger(1), 15, "expected ref, not int"},
                              TypeCase{PDFObj::NewInteger(1), 20, "expected ?, not int"},
                              TypeCase{PDFObj::NewName(gNames[kPDFName_N], true), 2, "expected real, not name"},
                              TypeCase{stream, 6, "expected dict, not stream"}})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { t.value.CheckType(t.expected); }, &message), 62u);
        EXPECT_EQ(message, t.message);
    }
    // Dictionary operations on a stream act on its dictionary.
    EXPECT_EQ(stream.DictGetInt(gNames[kPDFName_Length], 0), 3);

    std::string message;
    EXPECT_EQ(ErrorOf([] { PDFObj::NewInteger(1).GetObjectNumber(); }, &message), 62u);
    EXPECT_EQ(message, "pdfErrInvalidObj");
    EXPECT_EQ(ErrorOf([] { PDFObj::NewString(KvArray<char>()).GetInt(); }, &message), 62u);
    EXPECT_EQ(message, "pdfErrExpectedNumber");
    // A name value cannot be built on a null pointer; the error comes at creation and not at first
    // use.
    EXPECT_EQ(ErrorOf([] { PDFObj::NewName(nullptr, true); }, &message), 62u);
    EXPECT_EQ(message, "pdfErrBadParm");

    // SetFloat keeps the recorded digits only for an unchanged value.
    PDFObj real = Parse(doc, "1.50");
    // "1.50" was read with one fraction digit. Setting 1.5 again keeps that count, while 2.0 drops
    // it to -1, which stands for no recorded count.
    real.SetFloat(1.5f);
    EXPECT_EQ(real.GetPrecision(), 1);
    real.SetFloat(2.0f);
    EXPECT_EQ(real.GetPrecision(), -1);

    char dst[4] = "abc";
    // Size 1 has room for the terminator alone, so the "a" in the buffer is overwritten by 0.
    Parse(doc, "(hello)").GetText(dst, 1);
    EXPECT_EQ(dst[0], 0);
}

} // namespace file_PDFSyntaxTest
