#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"

namespace file_KvCxFReaderTest
{

using namespace cxfsamples;

namespace
{
std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

KvString Text(const std::string& s)
{
    return KvString(s.c_str(), static_cast<long>(s.size()));
}

std::string Info(const KvCxFReader& r, const char* path)
{
    return Str(r.GetInfo()->GetString(KvString(path), KvString("<none>")));
}

// A file in the test's own temporary folder, removed afterwards.
struct TempFile
{
    explicit TempFile(const std::string& text, const char* ext = ".cxf")
    {
        char dir[] = "/tmp/orvik-cxf-XXXXXX";
        folder = mkdtemp(dir);
        path = folder + "/sample" + ext;
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile()
    {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

std::string Condition(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    KvDataBase db;
    for (const auto& e : entries)
        db.SetString(KvString(e.first), KvString(e.second));
    return Str(db.WriteToString());
}
} // namespace

TEST(KvCxFReader, ColorElementNamesAndKeys)
{
    const struct
    {
        const char* name;
        unsigned long type;
    } names[] = {
        {"cc:ReflectanceSpectrum", 'refl'},
        {"EmissiveSpectrum", 'emis'},
        {"cc:TransmittanceSpectrum", 'tran'},
        {"cc:ColorCIEXYZ", 'XYZ '},
        {"ColorCIELab", 'Lab '},
        {"cc:ColorCIELCh", 'LCh '},
        {"ColorCIELuv", 'Luv '},
        {"cc:ColorRGB", 'RGB '},
        {"cc:ColorCMYKPlusN", 'OTHR'},
        {"ColorCustom", 'OTHR'},
        {"ColorRecipe", 'OTHR'},
        {"cc:ColorCMYK", 'CMYK'},
        {"cc:ColorCIELCH", 'LCh '},
        {"CustomColorSpace", 0},
        {"cc:colorcmyk", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(KvCxFBase::GetColorSpace(KvString(n.name)), n.type) << n.name;

    KvDataBase cmykPlus;
    cmykPlus.SetString("ChannelInfo0", "Cyan");
    cmykPlus.SetString("ChannelInfo1", "Magenta");
    cmykPlus.SetString("ChannelInfo2", "Yellow");
    cmykPlus.SetString("ChannelInfo3", "Black");
    const unsigned long six = KvColorType::GetType(KvString("6CLR"));
    EXPECT_EQ(Str(KvCxFBase::GetColorKey('LCh ', nullptr)), "ColorCIELCh");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey('refl', nullptr)), "ReflectanceSpectrum");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey('Yxy ', nullptr)), "CustomColorSpace");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey(six, &cmykPlus)), "ColorCMYKPlusN");
    cmykPlus.SetString("ChannelInfo3", "black");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey(six, &cmykPlus)), "ColorRecipe");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey(six, nullptr)), "ColorRecipe");
}

// Validation: the error ids for text and for files, and the throwing form.
TEST(KvCxFReader, CheckSetsTheErrorIds)
{
    const struct
    {
        std::string text;
        int fromText, fromFile;
    } cases[] = {
        {"no xml at all", 1, 2},
        {"<cc:CxF Version=\"2.0\"/>", 3, 4},
        {"<CxF:CxF/>", 3, 4},
        {"<cc:CxF Version=\"3.0\"/>", 0, 0},
        {"<CxF/>", 0, 0},
        {"<cc:Other/>", 5, 5},
        // Internal type declarations the parser refuses are cut out, also twice.
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><CxF/>", 0, 0},
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><!DOCTYPE b [<!ENTITY z \"w\">]><CxF/>", 0, 0},
        {"<!DOCTYPE a [<!ENTITY x \"y\">]>", 1, 2},
        // The first block alone is cut when that is enough: the "]>" of the CDATA stays.
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><!DOCTYPE b><CxF><![CDATA[q]]></CxF>", 0, 0},
        // A marker formed where a block was cut out is found as well.
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><!DOC<!DOCTYPE c [<!ENTITY v \"u\">]>TYPE b "
         "[<!ENTITY z \"w\">]><CxF/>",
         0, 0},
    };
    for (const auto& c : cases)
    {
        KvCxFReader r;
        r.LoadString(Text(c.text), false);
        EXPECT_EQ(r.GetErrorID(), c.fromText) << c.text;
        TempFile file(c.text);
        KvCxFReader f;
        f.LoadFile(KvFileSpec(KvString(file.path.c_str())), false);
        EXPECT_EQ(f.GetErrorID(), c.fromFile) << c.text;
        // A valid document without objects is no usable data.
        EXPECT_FALSE(r.IsValid());
    }
    KvCxFReader r;
    try
    {
        r.LoadString(KvString("no xml"), true);
        ADD_FAILURE() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 19u);
        EXPECT_NE(std::string(e.what()).find("CxF: The data provided is not in a valid CxF3 "
                                             "format!"),
                  std::string::npos)
            << e.what();
    }
    // The reason the text is no XML document follows, in the XML reader's words and with
    // the line it names.
    EXPECT_EQ(Str(r.GetErrorString()),
              "CxF: The data provided is not in a valid CxF3 format! (line 1: parsing text)");
    r.LoadString(KvString("<a>text<b>\n<c></b></a>"), false);
    EXPECT_EQ(Str(r.GetErrorString()),
              "CxF: The data provided is not in a valid CxF3 format! (line 2: XMLElement name=c)");

    // A file that cannot be opened is the file layer's error; a profile without CxF data
    // is id 2 without an error.
    EXPECT_EQ(
        ErrorOf([] { KvCxFReader().LoadFile(KvFileSpec(KvString("/nonexistent/x.cxf")), true); }),
        12u);
}

// The CxF3 elements are known by their namespace, whatever prefix the writer gave it
// ("ns0" of Python's XML writer, none with a default namespace); a prefix bound to another
// namespace is no CxF3 document.
TEST(KvCxFReader, ElementsAreKnownByTheirNamespaceNotTheirPrefix)
{
    auto withPrefix = [](std::string text, const std::string& declaration, const std::string& prefix)
    {
        const std::string core = "xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\"";
        text.replace(text.find(core), core.size(), declaration);
        for (size_t at = 0; (at = text.find("cc:", at)) != std::string::npos; at += prefix.size())
            text.replace(at, 3, prefix);
        return text;
    };
    const std::string core = "\"http://colorexchangeformat.com/CxF3-core\"";
    const std::string forms[] = {withPrefix(FourPatches(), "xmlns:ns0=" + core, "ns0:"),
                                 withPrefix(FourPatches(), "xmlns=" + core, "")};
    for (const std::string& text : forms)
    {
        KvCxFReader r;
        r.LoadString(Text(text), true);
        ASSERT_TRUE(r.IsValid()) << text.substr(0, 200);
        EXPECT_EQ(Info(r, "FILE_DESCRIPTOR"), "Four patches");
        r.SetUsedMeasCondition(0);
        const KvArray<KvMatrix> m = r.GetMatrices();
        ASSERT_EQ(m.GetCount(), 2);
        EXPECT_DOUBLE_EQ(m[0](1, 1), -37.0);
        EXPECT_DOUBLE_EQ(m[1](3, 3), 100.0);
    }
    for (const std::string& text : {withPrefix(FourPatches(), "xmlns:ns0=\"http://example.com/other\"", "ns0:"),
                                    std::string("<cc:CxF xmlns:cc=\"http://example.com/other\"/>")})
    {
        KvCxFReader r;
        r.LoadString(Text(text), false);
        EXPECT_EQ(r.GetErrorID(), 5) << text.substr(0, 200);
    }
}

// Many type declarations are cut out together; the document reads as without them.
TEST(KvCxFReader, ManyTypeDeclarations)
{
    std::string text = FourPatches();
    std::string blocks;
    for (int i = 0; i < 20000; ++i)
        blocks += "<!DOCTYPE d" + std::to_string(i) + " [<!ENTITY e \"f\">]>\n";
    text.insert(text.find("<cc:CxF"), blocks);
    KvCxFReader r;
    r.LoadString(Text(text), true);
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(Info(r, "FILE_DESCRIPTOR"), "Four patches");
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 2);
    EXPECT_EQ(r.GetMatrices()[0].Width(), 4);
    EXPECT_DOUBLE_EQ(r.GetMatrices()[0](1, 1), -37.0);
    EXPECT_EQ(Info(r, "SAMPLE_NAME/3"), "black");
}

// The angles of the measurement geometry are numbers in degrees; a word that is none
// ("junk" once became 0, "1e999" infinity) is refused naming the element.
TEST(KvCxFReader, GeometryAnglesAreWholeNumbersInRange)
{
    const struct
    {
        const char* illumination;
        const char* measurement;
        const char* geometry; // empty: refused, naming the field below
        const char* field;
    } cases[] = {
        {"45", "0", "45.0/0.0", ""},
        {" 0 ", "45.5", "0.0/45.5", ""},
        {"-8", "8e0", "-8.0/8.0", ""},
        {"junk", "0", "", "IlluminationAngle \"junk\""},
        {"1e999", "0", "", "IlluminationAngle \"1e999\""},
        {"45", "--5", "", "MeasurementAngle \"--5\""},
        {"45 10", "0", "", "IlluminationAngle \"45 10\""},
        {"45", "0x2D", "", "MeasurementAngle \"0x2D\""},
        {"270", "0", "", "IlluminationAngle \"270\""},
        {"45", "nan", "", "MeasurementAngle \"nan\""},
    };
    for (const auto& c : cases)
    {
        std::string text = FourPatches();
        const auto put = [&](const std::string& element, const char* value)
        {
            const std::string open = "<cc:" + element + ">";
            const size_t at = text.find(open) + open.size();
            text.replace(at, text.find('<', at) - at, value);
        };
        put("IlluminationAngle", c.illumination);
        put("MeasurementAngle", c.measurement);
        KvCxFReader r;
        std::string message;
        const unsigned long code = ErrorOf([&] { r.LoadString(Text(text), true); }, &message);
        if (*c.geometry != '\0')
        {
            EXPECT_EQ(code, 0u) << c.illumination << " " << message;
            EXPECT_EQ(Info(r, "MEASUREMENT_GEOMETRY"), c.geometry) << c.illumination;
            continue;
        }
        EXPECT_EQ(code, 19u) << c.illumination << "/" << c.measurement;
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
    }
}

