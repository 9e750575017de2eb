// The CxF3 writer: objects and their colour values, the measurement conditions made from
// the chart's keywords, custom resources, names that come from data, and round trips
// through the reader and through outside XML and CxF3 readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/Charts/KvCxFWriter.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvSystem.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"

namespace file_KvCxFWriterTest
{

namespace
{
// Copies by the KvString's own length rather than up to a terminating zero, so the comparisons in
// the tests see the full stored text.
std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The colour type fixes the number of rows, one per channel or band ('CMYK' 4, 'refl' 36), and
// width is the number of patches. value is called as value(channel, patch), so a lambda ignoring
// its second argument gives all patches the same colour.
KvMatrix Matrix(unsigned long type, int width, const std::function<double(int, int)>& value)
{
    const int h = KvColorType::GetDim(type);
    KvMatrix m(h, width, type);
    for (int j = 0; j < width; ++j)
        for (int i = 0; i < h; ++i)
            m(i, j) = value(i, j);
    return m;
}

// A written document and ways to look into it.
struct Doc
{
    // The parsed tree; the helpers below walk it from the root, whose own name is therefore not
    // part of a path.
    KvTinyXMLWriter d;

    // Goes through the chart's own export; the other constructor feeds matrices and data base
    // straight to the writer, which lets a test choose entries without building a chart.
    explicit Doc(const KvColorChart& chart) { chart.WriteToCxF(d); }
    Doc(const KvArray<KvMatrix>& matrices, const KvDataBase& info)
    {
        KvCxFWriter writer(matrices, info);
        d = writer.Save();
    }

    // The element at a path of names below the root ("cc:Resources/cc:ObjectCollection");
    // "name#n" takes the n-th child of that name.
    TiXmlElement* At(const std::string& path)
    {
        // Walks down one path part per round. An empty path yields no part and returns the root; a
        // part that is not found makes e null, which ends the loop and returns null.
        TiXmlElement* e = d.GetRoot();
        std::stringstream parts(path);
        std::string part;
        while (e != nullptr && std::getline(parts, part, '/'))
        {
            // The index counts from 0, so "cc:Object#2" is the third cc:Object and a part without
            // '#' is the first child of that name.
            int n = 0;
            const size_t hash = part.find('#');
            if (hash != std::string::npos)
            {
                // The number has to be read before the part is cut at '#', because the resize
                // throws it away.
                n = std::atoi(part.c_str() + hash + 1);
                part.resize(hash);
            }
            // GetElement with one argument gives the first child; with true as the third argument
            // it gives the next sibling.
            TiXmlElement* c = d.GetElement(e);
            // n is counted down only for children whose name matches, since && skips the right
            // side otherwise. For "B#1" among A, B, B the first B takes n from 1 to 0 and the
            // second B stops the loop.
            for (; c != nullptr; c = d.GetElement(c, KvString(), true))
                if (Name(c) == part && n-- == 0) break;
            e = c;
        }
        return e;
    }
    std::string Name(TiXmlElement* e) { return e == nullptr ? "<none>" : Str(d.GetElementName(e)); }
    std::string Text(const std::string& path)
    {
        TiXmlElement* e = At(path);
        return e == nullptr ? "<none>" : Str(d.GetElementText(e));
    }
    std::string Attr(const std::string& path, const char* name)
    {
        TiXmlElement* e = At(path);
        return e == nullptr ? "<none>" : Str(d.GetAttributeName(e, KvString(name)));
    }
    // Direct children only, in document order and with repeats, which lets one comparison check
    // presence, absence and order together.
    std::vector<std::string> Children(const std::string& path)
    {
        std::vector<std::string> names;
        for (TiXmlElement* c = d.GetElement(path.empty() ? d.GetRoot() : At(path)); c != nullptr;
             c = d.GetElement(c, KvString(), true))
            names.push_back(Name(c));
        return names;
    }
    // Every element name of the document, depth first.
    void AllNames(TiXmlElement* e, std::vector<std::string>& names)
    {
        // The loop takes the siblings and the recursion the children, each element being recorded
        // before its descendants. Called with the root, it covers the whole tree.
        for (; e != nullptr; e = d.GetElement(e, KvString(), true))
        {
            names.push_back(Name(e));
            AllNames(d.GetElement(e), names);
        }
    }
    // The serialised text, for what the tree helpers do not show: the order of attributes,
    // namespace declarations and characters as they are printed.
    std::string Printed() { return Str(d.SaveString()); }
};

// Ends in a slash so that an object's path part can be appended directly.
const std::string kObjects = "cc:Resources/cc:ObjectCollection/";

// n is the zero-based patch, the same as the matrix column, while the default names and ids in the
// file count from 1: Object(0) is the object called "1" with the id "C1".
std::string Object(int n)
{
    return kObjects + "cc:Object#" + std::to_string(n);
}

// A folder of its own for files of one test, removed with its files.
struct TempFolder
{
    TempFolder()
    {
        // mkdtemp writes the unique suffix over the six X in place, so the template has to be a
        // writable array and not a pointer to a literal.
        char dir[] = "/tmp/orvik-cxfw-XXXXXX";
        path = mkdtemp(dir);
    }
    // Runs on each way out of a test, including the early return of a failed ASSERT, so no folder
    // is left behind.
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const char* name) const { return path + "/" + name; }
    std::string path;
};

// "command -v" exits with 0 when the shell finds the command; its output is dropped, so only the
// exit status counts. The tests use this to skip checks that need outside programs.
bool HasTool(const char* command)
{
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}
} // namespace

