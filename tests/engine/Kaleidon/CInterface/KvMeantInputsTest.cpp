// Inputs that no caller can mean are refused by name before any work: option texts read as
// numbers (a correction matrix, a channel order, a paper white), data sets that are no print
// of a paper or no display's values, and handles that hold nothing to save or convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "support/TempFolder.h"

namespace file_KvMeantInputsTest
{

using namespace quilltest;

namespace
{

using Patches = std::vector<std::vector<double>>;

std::string LastError()
{
    char buf[1024] = {};
    return KvKaleidonGetInfo("LastErrorString", buf, sizeof buf) == 0 ? buf : "";
}

// A small CMYK print: the paper, each ink's solid, the three-colour black.
const Patches kDevice = {{0, 0, 0, 0},   {100, 0, 0, 0}, {0, 100, 0, 0},
                         {0, 0, 100, 0}, {0, 0, 0, 100}, {100, 100, 100, 0}};
const Patches kLab = {{95, 0, -2}, {55, -37, -50}, {48, 74, -3},
                      {89, -5, 93}, {16, 0, 0},     {22, 0, 0}};

Patches Scaled(const Patches& p, double f)
{
    Patches out = p;
    for (auto& patch : out)
        for (double& v : patch)
            v *= f;
    return out;
}

KvMatrix Matrix(unsigned long type, const Patches& p)
{
    KvMatrix m(static_cast<int>(p[0].size()), static_cast<int>(p.size()), type);
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t c = 0; c < p[i].size(); ++c)
            m(static_cast<int>(c), static_cast<int>(i)) = p[i][c];
    return m;
}

// A profile of the kind from the two sets through the C interface; the answer of the data
// setter, or else of the calculation.
long Calc(const char* kind, unsigned long dcsType, const Patches& dcsPatches,
          unsigned long pcsType, const Patches& pcsPatches)
{
    VectorSource d{dcsPatches}, p{pcsPatches};
    KvVectorDataSet dcs = DataSet(dcsType, d), pcs = DataSet(pcsType, p);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", kind), 0);
    long r = KvSetProfilerData(profiler, static_cast<int>(dcsPatches.size()), &dcs, &pcs);
    if (r == 0) r = KvCalcProfile(profiler, profile, nullptr, nullptr);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
    return r;
}

KvFileSpec* File(const std::string& path)
{
    KvFileSpec* f = KvNewFileSpecRef();
    KvName2FileSpec(f, path.c_str());
    return f;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Texts read as numbers have typed rows: the setter answers 3 and the calculation refuses
// the stored text before any work, naming the option. A zero, negated or rank-one matrix
// made every colour black or grey; a repeated channel copied one ink over another; a fourth
// number of a white was dropped unread and "XYZ -5 100 80" failed later without a name; a
// malformed ink split failed in the calculation as "malformed ink-split channels".
TEST(KvMeantInputs, MatrixOrderAndWhiteTextsAreTypedRows)
{
    const struct
    {
        const char* key;
        const char* value;
        bool meant;
    } cases[] = {
        {"CorrectionXYZMatrix", "0 0 0 0 0 0 0 0 0", false},
        {"CorrectionXYZMatrix", "-1 0 0 0 -1 0 0 0 -1", false},
        {"CorrectionXYZMatrix", "1 1 1 1 1 1 1 1 1", false},
        {"CorrectionXYZMatrix", "1 0 0 1 0 0 0 0 1", false},
        {"CorrectionXYZMatrix", "abc", false},
        {"CorrectionXYZMatrix", "1 0 0", false},
        {"CorrectionXYZMatrix", "1 0 0 0 1 0 0 0 1 5 5", false},
        {"CorrectionXYZMatrix", "1 0 0 0 1 0 0 0 1", true},
        {"CorrectionXYZMatrix", "1.5 0 0.25 0 1 0 0 0.1 0.5", true},
        {"CorrectionXYZMatrix", "0 1 0 1 0 0 0 0 1", true},
        // The white past the largest value the connection space holds (every light clipped
        // to XYZ 200 200 200), or down to black or without its Z.
        {"CorrectionXYZMatrix", "100 0 0 0 100 0 0 0 100", false},
        {"CorrectionXYZMatrix", "2.5 0 0 0 2.5 0 0 0 2.5", false},
        {"CorrectionXYZMatrix", "0.001 0 0 0 0.001 0 0 0 0.001", false},
        {"CorrectionXYZMatrix", "1 0 0 0 1 0 0 0 1e-7", false},
        {"CorrectionXYZMatrix", "1.9 0 0 0 1.9 0 0 0 1.9", true},
        {"CorrectionXYZMatrix", "0.05 0 0 0 0.05 0 0 0 0.05", true},
        {"ChannelOrder", "0 0 0 0", false},
        {"ChannelOrder", "3 3 1 0", false},
        {"ChannelOrder", "0 1 2 9", false},
        {"ChannelOrder", "-1 1 2 3", false},
        {"ChannelOrder", "2 0", false},
        {"ChannelOrder", "1 0.5", false},
        {"ChannelOrder", "3 2 1 0", true},
        {"ChannelOrder", "1 0", true},
        {"ChannelOrder", "auto", true},
        {"WhiteXYZCorrection", "abc", false},
        {"WhiteXYZCorrection", "96 100", false},
        {"WhiteXYZCorrection", "XYZ -5 100 80", false},
        {"WhiteXYZCorrection", "XYZ 96.42 100 82.49 7", false},
        {"WhiteXYZCorrection", "XYZ 96.42 100 82.49 junk", false},
        {"WhiteXYZCorrection", "XYZ 96.42 100 82.49 --5", false},
        {"WhiteXYZCorrection", "XYZ --96.42 100 82.49", false},
        {"WhiteXYZCorrection", "Lab 0 0 0", false},
        {"WhiteXYZCorrection", "Lab 95 0 -2", true},
        {"WhiteXYZCorrection", "90 95 80", true},
        {"WhiteXYZCorrection", "XYZ 96.42 100 82.49", true},
        // The texts of an ink split, by their readers' form.
        {"InkSplitChannels", "4 6 0 6", false},
        {"InkSplitChannels", "16 6", false},
        {"InkSplitChannels", "auto", false},
        {"InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5", true},
        {"InkSplitChannels", "Auto", true},
        {"InkSplitCurves", "0 4 10 50 20", false},
        {"InkSplitCurves", "0 0 0 -70 0 0", false},
        {"InkSplitCurves", "0 4 Auto 50 0 0", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " \"" + c.value + "\"");
        KvString message;
        EXPECT_EQ(KvCheckOption(c.key, c.value, &message, kOptAllProfiles), c.meant ? 0 : 3);
        QuillProfiler p;
        p.SetOption("ProfileType", c.key == std::string("CorrectionXYZMatrix") ? "Correction"
                                                                                : "Printer");
        EXPECT_EQ(p.SetOption(c.key, c.value), c.meant ? 0 : 3);
        std::string text;
        EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }, &text), c.meant ? 0u : 3u);
        // A family's row is named without its channel.
        std::string name = c.key;
        while (!name.empty() && name.back() >= '0' && name.back() <= '9')
            name.pop_back();
        if (!c.meant)
            EXPECT_NE(text.find(name + ": \"" + c.value + "\""), std::string::npos) << text;
    }
    // The correction profile is not made from a matrix its row refuses.
    QuillProfiler q;
    q.SetOption("ProfileType", "Correction");
    q.SetOption("CorrectionXYZMatrix", "1 1 1 1 1 1 1 1 1");
    EXPECT_EQ(ErrorOf([&] { q.CalcProfile(nullptr); }), 3u);
    // A white a measurement cannot give is the data gate's, at the setter already.
    QuillProfiler w;
    EXPECT_EQ(w.SetOption("WhiteXYZCorrection", "Lab 1000 0 0"), 3);
    EXPECT_EQ(ErrorOf([&] { w.CheckOptions(); }), 3u);
}