TEST(KvCxFReader, FourPatchesGiveLabAndCMYK)
{
    KvCxFReader r;
    r.LoadString(Text(FourPatches()), true);
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(r.GetErrorID(), 0);

    // File information.
    EXPECT_EQ(Info(r, "FILE_DESCRIPTOR"), "Four patches");
    EXPECT_EQ(Info(r, "CREATED"), "2026-12-12T10:00:00Z");
    EXPECT_EQ(Info(r, "ORIGINATOR"), "Orvik tests");
    EXPECT_EQ(Info(r, ".CxF/FileInformation/Tags/Press"), "Sheetfed 3");
    EXPECT_EQ(Info(r, ".CxF/FileInformation/cc:Comment"), "printed on coated paper");
    // Keywords of the colour entries.
    EXPECT_EQ(Info(r, "WEIGHTING_FUNCTION"), "ILLUMINANT, D50; OBSERVER, 2_Degree");
    EXPECT_EQ(Info(r, "MEASUREMENT_GEOMETRY"), "45.0/0.0");
    EXPECT_EQ(Info(r, "MEASUREMENT_SOURCE"), "daylight");
    EXPECT_EQ(Info(r, "INSTRUMENTATION"), "Maker, Spectro 1");
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/0/MeasurementSpec/Device/Model"), "Spectro 1");

    // Two conditions: the measurement (named M1 with its details) and the target.
    const std::string m1 =
        Condition({{"Name", "M1"}, {"Illu", "D50"}, {"Spec", "Daylight"}, {"Model", "Spectro 1"}});
    ASSERT_EQ(r.GetMeasConditionCount(), 2);
    KvDataBase listed;
    listed.ReadFromString(r.GetMeasConditions());
    EXPECT_EQ(Str(listed.GetString(KvString("0/0"), KvString())), m1);
    EXPECT_EQ(Str(listed.GetString(KvString("0/1"), KvString())), Condition({{"Name", "Target"}}));
    EXPECT_TRUE(r.GetMatrices().IsEmpty()); // nothing selected yet

    r.SetUsedMeasCondition(0);
    const KvArray<KvMatrix> m = r.GetMatrices();
    ASSERT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m[0].GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(m[1].GetType(), static_cast<unsigned long>('CMYK'));
    ASSERT_EQ(m[0].Width(), 4);
    ASSERT_EQ(m[1].Width(), 4);
    EXPECT_DOUBLE_EQ(m[0](1, 1), -37.0);
    EXPECT_DOUBLE_EQ(m[0](2, 0), -2.0);
    EXPECT_DOUBLE_EQ(m[1](1, 2), 100.0);
    EXPECT_DOUBLE_EQ(m[1](3, 3), 100.0);
    EXPECT_EQ(Info(r, "SAMPLE_ID/2"), "3");
    EXPECT_EQ(Info(r, "SAMPLE_NAME/3"), "black");
    EXPECT_EQ(Info(r, ".CxF/Objects/1/Attributes/ObjectType"), "Target");
    EXPECT_EQ(Info(r, ".CxF/Objects/0/CreationDate"), "2026-01-02T03:04:05Z");
    EXPECT_EQ(Info(r, ".CxF/Objects/0/cc:ColorCMYK/Attributes/ColorSpecification"), "dev");
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/Current/TristimulusSpec/Observer"), "2_Degree");
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/Current/MeasurementSpec/GeometryChoice/SingleAngle/"
                      "IlluminationAngle"),
              "45");

    // The target condition holds the device values alone.
    r.SetUsedMeasCondition(1);
    ASSERT_EQ(r.GetMatrices().GetCount(), 1);
    EXPECT_EQ(r.GetMatrices()[0].GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(r.GetMatrices()[0].Width(), 4);
    // An UnknownGeometry reads as the annular 45/0 geometry in "Current".
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/Current/MeasurementSpec/GeometryChoice/SingleAngle/"
                      "SingleAngleConfiguration"),
              "Annular");

    EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(2); }), 7u);
    EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(-1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(KvString("nothing")); }), 3u);
    EXPECT_TRUE(r.GetMatrices().IsEmpty());

    // A copy reads the same.
    r.SetUsedMeasCondition(0);
    KvCxFReader copy(r);
    EXPECT_EQ(copy.GetMatrices().GetCount(), 2);
    EXPECT_EQ(Info(copy, "SAMPLE_NAME/1"), "cyan");
    // Loaded from a file, the condition list is named after the file.
    TempFile file(FourPatches());
    KvCxFReader f;
    f.LoadFile(KvFileSpec(KvString(file.path.c_str())), true);
    listed.ReadFromString(f.GetMeasConditions());
    EXPECT_EQ(Str(listed.GetIndexedName(0)), "sample.cxf");
}

// How colour entries are named, and the removal of those without values.
TEST(KvCxFReader, MeasurementConditionNames)
{
    const auto entry = [](const std::string& id, const std::string& device)
    {
        return "<cc:ColorSpecification Id=\"" + id + "\"><cc:MeasurementSpec>" + device +
               "</cc:MeasurementSpec></cc:ColorSpecification>";
    };
    const auto device = [](const std::string& children)
    { return "<cc:Device>" + children + "</cc:Device>"; };
    std::string colorSpecs =
        entry("a", device("<cc:DevicePolarization>TRUE</cc:DevicePolarization>"
                          "<cc:DeviceIllumination>M1</cc:DeviceIllumination>")) +
        entry("b", device("<cc:DeviceFilter>Filter_UVExcluded</cc:DeviceFilter>")) +
        entry("c", device("<cc:DeviceIllumination>LED</cc:DeviceIllumination>")) +
        entry("d", device("<cc:DeviceFilter>Filter_Other</cc:DeviceFilter>")) +
        entry("e", device("")) + entry("f", "") + entry("unused", "");
    std::string objects;
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        objects += Object(id, id, {"50", "0", "0"}, {}, id);
    std::string doc = "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
                      "</cc:ObjectCollection><cc:ColorSpecificationCollection>" + colorSpecs +
                      "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
    KvCxFReader r;
    r.LoadString(Text(doc), true);
    KvDataBase listed;
    listed.ReadFromString(r.GetMeasConditions());
    const std::vector<std::string> expected = {
        Condition({{"Name", "M3"}, {"Illu", "D50"}, {"Spec", "Polarized"}}),
        Condition({{"Name", "M2"}, {"Illu", "D50"}, {"Spec", "UV excluded"}}),
        Condition({{"Name", "Custom 1"}, {"Illu", "D50"}}),
        Condition({{"Name", "Custom 2"}, {"Illu", "D50"}}),
        Condition({{"Name", "M0"}, {"Illu", "D50"}, {"Spec", "Incandescent"}}),
        Condition({{"Name", "f"}}),
    };
    ASSERT_EQ(r.GetMeasConditionCount(), static_cast<int>(expected.size())); // "unused" gone
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Str(listed.GetString(KvString(("0/" + std::to_string(i)).c_str()), KvString())),
                  expected[i])
            << i;
    EXPECT_EQ(Info(r, "POLARIZATION"), "yes");
    EXPECT_EQ(Info(r, "FILTER"), "custom"); // the last entry that sets it
    EXPECT_EQ(Info(r, "MEASUREMENT_SOURCE"), "LED");
}

// Colour entries that state the same measurement under two Ids (one for each half of a
// chart) are one condition: read as two, each half was left out of the other's chart.
// The same is what the reader takes from them: attributes in any order, a number by its
// value, a word without the blanks around it, the entry's own attributes other than its
// Id not at all. An entry stating another observer or angle stays a condition of its own.
TEST(KvCxFReader, OneMeasurementUnderTwoIdsIsOneCondition)
{
    const auto entry = [](const std::string& id, const std::string& observer,
                          const std::string& entryAttributes = "",
                          const std::string& illuminant = "D50", const std::string& angle = "45",
                          const std::string& range = "StartWL=\"380\" Increment=\"10\"")
    {
        return "<cc:ColorSpecification Id=\"" + id + "\"" + entryAttributes +
               "><cc:TristimulusSpec><cc:Illuminant>" + illuminant +
               "</cc:Illuminant><cc:Observer>" + observer +
               "</cc:Observer></cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>"
               "Colorimetric_Reflectance</cc:MeasurementType><cc:GeometryChoice><cc:SingleAngle>"
               "<cc:IlluminationAngle>" +
               angle +
               "</cc:IlluminationAngle><cc:MeasurementAngle>0</cc:MeasurementAngle>"
               "</cc:SingleAngle></cc:GeometryChoice><cc:WavelengthRange " +
               range + "/></cc:MeasurementSpec></cc:ColorSpecification>";
    };
    const std::string objects =
        Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}, "s1") +
        Object("2", "cyan", {"55", "-37", "-50"}, {"100", "0", "0", "0"}, "s1") +
        Object("3", "magenta", {"48", "74", "-3"}, {"0", "100", "0", "0"}, "s2") +
        Object("4", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}, "s2") +
        Object("5", "grey", {"50", "0", "0"}, {"0", "0", "0", "50"}, "s3");
    const struct
    {
        const char* what;
        std::string second; // the entry "s2"
        bool joined;
    } cases[] = {
        {"as written", entry("s2", "2_Degree"), true},
        {"attributes in another order",
         entry("s2", "2_Degree", "", "D50", "45", "Increment=\"10\" StartWL=\"380\""), true},
        {"a number written otherwise", entry("s2", "2_Degree", "", "D50", "45.0"), true},
        {"blanks around a word", entry("s2", "2_Degree", "", " D50 "), true},
        {"a name on the entry", entry("s2", "2_Degree", " Name=\"second half\""), true},
        {"another angle", entry("s2", "2_Degree", "", "D50", "40"), false},
        {"another range",
         entry("s2", "2_Degree", "", "D50", "45", "StartWL=\"400\" Increment=\"10\""), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string doc =
            "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
            "</cc:ObjectCollection><cc:ColorSpecificationCollection>" + entry("s1", "2_Degree") +
            c.second + entry("s3", "10_Degree") +
            "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice>"
            "<cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice>"
            "</cc:MeasurementSpec></cc:ColorSpecification>"
            "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
        KvCxFReader r;
        r.LoadString(Text(doc), true);
        ASSERT_TRUE(r.IsValid());
        KvDataBase listed;
        listed.ReadFromString(r.GetMeasConditions());
        if (!c.joined)
        {
            EXPECT_EQ(r.GetMeasConditionCount(), 4);
            continue;
        }
        ASSERT_EQ(r.GetMeasConditionCount(), 3);
        EXPECT_EQ(Str(listed.GetString(KvString("0/0"), KvString())), Condition({{"Name", "s1"}}));
        EXPECT_EQ(Str(listed.GetString(KvString("0/1"), KvString())), Condition({{"Name", "s3"}}));
        r.SetUsedMeasCondition(0);
        ASSERT_EQ(r.GetMatrices().GetCount(), 2);
        EXPECT_EQ(r.GetMatrices()[0].Width(), 4);
        EXPECT_DOUBLE_EQ(r.GetMatrices()[0](0, 3), 16.0);
        EXPECT_EQ(Info(r, "SAMPLE_NAME/2"), "magenta");
        EXPECT_EQ(Info(r, ".CxF/LeftOut/0"), "object \"5\" has no measurement, only ColorCIELab of "
                                             "condition \"s3\"");
    }
}

// The keywords of illuminant, observer and measuring light describe the condition whose
// values were selected, not the colour entry that came last in the document.
TEST(KvCxFReader, KeywordsDescribeTheSelectedCondition)
{
    const auto entry = [](const std::string& id, const std::string& illuminant, const std::string& observer,
                          const std::string& light)
    {
        return "<cc:ColorSpecification Id=\"" + id + "\"><cc:TristimulusSpec><cc:Illuminant>" + illuminant +
               "</cc:Illuminant><cc:Observer>" + observer + "</cc:Observer></cc:TristimulusSpec>"
               "<cc:MeasurementSpec><cc:Device><cc:DeviceIllumination>" + light +
               "</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec></cc:ColorSpecification>";
    };
    std::string objects;
    for (const char* id : {"1", "2"})
        objects += "<cc:Object ObjectType=\"Target\" Name=\"P" + std::string(id) + "\" Id=\"" + id +
                   "\"><cc:ColorValues><cc:ColorCIELab ColorSpecification=\"a\"><cc:L>91</cc:L><cc:A>1</cc:A>"
                   "<cc:B>2</cc:B></cc:ColorCIELab><cc:ColorCIELab ColorSpecification=\"b\"><cc:L>92</cc:L>"
                   "<cc:A>0</cc:A><cc:B>0</cc:B></cc:ColorCIELab></cc:ColorValues></cc:Object>";
    const std::string doc = "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
                            "</cc:ObjectCollection><cc:ColorSpecificationCollection>" +
                            entry("a", "D65", "10_Degree", "M1_Daylight") + entry("b", "D50", "2_Degree", "M0_Incandescent") +
                            "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
    KvCxFReader r;
    r.LoadString(Text(doc), true);
    ASSERT_EQ(r.GetMeasConditionCount(), 2);
    const struct
    {
        int condition;
        double lightness;
        const char* weighting;
        const char* source;
    } cases[] = {{0, 91, "ILLUMINANT, D65; OBSERVER, 10_Degree", "daylight"},
                 {1, 92, "ILLUMINANT, D50; OBSERVER, 2_Degree", "incandescent"},
                 {0, 91, "ILLUMINANT, D65; OBSERVER, 10_Degree", "daylight"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.condition);
        r.SetUsedMeasCondition(c.condition);
        ASSERT_EQ(r.GetMatrices().GetCount(), 1);
        EXPECT_DOUBLE_EQ(r.GetMatrices()[0](0, 0), c.lightness);
        EXPECT_EQ(Info(r, "WEIGHTING_FUNCTION"), c.weighting);
        EXPECT_EQ(Info(r, "MEASUREMENT_SOURCE"), c.source);
    }
}