TEST(KvCxFWriter, ObjectNamesAndIds)
{
    // No per-patch entries: objects 1, 2, 3 with the ids C1, C2, C3.
    KvArray<KvMatrix> three;
    // Three columns and an empty data base: with neither SAMPLE_NAME nor SAMPLE_ID, names and ids
    // come from the patch number.
    three.AddBack(Matrix('CMYK', 3, [](int, int j) { return 10.0 * j; }));
    Doc plain(three, KvDataBase());
    for (int p = 0; p < 3; ++p)
    {
        EXPECT_EQ(plain.Attr(Object(p), "Name"), std::to_string(p + 1));
        EXPECT_EQ(plain.Attr(Object(p), "Id"), "C" + std::to_string(p + 1));
        EXPECT_EQ(plain.Attr(Object(p), "ObjectType"), "Standard");
    }
    // A fourth object must not exist: the number of objects follows the number of columns.
    EXPECT_EQ(plain.At(Object(3)), nullptr);

    const struct
    {
        // An empty name or id means that the entry is not set at all. The table shows each filling
        // in for the other: id "12" alone also gives the name "12", and name "x" alone also gives
        // the id "x".
        const char* name;
        const char* id;
        const char* writtenName;
        // Ids get a C before a leading digit, sign or dot, and '_' for characters they cannot
        // hold. For the quoted Paper the name loses its quotes, while the id is made from the text
        // with them and becomes "_Paper_".
        const char* writtenId;
    } cases[] = {
        {"", "12", "12", "C12"},
        {"", "-3", "-3", "C-3"},
        {"", ".5", ".5", "C.5"},
        {"", "A:1", "A:1", "A_1"},
        {"\"Paper\"", "", "Paper", "_Paper_"},
        {"white", "W 1", "white", "W 1"},
        {"x", "", "x", "x"},
    };
    // Patches 0 to n-1 take the table rows; n itself is the index of one further patch, used below
    // for attributes kept from a document.
    const int n = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    KvDataBase info;
    for (int p = 0; p < n; ++p)
    {
        if (*cases[p].name) info.SetString(KvString::printf("SAMPLE_NAME/%d", p), cases[p].name);
        if (*cases[p].id) info.SetString(KvString::printf("SAMPLE_ID/%d", p), cases[p].id);
    }
    // Attributes kept from a document read before win over the per-patch entries.
    info.SetString(KvString::printf(".CxF/Objects/%d/Attributes/Id", n), "5");
    info.SetString(KvString::printf(".CxF/Objects/%d/Attributes/Name", n), "x");
    info.SetString(KvString::printf(".CxF/Objects/%d/Attributes/GUID", n), "g");
    // Set only to be overruled: the object must come out with the kept name "x".
    info.SetString(KvString::printf("SAMPLE_NAME/%d", n), "ignored");
    KvArray<KvMatrix> list;
    // One column more than there are table rows, for the patch with kept attributes.
    list.AddBack(Matrix('CMYK', n + 1, [](int, int) { return 0.0; }));
    Doc doc(list, info);
    for (int p = 0; p < n; ++p)
    {
        EXPECT_EQ(doc.Attr(Object(p), "Name"), cases[p].writtenName) << p;
        EXPECT_EQ(doc.Attr(Object(p), "Id"), cases[p].writtenId) << p;
    }
    // Checked in the printed text because the order of the attributes matters too. The kept id "5"
    // still goes through the id rule and becomes "C5".
    EXPECT_NE(doc.Printed().find("<cc:Object Id=\"C5\" Name=\"x\" GUID=\"g\">"), std::string::npos);

    // Repeated ids are made unique, so that the reader can tell the objects apart.
    KvDataBase repeated;
    for (int p = 0; p < 4; ++p)
        repeated.SetString(KvString::printf("SAMPLE_ID/%d", p), p == 3 ? "7_2" : "7");
    // The values differ from patch to patch, so no two of these patches are equal in colour as
    // well as in id.
    KvArray<KvMatrix> lab;
    lab.AddBack(Matrix('Lab ', 4, [](int, int j) { return 10.0 * j; }));
    Doc same(lab, repeated);
    // Traced in order: "7" gives C7; the next "7" gets the suffix _2; for the third C7_2 is taken,
    // so it becomes C7_3; the last patch asks for "7_2", whose C7_2 went to the second patch, and
    // becomes C7_2_2.
    const char* const unique[] = {"C7", "C7_2", "C7_3", "C7_2_2"};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(same.Attr(Object(p), "Id"), unique[p]) << p;
    KvCxFReader reader;
    reader.Load(same.d, true);
    // The measurement condition is chosen after loading and before the matrices are fetched; 0 is
    // the first and here the only one.
    reader.SetUsedMeasCondition(0);
    ASSERT_EQ(reader.GetMatrices().GetCount(), 1);
    // Four columns show that no two objects were merged under one id.
    EXPECT_EQ(reader.GetMatrices()[0].Width(), 4);

    // The 29 characters an id cannot hold, and what stays.
    EXPECT_EQ(Str(KvCxFMakeNCName(KvString(":;,+/\\&%$@!?\"'#*(){}[]<>=^\xC2\xB4`|"))),
              std::string(29, '_'));
    // In UTF-8 the accent C2 B4 above is one character in two bytes, so those 30 bytes give 29
    // underscores. Here C3 A9 is a letter and stays, as do the blank, the hyphen and the dot.
    EXPECT_EQ(Str(KvCxFMakeNCName(KvString("a b-c.d\xC3\xA9"))), "a b-c.d\xC3\xA9");
    // The C is added only where the first character cannot start a name: "9" needs it, "_9" does
    // not, and an empty text stays empty rather than becoming "C".
    EXPECT_EQ(Str(KvCxFMakeNCName(KvString("9"))), "C9");
    EXPECT_EQ(Str(KvCxFMakeNCName(KvString("_9"))), "_9");
    EXPECT_EQ(Str(KvCxFMakeNCName(KvString())), "");
}

