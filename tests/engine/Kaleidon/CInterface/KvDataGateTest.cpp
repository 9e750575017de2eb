// The data gate at every entry of the C interface that takes data sets: each set is
// checked against its colour type and its role before any work, and a refusal names the
// set, the patch and the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvDataGateTest
{

using namespace quilltest;

namespace
{

using Patches = std::vector<std::vector<double>>;

// A small CMYK print: paper, 50 % and solid of each ink, a grey and the three-colour
// black, with plausible Lab values.
const Patches kDevice = {{0, 0, 0, 0},   {50, 0, 0, 0},   {100, 0, 0, 0},    {0, 50, 0, 0},
                         {0, 100, 0, 0}, {0, 0, 50, 0},   {0, 0, 100, 0},    {0, 0, 0, 50},
                         {0, 0, 0, 100}, {50, 40, 40, 0}, {100, 100, 100, 0}};
const Patches kLab = {{95, 0, -2},  {75, -20, -28}, {55, -37, -50}, {70, 35, -5},
                      {48, 74, -3}, {92, -3, 45},   {89, -5, 93},   {60, 0, 0},
                      {16, 0, 0},   {58, 1, 1},     {22, 0, 0}};

std::string LastError()
{
    char buf[1024] = {};
    return KvKaleidonGetInfo("LastErrorString", buf, sizeof buf) == 0 ? buf : "";
}

// One entry of the C interface that takes a device and a measured set of n patches.
struct Entry
{
    const char* name;
    std::function<long(int n, KvVectorDataSet* dcs, KvVectorDataSet* pcs)> call;
    // The entry knows the roles of its sets. The profiler's sets are checked by their
    // colour types only: its kinds take pairs of other roles too (XYZ to XYZ for an
    // adaptation profile, CMYK to CMYK for a linearization link), and not every kind
    // has a paper and solids.
    bool roles = true;
    // The entry follows the ink ramps (a linearization): they must darken as ink grows.
    bool ramps = false;
};

// A CMYK printer profile for the link entries: L* falls with the inks, a* and b* follow
// cyan and yellow.
KvICCProfile CMYKPrinter()
{
    KvICCProfile p;
    p.Header().version = KvICCProfileBasic::kVersion2;
    p.Header().deviceClass = 'prtr';
    p.Header().colorSpace = 'CMYK';
    p.Header().pcs = 'Lab ';
    const quilltest::Map toLab = [](const KvVector& x)
    {
        return KvVector(3, 0, 1.0 - 0.2 * (x[0] + x[1] + x[2]) - 0.35 * x[3], 0.5 - 0.3 * x[0],
                        0.5 + 0.3 * x[2]);
    };
    const quilltest::Map toCMYK = [](const KvVector& x)
    { return KvVector(4, 0, Clamp01(0.5 - x[1]), 0.0, Clamp01(x[2] - 0.5), Clamp01(1.0 - x[0])); };
    p.AddTag(NewTable('A2B0', 'CMYK', 'Lab ', 3, toLab), true);
    p.AddTag(NewTable('B2A0', 'Lab ', 'CMYK', 5, toCMYK), true);
    return p;
}

// KvLinkProfilesEx between two CMYK printers with the faulty set as its source device
// set (which 0), its destination device set (1); the measured set is the third.
struct LinkFiles
{
    icctest::TempDir dir;
    std::string profile = dir.File("cmyk.icc"), out = dir.File("link.icc");
    LinkFiles() { CMYKPrinter().WriteFile(KvFileSpec(profile.c_str(), kFolderNone), 2, true, true); }
};

long LinkEx(const LinkFiles& files, int which, int n, KvVectorDataSet* d, KvVectorDataSet* p)
{
    VectorSource sound{kDevice};
    KvVectorDataSet other = DataSet('CMYK', sound);
    KvFileSpec* src = KvNewFileSpecRef();
    KvFileSpec* out = KvNewFileSpecRef();
    KvName2FileSpec(src, files.profile.c_str());
    KvName2FileSpec(out, files.out.c_str());
    std::remove(files.out.c_str());
    const long r = KvLinkProfilesEx(out, src, src, n, which == 0 ? d : &other,
                                    which == 1 ? d : &other, p, 2, 3, nullptr, nullptr);
    // A refused set writes no link.
    if (std::FILE* f = std::fopen(files.out.c_str(), "rb"))
    {
        std::fclose(f);
        if (r != 0) ADD_FAILURE() << "KvLinkProfilesEx wrote a link it refused";
    }
    KvFreeFileSpecRef(out);
    KvFreeFileSpecRef(src);
    return r;
}

std::vector<Entry> Entries()
{
    const auto files = std::make_shared<LinkFiles>();
    const auto withLin = [](auto f)
    {
        return [f](int n, KvVectorDataSet* d, KvVectorDataSet* p)
        {
            void* lin = KvNewKvLinearizationRef();
            const long r = f(lin, n, d, p);
            KvFreeKvLinearizationRef(lin);
            return r;
        };
    };
    return {
        {"KvSetProfilerData",
         [](int n, KvVectorDataSet* d, KvVectorDataSet* p)
         {
             // The setter checks what holds for every kind; a range that follows from the
             // kind (a surface colour's Y, or a display's luminance) is checked when the
             // profile is calculated: here named colours, which take surface colours.
             void* profiler = KvNewKvProfilerRef();
             long r = KvSetProfilerData(profiler, n, d, p);
             if (r == 0)
             {
                 EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", "NamedColors"), 0);
                 void* profile = KvNewICCProfileRef();
                 r = KvCalcProfile(profiler, profile, nullptr, nullptr);
                 KvFreeICCProfileRef(profile);
             }
             KvFreeKvProfilerRef(profiler);
             return r;
         },
         false},
        {"KvCorrectionSetData",
         [](int n, KvVectorDataSet* d, KvVectorDataSet* p)
         {
             void* correction = KvNewKvCorrectionRef();
             const long r = KvCorrectionSetData(correction, n, d, p);
             long samples = -1;
             // A refused set adds nothing.
             if (r != 0 && (KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr,
                                                    nullptr) != 0 ||
                            samples != 0))
                 ADD_FAILURE() << "KvCorrectionSetData kept a refused set";
             KvFreeKvCorrectionRef(correction);
             return r;
         }},
        {"KvCalcLinearization",
         withLin([](void* l, int n, KvVectorDataSet* d, KvVectorDataSet* p)
                 { return KvCalcLinearization(l, n, d, p, nullptr); }),
         true, true},
        {"KvCalcGrayBalance", withLin([](void* l, int n, KvVectorDataSet* d, KvVectorDataSet* p)
                                      { return KvCalcGrayBalance(l, n, d, p); })},
        {"KvAdjustGrayBalance", withLin([](void* l, int n, KvVectorDataSet* d, KvVectorDataSet* p)
                                        { return KvAdjustGrayBalance(l, n, d, p); })},
        {"KvCalcReferenceLinearization (print)",
         withLin(
             [](void* l, int n, KvVectorDataSet* d, KvVectorDataSet* p)
             {
                 VectorSource dev{kDevice}, lab{kLab};
                 KvVectorDataSet rd = DataSet('CMYK', dev), rp = DataSet('Lab ', lab);
                 return KvCalcReferenceLinearization(l, n, d, p, n, &rd, &rp);
             }),
         true, true},
        {"KvCalcReferenceLinearization (reference)",
         withLin(
             [](void* l, int n, KvVectorDataSet* d, KvVectorDataSet* p)
             {
                 VectorSource dev{kDevice}, lab{kLab};
                 KvVectorDataSet md = DataSet('CMYK', dev), mp = DataSet('Lab ', lab);
                 return KvCalcReferenceLinearization(l, n, &md, &mp, n, d, p);
             }),
         true, true},
        {"KvLinkProfilesEx (source)", [files](int n, KvVectorDataSet* d, KvVectorDataSet* p)
         { return LinkEx(*files, 0, n, d, p); }},
        {"KvLinkProfilesEx (destination)", [files](int n, KvVectorDataSet* d, KvVectorDataSet* p)
         { return LinkEx(*files, 1, n, d, p); }},
    };
}

// One fault: the sets as the caller hands them over, and what the message names.
struct Fault
{
    const char* name;
    bool device; // the fault lies in the device set (else in the measured set)
    unsigned long dcsType, pcsType;
    Patches dcs, pcs;
    const char* named; // part of the refusal's message
    bool ramps = false; // refused only where the ramps are followed
};

Patches Mapped(const Patches& p, const std::function<double(double, size_t, size_t)>& f)
{
    Patches out = p;
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t c = 0; c < out[i].size(); ++c)
            out[i][c] = f(out[i][c], i, c);
    return out;
}

std::vector<Fault> Faults()
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const unsigned long cmyk = 'CMYK', lab = 'Lab ', xyz = 'XYZ ';
    std::vector<Fault> f;
    const auto at = [](Patches p, size_t i, size_t c, double v)
    {
        p[i][c] = v;
        return p;
    };
    // Device values.
    f.push_back({"device out of range", true, cmyk, lab, at(kDevice, 2, 0, 120), kLab,
                 "patch 3, field CMYK_C: 120"});
    f.push_back({"device negated", true, cmyk, lab,
                 Mapped(kDevice, [](double v, size_t, size_t) { return -v; }), kLab,
                 "patch 2, field CMYK_C: -50"});
    f.push_back({"device scaled by 2.55", true, cmyk, lab,
                 Mapped(kDevice, [](double v, size_t, size_t) { return v * 2.55; }), kLab,
                 "patch 2, field CMYK_C: 127.5"});
    f.push_back(
        {"device typed as measurements", true, lab, lab, kLab, kLab, "a device set typed 'Lab'"});
    // The correction session used to drop such a device set and keep the measurements.
    f.push_back({"device typed as XYZ measurements", true, xyz, lab,
                 Mapped(kLab, [](double v, size_t, size_t) { return std::fabs(v); }), kLab,
                 "a device set typed 'XYZ'"});
    f.push_back({"device NaN", true, cmyk, lab, at(kDevice, 4, 1, kNaN), kLab, ""});
    // Measurements.
    f.push_back({"measured out of range", false, cmyk, lab, kDevice, at(kLab, 3, 0, -10),
                 "patch 4, field LAB_L: -10"});
    f.push_back({"measured negated", false, cmyk, lab, kDevice,
                 Mapped(kLab, [](double v, size_t, size_t) { return -v; }),
                 "patch 1, field LAB_L: -95"});
    f.push_back({"measured scaled by 2.55", false, cmyk, lab, kDevice,
                 Mapped(kLab, [](double v, size_t, size_t) { return v * 2.55; }),
                 "patch 1, field LAB_L: 242.25"});
    f.push_back({"measured typed as device values", false, cmyk, cmyk, kDevice, kDevice,
                 "a measured set typed 'CMYK'"});
    f.push_back({"measured NaN", false, cmyk, lab, kDevice, at(kLab, 5, 2, kNaN), ""});
    f.push_back({"L* above 100", false, cmyk, lab, kDevice,
                 Mapped(kLab, [](double v, size_t, size_t c) { return c == 0 ? v * 5 : v; }),
                 "patch 1, field LAB_L: 475"});
    f.push_back({"XYZ with a negative Y", false, cmyk, xyz, kDevice,
                 at(Mapped(kLab, [](double, size_t i, size_t) { return kLab[i][0]; }), 6, 1, -40.5),
                 "patch 7, field XYZ_Y: -40.5"});
    f.push_back({"paper darker than the solids", false, cmyk, lab, kDevice, at(kLab, 0, 0, 10),
                 "the paper (patch 1"});
    // Every component of the measured types has the range of real colours, not only L*
    // and Y: a* and b*, u* and v*, chroma, X and Z, the chromaticities.
    const auto asXYZ = Mapped(kLab, [](double, size_t i, size_t) { return kLab[i][0]; });
    const auto asYxy = Mapped(kLab, [](double, size_t i, size_t c)
                              { return c == 0 ? kLab[i][0] : c == 1 ? 0.3457 : 0.3585; });
    const auto asLCh = Mapped(kLab,
                              [](double, size_t i, size_t c)
                              {
                                  const double a = kLab[i][1], b = kLab[i][2];
                                  if (c == 0) return kLab[i][0];
                                  if (c == 1) return std::hypot(a, b);
                                  const double h = std::atan2(b, a) * 180.0 / M_PI;
                                  return h < 0 ? h + 360.0 : h;
                              });
    f.push_back({"a* beyond real colours", false, cmyk, lab, kDevice, at(kLab, 4, 1, -3700),
                 "patch 5, field LAB_A: -3700"});
    f.push_back({"b* beyond real colours", false, cmyk, lab, kDevice, at(kLab, 6, 2, 260),
                 "patch 7, field LAB_B: 260"});
    f.push_back({"XYZ with X and Z x1000", false, cmyk, xyz, kDevice,
                 Mapped(asXYZ, [](double v, size_t, size_t c) { return c == 1 ? v : v * 1000; }),
                 "patch 1, field XYZ_X: 95000"});
    f.push_back({"XYZ with Z x1000", false, cmyk, xyz, kDevice, at(asXYZ, 1, 2, 75000),
                 "patch 2, field XYZ_Z: 75000"});
    f.push_back({"Yxy with x 3, y 4", false, cmyk, 'Yxy ', kDevice, at(at(asYxy, 2, 1, 3), 2, 2, 4),
                 "patch 3, field Yxy_x: 3"});
    f.push_back({"Yxy with x + y above 1", false, cmyk, 'Yxy ', kDevice,
                 at(at(asYxy, 2, 1, 0.6), 2, 2, 0.6), "patch 3, fields Yxy_x and Yxy_y"});
    f.push_back({"Luv u* beyond real colours", false, cmyk, 'Luv ', kDevice, at(kLab, 1, 1, 900),
                 "patch 2, field Luv_u: 900"});
    f.push_back({"LCh chroma beyond real colours", false, cmyk, 'LCh ', kDevice,
                 at(asLCh, 1, 1, 500), "patch 2, field LCh_C: 500"});
    f.push_back({"LCh chroma negative", false, cmyk, 'LCh ', kDevice, at(asLCh, 1, 1, -5),
                 "patch 2, field LCh_C: -5"});
    // Spectra keep their type's range (reflectance 0..2) and the paper and ramp checks
    // read them as L*: flat spectra of the patches' lightness.
    const auto asRefl = [](const Patches& lab)
    {
        Patches out;
        for (const auto& p : lab)
        {
            const double f = (p[0] + 16.0) / 116.0;
            out.push_back(std::vector<double>(36, f * f * f));
        }
        return out;
    };
    const auto refl = asRefl(kLab);
    f.push_back({"reflectance in percent", false, cmyk, 'refl', kDevice,
                 Mapped(refl, [](double v, size_t, size_t) { return v * 100; }),
                 "patch 1, field SPECTRAL_NM_380: 87.6"});
    // Within the type's 0..2 at every wavelength, but a paper of L* 115: the colour keeps
    // the lightness margin a set typed XYZ keeps.
    f.push_back({"reflectance brighter than any paper", false, cmyk, 'refl', kDevice,
                 [&]
                 {
                     Patches p = refl;
                     p[0] = std::vector<double>(36, 1.3);
                     return p;
                 }(),
                 "patch 1 (a spectrum of 1.3 to 1.3): its XYZ_Y 130"});
    f.push_back({"spectral paper darker than the solids", false, cmyk, 'refl', kDevice,
                 asRefl(at(kLab, 0, 0, 10)),
                 "the paper (patch 1, L* 10 computed from the spectrum)"});
    // X and Z are Y over y: y 0 with some light has none.
    f.push_back({"Yxy with y 0", false, cmyk, 'Yxy ', kDevice, at(asYxy, 2, 2, 0),
                 "patch 3, field Yxy_y: 0"});
    // Chromaticities and CIELUV stand for X and Z: those of a real colour, as the same
    // colour typed XYZ must have. u' .30, v' .60 lies beyond the spectral locus (Z -20.6
    // at Y 55); x .05, y .05 is Z 18 times Y (990).
    const auto asYuv = Mapped(kLab, [](double, size_t i, size_t c)
                              { return c == 0 ? kLab[i][0] : c == 1 ? 0.2092 : 0.4881; });
    f.push_back({"Yu'v' beyond the spectral locus", false, cmyk, 'Yuv ', kDevice,
                 at(at(asYuv, 2, 1, 0.30), 2, 2, 0.60), "patch 3 (Yu'v'_Y 55, Yu'v'_u 0.3, Yu'v'_' 0.6): its XYZ_Z -20.6"});
    f.push_back({"Yxy with X and Z beyond real colours", false, cmyk, 'Yxy ', kDevice,
                 at(at(asYxy, 2, 1, 0.05), 2, 2, 0.05), "patch 3 (Yxy_Y 55, Yxy_x 0.05, Yxy_y 0.05): its XYZ_Z 990"});
    const auto asLuv = Mapped(kLab, [](double, size_t i, size_t c) { return c == 0 ? kLab[i][0] : 0.0; });
    f.push_back({"Luv beyond the spectral locus", false, cmyk, 'Luv ', kDevice,
                 at(at(asLuv, 1, 1, -100), 1, 2, 240), "patch 2 (Luv_L 75, Luv_u -100, Luv_v 240): its XYZ_"});
    // Emission spectra are a light's, not a print's (flat spectra of relative power).
    f.push_back({"measured typed as emission spectra", false, cmyk, 'emis', kDevice,
                 Mapped(Patches(kLab.size(), std::vector<double>(36)),
                        [](double, size_t i, size_t) { return kLab[i][0]; }),
                 "typed 'emis', emission spectra"});
    // LabX keeps its fourth channel within the type's 0..100.
    f.push_back({"LabX fourth channel beyond its range", false, cmyk, 'LabX', kDevice,
                 Mapped(Patches(kLab.size(), std::vector<double>(4)),
                        [](double, size_t i, size_t c)
                        { return c < 3 ? kLab[i][c] : i == 1 ? 1e9 : 0.0; }),
                 "patch 2, field LabX_X: 1e+09 is not within 0 to 100"});
    f.push_back({"measured typed as colour temperatures", false, cmyk, 'kelv', kDevice,
                 Patches(kDevice.size(), std::vector<double>{5000}), "a measured set typed 'Kelvin'"});
    // The cyan solid lighter than its 50 % tint (L* 80 against 75): beyond the noise a
    // ramp may show.
    f.push_back({"ramp lightening as ink increases", false, cmyk, lab, kDevice,
                 at(kLab, 2, 0, 80),
                 "patch 3, field LAB_L: 80 at CMYK_C 100 is lighter than 75 at CMYK_C 50 (patch 2)",
                 true});
    f.push_back({"spectral ramp lightening as ink increases", false, cmyk, 'refl', kDevice,
                 asRefl(at(kLab, 2, 0, 80)),
                 "patch 3, L* computed from the spectrum: 80 at CMYK_C 100", true});
    return f;
}

} // namespace

