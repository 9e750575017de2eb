// The printer profile end to end: measurement files of the analytic printers through
// the calculator to ICC files of version 2 and 4, read back by the engine, lcms2 and
// Argyll (iccdump, profcheck on the same data); the 'Info' tag and its grade, the
// colorant table of four-colour profiles, the reference-profile road, the embedded
// reference gamut profile, and a cancel that keeps the earlier file.
#include <lcms2.h>
#include <md5.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/Kaleidon/QuillThinnedChart.h"

namespace file_QuillPrinterProfileTest
{

using namespace printertest;
using quilltest::ReadFile;
using quilltest::Str;

namespace
{

// The chart as Argyll's measurement file (device values in percent).
void WriteTI3(const Chart& c, const std::string& path)
{
    const unsigned long type = c.dcs.GetType();
    const char* rep = type == 'CMYK' ? "CMYK_LAB" : type == 'RGB ' ? "RGB_LAB" : "K_LAB";
    const char* fields = type == 'CMYK'   ? "CMYK_C CMYK_M CMYK_Y CMYK_K"
                         : type == 'RGB ' ? "RGB_R RGB_G RGB_B"
                                          : "GRAY_K";
    const double scale = type == 'RGB ' ? 100.0 / 255.0 : 1.0;
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "CTI3\n\nDESCRIPTOR \"Argyll Calibrated Test Chart Information 3\"\n"
                    "ORIGINATOR \"Orvik tests\"\nDEVICE_CLASS \"OUTPUT\"\n");
    std::fprintf(f, "COLOR_REP \"%s\"\n\nNUMBER_OF_FIELDS %d\nBEGIN_DATA_FORMAT\n", rep,
                 c.dcs.Height() + 4);
    std::fprintf(f, "SAMPLE_ID %s LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n", fields);
    std::fprintf(f, "NUMBER_OF_SETS %d\nBEGIN_DATA\n", c.dcs.Width());
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        const KvVector d = c.dcs.GetColVector(j), l = c.pcs.GetColVector(j);
        std::fprintf(f, "%d", j + 1);
        for (int i = 0; i < d.GetDim(); ++i)
            std::fprintf(f, " %.4f", d[i] * scale);
        std::fprintf(f, " %.4f %.4f %.4f\n", l[0], l[1], l[2]);
    }
    std::fprintf(f, "END_DATA\n");
    std::fclose(f);
}

struct Errors
{
    double avg = -1.0, max = -1.0;
};

// Argyll's verdict on the profile against the data (absolute colorimetric, Delta E 76).
Errors Profcheck(const std::string& ti3, const std::string& icc)
{
    std::string out;
    Errors e;
    const int rc = RunCommand("profcheck '" + ti3 + "' '" + icc + "' 2>&1", out);
    const size_t at = out.find("errors: max. =");
    EXPECT_TRUE(rc == 0 && at != std::string::npos) << out.substr(0, 2000);
    if (rc != 0 || at == std::string::npos) return e;
    std::sscanf(out.c_str() + at, "errors: max. = %lf, avg. = %lf", &e.max, &e.avg);
    return e;
}

// The engine's own forward error of the file's absolute colorimetric table on the data.
Errors ForwardError(const std::string& icc, const Chart& c)
{
    KvICCProfile p;
    p.ReadFile(KvFileSpec(icc.c_str(), kFolderNone), KvICCProfile::kReadAll);
    KvSmartPtr<KvTrafo> t(p.NewDCS2PCSTrafo(3, -3, nullptr), true);
    Errors e{0.0, 0.0};
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        const KvVector lab = KvColorConversion('Lab ', t->Transform(c.dcs.GetColVector(j)));
        const double d = lab.Distance(c.pcs.GetColVector(j));
        e.avg += d;
        e.max = std::max(e.max, d);
    }
    e.avg /= c.dcs.Width();
    return e;
}

// "avg/max (Avg/Max Lab)" of the integrity grade in the 'Info' text.
Errors Grade(const std::string& info)
{
    Errors e;
    const std::string key = "\"Integrity (PCS) relative colorimetric\" = \"";
    const size_t at = info.find(key);
    if (at != std::string::npos)
        std::sscanf(info.c_str() + at + key.size(), "%lf/%lf", &e.avg, &e.max);
    return e;
}

