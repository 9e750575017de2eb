/*
 * Each test builds a small PDF in memory, lets a PDFInfo analyse it and checks what it collected:
 * spot colours, printing order, images, forms, colour spaces and output intent data. OpenPage
 * writes the document, Analyze runs the walk and returns the spot names, and CalcColorant then
 * turns single names into colours. The cases with broken input expect numbered errors, caught with
 * ErrorOf. Objects refer to each other by number, so the position of a text in the list given to
 * MakePDF matters. A document on the stack is declared before its PDFInfo, so that it outlives the
 * reference the PDFInfo holds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvPDF/PDFInfo.h"
#include "PDFTestSupport.h"
#include "support/TestPaths.h"

namespace file_PDFInfoTest
{

using namespace pdftest;

namespace
{

// Orange over Lab: tint 1 gives (65, 45, 70).
const char* const kOrangeLab = "[/Separation /Orange [/Lab << /WhitePoint [0.9642 1 0.8249] >>] "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [65 45 70] /N 1 >>]";


// A document of one page with the resource dictionary text, and further objects (object
// 5 on). Object 4 is a type 4 tint function of any number of inputs (it keeps its first
// input) to CMYK.
void OpenPage(PDFDoc& doc, const std::string& resources, const std::vector<std::string>& objects = {},
              const std::string& catalogExtra = "")
{
    // The position in this list is the object number: the catalog is 1, the page 3, the tint
    // function 4. Inserting an entry would break the references written as "4 0 R" in the tests.
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources " + resources + " >>",
        StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                     "{ pop pop pop 0 0 0 0 }"),
    };
    // Appended last, so the first extra object becomes 5, the next 6 and so on.
    all.insert(all.end(), objects.begin(), objects.end());
    doc.Open(Bytes(MakePDF(all)), true, false, false);
}

// Copies the names into strings of their own, so the result can be compared with a plain list and
// still be used after the PDFInfo and its document are gone.
std::vector<std::string> Inks(const InkColorSpace& inks)
{
    std::vector<std::string> out;
    for (int i = 0; i < inks.GetDim(); ++i)
        out.push_back(inks.GetInkName(i).c_str());
    return out;
}

std::vector<std::string> Analyze(PDFInfo& info, PDFDoc& doc)
{
    // With true, info.Analyze takes over one reference to the document. The callers' documents
    // live on the stack, so an extra reference is added for it to give back; without it the
    // release would try to delete a stack object.
    doc.NewRef();
    info.Analyze(&doc, true);
    return Inks(info.GetSpotColors());
}

} // namespace

// Covers which names count as spot colours. Cyan, Magenta, Yellow, Black, All and None are left
// out, but the match is by exact case, so "cyan" stays. The base of an Indexed space counts, and
// the entry under the key _KV_VALUES does not.
TEST(PDFInfo, SpotColoursAreSortedByteWiseWithoutProcessNames)
{
    PDFDoc doc;
    OpenPage(doc, std::string("<< /ColorSpace << /CS0 ") + kOrangeLab +
                      " /CS1 [/DeviceN [/green /Cyan /Blue] /DeviceCMYK 4 0 R]"
                      " /CS2 [/Separation /All /DeviceCMYK 4 0 R] /CS3 [/Separation /None /DeviceCMYK 4 0 R]"
                      " /CS4 [/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK 4 0 R]"
                      " /CS5 [/Separation /cyan /DeviceCMYK 4 0 R] /CS6 [/Indexed [/Separation /Spot_1 /DeviceGray 4 0 R] 1 <00FF>]"
                      " /CS7 [/Separation /Spot#201 /DeviceGray 4 0 R] /_KV_VALUES [/Separation /Hidden /DeviceGray 4 0 R] >> >>");
    PDFInfo info;
    // Byte order puts capitals before small letters, and "Spot 1" (written Spot#201, where #20 is
    // a blank) before "Spot_1", since a blank is 0x20 and an underscore 0x5F.
    EXPECT_EQ(Analyze(info, doc), (std::vector<std::string>{"Blue", "Orange", "Spot 1", "Spot_1", "cyan", "green"}));

    // At full tint the exponential function returns its C1: for L, 100 + 1 * (65 - 100) = 65.
    const KvVector orange = info.CalcColorant(KvString("Orange"), KvSig("Lab "), 7, false);
    ASSERT_EQ(orange.GetDim(), 3);
    EXPECT_EQ(orange.GetType(), KvSig("Lab "));
    EXPECT_NEAR(orange[0], 65, 1e-9);
    EXPECT_NEAR(orange[1], 45, 1e-9);
    EXPECT_NEAR(orange[2], 70, 1e-9);
    // The last argument decides what an unknown name does: false returns a vector of dimension 0,
    // true raises error 9.
    EXPECT_EQ(info.CalcColorant(KvString("Nobody"), 0, 7, false).GetDim(), 0);
    EXPECT_EQ(ErrorOf([&] { info.CalcColorant(KvString("Nobody"), 0, 7, true); }), 9u);
    // Blue stands only in a DeviceN space: not found among Separation spaces.
    EXPECT_EQ(info.CalcColorant(KvString("Blue"), 0, 2, false).GetDim(), 0);
    // Flag 4 lets the look-up use DeviceN spaces, and type 0 asks for no particular colour type,
    // so the CMYK alternate is returned.
    EXPECT_EQ(info.CalcColorant(KvString("Blue"), 0, 4, false).GetType(), KvSig("CMYK"));
}

// Brand stands in two spaces, a Separation over CMYK and a DeviceN over Lab, and the requested
// type selects between them.
TEST(PDFInfo, ColourTypeChoosesAmongCandidateSpaces)
{
    PDFDoc doc;
    OpenPage(
        doc,
        "<< /ColorSpace << /A [/Separation /Brand /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>] /B [/DeviceN [/Brand /Other] [/Lab << /WhitePoint "
        "[0.9642 1 0.8249] >>] "
        "5 0 R] >> >>",
        {StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 100 -128 127 -128 127]",
                      "{ pop dup -50 mul 100 add exch dup 60 mul exch 70 mul }")});
    PDFInfo info;
    Analyze(info, doc);
    // Brand at 1 and Other at 0 go through object 5: the pop drops Other, then 1 * -50 + 100 = 50,
    // 1 * 60 = 60 and 1 * 70 = 70, giving Lab (50, 60, 70).
    const KvVector lab = info.CalcColorant(KvString("Brand"), KvSig("Lab "), 7, false);
    EXPECT_EQ(lab.GetType(), KvSig("Lab "));
    EXPECT_NEAR(lab[1], 60, 1e-9);
    const KvVector any = info.CalcColorant(KvString("brand"), 0, 7, false); // loose name match
    EXPECT_EQ(any.GetType(), KvSig("CMYK"));
    // The function yields 0.5 for magenta, while the colorant comes back in percent, hence 50.
    EXPECT_NEAR(any[1], 50, 1e-9);
}

TEST(PDFInfo, PrintingOrderFromMixingHints)
{
    // Returns the printing order for a page with the given DeviceN entries. The Separation S makes
    // C a spot colour in every case, even when no hint mentions it.
    auto order = [](const std::string& hints, const std::string& catalogExtra = "")
    {
        PDFDoc doc;
        OpenPage(doc, "<< /ColorSpace << /S [/Separation /C /DeviceCMYK 4 0 R] " + hints + " >> >>", {}, catalogExtra);
        PDFInfo info;
        Analyze(info, doc);
        return Inks(info.GetPrintingOrder());
    };
    const std::string ca = "/D1 [/DeviceN [/C /A] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [/C /A] >> >>]";
    const std::string ba = "/D2 [/DeviceN [/B /A] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [/B /A] >> >>]";
    const std::string ab = "/D0 [/DeviceN [/A /B] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [/A /B] >> >>]";
    const std::string cba = "/D1 [/DeviceN [/C /B /A] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [/C /B /A] >> >>]";
    // No single order holds A, B and C, so the two are merged: C and B must both precede A.
    // Nothing ranks B against C, and the expected result has B first.
    EXPECT_EQ(order(ca + " " + ba), (std::vector<std::string>{"B", "C", "A"}));
    // One order that names all the spot colours is taken as it stands.
    EXPECT_EQ(order(cba), (std::vector<std::string>{"C", "B", "A"}));
    // The two orders contradict each other, yet the merge must end and list A and B once. C is in
    // neither order and so is absent.
    EXPECT_EQ(order(ab + " " + ba), (std::vector<std::string>{"A", "B"}));
    // An output intent that lists every spot colour wins; the DeviceN hints are not read.
    EXPECT_EQ(order(ca + " " + ba,
                    "/OutputIntents [ << /Type /OutputIntent /S /GTS_PDFX "
                    "/MixingHints << /PrintingOrder [/A /C /B] >> >> ]"),
              (std::vector<std::string>{"A", "C", "B"}));
}

// The resources contain cycles on purpose: a form that draws itself and two images that are each
// other's soft mask. The walk must end and record each of them once.
TEST(PDFInfo, WalkReachesFormsImagesMasksShadingsAndPatterns)
{
    PDFDoc doc;
    OpenPage(doc,
             "<< /XObject << /F 5 0 R /I 6 0 R >> /Pattern << /T << /PatternType 1 /PaintType 1 /Resources 8 0 R >> "
             "/S << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace [/Separation /ShadedInk /DeviceGray 4 0 R] >> >> >> "
             "/ExtGState << /G << /SMask << /Subtype /Luminosity /G 9 0 R >> >> >> >>",
             {
                 // 5: a form that draws itself and carries a Separation colour space.
                 StreamObject("/Type /XObject /Subtype /Form /Resources << /XObject << /Me 5 0 R >> /ColorSpace "
                              "<< /X [/Separation /FormInk /DeviceGray 4 0 R] >> >>",
                              ""),
                 // 6 and 7: images whose soft masks point at each other.
                 StreamObject("/Type /XObject /Subtype /Image /ColorSpace [/Separation /ImageInk /DeviceGray 4 0 R] "
                              "/SMask 7 0 R",
                              ""),
                 StreamObject("/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /SMask 6 0 R", ""),
                 // 8: the tiling pattern's resources: its colour spaces count, its forms are not walked.
                 "<< /ColorSpace << /P [/Separation /PatternInk /DeviceGray 4 0 R] >> /XObject << /Hidden 10 0 R >> >>",
                 // 9: the soft mask's group form.
                 StreamObject("/Type /XObject /Subtype /Form /Resources << /ColorSpace << /M [/Separation /MaskInk "
                              "/DeviceGray 4 0 R] >> >>",
                              ""),
                 // 10: only reachable through the pattern.
                 StreamObject("/Type /XObject /Subtype /Form /Resources << /ColorSpace << /H [/Separation /HiddenInk "
                              "/DeviceGray 4 0 R] >> >>",
                              ""),
             });
    PDFInfo info;
    EXPECT_EQ(Analyze(info, doc),
              (std::vector<std::string>{"FormInk", "ImageInk", "MaskInk", "PatternInk", "ShadedInk"}));
    // Objects 6 and 7; the second is reached through the first one's soft mask.
    EXPECT_EQ(info.GetImages().GetCount(), 2);
    // Objects 5 and 9. Object 10 hangs on the pattern's resources and is not counted.
    EXPECT_EQ(info.GetForms().GetCount(), 2);
    // The soft mask's DeviceGray is an image colour space (flag 1).
    bool grayFromImage = false;
    // Colour spaces and source flags are parallel lists, matched by index. Comparing for equality
    // demands that the space came from images alone; object 7's DeviceGray is the one space here
    // written as a bare name.
    for (int i = 0; i < info.GetColorSpaces().GetCount(); ++i)
        if (info.GetColorSpaces()[i].GetType() == PDFObj::kName && info.GetSourceFlags()[i] == PDFInfo::kSourceImage)
            grayFromImage = true;
    EXPECT_TRUE(grayFromImage);
}

TEST(PDFInfo, DocumentWithoutPagesStillReadsItsOutputIntent)
{
    std::ifstream in(TestData("icc/Gray.icc"), std::ios::binary);
    std::stringstream profile;
    profile << in.rdbuf();
    // On the heap because Analyze is called directly with true: the PDFInfo takes over this
    // reference, so the test does not release it.
    PDFDoc* doc = new PDFDoc;
    doc->Open(Bytes(MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFX "
                             "/DestOutputProfile 3 0 R /SpectralData << /Orange 4 0 R >> >> ] >>",
                             "<< /Type /Pages /Kids [] /Count 0 >>", StreamObject("/N 1", profile.str()),
                             StreamObject("", "<cc:CxF/>")})),
              true, false, false);
    PDFInfo info;
    info.Analyze(doc, true);
    EXPECT_EQ(info.GetSpotColors().GetDim(), 0);
    EXPECT_EQ(info.GetColorSpaces().GetCount(), 0);
    ASSERT_NE(info.GetOutputIntentProfile(), nullptr);
    // The ink comes from the gray profile, whereas the spectral colorant below takes its name from
    // the key in SpectralData and its text from the stream behind it.
    EXPECT_EQ(Inks(info.GetOutputIntentInks()), std::vector<std::string>{"Black"});
    EXPECT_EQ(Inks(info.GetSpectralColorants()), std::vector<std::string>{"Orange"});
    ASSERT_EQ(info.GetSpectralData().GetCount(), 1);
    EXPECT_EQ(info.GetSpectralData()[0], "<cc:CxF/>");

    PDFInfo none;
    EXPECT_EQ(ErrorOf([&] { none.Analyze(nullptr, false); }), 3u);
}

TEST(PDFInfo, DeepFormChainsAndBadSoftMasksAreErrors)
{
    std::vector<std::string> forms;
    // Form i is object i + 5 and draws object i + 6, so the 300 forms make one chain without a
    // cycle. Remembering visited forms does not shorten it; the depth limit has to stop it.
    for (int i = 0; i < 300; ++i)
        forms.push_back(StreamObject("/Type /XObject /Subtype /Form /Resources << /XObject << /N " + std::to_string(i + 6) +
                                         " 0 R >> >>",
                                     ""));
    PDFDoc doc;
    OpenPage(doc, "<< /XObject << /F 5 0 R >> >>", forms);
    PDFInfo info;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Analyze(info, doc); }, &message), 62u);
    EXPECT_EQ(message, "Forms nested too deeply");

    PDFDoc mask;
    // The soft mask has no G entry, so its group form resolves to null. That must be reported as
    // an error, not passed over.
    OpenPage(mask, "<< /ExtGState << /G << /SMask << /Subtype /Luminosity >> >> >> >>");
    PDFInfo maskInfo;
    EXPECT_EQ(ErrorOf([&] { Analyze(maskInfo, mask); }, &message), 62u);
    EXPECT_EQ(message, "expected dict, not null");
}

} // namespace file_PDFInfoTest