// Every option whose value is a white or the colour of a light takes only a white some
// light has (KvIsWhite), whoever reads it: "XYZ 1 100 1" (a green) rescaled a print's paper
// to Lab 100 -391 154 through WhiteXYZCorrection although WhiteBase refused the same text;
// "Lab 90 -80 80" is a green within the Lab range that the session's white took.
TEST(KvMeantInputs, EveryWhiteIsOneSomeLightHas)
{
    const char* const notWhites[] = {"XYZ 1 100 1", "Lab 90 -80 80", "Lab 50 40 -30",
                                     "Lab 96 40 -50"};
    // A stated colour temperature keeps to the same window: the black body lies on the
    // locus at 1400 K as well, and was taken by the distance alone.
    const std::pair<const char*, bool> temperatures[] = {
        {"Kelvin 1499", false}, {"1499 Kelvin", false}, {"Kelvin 25001", false},
        {"Kelvin 1500", true},  {"1500 Kelvin", true},  {"Kelvin 25000", true}};
    const struct
    {
        const char* key;
        unsigned readers; // 0: KvSetTrafoOption's WhiteBase
        const char* white;
        bool lights; // takes a light, a colour temperature among them
    } rows[] = {
        {"WhiteXYZCorrection", kOptAllProfiles, "Lab 95 0 -2", false},
        {"SrcIllumination", kOptAllProfiles, "XYZ 96.42 100 82.49", true},
        {"DstIllumination", kOptAllProfiles, "Lab 95 0 -2", true},
        {"WhiteColor", kOptSession, "Lab 95 0 -2", false},
        {"WhiteBase", 0, "XYZ 96.42 100 82.49", true},
    };
    for (const auto& row : rows)
    {
        std::vector<std::pair<std::string, bool>> values{{row.white, true}};
        for (const char* v : notWhites)
            values.emplace_back(v, false);
        if (row.lights)
            for (const auto& [v, white] : temperatures)
                values.emplace_back(v, white);
        for (const auto& [value, white] : values)
        {
            SCOPED_TRACE(std::string(row.key) + " \"" + value + "\"");
            const std::string named = std::string(row.key) + ": \"" + value + "\"";
            if (row.readers == 0)
            {
                void* h = KvNewCustomTrafoRef(0, 0, 'XYZ ', 'Lab ', nullptr, nullptr);
                ASSERT_NE(h, nullptr);
                EXPECT_EQ(KvSetTrafoOption(h, row.key, value.c_str()), white ? 0 : 3);
                if (!white) EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
                KvFreeKvTrafoRef(h);
                continue;
            }
            KvString message;
            EXPECT_EQ(KvCheckOption(row.key, value.c_str(), &message, row.readers), white ? 0 : 3);
            if (!white)
                EXPECT_NE(std::string(message.c_str()).find(named), std::string::npos)
                    << message.c_str();
            if (row.readers == kOptSession) continue;
            // The profiler refuses it when set, and a stored text (an imported file's)
            // before any work.
            QuillProfiler p;
            p.SetOption("ProfileType", "Printer");
            // A light is adapted to or from another one.
            if (std::string(row.key) == "SrcIllumination") p.SetOption("DstIllumination", "D65");
            if (std::string(row.key) == "DstIllumination") p.SetOption("SrcIllumination", "D50");
            EXPECT_EQ(p.SetOption(row.key, value.c_str()), white ? 0 : 3);
            std::string text;
            EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }, &text), white ? 0u : 3u);
        }
    }
    // A white lies within 0.02 in u, v of the black-body whites from 1500 K to 25000 K:
    // every light and paper white, and no violet (the rectangle x 0.2..0.7, y 0.2..0.45
    // took Lab 50 40 -30 and 96 40 -50, and the red of a display).
    const struct
    {
        unsigned type;
        double a, b, c;
        bool white;
    } whites[] = {
        {'XYZ ', 96.42, 100, 82.49, true},      // D50
        {'XYZ ', 95.047, 100, 108.883, true},   // D65
        {'XYZ ', 109.85, 100, 35.585, true},    // A
        {'XYZ ', 99.186, 100, 67.393, true},    // F2
        {'XYZ ', 100.966, 100, 64.37, true},    // F11
        {'XYZ ', 100, 100, 100, true},          // E
        {'XYZ ', 143.638, 100, 7.0197, true},   // 1600 K
        {'XYZ ', 100.535, 100, 198.2724, true}, // 25000 K
        {'XYZ ', 108.237, 100, 132.72, true},   // 6500 K, 0.019 off the locus on either side
        {'XYZ ', 86.3822, 100, 93.0893, true},
        {'XYZ ', 109.479, 100, 134.9721, false}, // ... and 0.021 off
        {'XYZ ', 85.3165, 100, 91.1569, false},
        // Illuminant A (a black body, x 0.44757 y 0.40745) moved 0.0198 along the normal
        // of the locus either way, then 0.0202: the locus itself is pinned there.
        {'XYZ ', 118.9591, 100, 64.9890, true},
        {'XYZ ', 101.6686, 100, 9.1755, true},
        {'XYZ ', 119.1538, 100, 65.6175, false},
        {'XYZ ', 101.5119, 100, 8.6696, false},
        {'Lab ', 90, 0, 8, true},   // yellowish newsprint
        {'Lab ', 95, 2, -12, true}, // optical brighteners
        {'Lab ', 95, 5, -20, true},
        {'Lab ', 90, -5, 5, true},
        {'Lab ', 80, 0, 30, true},
        {'Lab ', 50, 40, -30, false}, // violets
        {'Lab ', 50, 60, -40, false},
        {'Lab ', 60, 50, -45, false},
        {'Lab ', 70, 45, -30, false},
        {'Lab ', 96, 40, -50, false},
        {'Lab ', 95, -30, 0, false},
        {'XYZ ', 41.24, 21.26, 1.93, false}, // a display's red
        {'XYZ ', 20, 20, 60, false},
    };
    for (const auto& w : whites)
        EXPECT_EQ(KvIsWhite(KvVector(3, w.type, w.a, w.b, w.c)), w.white)
            << w.a << " " << w.b << " " << w.c;
    EXPECT_TRUE(KvIsWhite(KvVector(3, 'XYZ ', 0.9642, 1.0, 0.8249), 1.0));
    EXPECT_FALSE(KvIsWhite(KvVector(3, 'XYZ ', 0.9641, 0.9999, 0.8248), 1.0));
    // The display white takes the same whites.
    for (const auto& [value, white] :
         std::vector<std::pair<const char*, bool>>{{"95.05 100 108.9", true},
                                                   {"95 100 108 5", false},
                                                   {"95 100 108 0", false},
                                                   {"95 100", false},
                                                   {"1 100 1", false},
                                                   {"70 100 5", false},
                                                   // A temperature in the window of every
                                                   // other white ("Kelvin 1000" is none).
                                                   {"1000", false},
                                                   {"1499", false},
                                                   {"1500", true},
                                                   {"25000", true},
                                                   {"25001", false},
                                                   {"0", true},
                                                   {"native", true},
                                                   {"NATIVE", true},
                                                   {"zebra", false},
                                                   {"nativeX", false},
                                                   {"native 5000", false},
                                                   {"NATIVE!", false},
                                                   {"o", false},
                                                   {"nat", false}})
    {
        KvString message;
        EXPECT_EQ(KvCheckOption("MntrWhite", value, &message, kOptMonitor), white ? 0 : 3) << value;
    }
    // A fourth number was dropped unread: the refusal names the three an XYZ white takes.
    KvString message;
    EXPECT_EQ(KvCheckOption("MntrWhite", "95 100 108 5", &message, kOptMonitor), 3);
    EXPECT_NE(std::string(message.c_str()).find("three positive values (X Y Z)"), std::string::npos)
        << message.c_str();
}