// A stated light and observer are words of the one table the chart checks read: a word
// it cannot read is refused naming the colour entry and the field, not written on as a
// WEIGHTING_FUNCTION that no later reader understands.
TEST(KvCxFReader, StatedLightsAreWordsOfTheLightTable)
{
    const struct
    {
        const char* illuminant;
        const char* observer;
        const char* refused; // null: read, WEIGHTING_FUNCTION written as given
    } cases[] = {
        {"D65", "10_Degree", nullptr},
        {"F11", "2_Degree", nullptr},
        {"A", "10", nullptr},
        {"D50", "2 Degree", nullptr},
        {"Z99", "2_Degree",
         "ColorSpecification \"a\", TristimulusSpec/Illuminant \"Z99\" is no light"},
        {"D65 junk", "2_Degree", "TristimulusSpec/Illuminant \"D65 junk\" is no light"},
        {"d65x", "2_Degree", "TristimulusSpec/Illuminant \"d65x\""},
        {"", "2_Degree", "TristimulusSpec/Illuminant \"\""},
        {"D50", "12_Degree",
         "ColorSpecification \"a\", TristimulusSpec/Observer \"12_Degree\" is no observer"},
        {"D50", "2junk", "TristimulusSpec/Observer \"2junk\""},
        {"D50", "10_Degree 2", "TristimulusSpec/Observer \"10_Degree 2\""},
        {"D50", "2.5", "TristimulusSpec/Observer \"2.5\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.illuminant) + " / " + c.observer);
        const std::string doc =
            "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object ObjectType=\"Target\" "
            "Name=\"P1\" "
            "Id=\"1\"><cc:ColorValues><cc:ColorCIELab "
            "ColorSpecification=\"a\"><cc:L>91</cc:L><cc:A>1</cc:A>"
            "<cc:B>2</cc:B></cc:ColorCIELab></cc:ColorValues></cc:Object></cc:ObjectCollection>"
            "<cc:ColorSpecificationCollection><cc:ColorSpecification Id=\"a\"><cc:TristimulusSpec>"
            "<cc:Illuminant>" +
            std::string(c.illuminant) + "</cc:Illuminant><cc:Observer>" + c.observer +
            "</cc:Observer></cc:TristimulusSpec></cc:ColorSpecification></"
            "cc:ColorSpecificationCollection>"
            "</cc:Resources></cc:CxF>";
        KvCxFReader r;
        std::string message;
        const unsigned long code = ErrorOf([&] { r.LoadString(Text(doc), true); }, &message);
        if (c.refused == nullptr)
        {
            ASSERT_EQ(code, 0u) << message;
            r.SetUsedMeasCondition(0);
            EXPECT_EQ(Info(r, "WEIGHTING_FUNCTION"),
                      "ILLUMINANT, " + std::string(c.illuminant) + "; OBSERVER, " + c.observer);
            continue;
        }
        EXPECT_EQ(code, 19u);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }
}

// Device values keep their patches whatever colour entry they name: a "Target" one, one
// with a TristimulusSpec or only a MeasurementType, an empty one, or an Id the document
// never declares.
TEST(KvCxFReader, DeviceValuesOfAnyColourEntryAreRead)
{
    const struct
    {
        const char* form;
        std::string entry; // the device values' colour entry, empty: not declared
    } cases[] = {
        {"target", "<cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>Target</cc:UnknownGeometry>"
                   "</cc:GeometryChoice></cc:MeasurementSpec>"},
        {"tristimulus", "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</cc:Observer>"
                        "<cc:Method>E308</cc:Method></cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>"
                        "Colorimetric_Reflectance</cc:MeasurementType></cc:MeasurementSpec>"},
        {"type only", "<cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType>"
                      "</cc:MeasurementSpec>"},
        {"empty", "<cc:MeasurementSpec/>"},
        {"undeclared", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.form);
        std::string objects;
        for (int i = 0; i < 3; ++i)
            objects += Object("p" + std::to_string(i), "P" + std::to_string(i), {std::to_string(90 - 30 * i), "0", "0"},
                              {std::to_string(50 * i), "0", "0", "0"}, "lab");
        std::string doc = "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
                          "</cc:ObjectCollection><cc:ColorSpecificationCollection><cc:ColorSpecification Id=\"lab\">"
                          "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</cc:Observer>"
                          "</cc:TristimulusSpec></cc:ColorSpecification>";
        if (!c.entry.empty())
            doc += "<cc:ColorSpecification Id=\"dev\">" + c.entry + "</cc:ColorSpecification>";
        doc += "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
        KvCxFReader r;
        r.LoadString(Text(doc), true);
        r.SetUsedMeasCondition(0);
        const KvArray<KvMatrix> m = r.GetMatrices();
        ASSERT_EQ(m.GetCount(), 2);
        EXPECT_EQ(m[0].GetType(), KvSig("Lab "));
        ASSERT_EQ(m[1].GetType(), KvSig("CMYK"));
        ASSERT_EQ(m[1].Width(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_DOUBLE_EQ(m[0](0, i), 90.0 - 30 * i);
            EXPECT_DOUBLE_EQ(m[1](0, i), 50.0 * i);
        }
    }
}

// Colour values: channels by position, multi-channel values, spectra placed by their
// start wavelength and extrapolated within 0 and the largest value.
TEST(KvCxFReader, ColourValues)
{
    const auto value = [](const std::string& element)
    { return "<cc:Object Id=\"1\"><cc:ColorValues>" + element + "</cc:ColorValues></cc:Object>"; };
    const auto doc = [](const std::string& objects)
    {
        return "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
               "</cc:ObjectCollection><cc:ColorSpecificationCollection><cc:ColorSpecification "
               "Id=\"s\"/></cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
    };
    const auto first = [&](const std::string& element)
    {
        KvCxFReader r;
        r.LoadString(Text(doc(value(element))), true);
        r.SetUsedMeasCondition(0);
        EXPECT_FALSE(r.GetMatrices().IsEmpty()) << element;
        return r.GetMatrices().IsEmpty() ? KvVector() : r.GetMatrices()[0].GetColVector(0);
    };

    // Channels by name, in any order and any case (B before L used to read b* as L*).
    KvVector lab = first("<cc:ColorCIELab ColorSpecification=\"s\"><cc:B>3</cc:B><cc:L>50,5</cc:L>"
                         "<cc:a>-2</cc:a></cc:ColorCIELab>");
    ASSERT_EQ(lab.GetDim(), 3);
    EXPECT_DOUBLE_EQ(lab[0], 50.5);
    EXPECT_DOUBLE_EQ(lab[1], -2.0);
    EXPECT_DOUBLE_EQ(lab[2], 3.0);
    KvVector xyz = first("<cc:ColorCIEXYZ ColorSpecification=\"s\"><cc:Z>3</cc:Z><cc:X>1</cc:X>"
                         "<cc:Y>2</cc:Y></cc:ColorCIEXYZ>");
    ASSERT_EQ(xyz.GetDim(), 3);
    EXPECT_DOUBLE_EQ(xyz[0], 1.0);
    EXPECT_DOUBLE_EQ(xyz[2], 3.0);
    // A channel given twice (the second L used to be read as a*) or missing (it used to
    // read as 0) is refused, naming the channel.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"<cc:L>50</cc:L><cc:L>20</cc:L><cc:B>3</cc:B>", "channel cc:L twice"},
             {"<cc:L>50</cc:L><cc:B>3</cc:B>", "lacks the channel A"}})
    {
        const std::string& channels = c.first;
        const std::string& said = c.second;
        std::string message;
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          KvCxFReader r;
                          r.LoadString(Text(doc(value("<cc:ColorCIELab ColorSpecification=\"s\">" +
                                                      channels + "</cc:ColorCIELab>"))),
                                       true);
                      },
                      &message),
                  19ul)
            << channels;
        EXPECT_NE(message.find(said), std::string::npos) << message;
    }

    // 31 values from 400 nm: indices 2..32, extrapolated outwards and limited.
    std::string values;
    for (int j = 0; j < 31; ++j)
        values += (j ? " " : "") + std::to_string(10 + 2 * j) + "e-2";
    KvVector refl = first("<cc:ReflectanceSpectrum ColorSpecification=\"s\" StartWL=\"400\">" +
                          values + "</cc:ReflectanceSpectrum>");
    ASSERT_EQ(refl.GetDim(), 36);
    EXPECT_NEAR(refl[2], 0.10, 1e-6);
    EXPECT_NEAR(refl[1], 0.08, 1e-6);
    EXPECT_NEAR(refl[0], 0.06, 1e-6);
    EXPECT_NEAR(refl[32], 0.70, 1e-6);
    EXPECT_NEAR(refl[35], 0.70, 1e-6); // limited to the largest value
    // Placing and extending a spectrum, shown on short stretches: the reader itself refuses
    // them (below), the placing is the same for full ones.
    const auto place = [](const std::string& element)
    {
        tinyxml2::XMLDocument parsed;
        EXPECT_EQ(parsed.Parse(element.c_str()), tinyxml2::XML_SUCCESS) << element;
        unsigned long type = KvSig("refl");
        KvCxFReader r;
        return r.ReadColorValue(parsed.FirstChildElement(), type);
    };
    // Steeply falling towards the short end: limited to 0; StartWL 395 is resampled at its
    // true wavelengths, no longer counted as 390: 400 nm halfway between 0.05 and 0.30 is
    // the cubic's (-0.05 + 9 * 0.05 + 9 * 0.30 - 0.4) / 16 (the end value once more before
    // the start), 410 nm (9 * 0.30 + 9 * 0.4 - 0.05 - 0.4) / 16.
    refl = place("<cc:ReflectanceSpectrum ColorSpecification=\"s\" StartWL=\"395\">0.05 0.30 0.4"
                 "</cc:ReflectanceSpectrum>");
    EXPECT_DOUBLE_EQ(refl[0], 0.0);
    EXPECT_NEAR(refl[2], 0.16875, 1e-12);
    EXPECT_NEAR(refl[3], 0.365625, 1e-12);
    EXPECT_DOUBLE_EQ(refl[1], 0.0); // extrapolated below 0, limited
    EXPECT_NEAR(refl[4], 0.365625, 1e-12); // 0.5625 limited to the largest value
    // Without a start the values begin at 380 nm; a single value fills the spectrum.
    refl =
        place("<cc:ReflectanceSpectrum ColorSpecification=\"s\">0.2 0.3</cc:ReflectanceSpectrum>");
    EXPECT_NEAR(refl[0], 0.2, 1e-6);
    EXPECT_NEAR(refl[2], 0.3, 1e-6); // 0.4 limited to 0.3
    refl = place("<cc:ReflectanceSpectrum ColorSpecification=\"s\" StartWL=\"730\">0.25"
                 "</cc:ReflectanceSpectrum>");
    EXPECT_DOUBLE_EQ(refl[0], 0.25);

    // Start wavelengths below 380 nm drop the values before 380 nm; values beyond
    // 730 nm are dropped too.
    const struct
    {
        const char* start;
        const char* values;
        int index;
        double expected;
    } placed[] = {
        {"360", "0.1 0.2 0.3 0.4", 0, 0.3},
        {"360", "0.1 0.2 0.3 0.4", 2, 0.4},
        {"375", "0.1 0.2 0.3", 0, 0.14375}, // 380 nm halfway between 375 and 385: the cubic
        {"370", "0.7 0.5", 0, 0.5},
        {"370", "0.7 0.5", 35, 0.5},
        {"700", "0.1 0.2 0.3 0.4 0.5", 35, 0.4},
        {"700", "0.1 0.2 0.3 0.4 0.5", 31, 0.0},
        {"390", "0.2 0.4", 1, 0.2},
    };
    for (const auto& c : placed)
    {
        refl = place(std::string("<cc:ReflectanceSpectrum ColorSpecification=\"s\" StartWL=\"") +
                     c.start + "\">" + c.values + "</cc:ReflectanceSpectrum>");
        EXPECT_NEAR(refl[c.index], c.expected, 1e-6)
            << c.start << " " << c.values << " " << c.index;
    }

    // Values every 20 nm ("Increment"): the 10 nm steps between are interpolated by the
    // cubic through the four nearest values (410 nm: 0.15 - 0.1 / 16, 430 nm 0.25 + 0.1 /
    // 16), and the steps outside extrapolated; an increment of 10 reads as without it; an
    // increment of 0 or less is refused.
    const struct
    {
        const char* increment;
        int index;
        double expected;
    } increments[] = {
        {"20", 2, 0.1}, {"20", 3, 0.14375}, {"20", 4, 0.2}, {"20", 5, 0.25625}, {"20", 6, 0.3},
        {"20", 1, 0.05625}, {"20", 35, 0.3}, {"10", 3, 0.2}, {"10", 6, 0.3},
    };
    for (const auto& c : increments)
    {
        refl = place(std::string("<cc:ReflectanceSpectrum ColorSpecification=\"s\" "
                                 "StartWL=\"400\" Increment=\"") +
                     c.increment + "\">0.1 0.2 0.3</cc:ReflectanceSpectrum>");
        ASSERT_EQ(refl.GetDim(), 36);
        EXPECT_NEAR(refl[c.index], c.expected, 1e-6) << c.increment << " " << c.index;
    }
    // Alone, a short stretch or a few bands far apart would be the patch's only
    // measurement, made up beyond them: refused, naming the object and the bands.
    for (const char* bands :
         {"StartWL=\"395\">0.05 0.30 0.4", ">0.2 0.3", "StartWL=\"730\">0.25",
          "StartWL=\"400\" Increment=\"20\">0.1 0.2 0.3",
          "StartWL=\"400\" Increment=\"100\">0.1 0.2 0.3 0.4"})
    {
        std::string message;
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          KvCxFReader r;
                          r.LoadString(Text(doc(value(
                                           std::string("<cc:ReflectanceSpectrum "
                                                       "ColorSpecification=\"s\" ") +
                                           bands + "</cc:ReflectanceSpectrum>"))),
                                       true);
                      },
                      &message),
                  19ul)
            << bands;
        EXPECT_NE(message.find("object \"1\" has a cc:ReflectanceSpectrum of spectral bands"),
                  std::string::npos)
            << message;
    }
    for (const char* increment : {"0", "-20"})
        EXPECT_EQ(ErrorOf([&] {
                      KvCxFReader r;
                      r.LoadString(Text(doc(value(
                                       std::string("<cc:ReflectanceSpectrum ColorSpecification="
                                                   "\"s\" StartWL=\"400\" Increment=\"") +
                                       increment + "\">0.1 0.2 0.3</cc:ReflectanceSpectrum>"))),
                                   true);
                  }),
                  19ul)
            << increment;

    // CMYK plus two named inks: six channels and their names.
    KvCxFReader r;
    r.LoadString(
        Text(doc(value("<cc:ColorCMYKPlusN ColorSpecification=\"s\"><cc:Cyan>10</cc:Cyan>"
                       "<cc:Magenta>20</cc:Magenta><cc:Yellow>30</cc:Yellow>"
                       "<cc:Black>40</cc:Black><cc:ColorSpot><cc:Name>Orange</cc:Name>"
                       "<cc:Percentage>50</cc:Percentage></cc:ColorSpot><cc:ColorSpot>"
                       "<cc:Name>Green</cc:Name><cc:Percentage>0</cc:Percentage></cc:ColorSpot>"
                       "</cc:ColorCMYKPlusN>"))),
        true);
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 1);
    const KvMatrix six = r.GetMatrices()[0];
    EXPECT_EQ(six.GetType(), KvColorType::GetType(KvString("6CLR")));
    EXPECT_DOUBLE_EQ(six(3, 0), 40.0);
    EXPECT_DOUBLE_EQ(six(4, 0), 50.0);
    EXPECT_DOUBLE_EQ(six(5, 0), 0.0);
    EXPECT_EQ(Info(r, "ChannelInfo4"), "Orange");
    EXPECT_EQ(Info(r, "ChannelInfo5"), "Green");
    EXPECT_EQ(Str(KvCxFBase::GetColorKey(six.GetType(), r.GetInfo())), "ColorCMYKPlusN");

    // Recipes of 10 to 15 channels have the types 'ACLR' to 'FCLR'.
    for (int n : {9, 10, 12, 15})
    {
        std::string recipe = "<cc:ColorRecipe ColorSpecification=\"s\">";
        for (int i = 0; i < n; ++i)
            recipe += "<cc:Ink><cc:Name>Ink " + std::to_string(i) + "</cc:Name><cc:Percentage>" +
                      std::to_string(i + 1) + "</cc:Percentage></cc:Ink>";
        recipe += "</cc:ColorRecipe>";
        KvCxFReader multi;
        multi.LoadString(Text(doc(value(recipe))), true);
        multi.SetUsedMeasCondition(0);
        ASSERT_EQ(multi.GetMatrices().GetCount(), 1) << n;
        const KvMatrix inks = multi.GetMatrices()[0];
        const unsigned long expected = n == 9 ? 0x39434C52ul : 0x41434C52ul + ((n - 10ul) << 24);
        EXPECT_EQ(inks.GetType(), expected) << n;
        EXPECT_EQ(KvColorType::GetDim(inks.GetType()), n);
        ASSERT_EQ(inks.Width(), 1) << n;
        EXPECT_DOUBLE_EQ(inks(n - 1, 0), n) << n;
        EXPECT_EQ(Info(multi, ("ChannelInfo" + std::to_string(n - 1)).c_str()),
                  "Ink " + std::to_string(n - 1));
    }
}