// Every entry point x every fault: refused (10, 23 for a value that is no number),
// naming the set, the patch and the field; the sound sets pass the gate.
TEST(KvDataGate, EveryEntryRefusesFaultyDataSets)
{
    for (const Entry& e : Entries())
    {
        SCOPED_TRACE(e.name);
        {
            VectorSource d{kDevice}, p{kLab};
            KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
            const long r = e.call(static_cast<int>(kDevice.size()), &dcs, &pcs);
            if (r != 0) EXPECT_EQ(LastError().find(" set"), std::string::npos) << LastError();
        }
        for (const Fault& f : Faults())
        {
            SCOPED_TRACE(f.name);
            if (!e.roles && (std::string(f.name).find("typed") != std::string::npos ||
                             std::string(f.name).find("paper") != std::string::npos))
                continue;
            if (f.ramps && !e.ramps) continue;
            VectorSource d{f.dcs}, p{f.pcs};
            KvVectorDataSet dcs = DataSet(f.dcsType, d), pcs = DataSet(f.pcsType, p);
            const long r = e.call(static_cast<int>(kDevice.size()), &dcs, &pcs);
            if (*f.named == 0)
            {
                EXPECT_EQ(r, 23); // no finite number: refused as the data sets refuse it
                continue;
            }
            EXPECT_EQ(r, 10);
            const std::string message = LastError();
            EXPECT_NE(message.find(f.named), std::string::npos) << message;
            EXPECT_NE(message.find(f.device ? "device set" : "measured set"), std::string::npos)
                << message;
        }
    }
}

// The correction session's files pass the same gate: a chart file whose values are out
// of their type's range is refused when it is read (the session keeps what it held),
// naming the patch and the field. Roles follow the colour types of a file's fields.
TEST(KvDataGate, CorrectionFilesAreCheckedWhenRead)
{
    icctest::TempDir dir;
    KvFileSpec* file = KvNewFileSpecRef();
    int n = 0;
    for (const Fault& f : Faults())
    {
        // A file has no roles to mistake and no paper for the reader to rely on; ink
        // values of 0..255 are a file encoding the reader scales to percent.
        if (f.dcsType != 'CMYK' || (f.pcsType != 'Lab ' && f.pcsType != 'XYZ ') || f.ramps ||
            std::string(f.name).find("paper") != std::string::npos ||
            std::string(f.name) == "device scaled by 2.55")
            continue;
        SCOPED_TRACE(f.name);
        const bool xyz = f.pcsType == 'XYZ ';
        std::string text =
            std::string("CGATS.17\nBEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K ") +
            (xyz ? "XYZ_X XYZ_Y XYZ_Z" : "LAB_L LAB_A LAB_B") + "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (size_t i = 0; i < f.dcs.size(); ++i)
        {
            for (double v : f.dcs[i])
                text += (std::isnan(v) ? std::string("nan") : std::to_string(v)) + " ";
            for (double v : f.pcs[i])
                text += (std::isnan(v) ? std::string("nan") : std::to_string(v)) + " ";
            text += "\n";
        }
        text += "END_DATA\n";
        const std::string path = dir.File("chart" + std::to_string(n++) + ".txt");
        std::ofstream(path) << text;
        KvName2FileSpec(file, path.c_str());
        void* correction = KvNewKvCorrectionRef();
        const long r = KvCorrectionReadData(correction, file);
        long samples = -1;
        EXPECT_EQ(KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(samples, 0);
        KvFreeKvCorrectionRef(correction);
        if (*f.named == 0)
        {
            EXPECT_EQ(r, 19); // "nan" is no number to the reader
            continue;
        }
        EXPECT_EQ(r, 10);
        // The file's fields: "-50.000000" and so on; the patch and the field named.
        std::string named = f.named;
        named = named.substr(0, named.find(": "));
        EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
    }
    EXPECT_EQ(n, 13);
    // Emission spectra in a chart file are a light's, as in a data set: refused when read.
    {
        std::string text = "CGATS.17\nBEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K";
        for (int c = 0; c < 36; ++c)
            text += " " + std::string(GetIT8ChannelName('emis', c, 0).c_str());
        text += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (size_t i = 0; i < 3; ++i)
        {
            for (double v : kDevice[i])
                text += std::to_string(v) + " ";
            for (int c = 0; c < 36; ++c)
                text += std::to_string(kLab[i][0]) + " ";
            text += "\n";
        }
        text += "END_DATA\n";
        const std::string path = dir.File("emission.txt");
        std::ofstream(path) << text;
        KvName2FileSpec(file, path.c_str());
        void* correction = KvNewKvCorrectionRef();
        EXPECT_EQ(KvCorrectionReadData(correction, file), 10);
        EXPECT_NE(LastError().find("typed 'emis', emission spectra"), std::string::npos)
            << LastError();
        EXPECT_NE(LastError().find("emission.txt"), std::string::npos) << LastError();
        long samples = -1;
        EXPECT_EQ(KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(samples, 0);
        KvFreeKvCorrectionRef(correction);
    }
    KvFreeFileSpecRef(file);
}

namespace
{

// The patches of one matrix of a press characterisation.
Patches PressPatches(const KvColorChart& chart, unsigned long type)
{
    const KvMatrix m = chart.GetMatrix(type);
    EXPECT_EQ(m.GetType(), type);
    Patches out(static_cast<size_t>(m.Width()), std::vector<double>(static_cast<size_t>(m.Height())));
    for (int i = 0; i < m.Width(); ++i)
        for (int c = 0; c < m.Height(); ++c)
            out[static_cast<size_t>(i)][static_cast<size_t>(c)] = m(c, i);
    return out;
}

// A small printer profile of the two sets through the C interface: the data setter's
// answer, or the calculation's when the setter took them.
long CalcSmallProfile(unsigned long dcsType, const Patches& dcsPatches, unsigned long pcsType,
                      const Patches& pcsPatches, const char* kind = "Printer",
                      const std::vector<std::pair<const char*, const char*>>& options = {})
{
    VectorSource d{dcsPatches}, p{pcsPatches};
    KvVectorDataSet dcs = DataSet(dcsType, d), pcs = DataSet(pcsType, p);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", kind), 0);
    for (const auto& [key, value] : options)
        EXPECT_EQ(KvSetProfilerOption(profiler, key, value), 0) << key;
    long r = KvSetProfilerData(profiler, static_cast<int>(dcsPatches.size()), &dcs, &pcs);
    if (r == 0) r = KvCalcProfile(profiler, profile, nullptr, nullptr);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
    return r;
}

} // namespace

// A real press file made faulty the ways a caller's file goes wrong: each is refused by
// KvSetProfilerData or, where only the profile kind says a paper exists, by KvCalcProfile
// before any table is computed, naming the set, the patch and the field.
TEST(KvDataGate, PrinterProfileRefusesFaultyPressData)
{
    const std::string path = TestData("press/FOGRA28L.ti3");
    const KvColorChart chart{KvFileSpec(path.c_str(), kFolderNone)};
    const Patches cmyk = PressPatches(chart, 'CMYK');
    const Patches lab = PressPatches(chart, 'Lab ');
    const Patches xyz = PressPatches(chart, 'XYZ ');
    ASSERT_EQ(cmyk.size(), 1485u);
    ASSERT_EQ(cmyk[0], (std::vector<double>{0, 0, 0, 0})); // patch 1 is the paper
    ASSERT_EQ(cmyk[8], (std::vector<double>{0, 100, 0, 0})); // patch 9 the magenta solid
    const auto at = [](Patches p, size_t i, size_t c, double v)
    {
        p[i][c] = v;
        return p;
    };
    const auto plus = [](Patches p, const std::vector<double>& patch)
    {
        p.push_back(patch);
        return p;
    };
    const struct
    {
        const char* name;
        Patches dcs;
        unsigned long pcsType;
        Patches pcs;
        const char* named;
    } cases[] = {
        {"CMYK negated", Mapped(cmyk, [](double v, size_t, size_t) { return -v; }), 'Lab ', lab,
         "device set: patch 10, field CMYK_C: -10"},
        {"CMYK scaled to 0..255", Mapped(cmyk, [](double v, size_t, size_t) { return v * 2.55; }),
         'Lab ', lab, "device set: patch 37, field CMYK_C: 102"},
        {"L* times 5", cmyk, 'Lab ',
         Mapped(lab, [](double v, size_t, size_t c) { return c == 0 ? v * 5 : v; }),
         "measured set: patch 1, field LAB_L: 461.85"},
        {"two patches of Y -40.5", cmyk, 'XYZ ', at(at(xyz, 100, 1, -40.5), 700, 1, -40.5),
         "measured set: patch 101, field XYZ_Y: -40.5"},
        {"X and Z times 1000", cmyk, 'XYZ ',
         Mapped(xyz, [](double v, size_t, size_t c) { return c == 1 ? v : v * 1000; }),
         "measured set: patch 1, field XYZ_X: "},
        {"the magenta solid's a* times 30", cmyk, 'Lab ', at(lab, 8, 1, lab[8][1] * 30),
         "measured set: patch 9, field LAB_A: "},
        {"paper at L* 10", cmyk, 'Lab ', at(lab, 0, 0, 10), "the paper (patch 1, LAB_L 10)"},
        {"paper darker than the magenta solid", cmyk, 'Lab ', at(lab, 0, 0, 40),
         "the paper (patch 1, LAB_L 40) is not lighter than the solid CMYK_M (patch 9"},
        // A repeat of the paper, darker than the solids, is checked as the first one is.
        {"a second paper patch at L* 10", plus(cmyk, {0, 0, 0, 0}), 'Lab ', plus(lab, {10, 0, 0}),
         "the paper (patch 1486, LAB_L 10) is not lighter than the solid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcSmallProfile('CMYK', c.dcs, c.pcsType, c.pcs), 10);
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
    }
}

// Named colours keep what they are given or refuse it: a* -3700 is no colour to clamp
// into the profile's encoding, whether it comes as a data set or as the chart text of
// "PCSData".
TEST(KvDataGate, NamedColoursRefuseColoursBeyondRealOnes)
{
    const Patches device = {{0, 0, 0, 0}, {100, 0, 0, 0}};
    const Patches lab = {{95, 0, -2}, {55, -3700, -50}};
    {
        VectorSource d{device}, p{lab};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
        void* profiler = KvNewKvProfilerRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "NamedColors"), 0);
        EXPECT_EQ(KvSetProfilerData(profiler, 2, &dcs, &pcs), 10);
        EXPECT_NE(LastError().find("patch 2, field LAB_A: -3700"), std::string::npos)
            << LastError();
        KvFreeKvProfilerRef(profiler);
    }
    {
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "NamedColors"), 0);
        // Refused where it is set (the chart text does not read), and again by the
        // calculation.
        EXPECT_EQ(KvSetProfilerOption(profiler, "PCSData",
                                      "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                      "END_DATA_FORMAT\nBEGIN_DATA\n1 95 0 -2\n2 55 -3700 -50\n"
                                      "END_DATA\n"),
                  3);
        EXPECT_NE(LastError().find("patch 2, field LAB_A: -3700"), std::string::npos)
            << LastError();
        EXPECT_NE(KvCalcProfile(profiler, profile, nullptr, nullptr), 0);
        EXPECT_NE(LastError().find("patch 2, field LAB_A: -3700"), std::string::npos)
            << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
    // Roles swapped through the option text (colours in "DCSData", inks in "PCSData"), or
    // inks alone as the colours: refused naming the set, no profile of default colours.
    const char* labText = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                          "END_DATA_FORMAT\nBEGIN_DATA\n1 95 0 -2\n2 55 -37 -50\nEND_DATA\n";
    const char* cmykText = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                           "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0\n2 100 0 0 0\nEND_DATA\n";
    const struct
    {
        const char *dcs, *pcs, *named;
    } swaps[] = {{labText, cmykText, "device set: a device set typed 'Lab'"},
                 {nullptr, cmykText, "measured set: a measured set typed 'CMYK'"},
                 {labText, nullptr, "device set: a device set typed 'Lab'"}};
    for (const auto& swap : swaps)
    {
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "NamedColors"), 0);
        if (swap.dcs != nullptr) ASSERT_EQ(KvSetProfilerOption(profiler, "DCSData", swap.dcs), 0);
        if (swap.pcs != nullptr) ASSERT_EQ(KvSetProfilerOption(profiler, "PCSData", swap.pcs), 0);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 10) << swap.named;
        EXPECT_NE(LastError().find(swap.named), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// Real press data keeps passing where the ramps are followed: FOGRA28L's ramps darken
// as their ink grows (within the noise the gate allows), and its XYZ keeps the range of
// real colours; X and Z scaled by 1000 do not.
TEST(KvDataGate, PressDataRampsPassTheLinearization)
{
    const std::string path = TestData("press/FOGRA28L.ti3");
    const KvColorChart chart{KvFileSpec(path.c_str(), kFolderNone)};
    for (const unsigned long type : {'Lab ', 'XYZ '})
    {
        SCOPED_TRACE(KvColorType::GetName(type).c_str());
        VectorSource d{PressPatches(chart, 'CMYK')}, p{PressPatches(chart, type)};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet(type, p);
        void* lin = KvNewKvLinearizationRef();
        EXPECT_EQ(KvCalcLinearization(lin, static_cast<int>(d.patches.size()), &dcs, &pcs, nullptr),
                  0)
            << LastError();
        KvFreeKvLinearizationRef(lin);
    }
}

// A ramp that lightens names its values as given: a Y of 1e-320 printed as "9.99989e-321".
TEST(KvDataGate, ARampThatLightensNamesItsValuesAsGiven)
{
    KvMatrix device(4, 3, 'CMYK'), measured(3, 3, 'XYZ ');
    const double cyan[3] = {0, 50, 100};
    const double xyz[3][3] = {{80, 83, 70}, {0, 1e-320, 0}, {20, 25, 30}};
    for (int i = 0; i < 3; ++i)
    {
        device(0, i) = cyan[i];
        for (int c = 0; c < 3; ++c)
            measured(c, i) = xyz[i][c];
    }
    try
    {
        KvCheckRampsDarken(device, measured, "set");
        ADD_FAILURE() << "a lightening ramp passed";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 10u);
        EXPECT_NE(std::string(e.GetMessage()).find("is lighter than 1e-320 at CMYK_C 50"),
                  std::string::npos)
            << e.GetMessage();
    }
}

// The printer profile knows its sets' roles when it is computed: a set of the other role,
// densities or colour temperatures as the measurements, a spectral paper darker than the
// solids and a device set without a paper are refused before any table is computed,
// naming the set.
TEST(KvDataGate, PrinterProfileRefusesSetsOfTheWrongRole)
{
    Patches paperDark;
    for (const auto& p : kLab)
    {
        const double l = &p == &kLab[0] ? 10.0 : p[0], f = (l + 16.0) / 116.0;
        paperDark.push_back(std::vector<double>(36, f * f * f));
    }
    const struct
    {
        const char* name;
        unsigned long dcsType, pcsType;
        Patches dcs, pcs;
        const char* named;
    } cases[] = {
        {"device and measured swapped", 'Lab ', 'CMYK', kLab, kDevice,
         "profiler data: device set: a device set typed 'Lab'"},
        {"both CMYK", 'CMYK', 'CMYK', kDevice, kDevice,
         "profiler data: measured set: a measured set typed 'CMYK'"},
        {"densities", 'CMYK', 'DENS', kDevice,
         Patches(kDevice.size(), std::vector<double>{0.1, 0.1, 0.1, 0.1}),
         "profiler data: measured set: typed 'CMYK-Density', densities"},
        {"colour temperatures", 'CMYK', 'kelv', kDevice,
         Patches(kDevice.size(), std::vector<double>{5000}),
         "profiler data: measured set: a measured set typed 'Kelvin'"},
        {"spectral paper darker than the solids", 'CMYK', 'refl', kDevice, paperDark,
         "profiler data: measured set: the paper (patch 1, L* 10 computed from the spectrum)"},
        // The light of a source, not a print: spectra of relative power (100 at 560 nm)
        // read as reflectances give a paper far above L* 100.
        {"emission spectra", 'CMYK', 'emis', kDevice,
         Mapped(paperDark, [](double, size_t i, size_t) { return kLab[i][0]; }),
         "profiler data: measured set: typed 'emis', emission spectra"},
        // A profile is anchored to its paper: a chart without one, or of the paper only.
        {"no paper patch", 'CMYK', 'Lab ', Patches(kDevice.begin() + 1, kDevice.end()),
         Patches(kLab.begin() + 1, kLab.end()),
         "profiler data: device set: none of its 10 patches is the paper"},
        {"every patch the paper", 'CMYK', 'Lab ', Patches(kDevice.size(), kDevice[0]), kLab,
         "profiler data: device set: all of its 11 patches are the paper"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcSmallProfile(c.dcsType, c.dcs, c.pcsType, c.pcs), 10);
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
    }
}

