// The CxF3 reader's custom resources: spot-ink characterisations into a tint matrix,
// other elements kept generically; and CxF3 files and text through the chart dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"

namespace file_KvCxFSpotInkTest
{

using namespace cxfsamples;

namespace
{
std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

std::string Info(const KvDataBase* db, const std::string& path)
{
    return Str(db->GetString(KvString(path.c_str()), KvString("<none>")));
}

// Reads the text and selects condition 0; the debug text written meanwhile goes to log.
KvCxFReader Read(const std::string& text, std::string* log = nullptr)
{
    KvCxFReader r;
    testing::internal::CaptureStderr();
    try
    {
        r.LoadString(KvString(text.c_str(), static_cast<long>(text.size())), true);
        r.SetUsedMeasCondition(0);
    }
    catch (...)
    {
        testing::internal::GetCapturedStderr();
        throw;
    }
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = captured;
    return r;
}

const KvMatrix* MatrixOf(const KvArray<KvMatrix>& list, unsigned long type)
{
    for (const KvMatrix& m : list)
        if (m.GetType() == type) return &m;
    return nullptr;
}
} // namespace

// One ink over the substrate and over process black: a '2CLR' tint matrix with the ink
// first and "Black" second; the other custom resources around the characterisation keep
// their places (A is entry 0, B entry 2).
TEST(KvCxFSpotInk, OneInkOverSubstrateAndBlack)
{
    const std::string custom =
        "<x:A xmlns:x=\"urn:x\" kind=\"first\"><x:Inner>text of inner</x:Inner><x:Empty/></x:A>" +
        ReflexBlue() + "<x:B xmlns:x=\"urn:x\">plain</x:B>";
    KvCxFReader r = Read(SpotInkDocument(ReflexBlueObjects(), custom));
    const KvArray<KvMatrix> m = r.GetMatrices();
    ASSERT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m[0].GetType(), static_cast<unsigned long>('refl'));
    ASSERT_EQ(m[0].Width(), 4);
    EXPECT_NEAR(m[0](10, 1), 0.5, 1e-6);
    const KvMatrix& t = m[1];
    EXPECT_EQ(t.GetType(), static_cast<unsigned long>('2CLR'));
    ASSERT_EQ(t.Height(), 2);
    ASSERT_EQ(t.Width(), 4);
    // Columns P100, P50, K100, K50; rows the ink, then black.
    const double ink[] = {100, 50, 100, 50}, black[] = {0, 0, 100, 100};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(t(0, i), ink[i]) << i;
        EXPECT_DOUBLE_EQ(t(1, i), black[i]) << i;
    }
    const KvDataBase* info = r.GetInfo();
    EXPECT_EQ(Info(info, "SPOT_ID/1"), "Reflex Blue");
    EXPECT_EQ(Info(info, "SPOT_ID/2"), "Black");
    EXPECT_EQ(Info(info, "SAMPLE_ID/2"), "K100");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/Attributes/Name"), "Reflex Blue");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/Attributes/SubstrateName"), "Coated");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/Attributes/PrintProcess"), "Offset");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/K50/TintLevel"), "50");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/K50/Background"), "Process_Black");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Reflex Blue/K50/Attributes/ObjectRef"), "K50");

    const KvDataBase* c = info->GetDB(KvString(".CxF/CustomResources"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetCount(), 2);
    EXPECT_EQ(Info(c, "0/__CrcTagName"), "x:A");
    EXPECT_EQ(Info(c, "0/Attributes/kind"), "first");
    EXPECT_EQ(Info(c, "0/Attributes/xmlns:x"), "urn:x");
    EXPECT_EQ(Info(c, "0/0/__CrcTagName"), "x:Inner");
    EXPECT_EQ(Info(c, "0/0"), "text of inner");
    EXPECT_EQ(Info(c, "0/1/__CrcTagName"), "x:Empty");
    EXPECT_EQ(Info(c, "1/__CrcTagName"), "<none>");
    EXPECT_EQ(Info(c, "2/__CrcTagName"), "x:B");
    EXPECT_EQ(Info(c, "2"), "plain");
}

