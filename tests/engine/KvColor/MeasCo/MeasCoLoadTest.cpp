#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/Charts/KvChartFiles.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/MeasCo/MeasCoLoad.h"
#include "KvCore/KvError.h"
#include "KvCore/KvThreadError.h"
#include "KvMath/KvStatistic.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"

namespace file_MeasCoLoadTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kRGB = KvSig("RGB ");

// CGATS text of a chart.
std::string Text(const KvColorChart& chart)
{
    const KvString t = chart.WriteToString();
    return std::string(t.c_str(), static_cast<size_t>(t.length()));
}

std::string TwoPatchText(double l0 = 95.0, double l1 = 40.0)
{
    return Text(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}}),
                      Make(kLab, 3, {{l0, 0, -2}, {l1, -30, -40}})));
}

MeasCoData Load(MeasCoLoad& step, const MeasCoData& list = MeasCoData())
{
    return step.DoProcess(list, nullptr);
}

// Reads an RGB swatch file as the swatch reader does: an RGB device matrix, no
// measurements. Used only when no swatch reader is registered.
void RGBSwatches(KvColorChart& chart, const KvFileSpec&)
{
    chart.SetMatrix(Make(kRGB, 3, {{255, 0, 0}, {0, 255, 0}}), false);
}
} // namespace

TEST(MeasCoLoad, SettingsAndMarks)
{
    const std::string text = TwoPatchText();
    MeasCoLoad step;
    EXPECT_EQ(step.GetName(), "Load Data");
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("addData"), KvString("x")); }), 3u);
    EXPECT_EQ(ErrorOf([&] { static_cast<MeasCoTool&>(step).SetParam(KvMessage()); }), 3u);
    EXPECT_EQ(ErrorOf([&] { step.DoProcessPDF(MeasCoData(), nullptr); }), 1u);
    EXPECT_EQ(step.GetParam(KvString("MeasConds")), ""); // no CxF3 document yet
    EXPECT_FALSE(step.IsValid());                        // no file
    EXPECT_TRUE(step.CanProcess(MeasCoData()));

    // Neither data nor a file.
    EXPECT_EQ(ErrorOf([&] { Load(step); }), 3u);

    const struct
    {
        const char* markFile;
        bool marked;
    } marks[] = {{"1", true}, {"true", false}, {"0", false}, {"", false}};
    for (const auto& m : marks)
    {
        MeasCoLoad load;
        load.SetParam(KvString("AddData"), Str(text));
        load.SetParam(KvString("MarkFile"), KvString(m.markFile));
        MeasCoData list;
        list.Append(Chart(KvMatrix(), Make(kLab, 3, {{50, 0, 0}})), false);
        list.SetPos(0);
        const MeasCoData out = Load(load, list);
        ASSERT_EQ(out.GetCount(), 2) << m.markFile;
        EXPECT_FALSE(out.IsMarked(0));
        EXPECT_EQ(out.IsMarked(1), m.marked) << m.markFile;
        EXPECT_EQ(out.GetPos(), 1);
        EXPECT_FALSE(out.GetData(1).GetMatrix(kCMYK).Width() == 0);
        // The data text stays for the next run.
        EXPECT_EQ(Load(load, out).GetCount(), 3);
    }
}