TEST(KvCxFWriter, ColourValues)
{
    // Device values before measurements change places; objects follow the widest matrix.
    KvArray<KvMatrix> list;
    // Ten device columns against eight Lab columns give ten objects, of which the last two, 8 and
    // 9, have device values but no measurement.
    list.AddBack(Matrix('CMYK', 10, [](int i, int j) { return i == 0 ? 10.0 * j : 0.0; }));
    // 52.27 and -1.04 have more digits than are written, so the checks below see the rounding to
    // one decimal: 52.3 and -1.0.
    list.AddBack(Matrix('Lab ', 8, [](int i, int) { return i == 0 ? 52.27 : -1.04; }));
    KvDataBase none;
    Doc doc(list, none);
    EXPECT_EQ(
        doc.Children(Object(0)),
        (std::vector<std::string>{"cc:CreationDate", "cc:ColorValues", "cc:DeviceColorValues"}));
    EXPECT_EQ(doc.Children(Object(8)),
              (std::vector<std::string>{"cc:CreationDate", "cc:DeviceColorValues"}));
    EXPECT_EQ(doc.Children(Object(0) + "/cc:ColorValues/cc:ColorCIELab"),
              (std::vector<std::string>{"cc:L", "cc:A", "cc:B"}));
    EXPECT_EQ(doc.Text(Object(0) + "/cc:ColorValues/cc:ColorCIELab/cc:L"), "52.3");
    EXPECT_EQ(doc.Text(Object(0) + "/cc:ColorValues/cc:ColorCIELab/cc:A"), "-1.0");
    // Ties the value to its measurement conditions by their Id; with no keywords given that is M0.
    EXPECT_EQ(doc.Attr(Object(0) + "/cc:ColorValues/cc:ColorCIELab", "ColorSpecification"), "M0");
    EXPECT_EQ(doc.Children(Object(9) + "/cc:DeviceColorValues/cc:ColorCMYK"),
              (std::vector<std::string>{"cc:Cyan", "cc:Magenta", "cc:Yellow", "cc:Black"}));
    // Cyan is 10 times the column, so column 9 must hold 90.0; a shifted column would show here.
    EXPECT_EQ(doc.Text(Object(9) + "/cc:DeviceColorValues/cc:ColorCMYK/cc:Cyan"), "90.0");
    // The time of writing is not known to the test, so only the shape is checked: 19 characters as
    // in 2020-01-02T03:04:05. The length is asserted first because the lines below index into the
    // text.
    const std::string date = doc.Text(Object(0) + "/cc:CreationDate");
    ASSERT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], 'T');
    EXPECT_EQ(date[13], ':');

    // One pass of the ordering.
    const struct
    {
        // Neighbours are swapped once from left to right, which is not a full sort. CMYK, Lab,
        // refl becomes Lab, CMYK, refl and then Lab, refl, CMYK; in CMYK, RGB, Lab the Lab moves
        // only one place and CMYK stays in front.
        std::vector<unsigned long> in, out;
    } orders[] = {
        {{'CMYK', 'Lab '}, {'Lab ', 'CMYK'}},
        {{'CMYK', 'RGB ', 'Lab '}, {'CMYK', 'Lab ', 'RGB '}},
        {{'CMYK', 'Lab ', 'refl'}, {'Lab ', 'refl', 'CMYK'}},
        {{'Lab '}, {'Lab '}},
    };
    for (const auto& o : orders)
    {
        KvArray<KvMatrix> in;
        for (unsigned long t : o.in)
            in.AddBack(Matrix(t, 1, [](int, int) { return 0.0; }));
        // The constructor already puts the matrices in order, so they can be compared without
        // saving.
        KvCxFWriter w(in, none);
        std::vector<unsigned long> out;
        for (const KvMatrix& m : w.GetMatrices())
            out.push_back(m.GetType());
        EXPECT_EQ(out, o.out);
    }

    // Spectra: six decimals, from 380 nm, the stored measuring date where there is one.
    KvArray<KvMatrix> spectra;
    // The first band differs from the other 35, so a reversed or shifted band order would change
    // the text.
    spectra.AddBack(Matrix('refl', 2, [](int i, int) { return i == 0 ? 0.5 : 0.25; }));
    KvDataBase dated;
    // Only object 0 has a stored date; object 1 shows the fallback, again a 19-character time
    // stamp.
    dated.SetString(".CxF/Objects/0/ReflectanceSpectrum/MeasureDate", "2020-01-02T03:04:05");
    Doc s(spectra, dated);
    const std::string value = Object(0) + "/cc:ColorValues/cc:ReflectanceSpectrum";
    // One value of 0.5 followed by 35 of 0.25, separated by single blanks with none at the end: 36
    // bands in all.
    std::string expected = "0.500000";
    for (int i = 1; i < 36; ++i)
        expected += " 0.250000";
    EXPECT_EQ(s.Text(value), expected);
    EXPECT_EQ(s.Attr(value, "StartWL"), "380");
    EXPECT_EQ(s.Attr(value, "MeasureDate"), "2020-01-02T03:04:05");
    EXPECT_EQ(s.Attr(Object(1) + "/cc:ColorValues/cc:ReflectanceSpectrum", "MeasureDate").size(),
              19u);
    EXPECT_NE(s.Printed().find("StartWL=\"380\" MeasureDate=\"2020-01-02T03:04:05\" "
                               "ColorSpecification=\"M0\""),
              std::string::npos);

    // Gray and multi-colour values: recipes of spot colours unless the first four
    // channels are exactly the process colours.
    KvArray<KvMatrix> gray;
    // Gray has no process colour element of its own here: it is written as a recipe with the one
    // spot colour "Gray".
    gray.AddBack(Matrix('GRAY', 1, [](int, int) { return 40.0; }));
    Doc g(gray, none);
    const std::string recipe = Object(0) + "/cc:DeviceColorValues/cc:ColorRecipe/cc:SpotColor";
    EXPECT_EQ(g.Text(recipe + "/cc:Name"), "Gray");
    EXPECT_EQ(g.Text(recipe + "/cc:Percentage"), "40.0");

    KvArray<KvMatrix> five;
    // Channel i holds 10 * (i + 1), so the percentages run from 10 to 50 and each channel can be
    // told by its value.
    five.AddBack(Matrix('5CLR', 1, [](int i, int) { return 10.0 * (i + 1); }));
    KvDataBase inks;
    // The first four names are exactly the process colours, which selects ColorCMYKPlusN. In the
    // fifth, the comma and what follows do not belong to the written name, which is "Orange".
    const char* const names[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange,255 128 0"};
    for (int i = 0; i < 5; ++i)
        inks.SetString(KvString::printf("ChannelInfo%d", i), names[i]);
    Doc plus(five, inks);
    const std::string plusN = Object(0) + "/cc:DeviceColorValues/cc:ColorCMYKPlusN";
    EXPECT_EQ(plus.Children(plusN), (std::vector<std::string>{"cc:Cyan", "cc:Magenta", "cc:Yellow",
                                                              "cc:Black", "cc:SpotColor"}));
    EXPECT_EQ(plus.Text(plusN + "/cc:SpotColor/cc:Name"), "Orange");
    EXPECT_EQ(plus.Text(plusN + "/cc:SpotColor/cc:Percentage"), "50.0");
    // The same matrix without channel names: all five channels become spot colours. Their default
    // names count from 1, so the child at index 4 is MCH_5.
    Doc mch(five, none);
    const std::string r5 = Object(0) + "/cc:DeviceColorValues/cc:ColorRecipe";
    EXPECT_EQ(mch.Children(r5).size(), 5u);
    EXPECT_EQ(mch.Text(r5 + "/cc:SpotColor#4/cc:Name"), "MCH_5");
    // Replaces the first channel name. With the text after the comma it is no longer exactly
    // "Cyan", so the values fall back to a recipe, although the name written there is still
    // "Cyan".
    inks.SetString("ChannelInfo0", "Cyan,0 255 255");
    Doc labelled(five, inks);
    EXPECT_EQ(labelled.Text(r5 + "/cc:SpotColor/cc:Name"), "Cyan");

    // Density values carry the density status after them.
    const int mode = KvSpectralConversion::GetDensityMode();
    // The density mode is shared by the whole process, so the old value is kept above and put back
    // below. It has to be set before dd is made, since the writing happens in that constructor.
    KvSpectralConversion::SetDensityMode(3);
    KvArray<KvMatrix> dens;
    dens.AddBack(Matrix('DENS', 1, [](int, int) { return 1.2; }));
    Doc dd(dens, none);
    // Put back right after the writing and before the checks, so that a failing check cannot leave
    // the changed mode to other tests.
    KvSpectralConversion::SetDensityMode(mode);
    // Densities go among the device values, not the colour values, and the tags follow them.
    EXPECT_EQ(
        dd.Children(Object(0)),
        (std::vector<std::string>{"cc:CreationDate", "cc:DeviceColorValues", "cc:TagCollection"}));
    EXPECT_EQ(dd.Attr(Object(0) + "/cc:TagCollection/cc:Tag", "Name"), "Density Status");
    EXPECT_EQ(dd.Attr(Object(0) + "/cc:TagCollection/cc:Tag", "Value"), "Status-T");

    // With spot inks the tints are written as the characterisation, not as values.
    KvArray<KvMatrix> tints;
    tints.AddBack(Matrix('Lab ', 1, [](int, int) { return 50.0; }));
    // A two-channel device matrix that would otherwise be written as DeviceColorValues; the ink
    // entry below is what suppresses that.
    tints.AddBack(Matrix('2CLR', 1, [](int, int) { return 50.0; }));
    KvDataBase spot;
    // A single attribute below .CxF/SpotInk is enough to mark the chart as having spot inks.
    spot.SetString(".CxF/SpotInk/Blue/Attributes/Name", "Blue");
    Doc sp(tints, spot);
    EXPECT_EQ(sp.Children(Object(0)),
              (std::vector<std::string>{"cc:CreationDate", "cc:ColorValues"}));
    EXPECT_NE(sp.Printed().find("xmlns:sic="), std::string::npos);
    // The counterpart: without inks the namespace must not be declared.
    EXPECT_EQ(Doc(list, none).Printed().find("xmlns:sic="), std::string::npos);

    // No matrices: an empty collection.
    Doc empty(KvArray<KvMatrix>(), none);
    // The collection has to be present although it is empty, so its existence is checked apart
    // from its children.
    EXPECT_NE(empty.At("cc:Resources/cc:ObjectCollection"), nullptr);
    EXPECT_TRUE(empty.Children("cc:Resources/cc:ObjectCollection").empty());
}