// Every other kind that reads the profiler's data checks each set in its role before
// any work; the linearization link, which follows printed ramps over a paper, also the
// paper and the ramps, and takes no emission spectra. The sound sets of each kind pass.
namespace
{
// A display's corners and mid grey, as sRGB's XYZ (D50).
const Patches kDisplayRGB = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                             {128, 128, 128}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
const Patches kDisplayXYZ = {{96.42, 100, 82.49}, {0, 0, 0},          {43.61, 22.25, 1.39},
                             {38.51, 71.69, 9.71}, {14.31, 6.06, 71.42}, {20.58, 21.34, 17.61},
                             {82.11, 93.94, 11.1}, {52.81, 77.75, 81.13}, {57.91, 28.31, 72.81}};
} // namespace

// A black target near the white (Y 31 under a luminance of 100) calibrated the display
// below black: red at L* 4 with a* 331, blue of negative Y, written with 0. With the
// display's own white (no luminance) a black at Y 99 left every calibrated primary
// positive, but the colorants adapted to D50 and scaled to sum to its white gave a
// negative green (X -15.8), also written with 0: its share of the white was negative. Both refused
// with 3 naming the options set (and no other); a dark black still builds, with or without a
// luminance.
TEST(KvDataGate, ADisplayBlackNearItsWhiteIsRefused)
{
    // A wide-gamut display (Rec. 2020 primaries, D65 white): with its own black its red
    // adapted to D50 has a Z of about -0.2, as real primaries that saturated have; it
    // builds.
    const Patches wide = {{95.05, 100.00, 108.91}, {0, 0, 0},           {63.70, 26.27, 0.00},
                          {14.46, 67.80, 2.81},   {16.89, 5.93, 106.10}, {20.86, 21.95, 23.91},
                          {78.16, 94.07, 2.81},   {31.35, 73.73, 108.91}, {80.58, 32.20, 106.10}};
    const struct
    {
        const Patches* display;
        const char* black;
        const char* luminance; // empty: the display's own
        long result;
        const char* named;
    } cases[] = {
        {&kDisplayXYZ, "30 31 25", "100", 3, "the black target leaves the calibrated"},
        {&kDisplayXYZ, "95 99 80", "", 3, "once adapted to D50, a colorant of no light"},
        {&kDisplayXYZ, "0.5 0.52 0.43", "100", 0, ""},
        {&kDisplayXYZ, "0.5 0.52 0.43", "", 0, ""},
        {&wide, "0.5 0.52 0.43", "", 0, ""},
        {&wide, "", "", 0, ""},
        {&wide, "90 95 100", "", 3, "once adapted to D50, a colorant of no light"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.black) + " / " + c.luminance +
                     (c.display == &wide ? " / wide gamut" : ""));
        std::vector<std::pair<const char*, const char*>> options;
        if (*c.black != 0) options.emplace_back("MntrBlackXYZ", c.black);
        if (*c.luminance != 0) options.emplace_back("MntrLuminance", c.luminance);
        EXPECT_EQ(CalcSmallProfile('RGB ', kDisplayRGB, 'XYZ ', *c.display, "Monitor", options),
                  c.result)
            << LastError();
        if (c.result != 0)
        {
            // The options the caller set, and no other.
            std::string named;
            for (const auto& o : options)
                named += (named.empty() ? "" : ", ") + std::string(o.first);
            EXPECT_NE(LastError().find("(" + named + ": "), std::string::npos) << LastError();
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
    }
}

