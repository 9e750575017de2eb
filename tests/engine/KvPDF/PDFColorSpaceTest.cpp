/*
 * Checks how PDF colour space objects become channel counts, type signatures, colorant names and
 * engine colour values. A space is written as PDF syntax, parsed against a PDFDoc and handed to
 * the PDFTools queries, to PDF2ColorTrafo for component values, or to GetTintTrafo for spot inks.
 * Refusals are checked through ErrorOf, which yields the error code (0 when nothing failed) and
 * fills in the message. Each test builds its own documents, so the tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFColorSpaces.h"
#include "KvPDF/PDFStreams.h"
#include "PDFTestSupport.h"

namespace file_PDFColorSpaceTest
{

using namespace pdftest;

namespace
{

// The list starts with one entry so that three outcomes can be told apart: "kept" alone means
// GetChannelNames left the list untouched, other names mean it replaced the content, and an empty
// result means it cleared the list.
std::vector<std::string> Names(const PDFObj& space)
{
    KvArray<KvString> names;
    names.AddBack(KvString("kept"));
    PDFTools::GetChannelNames(space, names);
    std::vector<std::string> out;
    for (int i = 0; i < names.GetCount(); ++i)
        out.push_back(names[i].c_str());
    return out;
}

// Builds a fresh PDF2ColorTrafo on each call, so an error from its constructor and one from
// Transform both reach the caller. The input vector gets only a size, no colour type; callers pass
// one value per channel of the space.
KvVector Convert(PDFDoc& doc, const char* space, std::vector<double> values)
{
    PDF2ColorTrafo t(Parse(doc, space));
    KvVector v(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int>(i)] = values[i];
    return t.Transform(v);
}

} // namespace

// Puts each space through three independent queries. A type of 0 is the answer for Pattern and
// Indexed, which still count as one channel.
TEST(PDFColorSpace, FamiliesAnswerCountsNamesAndTypes)
{
    PDFDoc doc;
    struct Case
    {
        const char* space;
        int channels;
        unsigned long type;
        // {"kept"} means that the family supplies no names, as with DeviceGray or Lab, and that
        // the caller's list must survive.
        std::vector<std::string> names;
    } cases[] = {
        {"/DeviceGray", 1, KvSig("GRAY"), {"kept"}},
        {"/DeviceRGB", 3, KvSig("RGB "), {"RGB_R", "RGB_G", "RGB_B"}},
        {"/DeviceCMYK", 4, KvSig("CMYK"), {"Cyan", "Magenta", "Yellow", "Black"}},
        {"[/DeviceCMYK]", 4, KvSig("CMYK"), {"Cyan", "Magenta", "Yellow", "Black"}},
        {"/Pattern", 1, 0, {"kept"}},
        {"[/Pattern /DeviceRGB]", 1, 0, {"kept"}},
        {"[/CalGray << >>]", 1, KvSig("GRAY"), {"kept"}},
        {"[/CalRGB << >>]", 3, KvSig("RGB "), {"kept"}},
        {"[/Lab << >>]", 3, KvSig("Lab "), {"kept"}},
        {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", 1, 0, {"kept"}},
        {"[/Separation /Orange /DeviceCMYK null]", 1, KvColorType::Dim2MultiColorSpace(1), {"Orange"}},
        {"[/Separation [/Orange] /DeviceCMYK null]", 1, KvColorType::Dim2MultiColorSpace(1), {"Orange"}},
        {"[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK null]", 4, KvSig("CMYK"),
         {"Cyan", "Magenta", "Yellow", "Black"}},
        {"[/DeviceN [/A /B /C] /DeviceCMYK null]", 3, KvColorType::Dim2MultiColorSpace(3), {"A", "B", "C"}},
    };
    for (const Case& c : cases)
    {
        const PDFObj space = Parse(doc, c.space);
        // The space text is streamed into each check because the loop would otherwise not show
        // which row failed.
        EXPECT_EQ(PDFTools::ChannelsOfCS(space), c.channels) << c.space;
        EXPECT_EQ(PDFTools::Obj2ColorSpace(space, 0), c.type) << c.space;
        EXPECT_EQ(Names(space), c.names) << c.space;
    }
    // A default-constructed object empties the list, unlike a space without names, which leaves it
    // alone.
    EXPECT_EQ(Names(PDFObj()), std::vector<std::string>{});
    // For inks the colorant names decide, not the count: four process names give CMYK, while A B C
    // D give the four-channel signature that is not CMYK. Obj2ColorSpace looks at the same A B C D
    // space and answers CMYK, so the two functions are not interchangeable.
    EXPECT_EQ(PDFTools::ColorSpace2InkColorSpace(Parse(doc, "[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK null]"))
                  .GetType(),
              KvSig("CMYK"));
    EXPECT_EQ(PDFTools::ColorSpace2InkColorSpace(Parse(doc, "[/DeviceN [/A /B /C /D] /DeviceCMYK null]")).GetType(),
              KvColorType::Dim2MultiColorSpaceNOCMYK(4));
    EXPECT_EQ(PDFTools::Obj2ColorSpace(Parse(doc, "[/DeviceN [/A /B /C /D] /DeviceCMYK null]"), 0), KvSig("CMYK"));

    std::string message;
    EXPECT_EQ(ErrorOf([&] { PDFTools::ChannelsOfCS(Parse(doc, "/Unknown")); }, &message), 19u);
    EXPECT_EQ(message, "PDF colour space Unknown is none the reader knows");
    // (Lab) is a PDF string, not a name, so the array has no family even though its text matches
    // one.
    EXPECT_EQ(ErrorOf([&] { PDFTools::ChannelsOfCS(Parse(doc, "[(Lab)]")); }, &message), 19u);
    EXPECT_EQ(message, "PDF colour space: it is an array without a family name, not a name or an "
                       "array of a family name");
    EXPECT_EQ(ErrorOf([&] { PDFTools::GetCSName(Parse(doc, "12")); }, &message), 62u);
    EXPECT_EQ(message, "pdfErrExpectedName");
    // Input that ChannelsOfCS or GetCSName refuses gets a plain 0 here, the same answer as the
    // valid Pattern space. A caller cannot tell malformed from untyped by this value.
    EXPECT_EQ(PDFTools::Obj2ColorSpace(Parse(doc, "[(Lab)]"), 0), 0u);
    EXPECT_EQ(PDFTools::Obj2ColorSpace(Parse(doc, "12"), 0), 0u);
    EXPECT_EQ(PDFTools::Obj2ColorSpace(Parse(doc, "/Pattern"), 0), 0u);
}

TEST(PDFColorSpace, ICCBasedFollowsAlternatesUpToHundredLevels)
{
    // The two counts sit on either side of the limit: 100 nested ICCBased streams resolve, one
    // more is an error.
    for (int levels : {100, 101})
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
        for (int i = 0; i < levels; ++i)
        {
            // Objects 1 and 2 are the catalog and the page tree, so stream i is object i + 3 and
            // its alternate is object i + 4. With 100 levels the chain runs from object 3 to
            // object 102, and that last one names DeviceCMYK and ends it.
            const std::string alternate = i + 1 < levels
                                              ? "[/ICCBased " + std::to_string(i + 4) + " 0 R]"
                                              : std::string("/DeviceCMYK");
            // The body "x" is far shorter than an ICC header, so the type cannot come from a
            // profile.
            objects.push_back(StreamObject("/N 4 /Alternate " + alternate, "x"));
        }
        PDFDoc doc;
        doc.Open(Bytes(MakePDF(objects)), true, false, false);
        const PDFObj space = Parse(doc, "[/ICCBased 3 0 R]");
        std::string message;
        unsigned long type = 0;
        const unsigned long code = ErrorOf([&] { type = PDFTools::Obj2ColorSpace(space, 0); }, &message);
        if (levels == 100)
        {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(type, KvSig("CMYK"));
            EXPECT_EQ(PDFTools::ChannelsOfCS(space), 4);
        }
        else
        {
            EXPECT_EQ(code, 62u);
            EXPECT_EQ(message, "Invalid colorspace");
        }
    }
    PDFDoc doc;
    doc.Open(Bytes(MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                            StreamObject("/N 2", "x")})),
             true, false, false);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { PDFTools::ChannelsOfCS(Parse(doc, "[/ICCBased 3 0 R]")); }, &message),
              19u);
    EXPECT_EQ(message, "PDF ICCBased colour space: its /N is 2, not 1, 3 or 4");
    EXPECT_EQ(
        ErrorOf([&] { PDFTools::Obj2ColorSpace(Parse(doc, "[/ICCBased 3 0 R]"), 0); }, &message),
        19u);
    // Asking for names does not trip over the bad /N: the list is left as it was.
    EXPECT_EQ(Names(Parse(doc, "[/ICCBased 3 0 R]")), std::vector<std::string>{"kept"});
}

// Each device family has its own scale. Gray is inverted into ink percent, (1 - 0.25) * 100 = 75,
// so PDF white 1 becomes 0; RGB is multiplied by 255, CMYK by 100, and Lab under a D50 white is
// passed on as it stands.
TEST(PDFColorSpace, ComponentValuesBecomeEngineValues)
{
    PDFDoc doc;
    const KvVector gray = Convert(doc, "/DeviceGray", {0.25});
    EXPECT_DOUBLE_EQ(gray[0], 75);
    EXPECT_EQ(gray.GetType(), KvSig("GRAY"));
    EXPECT_DOUBLE_EQ(Convert(doc, "/DeviceGray", {1})[0], 0);
    // A gray of 7 was reported, inverted, as -600: the value is quoted as given.
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Convert(doc, "/DeviceGray", {7}); }, &message), 10u);
    EXPECT_NE(message.find("PDF DeviceGray value 7 is not within 0 to 1"), std::string::npos)
        << message;
    const KvVector rgb = Convert(doc, "/DeviceRGB", {1, 0.5, 0});
    EXPECT_DOUBLE_EQ(rgb[0], 255);
    EXPECT_DOUBLE_EQ(rgb[1], 127.5);
    EXPECT_DOUBLE_EQ(rgb[2], 0);
    const KvVector cmyk = Convert(doc, "/DeviceCMYK", {0.1, 0.2, 0.3, 1});
    EXPECT_DOUBLE_EQ(cmyk[0], 10);
    EXPECT_DOUBLE_EQ(cmyk[3], 100);
    const KvVector lab = Convert(doc, "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {50, 10, -20});
    EXPECT_EQ(lab.GetType(), KvSig("Lab "));
    EXPECT_DOUBLE_EQ(lab[2], -20);
    KvVector in(1, KvSig("GRAY"), 0.5);
    // An Indexed space passes the vector through with its value and type intact: GRAY stays GRAY
    // although the base is DeviceRGB, and no palette lookup takes place.
    PDF2ColorTrafo indexed(Parse(doc, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]"));
    const KvVector same = indexed.Transform(in);
    EXPECT_EQ(same.GetType(), KvSig("GRAY"));
    EXPECT_DOUBLE_EQ(same[0], 0.5);
}

// Lab values are relative to their space's white point: D50, in any digits or left out,
// reads as it is; another white is adapted to the engine's D50 Lab (Bradford), so that
// the paper white stays white; a white point no light has is refused, naming the space.
TEST(PDFColorSpace, LabWhitePointsAreD50OrAdaptedOrRefused)
{
    PDFDoc doc;
    for (const char* space : {"[/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                              "[/Lab << /WhitePoint [0.96422 1 0.82521] >>]", "[/Lab << >>]"})
    {
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so even the small shift from
        // adapting 0.82521 to 0.8249 would fail here.
        const KvVector same = Convert(doc, space, {50, 10, -20});
        EXPECT_DOUBLE_EQ(same[0], 50) << space;
        EXPECT_DOUBLE_EQ(same[1], 10) << space;
        EXPECT_DOUBLE_EQ(same[2], -20) << space;
    }
    // D65: Lab 50 10 -20 to XYZ under 95.05 100 108.9, Bradford to 96.42 100 82.49, Lab.
    const char* d65 = "[/Lab << /WhitePoint [0.9505 1 1.089] >>]";
    // Worked through: L* 50 gives fy = 66/116 = 0.569, so fx = 0.589 and fz = 0.669. Their cubes
    // times the D65 white give XYZ of about 19.42 18.42 32.60, which the Bradford step then moves
    // to D50.
    const KvVector adapted = Convert(doc, d65, {50, 10, -20});
    EXPECT_EQ(adapted.GetType(), KvSig("Lab "));
    EXPECT_NEAR(adapted[0], 49.8111, 2e-3);
    EXPECT_NEAR(adapted[1], 7.9672, 2e-3);
    EXPECT_NEAR(adapted[2], -20.1629, 2e-3);
    // a* and b* are clipped to the space's Range (-100 100 -100 100 without one) before
    // anything else; L* is not.
    const KvVector narrow = Convert(doc, "[/Lab << /Range [-10 10 -5 20] >>]", {62, 48, -68});
    // Range lists the a* pair first, then the b* pair: 48 is cut to 10 and -68 to -5, while 62 is
    // left alone.
    EXPECT_DOUBLE_EQ(narrow[0], 62);
    EXPECT_DOUBLE_EQ(narrow[1], 10);
    EXPECT_DOUBLE_EQ(narrow[2], -5);
    const KvVector wide = Convert(doc, "[/Lab << >>]", {50, 120, -130});
    EXPECT_DOUBLE_EQ(wide[1], 100);
    EXPECT_DOUBLE_EQ(wide[2], -100);
    // An explicit Range replaces the default rather than narrowing it, so 120 passes here.
    EXPECT_DOUBLE_EQ(Convert(doc, "[/Lab << /Range [-128 127 -128 127] >>]", {50, 120, -1})[1],
                     120);
    // L* 100 with no a* or b* is the source white itself, which adaptation maps onto the D50
    // white.
    const KvVector paper = Convert(doc, d65, {100, 0, 0});
    EXPECT_NEAR(paper[0], 100, 1e-9);
    EXPECT_NEAR(paper[1], 0, 1e-9);
    EXPECT_NEAR(paper[2], 0, 1e-9);

    const struct
    {
        const char* space;
        // A part of the expected message, searched for rather than compared whole.
        const char* named;
    } refused[] = {
        {"[/Lab << /WhitePoint [5 1 0.01] >>]",
         "PDF Lab colour space: its WhitePoint [5 1 0.01] is no white"},
        {"[/Lab << /WhitePoint [0.9 0 0.8] >>]", "is no white"},
        {"[/Lab << /WhitePoint [0.9642 1] >>]",
         "PDF Lab colour space: its WhitePoint is not three numbers"},
        {"[/Lab << /WhitePoint [/D50 1 0.8] >>]", "not three numbers"},
        // A Range was never read: a word, an inverted pair, too few numbers or a number
        // alone passed.
        {"[/Lab << /Range /Wide >>]", "PDF Lab colour space: its Range is not four numbers"},
        {"[/Lab << /Range [10 -10 -10 10] >>]", "its Range is not four numbers"},
        {"[/Lab << /Range [-10 10 -10] >>]", "its Range is not four numbers"},
        {"[/Lab << /Range 7 >>]", "its Range is not four numbers"},
    };
    for (const auto& r : refused)
    {
        std::string message;
        // Construction alone must fail; no colour is transformed.
        EXPECT_EQ(ErrorOf([&] { PDF2ColorTrafo t(Parse(doc, r.space)); }, &message), 10u)
            << r.space;
        EXPECT_NE(message.find(r.named), std::string::npos) << message;
    }
    // Through a spot colour's tint: the colorant is named.
    std::string message;
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      PDFTools::GetTintTrafo(Parse(
                          doc, "[/Separation /Orange [/Lab << /WhitePoint [5 1 0.01] >>] "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] "
                               "/N 1 >>]"));
                  },
                  &message),
              10u);
    // The error keeps code 10 on its way through GetTintTrafo, and its text gains the colorant in
    // front of the space's own message.
    EXPECT_NE(message.find("the alternate space of the colorant 'Orange': PDF Lab colour space"),
              std::string::npos)
        << message;
    const PDFObj spot =
        Parse(doc, std::string("[/Separation /Orange ") + d65 +
                       " << /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 10 -20] /N 1 >>]");
    KvSmartPtr<KvTrafoList> tint(PDFTools::GetTintTrafo(spot), true);
    // Tints go in as ink percent, so 100 is the function's input 1 and yields C1. That is the same
    // Lab colour as converted above, so a matching a* shows that the tint path adapts the white
    // too.
    const KvVector full = tint->Transform(KvVector(1, KvColorType::Dim2MultiColorSpace(1), 100.0));
    EXPECT_NEAR(full[1], 7.9672, 2e-3);
}

TEST(PDFColorSpace, TintTransformsGiveTheAlternateColour)
{
    PDFDoc doc;
    const PDFObj lab = Parse(doc, "[/Separation /Orange [/Lab << /WhitePoint [0.9642 1 0.8249] >>] "
                                  "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [65 45 70] /N 1 >>]");
    KvSmartPtr<KvTrafoList> tint(PDFTools::GetTintTrafo(lab), true);
    // The list is one step longer for this Lab alternate than for the DeviceCMYK one below.
    EXPECT_EQ(tint->Size(), 4);
    const KvVector full = tint->Transform(KvVector(1, KvColorType::Dim2MultiColorSpace(1), 100.0));
    EXPECT_EQ(full.GetType(), KvSig("Lab "));
    EXPECT_NEAR(full[0], 65, 1e-9);
    EXPECT_NEAR(full[1], 45, 1e-9);
    EXPECT_NEAR(full[2], 70, 1e-9);
    // With N 1 the function is linear: 100 + 0.5 * (65 - 100) = 82.5.
    const KvVector half = tint->Transform(KvVector(1, KvColorType::Dim2MultiColorSpace(1), 50.0));
    EXPECT_NEAR(half[0], 82.5, 1e-9);

    // A DeviceN space with a single colorant takes the same one-channel input as a Separation. Its
    // C1 values are PDF fractions, so 0.6 comes out as 60 percent magenta.
    const PDFObj cmyk =
        Parse(doc, "[/DeviceN [/Orange] /DeviceCMYK "
                   "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>]");
    KvSmartPtr<KvTrafoList> inks(PDFTools::GetTintTrafo(cmyk), true);
    EXPECT_EQ(inks->Size(), 3);
    const KvVector orange =
        inks->Transform(KvVector(1, KvColorType::Dim2MultiColorSpace(1), 100.0));
    EXPECT_EQ(orange.GetType(), KvSig("CMYK"));
    EXPECT_NEAR(orange[1], 60, 1e-5);
    EXPECT_NEAR(orange[2], 100, 1e-9);

    std::string message;
    // The array ends after the alternate space. Counts, types and names are answered even for a
    // null tint function, as in the first test, but a transform cannot be built without one.
    EXPECT_EQ(ErrorOf([&]
                      { PDFTools::GetTintTrafo(Parse(doc, "[/Separation /Orange /DeviceCMYK]")); },
                      &message),
              19u);
    EXPECT_EQ(message, "its tint function is missing, not a dictionary or a stream");
}

} // namespace file_PDFColorSpaceTest