// Each word of a spectrum is one band: a doubled sign read as the other sign's value,
// and two numbers run together ("0.5.6", "0.5+0.1") as two bands that moved every band
// after them.
TEST(KvCxFReader, SpectrumWordsAreWholeNumbers)
{
    const auto place = [](const std::string& values)
    {
        const std::string element =
            "<cc:ReflectanceSpectrum ColorSpecification=\"s\" StartWL=\"380\">" + values +
            "</cc:ReflectanceSpectrum>";
        tinyxml2::XMLDocument parsed;
        EXPECT_EQ(parsed.Parse(element.c_str()), tinyxml2::XML_SUCCESS) << element;
        unsigned long type = KvSig("refl");
        KvCxFReader r;
        return r.ReadColorValue(parsed.FirstChildElement(), type);
    };
    const auto bands = [](const char* second)
    {
        std::string values = "0.5 " + std::string(second);
        for (int j = 2; j < 36; ++j)
            values += " 0.5";
        return values;
    };
    const KvVector good = place(bands("0.25"));
    ASSERT_EQ(good.GetDim(), 36);
    EXPECT_DOUBLE_EQ(good[1], 0.25);
    EXPECT_DOUBLE_EQ(place(bands("0,25"))[1], 0.25);
    for (const char* word : {"--0.25", "+-0.25", "0.5.6", "0.5+0.1", "0.25junk", "0x1p-1"})
        EXPECT_EQ(place(bands(word)).GetDim(), 0) << word;
}

// A spectrum stands where its start and step put it. 36 values were taken as 380..730 nm
// whatever their start (from 400 nm every band read the value 20 nm above it), and StartWL
// and Increment were read as whole numbers ("10.5" as 10, "1e1" as 1, "10nm" taken).
// Each value here is its true wavelength / 1000, so every band must read its own.
TEST(KvCxFReader, SpectraStandWhereTheirStartAndStepPutThem)
{
    const auto spectrum = [](double start, double step, int count, const std::string& attributes)
    {
        std::string values;
        for (int j = 0; j < count; ++j)
            values += KvString::printf("%s%.6f", j ? " " : "", (start + step * j) / 1000.0).c_str();
        return "<cc:ReflectanceSpectrum ColorSpecification=\"s\"" + attributes + ">" + values +
               "</cc:ReflectanceSpectrum>";
    };
    // The colour entry may state a WavelengthRange for spectra without their own.
    const auto doc = [](const std::string& element, const std::string& range)
    {
        return "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Id=\"1\"><cc:ColorValues>" +
               element +
               "</cc:ColorValues></cc:Object></cc:ObjectCollection><cc:ColorSpecificationCollection>"
               "<cc:ColorSpecification Id=\"s\"><cc:MeasurementSpec>" +
               range +
               "</cc:MeasurementSpec></cc:ColorSpecification></cc:ColorSpecificationCollection>"
               "</cc:Resources></cc:CxF>";
    };
    const struct
    {
        double start, step;
        int count;
        const char* attributes;
        const char* range;
    } cases[] = {
        {400, 10, 36, " StartWL=\"400\"", ""},
        {390, 10, 36, " StartWL=\"390\" Increment=\"10\"", ""},
        {400, 10, 36, "", "<cc:WavelengthRange StartWL=\"400\" Increment=\"10\"/>"},
        {400, 10, 36, " StartWL=\"400.0\"", "<cc:WavelengthRange StartWL=\"380\"/>"},
        {380, 10.5, 34, " StartWL=\"380\" Increment=\"10.5\"", ""},
        {380, 9.5, 38, " StartWL=\"380\" Increment=\"9.5\"", ""},
        {380, 10, 36, " StartWL=\"3.8e2\" Increment=\"1e1\"", ""},
        {370, 20, 20, " StartWL=\"370\" Increment=\"20\"", ""},
        {360, 10, 38, " StartWL=\"360\"", ""},
    };
    for (const auto& c : cases)
    {
        KvCxFReader r;
        r.LoadString(Text(doc(spectrum(c.start, c.step, c.count, c.attributes), c.range)), true);
        r.SetUsedMeasCondition(0);
        ASSERT_EQ(r.GetMatrices().GetCount(), 1) << c.attributes << c.range;
        const KvMatrix m = r.GetMatrices()[0];
        ASSERT_EQ(m.Height(), 36);
        // Up to 720 nm every case holds or interpolates its bands (the last one may be
        // limited to the largest value given). Between the first two values and the last
        // two the cubic takes the end value once more beyond the end, so a slope there is
        // met within a fifteenth of its rise over one step.
        const double last = c.start + c.step * (c.count - 1);
        for (int k = 0; k <= 34; ++k)
        {
            const double nm = 380 + 10 * k;
            const bool atEnd = nm < c.start + c.step || nm > last - c.step;
            EXPECT_NEAR(m(k, 0), nm / 1000.0, atEnd ? c.step / 1000.0 / 15.0 : 1e-5)
                << c.attributes << c.range << " band " << nm;
        }
    }
    // A start off the 10 nm grid is resampled at its true wavelengths; from 400.9 nm it does
    // not reach 400 nm, so alone it is refused by the band rule, which states the true start.
    tinyxml2::XMLDocument parsed;
    const std::string off = spectrum(400.9, 10, 36, " StartWL=\"400.9\"");
    ASSERT_EQ(parsed.Parse(off.c_str()), tinyxml2::XML_SUCCESS);
    unsigned long type = KvSig("refl");
    KvCxFReader direct;
    const KvVector v = direct.ReadColorValue(parsed.FirstChildElement(), type);
    ASSERT_EQ(v.GetDim(), 36);
    EXPECT_NEAR(v[12], 0.5, 1e-6);
    EXPECT_NEAR(v[32], 0.7, 1e-6);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { KvCxFReader r; r.LoadString(Text(doc(off, "")), true); }, &message),
              19ul);
    EXPECT_NE(message.find("spectral bands from 400.9 to 750.9 nm only"), std::string::npos)
        << message;

    // A start or increment that is no number is refused, naming the object and the attribute.
    const struct
    {
        const char* attributes;
        const char* range;
        const char* said;
    } refused[] = {
        {" StartWL=\"380\" Increment=\"10nm\"", "", "Increment \"10nm\""},
        {" StartWL=\"380nm\"", "", "StartWL \"380nm\""},
        {" StartWL=\"abc\"", "", "StartWL \"abc\""},
        {" StartWL=\"380\" Increment=\"nan\"", "", "Increment \"nan\""},
        {" StartWL=\"1e999\"", "", "StartWL \"1e999\""},
        {"", "<cc:WavelengthRange StartWL=\"x400\" Increment=\"10\"/>", "StartWL \"x400\""},
    };
    for (const auto& c : refused)
    {
        message.clear();
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          KvCxFReader r;
                          r.LoadString(Text(doc(spectrum(380, 10, 36, c.attributes), c.range)),
                                       true);
                      },
                      &message),
                  19ul)
            << c.attributes << c.range;
        EXPECT_NE(message.find("object \"1\": a cc:ReflectanceSpectrum states the " +
                               std::string(c.said) + ", which is no number"),
                  std::string::npos)
            << message;
    }
}