// A display profile is built on the patches nearest to black, red, green, blue and white:
// data that pass every value's check but give no display there are refused by the gate
// (10, naming the set, the patch and the field), not answered deep in the maths. A black
// at 150 cd/m2 beside a red of 44 and a white of 200 was answered 0 with a near-neutral
// red; patches all alike gave 24 (a singular matrix).
TEST(KvDataGate, ADisplayNeedsADarkBlackAndThreePrimaries)
{
    const Patches xyz = Mapped(kDisplayXYZ, [](double v, size_t, size_t) { return 2.0 * v; });
    const auto with = [](Patches p, size_t i, std::vector<double> v)
    {
        p[i] = std::move(v);
        return p;
    };
    // The same display in L*a*b*: white, black, red, green, blue, grey, yellow, cyan, magenta.
    const Patches lab = {{100, 0, 0},   {0, 0, 0},     {54, 80, 67},   {88, -86, 83}, {32, 79, -108},
                         {53, 0, 0},    {97, -22, 94}, {91, -48, -14}, {60, 98, -61}};
    const struct
    {
        const char* name;
        unsigned long pcsType;
        Patches pcs;
        const char* named; // empty: accepted
    } cases[] = {
        {"sound display at 200 cd/m2", 'XYZ ', xyz, ""},
        {"sound display in Lab", 'Lab ', lab, ""},
        {"black brighter than red and blue", 'XYZ ', with(xyz, 1, {150, 150, 150}),
         "profiler data: measured set: patch 2, field XYZ_Y 150: the display's black (RGB 0 0 "
         "0) is not darker than its red (patch 3, RGB 255 0 0, XYZ_Y 44.5)"},
        {"black as bright as the white", 'XYZ ', with(xyz, 1, xyz[0]),
         "patch 2, field XYZ_Y 200: the display's black (RGB 0 0 0) is not darker than its "
         "white (patch 1, RGB 255 255 255, XYZ_Y 200)"},
        {"black brighter than blue, in Lab", 'Lab ', with(lab, 1, {40, 0, 0}),
         "patch 2, field LAB_L 40: the display's black (RGB 0 0 0) is not darker than its "
         "blue (patch 5, RGB 0 0 255, LAB_L 32)"},
        {"every patch alike", 'XYZ ', Patches(xyz.size(), {50, 52, 55}),
         "profiler data: measured set: all of its 9 patches measure alike (XYZ_X 50, XYZ_Y 52, "
         "XYZ_Z 55)"},
        {"green between red and blue", 'XYZ ',
         with(xyz, 3,
              {(xyz[2][0] + xyz[4][0]) / 2, (xyz[2][1] + xyz[4][1]) / 2,
               (xyz[2][2] + xyz[4][2]) / 2}),
         "above its black (patch 2) lies in one plane or on one line"},
        // Light of a negative X, Y or Z: none at the white, a primary's only by a reading's
        // noise (0.5 % of the white's Y, here 1).
        {"white of Z 0", 'XYZ ', with(xyz, 0, {xyz[0][0], xyz[0][1], 0}),
         "profiler data: measured set: patch 1, field XYZ_Z 0: the display's white (RGB 255 255 "
         "255)"},
        {"red of X -1.5", 'XYZ ', with(xyz, 2, {-1.5, xyz[2][1], xyz[2][2]}),
         "profiler data: measured set: patch 3, field XYZ_X -1.5: the display's red (RGB 255 0 "
         "0)"},
        {"red measured as the green", 'XYZ ', with(xyz, 2, xyz[3]),
         "the light of the display's red (patch 3, RGB 255 0 0, XYZ_Y 143.38), green (patch 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const long r = CalcSmallProfile('RGB ', kDisplayRGB, c.pcsType, c.pcs, "Monitor");
        if (*c.named == 0)
        {
            EXPECT_EQ(r, 0) << LastError();
            continue;
        }
        EXPECT_EQ(r, 10) << LastError();
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
    }
    // The bound on how far the primaries lie from one plane: red, green and blue pulled
    // 96.5 % of the way to a third of the white span 0.00126 of the volume of their lengths
    // and pass; pulled 97.2 %, 0.00081, below 0.001.
    const Patches near = with(with(with(xyz, 2, {65.08, 65.89, 53.17}), 3, {64.73, 69.35, 53.75}),
                              4, {63.03, 64.76, 58.07});
    const Patches nearer = with(with(with(xyz, 2, {64.92, 66.05, 53.53}), 3, {64.64, 68.81, 54.0}),
                                4, {63.28, 65.14, 57.45});
    const long r = CalcSmallProfile('RGB ', kDisplayRGB, 'XYZ ', near, "Monitor");
    EXPECT_TRUE(r == 0 || LastError().find("one plane") == std::string::npos) << LastError();
    EXPECT_EQ(CalcSmallProfile('RGB ', kDisplayRGB, 'XYZ ', nearer, "Monitor"), 10);
    EXPECT_NE(LastError().find("(it spans 0.00081 of the volume of its lengths, less than 0.001)"),
              std::string::npos)
        << LastError();

    // The display's RGB values on their own scale, its white among them: values given as
    // fractions (0..1), or a chart without the white patch, were refused only after the
    // work with 3, blaming options the caller never set (MntrBlackXYZ, MntrBrightness).
    const struct
    {
        const char* name;
        Patches rgb;
        const char* named;
    } devices[] = {
        {"fractions", Mapped(kDisplayRGB, [](double v, size_t, size_t) { return v / 255.0; }),
         "profiler data: device set: every RGB value lies within 0..1 (the largest is 1) on a "
         "scale of 0 to 255: a scale of 0 to 1?"},
        {"no white patch", with(kDisplayRGB, 0, {230, 230, 230}),
         "profiler data: device set: no patch of the display's white (RGB 255 255 255) among "
         "its 9 patches"},
        {"white almost at the top", with(kDisplayRGB, 0, {255, 255, 254.5}), "no patch of the"},
        // A primary missing was taken from the nearest patch (a cyan for the blue), refused
        // for the wrong reason or after the work had begun.
        {"no blue", with(kDisplayRGB, 4, {0, 128, 255}),
         "profiler data: device set: no blue primary (RGB 0 0 255) among its 9 patches"},
        {"no red", with(kDisplayRGB, 2, {255, 0, 1}), "no red primary (RGB 255 0 0)"},
    };
    for (const auto& d : devices)
    {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(CalcSmallProfile('RGB ', d.rgb, 'XYZ ', xyz, "Monitor"), 10) << LastError();
        EXPECT_NE(LastError().find(d.named), std::string::npos) << LastError();
    }
    // The white is found anywhere in the chart.
    Patches moved = kDisplayRGB, movedXYZ = xyz;
    std::swap(moved[0], moved[8]);
    std::swap(movedXYZ[0], movedXYZ[8]);
    EXPECT_EQ(CalcSmallProfile('RGB ', moved, 'XYZ ', movedXYZ, "Monitor"), 0) << LastError();
}

TEST(KvDataGate, EveryProfileKindChecksTheRolesOfItsData)
{
    const Patches& rgb = kDisplayRGB;
    const Patches& xyz = kDisplayXYZ;
    const auto at = [](Patches p, size_t i, size_t c, double v)
    {
        p[i][c] = v;
        return p;
    };
    Patches emission;
    for (const auto& p : kLab)
        emission.push_back(std::vector<double>(36, p[0]));
    const struct
    {
        const char* name;
        const char* kind;
        unsigned long dcsType, pcsType;
        Patches dcs, pcs;
        const char* named; // empty: accepted
    } cases[] = {
        {"sound display", "Monitor", 'RGB ', 'XYZ ', rgb, xyz, ""},
        {"display sets swapped", "Monitor", 'XYZ ', 'RGB ', xyz, rgb,
         "profiler data: device set: a device set typed 'XYZ'"},
        {"display measurements typed CMY", "Monitor", 'RGB ', 'CMY ', rgb,
         Mapped(rgb, [](double v, size_t, size_t) { return 100 - v / 2.55; }),
         "profiler data: measured set: a measured set typed 'CMY'"},
        // A display emits its colours: densities measure prints.
        // Reflectance spectra measure a print too: a screen's colours as reflectances
        // were accepted.
        {"display reflectance spectra", "Monitor", 'RGB ', 'refl', rgb,
         Mapped(Patches(rgb.size(), std::vector<double>(36, 0.0)),
                [](double, size_t i, size_t) { return 0.05 + 0.1 * static_cast<double>(i); }),
         "profiler data: measured set: typed 'Remission', which measures a print or a film"},
        {"display densities", "Monitor", 'RGB ', 'DENS', rgb,
         Mapped(Patches(rgb.size(), std::vector<double>(4, 0.0)),
                [](double, size_t i, size_t) { return 0.05 + 0.2 * static_cast<double>(i); }),
         "profiler data: measured set: typed 'CMYK-Density', which measures a print or a film"},
        // A display's XYZ are its light in cd/m2: 250 is an ordinary display, which the
        // surface colours' lightness margin (Y 128.156) refused. A light no display gives,
        // and a white that gives none, are refused; the same light as the colours of
        // named prints is still held to the surface bound.
        {"display at 250 cd/m2", "Monitor", 'RGB ', 'XYZ ', rgb,
         Mapped(xyz, [](double v, size_t, size_t) { return 2.5 * v; }), ""},
        {"display at 15000 cd/m2", "Monitor", 'RGB ', 'XYZ ', rgb,
         Mapped(xyz, [](double v, size_t, size_t) { return 150 * v; }),
         "profiler data: measured set: patch 1, field XYZ_Y: 15000 is not within 0 to 10000"},
        {"display white of no light", "Monitor", 'RGB ', 'XYZ ', rgb,
         at(at(at(xyz, 0, 0, 0), 0, 1, 0), 0, 2, 0),
         "profiler data: measured set: patch 1, the display's white (RGB at its maximum), gives "
         "no light (Y 0)"},
        {"named colours of 250 cd/m2", "NamedColors", 'RGB ', 'XYZ ', rgb,
         Mapped(xyz, [](double v, size_t, size_t) { return 2.5 * v; }),
         "profiler data: measured set: patch 1, field XYZ_Y: 250 is not within 0 to 128.156"},
        // A separation is a printer's profile of its chart: a paper at L* 10, and the light
        // of a source taken for reflectances, are refused as for a printer.
        {"separation paper at L* 10", "ColorSeparation", 'CMYK', 'Lab ', kDevice,
         at(kLab, 0, 0, 10), "profiler data: measured set: the paper (patch 1, LAB_L 10"},
        {"separation of emission spectra", "ColorSeparation", 'CMYK', 'emis', kDevice, emission,
         "profiler data: measured set: typed 'emis', emission spectra"},
        {"separation of densities", "ColorSeparation", 'CMYK', 'DENS', kDevice,
         Patches(kDevice.size(), std::vector<double>(4, 0.5)),
         "profiler data: measured set: typed 'CMYK-Density', densities"},
        {"sound linearization", "LinearizationDeviceLink", 'CMYK', 'Lab ', kDevice, kLab, ""},
        {"linearization sets swapped", "LinearizationDeviceLink", 'Lab ', 'CMYK', kLab, kDevice,
         "profiler data: device set: a device set typed 'Lab'"},
        {"linearization ramp lightening", "LinearizationDeviceLink", 'CMYK', 'Lab ', kDevice,
         at(kLab, 2, 0, 80), "profiler data: measured set: patch 3, field LAB_L: 80"},
        {"linearization paper at L* 10", "LinearizationDeviceLink", 'CMYK', 'Lab ', kDevice,
         at(kLab, 0, 0, 10), "profiler data: measured set: the paper (patch 1, LAB_L 10"},
        {"linearization of emission spectra", "LinearizationDeviceLink", 'CMYK', 'emis', kDevice,
         emission, "profiler data: measured set: typed 'emis', emission spectra"},
        {"adaptation whites typed CMYK", "Adaptation", 'CMYK', 'CMYK', kDevice, kDevice,
         "profiler data: source white set: a measured set typed 'CMYK'"},
        {"adaptation whites typed RGB", "Adaptation", 'XYZ ', 'RGB ', xyz, rgb,
         "profiler data: destination white set: a measured set typed 'RGB'"},
        // Each set's white, its lightest colour, is a white: a violet adapted to a yellow,
        // or a magenta taken for the source white, were answered with 0.
        {"sound adaptation", "Adaptation", 'Lab ', 'Lab ', {{96, 0, -2}}, {{95, 1, 4}}, ""},
        {"adaptation to a yellow",
         "Adaptation",
         'Lab ',
         'Lab ',
         {{96, 0, -2}},
         {{80, -20, 50}},
         "profiler data: destination white set: patch 1 ('Lab' 80 -20 50), its lightest colour, "
         "is no white"},
        {"adaptation from a violet",
         "Adaptation",
         'Lab ',
         'Lab ',
         {{50, 40, -30}},
         {{95, 1, 4}},
         "profiler data: source white set: patch 1 ('Lab' 50 40 -30), its lightest colour, is "
         "no white"},
        {"adaptation from a magenta",
         "Adaptation",
         'Lab ',
         'Lab ',
         {{20, 0, 0}, {55, 80, -60}},
         {{96, 0, -2}, {30, 0, 0}},
         "profiler data: source white set: patch 2 ('Lab' 55 80 -60)"},
        // Named colours pair device values with colours: swapped sets used to be saved as
        // named colours of the wrong halves.
        {"sound named colours", "NamedColors", 'CMYK', 'Lab ', kDevice, kLab, ""},
        {"named colours sets swapped", "NamedColors", 'Lab ', 'CMYK', kLab, kDevice,
         "profiler data: device set: a device set typed 'Lab'"},
        // Densities give no colour to write as Lab: they used to be converted as if they
        // were one and saved.
        {"named colours of densities", "NamedColors", 'CMYK', 'DENS', kDevice,
         Patches(kDevice.size(), std::vector<double>(4, 0.5)),
         "profiler data: measured set: typed 'CMYK-Density', densities"},
        {"named colours of spectral densities", "NamedColors", 'CMYK', 'dens', kDevice,
         Patches(kDevice.size(), std::vector<double>(36, 0.5)),
         "profiler data: measured set: typed 'Density', densities"},
        {"prints of named colours in densities", "OptimizeColors", 'CMYK', 'DENS', kDevice,
         Patches(kDevice.size(), std::vector<double>(4, 0.5)),
         "profiler data: measured set: typed 'CMYK-Density', densities"},
        {"prints of named colours swapped", "OptimizeColors", 'Lab ', 'CMYK', kLab, kDevice,
         "profiler data: device set: a device set typed 'Lab'"},
        {"named colours of reflectance spectra", "NamedColors", 'CMYK', 'refl', kDevice,
         Mapped(Patches(kDevice.size(), std::vector<double>(36, 0.0)),
                [](double, size_t i, size_t) { return 0.9 - 0.05 * static_cast<double>(i); }),
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const long r = CalcSmallProfile(c.dcsType, c.dcs, c.pcsType, c.pcs, c.kind);
        if (*c.named == 0)
        {
            EXPECT_EQ(r, 0) << LastError();
            continue;
        }
        EXPECT_EQ(r, 10);
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
    }
}

namespace
{
// The densities of a print of the given colours: every filter the density of its Y.
Patches Densities(const Patches& lab)
{
    Patches out;
    for (const auto& p : lab)
    {
        const double f = (p[0] + 16.0) / 116.0;
        out.push_back(std::vector<double>(4, -std::log10(f * f * f)));
    }
    return out;
}
} // namespace

namespace
{
unsigned long CountProgress(long, long, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

// KvCalcProfile of the kind on the two sets; progress counts the progress reports.
long CalcCounted(const char* kind, unsigned long dcsType, const Patches& dcsPatches,
                 unsigned long pcsType, const Patches& pcsPatches,
                 const std::vector<std::pair<const char*, const char*>>& options, int& progress)
{
    VectorSource d{dcsPatches}, p{pcsPatches};
    KvVectorDataSet dcs = DataSet(dcsType, d), pcs = DataSet(pcsType, p);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", kind), 0);
    for (const auto& [key, value] : options)
        EXPECT_EQ(KvSetProfilerOption(profiler, key, value), 0) << key;
    long r = KvSetProfilerData(profiler, static_cast<int>(dcsPatches.size()), &dcs, &pcs);
    progress = 0;
    if (r == 0) r = KvCalcProfile(profiler, profile, CountProgress, &progress);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
    return r;
}
} // namespace

// Every kind that takes the profiler's data sets says what it reads of each: a set of a
// type it cannot read is refused with 10 naming the set before any work (no progress
// reported). A direct link used to write profiles whose header named 'kelv' or 'DENS' as
// a colour space, an ink split to fit its curves to colour temperatures, a merged link
// to mix spot inks of densities.
TEST(KvDataGate, EveryKindRefusesDataSetsOfATypeItCannotRead)
{
    Patches kelvin(kLab.size(), std::vector<double>{5000});
    const Patches density = Densities(kLab);
    const Patches deviceDensity =
        Mapped(kDevice, [](double v, size_t, size_t) { return v / 50.0; });
    const Patches norm = Mapped(kDevice, [](double v, size_t, size_t) { return v / 100.0; });
    Patches labX, reflectance, emission;
    for (const auto& p : kLab)
    {
        labX.push_back({p[0], p[1], p[2], 0.0});
        reflectance.push_back(std::vector<double>(36, p[0] / 100.0));
        emission.push_back(std::vector<double>(36, p[0]));
    }
    const std::vector<std::pair<const char*, const char*>> split = {{"InkSplitChannels", "Auto"},
                                                                    {"InkSplitLinearization", "1"}};
    const char* const kReadOnly[] = {
        "Printer",         "LinearizePrinter",        "MergePrinter",
        "ColorSeparation", "LinearizationDeviceLink", "OptimizeDeviceLink",
        "NamedColors",     "OptimizeColors",          "DirectLink",
        "EditProfile",     "InkSplitDeviceLink",      "MergeDeviceLink"};
    struct Case
    {
        const char* kind;
        unsigned long dcsType, pcsType;
        Patches dcs, pcs;
        const char* named; // empty: read
        std::vector<std::pair<const char*, const char*>> options = {};
    };
    std::vector<Case> cases;
    // A colour temperature measures no patch, a density of the device no device value:
    // no kind reads either.
    for (const char* kind : kReadOnly)
    {
        cases.push_back({kind, 'CMYK', 'kelv', kDevice, kelvin, "profiler data: measured set",
                         std::string(kind) == "InkSplitDeviceLink" ? split : decltype(split){}});
        cases.push_back({kind, 'DENS', 'Lab ', deviceDensity, kLab, "profiler data: device set",
                         std::string(kind) == "InkSplitDeviceLink" ? split : decltype(split){}});
    }
    const std::vector<Case> more = {
        // A profile's two sides are colour spaces of a profile's header.
        {"DirectLink", 'CMYK', 'DENS', kDevice, density,
         "profiler data: measured set: typed "
         "'CMYK-Density', which no profile holds"},
        {"DirectLink", 'CMYK', 'LabX', kDevice, labX, "profiler data: measured set: typed"},
        {"DirectLink", 'CMYK', 'refl', kDevice, reflectance, "profiler data: measured set: typed"},
        {"DirectLink", 'nm04', 'Lab ', norm, kLab, "profiler data: device set: typed"},
        {"EditProfile", 'CMYK', 'DENS', kDevice, density, "profiler data: measured set: typed"},
        {"EditProfile", 'CMYK', 'LabX', kDevice, labX, "profiler data: measured set: typed"},
        // The ink split reads the colours printed of its inks.
        {"InkSplitDeviceLink", 'CMYK', 'DENS', kDevice, density, "profiler data: measured set",
         split},
        {"InkSplitDeviceLink", 'CMYK', 'emis', kDevice, emission,
         "profiler data: measured set: typed 'emis'", split},
        {"InkSplitDeviceLink", 'nm04', 'Lab ', norm, kLab, "profiler data: device set", split},
        // Spot inks are printed colours.
        {"MergeDeviceLink", 'CMYK', 'DENS', kDevice, density, "profiler data: measured set"},
        {"MergeDeviceLink", 'CMYK', 'emis', kDevice, emission,
         "profiler data: measured set: typed 'emis'"},
        // An adaptation reads the colour of two whites.
        {"Adaptation", 'DENS', 'Lab ', density, kLab, "profiler data: source white set"},
        {"Adaptation", 'Lab ', 'DENS', kLab, density, "profiler data: destination white set"},
        // Sound pairs are still read.
        {"DirectLink", 'CMYK', 'Lab ', kDevice, kLab, ""},
        {"DirectLink", 'CMYK', 'emis', kDevice, emission, ""},
        {"DirectLink", 'Lab ', 'Lab ', kLab, kLab, ""},
        {"InkSplitDeviceLink", 'CMYK', 'Lab ', kDevice, kLab, "", split},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + KvColorType::GetName(c.dcsType).c_str() + " -> " +
                     KvColorType::GetName(c.pcsType).c_str());
        int progress = 0;
        const long r = CalcCounted(c.kind, c.dcsType, c.dcs, c.pcsType, c.pcs, c.options, progress);
        if (*c.named == 0)
        {
            EXPECT_EQ(r, 0) << LastError();
            continue;
        }
        EXPECT_EQ(r, 10) << LastError();
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        EXPECT_EQ(progress, 0) << "refused after work began";
    }
}

// An ink split's records and its automatic parts against its channels and data, before
// any work: a record of a channel past the split, "Auto" with no data model or at a
// channel the data do not measure (each used to be refused once the work had begun, the
// automatic split without naming its option).
TEST(KvDataGate, InkSplitRecordsAreHeldToTheSplitAndTheDataBeforeWork)
{
    const struct
    {
        bool data;
        const char* channels;
        const char* curves;
        long code;
        const char* named;
    } cases[] = {
        {true, "4 6 0 0 1 1 2 2 3 3", "0 6 10 60 30 50", 3,
         "\"InkSplitCurves\" record 0 6 10 60 30 50 (the record 1) names channel 6, but "
         "\"InkSplitChannels\" \"4 6 0 0 1 1 2 2 3 3\" gives the split 6 destination "
         "channels (0 to 5)"},
        {false, "4 6 0 0 1 1 2 2 3 3", "1 1 10 60 0 0 7 7 10 60 30 50", 3,
         "\"InkSplitCurves\" record 7 7 10 60 30 50 (the record 2) names channel 7"},
        {false, "Auto", "", 20,
         "InkSplitChannels: \"Auto\" splits the inks by the measurement data, and there is no "
         "data model: the device set holds 0 patches"},
        {false, "4 4 0 0 1 1 2 2 3 3", "2 2 Auto 50 0 0", 3,
         "\"InkSplitCurves\" record 2 2 Auto 50 0 0 (the record 1) takes \"Auto\" values from "
         "the measurement data at channel 2, and there is no data model"},
        {true, "4 6 0 0 1 1 2 2 3 3 0 4 1 5", "0 5 Auto 50 0 0", 3,
         "record 0 5 Auto 50 0 0 (the record 1) takes \"Auto\" values from the measurement "
         "data at channel 5, and the data have 4 channels (0 to 3)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.channels) + " / " + c.curves);
        std::vector<std::pair<const char*, const char*>> options = {
            {"InkSplitChannels", c.channels}};
        if (*c.curves != 0) options.push_back({"InkSplitCurves", c.curves});
        int progress = 0;
        long r = 0;
        if (c.data)
            r = CalcCounted("InkSplitDeviceLink", 'CMYK', kDevice, 'Lab ', kLab, options, progress);
        else
        {
            void* profiler = KvNewKvProfilerRef();
            void* profile = KvNewICCProfileRef();
            EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
            EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", "InkSplitDeviceLink"), 0);
            for (const auto& [key, value] : options)
                EXPECT_EQ(KvSetProfilerOption(profiler, key, value), 0) << key;
            r = KvCalcProfile(profiler, profile, CountProgress, &progress);
            KvFreeICCProfileRef(profile);
            KvFreeKvProfilerRef(profiler);
        }
        EXPECT_EQ(r, c.code) << LastError();
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        EXPECT_EQ(progress, 0) << "refused after work began";
    }
}

// KvLinkProfilesEx links device values through their profiles: a set of another device
// space of as many channels would be converted as if it were the profile's.
TEST(KvDataGate, LinkRefusesDeviceSetsOfAnotherSpace)
{
    LinkFiles files;
    VectorSource d{kDevice}, p{kLab};
    KvVectorDataSet dcs = DataSet('mc04', d), pcs = DataSet('Lab ', p);
    for (int which : {0, 1})
    {
        SCOPED_TRACE(which);
        EXPECT_EQ(LinkEx(files, which, static_cast<int>(kDevice.size()), &dcs, &pcs), 23);
        EXPECT_NE(LastError().find(which == 0 ? "source device set: typed 'mc04', its profile's "
                                                "device space is 'CMYK'"
                                              : "destination device set: typed 'mc04'"),
                  std::string::npos)
            << LastError();
    }
    // 4CLR is the CMYK profile's space under another name.
    KvVectorDataSet clr = DataSet('4CLR', d);
    EXPECT_EQ(LinkEx(files, 0, static_cast<int>(kDevice.size()), &clr, &pcs), 0) << LastError();
    // The link is fitted to the print's colours: densities give none (they used to move
    // the paper to 1.53 1.61 2.72 0 with 0), as for a printer profile.
    VectorSource density{Densities(kLab)};
    KvVectorDataSet dens = DataSet('DENS', density);
    EXPECT_EQ(LinkEx(files, 0, static_cast<int>(kDevice.size()), &dcs, &dens), 10);
    EXPECT_NE(LastError().find("KvLinkProfilesEx: measured set: typed 'CMYK-Density', densities"),
              std::string::npos)
        << LastError();
}

// A linearization follows one ramp per channel: a polar device set (hue, saturation,
// value) has none and is refused rather than answered with identity curves.
TEST(KvDataGate, LinearizationRefusesPolarDeviceSets)
{
    const Patches hsv = {{0, 0, 100}, {180, 50, 100}, {180, 100, 100}, {0, 0, 50}, {0, 0, 0}};
    const Patches lab = {{99, 0, 0}, {93, -25, -8}, {91, -48, -14}, {53, 0, 0}, {2, 0, 0}};
    for (const unsigned long type : {'HSV ', 'HLS '})
    {
        SCOPED_TRACE(KvColorType::GetName(type).c_str());
        VectorSource d{hsv}, p{lab};
        KvVectorDataSet dcs = DataSet(type, d), pcs = DataSet('Lab ', p);
        void* lin = KvNewKvLinearizationRef();
        EXPECT_EQ(KvCalcLinearization(lin, static_cast<int>(hsv.size()), &dcs, &pcs, nullptr), 10);
        EXPECT_NE(LastError().find("give the values as RGB"), std::string::npos) << LastError();
        KvFreeKvLinearizationRef(lin);
    }
}

// The correction session corrects colours: densities, handed over or read from a chart,
// are refused with a message naming them instead of being dropped from its data.
TEST(KvDataGate, CorrectionSessionRefusesDensitiesItWouldDrop)
{
    const Patches device = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}};
    const Patches density = {{0.05, 0.05, 0.05, 0.05}, {1.4, 0.5, 0.2, 0.4}, {1.8, 1.8, 1.8, 1.8}};
    void* correction = KvNewKvCorrectionRef();
    long samples = -1;
    {
        VectorSource d{device}, p{density};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('DENS', p);
        EXPECT_EQ(KvCorrectionSetData(correction, 3, &dcs, &pcs), 10);
        EXPECT_NE(LastError().find("measured set: typed 'CMYK-Density', densities"),
                  std::string::npos)
            << LastError();
    }
    icctest::TempDir dir;
    const std::string path = dir.File("density.txt");
    {
        KvMatrix d(4, 3, 'CMYK'), p(4, 3, 'DENS');
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c)
            {
                d(c, i) = device[static_cast<size_t>(i)][static_cast<size_t>(c)];
                p(c, i) = density[static_cast<size_t>(i)][static_cast<size_t>(c)];
            }
        std::ofstream(path) << KvColorChart(d, p, nullptr).WriteToString().c_str();
    }
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, path.c_str());
    EXPECT_EQ(KvCorrectionReadData(correction, file), 10);
    EXPECT_NE(LastError().find("typed 'CMYK-Density', which the correction session cannot use"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(samples, 0);
    KvFreeFileSpecRef(file);
    KvFreeKvCorrectionRef(correction);
}

// Every way a chart enters the correction session holds it to the checks
// KvCorrectionSetData makes: emission spectra (the light of a source), or a paper darker
// than a solid, are refused with 10 naming the entry, and the session stays without the
// chart. AddData used to keep emission and save a file that AddFile then refused; the
// readers kept a paper of L* 15 below solids of L* 48 to 89, and Brightener then answered 0.
TEST(KvDataGate, EveryEntryOfTheCorrectionSessionRefusesWhatSetDataRefuses)
{
    const Patches device = {
        {0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}, {0, 0, 0, 100}};
    Patches emission;
    for (double y : {90.0, 40.0, 30.0, 20.0, 5.0})
        emission.push_back(std::vector<double>(36, y));
    const Patches darkPaper = {{15, 0, 0}, {55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {20, 0, 0}};
    const struct
    {
        const char* chart;
        unsigned long type;
        const Patches& measured;
        const char* refusal;
    } charts[] = {
        {"emission", 'emis', emission, "typed 'emis', emission spectra"},
        {"paper darker than the solids", 'Lab ', darkPaper,
         "the paper (patch 1, LAB_L 15) is not lighter than the solid"},
    };
    for (const auto& chart : charts)
    {
        SCOPED_TRACE(chart.chart);
        const int count = static_cast<int>(device.size());
        const int channels = static_cast<int>(chart.measured[0].size());
        KvMatrix d(4, count, 'CMYK'), p(channels, count, chart.type);
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < 4; ++c)
                d(c, i) = device[static_cast<size_t>(i)][static_cast<size_t>(c)];
            for (int c = 0; c < channels; ++c)
                p(c, i) = chart.measured[static_cast<size_t>(i)][static_cast<size_t>(c)];
        }
        const std::string text = KvColorChart(d, p, nullptr).WriteToString().c_str();
        icctest::TempDir dir;
        const std::string path = dir.File("chart.txt");
        std::ofstream(path) << text;
        const struct
        {
            const char* entry;
            std::function<long(void*)> add;
            const char* named;
        } entries[] = {
            {"AddFile",
             [&](void* s) { return KvDoCorrection(s, "AddFile", path.c_str(), nullptr, nullptr); },
             "AddFile"},
            {"KvCorrectionReadData",
             [&](void* s)
             {
                 KvFileSpec* file = KvNewFileSpecRef();
                 KvName2FileSpec(file, path.c_str());
                 const long r = KvCorrectionReadData(s, file);
                 KvFreeFileSpecRef(file);
                 return r;
             },
             "AddFile"},
            {"AddData",
             [&](void* s) { return KvDoCorrection(s, "AddData", text.c_str(), nullptr, nullptr); },
             "AddData: measured set"},
            {"KvCorrectionSetData",
             [&](void* s)
             {
                 VectorSource dv{device}, pv{chart.measured};
                 KvVectorDataSet dcs = DataSet('CMYK', dv), pcs = DataSet(chart.type, pv);
                 return KvCorrectionSetData(s, count, &dcs, &pcs);
             },
             "KvCorrectionSetData: measured set"},
        };
        for (const auto& e : entries)
        {
            SCOPED_TRACE(e.entry);
            void* session = KvNewKvCorrectionRef();
            EXPECT_EQ(e.add(session), 10) << LastError();
            EXPECT_NE(LastError().find(e.named), std::string::npos) << LastError();
            EXPECT_NE(LastError().find(chart.refusal), std::string::npos) << LastError();
            long samples = -1;
            EXPECT_EQ(
                KvCorrectionGetDataInfo(session, &samples, nullptr, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(samples, 0);
            KvFreeKvCorrectionRef(session);
        }
    }
}

// Device values written as fractions of 1 are refused for every device type of their
// scale: RGB (and HSV, read as its RGB) of 0 to 1 on a scale of 0 to 255 read as a chart
// of nearly black patches, as inks of 0 to 1 read as inks of 1 % at most. A dark chart
// beyond 1 % of the range is a chart.
TEST(KvDataGate, DeviceValuesAsFractionsAreRefusedForEveryScale)
{
    const struct
    {
        unsigned long type;
        Patches patches;
        const char* named; // empty: passes
    } rows[] = {
        {'CMYK', {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1}}, "every ink value is at most 1 (1 %"},
        {'GRAY', {{0}, {0.5}, {1}}, "every ink value is at most 1 (1 %"},
        {'RGB ',
         {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         "every RGB value is at most 1 (0.392157 % of its range): values written as fractions "
         "of 1 rather than 0 to 255?"},
        {'RGB ', {{2.55, 2.55, 2.55}, {0, 0, 0}}, "every RGB value is at most 2.55 (1 %"},
        {'RGB ', {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}, ""},
        {'RGB ', {{3, 3, 3}, {0, 0, 0}}, ""},
        {'CMYK', {{0, 0, 0, 0}, {1.5, 0, 0, 0}}, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(KvColorType::GetName(row.type).c_str() + std::to_string(row.patches[0][0]));
        KvMatrix m(static_cast<int>(row.patches[0].size()), static_cast<int>(row.patches.size()),
                   row.type);
        for (size_t i = 0; i < row.patches.size(); ++i)
            for (size_t c = 0; c < row.patches[i].size(); ++c)
                m(static_cast<int>(c), static_cast<int>(i)) = row.patches[i][c];
        std::string message;
        try
        {
            KvCheckInksNotFractions(m, "chart: device set");
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 10u);
            message = e.GetMessage() != nullptr ? e.GetMessage() : "?";
        }
        if (*row.named == 0)
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(std::string("chart: device set: ") + row.named),
                      std::string::npos)
                << message;
    }
    // Through the correction session: the RGB chart of fractions is refused where the
    // smoothing would read it, as a chart of inks as fractions is.
    const Patches rgb = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Patches lab = {{95, 0, 0}, {5, 0, 0}, {50, 60, 40}, {80, -60, 60}, {30, 20, -60}};
    VectorSource d{rgb}, p{lab};
    KvVectorDataSet dcs = DataSet('RGB ', d), pcs = DataSet('Lab ', p);
    void* session = KvNewKvCorrectionRef();
    ASSERT_EQ(KvCorrectionSetData(session, 5, &dcs, &pcs), 0) << LastError();
    EXPECT_EQ(KvDoCorrection(session, "Smooth", "", nullptr, nullptr), 10);
    EXPECT_NE(LastError().find("smoothing: device set: every RGB value is at most 1"),
              std::string::npos)
        << LastError();
    KvFreeKvCorrectionRef(session);
}

// The black overprint correction follows the black ramp: a ramp that lightens as its ink
// grows (of which it made Lab of some thousands) is refused, and the session's data stays
// as it was.
TEST(KvDataGate, BlackOverprintRefusesARampThatLightens)
{
    const std::string path = TestData("press/FOGRA28L.ti3");
    const KvColorChart chart{KvFileSpec(path.c_str(), kFolderNone)};
    const Patches cmyk = PressPatches(chart, 'CMYK');
    Patches lab = PressPatches(chart, 'Lab ');
    int solidK = -1;
    for (size_t i = 0; i < cmyk.size(); ++i)
        if (cmyk[i][0] == 0 && cmyk[i][1] == 0 && cmyk[i][2] == 0 && cmyk[i][3] > 0)
        {
            lab[i] = {92.0 - (100.0 - cmyk[i][3]) * 0.5, 0.0, 0.0};
            if (cmyk[i][3] == 100) solidK = static_cast<int>(i);
        }
    ASSERT_GE(solidK, 0);
    {
        VectorSource d{cmyk}, p{lab};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
        void* correction = KvNewKvCorrectionRef();
        ASSERT_EQ(KvCorrectionSetData(correction, static_cast<int>(cmyk.size()), &dcs, &pcs), 0)
            << LastError();
        ASSERT_EQ(KvDoCorrection(correction, "BlackOverprintMode", "Gray", nullptr, nullptr), 0);
        EXPECT_EQ(KvDoCorrection(correction, "BlackOverprint", "1", nullptr, nullptr), 10);
        EXPECT_NE(LastError().find("black overprint: measured set: patch "), std::string::npos)
            << LastError();
        EXPECT_NE(LastError().find("the CMYK_K ramp does not darken"), std::string::npos)
            << LastError();
        double device[4] = {}, measured[3] = {};
        ASSERT_EQ(KvCorrectionGetDataSample(correction, solidK, 4, 3, device, measured), 0);
        EXPECT_EQ(measured[0], 92.0);
        EXPECT_EQ(measured[1], 0.0);
        KvFreeKvCorrectionRef(correction);
    }
}

// A polar device type holds a hue: its paper is white by meaning (HSV: S 0 and V at its
// maximum; HLS: L at its maximum), not "every channel at its maximum", which is a
// saturated red. A white darker than the solids is refused; a red at hue 360 is no paper.
TEST(KvDataGate, PolarDeviceSetsFindTheirPaperByMeaning)
{
    // White, cyan, magenta, yellow, black and a red at hue 360, as HSV and as HLS.
    const Patches hsv = {{0, 0, 100}, {180, 100, 100}, {300, 100, 100}, {60, 100, 100}, {0, 0, 0},
                         {360, 100, 100}};
    const Patches hls = {{0, 100, 0}, {180, 50, 100}, {300, 50, 100}, {60, 50, 100}, {0, 0, 0},
                         {360, 50, 100}};
    const Patches lab = {{99, 0, 0}, {91, -48, -14}, {60, 98, -60}, {97, -21, 94}, {2, 0, 0},
                         {54, 80, 67}};
    Patches darkWhite = lab;
    darkWhite[0][0] = 20;
    for (const auto& [type, patches] : {std::pair<unsigned long, Patches>{'HSV ', hsv},
                                        std::pair<unsigned long, Patches>{'HLS ', hls}})
    {
        SCOPED_TRACE(KvColorType::GetName(type).c_str());
        const auto matrix = [](unsigned long t, const Patches& p)
        {
            KvMatrix m(static_cast<int>(p[0].size()), static_cast<int>(p.size()), t);
            for (size_t i = 0; i < p.size(); ++i)
                for (size_t c = 0; c < p[i].size(); ++c)
                    m(static_cast<int>(c), static_cast<int>(i)) = p[i][c];
            return m;
        };
        const KvMatrix device = matrix(type, patches);
        EXPECT_NO_THROW(KvCheckDeviceSetHasPaper(device, "set"));
        EXPECT_NO_THROW(KvCheckPaperLighterThanSolids(device, matrix('Lab ', lab), "set"));
        EXPECT_NO_THROW(KvCheckRampsDarken(device, matrix('Lab ', lab), "set"));
        try
        {
            KvCheckPaperLighterThanSolids(device, matrix('Lab ', darkWhite), "set");
            ADD_FAILURE() << "a white darker than the solids passed";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 10u);
            EXPECT_NE(std::string(e.GetMessage()).find("the paper (patch 1, LAB_L 20)"),
                      std::string::npos)
                << e.GetMessage();
        }
        // Without the white, the red at hue 360 is no paper to anchor to.
        const KvMatrix noWhite = matrix(type, Patches(patches.begin() + 1, patches.end()));
        try
        {
            KvCheckDeviceSetHasPaper(noWhite, "set");
            ADD_FAILURE() << "a set without white passed";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 10u);
        }
    }
}