// A light's text is read whole: a name is the whole word, a temperature is "Kelvin 6500"
// or "6500 Kelvin", and the one thing that may follow is an observer the adaptation
// knows ("2 Degrees", "10 Degrees"). "D65x" or "D50.5" was read as D65 or D50 by its
// first letters and "D65 20 Degrees" as the 2-degree observer, while "Ax" was refused.
TEST(KvMeantInputs, ALightIsReadWhole)
{
    std::string spectrum;
    for (int i = 0; i < 36; ++i)
        spectrum += "100.000000 ";
    const struct
    {
        std::string value;
        const char* named; // empty: taken
    } cases[] = {
        {"D65", ""},
        {"D50UV", ""},
        {"A", ""},
        {"F11", ""},
        {"Equal", ""},
        {"D65 10 Degrees", ""},
        {"D50 2 Degrees", ""},
        {"Kelvin 6500", ""},
        {"6500 kelvin 10 Degrees", ""},
        {"XYZ 96.42 100 82.49", ""},
        {spectrum + "10 Degrees", ""},
        {"D65x", "\"D65x\" is no light's name"},
        {"D65xyz", "\"D65xyz\" is no light's name"},
        {"D65,5", "\"D65,5\" is no light's name"},
        {"D50.5", "\"D50.5\" is no light's name"},
        {"D65UVx", "\"D65UVx\" is no light's name"},
        {"Ax", "\"Ax\" is no light's name"},
        {"F11x", "\"F11x\" is no light's name"},
        {"D65 extra", "\"extra\" after the light's name"},
        {"D65 D50", "\"D50\" after the light's name"},
        {"D65 20 Degrees", "\"20 Degrees\" is no observer"},
        {"D65 10 Deg", "\"10\" after the light's name"},
        {"Kelvin 6500 extra", "the word \"extra\""},
        {"6500K", "\"6500K\" is no light's name"},
        {"6500", ""}, // no form: refused without a word at fault
        {"10 Degrees", "an observer without a light"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const bool taken = c.named[0] == 0 && c.value != "6500";
        for (const char* key : {"SrcIllumination", "DstIllumination"})
        {
            KvString message;
            EXPECT_EQ(KvCheckOption(key, c.value.c_str(), &message, kOptAllProfiles), taken ? 0 : 3)
                << key;
            if (c.named[0] != 0)
                EXPECT_NE(std::string(message.c_str()).find(c.named), std::string::npos)
                    << message.c_str();
        }
        QuillProfiler p;
        p.SetOption("ProfileType", "Printer");
        EXPECT_EQ(p.SetOption("DstIllumination", c.value.c_str()), taken ? 0 : 3);
    }
}

// An order of more channels than the device data hold moves an ink onto a channel they
// lack; the calculator knows the channels of its data.
TEST(KvMeantInputs, AChannelOrderFitsTheDeviceChannels)
{
    using Values = std::map<std::string, std::string>;
    const auto lookup = [](const char* key, const void* context) -> KvString
    {
        const Values& v = *static_cast<const Values*>(context);
        const auto it = v.find(key);
        return it != v.end() ? KvString(it->second.c_str()) : KvString();
    };
    const struct
    {
        const char* order;
        const char* channels;
        long error;
    } cases[] = {{"3 2 1 0", "3", 3}, {"2 1 0", "3", 0}, {"3 2 1 0", "", 0}, {"Auto", "3", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.order) + " on " + c.channels);
        const Values values = {{"ChannelOrder", c.order}, {kOptionChannelCount, c.channels}};
        KvString message;
        EXPECT_EQ(KvCheckOptionRelations(lookup, &values, kOptPrinter, &message), c.error);
        if (c.error != 0) EXPECT_NE(std::string(message.c_str()).find("ChannelOrder"), std::string::npos);
    }
}