// The same spectra in a CxF file and in a CGATS file's bands are one measurement: both
// readers place them on the 10 nm steps by one rule, so every patch has the same Lab to the
// last digits, whether the values come every 20 nm, every 5 nm or from 400 nm. Values every
// 20 nm were joined by straight lines in CxF (C100 M100 2 ΔE from its CGATS twin), which
// flattens every peak; the cubic through the nearest four meets the 10 nm measurement of a
// smooth spectrum within a few tenths.
TEST(KvCxFReader, SpectraReadAsTheSameBandsOfACgatsFile)
{
    // A peak and an edge, as the blue and the red of a print: the reflectance at nm.
    const auto shape = [](int patch, double nm)
    {
        const double peak = 450.0 + 15.0 * patch, edge = 580.0 + 20.0 * patch;
        return 0.03 + 0.75 * std::exp(-std::pow((nm - peak) / 32.0, 2.0)) +
               0.6 / (1.0 + std::exp(-(nm - edge) / 12.0));
    };
    const auto lab = [](const KvVector& refl) { return KvCIETrafo(kRefl, kLab).Convert(kLab, refl); };
    const struct
    {
        int start, step, count;
    } cases[] = {{380, 20, 18}, {380, 5, 71}, {400, 10, 36}, {380, 10, 36}};
    constexpr int kPatches = 4;
    for (const auto& c : cases)
    {
        std::string objects, fields = "SAMPLE_ID", rows;
        for (int j = 0; j < c.count; ++j)
            fields += " SPECTRAL_NM" + std::to_string(c.start + c.step * j);
        for (int p = 0; p < kPatches; ++p)
        {
            std::string values;
            for (int j = 0; j < c.count; ++j)
                values += KvString::printf("%s%.6f", j ? " " : "", shape(p, c.start + c.step * j)).c_str();
            objects += "<cc:Object ObjectType=\"Target\" Name=\"p\" Id=\"" + std::to_string(p + 1) +
                       "\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"m1\" StartWL=\"" +
                       std::to_string(c.start) + "\" Increment=\"" + std::to_string(c.step) + "\">" +
                       values + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>";
            rows += std::to_string(p + 1) + " " + values + "\n";
        }
        KvCxFReader cxf;
        cxf.LoadString(Text(Document(objects)), true);
        cxf.SetUsedMeasCondition(0);
        ASSERT_EQ(cxf.GetMatrices().GetCount(), 1) << c.step;
        const KvMatrix fromCxf = cxf.GetMatrices()[0];
        KvMatrix fromCgats;
        IT8Format2MatrixReader cgats(fromCgats, kRefl, nullptr, true);
        cgats.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                       "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n")
                                          .c_str()));
        ASSERT_EQ(fromCxf.Width(), kPatches) << c.step;
        ASSERT_EQ(fromCgats.Width(), kPatches) << c.step;
        ASSERT_EQ(fromCxf.Height(), 36);
        ASSERT_EQ(fromCgats.Height(), 36);
        for (int p = 0; p < kPatches; ++p)
        {
            const KvVector a = lab(fromCxf.GetColVector(p)), b = lab(fromCgats.GetColVector(p));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(a[i], b[i], 1e-9) << c.start << "/" << c.step << " patch " << p << " " << i;
            if (c.step != 20)
                continue;
            // Every 20 nm, against the same spectrum measured every 10 nm: the cubic meets
            // it within 0.4 ΔE (0.09 to 0.34 here), straight lines between the values
            // miss it by 1.3 to 2.7.
            const auto distance = [](const KvVector& x, const KvVector& y) {
                return std::sqrt(std::pow(x[0] - y[0], 2) + std::pow(x[1] - y[1], 2) + std::pow(x[2] - y[2], 2));
            };
            KvVector full(36, kRefl), straight(36, kRefl);
            for (int k = 0; k < 36; ++k)
            {
                const double nm = 380 + 10 * k, lo = std::min(nm - std::fmod(nm - 380, 20.0), 700.0);
                full[k] = shape(p, nm);
                straight[k] = shape(p, lo) + (nm - lo) / 20.0 * (shape(p, lo + 20) - shape(p, lo));
            }
            const KvVector truth = lab(full);
            EXPECT_LT(distance(a, truth), 0.4) << p;
            EXPECT_GT(distance(lab(straight), truth), 1.0) << p;
        }
    }
}

// Colour values are numbers: text that is none, or one beyond the range of doubles, is
// refused rather than read as 0 or infinity. Recipes of 16 inks and more have the
// numbered ink types.
TEST(KvCxFReader, ColourValuesAreCheckedAndWideRecipesKept)
{
    const auto doc = [](const std::string& element)
    {
        return "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Id=\"1\"><cc:ColorValues>" +
               element +
               "</cc:ColorValues></cc:Object></cc:ObjectCollection><cc:ColorSpecificationCollection>"
               "<cc:ColorSpecification Id=\"s\"/></cc:ColorSpecificationCollection></cc:Resources>"
               "</cc:CxF>";
    };
    const auto lab = [](const std::string& l)
    {
        return "<cc:ColorCIELab ColorSpecification=\"s\"><cc:L>" + l +
               "</cc:L><cc:A>1</cc:A><cc:B>2</cc:B></cc:ColorCIELab>";
    };
    for (const char* bad : {"1e999", "-1e999", "abc", "nan", "-inf", "inf", "", "5 6", "50abc", "--5", "."})
    {
        KvCxFReader r;
        EXPECT_EQ(ErrorOf([&] { r.LoadString(Text(doc(lab(bad))), true); }), 19u) << bad;
        EXPECT_FALSE(r.IsValid()) << bad;
    }
    for (const char* cmyk : {"<cc:Cyan>abc</cc:Cyan>", "<cc:ColorSpot><cc:Name>O</cc:Name>"
                                                      "<cc:Percentage>nan</cc:Percentage></cc:ColorSpot>"})
    {
        KvCxFReader r;
        const std::string plusN = std::string("<cc:ColorCMYKPlusN ColorSpecification=\"s\">") + cmyk +
                                  "<cc:Magenta>1</cc:Magenta></cc:ColorCMYKPlusN>";
        EXPECT_EQ(ErrorOf([&] { r.LoadString(Text(doc(plusN)), true); }), 19u) << cmyk;
    }
    const struct
    {
        const char* text;
        double value;
    } good[] = {{" 50.5 ", 50.5}, {"50,5", 50.5}, {"-1e2", -100}, {"+.5", 0.5}, {"7.", 7}};
    for (const auto& g : good)
    {
        KvCxFReader r;
        r.LoadString(Text(doc(lab(g.text))), true);
        r.SetUsedMeasCondition(0);
        ASSERT_EQ(r.GetMatrices().GetCount(), 1) << g.text;
        EXPECT_DOUBLE_EQ(r.GetMatrices()[0](0, 0), g.value) << g.text;
    }

    for (int n : {16, 40})
    {
        std::string recipe = "<cc:ColorRecipe ColorSpecification=\"s\">";
        for (int i = 0; i < n; ++i)
            recipe += "<cc:Ink><cc:Name>Ink " + std::to_string(i) + "</cc:Name><cc:Percentage>" +
                      std::to_string(i + 1) + "</cc:Percentage></cc:Ink>";
        recipe += "</cc:ColorRecipe>";
        KvCxFReader r;
        r.LoadString(Text(doc(recipe)), true);
        r.SetUsedMeasCondition(0);
        ASSERT_EQ(r.GetMatrices().GetCount(), 1) << n;
        const KvMatrix inks = r.GetMatrices()[0];
        EXPECT_EQ(inks.GetType(), KvColorType::Dim2InkSpace(n)) << n;
        ASSERT_EQ(inks.Height(), n);
        ASSERT_EQ(inks.Width(), 1);
        EXPECT_DOUBLE_EQ(inks(n - 1, 0), n);
        EXPECT_EQ(Info(r, ("ChannelInfo" + std::to_string(n - 1)).c_str()), "Ink " + std::to_string(n - 1));
    }
}

