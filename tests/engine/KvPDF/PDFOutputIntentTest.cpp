/*
 * Builds small PDFs in memory with output intents in the catalog, runs PDFTools::GetOutputIntent
 * or StreamFromURL on them and checks the profile record, the copied bytes and the report.
 * OpenIntents makes the document, and Value reads back what the report holds under _Values. The
 * test of referenced profiles also fills temporary folders, points the document at them with
 * SetFolder and removes them at the end. The last two tests check the report's keys and the lookup
 * of inherited page resources, with no output intents involved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/KvReport.h"
#include "KvPDF/PDFStreams.h"
#include "PDFTestSupport.h"
#include "Platform/KvPlatform.h"
#include "support/TestPaths.h"

namespace file_PDFOutputIntentTest
{

using namespace pdftest;

namespace
{

std::string IccFolder()
{
    return TestData("icc");
}

std::string GrayProfile()
{
    // A file that cannot be opened gives an empty string here, not an error, so the caller has to
    // check the size before relying on the profile.
    std::ifstream in(IccFolder() + "/Gray.icc", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A document whose catalog holds the output intents (object 3 on are the extra objects).
void OpenIntents(PDFDoc& doc, const std::string& intents, const std::vector<std::string>& objects = {})
{
    // The intents text becomes the value of OutputIntents as it stands, so a caller can also pass
    // something that is not an array, such as 12.
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R /OutputIntents " + intents + " >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    doc.Open(Bytes(MakePDF(all)), true, false, false);
}

std::string Value(const KvReport& report, const char* key)
{
    return report.GetString(KvString("_Values/") + KvString(key), KvString("<none>")).c_str();
}

} // namespace

TEST(PDFOutputIntent, FirstPDFXIntentGivesTheEmbeddedProfileAndItsReport)
{
    const std::string profile = GrayProfile();
    ASSERT_GT(profile.size(), 128u);
    PDFDoc doc;
    // Only the middle intent leads to a real profile. Taking the PDF/A intent before it or the
    // second PDF/X intent after it would reach object 4, whose bytes are no profile.
    OpenIntents(doc,
                "[ << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 4 0 R >> "
                "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Gray test) "
                "/OutputCondition <FEFF00470072006100FC> /Info /Plain /DestOutputProfile 3 0 R >> "
                "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 4 0 R >> ]",
                {StreamObject("/N 1", profile), StreamObject("/N 1", "not a profile")});
    KvICCProfileRec record;
    KvBuffer copy;
    copy.Open(kKvAccessReadWrite);
    KvReport report;
    PDFTools::GetOutputIntent(&doc, record, &copy, false, &report);
    ASSERT_NE(record.GetProfile(), nullptr);
    EXPECT_EQ(record.GetProfile()->GetDCS(), KvSig("GRAY"));
    unsigned long size = 0;
    const char* bytes = static_cast<const char*>(copy.GetBuffer(&size));
    // The size is passed along because profile data holds zero bytes, which would end a C string
    // early.
    EXPECT_EQ(std::string(bytes, size), profile);
    EXPECT_EQ(Value(report, "PDFX.OutputConditionIdentifier"), "Gray test");
    // The hex string is UTF-16 with a byte order mark: 0047 0072 0061 00FC is G, r, a, ü, and the
    // report gives it in UTF-8, where ü is C3 BC.
    EXPECT_EQ(Value(report, "PDFX.OutputCondition"), "Gra\xC3\xBC");
    EXPECT_EQ(Value(report, "PDFX.Info"), "Plain");
    // The report names the profile by its description, not by its object number.
    EXPECT_EQ(Value(report, "PDFX.DestOutputProfile"), record.GetProfile()->GetDescription().c_str());
}

TEST(PDFOutputIntent, WithoutProfileTheReportWarnsOnce)
{
    PDFDoc doc;
    OpenIntents(doc, "[ << /Type /OutputIntent /S /GTS_PDFX /Info 12 >> ]");
    KvICCProfileRec record;
    KvReport report;
    PDFTools::GetOutputIntent(&doc, record, nullptr, true, &report);
    // The second call meets the same missing profile with the same report, so a repeated warning
    // would show up as Warnings/1.
    PDFTools::GetOutputIntent(&doc, record, nullptr, true, &report);
    EXPECT_FALSE(record.Valid());
    // The intent names no condition, so nothing stands between the quotes.
    EXPECT_EQ(report.GetString(KvString("Warnings/0"), KvString()), "Profile for Output Condition \"\" not found");
    EXPECT_FALSE(report.Exists(KvString("Warnings/1")));
    EXPECT_EQ(Value(report, "PDFX.DestOutputProfile"), "(not found)");
    EXPECT_EQ(Value(report, "PDFX.Info"), "12");

    // No PDF/X intent, or no array: nothing at all.
    for (const char* intents : {"[ << /Type /OutputIntent /S /GTS_PDFA1 >> ]", "12"})
    {
        PDFDoc other;
        OpenIntents(other, intents);
        KvReport empty;
        PDFTools::GetOutputIntent(&other, record, nullptr, true, &empty);
        EXPECT_FALSE(record.Valid());
        // Not even a warning is written here, unlike for the PDF/X intent without a profile above.
        EXPECT_EQ(empty.GetCount(), 0);
    }
}

TEST(PDFOutputIntent, ReferencedProfilesAreFoundOnlyByNameInProfileFolders)
{
    // The second URL names the profile by a path of another machine; only its last part
    // counts, looked for beside the PDF (a name no machine has installed), and found there
    // also while the installed folders are hidden.
    char beside[] = "/tmp/orvik-pdf-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array.
    ASSERT_NE(mkdtemp(beside), nullptr);
    const std::string copy = std::string(beside) + "/orvik-beside-the-pdf.icc";
    {
        std::ifstream in(IccFolder() + "/Gray.icc", std::ios::binary);
        // The temporary stream is closed at the end of the statement, so the whole copy is on disk
        // before the lookup starts.
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
    }
    for (bool hidden : {false, true})
    {
        KvPlatformHideInstalledProfiles(hidden);
        PDFDoc doc;
        // The first URL leads to no file, so the search has to go on to the next entry instead of
        // giving up.
        OpenIntents(doc, "[ << /Type /OutputIntent /S /GTS_PDFX /DestOutputProfileRef << /URLs [ "
                         "<< /F (missing-profile.icc) >> << /F (/Volumes/Work/Profiles/orvik-beside-the-pdf.icc) >> "
                         "] >> >> ]");
        doc.SetFolder(KvString(beside));
        KvICCProfileRec record;
        PDFTools::GetOutputIntent(&doc, record, nullptr, false, nullptr);
        // The switch outlives this document, so it is put back before the assertion, which leaves
        // the test when it fails.
        KvPlatformHideInstalledProfiles(false);
        ASSERT_NE(record.GetProfile(), nullptr) << "hidden " << hidden;
        EXPECT_EQ(record.GetProfile()->GetDCS(), KvSig("GRAY"));
    }
    // rmdir removes only an empty folder, so the copy goes first.
    unlink(copy.c_str());
    rmdir(beside);

    // Files that are no profiles, devices, FIFOs and paths out of the folders are never
    // opened.
    char folder[] = "/tmp/orvik-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo.icc";
    // Opening a FIFO for reading waits for a writer, so a lookup that opened this one would hang
    // the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The name has the right extension and the file exists, so only its content can rule it out.
    std::ofstream(std::string(folder) + "/text.icc") << std::string(400, 'x');
    PDFDoc hostile;
    hostile.SetFolder(KvString(folder));
    OpenIntents(hostile, "[ 3 0 R ]");
    // Several of these end in a name that does exist in the folder, the /Mac path with its colons
    // among them, so a null result is not just a file that was missing.
    for (const char* reference : {"<< /F (fifo.icc) >>", "<< /F (text.icc) >>", "<< /F (/dev/zero) >>",
                             "<< /Unix (/etc/passwd) >>", "<< /F (..) >>", "<< /Mac (Disk:Folder:fifo.icc) >>"})
    {
        KvStream* stream = PDFTools::StreamFromURL(Parse(hostile, reference));
        EXPECT_EQ(stream, nullptr) << reference;
        if (stream != nullptr) stream->Delete();
    }
    unlink(fifo.c_str());
    unlink((std::string(folder) + "/text.icc").c_str());
    rmdir(folder);

    std::string message;
    // A reference that leads to no usable file gives null, but a value of the wrong type raises an
    // error.
    EXPECT_EQ(ErrorOf([&] { PDFTools::StreamFromURL(Parse(hostile, "12")); }, &message), 62u);
    EXPECT_EQ(message, "expected dict, not int");
}

TEST(PDFOutputIntent, EmbeddedFileComesBeforeTheFileOnDisk)
{
    PDFDoc doc;
    OpenIntents(doc, "[ ]", {StreamObject("", "embedded bytes")});
    // This folder holds a real Gray.icc, so both sources could answer and the bytes read show
    // which one was taken.
    doc.SetFolder(KvString(IccFolder().c_str()));
    KvSmartPtr<KvStream> stream(PDFTools::StreamFromURL(Parse(doc, "<< /F (Gray.icc) /EF << /F 3 0 R >> >>")), true);
    ASSERT_NE(stream.Get(), nullptr);
    char text[32] = {};
    unsigned long got = 0;
    stream->Read(text, sizeof text, &got);
    EXPECT_EQ(std::string(text, got), "embedded bytes");
}

TEST(PDFOutputIntent, ReportKeysAndEvents)
{
    KvReport report;
    report.SetValue(KvString("a/b"), KvString("1"));
    ASSERT_NE(report.GetDB(KvString("_Values")), nullptr);
    EXPECT_EQ(report.GetDB(KvString("_Values"))->GetCount(), 1);
    // The slash in the key is escaped, so a/b stays one entry under _Values and does not become a
    // group a with a key b.
    EXPECT_EQ(report.GetDB(KvString("_Values"))->GetIndexedName(0), "a\\/b");
    report.AddEvent(KvString("Warnings"), KvString("w"), false);
    // With false, an event whose text is already in the list is not added again; with true, as
    // further down, it is added under the next index.
    report.AddEvent(KvString("Warnings"), KvString("w"), false);
    EXPECT_EQ(report.GetDB(KvString("Warnings"))->GetCount(), 1);
    EXPECT_EQ(report.GetString(KvString("Warnings/0"), KvString()), "w");
    report.AddEvent(KvString("Warnings"), KvString("w"), true);
    EXPECT_EQ(report.GetString(KvString("Warnings/1"), KvString()), "w");
}

TEST(PDFOutputIntent, ResourcesAreInheritedAlongParentsThatMayLoop)
{
    PDFDoc doc;
    doc.Open(Bytes(MakePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font 7 >> >>",
                            "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R /Resources 12 >>",
                            "<< /Parent 6 0 R /Resources 1 >>", "<< /Parent 5 0 R >>"})),
             true, false, false);
    // Page 3 has no Resources and page 4 has the number 12 there, so both must fall back to the
    // dictionary of their parent, known by its Font key.
    for (int page : {3, 4})
    {
        const PDFObj resources = PDFTools::FindResourceDict(doc.Resolve(page));
        ASSERT_EQ(resources.GetType(), PDFObj::kDict);
        EXPECT_TRUE(resources.DictKnown(doc.String2Name("Font")));
    }
    // A Parent chain that loops ends, with the last Resources value read (object 5's 1,
    // met again through the reference to it).
    EXPECT_EQ(PDFTools::FindResourceDict(doc.Resolve(5)).GetInt(), 1);
}

} // namespace file_PDFOutputIntentTest