// The measurement conditions made from the keywords: (keyword, value) pairs and the
// entries expected below ".CxF/ColorSpec/Current" ("-" for an entry that must be absent).
TEST(KvCxFWriter, MeasurementConditionsFromKeywords)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Prefixes of the entry paths, to keep the table below readable; S and D build on the same
    // MeasurementSpec branch.
    const std::string G = "MeasurementSpec/GeometryChoice/";
    const std::string S = G + "SingleAngle/";
    const std::string D = "MeasurementSpec/Device/";
    const struct
    {
        // Pairs in the order they are set. Most are plain chart keywords; the last case gives full
        // data-base paths to stand for a document read before.
        Pairs keywords;
        // An empty expected value differs from "-": "weights" must leave Illuminant and Observer
        // present but empty, while no WEIGHTING_FUNCTION at all must leave TristimulusSpec absent.
        // Entries not listed in a case are not checked.
        std::map<std::string, std::string> expected;
    } cases[] = {
        {{},
         {{"TristimulusSpec", "-"},
          {"MeasurementSpec/MeasurementType", "Colorimetric_Reflectance"},
          {S + "SingleAngleConfiguration", "Uniplanar"},
          {S + "IlluminationAngle", "45"},
          {S + "MeasurementAngle", "0"},
          {D + "DeviceIllumination", "M0_Incandescent"},
          {D + "DeviceFilter", "-"},
          {D + "DevicePolarization", "-"},
          {"Id", "M0"}}},
        {{{"WEIGHTING_FUNCTION", "ILLUMINANT, D50; OBSERVER, 2_Degree"}},
         {{"TristimulusSpec/Illuminant", "D50"},
          {"TristimulusSpec/Observer", "2_Degree"},
          {"TristimulusSpec/Method", "E308_Table5"}}},
        {{{"WEIGHTING_FUNCTION", "ILLUMINANT, F11; OBSERVER, 10_Degree"}},
         {{"TristimulusSpec/Illuminant", "F11"}, {"TristimulusSpec/Observer", "10_Degree"}}},
        {{{"WEIGHTING_FUNCTION", "illuminant d65"}},
         {{"TristimulusSpec/Illuminant", "D65"}, {"TristimulusSpec/Observer", ""}}},
        {{{"WEIGHTING_FUNCTION", "2 degree observer"}}, {{"TristimulusSpec/Observer", "2_Degree"}}},
        {{{"WEIGHTING_FUNCTION", "OBSERVER, CIE 1964"}},
         {{"TristimulusSpec/Observer", "Custom_CMF"}, {"TristimulusSpec/Illuminant", ""}}},
        // One part with commas, and an observer whose number is read whole.
        {{{"WEIGHTING_FUNCTION", "ILLUMINANT, D65, OBSERVER, 10"}},
         {{"TristimulusSpec/Illuminant", "D65"}, {"TristimulusSpec/Observer", "10_Degree"}}},
        {{{"WEIGHTING_FUNCTION", "ILLUMINANT, F11; OBSERVER, 10 (CIE 1964, 2 deg excluded)"}},
         {{"TristimulusSpec/Illuminant", "F11"}, {"TristimulusSpec/Observer", "10_Degree"}}},
        {{{"WEIGHTING_FUNCTION", "OBSERVER, 2; ILLUMINANT, d50"}},
         {{"TristimulusSpec/Illuminant", "D50"}, {"TristimulusSpec/Observer", "2_Degree"}}},
        {{{"WEIGHTING_FUNCTION", "weights"}},
         {{"TristimulusSpec/Illuminant", ""},
          {"TristimulusSpec/Observer", ""},
          {"TristimulusSpec/Method", "E308_Table5"}}},
        {{{"MEASUREMENT_GEOMETRY", "45.0/0.0"}},
         {{S + "IlluminationAngle", "45.0"}, {S + "MeasurementAngle", "0.0"}}},
        {{{"MEASUREMENT_GEOMETRY", "0/45"}},
         {{S + "IlluminationAngle", "0"}, {S + "MeasurementAngle", "45"}}},
        {{{"MEASUREMENT_GEOMETRY", "SphereSpecularIncluded"}},
         {{G + "SphereGeometry", "Specular_Included"}, {G + "SingleAngle", "-"}}},
        {{{"MEASUREMENT_GEOMETRY", "SpecularExcluded"}},
         {{G + "SphereGeometry", "Specular_Excluded"}}},
        {{{"MEASUREMENT_GEOMETRY", "sphere"}}, {{G + "SphereGeometry", "Diffuse"}}},
        {{{"MEASUREMENT_GEOMETRY", "ring"}},
         {{S + "IlluminationAngle", "45"}, {G + "SphereGeometry", "-"}}},
        {{{"MEASUREMENT_GEOMETRY", "d/8 sphere"}},
         {{S + "IlluminationAngle", "45"}, {G + "SphereGeometry", "Diffuse"}}},
        {{{"MEASUREMENT_GEOMETRY", "sphere specular included"}},
         {{S + "SingleAngleConfiguration", "Uniplanar"}, {G + "SphereGeometry", "Diffuse"}}},
        {{{"MEASUREMENT_GEOMETRY", "   "}}, {{S + "MeasurementAngle", "0"}}},
        {{{"MEASUREMENT_SOURCE", "D50 UV excluded"}},
         {{D + "DeviceIllumination", "M2_UVExcluded"}, {"Id", "M2"}}},
        {{{"MEASUREMENT_SOURCE", "Daylight"}}, {{D + "DeviceIllumination", "M1_Daylight"}}},
        {{{"MEASUREMENT_SOURCE", "incandescent"}, {"POLARIZATION", "yes"}},
         {{D + "DeviceIllumination", "M0_Incandescent"}, {D + "DevicePolarization", "true"}}},
        {{{"POLARIZATION", "yes"}},
         {{D + "DeviceIllumination", "M3_Polarized"},
          {"Id", "M3"},
          {D + "DevicePolarization", "true"}}},
        {{{"POLARIZATION", "none"}},
         {{D + "DeviceIllumination", "Custom"}, {"Id", "Custom"}, {D + "DevicePolarization", "-"}}},
        {{{"MEASUREMENT_SOURCE", "polarised"}}, {{"Id", "M3"}, {D + "DevicePolarization", "-"}}},
        {{{"FILTER", "no"}}, {{D + "DeviceFilter", "Filter_None"}}},
        {{{"FILTER", "No"}}, {{D + "DeviceFilter", "Filter_Custom"}}},
        {{{"FILTER", "None"}}, {{D + "DeviceFilter", "Filter_None"}}},
        {{{"FILTER", "UV excluded"}}, {{D + "DeviceFilter", "Filter_Custom"}}},
        {{{"FILTER", "UVexcl"}}, {{D + "DeviceFilter", "Filter_UVExcluded"}}},
        {{{"FILTER", "D65"}}, {{D + "DeviceFilter", "Filter_UVD65"}}},
        // Entries of a document read before stay unless a keyword sets them again.
        {{{".CxF/ColorSpec/Current/" + S + "SingleAngleConfiguration", "Annular"},
          {".CxF/ColorSpec/Current/" + D + "Model", "Spectro 1"}},
         {{S + "SingleAngleConfiguration", "Uniplanar"}, {D + "Model", "Spectro 1"}}},
    };
    // One Lab patch serves all cases: the conditions come from the keywords, and the matrix
    // decides only the measurement type, here Colorimetric_Reflectance.
    KvArray<KvMatrix> lab;
    lab.AddBack(Matrix('Lab ', 1, [](int, int) { return 50.0; }));
    for (const auto& c : cases)
    {
        // A new data base for each case, so that no keyword is carried over into the next one.
        KvDataBase info;
        std::string label;
        // The label names the failing case. For the last case this loop itself creates the Current
        // branch, and the final check of the loop recognises that case by its two pairs and
        // leading dot. It tests the size first because the first case has no pairs to look into.
        for (const auto& k : c.keywords)
        {
            info.SetString(k.first.c_str(), k.second.c_str());
            label += k.first + "=" + k.second + " ";
        }
        // The conditions are worked out in the constructor. POLARIZATION shows how keywords
        // combine: "yes" alone selects M3_Polarized, but beside the source "incandescent" the
        // illumination stays M0_Incandescent and only DevicePolarization becomes true.
        KvCxFWriter w(lab, info);
        const KvDataBase* colourSpec = w.GetInfo().GetDB(".CxF/ColorSpec/Current");
        // Asserted because the loop below goes through this pointer; even a case without keywords
        // must have the default conditions.
        ASSERT_NE(colourSpec, nullptr);
        for (const auto& e : c.expected)
            EXPECT_EQ(Str(colourSpec->GetString(KvString(e.first.c_str()), KvString("-"))),
                      e.second)
                << label << e.first;
        // The chart's own data base is never changed.
        EXPECT_EQ(info.GetDB(".CxF/ColorSpec/Current") != nullptr,
                  c.keywords.size() == 2 && c.keywords[0].first[0] == '.');
    }
    // The same defaults with a spectral matrix, where the measurement type has to follow the kind
    // of matrix.
    KvArray<KvMatrix> spectral;
    spectral.AddBack(Matrix('refl', 1, [](int, int) { return 0.5; }));
    KvCxFWriter s(spectral, KvDataBase());
    EXPECT_EQ(Str(s.GetInfo().GetString(".CxF/ColorSpec/Current/MeasurementSpec/MeasurementType",
                                        KvString())),
              "Spectrum_Reflectance");
}