// Each colour element gives each of its channels once, as a number: by name (L, A, B; Cyan ..;
// a named ink with its Percentage) or, without names, one element a channel. A channel read
// as 0 for lack of its element, one dropped, a value taken for none, or a colour entry whose
// fields were given twice was read without a word.
TEST(KvCxFReader, ColourElementsGiveEachChannelOnce)
{
    const std::string plainEntry = "<cc:ColorSpecification Id=\"s\"/>";
    const std::string labNamed = "<cc:ColorCIELab ColorSpecification=\"s\"><cc:L>95</cc:L>"
                                 "<cc:A>0</cc:A><cc:B>-2</cc:B></cc:ColorCIELab>";
    const auto lab = [](const std::string& inside)
    { return "<cc:ColorCIELab ColorSpecification=\"s\">" + inside + "</cc:ColorCIELab>"; };
    const auto device = [&](const std::string& element)
    {
        return labNamed + "</cc:ColorValues><cc:DeviceColorValues>" + element +
               "</cc:DeviceColorValues><cc:ColorValues>";
    };
    const auto plusN = [](const std::string& inks)
    {
        return "<cc:ColorCMYKPlusN "
               "ColorSpecification=\"s\"><cc:Cyan>1</cc:Cyan><cc:Magenta>2</cc:Magenta>"
               "<cc:Yellow>3</cc:Yellow><cc:Black>4</cc:Black>" +
               inks + "</cc:ColorCMYKPlusN>";
    };
    const auto entry =
        [](const std::string& id, const std::string& tristimulus, const std::string& geometry)
    {
        return "<cc:ColorSpecification Id=\"" + id + "\"><cc:TristimulusSpec>" + tristimulus +
               "</cc:TristimulusSpec><cc:MeasurementSpec><cc:GeometryChoice><cc:SingleAngle>" +
               geometry +
               "</cc:SingleAngle></cc:GeometryChoice></cc:MeasurementSpec></cc:ColorSpecification>";
    };
    const std::string d65 =
        "<cc:Illuminant>D65</cc:Illuminant><cc:Observer>10_Degree</cc:Observer>";
    const std::string angles = "<cc:IlluminationAngle>45</"
                               "cc:IlluminationAngle><cc:MeasurementAngle>0</cc:MeasurementAngle>";
    const auto doc = [](const std::string& values, const std::string& entries)
    {
        return "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Id=\"1\"><cc:ColorValues>" +
               values +
               "</cc:ColorValues></cc:Object></"
               "cc:ObjectCollection><cc:ColorSpecificationCollection>" +
               entries + "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
    };

    const struct
    {
        const char* what;
        std::string values, entries;
        const char* said;
    } refused[] = {
        {"Lab of two unnamed values", lab("<cc:V>95</cc:V><cc:V>0</cc:V>"), plainEntry,
         "object \"1\", cc:ColorCIELab: a cc:ColorCIELab value gives 2 unnamed values for its 3 "
         "channels (L, A, B)"},
        {"Lab of one unnamed value", lab("<cc:V>95</cc:V>"), plainEntry,
         "gives 1 unnamed values for its 3"},
        {"Lab of four unnamed values",
         lab("<cc:V>95</cc:V><cc:V>0</cc:V><cc:V>-2</cc:V><cc:V>7</cc:V>"), plainEntry,
         "gives more than 3 unnamed values for its 3 channels"},
        {"CMYK of two unnamed values",
         device("<cc:ColorCMYK "
                "ColorSpecification=\"s\"><cc:V>100</cc:V><cc:V>0</cc:V></cc:ColorCMYK>"),
         plainEntry,
         "object \"1\", cc:ColorCMYK: a cc:ColorCMYK value gives 2 unnamed values for its 4 "
         "channels"},
        {"Lab as text", lab("95 0 -2"), plainEntry,
         "object \"1\": a cc:ColorCIELab holds its values as text"},
        {"Lab as text after a comment", lab("<!-- L a b -->95 0 -2"), plainEntry,
         "holds its values as text"},
        {"ink without Percentage",
         device(plusN("<cc:ColorSpot><cc:Name>Orange</cc:Name></cc:ColorSpot>")), plainEntry,
         "the ink cc:ColorSpot \"Orange\" with no Percentage"},
        {"two inks of an empty name",
         device(plusN(
             "<cc:ColorSpot><cc:Name></cc:Name><cc:Percentage>5</cc:Percentage></cc:ColorSpot>"
             "<cc:ColorSpot><cc:Name> </cc:Name><cc:Percentage>6</cc:Percentage></cc:ColorSpot>")),
         plainEntry, "with an empty Name"},
        {"an ink's Percentage twice",
         device(plusN("<cc:ColorSpot><cc:Name>Orange</cc:Name><cc:Percentage>5</cc:Percentage>"
                      "<cc:Percentage>50</cc:Percentage></cc:ColorSpot>")),
         plainEntry, "the ink cc:ColorSpot \"Orange\" with two Percentages"},
        {"an ink's Name twice",
         device(plusN("<cc:ColorSpot><cc:Name>Orange</cc:Name><cc:Name>Green</cc:Name>"
                      "<cc:Percentage>5</cc:Percentage></cc:ColorSpot>")),
         plainEntry, "with two Names"},
        {"sRGB device value",
         device(
             "<cc:ColorSRGB "
             "ColorSpecification=\"s\"><cc:R>1</cc:R><cc:G>2</cc:G><cc:B>3</cc:B></cc:ColorSRGB>"),
         plainEntry, "object \"1\": its cc:ColorSRGB is no colour value this reader reads"},
        {"one Id of two conditions", labNamed,
         entry("s", d65, angles) + entry("s", "<cc:Illuminant>A</cc:Illuminant>", angles),
         "ColorSpecification \"s\" is given twice, stating different conditions"},
        {"one Id of two geometries", labNamed,
         entry("s", d65, angles) +
             entry("s", d65,
                   "<cc:IlluminationAngle>8</cc:IlluminationAngle><cc:MeasurementAngle>0</"
                   "cc:MeasurementAngle>"),
         "ColorSpecification \"s\" is given twice"},
        {"Illuminant twice", labNamed, entry("s", d65 + "<cc:Illuminant>A</cc:Illuminant>", angles),
         "ColorSpecification \"s\" has the field Illuminant twice"},
        {"MeasurementAngle twice", labNamed,
         entry("s", d65, angles + "<cc:MeasurementAngle>8</cc:MeasurementAngle>"),
         "has the field MeasurementAngle twice"},
        {"a device's Model twice", labNamed,
         "<cc:ColorSpecification "
         "Id=\"s\"><cc:MeasurementSpec><cc:Device><cc:Model>A</cc:Model><cc:Model>B</cc:Model>"
         "</cc:Device></cc:MeasurementSpec></cc:ColorSpecification>",
         "ColorSpecification \"s\" has the field cc:Model twice"},
        {"geometry without MeasurementAngle", labNamed,
         entry("s", d65, "<cc:IlluminationAngle>45</cc:IlluminationAngle>"),
         "ColorSpecification \"s\": its SingleAngle geometry lacks the MeasurementAngle"},
        {"geometry without IlluminationAngle", labNamed,
         entry("s", d65, "<cc:MeasurementAngle>0</cc:MeasurementAngle>"),
         "lacks the IlluminationAngle"},
    };
    for (const auto& row : refused)
    {
        std::string message;
        KvCxFReader r;
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          r.LoadString(Text(doc(row.values, row.entries)), true);
                          r.SetUsedMeasCondition(0);
                      },
                      &message),
                  19u)
            << row.what;
        EXPECT_NE(message.find(row.said), std::string::npos) << row.what << ": " << message;
    }

    const struct
    {
        const char* what;
        std::string values, entries;
        double l, a, b;
    } read[] = {
        {"unnamed values after a comment",
         lab("<!-- L a b --><cc:V>95</cc:V><cc:V>0</cc:V><cc:V>-2</cc:V>"), plainEntry, 95, 0, -2},
        {"named values after a comment",
         lab("<!-- L a b --><cc:B>-2</cc:B><cc:L>95</cc:L><cc:A>1</cc:A>"), plainEntry, 95, 1, -2},
        {"unnamed values among comments",
         lab("<cc:V>50</cc:V><!-- a --><cc:V>3</cc:V><!-- b --><cc:V>4</cc:V>"), plainEntry, 50, 3,
         4},
        {"one Id given twice alike", labNamed, entry("s", d65, angles) + entry("s", d65, angles),
         95, 0, -2},
    };
    for (const auto& row : read)
    {
        KvCxFReader r;
        r.LoadString(Text(doc(row.values, row.entries)), true);
        r.SetUsedMeasCondition(0);
        ASSERT_FALSE(r.GetMatrices().IsEmpty()) << row.what;
        const KvMatrix m = r.GetMatrices()[0];
        ASSERT_EQ(m.Height(), 3) << row.what;
        ASSERT_EQ(m.Width(), 1) << row.what;
        EXPECT_DOUBLE_EQ(m(0, 0), row.l) << row.what;
        EXPECT_DOUBLE_EQ(m(1, 0), row.a) << row.what;
        EXPECT_DOUBLE_EQ(m(2, 0), row.b) << row.what;
    }

    // A named ink with its Percentage, and a comment among the inks, give CMYK plus one.
    KvCxFReader r;
    r.LoadString(Text(doc(device(plusN("<!-- spot --><cc:ColorSpot><cc:Name>Orange</cc:Name>"
                                       "<cc:Percentage>5</cc:Percentage></cc:ColorSpot>")),
                          plainEntry)),
                 true);
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 2);
    const KvMatrix inks = r.GetMatrices()[1];
    ASSERT_EQ(inks.Height(), 5);
    EXPECT_DOUBLE_EQ(inks(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(inks(4, 0), 5.0);
    EXPECT_EQ(Info(r, "ChannelInfo4"), "Orange");
}

// One object holds one spectrum and one device value of a colour entry. Two kinds of
// spectrum, or two device values (of one type or of two), kept one and dropped the other
// without notice; a ColorCMYKPlusN with an ink named twice gave two channels of one name,
// and a child that is no ink (a comment) was counted as a fifth channel of 0.
TEST(KvCxFReader, AnObjectGivesOneValueOfEachRole)
{
    const auto doc = [](const std::string& values)
    {
        return "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Id=\"1\"><cc:ColorValues>" +
               values +
               "</cc:ColorValues></cc:Object></cc:ObjectCollection><cc:ColorSpecificationCollection>"
               "<cc:ColorSpecification Id=\"s\"/></cc:ColorSpecificationCollection></cc:Resources>"
               "</cc:CxF>";
    };
    const auto spectrum = [](const char* kind, const char* value)
    {
        std::string values;
        for (int i = 0; i < 36; ++i)
            values += std::string(i > 0 ? " " : "") + value;
        return std::string("<cc:") + kind + " ColorSpecification=\"s\" StartWL=\"380\">" + values +
               "</cc:" + kind + ">";
    };
    const auto cmyk = [](const char* c)
    {
        return std::string("<cc:ColorCMYK ColorSpecification=\"s\"><cc:Cyan>") + c +
               "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0</cc:Black>"
               "</cc:ColorCMYK>";
    };
    const std::string lab = "<cc:ColorCIELab ColorSpecification=\"s\"><cc:L>50</cc:L><cc:A>1</cc:A>"
                            "<cc:B>2</cc:B></cc:ColorCIELab>";
    const std::string rgb = "<cc:ColorRGB ColorSpecification=\"s\"><cc:R>1</cc:R><cc:G>2</cc:G>"
                            "<cc:B>3</cc:B></cc:ColorRGB>";
    const auto plusN = [](const std::string& children)
    { return "<cc:ColorCMYKPlusN ColorSpecification=\"s\">" + children + "</cc:ColorCMYKPlusN>"; };
    const struct
    {
        std::string values;
        const char* refused;
    } cases[] = {
        {spectrum("ReflectanceSpectrum", "0.8") + spectrum("TransmittanceSpectrum", "0.5"),
         "has two spectra of one colour entry: cc:ReflectanceSpectrum and "
         "cc:TransmittanceSpectrum"},
        {spectrum("TransmittanceSpectrum", "0.5") + spectrum("ReflectanceSpectrum", "0.8"),
         "cc:TransmittanceSpectrum and cc:ReflectanceSpectrum"},
        {spectrum("ReflectanceSpectrum", "0.8") + spectrum("EmissiveSpectrum", "0.5"),
         "cc:ReflectanceSpectrum and cc:EmissiveSpectrum"},
        {lab + cmyk("0") + cmyk("50"), "has two device values of one colour entry: cc:ColorCMYK "
                                       "and cc:ColorCMYK"},
        {lab + cmyk("0") + rgb, "cc:ColorCMYK and cc:ColorRGB"},
        {lab + plusN("<cc:Cyan>1</cc:Cyan><cc:Cyan>2</cc:Cyan><cc:Yellow>3</cc:Yellow>"
                     "<cc:Black>4</cc:Black>"),
         "cc:ColorCMYKPlusN value has the channel Cyan twice"},
        {lab + plusN("<cc:Cyan>1</cc:Cyan><cc:ColorSpot><cc:Name>O</cc:Name><cc:Percentage>5"
                     "</cc:Percentage></cc:ColorSpot><cc:ColorSpot><cc:Name>O</cc:Name>"
                     "<cc:Percentage>6</cc:Percentage></cc:ColorSpot>"),
         "has the channel O twice"},
    };
    for (const auto& c : cases)
    {
        KvCxFReader r;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { r.LoadString(Text(doc(c.values)), true); }, &message), 19u)
            << c.refused;
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }

    // A child that is no ink is no channel: four inks, read by their names.
    KvCxFReader r;
    r.LoadString(Text(doc(lab + plusN("<cc:Cyan>10</cc:Cyan><cc:Magenta>20</cc:Magenta>"
                                      "<cc:Comment>proof</cc:Comment><cc:Yellow>30</cc:Yellow>"
                                      "<cc:Black>40</cc:Black>"))),
                 true);
    r.SetUsedMeasCondition(0);
    const KvArray<KvMatrix> matrices = r.GetMatrices();
    bool found = false;
    for (const KvMatrix& m : matrices)
    {
        if (!KvColorType::IsMultiColorSpace(m.GetType())) continue;
        found = true;
        ASSERT_EQ(m.Height(), 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(m(k, 0), 10.0 * (k + 1));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Info(r, "ChannelInfo3"), "Black");
}

// RGB values are kept on 0..255: a value that states another range (its MaxRange element,
// or an attribute of that name) is taken to it, percentages and fractions alike; without
// one the values are read as written. A stated range that is no number above 0 is refused.
TEST(KvCxFReader, RgbValuesAreTakenFromTheirStatedRange)
{
    const auto read = [](const std::string& rgb)
    {
        KvCxFReader r;
        r.LoadString(Text("<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Id=\"1\">"
                          "<cc:DeviceColorValues>" +
                          rgb +
                          "</cc:DeviceColorValues></cc:Object></cc:ObjectCollection>"
                          "<cc:ColorSpecificationCollection><cc:ColorSpecification Id=\"s\"/>"
                          "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>"),
                     true);
        r.SetUsedMeasCondition(0);
        return r.GetMatrices().GetCount() == 1 ? r.GetMatrices()[0].GetColVector(0) : KvVector();
    };
    const struct
    {
        const char* rgb;
        double r, g, b;
    } cases[] = {
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>100</cc:MaxRange><cc:R>100</cc:R><cc:G>50</cc:G>"
         "<cc:B>0</cc:B></cc:ColorRGB>",
         255, 127.5, 0},
        {"<cc:ColorRGB ColorSpecification=\"s\" MaxRange=\"100\"><cc:R>100</cc:R><cc:G>20</cc:G><cc:B>0</cc:B>"
         "</cc:ColorRGB>",
         255, 51, 0},
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>1</cc:MaxRange><cc:R>1</cc:R><cc:G>0.5</cc:G>"
         "<cc:B>0.2</cc:B></cc:ColorRGB>",
         255, 127.5, 51},
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>65535</cc:MaxRange><cc:R>65535</cc:R><cc:G>0</cc:G>"
         "<cc:B>257</cc:B></cc:ColorRGB>",
         255, 0, 1},
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>255</cc:MaxRange><cc:R>0.1</cc:R><cc:G>40</cc:G>"
         "<cc:B>255</cc:B></cc:ColorRGB>",
         0.1, 40, 255},
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:R>100</cc:R><cc:G>50</cc:G><cc:B>0</cc:B></cc:ColorRGB>", 100,
         50, 0},
        // Channels by position: the range is no channel.
        {"<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>100</cc:MaxRange><x>100</x><y>50</y><z>0</z>"
         "</cc:ColorRGB>",
         255, 127.5, 0},
    };
    for (const auto& c : cases)
    {
        const KvVector rgb = read(c.rgb);
        ASSERT_EQ(rgb.GetDim(), 3) << c.rgb;
        EXPECT_DOUBLE_EQ(rgb[0], c.r) << c.rgb;
        EXPECT_DOUBLE_EQ(rgb[1], c.g) << c.rgb;
        EXPECT_DOUBLE_EQ(rgb[2], c.b) << c.rgb;
    }
    for (const char* range : {"0", "-100", "abc", ""})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { read(std::string("<cc:ColorRGB ColorSpecification=\"s\"><cc:MaxRange>") + range +
                                     "</cc:MaxRange><cc:R>1</cc:R><cc:G>1</cc:G><cc:B>1</cc:B></cc:ColorRGB>"); },
                          &message),
                  19ul)
            << range;
        EXPECT_NE(message.find("MaxRange"), std::string::npos) << message;
    }
}