// A tint level is the patch's device value: a word that is not wholly one number is
// refused naming the object and the field (atof once read "junk" as 0, paper, and
// "50 60" as 50).
TEST(KvCxFSpotInk, TintLevelsAreWholeNumbers)
{
    const struct
    {
        const char* level;
        unsigned long code;
        double tint;
    } cases[] = {{"50", 0, 50},   {" 25.5 ", 0, 25.5}, {"50,5", 0, 50.5}, {"junk", 19, 0},
                 {"--50", 19, 0}, {"0x32", 19, 0},     {"50%", 19, 0},    {"50 60", 19, 0},
                 {"", 19, 0},     {"1e999", 19, 0},    {"nan", 19, 0}};
    for (const auto& c : cases)
    {
        std::string ink = ReflexBlue();
        const std::string was = "TintLevel=\"50\" ObjectRef=\"P50\"";
        ink.replace(ink.find(was), was.size(),
                    std::string("TintLevel=\"") + c.level + "\" ObjectRef=\"P50\"");
        std::string message;
        KvArray<KvMatrix> m;
        const unsigned long code = ErrorOf(
            [&] { m = Read(SpotInkDocument(ReflexBlueObjects(), ink)).GetMatrices(); }, &message);
        EXPECT_EQ(code, c.code) << c.level << ": " << message;
        if (c.code != 0)
        {
            EXPECT_NE(message.find("\"P50\""), std::string::npos) << message;
            EXPECT_NE(message.find("TintLevel"), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(m.GetCount(), 2) << c.level;
        EXPECT_DOUBLE_EQ(m[1](0, 1), c.tint) << c.level;
    }
}

// Where custom resources are numbered, and which are stored.
TEST(KvCxFSpotInk, CustomResourceNumbers)
{
    const std::string a = "<A/>", b = "<B/>";
    const struct
    {
        std::string custom;
        const char* entry0;
        const char* entry1;
        const char* entry2;
    } cases[] = {
        {a + b, "A", "B", "<none>"},
        {ReflexBlue() + a + b, "A", "B", "<none>"},
        {a + ReflexBlue() + b, "A", "<none>", "B"},
        // A characterisation first among children hides its siblings.
        {"<A>" + ReflexBlue() + "<C/></A>" + b, "A", "B", "<none>"},
    };
    for (const auto& c : cases)
    {
        KvCxFReader r = Read(SpotInkDocument(ReflexBlueObjects(), c.custom));
        const KvDataBase* db = r.GetInfo()->GetDB(KvString(".CxF/CustomResources"));
        ASSERT_NE(db, nullptr) << c.custom;
        EXPECT_EQ(Info(db, "0/__CrcTagName"), c.entry0) << c.custom;
        EXPECT_EQ(Info(db, "1/__CrcTagName"), c.entry1) << c.custom;
        EXPECT_EQ(Info(db, "2/__CrcTagName"), c.entry2) << c.custom;
        EXPECT_EQ(db->GetCount(), 2) << c.custom;
        EXPECT_EQ(Info(db, "0/0/__CrcTagName"), "<none>") << c.custom;
    }
    // Without characterisation the document reads as objects do: no tint matrix.
    KvCxFReader plain = Read(SpotInkDocument(ReflexBlueObjects(), a + b));
    EXPECT_EQ(plain.GetMatrices().GetCount(), 1);
    EXPECT_EQ(Info(plain.GetInfo(), "SPOT_ID/1"), "<none>");

    // Nesting deeper than the info data base can hold is refused.
    const auto nested = [](int levels)
    {
        std::string deep;
        for (int i = 0; i < levels; ++i)
            deep += "<D>";
        for (int i = 0; i < levels; ++i)
            deep += "</D>";
        return SpotInkDocument(ReflexBlueObjects(), deep);
    };
    EXPECT_EQ(ErrorOf([&] { Read(nested(kKvMaxCxFResourceDepth)); }), 0u);
    EXPECT_EQ(ErrorOf([&] { Read(nested(kKvMaxCxFResourceDepth + 1)); }), 19u);
}

// The steps called on their own: storing a run of elements, and the reference checks.
TEST(KvCxFSpotInk, StepsCalledDirectly)
{
    KvTinyXMLWriter d;
    d.LoadString(KvString("<R><A k=\"v\"><B>t</B></A><C/></R>"));
    KvCxFReader r = Read(SpotInkDocument(ReflexBlueObjects(), ReflexBlue()));
    KvDataBase db;
    r.IterateCustomResources(d.GetElement(d.GetRoot()), &db);
    EXPECT_EQ(Info(&db, "0/__CrcTagName"), "A");
    EXPECT_EQ(Info(&db, "0/Attributes/k"), "v");
    EXPECT_EQ(Info(&db, "0/0/__CrcTagName"), "B");
    EXPECT_EQ(Info(&db, "0/0"), "t");
    EXPECT_EQ(Info(&db, "1/__CrcTagName"), "C");
    r.IterateCustomResources(nullptr, &db);
    r.IterateCustomResources(d.GetRoot(), nullptr);
    EXPECT_EQ(db.GetCount(), 2);

    const struct
    {
        const char* ref;
        const char* spectrum;
        const char* message; // "" for none
    } checks[] = {
        {"P100", "", ""},
        {"K50", "", ""}, // the last object
        {"nope", "", "Could not find the object \"nope\""},
        {"P50", "x", "Could not find the remission data name \"x\" for object \"P50\""},
    };
    for (const auto& c : checks)
    {
        testing::internal::CaptureStderr();
        r.LogSpotInkIssues(KvString(c.ref), KvString(c.spectrum));
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.message == 0)
            EXPECT_TRUE(log.empty()) << c.ref << ": " << log;
        else
            EXPECT_NE(log.find(c.message), std::string::npos) << c.ref << ": " << log;
    }
}

// Backgrounds of other inks, references with "/" and named spectra, and the messages
// about references that lead nowhere.
TEST(KvCxFSpotInk, BackgroundsReferencesAndMessages)
{
    const std::string objects =
        SpectrumObject("a/1", "0.3") + SpectrumObject("Y1", "0.6") +
        SpectrumObject("N1", "0.7", "front") + SpectrumObject("N2", "0.8", "back") +
        SpectrumObject("Z", "0.9") + SpectrumObject("R1", "0.1") +
        // The value's name as its first attribute.
        "<cc:Object Id=\"N3\"><cc:ColorValues><cc:ReflectanceSpectrum "
        "Name=\"side\" ColorSpecification=\"m1\">" +
        FlatSpectrum("0.4") + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>";
    const std::string custom = R"(<sic:SpotInkCharacterisation SpotInkName="Orange/021">
  <sic:MeasurementSet Background="Substrate">
    <sic:Measurement TintLevel="40" ObjectRef="a/1"/>
    <sic:Measurement TintLevel="70" ObjectRef="N1" ReflectanceSpectrumName="front"/>
    <sic:Measurement TintLevel="80" ObjectRef="N2"/>
    <sic:Measurement TintLevel="10" ObjectRef="missing"/>
    <sic:Measurement TintLevel="20" ObjectRef="R1" ReflectanceSpectrumNameRef="nothing"/>
    <sic:Measurement TintLevel="60" ObjectRef="N3" ReflectanceSpectrumName="side"/>
  </sic:MeasurementSet>
  <sic:MeasurementSet Background="Yellow">
    <sic:Measurement TintLevel="30" ObjectRef="Y1"/>
  </sic:MeasurementSet>
</sic:SpotInkCharacterisation>)";
    std::string log;
    KvCxFReader r = Read(SpotInkDocument(objects, custom), &log);
    const KvArray<KvMatrix> m = r.GetMatrices();
    const KvMatrix* t = MatrixOf(m, '3CLR');
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Width(), 7);
    const KvDataBase* info = r.GetInfo();
    EXPECT_EQ(Info(info, "SPOT_ID/1"), "Orange/021");
    EXPECT_EQ(Info(info, "SPOT_ID/2"), "Yellow");
    EXPECT_EQ(Info(info, "SPOT_ID/3"), "Black");
    // The ink's entries are one level below ".CxF/SpotInk" whatever its name holds.
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Orange_021/a_1/TintLevel"), "40");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Orange_021/N1 (front)/Attributes/RSNameRef"), "front");
    EXPECT_EQ(Info(info, ".CxF/SpotInk/Orange_021/R1 (nothing)/TintLevel"), "20");
    EXPECT_EQ(Info(info, "SAMPLE_ID/2"), "N1 (front)");
    EXPECT_EQ(Info(info, "SAMPLE_ID/6"), "N3 (side)");
    // Columns a/1, Y1 (over yellow), N1, N2 (found through the object alone), Z (not
    // characterised), R1 (its measurement names a spectrum the object does not have), N3.
    const double orange[] = {40, 30, 70, 80, 0, 0, 60}, yellow[] = {0, 100, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_DOUBLE_EQ((*t)(0, i), orange[i]) << i;
        EXPECT_DOUBLE_EQ((*t)(1, i), yellow[i]) << i;
        EXPECT_DOUBLE_EQ((*t)(2, i), 0.0) << i;
    }
    for (const char* text :
         {"Could not find the object \"missing\" that has been referenced",
          "Could not find the remission data name \"nothing\" for object \"R1\"",
          "Could not find exact match for object id \"N2\" and color value name \"back\"",
          "Could not find spot ink characterisation for object id \"Z\"",
          "Could not find spot ink characterisation for object id \"R1\""})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;

    // A measurement of another ink's background gives that ink 100 for the object.
    const std::string onYellow = R"(<sic:SpotInkCharacterisation SpotInkName="Green">
  <sic:MeasurementSet Background="Yellow"><sic:Measurement TintLevel="30" ObjectRef="Y1"/></sic:MeasurementSet>