uint32_t Get32(const std::string& b, size_t at)
{
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// The type signature of a tag in the file's bytes, 0 without the tag.
uint32_t TagType(const std::string& b, uint32_t sig)
{
    const uint32_t n = Get32(b, 128);
    for (uint32_t i = 0; i < n; ++i)
        if (Get32(b, 132 + 12 * i) == sig) return Get32(b, Get32(b, 136 + 12 * i));
    return 0;
}

// The application's road: the profile is saved only when its calculation succeeded.
unsigned long SaveRoad(QuillProfiler& p, const std::string& path, KvProgress* progress = nullptr)
{
    return ErrorOf(
        [&]
        {
            p.CalcProfile(progress);
            KvFileSpec fileSpec(path.c_str(), kFolderNone);
            p.SaveProfile(fileSpec);
        });
}

// lcms2 opens the file and converts the device's white and black to Lab.
void ExpectLcmsReads(const std::string& path, unsigned long space)
{
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr) << path;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const int channels = KvColorType::GetDim(space);
    const cmsUInt32Number format = channels == 4   ? TYPE_CMYK_DBL
                                   : channels == 3 ? TYPE_RGB_DBL
                                                   : TYPE_GRAY_DBL;
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr) << path;
    double white[4] = {0, 0, 0, 0}, black[4] = {100, 100, 100, 100};
    if (channels == 3) white[0] = white[1] = white[2] = 1.0, black[0] = black[1] = black[2] = 0.0;
    if (channels == 1) white[0] = 100.0, black[0] = 0.0; // grey: amount of white
    cmsCIELab w, k;
    cmsDoTransform(t, white, &w, 1);
    cmsDoTransform(t, black, &k, 1);
    EXPECT_GT(w.L, 95.0) << path;
    EXPECT_LT(k.L, 30.0) << path;
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
}

void ExpectIccdumpReads(const std::string& path)
{
    if (!HaveTool("iccdump")) return;
    std::string out;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}

// A progress that cancels (56) at its n-th report and keeps the fractions reported;
// with a pause each report also waits that long, as on a slow machine.
class CancelAfter : public KvProgress
{
public:
    explicit CancelAfter(int n, int pauseMicroseconds = 0) : fN(n), fPause(pauseMicroseconds) {}
    void DoProgress(double fraction) override
    {
        reports.push_back(fraction);
        if (fPause > 0) std::this_thread::sleep_for(std::chrono::microseconds(fPause));
        if (++calls == fN) throw KvError(56, "cancelled", __FILE__, __LINE__);
    }
    int calls = 0;
    std::vector<double> reports;

private:
    int fN;
    int fPause;
};

} // namespace