// The measurement conditions as written: order of the elements, and the single angle chosen
// over a sphere geometry.
TEST(KvCxFWriter, MeasurementConditionElements)
{
    KvArray<KvMatrix> lab;
    lab.AddBack(Matrix('Lab ', 1, [](int, int) { return 50.0; }));
    KvDataBase info;
    info.SetString("WEIGHTING_FUNCTION", "ILLUMINANT, D50; OBSERVER, 2_Degree");
    // Has both angles and the word "sphere", so the data base gets both geometries; the written
    // GeometryChoice may hold just one, and that has to be SingleAngle.
    info.SetString("MEASUREMENT_GEOMETRY", "45/0 sphere");
    info.SetString("FILTER", "UVexcl");
    // "1" counts as yes. With no MEASUREMENT_SOURCE this selects the polarised condition, hence
    // the Id M3 below.
    info.SetString("POLARIZATION", "1");
    Doc doc(lab, info);
    const std::string colourSpec =
        "cc:Resources/cc:ColorSpecificationCollection/cc:ColorSpecification";
    // Objects come before the conditions they refer to by Id.
    EXPECT_EQ(doc.Children("cc:Resources"),
              (std::vector<std::string>{"cc:ObjectCollection", "cc:ColorSpecificationCollection"}));
    EXPECT_EQ(doc.Attr(colourSpec, "Id"), "M3");
    EXPECT_EQ(doc.Children(colourSpec),
              (std::vector<std::string>{"cc:TristimulusSpec", "cc:MeasurementSpec"}));
    EXPECT_EQ(doc.Children(colourSpec + "/cc:TristimulusSpec"),
              (std::vector<std::string>{"cc:Illuminant", "cc:Observer", "cc:Method"}));
    EXPECT_EQ(doc.Children(colourSpec + "/cc:MeasurementSpec"),
              (std::vector<std::string>{"cc:MeasurementType", "cc:GeometryChoice", "cc:Device"}));
    // A list of exactly one name: it proves that SphereGeometry was left out, not just that
    // SingleAngle is there.
    EXPECT_EQ(doc.Children(colourSpec + "/cc:MeasurementSpec/cc:GeometryChoice"),
              (std::vector<std::string>{"cc:SingleAngle"}));
    EXPECT_EQ(doc.Children(colourSpec + "/cc:MeasurementSpec/cc:GeometryChoice/cc:SingleAngle"),
              (std::vector<std::string>{"cc:SingleAngleConfiguration", "cc:IlluminationAngle",
                                        "cc:MeasurementAngle"}));
    EXPECT_EQ(doc.Children(colourSpec + "/cc:MeasurementSpec/cc:Device"),
              (std::vector<std::string>{"cc:DeviceFilter", "cc:DeviceIllumination",
                                        "cc:DevicePolarization"}));
    EXPECT_EQ(doc.Text(colourSpec + "/cc:MeasurementSpec/cc:Device/cc:DeviceFilter"),
              "Filter_UVExcluded");
    EXPECT_EQ(doc.Text(colourSpec + "/cc:TristimulusSpec/cc:Illuminant"), "D50");

    // Replaces the geometry in the same data base. This text has no angles, so no single angle
    // competes and the sphere geometry is written.
    info.SetString("MEASUREMENT_GEOMETRY", "SpecularIncluded");
    Doc sphere(lab, info);
    EXPECT_EQ(sphere.Text(colourSpec + "/cc:MeasurementSpec/cc:GeometryChoice/cc:SphereGeometry"),
              "Specular_Included");

    // File information: creator from the engine setting, description, tags.
    info.SetString("FILE_DESCRIPTOR", "Press run 4");
    // The last part of the path becomes the tag's Name and the stored text its Value.
    info.SetString(".CxF/FileInformation/Tags/Press", "Sheetfed 3");
    Doc withInfo(lab, info);
    EXPECT_EQ(
        withInfo.Children("cc:FileInformation"),
        (std::vector<std::string>{"cc:Creator", "cc:CreationDate", "cc:Description", "cc:Tag"}));
    // The creator comes from a setting of the engine, so only its presence can be checked.
    EXPECT_FALSE(withInfo.Text("cc:FileInformation/cc:Creator").empty());
    EXPECT_EQ(withInfo.Text("cc:FileInformation/cc:Description"), "Press run 4");
    EXPECT_EQ(withInfo.Attr("cc:FileInformation/cc:Tag", "Value"), "Sheetfed 3");
    // Without FILE_DESCRIPTOR the description is still written, with the text "Unknown".
    EXPECT_EQ(Doc(lab, KvDataBase()).Text("cc:FileInformation/cc:Description"), "Unknown");
}

TEST(KvCxFWriter, CustomResources)
{
    // Two inks, each owning its run of patches; a patch over another background is
    // skipped but still counts. An ink whose first patch id is not its own writes
    // nothing, and the next ink starts at the same patch.
    KvDataBase info;
    // The letters show the owner: P0 to P3 are Blue's run and Q4 and Q5 are Red's. The patches are
    // handed out in this order, so the position matters as well as the id.
    const char* const ids[] = {"P0", "P1", "P2", "P3", "Q4", "Q5"};
    for (int p = 0; p < 6; ++p)
        info.SetString(KvString::printf("SAMPLE_ID/%d", p), ids[p]);
    // Adds one measurement of an ink under the patch id; the reference captures info, so each call
    // adds to the same data base.
    const auto entry = [&info](const char* ink, const char* id, const char* bg, const char* tint)
    {
        const std::string base = std::string(".CxF/SpotInk/") + ink + "/" + id + "/";
        info.SetString((base + "Background").c_str(), bg);
        info.SetString((base + "TintLevel").c_str(), tint);
    };
    // This ink comes first, while the run still stands at P0. Its only patch id is Q4, so it does
    // not match, writes nothing and leaves P0 to Blue.
    info.SetString(".CxF/SpotInk/None/Attributes/Name", "None");
    entry("None", "Q4", "Substrate", "100");
    info.SetString(".CxF/SpotInk/Blue/Attributes/Name", "Blue");
    info.SetString(".CxF/SpotInk/Blue/Attributes/SubstrateName", "Coated");
    info.SetString(".CxF/SpotInk/Blue/Attributes/InventoryID", "B-1");
    entry("Blue", "P0", "Substrate", "100");
    entry("Blue", "P1", "Substrate", "50");
    // Yellow is the background that is skipped. P2 still has to be counted: otherwise Blue's run
    // would be one patch short and Red would not start at Q4.
    entry("Blue", "P2", "Yellow", "30");
    entry("Blue", "P3", "Process_Black", "100");
    info.SetString(".CxF/SpotInk/Red/Attributes/Name", "Red");
    entry("Red", "Q4", "Process_Black", "40");
    entry("Red", "Q5", "Substrate", "20");
    KvArray<KvMatrix> list;
    list.AddBack(Matrix('Lab ', 6, [](int, int) { return 50.0; }));
    Doc doc(list, info);
    // Two elements and not three: the ink called None has left no trace.
    EXPECT_EQ(
        doc.Children("cc:CustomResources"),
        (std::vector<std::string>{"sic:SpotInkCharacterisation", "sic:SpotInkCharacterisation"}));
    const std::string blue = "cc:CustomResources/sic:SpotInkCharacterisation";
    EXPECT_EQ(doc.Attr(blue, "SpotInkName"), "Blue");
    EXPECT_EQ(doc.Attr(blue, "SubstrateName"), "Coated");
    EXPECT_EQ(doc.Attr(blue, "InventoryID"), "B-1");
    // The printed text is searched to fix the order of the attributes, which the lookups above do
    // not show.
    EXPECT_NE(doc.Printed().find("<sic:SpotInkCharacterisation SpotInkName=\"Blue\" "
                                 "SubstrateName=\"Coated\" InventoryID=\"B-1\">"),
              std::string::npos);
    // There is one set per background, Substrate before Process_Black. P0 and P1 go to the first,
    // P3 to the second, and P2 to neither.
    EXPECT_EQ(doc.Attr(blue + "/sic:MeasurementSet#0", "Background"), "Substrate");
    EXPECT_EQ(doc.Attr(blue + "/sic:MeasurementSet#1", "Background"), "Process_Black");
    EXPECT_EQ(doc.Children(blue + "/sic:MeasurementSet#0").size(), 2u);
    EXPECT_EQ(doc.Attr(blue + "/sic:MeasurementSet#0/sic:Measurement#1", "TintLevel"), "50");
    // ObjectRef must equal the Id of the object written for that patch, since it is the link from
    // the tint to its colour values.
    EXPECT_EQ(doc.Attr(blue + "/sic:MeasurementSet#0/sic:Measurement#1", "ObjectRef"), "P1");
    EXPECT_EQ(doc.Attr(blue + "/sic:MeasurementSet#1/sic:Measurement", "ObjectRef"), "P3");
    const std::string red = "cc:CustomResources/sic:SpotInkCharacterisation#1";
    EXPECT_EQ(doc.Attr(red, "SpotInkName"), "Red");
    // Red's first patch Q4 lies over black, yet it is found in set 1: the order of the sets does
    // not follow the order of the patches.
    EXPECT_EQ(doc.Attr(red + "/sic:MeasurementSet#1/sic:Measurement", "ObjectRef"), "Q4");
    EXPECT_EQ(doc.Attr(red + "/sic:MeasurementSet#0/sic:Measurement", "TintLevel"), "20");
    EXPECT_NE(doc.Printed().find(
                  "xmlns:sic=\"http://colorexchangeformat.com/CxF3-SpotInkCharacterisation\""),
              std::string::npos);

    // The reference profile alone: the engine's own element.
    KvDataBase reference;
    // No spot inks here, so the only custom resource is the one that holds the reference profile.
    reference.SetString("REFERENCE_PROFILE", "FOGRA39");
    Doc ref(list, reference);
    const std::vector<std::string> own = ref.Children("cc:CustomResources");
    // Asserted because own[0] is used below, both for the prefix check and to build the paths.
    ASSERT_EQ(own.size(), 1u);
    // rfind with position 0 looks only at the start of the text, so this asks whether the name
    // begins with "kv:".
    EXPECT_EQ(own[0].rfind("kv:", 0), 0u) << own[0];
    EXPECT_EQ(ref.Text("cc:CustomResources/" + own[0] + "/kv:ReferenceProfile"), "FOGRA39");
    // The prefix is declared on the element itself, which is what makes kv: names usable below it.
    EXPECT_FALSE(ref.Attr("cc:CustomResources/" + own[0], "xmlns:kv").empty());
    // Nothing to write: no element.
    EXPECT_EQ(Doc(list, KvDataBase()).At("cc:CustomResources"), nullptr);

    // Stored resources: attributes after the children, children in stored order, texts.
    KvDataBase stored;
    // Below a numbered resource, __CrcTagName is the element's name, Attributes holds its
    // attributes and further numbers are its children. The text of an element is the value of the
    // numbered entry itself, such as "t1" for child 0.
    stored.SetString(".CxF/CustomResources/0/__CrcTagName", "x:A");
    stored.SetString(".CxF/CustomResources/0/Attributes/xmlns:x", "urn:x");
    stored.SetString(".CxF/CustomResources/0/Attributes/k", "v");
    stored.SetString(".CxF/CustomResources/0/0/__CrcTagName", "x:C1");
    stored.SetString(".CxF/CustomResources/0/0", "t1");
    // A child with a name and no text must still be written.
    stored.SetString(".CxF/CustomResources/0/1/__CrcTagName", "x:C2");
    stored.SetString(".CxF/CustomResources/1/__CrcTagName", "sic:SpotInkCharacterisation");
    // Stored only to be ignored: the characterisation's children must not appear in the output.
    stored.SetString(".CxF/CustomResources/1/0/__CrcTagName", "sic:MeasurementSet");
    Doc res(list, stored);
    EXPECT_NE(res.Printed().find("<x:A xmlns:x=\"urn:x\" k=\"v\">"), std::string::npos)
        << res.Printed();
    EXPECT_EQ(res.Children("cc:CustomResources/x:A"), (std::vector<std::string>{"x:C1", "x:C2"}));
    EXPECT_EQ(res.Text("cc:CustomResources/x:A/x:C1"), "t1");
    // A kept characterisation stays an empty element: inks are written from their own
    // entries.
    EXPECT_TRUE(res.Children("cc:CustomResources/sic:SpotInkCharacterisation").empty());
}

