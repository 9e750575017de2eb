/*
 * Tests how PDF documents are opened, decrypted and walked, how objects are written back to text,
 * and a few ciphers and bit and word readers beneath that. Input is either a fixture file or a
 * string built in the test, where byte offsets can be worked out by hand. OpenText turns such a
 * string into an open PDFDoc, and the tests then go from the catalog to pages, contents and the
 * output intent. Failures are compared by error code and message, which OpenError joins into one
 * string. Documents are local to their test, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFReaderTools.h"
#include "KvPDF/PDFSecurity.h"
#include "PDFTestSupport.h"
#include "support/TestPaths.h"

namespace file_PDFDocumentTest
{

using namespace pdftest;

namespace
{

// Binary mode matters because cross-reference offsets count bytes, and a newline translation would
// shift them. A file that cannot be opened gives an empty string, so a missing fixture shows up
// only in the checks that follow.
std::string Fixture(const char* name)
{
    std::ifstream in(TestData("pdf/") + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The document takes over the buffer made by Bytes; nothing here deletes it.
void OpenText(PDFDoc& doc, const std::string& text, bool lenient = false)
{
    doc.Open(Bytes(text), true, false, lenient);
}

// Joins code and message with a blank, as in "62 startxref not found". An empty string means that
// the text opened without an error.
std::string OpenError(const std::string& text, bool lenient = false)
{
    PDFDoc doc;
    std::string message;
    const unsigned long code = ErrorOf([&] { OpenText(doc, text, lenient); }, &message);
    return code == 0 ? "" : std::to_string(code) + " " + message;
}

// The output intent's Info string of the test form, through the catalog.
std::string IntentInfo(PDFDoc& doc)
{
    const PDFObj intents = doc.GetRoot().DictGet(doc.String2Name("OutputIntents"));
    return Text(intents.ArrayGet(0).DictGet(gNames[kPDFName_Info]));
}

} // namespace

TEST(PDFDocument, HeaderAndStartXRefWindow)
{
    // The header line takes 9 bytes, so the table starts at offset 9, the number given behind
    // startxref. A longer header would need another number there.
    const std::string body = "%PDF-1.7\nxref\n0 1\n0000000000 00000 n \ntrailer<</Root 1 0 R>>\n";
    PDFDoc doc;
    OpenText(doc, body + "startxref9"); // the keyword 10 bytes before the end
    EXPECT_STREQ(doc.GetVersion().c_str(), "1.7");
    EXPECT_EQ(doc.GetStartXRef(), 9);
    EXPECT_EQ(doc.GetEntry(0).generation, 65535); // free whatever the file says
    EXPECT_TRUE(doc.GetEntry(0).flags & IndirectObject::kFree);
    // Keyword and digit take 10 bytes, so 1222 blanks put the keyword at the farthest place still
    // searched; one blank more puts it out of reach.
    EXPECT_EQ(OpenError(body + "startxref9" + std::string(1222, ' ')), ""); // 1232 before the end
    EXPECT_EQ(OpenError(body + "startxref9" + std::string(1223, ' ')), "62 startxref not found");
    EXPECT_EQ(OpenError(body + "startxref"), "62 startxref not found");
    EXPECT_EQ(OpenError("%PDX-1.4 " + std::string(40, ' ')), "62 No %PDF");
    EXPECT_EQ(OpenError("%PD"), "62 Read error while trying to read %PDF");
    // This trailer has a Size but no Root, so there is no catalog to start from.
    EXPECT_EQ(OpenError("%PDF-1.4\nxref\n0 1\n0000000000 00000 f \ntrailer<</Size 1>>\nstartxref9"),
              "62 pdfErrInvalidObj");
    PDFDoc blank;
    // The table starts at offset 6, right behind "%PDF- "; an absent version number gives an empty
    // version, not an error.
    OpenText(blank, "%PDF- xref\n0 1\n0000000000 65535 f \ntrailer<</Root 1 0 R>>\nstartxref6");
    EXPECT_STREQ(blank.GetVersion().c_str(), "");
}

TEST(PDFDocument, PlainObjectStreamsAndIncrementalUpdates)
{
    for (const char* name : {"plain.pdf", "objstm.pdf"})
    {
        SCOPED_TRACE(name);
        PDFDoc doc;
        OpenText(doc, Fixture(name));
        KvArray<PDFObj> pages;
        PDFTools::GetPages(&doc, pages);
        ASSERT_EQ(pages.GetCount(), 2);
        EXPECT_EQ(IntentInfo(doc), "Coated (test)");
        const PDFObj contents = pages[0].DictGet(gNames[kPDFName_Contents]);
        EXPECT_EQ(ReadDecoded(contents).substr(0, 7), "/CS0 cs");
        // Resolving twice gives the one loaded object.
        EXPECT_EQ(contents.Resolve().GetComplex(), contents.Resolve().GetComplex());
        // A number without an object resolves to null and raises no error.
        EXPECT_TRUE(doc.Resolve(10000).IsNull());
    }
    // The newer section's entries and trailer win.
    PDFDoc doc;
    OpenText(doc, Fixture("incremental.pdf"));
    EXPECT_EQ(Text(doc.GetInfo().DictGet(doc.String2Name("Title"))), "Updated form");
    EXPECT_EQ(Text(doc.Resolve(7).DictGet(doc.String2Name("Note"))), "added");
    EXPECT_EQ(IntentInfo(doc), "Coated (test)");

    // A Prev pointing back to its own section is an error, never a loop.
    std::string looped = Fixture("incremental.pdf");
    const size_t prev = looped.rfind("/Prev ");
    const size_t startxref = looped.rfind("startxref\n");
    // Takes the digits on the line after the last startxref, the offset of the newest section; 10
    // is the length of the keyword and its newline.
    const std::string own = looped.substr(startxref + 10, looped.find('\n', startxref + 10) - startxref - 10);
    // The old number starts 6 characters on, behind "/Prev ", and runs to the next blank. The
    // section begins before this entry, so its own offset stays right even if the count of digits
    // changes.
    looped.replace(prev + 6, looped.find(' ', prev + 6) - prev - 6, own);
    EXPECT_EQ(OpenError(looped), "62 Cross-reference sections form a loop");
    // A table claiming more entries than the file can hold is refused before it grows.
    std::string huge = "%PDF-1.4\nxref\n0 2000000000\n";
    huge += "trailer<</Root 1 0 R>>\nstartxref9";
    EXPECT_EQ(OpenError(huge), "62 Bad entry in xref table");
}

TEST(PDFDocument, CrossReferenceStreams)
{
    // W [0 2 1]: every entry is of type 1.
    const std::string head = "%PDF-1.5\n";
    const std::string obj1 = "1 0 obj <</Type/Catalog/Pages 3 0 R>> endobj\n";
    const int off1 = static_cast<int>(head.size());
    const int off2 = off1 + static_cast<int>(obj1.size());
    std::string entries;
    // An entry is two offset bytes, high byte first, and one generation byte. With off1 = 9 and
    // off2 = 54 the data is 0 0 0, 0 9 0, 0 54 0, the 9 bytes that Length states.
    for (int offset : {0, off1, off2})
    {
        entries += static_cast<char>(offset >> 8);
        entries += static_cast<char>(offset & 255);
        entries += '\0';
    }
    // Object 2 is the cross-reference stream and also lists itself, at off2, the offset startxref
    // names.
    const std::string obj2 = "2 0 obj <</Type/XRef/Size 3/W[0 2 1]/Root 1 0 R/Length 9>>stream\n" + entries +
                             "\nendstream endobj\n";
    const std::string file = head + obj1 + obj2 + "startxref\n" + std::to_string(off2) + "\n%%EOF\n";
    PDFDoc doc;
    OpenText(doc, file);
    // Entry 0 counts as in use too: with a type field of width 0 the data cannot mark it free.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(doc.GetEntry(n).flags & IndirectObject::kInUse) << n;
    EXPECT_TRUE(doc.GetRoot().DictGet(gNames[kPDFName_Type]).IsName(gNames[kPDFName_Catalog]));
    // An xref stream whose data ends early makes no entries of stale bytes.
    std::string shortData = file;
    // The replacement is as long as the original, so off2 still fits. Entries 3 to 8 now have no
    // data behind them.
    shortData.replace(shortData.find("/Size 3"), 7, "/Size 9");
    PDFDoc partial;
    OpenText(partial, shortData);
    EXPECT_FALSE(partial.GetEntry(5).flags & IndirectObject::kDefined);
    // A page tree that leads back to itself.
    const std::string loop = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[2 0 R]>>endobj\ntrailer<</Root 1 0 R>>\n";
    PDFDoc looped;
    // The text has no table and no startxref, so it needs the lenient scan. Opening succeeds; the
    // loop is met only when the pages are collected.
    OpenText(looped, loop, true);
    KvArray<PDFObj> pages;
    EXPECT_EQ(ErrorOf([&] { PDFTools::GetPages(&looped, pages); }), 62u);
}

TEST(PDFDocument, LenientScan)
{
    // The table is of no use here: it puts objects 3 and 4 at offset 0, and startxref says 0 as
    // well. The objects have to be found by scanning the text.
    const std::string file = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]>>endobj\n"
                             "3 0 obj<</Type/Page/Contents 4 0 R>>endobj\n"
                             "4 0 obj<</Length 999>>stream\nBT ET\nendstream endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R 3 0 R]>>endobj\n"
                             "xref\n0 1\n0000000000 65535 f \n3 2\n0000000000 00000 n \n0000000000 00000 n \n"
                             "trailer<</Root 1 0 R>>\nstartxref\n0\n%%EOF\n";
    PDFDoc doc;
    OpenText(doc, file, true);
    KvArray<PDFObj> pages;
    // Object 3 is listed twice and counts as two pages. A repeated kid is allowed, unlike a node
    // that leads back to itself.
    PDFTools::GetPages(&doc, pages);
    EXPECT_EQ(pages.GetCount(), 2); // the later object 2 won
    EXPECT_EQ(ReadDecoded(pages[0].DictGet(gNames[kPDFName_Contents])), "BT ET"); // Length repaired
    EXPECT_EQ(OpenError("%PDF-1.4\n1 2 3 obj<<>>endobj", true), "62 PDF error 11");
}

TEST(PDFDocument, EncryptedDocuments)
{
    // No password is set for these two files, yet both count as authenticated right after Open,
    // and their strings and streams read in clear.
    for (const char* name : {"rc4.pdf", "aes.pdf"})
    {
        SCOPED_TRACE(name);
        PDFDoc doc;
        OpenText(doc, Fixture(name));
        EXPECT_TRUE(doc.IsEncrypted());
        EXPECT_TRUE(doc.IsAuthenticated());
        EXPECT_EQ(IntentInfo(doc), "Coated (test)");
        KvArray<PDFObj> pages;
        PDFTools::GetPages(&doc, pages);
        EXPECT_EQ(ReadDecoded(pages[0].DictGet(gNames[kPDFName_Contents])).substr(0, 7), "/CS0 cs");
    }
    // A user password: without it strings are refused, with it they read.
    PDFDoc locked;
    OpenText(locked, Fixture("rc4_user.pdf"));
    // Opening without the password is no error; the refusal comes when IntentInfo reads a string.
    EXPECT_FALSE(locked.IsAuthenticated());
    std::string message;
    EXPECT_EQ(ErrorOf([&] { IntentInfo(locked); }, &message), 62u);
    EXPECT_EQ(message, "A password is required for this PDF file.");
    PDFDoc unlocked;
    // The semicolon separates passwords, and a wrong one does not end the search. The list is set
    // before Open because the document is expected to be authenticated as soon as that returns.
    unlocked.SetPasswords("wrong;farbe");
    OpenText(unlocked, Fixture("rc4_user.pdf"));
    EXPECT_TRUE(unlocked.IsAuthenticated());
    EXPECT_EQ(IntentInfo(unlocked), "Coated (test)");
}

TEST(PDFSecurity, KeysAndCiphers)
{
    const KvArray<unsigned char> five(reinterpret_cast<const unsigned char*>("abcde"), 5);
    // The 5-byte key gives an object key 5 bytes longer, whereas the 16-byte key below stays at
    // 16.
    EXPECT_EQ(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(five, 7, 0, false).GetCount(), 10);
    EXPECT_EQ(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(five, 7, 0, true).GetCount(), 14);
    const KvArray<unsigned char> sixteen(reinterpret_cast<const unsigned char*>("0123456789abcdef"), 16);
    EXPECT_EQ(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(sixteen, 7, 0, true).GetCount(), 16);

    // RC4 test vector (key "Key", text "Plaintext").
    RC4Encoder rc4;
    rc4.Init(reinterpret_cast<const unsigned char*>("Key"), 3);
    unsigned char out[9];
    rc4.Encode(reinterpret_cast<const unsigned char*>("Plaintext"), 9, out);
    const unsigned char expected[9] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(std::memcmp(out, expected, 9), 0);

    // AES: an empty input encrypts to the IV and one padding block, which decrypts to
    // nothing; 20 bytes round-trip; only an IV gives no data; less than an IV is error 43.
    auto encrypt = [&](const std::string& plain) {
        KvBuffer* sink = new KvBuffer();
        AESEncode encoder(sixteen, "IV-IV-IV-IV-IV-!");
        // With false the encoder does not own the sink, so the sink is deleted here by hand, after
        // End has written the padded last block and the data has been taken.
        encoder.Attach(sink, false);
        encoder.Write(plain.data(), static_cast<unsigned long>(plain.size()), nullptr);
        encoder.End();
        const KvArray<char> bytes = sink->GetData();
        sink->Delete();
        return std::string(bytes.GetData(), static_cast<size_t>(bytes.GetCount()));
    };
    auto decrypt = [&](const std::string& cipher) {
        AESDecode decoder(sixteen);
        decoder.Attach(Bytes(cipher), true);
        std::string plain;
        // Seven does not divide the block size of 16, so the decoder has to keep the rest of a
        // block from one read to the next. A read of 0 bytes is the end.
        char block[7];
        for (;;)
        {
            unsigned long got = 0;
            decoder.Read(block, sizeof block, &got);
            if (got == 0) break;
            plain.append(block, got);
        }
        return plain;
    };
    const std::string empty = encrypt("");
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_EQ(empty.substr(0, 16), "IV-IV-IV-IV-IV-!");
    EXPECT_EQ(decrypt(empty), "");
    // The second block gets 4 bytes of text and 12 of padding, so the cipher text is 16 + 32 = 48
    // bytes with its IV.
    EXPECT_EQ(decrypt(encrypt("twenty bytes of text")), "twenty bytes of text");
    EXPECT_EQ(decrypt("IV-IV-IV-IV-IV-!"), "");
    EXPECT_EQ(ErrorOf([&] { decrypt("short"); }), 43u);
    // A fresh IV comes from the random source: two encoders differ.
    AESEncode a(sixteen, ""), b(sixteen, "");
    KvBuffer* sa = new KvBuffer();
    KvBuffer* sb = new KvBuffer();
    a.Attach(sa, true);
    b.Attach(sb, true);
    // Nothing was written, so the first 16 bytes compared below are the IV alone. The encoders own
    // their sinks here, which is why neither is deleted.
    a.End();
    b.End();
    EXPECT_NE(std::memcmp(sa->GetBuffer(), sb->GetBuffer(), 16), 0);
}

TEST(PDFTools, BitsWordsAndCheckedEntries)
{
    KvBitStream bits;
    // The bits are 10110101 00001111, taken from the highest down: 101 is 5, then 1010100 across
    // the byte border is 0x54, and 001111 is 0x0F.
    bits.SetStream(Bytes("\xB5\x0F"), true);
    bool complete = false;
    EXPECT_EQ(bits.ReadBits(3, &complete), 5u);
    EXPECT_EQ(bits.ReadBits(7, &complete), 0x54u);
    EXPECT_EQ(bits.ReadBits(6, &complete), 0x0Fu);
    EXPECT_TRUE(complete);
    // All 16 bits are used up: reading on gives 0 and clears the flag without an error. A width
    // above 32 is an error, and reading 0 bits is complete even at the end.
    EXPECT_EQ(bits.ReadBits(4, &complete), 0u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(ErrorOf([&] { bits.ReadBits(33, &complete); }), 3u);
    EXPECT_EQ(bits.ReadBits(0, &complete), 0u);
    EXPECT_TRUE(complete);

    KvBuffer* s = Bytes("abcendstreamxyz");
    // A match leaves the stream right behind the word, so the next byte is x.
    EXPECT_TRUE(PDFTools::FindWordInStream(s, "endstream"));
    char next = 0;
    s->Read(&next, 1, nullptr);
    EXPECT_EQ(next, 'x');
    s->Delete();
    s = Bytes("abcendstrea");
    EXPECT_FALSE(PDFTools::FindWordInStream(s, "endstream"));
    s->Delete();

    PDFDoc doc;
    PDFObj dict = Parse(doc, "<</Size 7 /Half 7.5>>");
    // The last argument decides what a missing entry does: 1 makes it an error, 0 gives back null.
    EXPECT_EQ(PDFTools::DictGetCheck(dict, gNames[kPDFName_Size], 1).GetInt(), 7);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { PDFTools::DictGetCheck(dict, doc.String2Name("Half"), 1); }, &message), 62u);
    EXPECT_EQ(message, "Entry \"Half\" has type real - expected: int");
    EXPECT_EQ(ErrorOf([&] { PDFTools::DictGetCheck(dict, gNames[kPDFName_W], 1); }, &message), 62u);
    EXPECT_EQ(message, "Entry \"W\" not found or null - expected: int");
    EXPECT_TRUE(PDFTools::DictGetCheck(dict, gNames[kPDFName_W], 0).IsNull());
}

TEST(PDFWriter, TextOfValuesAndStreams)
{
    PDFDoc doc;
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "1.50")).c_str(), "1.5");
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "5.")).c_str(), "5");
    EXPECT_STREQ(doc.Object2Text(PDFObj::NewFloat(0.25f)).c_str(), "0.25");
    EXPECT_STREQ(doc.Object2Text(PDFObj::NewFloat(-2.5f)).c_str(), "-2.5");
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "/A#20B")).c_str(), "/A#20B");
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "R")).c_str(), "R");
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "<0aff>")).c_str(), "<0aff>");
    // The parsed string holds a zero byte and a raw newline. Both are written as escapes, so the
    // text has no zero byte in it and c_str() shows all of it.
    EXPECT_EQ(std::string(doc.Object2Text(Parse(doc, "(a\\000\\(\n)")).c_str()), "(a\\000\\(\\n)");
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "[1 /N 2]")).c_str(), "[ 1 /N 2]");
    KvBuffer* out = new KvBuffer();
    // The compact form keeps a blank only where two tokens would run together, as between /N and
    // 2.
    doc.WriteObject(out, Parse(doc, "[1 /N 2 (s) 3]"), true, 0, 0);
    EXPECT_STREQ(out->GetKvString().c_str(), "[1/N 2(s)3]");
    out->Delete();
    EXPECT_STREQ(doc.Object2Text(Parse(doc, "<</A 1 /_KV_MAP 2>>")).c_str(), "<<\n\t/A 1\n>>");

    // Length: a direct -1 gets its placeholder overwritten, an indirect -1 is set.
    PDFObj direct = PDFObj::NewStream(Bytes("hello"), true, 0, false, Parse(doc, "<</Length -1>>"), PDFObj::Null,
                                      -1, false);
    out = new KvBuffer();
    doc.WriteObject(out, direct, true, 0, 0);
    EXPECT_EQ(std::string(out->GetKvString().c_str()), "<</Length 5            >>stream\r\nhello\r\nendstream");
    out->Delete();
    PDFObj indirect = doc.NewStream(false, Bytes("data!!"), true, 0, false, PDFObj::Null, false, PDFObj::Null, -1,
                                    false);
    // GetRawType looks at the reference itself, whereas GetInt below reads the number behind it.
    const PDFObj lengthRef = indirect.DictGet(gNames[kPDFName_Length]);
    ASSERT_EQ(lengthRef.GetRawType(), PDFObj::kRef);
    out = new KvBuffer();
    // Only the side effect counts: writing stores the 6 bytes of the data as the referenced
    // length, and the output is thrown away.
    doc.WriteObject(out, indirect, true, 0, 0);
    out->Delete();
    EXPECT_EQ(lengthRef.GetInt(), 6);

    // Copies: references stay unless followed; a followed cycle is an error.
    PDFObj a = doc.MakeIndirect(PDFObj::NewArray(1));
    PDFObj array = a.Resolve();
    // The array's only element now refers to the array itself. A copy that keeps references ends
    // at once, with a new array around the same reference; one that follows them would never end.
    array.ArrayPut(0, a);
    PDFObj shallow = doc.CopyObject(array, false, true, false, true);
    EXPECT_EQ(shallow.ArrayGet(0).GetObjectNumber(), a.GetObjectNumber());
    EXPECT_NE(shallow.GetComplex(), array.GetComplex());
    EXPECT_EQ(ErrorOf([&] { doc.CopyObject(a, true, false, false, true); }), 62u);
    std::string message;
    // Resolve gives null for an undefined object, but a copy that has to follow the reference
    // fails and names the number.
    EXPECT_EQ(ErrorOf([&] { doc.CopyObject(doc.MakeReference(999, 0), true, false, true, true); }, &message), 62u);
    EXPECT_EQ(message, "Object Nr. 999");
}

} // namespace file_PDFDocumentTest