// A spectrum whose text gives no value between 380 and 730 nm is refused, naming the
// object, rather than read as an all-zero reflectance. 36 values are taken as they
// stand, whatever the start wavelength.
TEST(KvCxFReader, SpectraWithoutValuesAreRefused)
{
    const auto doc = [](const std::string& attributes, const std::string& text)
    {
        return Document(Object("5", "a", {"50", "0", "0"}, {}) +
                        "<cc:Object Id=\"P 6\"><cc:ColorValues><cc:ReflectanceSpectrum "
                        "ColorSpecification=\"m1\"" +
                        attributes + ">" + text +
                        "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>");
    };
    std::string all36;
    for (int j = 0; j < 36; ++j)
        all36 += " 0.25";
    const struct
    {
        const char* attributes;
        std::string text;
    } bad[] = {
        {" StartWL=\"740\"", "0.2 0.3"},
        {" StartWL=\"900\"", "0.2 0.3 0.4"},
        {" StartWL=\"100\"", "0.2 0.3 0.4"}, // all below 380 nm
        // Far beyond the range, also where the number does not fit 32 bits.
        {" StartWL=\"4294967676\"", "0.2 0.3 0.4"},
        {" StartWL=\"99999999999\"", "0.2 0.3 0.4"},
        {" StartWL=\"380\"", ""},
        {"", "   "},
        {" StartWL=\"400\"", "abc"},
        {" StartWL=\"400\"", "0.1 abc 0.3"},
        {" StartWL=\"400\"", "0.1 nan 0.3"},
        {" StartWL=\"400\"", "0.1 1e999"},
        {"", all36 + " x"},
    };
    for (const auto& c : bad)
    {
        KvCxFReader r;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { r.LoadString(Text(doc(c.attributes, c.text)), true); }, &message),
                  19u)
            << c.attributes << " " << c.text;
        EXPECT_NE(message.find("object \"P 6\" has a cc:ReflectanceSpectrum without values"),
                  std::string::npos)
            << message;
        EXPECT_FALSE(r.IsValid());
    }
    KvCxFReader r;
    r.LoadString(Text(doc(" StartWL=\"380\"", all36 + "\n")), true);
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 1);
    EXPECT_EQ(r.GetMatrices()[0].GetType(), static_cast<unsigned long>('refl'));
    EXPECT_DOUBLE_EQ(r.GetMatrices()[0](35, 0), 0.25);
}

// A spectrum of a few bands far apart, or of a short stretch, beside Lab was read as the
// patch's measurement: a flat or straight-line spectrum took the place of the Lab. Beside
// a colorimetric value it is not read; a spectrum with a band every 30 nm or less is.
TEST(KvCxFReader, ASparseSpectrumBesideLabLeavesTheLab)
{
    const auto withSpectrum = [](const std::string& attributes, const std::string& text)
    {
        std::string object = Object("1", "a", {"55", "-37", "-50"}, {"100", "0", "0", "0"});
        object.insert(object.find("</cc:ColorValues>"),
                      "<cc:ReflectanceSpectrum ColorSpecification=\"m1\"" + attributes + ">" +
                          text + "</cc:ReflectanceSpectrum>");
        return Document(object);
    };
    std::string every30;
    for (int nm = 380; nm <= 730; nm += 30)
        every30 += " 0.5";
    const struct
    {
        const char* attributes;
        std::string text;
        unsigned long type; // the measurement read
    } cases[] = {
        {" StartWL=\"400\" Increment=\"300\"", "0.07 0.07", 'Lab '},
        {" StartWL=\"500\"", "0.07 0.07 0.07", 'Lab '},
        {" StartWL=\"380\" Increment=\"175\"", "0.07 0.07 0.07", 'Lab '},
        {" StartWL=\"380\" Increment=\"40\"", "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9", 'Lab '},
        {" StartWL=\"380\" Increment=\"30\"", every30, 'refl'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + c.text);
        KvCxFReader r;
        r.LoadString(Text(withSpectrum(c.attributes, c.text)), true);
        r.SetUsedMeasCondition(0);
        const KvArray<KvMatrix>& m = r.GetMatrices();
        int measured = -1;
        for (int i = 0; i < m.GetCount(); ++i)
            if (m[i].GetType() != 'CMYK') measured = i;
        ASSERT_GE(measured, 0);
        EXPECT_EQ(m[measured].GetType(), c.type);
        if (c.type == 'Lab ') EXPECT_DOUBLE_EQ(m[measured](1, 0), -37.0);
        if (c.type == 'refl') EXPECT_DOUBLE_EQ(m[measured](35, 0), 0.5);
    }
}

// Names, columns and values stay in step: a document that gives two objects one Id, or
// one object two measurements of one kind, is refused; objects without Id and values
// that cannot be read add no columns of their own.
TEST(KvCxFReader, PatchesStayInStep)
{
    const auto refused = [](const std::string& objects, const char* expected)
    {
        KvCxFReader r;
        std::string message;
        const unsigned long err = ErrorOf(
            [&]
            {
                r.LoadString(Text(Document(objects)), true);
                r.SetUsedMeasCondition(0);
            },
            &message);
        EXPECT_EQ(err, 19u) << objects;
        EXPECT_NE(message.find(expected), std::string::npos) << message;
        EXPECT_TRUE(r.GetMatrices().IsEmpty());
    };
    // Before: Lab 20 | 30 | 0 and CMYK 50 | 100 | 0 with "b" naming c's values.
    refused(Object("1", "a", {"10", "0", "0"}, {"0", "0", "0", "0"}) +
                Object("1", "b", {"20", "0", "0"}, {"50", "0", "0", "0"}) +
                Object("2", "c", {"30", "0", "0"}, {"100", "0", "0", "0"}),
            "the objects 1 and 2 have the same Id \"1\"");
    // Also when only device values repeat the Id.
    refused(Object("7", "a", {}, {"0", "0", "0", "0"}) + Object("7", "b", {}, {"5", "0", "0", "0"}),
            "the objects 1 and 2 have the same Id \"7\"");
    // Two Lab values of one colour entry in one object.
    std::string twice = Object("4", "d", {"40", "0", "0"}, {});
    twice.insert(twice.find("</cc:ColorValues>"),
                 "<cc:ColorCIELab ColorSpecification=\"m1\"><cc:L>41</cc:L><cc:A>0</cc:A>"
                 "<cc:B>0</cc:B></cc:ColorCIELab>");
    refused(Object("1", "a", {"10", "0", "0"}, {}) + twice,
            "object \"4\" has 2 cc:ColorCIELab values of one colour entry");

    // Objects without Id and a Lab value without channels (counted, never read): every
    // readable object is one column, named by its own entries.
    std::string noChannels = Object("", "x", {"0", "0", "0"}, {});
    const size_t from = noChannels.find("<cc:L>");
    noChannels.erase(from, noChannels.find("</cc:ColorCIELab>") - from);
    KvCxFReader r;
    r.LoadString(
        Text(Document(Object("", "a", {"10", "0", "0"}, {"0", "0", "0", "0"}) + noChannels +
                      Object("", "b", {"20", "0", "0"}, {"50", "0", "0", "0"}) +
                      Object("3", "c", {"30", "0", "0"}, {"100", "0", "0", "0"}))),
        true);
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 2);
    const KvMatrix lab = r.GetMatrices()[0], cmyk = r.GetMatrices()[1];
    ASSERT_EQ(lab.Width(), 3);
    ASSERT_EQ(cmyk.Width(), 3);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(lab(0, i), 10.0 * (i + 1)) << i;
        EXPECT_DOUBLE_EQ(cmyk(0, i), i * 50.0) << i;
        EXPECT_EQ(Info(r, ("SAMPLE_NAME/" + std::to_string(i)).c_str()), names[i]) << i;
    }
    EXPECT_EQ(Info(r, "SAMPLE_ID/0"), "");
    EXPECT_EQ(Info(r, "SAMPLE_ID/2"), "3");
}

// An object without its device value, or without its measurement, is left out: its
// missing value used to be taken from a neighbour (cyan read with magenta's CMYK), and an
// object without Lab gave its name to the next patch.
TEST(KvCxFReader, MissingValuesLeaveThePatchOut)
{
    KvCxFReader r;
    r.LoadString(Text(Document(Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) +
                               Object("2", "cyan", {"55", "-37", "-50"}, {}) +
                               Object("3", "magenta", {"48", "74", "-3"}, {"0", "100", "0", "0"}) +
                               Object("4", "nolab", {}, {"0", "0", "100", "0"}) +
                               Object("5", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}))),
                 true);
    r.SetUsedMeasCondition(0);
    ASSERT_EQ(r.GetMatrices().GetCount(), 2);
    const KvMatrix lab = r.GetMatrices()[0], cmyk = r.GetMatrices()[1];
    ASSERT_EQ(lab.Width(), 3);
    ASSERT_EQ(cmyk.Width(), 3);
    const struct
    {
        const char* name;
        const char* id;
        double l;
        int ink; // the channel at 100 %, -1 for none
    } patches[] = {{"white", "1", 95, -1}, {"magenta", "3", 48, 1}, {"black", "5", 16, 3}};
    for (int i = 0; i < 3; ++i)
    {
        const auto& p = patches[i];
        EXPECT_DOUBLE_EQ(lab(0, i), p.l) << p.name;
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(cmyk(c, i), c == p.ink ? 100.0 : 0.0) << p.name << " " << c;
        EXPECT_EQ(Info(r, ("SAMPLE_NAME/" + std::to_string(i)).c_str()), p.name);
        EXPECT_EQ(Info(r, ("SAMPLE_ID/" + std::to_string(i)).c_str()), p.id);
    }
    EXPECT_EQ(Info(r, "SAMPLE_NAME/3"), "<none>");
    // Noted, not dropped silently: in the chart's information, and to the caller as the
    // engine's warning (76) naming them (the note alone reached no caller).
    EXPECT_EQ(Info(r, ".CxF/LeftOut/0"), "object \"2\" has no device value");
    EXPECT_EQ(Info(r, ".CxF/LeftOut/1"), "object \"4\" has no measurement");
    EXPECT_EQ(Info(r, ".CxF/LeftOut/2"), "<none>");
    const KvError warning = KvGetLastError();
    EXPECT_EQ(warning.GetErr(), 76u);
    const std::string message = warning.GetMessage() != nullptr ? warning.GetMessage() : "";
    EXPECT_NE(message.find("2 objects left out of the chart"), std::string::npos) << message;
    EXPECT_NE(message.find("object \"2\" has no device value; object \"4\" has no measurement"),
              std::string::npos)
        << message;
}