namespace
{
// CMY and RGB sets of the same print as kDevice without its black patches.
Patches WithoutBlack(const Patches& p, bool device)
{
    Patches out;
    for (size_t i = 0; i < kDevice.size(); ++i)
        if (kDevice[i][3] == 0)
            out.push_back(device ? Patches::value_type(p[i].begin(), p[i].begin() + 3) : p[i]);
    return out;
}
} // namespace

// A reference linearization maps each channel of the print onto the same channel of the
// reference: reference and print of other inks (CMYK against CMY or RGB, and back) are
// refused up front, naming both sets, instead of running past the end of a channel list.
TEST(KvDataGate, ReferenceLinearizationRefusesOtherInks)
{
    const Patches cmy = WithoutBlack(kDevice, true), cmyLab = WithoutBlack(kLab, false);
    const Patches rgb = Mapped(cmy, [](double v, size_t, size_t) { return 255.0 - 2.55 * v; });
    const Patches density = Densities(kLab);
    Patches xyz, flat;
    for (const auto& lab : kLab)
    {
        const KvVector v = KvColorConversion('XYZ ', KvVector(3, 'Lab ', lab[0], lab[1], lab[2]));
        xyz.push_back({v[0], v[1], v[2]});
        // A grey of the patch's lightness, as a flat reflectance spectrum.
        flat.push_back(std::vector<double>(36, v[1] / 100.0));
    }
    const struct
    {
        const char* name;
        unsigned long printType, refType;
        const Patches &print, &printLab, &ref, &refLab;
        const char* named;
        unsigned long printMeasured = 'Lab ', refMeasured = 'Lab ';
    } cases[] = {
        {"CMYK print, CMY reference", 'CMYK', 'CMY ', kDevice, kLab, cmy, cmyLab,
         "reference device set: typed 'CMY', the device set typed 'CMYK'"},
        {"CMYK print, RGB reference", 'CMYK', 'RGB ', kDevice, kLab, rgb, cmyLab,
         "reference device set: typed 'RGB', the device set typed 'CMYK'"},
        {"CMY print, CMYK reference", 'CMY ', 'CMYK', cmy, cmyLab, kDevice, kLab,
         "reference device set: typed 'CMYK', the device set typed 'CMY'"},
        // Measurements of another kind: Lab against densities compared numbers of no
        // common scale and answered 0 (C 50 to 0.52 %).
        {"Lab print, density reference", 'CMYK', 'CMYK', kDevice, kLab, kDevice, density,
         "reference measured set: typed 'CMYK-Density' (densities), but the measured set is "
         "typed 'Lab' (colorimetry)",
         'Lab ', 'DENS'},
        {"density print, Lab reference", 'CMYK', 'CMYK', kDevice, density, kDevice, kLab,
         "reference measured set: typed 'Lab' (colorimetry), but the measured set is typed "
         "'CMYK-Density' (densities)",
         'DENS', 'Lab '},
        // Sound: both colorimetry (Lab against XYZ or reflectance spectra, which were taken
        // for densities and refused), both densities.
        {"Lab print, XYZ reference", 'CMYK', 'CMYK', kDevice, kLab, kDevice, xyz, "", 'Lab ',
         'XYZ '},
        {"Lab print, reflectance reference", 'CMYK', 'CMYK', kDevice, kLab, kDevice, flat, "",
         'Lab ', 'refl'},
        {"densities both", 'CMYK', 'CMYK', kDevice, density, kDevice, density, "", 'DENS', 'DENS'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorSource d{c.print}, p{c.printLab}, rd{c.ref}, rp{c.refLab};
        KvVectorDataSet dcs = DataSet(c.printType, d), pcs = DataSet(c.printMeasured, p),
                        refDcs = DataSet(c.refType, rd), refPcs = DataSet(c.refMeasured, rp);
        void* lin = KvNewKvLinearizationRef();
        const long r = KvCalcReferenceLinearization(lin, static_cast<int>(c.print.size()), &dcs,
                                                    &pcs, static_cast<int>(c.ref.size()), &refDcs,
                                                    &refPcs);
        if (*c.named == 0)
            EXPECT_EQ(r, 0) << LastError();
        else
        {
            EXPECT_EQ(r, 10);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
        KvFreeKvLinearizationRef(lin);
    }
}

namespace
{
unsigned long NaNAboveMidGrey(const double* in, double* out, void*)
{
    out[0] = out[1] = out[2] = in[0] > 40 ? std::numeric_limits<double>::quiet_NaN() : 128.0;
    return 0;
}
} // namespace

// Baking a transform into a link's tables refuses values that are no number as a single
// conversion does (10, naming the callback), instead of writing them as code 0 and
// answering 0.
TEST(KvDataGate, LinkBakersRefuseValuesThatAreNoNumber)
{
    void* trafo = KvNewCustomTrafoRef(3, 3, 'Lab ', 'RGB ', NaNAboveMidGrey, nullptr);
    ASSERT_NE(trafo, nullptr);
    double in[3] = {50, 0, 0}, out[3] = {};
    EXPECT_EQ(KvDoTrafo(trafo, in, out), 10);
    void* link16 = KvNewKvLink16Ref();
    void* link8 = KvNewKvLink8Ref();
    void* mc = KvNewKvMCLink16Ref();
    EXPECT_EQ(KvColorTrafo2Link16(link16, trafo, 3), 10);
    EXPECT_EQ(KvColorTrafo2Link8(link8, trafo, 3), 10);
    void* trafos[1] = {trafo};
    EXPECT_EQ(KvDLTrafos2MCLink16(mc, 1, trafos, nullptr), 10);
    EXPECT_NE(LastError().find("the custom transform's callback gave value 1 of 3 as nan"),
              std::string::npos)
        << LastError();
    KvFreeKvTrafoRef(mc);
    KvFreeKvLink8Ref(link8);
    KvFreeKvLink16Ref(link16);
    KvFreeKvTrafoRef(trafo);
}

namespace
{
unsigned long FixedLightness(const double* in, double* out, void* user)
{
    out[0] = *static_cast<const double*>(user);
    out[1] = in[1];
    out[2] = in[2];
    return 0;
}
} // namespace

// A custom transform's values are held to its destination type's ranges, with the data
// gate's margin, before they are handed back or baked into a link (L* 1e300 used to be
// answered 0 and baked as L* 100).
TEST(KvDataGate, CustomTransformValuesKeepTheirTypesRanges)
{
    const struct
    {
        double lightness;
        long code;
        const char* named; // after "KvDoTrafo" / "KvColorTrafo2Link"
    } cases[] = {
        {50, 0, ""},
        {100.005, 0, ""}, // within 0.01 % of the range
        {1e300, 10,
         ": the custom transform's callback gave value 1 of 3 as 1e+300, not within "
         "0 to 100 of 'Lab '"},
        {-1e300, 10, ": the custom transform's callback gave value 1 of 3 as -1e+300"},
        {101, 10, ": the custom transform's callback gave value 1 of 3 as 101"},
        {255.5, 10, ": the custom transform's callback gave value 1 of 3 as 255.5"},
        // No number is no value either (it was answered 2, naming the converted colour).
        {std::nan(""), 10, ": the custom transform's callback gave value 1 of 3 as nan"},
        {HUGE_VAL, 10, ": the custom transform's callback gave value 1 of 3 as inf"},
        {-HUGE_VAL, 10, ": the custom transform's callback gave value 1 of 3 as -inf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lightness);
        double lightness = c.lightness;
        void* trafo = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', FixedLightness, &lightness);
        ASSERT_NE(trafo, nullptr);
        double in[3] = {50, 0, 0}, out[3] = {};
        EXPECT_EQ(KvDoTrafo(trafo, in, out), c.code);
        if (c.code != 0)
            EXPECT_NE(LastError().find(std::string("KvDoTrafo") + c.named), std::string::npos)
                << LastError();
        void* link = KvNewKvLink16Ref();
        EXPECT_EQ(KvColorTrafo2Link16(link, trafo, 2), c.code);
        if (c.code != 0)
            EXPECT_NE(LastError().find(std::string("KvColorTrafo2Link") + c.named),
                      std::string::npos)
                << LastError();
        KvFreeKvLink16Ref(link);
        // The same check on every other road the values take into a result: through an
        // exception transform over the custom one, and baked into a multi-channel link.
        void* exception = KvNewExceptionTrafoRef(trafo, 0, 1.0, "");
        ASSERT_NE(exception, nullptr) << LastError();
        EXPECT_EQ(KvDoTrafo(exception, in, out), c.code);
        if (c.code != 0)
            EXPECT_NE(LastError().find(std::string("KvDoTrafo") + c.named), std::string::npos)
                << LastError();
        link = KvNewKvLink16Ref();
        EXPECT_EQ(KvColorTrafo2Link16(link, exception, 2), c.code);
        if (c.code != 0)
            EXPECT_NE(LastError().find(std::string("KvColorTrafo2Link") + c.named),
                      std::string::npos)
                << LastError();
        KvFreeKvLink16Ref(link);
        for (void* member : {trafo, exception})
        {
            void* merge = KvNewKvMCLink16Ref();
            int grid = 2;
            EXPECT_EQ(KvDLTrafos2MCLink16(merge, 1, &member, &grid), c.code);
            if (c.code != 0)
                EXPECT_NE(LastError().find(std::string("KvDLTrafos2MCLink") + c.named),
                          std::string::npos)
                    << LastError();
            KvFreeKvTrafoRef(merge);
        }
        KvFreeKvTrafoRef(exception);
        KvFreeKvTrafoRef(trafo);
    }
}

// The built-in conversion of a custom transform made without a callback holds the colour
// given to its source type's ranges, with the data gate's margin (L* 500 used to be
// answered as RGB 2392), on every road: converted alone and baked into a link.
TEST(KvDataGate, BuiltInConversionTakesColoursOfItsSourceTypesRange)
{
    const struct
    {
        unsigned long src, dst;
        double in[3];
        long code;
        const char* named;
    } cases[] = {
        {'Lab ', 'RGB ', {50, 0, 0}, 0, ""},
        {'Lab ', 'RGB ', {100.005, 0, 0}, 0, ""},
        {'Lab ',
         'RGB ',
         {500, 0, 0},
         10,
         "custom transform: the colour given has value 1 of 3 as 500, not within 0 to 100 of "
         "'Lab '"},
        {'Lab ', 'Lab ', {50, 300, 0}, 10, "has value 2 of 3 as 300"},
        {'RGB ', 'Lab ', {500, 0, 0}, 10, "has value 1 of 3 as 500, not within 0 to 255"},
        {'RGB ', 'Lab ', {-3, 0, 0}, 10, "has value 1 of 3 as -3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << KvString().FromSig(c.src).c_str() << " " << c.in[0] << " " << c.in[1]);
        void* trafo = KvNewCustomTrafoRef(0, 0, c.src, c.dst, nullptr, nullptr);
        ASSERT_NE(trafo, nullptr) << LastError();
        double out[3] = {-1, -1, -1};
        EXPECT_EQ(KvDoTrafo(trafo, c.in, out), c.code);
        if (c.code != 0)
        {
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
            EXPECT_EQ(out[0], -1); // nothing written
        }
        KvFreeKvTrafoRef(trafo);
    }
    // Baked into a link, every node of the grid lies within the ranges: the link builds.
    void* trafo = KvNewCustomTrafoRef(0, 0, 'Lab ', 'RGB ', nullptr, nullptr);
    void* link = KvNewKvLink16Ref();
    EXPECT_EQ(KvColorTrafo2Link16(link, trafo, 2), 0) << LastError();
    KvFreeKvLink16Ref(link);
    KvFreeKvTrafoRef(trafo);
}

namespace
{
// A CMYK model for KvSetProfilerTrafo: L* falls with the inks, or (mode 1) is 500
// everywhere, (mode 2) no number beyond 50 % cyan, (mode 3) the paper black and the inks
// lighter (and greyer, to stay real colours), (mode 4) L* 300 between 40 and 90 % cyan
// only, the paper and solids sound.
unsigned long Model(const double* in, double* out, void* user)
{
    const int mode = *static_cast<int*>(user);
    const double s = in[0] + in[1] + in[2] + in[3];
    out[0] = std::max(3.0, 95 - s * 0.22);
    out[1] = -in[0] * 0.3 + in[1] * 0.6;
    out[2] = -in[0] * 0.4 + in[2] * 0.8 - in[1] * 0.1;
    if (mode == 1) out[0] = 500;
    if (mode == 2 && in[0] > 50) out[0] = std::numeric_limits<double>::quiet_NaN();
    if (mode == 3)
    {
        out[0] = 5 + s * 0.2;
        out[1] *= 0.1;
        out[2] *= 0.1;
    }
    if (mode == 4 && in[0] > 40 && in[0] < 90) out[0] = 300;
    return 0;
}
} // namespace

// A device model given for a printer stands for its measurements: sampled over a grid of
// its device values (every corner and the tones between), its colours pass the checks
// measured data pass before any table is computed, on the calculation's road and on the
// separation's; the refusal names the transform and the grid point. A model sound at the
// paper and solids only (mode 4) used to answer 0 with L* 100 at 30 % cyan.
TEST(KvDataGate, PrinterModelIsCheckedOverAGridOfItsDeviceValues)
{
    const struct
    {
        int mode;
        long code;
        const char* named;
    } cases[] = {
        {0, 0, ""},
        {1, 10,
         "profiler model (KvSetProfilerTrafo): its colours over a grid of the device values: "
         "patch 1, field LAB_L: 500"},
        {2, 10, "field LAB_L: the value is no finite number (device values CMYK 75 0 0 0)"},
        {3, 10, "the paper (patch 1, LAB_L 5) is not lighter than the solid CMYK_C (patch 5"},
        {4, 10,
         "profiler model (KvSetProfilerTrafo): its colours over a grid of the device values: "
         "patch 3, field LAB_L: 300 is not within 0 to 110 of 'Lab' (device values CMYK 50 0 "
         "0 0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        int mode = c.mode;
        VectorSource d{kDevice}, p{kLab};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', Model, &mode);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, static_cast<int>(kDevice.size()), &dcs, &pcs), 0);
        ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0);
        // The separation reads the model's colours by the same ranges; the paper against
        // the solids is the printer calculation's own check.
        void* separation = KvGetProfilerSeparation(profiler);
        const bool outOfRange = c.code != 0 && c.mode != 3;
        EXPECT_EQ(separation == nullptr, outOfRange);
        if (outOfRange) EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        if (separation != nullptr) KvFreeKvTrafoRef(separation);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), c.code) << LastError();
        if (*c.named != 0) EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        KvFreeKvTrafoRef(model);
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

namespace
{
// An RGB display-like model: L* rises with the channels.
unsigned long RgbModel(const double* in, double* out, void*)
{
    out[0] = 5 + (in[0] + in[1] + in[2]) * 90 / 765;
    out[1] = (in[0] - in[1]) * 0.2;
    out[2] = (in[1] - in[2]) * 0.2;
    return 0;
}
} // namespace

// A model replaces the fit of the chart, so it takes the chart's device values: an RGB
// model over a CMYK chart answered 0 with an RGB profile, every CMYK patch dropped unread.
TEST(KvDataGate, APrinterModelTakesTheDeviceValuesOfItsChart)
{
    const struct
    {
        int srcDim;
        unsigned long srcType;
        long code;
    } cases[] = {{3, 'RGB ', 10}, {3, 0, 10}, {4, 'CMYK', 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.srcType);
        int mode = 0;
        VectorSource d{kDevice}, p{kLab};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        void* model = c.srcDim == 3
                          ? KvNewCustomTrafoRef(3, 3, c.srcType, 'Lab ', RgbModel, nullptr)
                          : KvNewCustomTrafoRef(4, 3, c.srcType, 'Lab ', Model, &mode);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, static_cast<int>(kDevice.size()), &dcs, &pcs), 0);
        ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), c.code) << LastError();
        if (c.code != 0)
            EXPECT_NE(LastError().find("profiler data: device set: typed 'CMYK' (4 channels), "
                                       "but the profiler's transform (KvSetProfilerTrafo) takes"),
                      std::string::npos)
                << LastError();
        KvFreeKvTrafoRef(model);
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

namespace
{
// A transform for a direct link: CMYK to Lab (or CMYK, or one channel), sound in mode 0;
// mode 1 L* up to 190, 2 a* up to 700, 3 no number, 4 no number off cyan's quarters
// (between the gate's grid points), 5 inks up to 200 %.
unsigned long LinkTrafo(const double* in, double* out, void* user)
{
    const int mode = *static_cast<int*>(user);
    const double l = std::max(5.0, 95 - 0.4 * in[0] - 0.45 * in[1] - 0.1 * in[2] - 0.8 * in[3]);
    out[0] = mode == 1 ? 2 * l : l;
    out[1] = (-0.35 * in[0] + 0.7 * in[1]) * (mode == 2 ? 10 : 1);
    out[2] = -0.5 * in[0] + 0.85 * in[2];
    if (mode == 3 || (mode == 4 && std::fmod(in[0], 25.0) != 0))
        out[0] = std::numeric_limits<double>::quiet_NaN();
    if (mode == 5)
        for (int c = 0; c < 4; ++c)
            out[c] = 2 * in[c];
    return 0;
}
} // namespace

// A "DirectLink" profile written of the profiler's transform takes what the printer
// profile of a model takes: ends a profile's header holds and answers within the ranges
// of the destination's type. A link typed 'ZZZZ' to Lab or CMYK to 'kelv', L* 190 and a*
// 700 clipped into the tables all answered 0; a transform of no number answered 2 naming
// no transform.
TEST(KvDataGate, ADirectLinkTransformPassesTheGateOfItsEnds)
{
    int mode = 0;
    void* unknown = KvNewCustomTrafoRef(3, 3, 'ZZZZ', 'Lab ', LinkTrafo, &mode);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_NE(LastError().find("source's colour type 'ZZZZ' is no colour type"), std::string::npos)
        << LastError();
    const struct
    {
        int mode;
        int dstDim;
        unsigned long dst;
        long code;
        const char* named;
    } cases[] = {
        {0, 3, 'Lab ', 0, ""},
        {1, 3, 'Lab ', 10, "its values over a grid of its source: patch 1, field LAB_L: 190"},
        {2, 3, 'Lab ', 10, "field LAB_A: -262.5 is not within -200 to 200"},
        {3, 3, 'Lab ', 10, "the value is no finite number (device values CMYK 0 0 0 0)"},
        {4, 3, 'Lab ', 2, "the profiler's transform (KvSetProfilerTrafo): table fill"},
        {5, 4, 'CMYK', 10, "field CMYK_C: 150 is not within 0 to 100"},
        {0, 1, 'kelv', 10, "its destination is typed 'kelv'"},
        {0, 4, 'DENS', 10, "its destination is typed 'DENS'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.dstDim);
        mode = c.mode;
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        void* trafo = KvNewCustomTrafoRef(4, c.dstDim, 'CMYK', c.dst, LinkTrafo, &mode);
        ASSERT_NE(trafo, nullptr) << LastError();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "DirectLink"), 0);
        ASSERT_EQ(KvSetProfilerTrafo(profiler, trafo), 0);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), c.code) << LastError();
        if (*c.named != 0) EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        KvFreeKvTrafoRef(trafo);
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// A chart that stands for a device, as a profile would, passes the same checks on every
// road that fits a model to it: a chart file as a link's source (KvLinkProfiles), a chart
// file or chart text given as the "SrcProfile" of a device link, and the pairs of a direct
// link. Its paper is lighter than its solids, and each ink varies and is printed nearly
// alone. The device link from the option and the direct link used to take every chart:
// lone 10 % tints among greys linked cyan 100 to a grey (43.69 33.19 29.96 0), and a
// cyan that never varies to paper.
TEST(KvDataGate, AChartStandingForADeviceIsCheckedOnEveryRoad)
{
    icctest::TempDir dir;
    const std::string profile = dir.File("cmyk.icc"), out = dir.File("link.icc");
    CMYKPrinter().WriteFile(KvFileSpec(profile.c_str(), kFolderNone), 2, true, true);
    Patches darkPaper = kLab;
    darkPaper[0][0] = 10.0;
    // Greys balanced along a curve, each ink alone only as a 10 % tint.
    Patches loneTints = {{0, 0, 0, 0},    {0, 0, 0, 50},   {0, 0, 0, 100},   {10, 7, 6, 0},
                         {25, 18, 17, 0}, {50, 40, 38, 0}, {75, 66, 63, 0},  {100, 100, 100, 0},
                         {10, 0, 0, 0},   {0, 10, 0, 0},   {0, 0, 10, 0}};
    const Patches loneTintsLab = {{95, 0, 2},  {55, 0, 0}, {16, 0, 0}, {88, 0, 1},
                                  {75, 0, 0},  {58, 0, 0}, {40, 0, 0}, {25, 0, 0},
                                  {88, -6, -8}, {88, 10, -1}, {93, -1, 12}};
    const Patches noCyan = {{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0},
                            {0, 0, 0, 100}, {0, 50, 50, 0}, {0, 0, 0, 50}};
    const Patches noCyanLab = {{95, 0, 2}, {48, 74, -3}, {89, -5, 93},
                               {16, 0, 0}, {60, 40, 50}, {55, 0, 0}};
    const struct
    {
        const char* name;
        Patches device, lab;
        const char* named; // empty: taken
    } charts[] = {
        {"sound", kDevice, kLab, ""},
        {"paper at L* 10", kDevice, darkPaper, "measured set: the paper (patch 1, LAB_L 10)"},
        {"lone 10 % tints", loneTints, loneTintsLab,
         "device set: CMYK_C, CMYK_M, CMYK_Y are each printed nearly alone in no patch"},
        {"cyan never varies", noCyan, noCyanLab, "device set: CMYK_C (0) takes one value only"},
    };
    for (const auto& c : charts)
    {
        SCOPED_TRACE(c.name);
        KvMatrix d(4, static_cast<int>(c.device.size()), 'CMYK'),
            m(3, static_cast<int>(c.device.size()), 'Lab ');
        for (size_t i = 0; i < c.device.size(); ++i)
        {
            for (int k = 0; k < 4; ++k)
                d(k, static_cast<int>(i)) = c.device[i][static_cast<size_t>(k)];
            for (int k = 0; k < 3; ++k)
                m(k, static_cast<int>(i)) = c.lab[i][static_cast<size_t>(k)];
        }
        const std::string text = KvColorChart(d, m, nullptr).WriteToString().c_str();
        const std::string chart = dir.File("chart.txt");
        std::ofstream(chart) << text;
        const auto expect = [&](long r, const std::string& set)
        {
            if (*c.named == 0)
                EXPECT_EQ(r, 0) << LastError();
            else
            {
                EXPECT_EQ(r, 10);
                EXPECT_NE(LastError().find(set + ": " + c.named), std::string::npos)
                    << LastError();
            }
        };

        KvFileSpec* src = KvNewFileSpecRef();
        KvFileSpec* dst = KvNewFileSpecRef();
        KvFileSpec* link = KvNewFileSpecRef();
        KvName2FileSpec(src, chart.c_str());
        KvName2FileSpec(dst, profile.c_str());
        KvName2FileSpec(link, out.c_str());
        expect(KvLinkProfiles(link, src, dst, 0, 1, 0, nullptr, nullptr),
               "device link: chart chart.txt");
        KvFreeFileSpecRef(link);
        KvFreeFileSpecRef(dst);
        KvFreeFileSpecRef(src);

        for (const bool asText : {false, true})
        {
            SCOPED_TRACE(asText ? "SrcProfileData" : "chart file");
            void* profiler = KvNewKvProfilerRef();
            void* result = KvNewICCProfileRef();
            EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
            EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", "DeviceLink"), 0);
            EXPECT_EQ(KvSetProfilerOption(profiler, "SrcProfile",
                                          asText ? "ProfileData" : chart.c_str()),
                      0);
            // The companion option is one the profiler reads (it used to be answered 3,
            // "no option the profiler reads", and stored all the same).
            if (asText) EXPECT_EQ(KvSetProfilerOption(profiler, "SrcProfileData", text.c_str()), 0);
            EXPECT_EQ(KvSetProfilerOption(profiler, "DstProfile", profile.c_str()), 0);
            expect(KvCalcProfile(profiler, result, nullptr, nullptr),
                   asText ? "SrcProfile: chart data (SrcProfileData)"
                          : "SrcProfile: chart chart.txt");
            KvFreeICCProfileRef(result);
            KvFreeKvProfilerRef(profiler);
        }

        expect(CalcSmallProfile('CMYK', c.device, 'Lab ', c.lab, "DirectLink"), "profiler data");
    }
}

// A chart of emission spectra measures a display's light: beside ink values it is no
// print's colour, on KvLinkProfiles as on KvLinkProfilesEx. The same spectra read as
// remission stand for the print (a CMYK chart of E_380..E_730 used to be linked, 0).
TEST(KvDataGate, AChartOfEmissionBesideInksIsNoPrintToLink)
{
    icctest::TempDir dir;
    const std::string profile = dir.File("cmyk.icc"), out = dir.File("link.icc");
    CMYKPrinter().WriteFile(KvFileSpec(profile.c_str(), kFolderNone), 2, true, true);
    for (const unsigned long type : {'refl', 'emis'})
    {
        SCOPED_TRACE(type);
        const int n = static_cast<int>(kDevice.size());
        KvMatrix d(4, n, 'CMYK'), m(36, n, type);
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < 4; ++k)
                d(k, i) = kDevice[static_cast<size_t>(i)][static_cast<size_t>(k)];
            // A flat spectrum of the patch's lightness.
            const double y = std::pow((kLab[static_cast<size_t>(i)][0] + 16) / 116, 3);
            for (int k = 0; k < 36; ++k)
                m(k, i) = y;
        }
        const std::string chart = dir.File("chart.txt");
        std::ofstream(chart) << KvColorChart(d, m, nullptr).WriteToString().c_str();
        KvFileSpec* src = KvNewFileSpecRef();
        KvFileSpec* dst = KvNewFileSpecRef();
        KvFileSpec* link = KvNewFileSpecRef();
        KvName2FileSpec(src, chart.c_str());
        KvName2FileSpec(dst, profile.c_str());
        KvName2FileSpec(link, out.c_str());
        const long r = KvLinkProfiles(link, src, dst, 0, 1, 0, nullptr, nullptr);
        if (type == 'refl')
            EXPECT_EQ(r, 0) << LastError();
        else
        {
            EXPECT_EQ(r, 10);
            EXPECT_NE(LastError().find("device link: chart chart.txt: measured set typed 'emis', "
                                       "emission spectra: the light of a source, not the colour "
                                       "of a print, beside device values typed 'CMYK'"),
                      std::string::npos)
                << LastError();
        }
        KvFreeFileSpecRef(link);
        KvFreeFileSpecRef(dst);
        KvFreeFileSpecRef(src);
    }
}