TEST(MeasCoLoad, PreparedCharts)
{
    MeasCoLoad step;
    step.SetParam(KvString("AutoReorder"), KvString("0"));
    const MeasCoData none;

    // XYZ on the 0..100 scale becomes Lab; above 105 it stays XYZ.
    const struct
    {
        double maxY;
        unsigned long type;
    } scales[] = {{100.0, kLab}, {105.0, kLab}, {106.0, kXYZ}};
    for (const auto& s : scales)
    {
        const MeasCoData out = step.DoProcessChart(
            none, Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {50, 0, 0, 0}}),
                        Make(kXYZ, 3, {{s.maxY * 0.96, s.maxY, s.maxY * 0.82}, {30, 40, 50}})));
        ASSERT_EQ(out.GetCount(), 1);
        EXPECT_EQ(out.GetCIEData(0).GetType(), s.type) << s.maxY;
        EXPECT_EQ(out.GetData(0).GetMatrixCount(), 2);
    }
    const MeasCoData lab = step.DoProcessChart(
        none, Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kXYZ, 3, {{96.42, 100, 82.49}})));
    EXPECT_NEAR(lab.GetCIEData(0)(0, 0), 100.0, 1e-6);

    // Spectra and Lab: only the spectra stay.
    KvColorChart both = Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kLab, 3, {{95, 0, -2}}));
    KvMatrix spectrum(36, 1, KvSig("refl"));
    spectrum.Fill(0.8);
    both.SetMatrix(spectrum, false);
    ASSERT_EQ(both.GetMatrixCount(), 3);
    const MeasCoData spectral = step.DoProcessChart(none, both);
    ASSERT_EQ(spectral.GetData(0).GetMatrixCount(), 2);
    EXPECT_TRUE(KvColorType::IsSpectralSpace(spectral.GetCIEData(0).GetType()));

    // Device values alone make a chart of device values alone.
    const MeasCoData device =
        step.DoProcessChart(none, Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()));
    ASSERT_EQ(device.GetCount(), 1);
    EXPECT_EQ(device.GetData(0).GetMatrixCount(), 1);

    // No data at all: error 19 naming the quoted path (32 when the file is a profile).
    std::string message;
    EXPECT_EQ(
        ErrorOf([&]
                { step.DoProcessChart(none, Chart(KvMatrix(), KvMatrix(), "/data/a \"b\".txt")); },
                &message),
        19u);
    EXPECT_EQ(message, "Missing Data: %PATH%=\"/data/a \\\"b\\\".txt\"");
    MeasCoLoad profile;
    profile.SetParam(KvString("AddFile"), KvString("/nonexistent/p.icc"));
    EXPECT_EQ(
        ErrorOf([&] { profile.DoProcessChart(none, Chart(KvMatrix(), KvMatrix(), "/data/p.icc")); },
                &message),
        32u);
    EXPECT_EQ(message, "Missing ICC Tag Error: %PATH%=\"/data/p.icc\"");
}

TEST(MeasCoLoad, SwatchFileWithoutMeasurements)
{
    TempFolder folder;
    // A version 1 swatch file of two RGB colours.
    const std::string bytes("\x00\x01\x00\x02"
                            "\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\xFF\xFF\x00\x00\x00\x00",
                            24);
    const std::string path = folder.Write("swatches.aco", bytes);
    // Without a registered swatch reader the file is read as the swatch reader reads it.
    const bool own = ErrorOf([&] { KvColorChart(KvFileSpec(Str(path))); }) == 1u;
    if (own) KvRegisterChartFileReader(kFileTypeACO, RGBSwatches);
    MeasCoLoad step;
    step.SetParam(KvString("AddFile"), Str(path));
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Load(step); }, &message), 19u);
    EXPECT_EQ(message,
              "Photoshop palette does not contain Lab or spectral data: %PATH%=\"" + path + "\"");
    if (own) KvRegisterChartFileReader(kFileTypeACO, nullptr);
}