// Names of elements and attributes that come from the chart's data base (keywords,
// which are data-base paths and may come from files) never make markup: such entries
// are left out, texts and values are escaped, and the document stays well-formed.
TEST(KvCxFWriter, NamesFromDataNeverBecomeMarkup)
{
    KvDataBase info;
    // Each breaks a name in another way: markup characters, a leading dot, a blank, a leading
    // digit, no text at all, and a quote that would end an attribute value.
    const char* const bad[] = {"a><b", ".CxF", "x y", "1a", "", "a\"b"};
    for (const char* b : bad)
    {
        const KvString name = KvString(b);
        // Each bad name goes to five places: as an element of the device and of the tristimulus
        // conditions, as an attribute of an object and of a custom resource, and as a tag.
        info.SetString(".CxF/ColorSpec/Current/MeasurementSpec/Device/" + name, "1");
        info.SetString(".CxF/ColorSpec/Current/TristimulusSpec/" + name, "2");
        info.SetString(".CxF/Objects/0/Attributes/" + name, "3");
        info.SetString(".CxF/CustomResources/0/Attributes/" + name, "4");
        // Markup characters in a value are allowed and have to be escaped, in contrast to those in
        // element and attribute names.
        info.SetString(".CxF/FileInformation/Tags/" + name, "<&>");
    }
    // A good attribute beside the bad ones must survive: leaving out an entry must not drop its
    // neighbours.
    info.SetString(".CxF/Objects/0/Attributes/Id", "ok");
    info.SetString(".CxF/CustomResources/0/__CrcTagName", "x:ok");
    // Resources 1 to 3 have a broken name, a data-base path as a name, and no name; all three must
    // be missing from the output, leaving x:ok alone.
    info.SetString(".CxF/CustomResources/1/__CrcTagName", "a><b");
    info.SetString(".CxF/CustomResources/2/__CrcTagName", ".CxF/x");
    info.SetString(".CxF/CustomResources/3", "no tag name");
    info.SetString("a><b", "keyword");
    // The control character is to be removed while the quote inside the text stays, giving a><b"
    // when read back.
    info.SetString("SAMPLE_NAME/1", "a><b\x01\"");
    // E9 alone is not valid UTF-8. It is taken as a single-byte character and written as C3 A9,
    // which the check of the description below expects.
    info.SetString("FILE_DESCRIPTOR", "Caf\xE9 </cc:CxF>");
    // Whole UTF-8 stays as it is; control characters go, blanks and line ends stay.
    info.SetString(".CxF/FileInformation/Tags/T", "\x01Gr\xC3\xBCn a\tb\x1F\n");
    // The literal is split because a hexadecimal escape takes all hex digits that follow: joined,
    // "\x02" and the f of "first" would be read as one character.
    info.SetString(".CxF/FileInformation/Tags/U", "\x02"
                                                  "first");
    KvArray<KvMatrix> list;
    list.AddBack(Matrix('Lab ', 2, [](int, int) { return 50.0; }));
    // Started before the document is made, because the messages about left-out names come while
    // writing; the captured text is fetched directly after.
    testing::internal::CaptureStderr();
    Doc doc(list, info);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no XML name"), std::string::npos);

    std::vector<std::string> names;
    doc.AllNames(doc.d.GetRoot(), names);
    for (const std::string& n : names)
    {
        // Uses the engine's own name rule, whose results are checked against the table at the end
        // of this test.
        EXPECT_TRUE(KvIsXMLName(KvString(n.c_str()))) << n;
        EXPECT_EQ(n.find(".CxF"), std::string::npos) << n;
    }
    EXPECT_EQ(doc.Children("cc:CustomResources"), (std::vector<std::string>{"x:ok"}));
    EXPECT_EQ(doc.Attr(Object(0), "Id"), "ok");
    // Read from the tree, so these texts are unescaped; the printed form is checked separately.
    EXPECT_EQ(doc.Attr(Object(1), "Name"), "a><b\"");
    EXPECT_EQ(doc.Text("cc:FileInformation/cc:Description"), "Caf\xC3\xA9 </cc:CxF>");
    EXPECT_NE(doc.Printed().find("Name=\"T\" Value=\"Gr\xC3\xBCn a\tb\n\""), std::string::npos)
        << doc.Printed().substr(0, 1500);
    EXPECT_NE(doc.Printed().find("Name=\"U\" Value=\"first\""), std::string::npos);

    // The printed text parses again into the same one root.
    const std::string printed = doc.Printed();
    KvTinyXMLWriter again;
    again.LoadString(KvString(printed.c_str()));
    // A name or text that had become markup would break the parse or change the root.
    EXPECT_EQ(Str(again.GetElementName(again.GetRoot())), "cc:CxF");
    // Had "a><b" been used as an element name, it would have printed as an <a> followed by a <b>.
    EXPECT_EQ(printed.find("<a>"), std::string::npos);

    const struct
    {
        // A colon may occur once and needs a name on both sides. "\xC3" is half a UTF-8 character.
        // '@' and '[' are the neighbours of A to Z in ASCII, '`' and '{' those of a to z and '/'
        // that of 0, so an off-by-one in a range check fails here.
        const char* name;
        bool valid;
    } names2[] = {{"cc:Object", true}, {"_x", true},      {"\xC3\xA9t\xC3\xA9", true},
                  {"a-b.c", true},     {"", false},       {".CxF", false},
                  {"1a", false},       {"-a", false},     {"a b", false},
                  {"a/b", false},      {"a><b", false},   {"\xC3", false},
                  {"cc:.CxF", false},  {"a:b:c", false},  {":a", false},
                  {"a:", false},       {"xmlns:x", true}, {"Zz", true},
                  {"Aa", true},        {"a0", true},      {"z9", true},
                  {"@a", false},       {"[a", false},     {"`a", false},
                  {"{a", false},       {"a/", false}};
    for (const auto& n : names2)
        EXPECT_EQ(KvIsXMLName(KvString(n.name)), n.valid) << n.name;
}