// The application's job: the IT8.7/4 chart with measurement noise, default settings,
// graded. Argyll's check of the file on the same data agrees with the engine's own.
TEST(QuillPrinterProfile, CMYKChartAtDefaultSettings)
{
    TempFile cgats("cmyk.txt"), ti3("cmyk.ti3"), icc("Press Proof.icc");
    const Chart chart = ThroughCGATS(CMYKChart(0.3), cgats.path);
    ASSERT_EQ(chart.dcs.Width(), 1617);
    ASSERT_EQ(chart.dcs.GetType(), 'CMYK');
    QuillProfiler p;
    SetData(p, chart);
    p.SetOption("CalcProfileStatistic", "1");
    ASSERT_EQ(SaveRoad(p, icc.path), 0u);

    const std::string bytes = ReadFile(icc.path);
    EXPECT_EQ(Get32(bytes, 8), 0x02400000u);
    EXPECT_EQ(Get32(bytes, 16), uint32_t('CMYK'));
    EXPECT_EQ(Get32(bytes, 12), uint32_t('prtr'));
    EXPECT_NE(bytes.find("\"Integrity (PCS) relative colorimetric\" = "), std::string::npos);
    // Results of the black-point step stay in the store, out of the file.
    EXPECT_TRUE(p.HasOption(".LastBlackPoint"));
    EXPECT_EQ(bytes.find(".LastBlack"), std::string::npos);
    EXPECT_EQ(TagType(bytes, 'clrt'), 0u);

    KvICCProfile back;
    back.ReadFile(KvFileSpec(icc.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    // Without "Description" the target file's name.
    EXPECT_EQ(Str(back.GetDescription()), icc.path.substr(icc.path.rfind('/') + 1));
    for (uint32_t sig : {'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2', 'gamt', 'wtpt', 'bkpt'})
        EXPECT_NE(back.GetTag(sig, false), nullptr) << std::string((char*)&sig, 4);

    const Errors grade = Grade(Str(back.GetText('Info')));
    const Errors own = ForwardError(icc.path, chart);
    EXPECT_GE(grade.avg, 0.0);
    EXPECT_LT(grade.avg, 2.0);
    EXPECT_LT(own.avg, 1.0);
    std::printf("CMYK 1617 default: integrity %.2f/%.2f, forward %.2f/%.2f", grade.avg, grade.max,
                own.avg, own.max);
    ExpectLcmsReads(icc.path, 'CMYK');
    ExpectIccdumpReads(icc.path);
    if (HaveTool("profcheck"))
    {
        WriteTI3(chart, ti3.path);
        const Errors argyll = Profcheck(ti3.path, icc.path);
        std::printf(", profcheck %.2f/%.2f", argyll.avg, argyll.max);
        EXPECT_NEAR(argyll.avg, own.avg, 0.15);
        EXPECT_NEAR(argyll.max, own.max, 1.0);
    }
    std::printf("\n");
}

// Each kind of printer as version 2 and 4: header, description type, profile ID, the
// engine, lcms2 and Argyll read it, and profcheck agrees with the engine's own check.
// The small tables ("ProfileSize" 0) for every kind and a thinned CMYK chart: neither the
// table size nor the fit is under test.
TEST(QuillPrinterProfile, VersionsAndSpaces)
{
    const struct
    {
        const char* name;
        Chart chart;
        const char* size;
    } kinds[] = {
        {"cmyk", Thinned(CMYKChart(0.3), 4), "0"},
        {"rgb", RGBGrid(5), "0"},
        {"gray", GrayRamp(21), "0"},
    };
    for (const auto& k : kinds)
        for (const char* format : {"2", "4"})
        {
            SCOPED_TRACE(std::string(k.name) + " v" + format);
            TempFile cgats(std::string(k.name) + ".txt"), ti3(std::string(k.name) + ".ti3"),
                icc(std::string(k.name) + format + ".icc");
            const Chart chart = ThroughCGATS(k.chart, cgats.path);
            QuillProfiler p;
            SetData(p, chart);
            p.SetOption("ProfileSize", k.size);
            p.SetOption("ProfileFormat", format);
            p.SetOption("Description", "Printer ÄÖÜ");
            p.SetOption("CalcProfileStatistic", "1");
            ASSERT_EQ(SaveRoad(p, icc.path), 0u);

            const std::string bytes = ReadFile(icc.path);
            const bool v4 = std::string(format) == "4";
            EXPECT_EQ(Get32(bytes, 8), v4 ? 0x04200000u : 0x02400000u);
            EXPECT_EQ(Get32(bytes, 16), uint32_t(chart.dcs.GetType()));
            EXPECT_EQ(TagType(bytes, 'desc'), v4 ? uint32_t('mluc') : uint32_t('desc'));
            KvICCProfile back;
            back.ReadFile(KvFileSpec(icc.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
            EXPECT_EQ(Str(back.GetDescription()), "Printer ÄÖÜ");
            if (v4)
            {
                // The profile ID is the MD5 of the file with flags, intent and ID zeroed.
                std::string zeroed = bytes;
                zeroed.replace(44, 4, 4, '\0');
                zeroed.replace(64, 4, 4, '\0');
                zeroed.replace(84, 16, 16, '\0');
                unsigned char digest[16];
                MD5_CTX c;
                MD5Init(&c);
                MD5Update(&c, reinterpret_cast<const unsigned char*>(zeroed.data()), zeroed.size());
                MD5Final(digest, &c);
                EXPECT_EQ(bytes.substr(84, 16), std::string((char*)digest, 16));
            }
            const Errors grade = Grade(Str(back.GetText('Info')));
            EXPECT_GE(grade.avg, 0.0);
            const Errors own = ForwardError(icc.path, chart);
            EXPECT_LT(own.avg, 1.5);
            std::printf("%s v%s: integrity %.2f/%.2f, forward %.2f/%.2f", k.name, format, grade.avg,
                        grade.max, own.avg, own.max);
            ExpectLcmsReads(icc.path, chart.dcs.GetType());
            // The installed Argyll reads version 2 files only ("ICC V4 not supported").
            if (!v4) ExpectIccdumpReads(icc.path);
            if (!v4 && chart.dcs.GetType() != 'GRAY' && HaveTool("profcheck"))
            {
                WriteTI3(chart, ti3.path);
                const Errors argyll = Profcheck(ti3.path, icc.path);
                std::printf(", profcheck %.2f/%.2f", argyll.avg, argyll.max);
                EXPECT_NEAR(argyll.avg, own.avg, 0.15);
                EXPECT_NEAR(argyll.max, own.max, 1.0);
            }
            std::printf("\n");
        }
}

namespace
{

// A four-ink device whose fourth ink is a warm red: no channel acts as black.
class RedInkModel : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& cmyk) override
    {
        KvVector v = cmyk;
        v[1] = std::min(100.0, v[1] + 0.5 * v[3]);
        v[2] = std::min(100.0, v[2] + 0.8 * v[3]);
        v[3] = 0.0;
        return AnalyticCMYKModel::Transform(v);
    }
};

// A calculator with the analytic CMYK printer as model and the smallest tables.
void SmallCMYKJob(QuillProfiler& p, KvTrafo* model = nullptr)
{
    KvSmartPtr<KvTrafo> m(model != nullptr ? model : new AnalyticCMYKModel(), true);
    p.SetDCS2PCSTrafo(m.Get());
    p.SetOption("ProfileSize", "-1");
    // A locked black point: no search, the job stays quick.
    p.SetOption("InkMax", "100 100 100 100 Lock");
    p.SetOption("InkTotal", "320");
}

std::string InfoOf(const std::string& path)
{
    KvICCProfile back;
    back.ReadFile(KvFileSpec(path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    return Str(back.GetText('Info'));
}

} // namespace

// Four inks without a black generation: '4CLR' with a colorant table named by the hues
// of the solids (a "ChannelInfo" option wins), unless the data were declared CMYK.
TEST(QuillPrinterProfile, FourColourProfileWithColorantTable)
{
    TempFile icc("4clr.icc");
    QuillProfiler p;
    SmallCMYKJob(p, new RedInkModel());
    p.SetOption("InkMax", "100 100 100 0 Lock");
    p.SetOption("ChannelInfo1", "Rubine;Lab;48 74 -3");
    ASSERT_EQ(SaveRoad(p, icc.path), 0u);
    const std::string bytes = ReadFile(icc.path);
    EXPECT_EQ(Get32(bytes, 16), uint32_t('4CLR'));
    KvICCProfile back;
    back.ReadFile(KvFileSpec(icc.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    auto* table = dynamic_cast<KvColorantTableTag*>(back.GetTag('clrt', false));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetColorantCount(), 4);
    EXPECT_EQ(Str(table->GetColorantName(0)), "Cyan");
    EXPECT_EQ(Str(table->GetColorantName(1)), "Rubine");
    EXPECT_EQ(Str(table->GetColorantName(2)), "Yellow");
    EXPECT_EQ(Str(table->GetColorantName(3)), "Red");
    const KvVector rubine = table->GetColorantValue(1, 'Lab ');
    EXPECT_NEAR(rubine[0], 48.0, 0.01);
    EXPECT_NEAR(rubine[1], 74.0, 0.01);
    EXPECT_NEAR(rubine[2], -3.0, 0.01);
    // The yellow solid's colour through the profile's own table.
    AnalyticCMYKModel printer;
    const KvVector yellow = table->GetColorantValue(2, 'Lab ');
    EXPECT_NEAR(yellow[2], printer.Transform(KvVector(4, 'CMYK', 0.0, 0.0, 100.0, 0.0))[2], 3.0);
    ExpectIccdumpReads(icc.path);
    cmsHPROFILE h = cmsOpenProfileFromFile(icc.path.c_str(), "r");
    EXPECT_NE(h, nullptr);
    if (h != nullptr) cmsCloseProfile(h);

    TempFile declared("declared.icc");
    QuillProfiler q;
    SmallCMYKJob(q, new RedInkModel());
    q.SetOption("InkMax", "100 100 100 0 Lock");
    q.SetOption("DCSDataType", "CMYK");
    ASSERT_EQ(SaveRoad(q, declared.path), 0u);
    const std::string cmyk = ReadFile(declared.path);
    EXPECT_EQ(Get32(cmyk, 16), uint32_t('CMYK'));
    EXPECT_EQ(TagType(cmyk, 'clrt'), 0u);
}

// The total ink limit holds between the grid nodes of every B2A table, the colorimetric
// one included: its nodes beyond 0..100 % (colours outside the gamut) used to be
// interpolated before the clipped output curves cut them, 282.5 % for a 280 % limit.
TEST(QuillPrinterProfile, TotalInkHoldsBetweenTheNodesOfEveryTable)
{
    for (const char* size : {"-1"})
    {
        QuillProfiler p;
        SmallCMYKJob(p);
        p.SetOption("ProfileSize", size);
        p.SetOption("InkTotal", "280");
        p.SetOption("ClipMaxOutValues", "1");
        ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafo> t(p.GetProfile()->NewLutTrafo(sig), true);
            double most = 0.0;
            int over = 0, count = 0;
            for (double L = 0; L <= 100; L += 2.5)
                for (double a = -120; a <= 120; a += 8)
                    for (double b = -120; b <= 120; b += 8)
                    {
                        const KvVector d = t->Transform(KvVector(3, 'Lab ', L, a, b));
                        const double total = d[0] + d[1] + d[2] + d[3];
                        most = std::max(most, total);
                        over += total > 280.05;
                        ++count;
                    }
            std::printf("B2A%c: most %.3f %%, %d of %d colours above 280.05 %%\n",
                        static_cast<char>(sig & 0xff), most, over, count);
            EXPECT_LE(most, 280.05) << size;
        }
    }
}

// A colorant colour given as text must be a colour of its type: a NaN, a missing value or
// an unknown type is refused instead of entering the table as Lab 0/0/0.
TEST(QuillPrinterProfile, ChannelInfoColourMustBeAColourOfItsType)
{
    const struct
    {
        const char* text;
        unsigned long code;
    } cases[] = {{"Orange;Lab;nan 0 0", 3}, {"Orange;Lab;65 40 inf", 3}, {"Orange;Lab;65 40", 3},
                 {"Orange;Lab;abc", 3},     {"Orange;Qqq;1 2 3", 3},     {"Orange;Lab;65 40 70", 0}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        for (int i = 0; i < 4; ++i)
            p.SetOption(KvString::printf("ChannelInfo%d", i), "Ink;Lab;50 0 0");
        p.SetOption("ChannelInfo2", c.text);
        KvICCProfile profile;
        profile.Header().deviceClass = 'prtr';
        profile.Header().colorSpace = '4CLR';
        profile.Header().pcs = 'Lab ';
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.AddColorantTableTag(profile, nullptr, nullptr, false); }, &message),
                  c.code)
            << c.text;
        auto* table = dynamic_cast<KvColorantTableTag*>(profile.GetTag('clrt', false));
        if (c.code != 0)
        {
            EXPECT_NE(message.find("ChannelInfo2"), std::string::npos) << message;
            EXPECT_EQ(table, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(table, nullptr);
        const KvVector orange = table->GetColorantValue(2, 'Lab ');
        EXPECT_NEAR(orange[0], 65.0, 0.01);
        EXPECT_NEAR(orange[2], 70.0, 0.01);
    }
}

// A reference profile carries grades, the time, a description, a gamut profile and the
// wish to embed it: the new profile takes over its settings and none of these.
TEST(QuillPrinterProfile, ReferenceProfileLeavesItsGradesBehind)
{
    TempFile gamut("gamut.icc"), reference("reference.icc"), result("fromref.icc");
    {
        QuillProfiler g;
        SmallCMYKJob(g);
        ASSERT_EQ(SaveRoad(g, gamut.path), 0u);
    }
    {
        QuillProfiler r;
        SmallCMYKJob(r);
        r.SetOption("CalcProfileStatistic", "1");
        ASSERT_EQ(SaveRoad(r, reference.path), 0u);
        KvICCProfile ref;
        ref.ReadFile(KvFileSpec(reference.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
        KvDataBase info = KvGetProfileInfoDB(ref, nullptr);
        ASSERT_TRUE(info.Exists("Integrity (PCS) relative colorimetric"));
        info.SetString("RefGamutProfile", gamut.path.c_str());
        info.SetString("SaveProfiles", "1");
        info.SetString("Description", "Old press");
        info.SetString("PerceptualChromaCompression", "10");
        info.SetString("InkTotal", "310");
        KvSetProfileInfoDB(ref, info, false);
        ref.WriteFile(KvFileSpec(reference.path.c_str(), kFolderNone), 2, true, true);
    }
    QuillProfiler p;
    p.SetOption("RefProfile", reference.path.c_str());
    p.SetOption("ProfileSize", "-1");
    ASSERT_EQ(SaveRoad(p, result.path), 0u);
    const std::string info = InfoOf(result.path);
    EXPECT_EQ(info.find("Integrity"), std::string::npos);
    EXPECT_EQ(info.find("RefGamutProfile"), std::string::npos);
    EXPECT_EQ(info.find("SaveProfiles"), std::string::npos);
    EXPECT_EQ(info.find("Old press"), std::string::npos);
    EXPECT_EQ(info.find("CalcProfileStatistic"), std::string::npos);
    EXPECT_NE(info.find("PerceptualChromaCompression = 10"), std::string::npos) << info;
    EXPECT_EQ(TagType(ReadFile(result.path), 'PSRC'), 0u);
    // The reference's total ink reached the black point.
    EXPECT_EQ(Str(p.GetOption("InkTotal", "", false)), "310");
}

namespace
{
struct EmbeddingProfiler : QuillProfiler
{
    using QuillProfiler::EmbedProfile;
};
} // namespace

// 'PSRC' holds a profile the caller named; anything else is skipped, not an error.
TEST(QuillPrinterProfile, EmbedsOnlyAProfileTheCallerNamed)
{
    TempFile gamut("psrc-gamut.icc"), text("psrc.txt"), out("psrc-out.icc"),
        padded("psrc-padded.icc");
    {
        QuillProfiler g;
        SmallCMYKJob(g);
        ASSERT_EQ(SaveRoad(g, gamut.path), 0u);
    }
    const std::string file = ReadFile(gamut.path);
    quilltest::WriteFile(text.path, std::string(300, 'x'));
    quilltest::WriteFile(padded.path, file + "trailing bytes");

    // On the printer road: bit 0 of "SaveProfiles" asks for it.
    for (const char* save : {"1", "0", "2"})
    {
        QuillProfiler p;
        SmallCMYKJob(p);
        p.SetOption("SaveProfiles", save);
        p.SetOption("RefGamutProfile", gamut.path.c_str());
        ASSERT_EQ(SaveRoad(p, out.path), 0u) << save;
        const std::string bytes = ReadFile(out.path);
        const bool embedded = std::string(save) == "1";
        EXPECT_EQ(TagType(bytes, 'PSRC'), embedded ? uint32_t('data') : 0u) << save;
        if (embedded)
        {
            EXPECT_NE(bytes.find(file.substr(128, 512)), std::string::npos);
        }
    }

    // What counts as a profile to embed.
    const struct
    {
        std::string path;
        bool embedded;
    } cases[] = {{gamut.path, true},       {text.path, false},
                 {padded.path, false},     {TempPath("missing.icc"), false},
                 {"/tmp", false},          {"KvICCProfileRef", false},
                 {"MonitorProfile", false}};
    for (const auto& c : cases)
    {
        EmbeddingProfiler p;
        p.SetOption("RefGamutProfile", c.path.c_str());
        KvICCProfile target;
        EXPECT_EQ(ErrorOf([&] { p.EmbedProfile(target, c.path.c_str()); }), 0u) << c.path;
        EXPECT_EQ(target.GetTag('PSRC', false) != nullptr, c.embedded) << c.path;
    }
    // Named by no caller (as when it came in with imported data): never embedded.
    EmbeddingProfiler imported;
    KvICCProfile target;
    imported.EmbedProfile(target, gamut.path.c_str());
    EXPECT_EQ(target.GetTag('PSRC', false), nullptr);
}

// Measurement scaling rescales the reference to the measured paper; data without a
// paper patch, or an unknown scaling, are argument errors and write nothing.
TEST(QuillPrinterProfile, MeasurementScalingOfAReference)
{
    TempFile reference("scale-ref.icc"), out("scaled.icc");
    {
        QuillProfiler r;
        SmallCMYKJob(r);
        ASSERT_EQ(SaveRoad(r, reference.path), 0u);
    }
    Chart chart = CMYKGrid(3);
    // A paper a little darker than the reference's.
    for (int j = 0; j < chart.pcs.Width(); ++j)
    {
        KvVector l = chart.pcs.GetColVector(j);
        l[0] -= 2.0;
        chart.pcs.SetColVector(j, l);
    }
    Chart noPaper = chart;
    noPaper.dcs.RmvColVector(0); // the grid's first patch is the paper
    noPaper.pcs.RmvColVector(0);
    const struct
    {
        const Chart* data;
        const char* scaling;
        unsigned long code;
    } cases[] = {{&chart, "ISO 13655", 0}, {&noPaper, "13655", 10}, {&chart, "12647", 3}};
    for (const auto& c : cases)
    {
        std::remove(out.path.c_str());
        QuillProfiler p;
        SetData(p, *c.data);
        p.SetOption("RefProfile", reference.path.c_str());
        p.SetOption("ProfileSize", "-1");
        p.SetOption("MeasurementScaling", c.scaling);
        EXPECT_EQ(SaveRoad(p, out.path), c.code) << c.scaling;
        EXPECT_EQ(quilltest::ReadFile(out.path).empty(), c.code != 0);
        if (c.code == 0)
        {
            KvICCProfile back;
            back.ReadFile(KvFileSpec(out.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
            KvICCProfile ref;
            ref.ReadFile(KvFileSpec(reference.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
            const KvVector w = KvColorConversion('Lab ', back.GetAbsWhitePoint());
            const KvVector r = KvColorConversion('Lab ', ref.GetAbsWhitePoint());
            EXPECT_NEAR(w[0], r[0] - 2.0, 0.3);
        }
    }
}

// A grade describes the profile it came with: a calculation without the test carries
// none of the grades an earlier one recorded.
TEST(QuillPrinterProfile, NoStaleGrades)
{
    TempFile first("graded.icc"), second("ungraded.icc");
    QuillProfiler p;
    SmallCMYKJob(p);
    p.SetOption("CalcProfileStatistic", "1");
    ASSERT_EQ(SaveRoad(p, first.path), 0u);
    EXPECT_NE(InfoOf(first.path).find("Integrity (PCS) relative colorimetric"), std::string::npos);
    p.SetOption("CalcProfileStatistic", "0");
    ASSERT_EQ(SaveRoad(p, second.path), 0u);
    EXPECT_EQ(InfoOf(second.path).find("Integrity"), std::string::npos);
    EXPECT_FALSE(p.HasOption("Integrity (PCS) relative colorimetric"));
    // Unset, the default is no test.
    QuillProfiler q;
    SmallCMYKJob(q);
    ASSERT_EQ(SaveRoad(q, second.path), 0u);
    EXPECT_EQ(InfoOf(second.path).find("Integrity"), std::string::npos);
}

// A cancel from the progress at any point answers 56 and writes nothing: an earlier file
// of the name stays whole.
// The reports of a run depend only on the work, never on the clock or the threads. The
// reports of a whole run on one thread with a quick callback are counted; then runs on
// four threads whose callback pauses at every report (so that every interval of time
// the run might measure passes) cancel at the n-th report, up to the last one: each
// ends with 56 after the same fractions in the same order, and the file stays as it was.
TEST(QuillPrinterProfile, CancelKeepsTheEarlierFile)
{
    TempFile icc("cancel.icc");
    quilltest::WriteFile(icc.path, "earlier file");
    const Chart chart = CMYKGrid(3);
    std::vector<double> whole;
    {
        PinnedThreads pin(1);
        TempFile file("cancel-whole.icc");
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ProfileSize", "-1");
        CancelAfter never(-1);
        ASSERT_EQ(SaveRoad(p, file.path, &never), 0u);
        whole = never.reports;
    }
    const int reports = static_cast<int>(whole.size());
    ASSERT_GT(reports, 3);
    for (int i = 0; i < reports; ++i)
    {
        ASSERT_GE(whole[i], 0.0) << i;
        ASSERT_LE(whole[i], 1.0) << i;
    }
    PinnedThreads pin(4);
    for (int at : {1, 2, reports / 2, reports})
    {
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ProfileSize", "-1");
        CancelAfter cancel(at, 5000);
        EXPECT_EQ(SaveRoad(p, icc.path, &cancel), 56u) << at << " of " << reports;
        EXPECT_EQ(ReadFile(icc.path), "earlier file") << at;
        EXPECT_EQ(cancel.reports, std::vector<double>(whole.begin(), whole.begin() + at)) << at;
    }
}

} // namespace file_QuillPrinterProfileTest