TEST(MeasCoLoad, ReordersAKnownChart)
{
    int rowLength = -1;
    const KvMatrix eci = KvGetReference(12, &rowLength);
    ASSERT_EQ(eci.Width(), 1485);
    // The patches in reverse order; the measurement's first row holds the patch's index
    // in the reference.
    KvMatrix device(4, eci.Width(), kCMYK);
    KvMatrix measured(3, eci.Width(), kLab);
    for (int c = 0; c < eci.Width(); ++c)
    {
        const int from = eci.Width() - 1 - c;
        for (int r = 0; r < 4; ++r)
            device(r, c) = eci(r, from);
        measured(0, c) = from;
        measured(1, c) = 0.0;
        measured(2, c) = 0.0;
    }
    KvColorChart chart = Chart(device, measured);
    chart.SetInfo(KvColorChart::kInfoRowLength, 33);

    MeasCoLoad keep;
    keep.SetParam(KvString("AutoReorder"), KvString("0"));
    EXPECT_EQ(keep.DoProcessChart(MeasCoData(), chart).GetDeviceData(0)(0, 0), device(0, 0));

    MeasCoLoad step; // reorders by default
    step.SetParam(KvString("AutoReorder"), KvString("2"));
    const MeasCoData out = step.DoProcessChart(MeasCoData(), chart);
    const KvMatrix d = out.GetDeviceData(0);
    const KvMatrix m = out.GetCIEData(0);
    ASSERT_EQ(d.Width(), eci.Width());
    int misplaced = 0;
    for (int c = 0; c < eci.Width(); ++c)
    {
        for (int r = 0; r < 4; ++r)
            if (d(r, c) != eci(r, c)) ++misplaced;
        // A repeated patch takes the measurement of its first occurrence.
        const int index = static_cast<int>(m(0, c));
        for (int r = 0; r < 4; ++r)
            if (eci(r, index) != eci(r, c)) ++misplaced;
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(out.GetData(0).GetInfo(KvColorChart::kInfoRowLength, KvString("none")), "0");
}

// Other references in reverse order come back in their own order.
TEST(MeasCoLoad, ReordersOtherReferences)
{
    for (int number : {31, 4, 19})
    {
        const KvMatrix reference = KvGetReference(number, nullptr);
        KvMatrix device(reference.Height(), reference.Width(), reference.GetType());
        KvMatrix measured(3, reference.Width(), kLab);
        measured.Fill(50.0);
        for (int c = 0; c < reference.Width(); ++c)
            device.SetColVector(c, reference.GetColVector(reference.Width() - 1 - c));
        const MeasCoData out = MeasCoLoad().DoProcessChart(MeasCoData(), Chart(device, measured));
        EXPECT_TRUE(KvMatrixEqual(out.GetDeviceData(0), reference, 0.0)) << number;
    }
}

TEST(MeasCoLoad, MMDFileAddsEveryReadableBlock)
{
    TempFolder folder;
    const std::string mmd =
        "<mmd><source_longname>Press A</source_longname><x/><catch_IS12642>" + TwoPatchText(95) +
        "</catch_IS12642>\n<source_longname>Broken</source_longname><catch_IS12642>BEGIN_DATA "
        "nonsense</catch_IS12642>\n<source_longname>../../Press/B</source_longname>"
        "<catch_IS12642>" +
        TwoPatchText(90) + "</catch_IS12642><source_longname>Cut off</source_longname>";
    const std::string path = folder.Write("run 7.mmd", mmd);
    MeasCoLoad step;
    step.SetParam(KvString("AddFile"), Str(path));
    EXPECT_TRUE(step.IsValid());
    const MeasCoData out = Load(step);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetCIEData(0)(0, 0), 95.0);
    EXPECT_EQ(out.GetCIEData(1)(0, 0), 90.0);
    EXPECT_EQ(out.GetData(0).GetFileSpec().GetBaseName(), "run 7 (Press A)");
    // A source name from the file never leaves the MMD file's folder.
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetBaseName(), "run 7 (_._.._Press_B)");
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetPath(), Str(folder.Folder() + "/"));
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetType(), kFileTypeText);
    // A file of which nothing can be read is an error.
    MeasCoLoad broken;
    broken.SetParam(KvString("AddFile"),
                    Str(folder.Write("broken.mmd", "<source_longname>x</source_longname>"
                                                   "<catch_IS12642>BEGIN_DATA</catch_IS12642>")));
    EXPECT_EQ(ErrorOf([&] { Load(broken); }), 19u);
    // The file is used up; a second run has nothing to read.
    EXPECT_FALSE(step.IsValid());
    EXPECT_EQ(ErrorOf([&] { Load(step); }), 3u);
}