// The same through a CGATS file: its keywords stay plain keywords (internal names are
// refused by the CGATS reader) and are not written as elements.
TEST(KvCxFWriter, KeywordsOfACGATSFileNeverBecomeMarkup)
{
    const std::string data =
        "NUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\nA:1 \"a><b\" 95.1 -0.5 2.1\nEND_DATA\n";
    // Two private keywords: one with markup characters and one with a slash, which divides the
    // levels of a data-base path.
    const std::string cgats = "CGATS.17\nKEYWORD \"a><b\"\n\"a><b\" \"1\"\nKEYWORD \"a/b\"\n"
                              "\"a/b\" \"2\"\n" +
                              data;
    KvColorChart chart{KvString(cgats.c_str())};
    // Makes sure that the reader has stored the odd keyword; otherwise the checks below would pass
    // without testing anything.
    EXPECT_EQ(Str(chart.GetDB().GetString("a><b", KvString())), "1");
    Doc doc(chart);
    std::vector<std::string> names;
    doc.AllNames(doc.d.GetRoot(), names);
    for (const std::string& n : names)
    {
        EXPECT_TRUE(KvIsXMLName(KvString(n.c_str()))) << n;
        EXPECT_EQ(n.find("><"), std::string::npos) << n;
    }
    // The colon of A:1 is replaced in the id, while the name keeps its markup characters as text.
    EXPECT_EQ(doc.Attr(Object(0), "Id"), "A_1");
    EXPECT_EQ(doc.Attr(Object(0), "Name"), "a><b");
    KvTinyXMLWriter again;
    again.LoadString(doc.d.SaveString());
    EXPECT_NE(again.GetRoot(), nullptr);

    // A keyword in the space of internal entries is refused while the chart is being read, with
    // error 19, and so never gets to the writer.
    const std::string internal = "CGATS.17\nKEYWORD \".CxF/x\"\n\".CxF/x\" \"1\"\n" + data;
    EXPECT_EQ(ErrorOf([&] { KvColorChart refused{KvString(internal.c_str())}; }), 19u);
}

// A writer saves the same single-rooted document however often it is asked.
TEST(KvCxFWriter, SavedTwiceStillOneRoot)
{
    KvArray<KvMatrix> list;
    list.AddBack(Matrix('Lab ', 2, [](int, int) { return 50.0; }));
    KvCxFWriter w(list, KvDataBase());
    // The first result is dropped on purpose; what counts is whether this call leaves something
    // behind that the next one would repeat.
    w.Save();
    KvTinyXMLWriter second = w.Save();
    const std::string printed = Str(second.SaveString());
    // The first and the last match are the same when the text occurs once, but also when it does
    // not occur at all; the parse below makes sure that there is a root.
    EXPECT_EQ(printed.find("<cc:CxF"), printed.rfind("<cc:CxF"));
    EXPECT_EQ(printed.find("<?xml"), printed.rfind("<?xml"));
    KvTinyXMLWriter parsed;
    parsed.LoadString(KvString(printed.c_str()));
    EXPECT_NE(parsed.GetRoot(), nullptr);
}

// Measurements read back as they were written, or are refused: LCh was written as an
// element the reader did not know (files of that spelling are read as LCh now), other CIE
// types as a custom colour space none reads, and each file read back with no measurement
// at all, answered 0.
TEST(KvCxFWriter, MeasuredTypesReadBackOrAreRefused)
{
    TempFolder folder;
    const KvMatrix cmyk = Matrix('CMYK', 2, [](int i, int j) { return i == j ? 100.0 : 0.0; });
    // LCh is 30 plus channel plus patch, so entry (2, 1) is 33, and swapped channels or patches
    // would change the matrix.
    const KvColorChart lch(cmyk, Matrix('LCh ', 2, [](int i, int j) { return 30.0 + i + j; }),
                           nullptr);
    const std::string file = folder.File("lch.cxf");
    lch.WriteToFile(KvFileSpec(KvString(file.c_str())));
    KvColorChart back{KvFileSpec(KvString(file.c_str()))};
    const KvMatrix read = back.GetMatrix('LCh ');
    // Type and width are asserted before entries are read, so that a missing measurement stops the
    // test here.
    ASSERT_EQ(read.GetType(), KvSig("LCh "));
    ASSERT_EQ(read.Width(), 2);
    // Values are written with one decimal, so they may be off by half of it, 0.05.
    EXPECT_NEAR(read(2, 1), 33.0, 0.05);

    // A file written before, where LCh was spelt "ColorCIELCH": read as the same values.
    std::stringstream text;
    // Reads the whole file into memory so that the spelling can be changed in the text.
    text << std::ifstream(file).rdbuf();
    std::string renamed = text.str();
    // Changes start and end tags alike. Both spellings have 11 characters and differ in the case
    // of the last one, so a replaced place is not found again and the loop ends.
    for (size_t at = renamed.find("ColorCIELCh"); at != std::string::npos;
         at = renamed.find("ColorCIELCh", at))
        renamed.replace(at, 11, "ColorCIELCH");
    const std::string old = folder.File("old.cxf");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the chart below reads it.
    std::ofstream(old) << renamed;
    KvColorChart before{KvFileSpec(KvString(old.c_str()))};
    const KvMatrix readBefore = before.GetMatrix('LCh ');
    ASSERT_EQ(readBefore.GetType(), KvSig("LCh "));
    ASSERT_EQ(readBefore.Width(), 2);
    // Both files hold the same digits, so the values must agree far more closely than the written
    // precision.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(readBefore(c, i), read(c, i), 1e-9) << c << " " << i;
    std::string message;

    for (const char* type : {"Yxy", "JCh", "Jab", "Lcs", "LCh-uv", "Density"})
    {
        // The type code is looked up by name, so that the same text can be searched for in the
        // error message.
        const unsigned long t = KvColorType::GetType(KvString(type));
        const KvColorChart chart(
            cmyk, Matrix(t, 2, [](int, int) { return 0.5; }), nullptr);
        const std::string path = folder.File("other.cxf");
        // Writing has to fail with error 3 rather than produce a file that has lost its
        // measurement.
        EXPECT_EQ(ErrorOf([&] { chart.WriteToFile(KvFileSpec(KvString(path.c_str()))); },
                          &message),
                  3u)
            << type;
        // The message must name the type that was refused, or a user could not tell which
        // measurement stands in the way.
        EXPECT_NE(message.find(type), std::string::npos) << message;
    }
}