// A print stands on a paper: measurements on a scale of 0 to 1 (L* 0.95, Y 0.82) pass every
// range and made profiles whose cyan was L* 82; a paper below 20 L* is refused, naming the
// set and the paper. A coloured paper well below white still passes, and densities have no
// lightness to read.
TEST(KvMeantInputs, APaperIsLighterThanTwentyLStar)
{
    const KvMatrix device = Matrix('CMYK', kDevice);
    // Kraft paper: its yellow solid darker than the paper too.
    Patches kraft = kLab;
    kraft[0] = {60, 5, 20};
    kraft[3] = {55, 0, 60};
    Patches densities(kDevice.size(), std::vector<double>{1.2, 1.2, 1.2, 1.2});
    densities[0] = {0.05, 0.05, 0.05, 0.05};
    Patches xyz;
    for (const auto& lab : kLab)
    {
        const KvMatrix m = KvColorConversionMatrix('XYZ ', Matrix('Lab ', {lab}));
        xyz.push_back({m(0, 0) / 100.0, m(1, 0) / 100.0, m(2, 0) / 100.0});
    }
    const struct
    {
        const char* name;
        unsigned long type;
        Patches measured;
        unsigned long error;
    } cases[] = {
        {"sound", 'Lab ', kLab, 0},
        {"Lab on 0..1", 'Lab ', Scaled(kLab, 0.01), 10},
        {"Lab on 0..10", 'Lab ', Scaled(kLab, 0.1), 10},
        {"XYZ on 0..1", 'XYZ ', xyz, 10},
        {"kraft paper", 'Lab ', kraft, 0},
        {"densities", 'DENS', densities, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(ErrorOf([&]
                          {
                              KvCheckPaperLighterThanSolids(device, Matrix(c.type, c.measured),
                                                            "chart");
                          },
                          &text),
                  c.error);
        if (c.error != 0) EXPECT_NE(text.find("chart: the paper (patch 1"), std::string::npos) << text;
    }
    EXPECT_EQ(Calc("Printer", 'CMYK', kDevice, 'Lab ', Scaled(kLab, 0.01)), 10);
    EXPECT_NE(LastError().find("the paper (patch 1, LAB_L 0.95) has a lightness of L* 0.95"),
              std::string::npos)
        << LastError();
}

// A display's device values are its RGB: a printer's CMYK or CMY chart failed inside the
// display model ("matrix column out of range", "inverse of a singular matrix").
TEST(KvMeantInputs, ADisplayRefusesAPrintersDeviceSet)
{
    Patches cmy;
    for (const auto& p : kDevice)
        cmy.push_back({p[0], p[1], p[2]});
    const struct
    {
        unsigned long type;
        const Patches* device;
        const char* named;
    } cases[] = {{'CMYK', &kDevice, "profiler data: device set: typed 'CMYK'"},
                 {'CMY ', &cmy, "profiler data: device set: typed 'CMY'"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(Calc("Monitor", c.type, *c.device, 'Lab ', kLab), 10);
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
    }
}

// A link never baked has no tables: its save answered 0 with a record its own loader
// refuses, over the good file that was there.
TEST(KvMeantInputs, ALinkWithoutTablesIsNotSaved)
{
    const std::string path =
        ProcessTempPath("kv_fresh_link_" + std::to_string(getpid()) + ".lnk");
    {
        std::ofstream out(path, std::ios::binary);
        out << "a good link file";
    }
    KvFileSpec* file = File(path);
    void* link16 = KvNewKvLink16Ref();
    void* link8 = KvNewKvLink8Ref();
    long length = -1;
    char buffer[1024];
    // Refused at the call (3) as every call refuses a link of no channels.
    EXPECT_EQ(KvSaveLink16(link16, file), 3);
    EXPECT_NE(LastError().find("KvSaveLink: the transform handle holds a link of 0 input"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(KvSaveLink8(link8, file), 3);
    EXPECT_EQ(KvSaveLink16ToMemory(link16, buffer, sizeof buffer, &length), 3);
    EXPECT_EQ(KvSaveLink8ToMemory(link8, nullptr, 0, &length), 3);
    EXPECT_EQ(Contents(path), "a good link file");
    // Baked, it saves and loads again.
    void* trafo = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', nullptr, nullptr);
    ASSERT_NE(trafo, nullptr);
    ASSERT_EQ(KvColorTrafo2Link16(link16, trafo, 2), 0) << LastError();
    EXPECT_EQ(KvSaveLink16(link16, file), 0) << LastError();
    EXPECT_EQ(KvLoadLink16(link8, file), 0) << LastError();
    KvFreeKvTrafoRef(trafo);
    KvFreeKvLink16Ref(link16);
    KvFreeKvLink8Ref(link8);
    KvFreeFileSpecRef(file);
    std::remove(path.c_str());
}

// A profile handle that holds no profile (never read, or its read failed) was read as a
// display profile without curves: 32 "tone curve tag missing". The transform calls and a
// device link from such handles name the handle instead.
TEST(KvMeantInputs, TransformsFromAProfileHandleHoldingNoneAreRefusedByName)
{
    void* never = KvNewICCProfileRef();
    void* failed = KvNewICCProfileRef();
    char junk[200];
    std::fill(std::begin(junk), std::end(junk), 'x');
    ASSERT_NE(KvReadProfileFromMemory(failed, junk, sizeof junk), 0);
    for (void* h : {never, failed})
    {
        SCOPED_TRACE(h == never ? "never read" : "failed read");
        void* t = nullptr;
        EXPECT_EQ(KvGetICCProfileTrafo(&t, h, 1, 1), 3);
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(LastError().find("KvGetICCProfileTrafo: the profile handle holds no profile"),
                  std::string::npos)
            << LastError();
        void* chain[2] = {h, h};
        int intents[2] = {1, 1};
        EXPECT_EQ(KvConcatICCProfileRefs(&t, 2, chain, intents), 3);
        EXPECT_NE(LastError().find("KvConcatICCProfileRefs: profile 0: the profile handle holds "
                                   "no profile"),
                  std::string::npos)
            << LastError();
        void* profiler = KvNewKvProfilerRef();
        void* out = KvNewICCProfileRef();
        EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", "DeviceLink"), 0);
        EXPECT_EQ(KvSetOptionProfile(profiler, "SrcProfile", h), 0);
        EXPECT_EQ(KvSetOptionProfile(profiler, "DstProfile", h), 0);
        EXPECT_EQ(KvCalcProfile(profiler, out, nullptr, nullptr), 3);
        EXPECT_NE(LastError().find("Profile: the profile handle given holds no profile"),
                  std::string::npos)
            << LastError();
        KvFreeICCProfileRef(out);
        KvFreeKvProfilerRef(profiler);
    }
    KvFreeICCProfileRef(never);
    KvFreeICCProfileRef(failed);
}

// A chart of device values only: the measured side of a patch inside it is skipped, not
// answered 7 after the device values were written; a patch outside it writes nothing.
TEST(KvMeantInputs, ASampleOfAChartWithoutMeasurementsGivesItsDeviceValues)
{
    VectorSource d{{{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}}};
    KvVectorDataSet dcs = DataSet('CMYK', d);
    void* session = KvNewKvCorrectionRef();
    ASSERT_EQ(KvCorrectionSetData(session, 3, &dcs, nullptr), 0) << LastError();
    double device[4] = {-1, -1, -1, -1}, measured[3] = {-1, -1, -1};
    EXPECT_EQ(KvCorrectionGetDataSample(session, 1, 4, 3, device, measured), 0) << LastError();
    EXPECT_EQ(std::vector<double>(device, device + 4), (std::vector<double>{100, 0, 0, 0}));
    EXPECT_EQ(std::vector<double>(measured, measured + 3), (std::vector<double>{-1, -1, -1}));
    double untouched[4] = {-1, -1, -1, -1};
    for (long index : {-1L, 3L})
    {
        EXPECT_EQ(KvCorrectionGetDataSample(session, index, 4, 3, untouched, measured), 7);
        EXPECT_EQ(std::vector<double>(untouched, untouched + 4),
                  (std::vector<double>{-1, -1, -1, -1}));
    }
    KvFreeKvCorrectionRef(session);
}

namespace
{
unsigned long OddColour(const double*, double* out, void*)
{
    out[0] = 50;
    out[1] = 0;
    out[2] = 0;
    return 0;
}
} // namespace

// Every refusal says why: after an older error, a refused call leaves its own reason (naming
// it) as the last error instead of answering a bare code under the older text. A transform
// with nothing to bake, or of a source type that is no colour space, is refused by name
// before the link builder answered 7 "IndexError".
TEST(KvMeantInputs, EveryRefusalLeavesItsOwnReason)
{
    void* lab = KvNewCustomTrafoRef(0, 0, 'Lab ', 'Lab ', nullptr, nullptr);
    void* link = KvNewKvLink16Ref();
    ASSERT_EQ(KvColorTrafo2Link16(link, lab, 2), 0);
    void* lin = KvNewKvLinearizationRef();
    void* fresh = KvNewKvTrafoRef();
    void* mc = KvNewKvMCLink16Ref();
    void* untyped = KvNewCustomTrafoRef(4, 3, 0, 'Lab ', OddColour, nullptr);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Correction"), 0);
    ASSERT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 0) << LastError();
    void* target = KvNewKvLink16Ref();
    unsigned char small[16] = {};
    long length = 0;

    // A custom transform made and freed: 3 when it is refused.
    const auto custom = [](int src, int dst, unsigned long st, unsigned long dt, bool callback)
    {
        void* t = KvNewCustomTrafoRef(src, dst, st, dt, callback ? OddColour : nullptr, nullptr);
        if (t == nullptr) return 3L;
        KvFreeKvTrafoRef(t);
        return 0L;
    };
    const struct
    {
        const char* what;
        std::function<long()> call;
        long code;
        const char* named;
    } cases[] = {
        {"WhiteBase on a link", [&] { return KvSetTrafoOption(link, "WhiteBase", "D65"); }, 45,
         "KvSetTrafoOption: WhiteBase applies to a CIE conversion transform; the handle holds a "
         "link"},
        {"Observer on a linearization", [&] { return KvSetTrafoOption(lin, "Observer", "10"); }, 45,
         "holds a linearization"},
        {"WhiteBase on a fresh handle", [&] { return KvSetTrafoOption(fresh, "WhiteBase", "D50"); },
         45, "WhiteBase applies to a CIE conversion transform; the handle holds no transform"},
        {"a profile into 16 bytes",
         [&] { return KvWriteProfileToMemory(profile, small, sizeof small, &length); }, 6,
         "KvWriteProfileToMemory: a buffer of 16 bytes is shorter than the"},
        {"a link into 16 bytes",
         [&] { return KvSaveLink16ToMemory(link, small, sizeof small, &length); }, 6,
         "KvSaveLinkToMemory: a buffer of 16 bytes is shorter than the"},
        {"an unknown key", [&] { return KvSetProfilerOption(profiler, "Bogus", "1"); }, 3,
         "Bogus: no option the profiler reads"},
        {"no profile kind", [&] { return KvSetProfilerOption(profiler, "ProfileType", "Nope"); }, 3,
         "ProfileType: \"Nope\" is not one of"},
        {"an empty multi-channel link baked", [&] { return KvColorTrafo2Link16(target, mc, 1); }, 3,
         "KvColorTrafo2Link: the transform handle holds a multi-channel link of 0 input"},
        // A type that is no colour type is refused when the transform is made.
        {"a source type that is no colour space",
         []
         {
             void* odd = KvNewCustomTrafoRef(4, 3, 'ABCD', 'Lab ', OddColour, nullptr);
             if (odd == nullptr) return 3L;
             KvFreeKvTrafoRef(odd);
             return 0L;
         },
         3, "KvNewCustomTrafoRef: the source's colour type 'ABCD' is no colour type"},
        {"an unknown profile option",
         [&] { return KvSetOptionProfile(profiler, "srcprofile", nullptr); }, 3,
         "KvSetOptionProfile: \"srcprofile\" is no profile option (the options are SrcProfile,"},
        // Each handle is named by its argument: a handle of another kind, a freed one.
        {"a profiler as the option's profile",
         [&] { return KvSetOptionProfile(profiler, "SrcProfile", profiler); }, 3,
         "KvSetOptionProfile: the profile: the handle is no live ICC profile handle"},
        {"a profile as the profiler",
         [&] { return KvSetOptionProfile(profile, "SrcProfile", nullptr); }, 3,
         "KvSetOptionProfile: the profiler: the handle is no live profiler handle"},
        {"a freed profile as the option's profile",
         [&]
         {
             void* gone = KvNewICCProfileRef();
             KvFreeICCProfileRef(gone);
             return KvSetOptionProfile(profiler, "DstProfile", gone);
         },
         3, "KvSetOptionProfile: the profile: the handle is no live ICC profile handle"},
        // Counts and types are checked alike with and without a callback; a null always
        // carries its own reason.
        {"17 channels without a callback", [&] { return custom(17, 3, 'Lab ', 'Lab ', false); }, 3,
         "KvNewCustomTrafoRef: the source has 17 channels, not 0 (its colour type's) to 16"},
        {"4 Lab channels without a callback", [&] { return custom(3, 4, 'Lab ', 'Lab ', false); },
         3, "KvNewCustomTrafoRef: the destination has 4 channels, its colour type 'Lab ' 3"},
        {"-1 channels without a callback", [&] { return custom(-1, -1, 'Lab ', 'CMYK', false); }, 3,
         "KvNewCustomTrafoRef: the source has -1 channels"},
        {"INT_MIN channels without a callback",
         [&] { return custom(INT_MIN, INT_MAX, 'Lab ', 'Lab ', false); }, 3,
         "the source has -2147483648 channels"},
        {"an unknown type without a callback", [&] { return custom(0, 0, 'junk', 'Lab ', false); },
         3, "KvNewCustomTrafoRef: the source's colour type 'junk' is no colour type"},
        {"no types without a callback", [&] { return custom(0, 0, 0, 0, false); }, 3,
         "KvNewCustomTrafoRef: without a callback the source needs a colour type"},
        {"a negative count with a callback", [&] { return custom(3, -5, 0, 0, true); }, 3,
         "KvNewCustomTrafoRef: the destination has -5 channels"},
        {"no source type", [&] { return KvColorTrafo2Link16(target, untyped, 1); }, 10,
         "KvColorTrafo2Link: the transform's source type"},
    };
    for (const auto& c : cases)
    {
        // An older error the refusal must not leave standing.
        ASSERT_EQ(KvReadProfileFromMemory(profile, small, -5), 3);
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_NE(LastError().find(c.named), std::string::npos) << c.what << ": " << LastError();
    }
    // The refused bakes left the target link as it was: empty, nothing to save.
    EXPECT_EQ(KvGetTrafoSrcDim(target), 0);

    for (void* t : {lab, link, lin, fresh, mc, untyped, target})
        KvFreeKvTrafoRef(t);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
}

} // namespace file_KvMeantInputsTest