// Objects measured under one condition only: each condition's chart leaves the others
// out, and the warning the load leaves names, condition by condition in document order,
// the objects each chart lacks (it named the first chart's own objects, from the last
// condition's read), each with the condition it is measured under instead.
TEST(MeasCoLoad, CxFWarningNamesTheObjectsEachConditionLeavesOut)
{
    std::string doc = cxfsamples::Document(
        cxfsamples::Object("11", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) +
        cxfsamples::Object("12", "cyan", {"55", "-37", "-50"}, {"100", "0", "0", "0"}) +
        cxfsamples::Object("13", "magenta", {"48", "74", "-3"}, {"0", "100", "0", "0"}, "m2") +
        cxfsamples::Object("14", "yellow", {"89", "-5", "93"}, {"0", "0", "100", "0"}, "m2"));
    const std::string dev = "<cc:ColorSpecification Id=\"dev\">";
    const size_t at = doc.find(dev);
    ASSERT_NE(at, std::string::npos);
    doc.insert(at, "<cc:ColorSpecification Id=\"m2\"><cc:TristimulusSpec><cc:Illuminant>D65"
                   "</cc:Illuminant><cc:Observer>10_Degree</cc:Observer></cc:TristimulusSpec>"
                   "</cc:ColorSpecification>");
    TempFolder folder;
    const std::string path = folder.Write("two.cxf", doc);
    MeasCoLoad all;
    all.SetParam(KvString("AddFile"), Str(path));
    all.SetParam(KvString("ColorSpec"), KvString("all"));
    KvSetLastError(KvError());
    const MeasCoData out = Load(all);
    const KvError warning = KvGetLastError();
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetCIEData(0)(0, 1), 55.0); // the first chart: objects 11 and 12
    EXPECT_EQ(out.GetCIEData(1)(0, 1), 89.0); // the second: 13 and 14
    EXPECT_EQ(warning.GetErr(), 76u);
    const std::string message = warning.GetMessage() != nullptr ? warning.GetMessage() : "";
    const size_t first = message.find(
        "condition \"M1\": object \"13\" has no measurement, only ColorCIELab of condition "
        "\"m2\", object \"14\" has no measurement, only ColorCIELab of condition \"m2\"");
    const size_t second = message.find(
        "condition \"m2\": object \"11\" has no measurement, only ColorCIELab of condition "
        "\"M1\", object \"12\" has no measurement, only ColorCIELab of condition \"M1\"");
    EXPECT_NE(first, std::string::npos) << message;
    EXPECT_NE(second, std::string::npos) << message;
    EXPECT_LT(first, second) << message;

    // Many objects left out: the first five are named over all conditions, the count says
    // how many, and the message stays short enough to be read back.
    std::string objects =
        cxfsamples::Object("11", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"});
    for (int k = 21; k <= 27; ++k)
        objects += cxfsamples::Object(std::to_string(k), "grey", {"50", "0", "0"},
                                      {"0", "0", "0", std::to_string(k)}, "m2");
    std::string many = cxfsamples::Document(objects);
    many.insert(many.find(dev),
                "<cc:ColorSpecification Id=\"m2\"><cc:TristimulusSpec><cc:Illuminant>D65"
                "</cc:Illuminant><cc:Observer>10_Degree</cc:Observer></cc:TristimulusSpec>"
                "</cc:ColorSpecification>");
    MeasCoLoad load;
    load.SetParam(KvString("AddFile"), Str(folder.Write("many.cxf", many)));
    load.SetParam(KvString("ColorSpec"), KvString("all"));
    KvSetLastError(KvError());
    Load(load);
    const KvError manyWarning = KvGetLastError();
    EXPECT_EQ(manyWarning.GetErr(), 76u);
    const std::string text = manyWarning.GetMessage() != nullptr ? manyWarning.GetMessage() : "";
    std::string named;
    for (int k = 21; k <= 25; ++k)
        named += (k > 21 ? ", object \"" : "object \"") + std::to_string(k) +
                 "\" has no measurement, only ColorCIELab of condition \"m2\"";
    EXPECT_EQ(text,
              "CxF: 8 objects left out of the charts, a patch being a measurement with its device "
              "value: condition \"M1\": " +
                  named + "; ...");
}