// A 1617-patch CMYK chart with Lab and 36-band spectra, written and read back: the same
// matrices within the written precision and the same measurement condition; the file is
// well-formed for an outside XML parser and an outside CxF3 reader takes it.
TEST(KvCxFWriter, RoundTripOfALargeChart)
{
    const int n = 1617;
    // Gives 0 to 100 in steps of 0.1, which one written decimal can hold: for channel 0 and patch
    // 500, 1500 % 1001 is 499, so 49.9.
    const KvMatrix cmyk =
        Matrix('CMYK', n, [](int i, int j) { return ((j * (i + 3)) % 1001) / 10.0; });
    // Stays between 0.02 and about 0.911 and changes with band and patch, so exchanged bands or
    // patches raise the error measured below.
    const KvMatrix refl =
        Matrix('refl', n, [](int i, int j) { return 0.02 + 0.9 * ((j + 7 * i) % 97) / 97.0; });
    // The Lab of each spectrum: a patch's two measurements give one colour.
    KvMatrix lab(3, n, 'Lab ');
    for (int j = 0; j < n; ++j)
        lab.SetColVector(j, KvColorConversion('Lab ', refl.GetColVector(j)));
    KvColorChart chart(cmyk, lab, nullptr);
    // Adds the spectra to a chart that already has device and Lab values, so that the file holds
    // both kinds of measurement for each patch.
    chart.SetMatrix(refl, false);
    for (int j = 0; j < n; ++j)
    {
        // Ids and names count from 1 while the index counts from 0; the last patch, index 1616, is
        // therefore 1617 and A1617.
        chart.SetIndexedInfo(KvColorChart::kSampleID, j, KvString::printf("%d", j + 1));
        chart.SetIndexedInfo(KvColorChart::kSampleName, j, KvString::printf("A%d", j + 1));
    }
    chart.SetInfo("WEIGHTING_FUNCTION", "ILLUMINANT, D50; OBSERVER, 2_Degree");
    chart.SetInfo("MEASUREMENT_GEOMETRY", "45/0");
    chart.SetInfo("MEASUREMENT_SOURCE", "UV excluded");
    chart.SetInfo("FILTER", "UVexcl");
    TempFolder folder;
    const std::string file = folder.File("large.cxf");
    chart.WriteToFile(KvFileSpec(KvString(file.c_str())));

    KvColorChart back{KvFileSpec(KvString(file.c_str()))};
    // A condition has one measurement type: the spectra, with the device values.
    ASSERT_EQ(back.GetMatrixCount(), 2);
    const KvMatrix r = back.GetMatrix('refl'), c = back.GetMatrix('CMYK');
    // The widths are asserted first because the loops below read n columns of both matrices.
    ASSERT_EQ(r.Width(), n);
    ASSERT_EQ(c.Width(), n);
    // Only the largest error of each matrix is kept, so a failure gives one message instead of up
    // to 58212 for the spectra.
    double spectral = 0, device = 0;
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < 36; ++i)
            spectral = std::max(spectral, std::abs(r(i, j) - refl(i, j)));
        for (int i = 0; i < 4; ++i)
            device = std::max(device, std::abs(c(i, j) - cmyk(i, j)));
    }
    // Half of the last written digit: 5e-7 for six decimals and, below, 0.05 for one, with 1e-9
    // for the rounding of the arithmetic.
    EXPECT_LE(spectral, 5e-7);
    EXPECT_LE(device, 0.05 + 1e-9);
    const KvDataBase& info = back.GetDB();
    EXPECT_EQ(Str(info.GetString("SAMPLE_NAME/1616", KvString())), "A1617");
    // Ids are written as XML names.
    EXPECT_EQ(Str(info.GetString("SAMPLE_ID/1616", KvString())), "C1617");
    const auto colourSpec = [&info](const char* path)
    { return Str(info.GetString(KvString(".CxF/ColorSpec/Current/") + path, KvString())); };
    EXPECT_EQ(colourSpec("MeasurementSpec/MeasurementType"), "Spectrum_Reflectance");
    EXPECT_EQ(colourSpec("MeasurementSpec/Device/DeviceIllumination"), "M2_UVExcluded");
    EXPECT_EQ(colourSpec("MeasurementSpec/Device/DeviceFilter"), "Filter_UVExcluded");
    // This entry keeps the "45" of the chart's keyword, while the keyword made by the reader has
    // one decimal, "45.0/0.0".
    EXPECT_EQ(colourSpec("MeasurementSpec/GeometryChoice/SingleAngle/IlluminationAngle"), "45");
    EXPECT_EQ(colourSpec("TristimulusSpec/Illuminant"), "D50");
    EXPECT_EQ(colourSpec("TristimulusSpec/Observer"), "2_Degree");
    EXPECT_EQ(Str(info.GetString("MEASUREMENT_GEOMETRY", KvString())), "45.0/0.0");
    // Written again, the chart read back gives the same measurement conditions (the angles as
    // the reader's keyword has them).
    KvCxFWriter again(back.GetMatrices(), info);
    // Made from the chart before it was written, so both writers derive their conditions anew, one
    // from the original keywords and one from those that were read back.
    KvCxFWriter original(chart.GetMatrices(), chart.GetDB());
    for (const char* path :
         {"Id", "TristimulusSpec/Illuminant", "TristimulusSpec/Observer", "TristimulusSpec/Method",
          "MeasurementSpec/MeasurementType", "MeasurementSpec/Device/DeviceIllumination",
          "MeasurementSpec/Device/DeviceFilter",
          "MeasurementSpec/GeometryChoice/SingleAngle/SingleAngleConfiguration",
          "MeasurementSpec/GeometryChoice/SingleAngle/IlluminationAngle",
          "MeasurementSpec/GeometryChoice/SingleAngle/MeasurementAngle"})
    {
        const KvString key = KvString(".CxF/ColorSpec/Current/") + path;
        const KvString a = again.GetInfo().GetString(key, KvString("-"));
        const KvString b = original.GetInfo().GetString(key, KvString("-"));
        // Values starting with a digit are compared as numbers because 45.0 and 45 are the same
        // angle. Of "2_Degree" this compares the leading 2; the full text is checked above.
        if (!a.isEmpty() && a[0L] >= '0' && a[0L] <= '9')
            EXPECT_EQ(a.atof(), b.atof()) << path;
        else
            EXPECT_EQ(Str(a), Str(b)) << path;
    }

    // Lab alone with the device values: the Lab matrix comes back to one decimal.
    KvColorChart labChart(cmyk, lab, nullptr);
    // With no spectra in the chart, the Lab values are the measurement that is read back.
    const std::string labFile = folder.File("lab.cxf");
    labChart.WriteToFile(KvFileSpec(KvString(labFile.c_str())));
    KvColorChart labBack{KvFileSpec(KvString(labFile.c_str()))};
    const KvMatrix l = labBack.GetMatrix('Lab ');
    ASSERT_EQ(l.Width(), n);
    double labError = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < 3; ++i)
            labError = std::max(labError, std::abs(l(i, j) - lab(i, j)));
    EXPECT_LE(labError, 0.05 + 1e-9);

    // Outside readers.
    if (HasTool("xmllint"))
        EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
    else if (HasTool("python3"))
        EXPECT_EQ(std::system(("python3 -c \"import sys, xml.etree.ElementTree as t; "
                               "t.parse(sys.argv[1])\" '" +
                               file + "'")
                                  .c_str()),
                  0);
    else
        std::printf("no xmllint or python3: the XML check is skipped\n");
    // Last in the test, because the return ends it; the folder is still removed by its destructor.
    if (!HasTool("cxf2ti3"))
    {
        std::printf("no cxf2ti3: the outside CxF3 check is skipped\n");
        return;
    }
    // A name without an extension: the tool adds .ti3 to it, which is the file opened below.
    const std::string base = folder.File("argyll");
    ASSERT_EQ(std::system(("cxf2ti3 '" + file + "' '" + base + "' >/dev/null 2>&1").c_str()), 0);
    std::ifstream ti3(base + ".ti3");
    std::stringstream text;
    text << ti3.rdbuf();
    // The outside reader must have found each patch as a set of its own; on failure the start of
    // its output is shown.
    EXPECT_NE(text.str().find("NUMBER_OF_SETS 1617"), std::string::npos)
        << text.str().substr(0, 2000);
}

} // namespace file_KvCxFWriterTest