</sic:SpotInkCharacterisation>)";
    KvCxFReader y = Read(SpotInkDocument(SpectrumObject("Y1", "0.6"), onYellow));
    const KvMatrix* ty = MatrixOf(y.GetMatrices(), '3CLR');
    ASSERT_NE(ty, nullptr);
    EXPECT_EQ(Info(y.GetInfo(), "SPOT_ID/1"), "Yellow");
    EXPECT_EQ(Info(y.GetInfo(), "SPOT_ID/2"), "Green");
    EXPECT_DOUBLE_EQ((*ty)(0, 0), 100.0);
    EXPECT_DOUBLE_EQ((*ty)(1, 0), 30.0);
}

// Objects with two spectra: without a spectrum name the measurement is ambiguous (a
// message), and selecting the condition refuses the object rather than let its
// per-patch entries slip against the columns. Objects without Id keep columns of their
// own.
TEST(KvCxFSpotInk, AmbiguousAndAnonymousObjects)
{
    const std::string two =
        "<cc:Object Id=\"T\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"m1\">" +
        FlatSpectrum("0.1") +
        "</cc:ReflectanceSpectrum><cc:ReflectanceSpectrum ColorSpecification=\"m1\">" +
        FlatSpectrum("0.2") + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>";
    const std::string custom =
        "<sic:SpotInkCharacterisation SpotInkName=\"S\"><sic:MeasurementSet "
        "Background=\"Substrate\"><sic:Measurement TintLevel=\"20\" "
        "ObjectRef=\"T\"/></sic:MeasurementSet></sic:SpotInkCharacterisation>";
    KvCxFReader r;
    const std::string doc = SpotInkDocument(two, custom);
    testing::internal::CaptureStderr();
    r.LoadString(KvString(doc.c_str()), true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("There is more than one remission data value in object\"T\""),
              std::string::npos)
        << log;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(0); }, &message), 19u);
    EXPECT_NE(message.find("object \"T\" has 2"), std::string::npos) << message;

    const std::string anonymous =
        "<cc:Object Name=\"first\"><cc:ColorValues><cc:ReflectanceSpectrum "
        "ColorSpecification=\"m1\">" +
        FlatSpectrum("0.1") + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>" +
        "<cc:Object Name=\"second\"><cc:ColorValues><cc:ReflectanceSpectrum "
        "ColorSpecification=\"m1\">" +
        FlatSpectrum("0.2") + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>" +
        SpectrumObject("P100", "0.3");
    KvCxFReader a = Read(SpotInkDocument(anonymous, ReflexBlue()));
    const KvArray<KvMatrix> m = a.GetMatrices();
    ASSERT_EQ(m.GetCount(), 2);
    ASSERT_EQ(m[0].Width(), 3);
    EXPECT_NEAR(m[0](0, 1), 0.2, 1e-6);
    EXPECT_EQ(Info(a.GetInfo(), "SAMPLE_NAME/1"), "second");
    EXPECT_DOUBLE_EQ(m[1](0, 2), 100.0);
    EXPECT_DOUBLE_EQ(m[1](0, 0), 0.0);
}