TEST(MeasCoLoad, CxFDocumentsByCondition)
{
    TempFolder folder;
    const std::string doc = cxfsamples::FourPatches();
    const std::string path = folder.Write("sample.cxf", doc);

    // Without a chosen condition nothing is read, and the error says so (not Cancel).
    MeasCoLoad none;
    none.SetParam(KvString("AddFile"), Str(path));
    EXPECT_NE(none.GetParam(KvString("ColorSpecs")), "");
    EXPECT_EQ(ErrorOf([&] { Load(none); }), 3u);

    MeasCoLoad all;
    all.SetParam(KvString("AddFile"), Str(path));
    all.SetParam(KvString("ColorSpec"), KvString("all"));
    const MeasCoData out = Load(all);
    ASSERT_GE(out.GetCount(), 1);
    EXPECT_EQ(out.GetCIEData(0).Width(), 4);
    EXPECT_EQ(out.GetDeviceData(0).Width(), 4);
    EXPECT_EQ(out.GetData(0).GetFileSpec().GetBaseName().find(KvString("sample-")), 0);
    // The reader is used up.
    EXPECT_EQ(all.GetParam(KvString("MeasConds")), "");

    // One condition by its text: the chart is named after it.
    MeasCoLoad one;
    one.SetParam(KvString("AddFile"), Str(path));
    KvDataBase conditions;
    conditions.ReadFromString(one.GetParam(KvString("MeasConds")));
    const KvString first = conditions.GetIndexedDB(0)->GetIndexedValue(0);
    one.SetParam(KvString("ColorSpec"), first);
    const MeasCoData single = Load(one);
    ASSERT_EQ(single.GetCount(), 1);
    KvDataBase condition;
    condition.ReadFromString(first);
    KvString expected = KvString("sample-") + condition.GetString(KvString("Name"), KvString());
    if (!condition.GetString(KvString("Model"), KvString()).isEmpty())
        expected += KvString("-") + condition.GetString(KvString("Model"), KvString());
    EXPECT_EQ(single.GetData(0).GetFileSpec().GetBaseName(), expected);

    // The same document in an XML file.
    const std::string xml = folder.Write("sample.xml", doc);
    MeasCoLoad fromXML;
    fromXML.SetParam(KvString("AddFile"), Str(xml));
    fromXML.SetParam(KvString("ColorSpec"), KvString("all"));
    const MeasCoData xmlCharts = Load(fromXML);
    ASSERT_EQ(xmlCharts.GetCount(), out.GetCount());
    EXPECT_EQ(xmlCharts.GetCIEData(0).Width(), 4);

    // A condition the document does not hold.
    MeasCoLoad unknown;
    unknown.SetParam(KvString("AddFile"), Str(path));
    KvDataBase nothingDB;
    nothingDB.SetString(KvString("Name"), KvString("nothing"));
    unknown.SetParam(KvString("ColorSpec"), nothingDB.WriteToString());
    EXPECT_EQ(ErrorOf([&] { Load(unknown); }), 3u);

    // A document the reader refuses fails at once; one without objects adds nothing and
    // says why.
    const std::string bad = folder.Write("bad.cxf", "no xml at all");
    EXPECT_EQ(ErrorOf([&] { MeasCoLoad().SetParam(KvString("AddFile"), Str(bad)); }), 19u);
    const std::string empty = folder.Write("empty.cxf", cxfsamples::Document(""));
    MeasCoLoad nothing;
    nothing.SetParam(KvString("AddFile"), Str(empty));
    nothing.SetParam(KvString("ColorSpec"), KvString("all"));
    EXPECT_EQ(ErrorOf([&] { Load(nothing); }), 19u);

    // The values of a CxF3 chart pass the check every chart passes: out of their type's
    // range they are refused naming the field, and nothing is added.
    const struct
    {
        std::vector<std::string> lab, cmyk;
        const char* field;
    } outOfRange[] = {
        {{"-50", "0", "0"}, {"0", "0", "0", "0"}, "LAB_L"},
        {{"250", "0", "0"}, {"0", "0", "0", "0"}, "LAB_L"},
        {{"50", "0", "0"}, {"-40", "0", "0", "0"}, "CMYK_C"},
        {{"50", "0", "0"}, {"0", "0", "0", "255"}, "CMYK_K"},
    };
    for (const auto& c : outOfRange)
    {
        SCOPED_TRACE(c.field);
        const std::string file = folder.Write(
            "range.cxf", cxfsamples::Document(
                             cxfsamples::Object("1", "white", {"95", "0", "-2"},
                                                {"0", "0", "0", "0"}) +
                             cxfsamples::Object("2", "bad", c.lab, c.cmyk)));
        MeasCoLoad step;
        step.SetParam(KvString("AddFile"), Str(file));
        step.SetParam(KvString("ColorSpec"), KvString("all"));
        std::string message;
        MeasCoData loaded;
        EXPECT_EQ(ErrorOf([&] { loaded = Load(step); }, &message), 10u);
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
        EXPECT_EQ(loaded.GetCount(), 0);
    }
}

// A file asked for another form first (an XML file or an ICC profile for a CxF document, a
// chart text for each text form in turn) and then read as its own leaves no error of
// that try behind: the process's last error and the thread's own are as they were before
// the read. A read that fails records its error as before.
TEST(MeasCoLoad, AFileReadAfterAnotherFormWasTriedLeavesNoError)
{
    TempFolder folder;
    const KvColorChart chart = Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}}),
                                     Make(kLab, 3, {{95, 0, -2}, {40, -30, -40}}));
    const std::string xml = folder.Path("chart.xml");
    chart.WriteToXMLFile(KvFileSpec(Str(xml)));
    const std::string text = folder.Write("chart.txt", TwoPatchText());
    for (const std::string& path : {xml, text})
    {
        SCOPED_TRACE(path);
        static_cast<void>(KvError(3, "an earlier failure", __FILE__, __LINE__));
        MeasCoLoad step;
        step.SetParam(KvString("AddFile"), Str(path));
        EXPECT_EQ(Load(step).GetCount(), 1);
        EXPECT_NE(std::string(KvGetLastError().what()).find("an earlier failure"),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_NE(std::string(KvThreadErrorText()).find("an earlier failure"), std::string::npos)
            << KvThreadErrorText();
    }
    MeasCoLoad missing;
    missing.SetParam(KvString("AddFile"), Str(folder.Path("none.xml")));
    EXPECT_NE(ErrorOf([&] { Load(missing); }), 0u);
    EXPECT_EQ(std::string(KvGetLastError().what()).find("an earlier failure"), std::string::npos);
}

} // namespace file_MeasCoLoadTest