// An object measured in another colour type than the others (XYZ or LCh among Lab) has a
// measurement: it was taken for one without and left out, the chart lacking its patch with
// 0. Refused, naming the object and its type.
TEST(KvCxFReader, AMeasurementOfAnotherTypeIsRefusedNotDropped)
{
    const struct
    {
        const char* element;
        const char* channels[3];
        const char* type;
    } rows[] = {{"ColorCIEXYZ", {"X", "Y", "Z"}, "XYZ"}, {"ColorCIELCh", {"L", "C", "H"}, "LCh"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.element);
        std::string other = Object("2", "cyan", {"55", "62", "233"}, {"100", "0", "0", "0"});
        for (const char* from : {"ColorCIELab", "ColorCIELab"})
            other.replace(other.find(from), std::string(from).size(), row.element);
        for (int c = 0; c < 3; ++c)
        {
            const std::string open = std::string("<cc:") + "LAB"[c] + ">";
            const std::string close = std::string("</cc:") + "LAB"[c] + ">";
            other.replace(other.find(open), open.size(),
                          std::string("<cc:") + row.channels[c] + ">");
            other.replace(other.find(close), close.size(),
                          std::string("</cc:") + row.channels[c] + ">");
        }
        KvCxFReader r;
        r.LoadString(
            Text(Document(Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) + other +
                          Object("3", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}))),
            true);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(0); }, &message), 19u);
        EXPECT_NE(message.find(std::string("object \"2\" is measured as ") + row.element + " (" +
                               row.type + ") only"),
                  std::string::npos)
            << message;
    }

    // One object carrying a spectrum beside its Lab among Lab objects: the odd object is the
    // one named (the refusal used to name a sound neighbour).
    {
        std::string both = Object("2", "cyan", {"55", "-37", "-50"}, {"100", "0", "0", "0"});
        both.insert(both.find("</cc:ColorValues>"),
                    "<cc:ReflectanceSpectrum ColorSpecification=\"m1\" StartWL=\"380\">" +
                        FlatSpectrum("0.3") + "</cc:ReflectanceSpectrum>");
        KvCxFReader r;
        r.LoadString(
            Text(Document(Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) + both +
                          Object("3", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}))),
            true);
        std::string message;
        const unsigned long error = ErrorOf([&] { r.SetUsedMeasCondition(0); }, &message);
        EXPECT_EQ(error, 19u);
        EXPECT_NE(message.find("object \"2\" is measured as ReflectanceSpectrum (Remission) "
                               "beside its ColorCIELab"),
                  std::string::npos)
            << message;
    }

    // A device value of another type (RGB among CMYK) is refused the same way, naming the
    // object and its type: it used to stop the read with 7 "matrix column out of range",
    // naming neither.
    {
        std::string rgb = Object("2", "red", {"48", "70", "50"}, {"0", "100", "100", "0"});
        const size_t from = rgb.find("<cc:ColorCMYK"), to = rgb.find("</cc:ColorCMYK>");
        rgb.replace(from, to + std::string("</cc:ColorCMYK>").size() - from,
                    "<cc:ColorRGB ColorSpecification=\"dev\"><cc:R>255</cc:R><cc:G>0</cc:G>"
                    "<cc:B>0</cc:B></cc:ColorRGB>");
        KvCxFReader r;
        r.LoadString(
            Text(Document(Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) + rgb +
                          Object("3", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}))),
            true);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { r.SetUsedMeasCondition(0); }, &message), 19u);
        EXPECT_NE(message.find("object \"2\" has its device value as ColorRGB (RGB)"),
                  std::string::npos)
            << message;
    }
}

// A spectral value moves its condition to the name without the illuminant.
TEST(KvCxFReader, SpectralConditions)
{
    std::string spectral = "<cc:Object Id=\"9\"><cc:ColorValues><cc:ReflectanceSpectrum "
                           "ColorSpecification=\"m1\" StartWL=\"380\">";
    for (int j = 0; j < 36; ++j)
        spectral += " 0.5";
    spectral += "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>";
    KvCxFReader s;
    s.LoadString(Text(Document(Object("1", "a", {"10", "0", "0"}, {}) + spectral)), true);
    KvDataBase listed;
    listed.ReadFromString(s.GetMeasConditions());
    EXPECT_EQ(Str(listed.GetString(KvString("0/0"), KvString())),
              Condition({{"Name", "M1"}, {"Spec", "Daylight"}, {"Model", "Spectro 1"}}));
    s.SetUsedMeasCondition(0);
    ASSERT_FALSE(s.GetMatrices().IsEmpty());
    EXPECT_EQ(s.GetMatrices()[0].GetType(), static_cast<unsigned long>('refl'));
    EXPECT_EQ(s.GetMatrices()[0].Width(), 1);
}

// Documents beyond the reader's bounds are refused before their content is read.
TEST(KvCxFReader, OversizedDocumentsAreRefused)
{
    const struct
    {
        const char* collection;
        const char* element;
        int limit;
    } cases[] = {{"ColorSpecificationCollection", "<ColorSpecification/>", kKvMaxCxFSpecifications},
                 {"ObjectCollection", "<Object/>", kKvMaxCxFObjects}};
    for (const auto& c : cases)
    {
        for (int n : {c.limit, c.limit + 1})
        {
            std::string doc = std::string("<CxF><Resources><") + c.collection + ">";
            for (int i = 0; i < n; ++i)
                doc += c.element;
            doc += std::string("</") + c.collection + "></Resources></CxF>";
            KvCxFReader r;
            EXPECT_EQ(ErrorOf([&] { r.LoadString(Text(doc), false); }), n > c.limit ? 19u : 0u)
                << c.collection << " " << n;
        }
    }
}

// One element of many attributes: refused before the XML parser runs, a reader error.
TEST(KvCxFReader, ElementsWithTooManyAttributesAreRefused)
{
    for (int n : {kKvMaxXMLAttributes, kKvMaxXMLAttributes + 1, 40000})
    {
        std::string doc = "<CxF><Resources><ObjectCollection><Object";
        for (int i = 0; i < n; ++i)
            doc += " a" + std::to_string(i) + "=\"x\"";
        doc += "/></ObjectCollection></Resources></CxF>";
        const bool refused = n > kKvMaxXMLAttributes;
        KvCxFReader quiet;
        EXPECT_EQ(ErrorOf([&] { quiet.LoadString(Text(doc), false); }), 0u) << n;
        EXPECT_EQ(quiet.GetErrorID(), refused ? 1 : 0) << n;
        KvCxFReader loud;
        EXPECT_EQ(ErrorOf([&] { loud.LoadString(Text(doc), true); }), refused ? 19u : 0u) << n;
        TempFile file(doc);
        KvCxFReader fromFile;
        EXPECT_EQ(ErrorOf([&] { fromFile.LoadFile(KvFileSpec(Text(file.path)), true); }),
                  refused ? 19u : 0u)
            << n;
    }
}

// Every colour value kept is charged to the ledger by its memory: 512 bytes of objects,
// 8 bytes a number and the text of its element name, attributes and condition. One object
// of many values once grew to gigabytes with nothing charged but its text.
TEST(KvCxFReader, ValuesAreChargedByTheirMemory)
{
    const auto document = [](int values)
    {
        std::string doc = "<CxF><Resources><ObjectCollection><Object Id=\"1\"><ColorValues>";
        for (int i = 0; i < values; ++i)
        {
            doc += "<ReflectanceSpectrum ColorSpecification=\"m\" StartWL=\"380\">";
            for (int band = 0; band < 36; ++band)
                doc += band ? " 5" : "5";
            doc += "</ReflectanceSpectrum>";
        }
        return doc + "</ColorValues></Object></ObjectCollection><ColorSpecificationCollection>"
                     "<ColorSpecification Id=\"m\"/></ColorSpecificationCollection></Resources>"
                     "</CxF>";
    };
    long long charged[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        KvCxFReader r;
        r.LoadString(Text(document(1000 * (i + 1))), true);
        ASSERT_EQ(r.GetObjectCount(), 1);
        charged[i] = r.GetBytesCharged();
    }
    // A spectrum of 36 values (380 .. 730 nm), "ReflectanceSpectrum", "ColorSpecification",
    // "m", "StartWL", "380" and the 9 characters of the condition named by the entry "m".
    EXPECT_EQ(KvCxFReader::kValueBytes, 512);
    EXPECT_EQ(charged[1] - charged[0], 1000 * (512 + 36 * 8 + 19 + 18 + 1 + 7 + 3 + 9));
    // Read for a PDF document, the document's ledger is charged the same.
    PDFBudget budget;
    KvCxFReader embedded;
    embedded.SetBudget(&budget);
    embedded.LoadString(Text(document(1000)), true);
    EXPECT_EQ(budget.GetCount(PDFBudget::kBytes), charged[0]);

    // Its own ledger's limit just below: refused while the values are read.
    KvCxFReader limited;
    limited.SetOwnBytesLimit(charged[0] - 1 - 8 * static_cast<long long>(document(1000).size()));
    std::string message;
    EXPECT_EQ(ErrorOf([&] { limited.LoadString(Text(document(1000)), true); }, &message), 62u);
    EXPECT_EQ(message.rfind("CxF document work limit reached: bytes moved (limit ", 0), 0u)
        << message;
    EXPECT_EQ(limited.GetObjectCount(), 0);
}

// Many colour entries of one condition: each entry's condition and, for the current
// condition, each entry by its Id are found through an index made once per document (a
// search of all entries for every entry made a document of 10,000 entries quadratic). An
// Id declared twice keeps the first entry, as a search from the start finds it, and the
// condition of its last declaration.
TEST(KvCxFReader, ManyColourEntriesAreFoundByTheirId)
{
    const auto entry = [](const std::string& id, const std::string& observer)
    {
        return "<cc:ColorSpecification Id=\"" + id + "\">" +
               (observer.empty() ? std::string()
                                 : "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>" + observer +
                                       "</cc:Observer><cc:Method>E308</cc:Method></cc:TristimulusSpec>") +
               "<cc:MeasurementSpec><cc:Device></cc:Device></cc:MeasurementSpec></cc:ColorSpecification>";
    };
    const int n = 3000;
    std::string colorSpecs = entry("s0", "2_Degree");
    std::string objects = Object("o0", "o0", {"50", "0", "0"}, {}, "s0");
    for (int i = 1; i < n; ++i)
    {
        const std::string id = "s" + std::to_string(i);
        colorSpecs += entry(id, "");
        objects += Object("o" + std::to_string(i), id, {"50", "0", "0"}, {}, id);
    }
    // The same entry again: it states what the first did (one that disagrees is refused).
    colorSpecs += entry("s0", "2_Degree");
    const std::string doc = "<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
                            "</cc:ObjectCollection><cc:ColorSpecificationCollection>" + colorSpecs +
                            "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
    KvCxFReader r;
    r.LoadString(Text(doc), true);
    ASSERT_EQ(r.GetMeasConditionCount(), 1);
    r.SetUsedMeasCondition(0);
    EXPECT_EQ(r.GetObjectCount(), n);
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/Current/TristimulusSpec/Observer"), "2_Degree");
    EXPECT_EQ(Info(r, ".CxF/ColorSpec/3000/Id"), "s0");
}

TEST(KvCxFReader, CurrentDeviceEntriesAreThoseAllColourEntriesShare)
{
    // "Current" keeps the device entries that every colour entry of the condition has,
    // each with the value of the first entry that brought it; a name once dropped stays
    // out even when a later entry has it again.
    const auto entry = [](const std::string& id, const std::vector<std::string>& names,
                          const std::string& value)
    {
        std::string device;
        for (const std::string& n : names)
            device += "<cc:" + n + ">" + value + "</cc:" + n + ">";
        return "<cc:ColorSpecification Id=\"" + id + "\"><cc:MeasurementSpec><cc:Device>" + device +
               "</cc:Device></cc:MeasurementSpec></cc:ColorSpecification>";
    };
    std::string objects;
    for (const char* id : {"s0", "s1", "s2"})
        objects += Object(std::string("o") + id, id, {"50", "0", "0"}, {}, id);
    const std::string colorSpecs = entry("s0", {"Manufacturer", "SerialNumber"}, "0") +
                                   entry("s1", {"SerialNumber"}, "1") +
                                   entry("s2", {"Manufacturer", "SerialNumber"}, "2");
    KvCxFReader r;
    r.LoadString(Text("<cc:CxF><cc:Resources><cc:ObjectCollection>" + objects +
                      "</cc:ObjectCollection><cc:ColorSpecificationCollection>" + colorSpecs +
                      "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>"),
                 true);
    ASSERT_EQ(r.GetMeasConditionCount(), 1);
    r.SetUsedMeasCondition(0);
    const KvDataBase* device = r.GetInfo()->GetDB(".CxF/ColorSpec/Current/MeasurementSpec/Device");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetCount(), 1);
    EXPECT_EQ(Str(device->GetIndexedName(0)), "SerialNumber");
    EXPECT_EQ(Str(device->GetIndexedValue(0)), "0");
}

} // namespace file_KvCxFReaderTest