// A print shown on a display: the link's destination is the display's RGB profile and the
// colours measured of it are the light it emits, as emission spectra. Such a set links; the
// same spectra beside ink values are refused above.
TEST(KvDataGate, ADisplayMeasuredAsEmissionSpectraLinks)
{
    icctest::TempDir dir;
    const std::string printer = dir.File("cmyk.icc"), out = dir.File("link.icc");
    const std::string display = TestData("icc/compatibleWithAdobeRGB1998.icc");
    CMYKPrinter().WriteFile(KvFileSpec(printer.c_str(), kFolderNone), 2, true, true);
    // The display's values for each ink patch, and the light it shows: a flat spectrum of
    // the patch's lightness.
    Patches rgb, emission;
    for (size_t i = 0; i < kDevice.size(); ++i)
    {
        const std::vector<double>& v = kDevice[i];
        rgb.push_back({255 * (1 - v[0] / 100) * (1 - v[3] / 100),
                       255 * (1 - v[1] / 100) * (1 - v[3] / 100),
                       255 * (1 - v[2] / 100) * (1 - v[3] / 100)});
        emission.push_back(std::vector<double>(36, 100 * std::pow((kLab[i][0] + 16) / 116, 3)));
    }
    const int n = static_cast<int>(kDevice.size());
    VectorSource s1{kDevice}, s2{rgb}, s3{emission};
    KvVectorDataSet set1 = DataSet('CMYK', s1), set2 = DataSet('RGB ', s2),
                    set3 = DataSet('emis', s3);
    KvFileSpec* src = KvNewFileSpecRef();
    KvFileSpec* dst = KvNewFileSpecRef();
    KvFileSpec* link = KvNewFileSpecRef();
    KvName2FileSpec(src, printer.c_str());
    KvName2FileSpec(dst, display.c_str());
    KvName2FileSpec(link, out.c_str());
    EXPECT_EQ(KvLinkProfilesEx(link, src, dst, n, &set1, &set2, &set3, 2, 3, nullptr, nullptr), 0)
        << LastError();
    KvICCProfile written;
    written.ReadFile(KvFileSpec(out.c_str(), kFolderNone), KvICCProfileBasic::kReadAll);
    EXPECT_EQ(written.Header().deviceClass, 'link');
    EXPECT_EQ(written.Header().colorSpace, 'CMYK');
    EXPECT_EQ(written.Header().pcs, 'RGB ');
    KvFreeFileSpecRef(link);
    KvFreeFileSpecRef(dst);
    KvFreeFileSpecRef(src);
}