TEST(KvCxFSpotInk, RemissionValueCount)
{
    KvArray<KvCxFReader::CxFColorValue> values;
    EXPECT_EQ(CountCxFRemissionValues(values), 0);
    const unsigned long types[] = {'refl', 'Lab ', 'refl', 'tran'};
    for (unsigned long t : types)
    {
        KvCxFReader::CxFColorValue v;
        v.values = KvVector(3, t);
        values.AddBack(v);
    }
    EXPECT_EQ(CountCxFRemissionValues(values), 2);
    EXPECT_EQ(Str(KvCxFSpotInkKey(KvString("a/b\\c"), KvString())), "a_b_c");
    EXPECT_EQ(Str(KvCxFSpotInkKey(KvString("a"), KvString("x/y"))), "a (x_y)");
}

// CxF3 files (kind 28) and CxF3 text reach the reader through the chart dispatch, and
// charts are written to CxF3 files by kind.
TEST(KvCxFSpotInk, ChartDispatch)
{
    const std::string text = FourPatches();
    KvColorChart fromText{KvString(text.c_str())};
    ASSERT_EQ(fromText.GetMatrixCount(), 2);
    EXPECT_EQ(fromText.GetMatrices()[0].GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(fromText.GetMatrices()[1].GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(Str(fromText.GetDB().GetString(KvString("SAMPLE_NAME/1"), KvString())), "cyan");

    // The test's own folder, removed with its files however the test ends.
    struct Folder
    {
        Folder()
        {
            char dir[] = "/tmp/orvik-cxf-chart-XXXXXX";
            path = mkdtemp(dir);
        }
        ~Folder()
        {
            std::remove((path + "/in.cxf").c_str());
            std::remove((path + "/out.cxf").c_str());
            rmdir(path.c_str());
        }
        std::string path;
    } folder;
    const std::string in = folder.path + "/in.cxf", out = folder.path + "/out.cxf";
    std::ofstream(in, std::ios::binary) << SpotInkDocument(ReflexBlueObjects(), ReflexBlue());
    KvColorChart chart;
    testing::internal::CaptureStderr();
    chart.ReadFromFile(KvFileSpec(KvString(in.c_str())));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(chart.GetMatrixCount(), 2);
    EXPECT_EQ(chart.GetMatrices()[1].GetType(), static_cast<unsigned long>('2CLR'));
    EXPECT_EQ(Str(chart.GetDB().GetString(KvString("SPOT_ID/2"), KvString())), "Black");

    chart.WriteToFile(KvFileSpec(KvString(out.c_str())));
    KvColorChart back;
    testing::internal::CaptureStderr();
    back.ReadFromFile(KvFileSpec(KvString(out.c_str())));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(back.GetMatrixCount(), 2);
    EXPECT_EQ(back.GetMatrices()[1].GetType(), static_cast<unsigned long>('2CLR'));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_DOUBLE_EQ(back.GetMatrices()[1](j, i), chart.GetMatrices()[1](j, i));

    // Text that is XML but no CxF3 is no business of the CxF reader; a broken CxF3
    // text file is an error, the chart stays as it was.
    std::ofstream(in, std::ios::binary) << "<?xml version=\"1.0\"?><cc:CxF Version=\"2\"/>";
    EXPECT_EQ(ErrorOf([&] { back.ReadFromFile(KvFileSpec(KvString(in.c_str()))); }), 19u);
    EXPECT_EQ(back.GetMatrixCount(), 2);
}

namespace
{
// n objects O000 .. with spectra; n inks U000 .. each measuring an object that does not
// exist; then, when characterised, the ink "S" measuring every object (tint = its number).
std::string ObjectsAndInks(int n, bool characterised)
{
    const auto id = [](char prefix, int i)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%c%03d", prefix, i);
        return std::string(text);
    };
    std::string objects, custom, all;
    for (int i = 0; i < n; ++i)
    {
        objects += SpectrumObject(id('O', i), "0.5");
        custom += "<sic:SpotInkCharacterisation SpotInkName=\"" + id('U', i) +
                  "\"><sic:MeasurementSet Background=\"Substrate\"><sic:Measurement TintLevel=\"1\" "
                  "ObjectRef=\"" + id('X', i) + "\"/></sic:MeasurementSet></sic:SpotInkCharacterisation>";
        all += "<sic:Measurement TintLevel=\"" + std::to_string(i) + "\" ObjectRef=\"" + id('O', i) + "\"/>";
    }
    if (characterised)
        custom += "<sic:SpotInkCharacterisation SpotInkName=\"S\"><sic:MeasurementSet Background=\"Substrate\">" +
                  all + "</sic:MeasurementSet></sic:SpotInkCharacterisation>";
    return SpotInkDocument(objects, custom);
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

// Every object finds its ink by one look-up of its keys, however many inks come before the
// one that characterises it: no message for the inks that do not, and the bytes charged to
// the reader's ledger grow in step with the document.
TEST(KvCxFSpotInk, InksAreFoundByNameInOneLookUp)
{
    long long charged[3] = {};
    const int sizes[3] = {10, 20, 40};
    for (int s = 0; s < 3; ++s)
    {
        const int n = sizes[s];
        std::string log;
        KvCxFReader r = Read(ObjectsAndInks(n, true), &log);
        const KvMatrix* t = MatrixOf(r.GetMatrices(), '2CLR');
        ASSERT_NE(t, nullptr) << n;
        ASSERT_EQ(t->Width(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ((*t)(0, i), i) << i;
        EXPECT_EQ(Info(r.GetInfo(), "SPOT_ID/1"), "S");
        // The inks asked before "S" used to write a line each for every object.
        EXPECT_EQ(Occurrences(log, "Could not find spot ink characterisation"), 0u) << log.substr(0, 400);
        charged[s] = r.GetBytesCharged();
    }
    // An index entry (64 bytes) for every entry of every ink and a look-up (64 bytes and
    // its key of 4 bytes twice, with its end) for every object.
    EXPECT_GT(charged[0], 10 * (64 + 2 * 5));
    EXPECT_EQ(charged[2] - charged[1], 2 * (charged[1] - charged[0]));

    // An outside ledger is charged instead, and its limit is kept: the look-ups of the
    // condition (what is charged after the values read) are one byte too many.
    KvCxFReader limited;
    const std::string text = ObjectsAndInks(10, true);
    testing::internal::CaptureStderr();
    limited.LoadString(KvString(text.c_str(), static_cast<long>(text.size())), true);
    testing::internal::GetCapturedStderr();
    PDFBudget budget;
    budget.SetLimit(PDFBudget::kBytes, charged[0] - limited.GetBytesCharged() - 1);
    limited.SetBudget(&budget);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { limited.SetUsedMeasCondition(0); }, &message), 62u);
    EXPECT_EQ(message, "PDF work limit reached: bytes moved");

    // A CxF document read on its own reaches its own ledger's limit, and the message says
    // so (it used to be the PDF ledger's).
    KvCxFReader alone;
    alone.SetOwnBytesLimit(charged[0] - 1 - 8 * static_cast<long long>(text.size()));
    testing::internal::CaptureStderr();
    const unsigned long code = ErrorOf(
        [&]
        {
            alone.LoadString(KvString(text.c_str(), static_cast<long>(text.size())), true);
            alone.SetUsedMeasCondition(0);
        },
        &message);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 62u);
    EXPECT_EQ(message.rfind("CxF document work limit reached: bytes moved (limit ", 0), 0u)
        << message;
}

// Objects that no ink characterises: one line each, the first 100 of them, then one line
// for the rest (a line for every object and ink used to be written).
TEST(KvCxFSpotInk, MessagesForObjectsWithoutInkAreBounded)
{
    std::string log;
    Read(ObjectsAndInks(30, false), &log);
    EXPECT_EQ(Occurrences(log, "Could not find spot ink characterisation for object id"), 30u);
    EXPECT_EQ(Occurrences(log, "Could not find spot ink characterisation for object id \"O007\""), 1u);
    Read(ObjectsAndInks(150, false), &log);
    EXPECT_EQ(Occurrences(log, "Could not find spot ink characterisation for object id"), 100u);
    EXPECT_NE(log.find("CxFReader: 50 more objects without an exact spot ink characterisation"), std::string::npos);
}

// Measurements that name a spectrum their object does not hold: the object's values are
// gathered once (a look-up entry of 64 bytes each), and each measurement is one look-up
// of its name (64 bytes and the name's 2 bytes twice, with its end), whatever the number
// of values: the work of measurements times values is neither done nor charged.
TEST(KvCxFSpotInk, MeasurementsOfOneObjectLookUpItsNamesOnce)
{
    const auto charged = [](int values, int measurements, std::string* log)
    {
        std::string object = "<cc:Object ObjectType=\"Target\" Name=\"Big\" Id=\"Big\"><cc:ColorValues>";
        for (int v = 0; v < values; ++v)
            object += "<cc:ReflectanceSpectrum ColorSpecification=\"m1\" StartWL=\"380\">" + FlatSpectrum("0.5") +
                      "</cc:ReflectanceSpectrum>";
        object += "</cc:ColorValues></cc:Object>";
        std::string custom = "<sic:SpotInkCharacterisation SpotInkName=\"Ink1\"><sic:MeasurementSet "
                             "Background=\"Substrate\">";
        for (int m = 0; m < measurements; ++m)
            custom += "<sic:Measurement TintLevel=\"100\" ObjectRef=\"Big\" ReflectanceSpectrumName=\"zz\"/>";
        custom += "</sic:MeasurementSet></sic:SpotInkCharacterisation>";
        const std::string text = SpotInkDocument(object, custom);
        KvCxFReader r;
        testing::internal::CaptureStderr();
        r.LoadString(KvString(text.c_str(), static_cast<long>(text.size())), true);
        *log = testing::internal::GetCapturedStderr();
        return r.GetBytesCharged();
    };
    std::string log;
    const long long v10m10 = charged(10, 10, &log);
    const long long v10m20 = charged(10, 20, &log);
    EXPECT_EQ(Occurrences(log, "Could not find the remission data name \"zz\" for object \"Big\""), 20u);
    const long long v40m10 = charged(40, 10, &log);
    const long long v40m20 = charged(40, 20, &log);
    EXPECT_EQ(v10m20 - v10m10, 10 * (KvCxFReader::kLookupBytes + 2 * 3));
    EXPECT_EQ(v40m20 - v40m10, v10m20 - v10m10);
    EXPECT_GT(v40m10 - v10m10, 30 * KvCxFReader::kLookupBytes);
}

} // namespace file_KvCxFSpotInkTest