// Averaging, removing redundancies, correcting and smoothing measurements of a polar
// type work on its Cartesian form: hues 358 and 2 average to 0, not to 180, and the
// session keeps the type it was given.
TEST(KvDataGate, CorrectionStepsAverageHuesAroundTheCircle)
{
    const Patches device = {{0, 0, 0, 0},  {100, 0, 0, 0},  {0, 100, 0, 0},
                            {0, 0, 100, 0}, {0, 0, 0, 100}, {0, 50, 50, 0}, {0, 50, 50, 0}};
    const Patches lch = {{95, 3, 100}, {55, 37, 233}, {48, 74, 358}, {89, 93, 93},
                         {16, 1, 300}, {60, 30, 358}, {60, 30, 2}};
    const struct
    {
        const char* key;
        bool twoCharts;
        int patch; // the averaged M+Y patch in the result
    } cases[] = {{"Averaging", true, 5}, {"Redundancy", false, 5}, {"Correct", false, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        void* session = KvNewKvCorrectionRef();
        for (int k = 0; k < (c.twoCharts ? 2 : 1); ++k)
        {
            // Two charts: the duplicate patch at hue 358 in one, 2 in the other.
            Patches pcs = lch;
            if (c.twoCharts) pcs[5][2] = pcs[6][2] = k == 0 ? 358 : 2;
            VectorSource d{device}, p{pcs};
            KvVectorDataSet dcs = DataSet('CMYK', d), m = DataSet('LCh ', p);
            ASSERT_EQ(KvCorrectionSetData(session, static_cast<int>(device.size()), &dcs, &m), 0)
                << LastError();
        }
        ASSERT_EQ(KvDoCorrection(session, c.key, "1", nullptr, nullptr), 0) << LastError();
        long type = 0;
        ASSERT_EQ(KvCorrectionGetDataInfo(session, nullptr, nullptr, nullptr, nullptr, &type), 0);
        EXPECT_EQ(static_cast<unsigned long>(type), 'LCh ');
        double dev[4] = {}, v[3] = {};
        ASSERT_EQ(KvCorrectionGetDataSample(session, c.patch, 4, 3, dev, v), 0);
        EXPECT_EQ(dev[1], 50.0);
        // The hue near 0 (either side of the circle), the chroma near 30.
        EXPECT_LT(std::min(v[2], 360.0 - v[2]), 5.0) << v[2];
        EXPECT_NEAR(v[1], 30.0, 3.0);
        // Saving passes the colours on in the type they have.
        icctest::TempDir dir;
        const std::string path = dir.File("saved.txt");
        KvFileSpec* file = KvNewFileSpecRef();
        KvName2FileSpec(file, path.c_str());
        ASSERT_EQ(KvCorrectionWriteData(session, file), 0) << LastError();
        const KvColorChart saved{KvFileSpec(path.c_str(), kFolderNone)};
        EXPECT_EQ(saved.GetMatrix('LCh ').GetType(), 'LCh ');
        KvFreeFileSpecRef(file);
        KvFreeKvCorrectionRef(session);
    }
}

// Smoothing a press chart typed LCh gives the colours smoothing it typed Lab gives (a
// magenta with yellow near hue 0 kept its hue, where it used to move by ΔE 64).
TEST(KvDataGate, SmoothingAPolarChartMatchesItsCartesianForm)
{
    const std::string path = TestData("press/FOGRA28L.ti3");
    const KvColorChart chart{KvFileSpec(path.c_str(), kFolderNone)};
    const Patches cmyk = PressPatches(chart, 'CMYK'), lab = PressPatches(chart, 'Lab ');
    const Patches lch = Mapped(lab,
                               [&](double v, size_t i, size_t c)
                               {
                                   const double a = lab[i][1], b = lab[i][2];
                                   if (c == 0) return v;
                                   if (c == 1) return std::hypot(a, b);
                                   const double h = std::atan2(b, a) * 180.0 / M_PI;
                                   return h < 0 ? h + 360.0 : h;
                               });
    const auto smoothed = [&](unsigned long type, const Patches& pcs)
    {
        VectorSource d{cmyk}, p{pcs};
        KvVectorDataSet dcs = DataSet('CMYK', d), m = DataSet(type, p);
        void* session = KvNewKvCorrectionRef();
        EXPECT_EQ(KvCorrectionSetData(session, static_cast<int>(cmyk.size()), &dcs, &m), 0);
        EXPECT_EQ(KvDoCorrection(session, "Smooth", "1", nullptr, nullptr), 0) << LastError();
        long outType = 0;
        KvCorrectionGetDataInfo(session, nullptr, nullptr, nullptr, nullptr, &outType);
        EXPECT_EQ(static_cast<unsigned long>(outType), type);
        Patches out;
        for (size_t i = 0; i < cmyk.size(); ++i)
        {
            double dev[4] = {}, v[3] = {};
            EXPECT_EQ(KvCorrectionGetDataSample(session, static_cast<long>(i), 4, 3, dev, v), 0);
            if (type == 'LCh ')
            {
                const double h = v[2] * M_PI / 180.0;
                out.push_back({v[0], v[1] * std::cos(h), v[1] * std::sin(h)});
            }
            else
                out.push_back({v[0], v[1], v[2]});
        }
        KvFreeKvCorrectionRef(session);
        return out;
    };
    const Patches a = smoothed('Lab ', lab), b = smoothed('LCh ', lch);
    ASSERT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::hypot(std::hypot(a[i][0] - b[i][0], a[i][1] - b[i][1]),
                                           a[i][2] - b[i][2]));
    EXPECT_LT(worst, 0.05);
}

// The lights of the adaptation and the colorant colours set through the profiler's own
// setter pass the data gate as the data sets and a profile's colorants do: answered 3
// with the gate's message (stored, as any refused value, for the calculation to refuse);
// they used to be answered 0. Set or brought by an options file, they are refused before
// any work with the setter's 3, naming the call that brought them and the field without a
// patch (an option holds one colour; the calculation answered 10 naming the setter for an
// imported value).
TEST(KvDataGate, ProfilerLightsAndColorantColoursPassTheGate)
{
    // An emission spectrum of 36 values (380 to 730 nm), negative from 500 nm on.
    std::string negativeLight;
    for (int i = 0; i < 36; ++i)
        negativeLight += i < 12 ? "50 " : "-50 ";
    // The program sends a light's spectrum, with the observer after it.
    std::string equalLight;
    for (int i = 0; i < 36; ++i)
        equalLight += "100.000000 ";
    equalLight += "10 Degrees";
    std::string transmission = "Teal,tran,";
    for (int i = 0; i < 36; ++i)
        transmission += "0.5 ";
    const struct
    {
        const char* key;
        const char* value;
        long result; // of the setter and the calculation
        const char* named;
    } cases[] = {
        {"SrcIllumination", "D50", 0, ""},
        {"DstIllumination", "D65 10 Degrees", 0, ""},
        // Every light name takes an observer after it.
        {"SrcIllumination", "A 2 Degrees", 0, ""},
        {"DstIllumination", "F11 10 Degrees", 0, ""},
        {"SrcIllumination", "Equal 2 Degrees", 0, ""},
        {"DstIllumination", "XYZ 95.04 100 108.88", 0, ""},
        // An option holds one colour: its refusal names the field, no patch.
        {"SrcIllumination", "XYZ -5 100 80", 3,
         "KvSetProfilerOption: SrcIllumination: XYZ_X: -5 is not within 0 to"},
        {"DstIllumination", "Lab 300 0 0", 3, "KvSetProfilerOption: DstIllumination: LAB_L: 300"},
        {"SrcIllumination", "Kelvin 0", 3,
         "KvSetProfilerOption: SrcIllumination: Kelvin: 0 is not"},
        {"SrcIllumination", negativeLight.c_str(), 3,
         "KvSetProfilerOption: SrcIllumination: E_500"},
        {"DstIllumination", equalLight.c_str(), 0, ""},
        {"SrcIllumination", "no such light", 3,
         "SrcIllumination: \"no such light\" names no light"},
        {"ChannelInfo0", "Cyan,Lab,55 -37 -50", 0, ""},
        {"ChannelInfo1", "Magenta", 0, ""},
        {"ChannelInfo0", "Cyan,Lab,1000 0 0", 3, "KvSetProfilerOption: ChannelInfo0: LAB_L: 1000"},
        {"DstChannelInfo2", "Teal;XYZ;-5 -5 -5", 3, "KvSetProfilerOption: DstChannelInfo2: XYZ_X"},
        {"ChannelInfo0", "Cyan,CMYK,50 50 50 50", 3, "a measured set typed 'CMYK'"},
        {"ChannelInfo0", "Cyan,Lab,50 0", 3, "ChannelInfo0: \"50 0\" is not a Lab colour"},
        // Each word wholly one number, as the profile handle's colorant entries take them.
        {"ChannelInfo0", "Cyan,Lab,--55 -37 -50", 3, "ChannelInfo0: \"--55\" in \"--55 -37 -50\""},
        {"ChannelInfo0", "Cyan,Lab,55 -37 -50 junk", 3, "ChannelInfo0: \"junk\" in"},
        {"DstChannelInfo1", "Magenta,Lab,48 74-3", 3, "DstChannelInfo1: \"74-3\" in"},
        // The entry is read whole: name, colour type, colour and nothing after them.
        {"ChannelInfo0", "Cyan,Lab,55 -37 -50;", 0, ""},
        {"ChannelInfo0", "Cyan,Lab,55 -37 -50,junk", 3,
         "ChannelInfo0: a colorant entry is a name, a colour type and a colour, not \"junk\""},
        {"ChannelInfo0", "Cyan,Lab,55 -37 -50;90 0 0", 3,
         "ChannelInfo0: a colorant entry is a name, a colour type and a colour, not \"90 0 0\""},
        {"ChannelInfo0", "Cyan,Lab,,55 -37 -50", 3,
         "ChannelInfo0: an empty field comes before \"55 -37 -50\""},
        {"DstChannelInfo3", "Cyan,junk", 3, "DstChannelInfo3: no colour type is \"junk\""},
        // An ink's colour is a print's: densities and a film's transmission give none.
        {"ChannelInfo0", "Cyan,DENS,1 0 0 0", 3,
         "KvSetProfilerOption: ChannelInfo0: typed 'CMYK-Density', densities"},
        {"DstChannelInfo1", transmission.c_str(), 3,
         "KvSetProfilerOption: DstChannelInfo1: typed 'Transmission'"},
    };
    icctest::TempDir dir;
    const std::string path = dir.File("options.txt");
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        void* profiler = KvNewKvProfilerRef();
        EXPECT_EQ(KvSetProfilerOption(profiler, c.key, c.value), c.result == 0 ? 0 : 3);
        if (c.result != 0) EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        if (c.result != 0)
        {
            VectorSource d{kDevice}, p{kLab};
            KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
            void* profile = KvNewICCProfileRef();
            ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
            ASSERT_EQ(KvSetProfilerData(profiler, static_cast<int>(kDevice.size()), &dcs, &pcs),
                      0);
            EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), c.result);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
            KvFreeICCProfileRef(profile);
        }
        KvFreeKvProfilerRef(profiler);
        if (c.result == 0) continue;

        // Imported: stored unasked, refused before any work.
        std::ofstream(path, std::ios::binary)
            << "ProfileType = Printer\n" << c.key << " = \"" << c.value << "\"\n";
        VectorSource d{kDevice}, p{kLab};
        KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p);
        profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, static_cast<int>(kDevice.size()), &dcs, &pcs), 0);
        ASSERT_EQ(KvImportProfilerOptions(profiler, file), 0) << LastError();
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), c.result);
        // Named by the call that brought the value.
        std::string named = c.named;
        const std::string setter = "KvSetProfilerOption";
        if (named.compare(0, setter.size(), setter) == 0)
            named = "KvImportProfilerOptions" + named.substr(setter.size());
        EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
    KvFreeFileSpecRef(file);
}

// A colorant key of the profiler is its family's prefix and a channel number, read whole:
// trailing text, a sign or a blank is refused (3, stored all the same), as the importer
// drops such a key; each used to be answered 0.
TEST(KvDataGate, ProfilerColorantKeysAreReadWhole)
{
    const struct
    {
        const char* key;
        long result;
    } cases[] = {{"ChannelInfo1", 0},    {"DstChannelInfo12", 0}, {"ChannelInfo1junk", 3},
                 {"ChannelInfo+2", 3},   {"ChannelInfo 3", 3},    {"ChannelInfo", 3},
                 {"DstChannelInfo0x", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        void* profiler = KvNewKvProfilerRef();
        EXPECT_EQ(KvSetProfilerOption(profiler, c.key, "Teal,Lab,50 -20 -30"), c.result);
        if (c.result != 0)
            EXPECT_NE(LastError().find(std::string(c.key) + ": no colorant key"), std::string::npos)
                << LastError();
        KvFreeKvProfilerRef(profiler);
    }
}

// Greys are balanced by colour: densities give none, and the refusal names the set (it
// came from inside the calculation, "no conversion of a colour typed 'CMYK-Density' to
// 'Lab'", naming none).
TEST(KvDataGate, GreyBalanceRefusesDensitiesByTheirSet)
{
    const int n = static_cast<int>(kDevice.size());
    VectorSource d{kDevice}, p{Densities(kLab)};
    KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('DENS', p);
    for (const bool adjust : {false, true})
    {
        SCOPED_TRACE(adjust);
        void* lin = KvNewKvLinearizationRef();
        EXPECT_EQ(adjust ? KvAdjustGrayBalance(lin, n, &dcs, &pcs)
                         : KvCalcGrayBalance(lin, n, &dcs, &pcs),
                  10);
        EXPECT_NE(LastError().find("linearization: measured set: typed 'CMYK-Density', "
                                   "densities, which give no colour"),
                  std::string::npos)
            << LastError();
        KvFreeKvLinearizationRef(lin);
    }
}

// A grey is balanced from three channels or more: one channel is refused naming the
// function, the set and its type.
TEST(KvDataGate, GreyBalanceOfOneChannelNamesTheFunctionAndSet)
{
    VectorSource d{{{0}, {50}, {100}}}, p{{{95, 0, -2}, {60, 0, 0}, {20, 0, 0}}};
    KvVectorDataSet dcs = DataSet('GRAY', d), pcs = DataSet('Lab ', p);
    for (const bool adjust : {false, true})
    {
        void* lin = KvNewKvLinearizationRef();
        EXPECT_EQ(adjust ? KvAdjustGrayBalance(lin, 3, &dcs, &pcs)
                         : KvCalcGrayBalance(lin, 3, &dcs, &pcs),
                  3);
        EXPECT_NE(
            LastError().find(std::string(adjust ? "KvAdjustGrayBalance" : "KvCalcGrayBalance") +
                             ": grey balance: the device set typed 'GRAY' has 1 channel; a "
                             "grey is balanced from at least three"),
            std::string::npos)
            << LastError();
        KvFreeKvLinearizationRef(lin);
    }
}

// A chart whose C, M and Y are printed only together (the paper, a black and one grey)
// cannot characterise a printer nor give a curve for each ink: a printer profile, a link
// from the chart, a linearization and a reference to linearize to refuse it with 10 naming
// the channels. Each answered 0: a printer that printed cyan as a grey, identity curves,
// and curves that took all cyan, magenta and yellow away. The press data still pass.
TEST(KvDataGate, ChartWhoseInksVaryOnlyTogetherCharacterisesNothing)
{
    const Patches grey = {{0, 0, 0, 0}, {0, 0, 0, 100}, {50, 50, 50, 0}};
    const Patches greyLab = {{95, 0, 2}, {16, 0, 0}, {50, 1, -1}};
    const char* const together = "CMYK_C, CMYK_M, CMYK_Y are each printed nearly alone in no patch";
    const char* const noRamps = "no ramp of CMYK_C, CMYK_M, CMYK_Y";
    EXPECT_EQ(CalcSmallProfile('CMYK', grey, 'Lab ', greyLab), 10);
    EXPECT_NE(LastError().find(together), std::string::npos) << LastError();
    // Greys balanced along a curve (M and Y rise with C, not in proportion) tell the inks
    // apart no better: the printer printed cyan, magenta and yellow as one grey. A chart as
    // small, whose inks are each printed nearly alone somewhere, is taken.
    const Patches balanced = {{0, 0, 0, 0},    {0, 0, 0, 50},   {0, 0, 0, 100},
                              {10, 7, 6, 0},   {25, 18, 17, 0}, {50, 40, 38, 0},
                              {75, 66, 63, 0}, {100, 100, 100, 0}};
    const Patches balancedLab = {{95, 0, 2},  {55, 0, 0}, {16, 0, 0}, {88, 0, 1},
                                 {75, 0, 0},  {58, 0, 0}, {40, 0, 0}, {25, 0, 0}};
    EXPECT_EQ(CalcSmallProfile('CMYK', balanced, 'Lab ', balancedLab), 10);
    EXPECT_NE(LastError().find(together), std::string::npos) << LastError();
    // Nor does one grey nudged by a percent among them (C 50 M 41 Y 37 beside 50/40/38),
    // nor cyan printed only under as much magenta and yellow: each ink is told apart only
    // by a patch that prints it nearly alone. That patch must reach near the most of the
    // ink the chart prints (within 10 % of the range): a 10 % tint of each ink alone among
    // greys up to 100 % let a link print C 100 as a grey, a 30 % tint cyan at half strength.
    // The greys of a chart whose inks stop at 95 (an ink limit) are reached at 85. Every
    // other ink may be up to a fifth of the ink told apart. The patches go ahead of the
    // greys: which patch comes first tells nothing.
    const struct
    {
        Patches extra;
        const char* named;
        const char* amounts;
        double greys; // the balanced greys' inks scaled by this
    } nudged[] = {
        {{{50, 41, 37, 0}}, together, "CMYK_C none / 100, CMYK_M none / 100", 1.0},
        {{{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}, {50, 41, 37, 0}}, nullptr, "", 1.0},
        {{{0, 100, 0, 0}, {0, 0, 100, 0}, {100, 40, 40, 0}},
         "CMYK_C is printed nearly alone in no patch", "alone / in the chart: CMYK_C none / 100)",
         1.0},
        {{{100, 15, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}}, nullptr, "", 1.0},
        // A trace of each ink alone measures as the paper: it tells no ink apart.
        {{{0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}}, together, "CMYK_C 0.01 / 100", 1.0},
        {{{5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 5, 0}}, together, "CMYK_C 5 / 100", 1.0},
        {{{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}},
         together,
         "CMYK_C 10 / 100, CMYK_M 10 / 100, CMYK_Y 10 / 100",
         1.0},
        {{{30, 0, 0, 0}, {0, 30, 0, 0}, {0, 0, 30, 0}}, together, "CMYK_Y 30 / 100", 1.0},
        {{{100, 0, 0, 0}, {0, 89.9, 0, 0}, {0, 0, 100, 0}},
         "CMYK_M is printed nearly alone in no patch",
         "CMYK_M 89.9 / 100",
         1.0},
        {{{90, 0, 0, 0}, {0, 90, 0, 0}, {0, 0, 90, 0}}, nullptr, "", 1.0},
        {{{85, 0, 0, 0}, {0, 85, 0, 0}, {0, 0, 85, 0}}, together, "CMYK_C 85 / 100", 1.0},
        {{{85, 0, 0, 0}, {0, 85, 0, 0}, {0, 0, 85, 0}}, nullptr, "", 0.95},
        {{{84.9, 0, 0, 0}, {0, 85, 0, 0}, {0, 0, 85, 0}},
         "CMYK_C is printed nearly alone in no patch",
         "CMYK_C 84.9 / 95",
         0.95},
        {{{100, 40, 40, 0}, {85, 0, 0, 0}, {0, 85, 0, 0}, {0, 0, 85, 0}},
         "CMYK_C is printed nearly alone in no patch",
         "CMYK_C 85 / 100",
         0.95},
        {{{100, 20, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}}, nullptr, "", 1.0},
        {{{100, 20.5, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}},
         "CMYK_C is printed nearly alone in no patch",
         "CMYK_C none / 100",
         1.0},
        {{{100, 0, 0, 0}, {40, 100, 0, 0}, {0, 0, 100, 0}},
         "CMYK_M is printed nearly alone in no patch",
         "CMYK_M none / 100",
         1.0},
    };
    for (const auto& c : nudged)
    {
        Patches chart = balanced, lab = balancedLab;
        for (auto& patch : chart)
            for (size_t ch = 0; ch < 3; ++ch)
                patch[ch] *= c.greys;
        chart.insert(chart.begin(), c.extra.begin(), c.extra.end());
        lab.insert(lab.begin(), c.extra.size(), {60, 0, 0});
        SCOPED_TRACE(::testing::Message() << "row " << &c - nudged);
        EXPECT_EQ(CalcSmallProfile('CMYK', chart, 'Lab ', lab), c.named != nullptr ? 10 : 0)
            << LastError();
        if (c.named != nullptr)
        {
            EXPECT_NE(LastError().find(std::string(c.named) + " ("), std::string::npos)
                << LastError();
            EXPECT_NE(LastError().find(c.amounts), std::string::npos) << LastError();
        }
    }
    const Patches apart = {{0, 0, 0, 0},      {0, 0, 0, 100},   {100, 0, 0, 0},
                           {0, 100, 0, 0},    {0, 0, 100, 0},   {50, 40, 38, 0}};
    const Patches apartLab = {{95, 0, 2},   {16, 0, 0},  {55, -37, -50},
                              {48, 74, -3}, {89, -5, 93}, {58, 0, 0}};
    EXPECT_EQ(CalcSmallProfile('CMYK', apart, 'Lab ', apartLab), 0) << LastError();
    // An ink that never varies (C at 0 throughout, M, Y and K each printed alone) tells as
    // little: the model printed cyan as paper.
    const Patches noCyan = {{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0},
                            {0, 0, 0, 100}, {0, 50, 50, 0}, {0, 0, 0, 50}};
    const Patches noCyanLab = {{95, 0, 2},  {48, 74, -3}, {89, -5, 93},
                               {16, 0, 0},  {60, 40, 50}, {55, 0, 0}};
    EXPECT_EQ(CalcSmallProfile('CMYK', noCyan, 'Lab ', noCyanLab), 10);
    EXPECT_NE(LastError().find("profiler data: device set: CMYK_C (0) takes one value only"),
              std::string::npos)
        << LastError();

    // The same chart with its inks written as fractions of 1 read as inks of at most 1 %,
    // each "printed alone" at 1: a profile that printed a 10 % tint as the solid.
    Patches fractions = apart;
    for (auto& patch : fractions)
        for (double& v : patch)
            v /= 100.0;
    EXPECT_EQ(CalcSmallProfile('CMYK', fractions, 'Lab ', apartLab), 10);
    EXPECT_NE(LastError().find("profiler data: device set: every ink value is at most 1 (1 % "
                               "of its range): ink values written as fractions of 1"),
              std::string::npos)
        << LastError();

    const KvColorChart press{KvFileSpec(TestData("press/FOGRA28L.ti3").c_str(), kFolderNone)};
    VectorSource d{grey}, p{greyLab}, pd{PressPatches(press, 'CMYK')},
        pp{PressPatches(press, 'Lab ')}, rd{pd.patches}, rp{pp.patches};
    KvVectorDataSet dcs = DataSet('CMYK', d), pcs = DataSet('Lab ', p),
                    pressDcs = DataSet('CMYK', pd), pressPcs = DataSet('Lab ', pp),
                    refDcs = DataSet('CMYK', rd), refPcs = DataSet('Lab ', rp);
    const int n = static_cast<int>(pd.patches.size());
    void* lin = KvNewKvLinearizationRef();
    EXPECT_EQ(KvCalcLinearization(lin, 3, &dcs, &pcs, nullptr), 10);
    EXPECT_NE(LastError().find(std::string("linearization: device set: ") + noRamps),
              std::string::npos)
        << LastError();
    EXPECT_EQ(KvCalcReferenceLinearization(lin, n, &pressDcs, &pressPcs, 3, &dcs, &pcs), 10);
    EXPECT_NE(LastError().find(std::string("reference device set: ") + noRamps),
              std::string::npos)
        << LastError();
    EXPECT_EQ(KvCalcReferenceLinearization(lin, n, &pressDcs, &pressPcs, n, &refDcs, &refPcs), 0)
        << LastError();
    // Inks written as fractions of 1: the device set is at fault, and named, whichever
    // entry and side it is given to.
    {
        VectorSource fd{PressPatches(press, 'CMYK')}, fp{PressPatches(press, 'Lab ')};
        for (auto& patch : fd.patches)
            for (double& v : patch)
                v /= 100.0;
        KvVectorDataSet fracDcs = DataSet('CMYK', fd), fracPcs = DataSet('Lab ', fp);
        const struct
        {
            const char* named;
            std::function<long()> call;
        } cases[] = {
            {"linearization: device set: every ink value is at most 1 (1 %",
             [&] { return KvCalcLinearization(lin, n, &fracDcs, &fracPcs, nullptr); }},
            {"linearization: device set: every ink value is at most 1 (1 %",
             [&] { return KvCalcReferenceLinearization(lin, n, &fracDcs, &fracPcs, n, &refDcs, &refPcs); }},
            {"linearization: reference device set: every ink value is at most 1 (1 %",
             [&] { return KvCalcReferenceLinearization(lin, n, &pressDcs, &pressPcs, n, &fracDcs, &fracPcs); }},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.call(), 10) << c.named;
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
    }
    // Paper and solids are the ends every curve pins: without a tint of C, M and Y alone
    // the curves were identities (or straight lines against a reference) no tone went into.
    // (Nor is a tint over another ink: magenta over cyan is no ramp of magenta.)
    const Patches solids = {{0, 0, 0, 0},  {100, 0, 0, 0}, {0, 100, 0, 0},  {0, 0, 100, 0},
                            {0, 0, 0, 50}, {0, 0, 0, 100}, {50, 50, 50, 0}, {50, 50, 0, 0}};
    const Patches solidsLab = {{95, 0, 2}, {55, -37, -50}, {48, 74, -3}, {89, -5, 93},
                               {55, 0, 0}, {16, 0, 0},     {58, 0, 0},   {50, 20, -40}};
    VectorSource sd{solids}, sp{solidsLab};
    KvVectorDataSet solidsDcs = DataSet('CMYK', sd), solidsPcs = DataSet('Lab ', sp);
    EXPECT_EQ(
        KvCalcLinearization(lin, static_cast<int>(solids.size()), &solidsDcs, &solidsPcs, nullptr),
        10);
    EXPECT_NE(LastError().find(std::string("linearization: device set: ") + noRamps + " ("),
              std::string::npos)
        << LastError();
    // Nor does a tint next to an end: it prints as paper or as the solid, and the curves
    // were identities again. A tint of 10 % pins the curve.
    const struct
    {
        double tint;
        long expected;
    } ends[] = {{0.01, 10}, {5, 10}, {95, 10}, {99.99, 10}, {10, 0}, {90, 0}};
    for (const auto& e : ends)
    {
        SCOPED_TRACE(e.tint);
        Patches tinted = solids, tintedLab = solidsLab;
        for (int ch = 0; ch < 3; ++ch)
        {
            Patches::value_type patch(4, 0.0);
            patch[static_cast<size_t>(ch)] = e.tint;
            tinted.push_back(patch);
            // Between the paper and the solid, darkened a little as a print's tints are.
            const double f = std::pow(e.tint / 100.0, 0.8);
            Patches::value_type lab(3);
            for (size_t k = 0; k < 3; ++k)
                lab[k] = solidsLab[0][k] + f * (solidsLab[static_cast<size_t>(ch) + 1][k] -
                                                solidsLab[0][k]);
            tintedLab.push_back(lab);
        }
        VectorSource td{tinted}, tp{tintedLab};
        KvVectorDataSet tintedDcs = DataSet('CMYK', td), tintedPcs = DataSet('Lab ', tp);
        EXPECT_EQ(KvCalcLinearization(lin, static_cast<int>(tinted.size()), &tintedDcs,
                                      &tintedPcs, nullptr),
                  e.expected)
            << LastError();
        if (e.expected != 0)
            EXPECT_NE(LastError().find(noRamps), std::string::npos) << LastError();
    }
    EXPECT_EQ(KvCalcReferenceLinearization(lin, n, &pressDcs, &pressPcs,
                                           static_cast<int>(solids.size()), &solidsDcs, &solidsPcs),
              10);
    EXPECT_NE(LastError().find(std::string("reference device set: ") + noRamps + " ("),
              std::string::npos)
        << LastError();
    // Grey balance and the session's G7 step: greys balanced on a single grey (0), and an
    // internal "promise broken" (2).
    EXPECT_EQ(KvCalcGrayBalance(lin, 3, &dcs, &pcs), 10);
    EXPECT_NE(LastError().find(together), std::string::npos) << LastError();
    KvFreeKvLinearizationRef(lin);
    void* session = KvNewKvCorrectionRef();
    ASSERT_EQ(KvCorrectionSetData(session, 3, &dcs, &pcs), 0) << LastError();
    ASSERT_EQ(KvDoCorrection(session, "ToneValueMode", "G7", nullptr, nullptr), 0);
    EXPECT_EQ(KvDoCorrection(session, "ToneValue", "1", nullptr, nullptr), 10);
    EXPECT_NE(LastError().find(std::string("tone value correction: device set: ") + together),
              std::string::npos)
        << LastError();
    KvFreeKvCorrectionRef(session);
    // The balanced greys with the nudged grey: an internal "promise broken" (2) in G7 mode;
    // the other modes moved the greys by up to 24 L* and printed a cyan target as greys.
    Patches nudgedGreys = balanced, nudgedLab = balancedLab;
    nudgedGreys.push_back({50, 41, 37, 0});
    nudgedLab.push_back({58, 1, -1});
    VectorSource bd{nudgedGreys}, bp{nudgedLab};
    KvVectorDataSet balancedDcs = DataSet('CMYK', bd), balancedPcs = DataSet('Lab ', bp);
    LinkFiles files;
    const struct
    {
        const char* mode;
        std::string profile;
    } modes[] = {
        {"G7", ""},
        {"TR015", ""},
        {"ISO20654", ""},
        {"Profile", files.profile},
        {"Manual", "0 =\n{\n\tAct = true\n\tTV = \"0 50 100\"\n\tTVI = \"0 15 0\"\n}\n"},
    };
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        session = KvNewKvCorrectionRef();
        ASSERT_EQ(KvCorrectionSetData(session, 9, &balancedDcs, &balancedPcs), 0) << LastError();
        ASSERT_EQ(KvDoCorrection(session, "ToneValueMode", m.mode, nullptr, nullptr), 0);
        if (!m.profile.empty())
            ASSERT_EQ(KvDoCorrection(session, "ToneValueProfile", m.profile.c_str(), nullptr,
                                     nullptr),
                      0)
                << LastError();
        EXPECT_EQ(KvDoCorrection(session, "ToneValue", "1", nullptr, nullptr), 10);
        EXPECT_NE(LastError().find(std::string("tone value correction: device set: ") + together),
                  std::string::npos)
            << LastError();
        KvFreeKvCorrectionRef(session);
    }

    KvFileSpec* src = KvNewFileSpecRef();
    KvFileSpec* dst = KvNewFileSpecRef();
    KvFileSpec* link = KvNewFileSpecRef();
    KvName2FileSpec(src, TestData("cgats/it874_crlf.it8").c_str());
    KvName2FileSpec(dst, files.profile.c_str());
    KvName2FileSpec(link, files.out.c_str());
    EXPECT_EQ(KvLinkProfiles(link, src, dst, 0, 1, 0, nullptr, nullptr), 10);
    EXPECT_NE(LastError().find(together), std::string::npos) << LastError();
    KvFreeFileSpecRef(link);
    KvFreeFileSpecRef(dst);
    KvFreeFileSpecRef(src);
}

// Colours asked of a chart's model: every patch's total of inks (or of lights under white)
// within the most one patch of the chart prints, give or take a tenth of a channel's range.
TEST(KvDataGate, AskedPatchesStayWithinTheChartsTotal)
{
    const auto matrix = [](unsigned long type, const Patches& columns)
    {
        const int dim = static_cast<int>(columns.front().size());
        KvMatrix m(dim, static_cast<int>(columns.size()), type);
        for (size_t i = 0; i < columns.size(); ++i)
            for (int c = 0; c < dim; ++c)
                m(c, static_cast<int>(i)) = columns[i][static_cast<size_t>(c)];
        return m;
    };
    const unsigned long rgb = KvSig("RGB "), cmy = KvSig("CMY ");
    // Paper (or white) and each channel alone at its full amount.
    const Patches rgbRamps = {{255, 255, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    const Patches cmyRamps = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    const struct
    {
        const char* what;
        unsigned long type;
        Patches chart, asked;
        const char* named; // in the refusal (10); nullptr when it passes
    } cases[] = {
        {"RGB: black from single lights", rgb, rgbRamps, {{255, 255, 255}, {0, 0, 0}},
         "patch 2 asks for RGB_R 0, RGB_G 0, RGB_B 0, 765 in all, beyond the most the chart "
         "prints in one patch, 255 (by more than 25.5)"},
        {"RGB: a secondary past the margin", rgb, rgbRamps, {{0, 229, 255}},
         "patch 1 asks for RGB_R 0, RGB_G 229, RGB_B 255, 281 in all"},
        {"RGB: a secondary within the margin", rgb, rgbRamps, {{0, 230, 255}}, nullptr},
        {"CMY: a two-ink overprint", cmy, cmyRamps, {{0, 0, 0}, {60, 60, 0}},
         "patch 2 asks for CMY_C 60, CMY_M 60, CMY_Y 0, 120 in all"},
        {"CMY: the chart's own solids", cmy, cmyRamps, cmyRamps, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string message;
        unsigned long error = 0;
        try
        {
            KvCheckWithinChartInks(matrix(c.type, c.chart), "the chart", matrix(c.type, c.asked),
                                   "asked set");
        }
        catch (const KvError& e)
        {
            error = e.GetErr();
            message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        }
        EXPECT_EQ(error, c.named != nullptr ? 10u : 0u) << message;
        if (c.named != nullptr)
        {
            EXPECT_NE(message.find(std::string("asked set: ") + c.named), std::string::npos)
                << message;
        }
    }
}

} // namespace file_KvDataGateTest
