// The "MergeDeviceLink" profile kind: links from CMYK plus a spot channel to CMYK, by the
// ink-mixing method and by the spot-colour workflow method, their errors, and the
// written profiles read by lcms2 and iccdump.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/QuillMergedLink.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvData/KvDataBase.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "QuillAnswer.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_QuillMergedLinkTest
{

namespace
{
using quilltest::DataSet;
using quilltest::VectorSource;

// The spot ink printed solid on paper, and the paper.
constexpr double kSpotLab[3] = {60.0, 45.0, 55.0};
constexpr double kPaperLab[3] = {95.0, 0.0, 0.0};

// A chart of CMYK (0 and 100 per channel, every combination) printed by the source
// printer with the spot at 0, followed by the spot's ramp over paper at the given tone
// values; the spot's colours lie on the line from paper to solid.
struct Chart
{
    VectorSource device, measured;
};

Chart SpotChart(KvICCProfile& printer, const std::vector<double>& ramp, bool processOnly = false)
{
    Chart c;
    KvSmartPtr<KvTrafo> model(printer.NewDCS2PCSTrafo(1, -3, nullptr), true);
    for (int i = 0; i < 16; ++i)
    {
        const double v[4] = {100.0 * (i % 2), 100.0 * (i / 2 % 2), 100.0 * (i / 4 % 2),
                             100.0 * (i / 8)};
        KvVector lab = model->Transform(KvVector(4, 'CMYK', v[0], v[1], v[2], v[3]));
        std::vector<double> d(v, v + 4);
        if (!processOnly) d.push_back(0.0);
        c.device.patches.push_back(d);
        c.measured.patches.push_back({lab[0], lab[1], lab[2]});
    }
    for (double t : ramp)
    {
        c.device.patches.push_back({0.0, 0.0, 0.0, 0.0, t});
        std::vector<double> lab(3);
        for (int k = 0; k < 3; ++k)
            lab[static_cast<size_t>(k)] = kPaperLab[k] + t / 100.0 * (kSpotLab[k] - kPaperLab[k]);
        c.measured.patches.push_back(lab);
    }
    return c;
}

// A CMYK printer whose black darkens fast at first (L* falls with the square root of
// black): a reference whose black tone curve is far from straight.
KvSmartPtr<KvICCProfile> SteepBlackPrinter()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = 'CMYK';
    p->Header().pcs = 'Lab ';
    const quilltest::Map toLab = [](const KvVector& x)
    {
        const double cov = (x[0] + x[1] + x[2]) / 6.0 + 0.5 * std::sqrt(x[3]);
        return KvVector(3, 0, 1.0 - 0.9 * quilltest::Clamp01(cov), 0.5 + 0.1 * (x[1] - x[0]),
                        0.5 + 0.1 * (x[2] - x[1]));
    };
    const quilltest::Map toCMYK = [](const KvVector& x)
    {
        const double k = quilltest::Clamp01((1.0 - x[0]) / 0.45);
        return KvVector(4, 0, 0.0, 0.0, 0.0, k * k);
    };
    for (int k = 0; k < 3; ++k)
    {
        p->AddTag(quilltest::NewTable('A2B0' + k, 'CMYK', 'Lab ', 9, toLab), true);
        p->AddTag(quilltest::NewTable('B2A0' + k, 'Lab ', 'CMYK', 5, toCMYK), true);
    }
    return p;
}

// A calculator of a merged link between two CMYK printers (grid 3) on the chart.
struct MergeJob
{
    QuillProfiler p;
    KvSmartPtr<KvICCProfile> src = manipfixtures::NewPrinter('CMYK', 5, false);
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter('CMYK', 5, true);
    Chart chart;

    explicit MergeJob(const std::vector<double>& ramp, const char* method = "0",
                      bool processOnly = false)
        : chart(SpotChart(*src, ramp, processOnly))
    {
        p.SetOption("ProfileType", "MergeDeviceLink");
        p.SetOption("MergeMethod", method);
        p.SetOption("GridA2B0", "3");
        p.SetOption("Rendering", "1");
        EXPECT_EQ(p.SetOptionProfile("SrcProfile", src.Get()), 0);
        EXPECT_EQ(p.SetOptionProfile("DstProfile", dst.Get()), 0);
        KvVectorDataSet d = DataSet(processOnly ? 'CMYK' : '5CLR', chart.device);
        KvVectorDataSet m = DataSet('Lab ', chart.measured);
        p.SetDCSData(static_cast<int>(chart.device.patches.size()), &d);
        p.SetPCSData(static_cast<int>(chart.measured.patches.size()), &m);
    }
};

// The written profile's bytes.
std::string Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    return std::string(static_cast<const char*>(bytes), size);
}

// The link evaluated by lcms2 on device values in percent (any channel count).
std::vector<double> ThroughLcms(const std::string& bytes, const std::vector<double>& in,
                                int outChannels)
{
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    std::vector<double> out(static_cast<size_t>(outChannels), -1.0);
    if (h == nullptr) return out;
    const int space = in.size() == 4 ? PT_CMYK : PT_MCH1 + static_cast<int>(in.size()) - 1;
    const cmsUInt32Number inFormat =
        COLORSPACE_SH(space) | CHANNELS_SH(in.size()) | BYTES_SH(0) | FLOAT_SH(1);
    cmsHTRANSFORM t = cmsCreateTransform(h, inFormat, nullptr, TYPE_CMYK_DBL, 0, 0);
    EXPECT_NE(t, nullptr);
    if (t != nullptr)
    {
        std::vector<double> x(in); // ink spaces run on 0..100 in lcms2's doubles
        cmsDoTransform(t, x.data(), out.data(), 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    return out;
}

// The written profile reads in lcms2 and passes iccdump.
void ExpectReferees(const std::string& bytes, const std::string& name)
{
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    EXPECT_NE(h, nullptr) << name;
    if (h != nullptr) cmsCloseProfile(h);
    if (!HaveTool("iccdump")) return;
    icctest::TempDir dir;
    const std::string path = dir.File(name + ".icc");
    quilltest::WriteFile(path, bytes);
    std::string out;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}
} // namespace

// The merged source: the process channels through the base model, the spot from its
// measured solid over the base's paper; options reach every ink.
TEST(QuillMergedLink, MergedSourceTakesInksFromSolidsOrTheBase)
{
    MergeJob job({50.0, 100.0});
    job.p.SetOption("MixInkCurveType", "1");
    job.p.SetOption("MixInkOpacity", "30");
    job.p.SetOption("MixInkCurveCorrection", "20");
    KvSmartPtr<KvTrafo> base(job.src->NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvMergeInk2ColorTrafo> mix(job.p.NewAddSpotColors2Trafo(base.Get()), true);
    ASSERT_EQ(mix->GetInkCount(), 5);
    EXPECT_EQ(mix->GetSrcType(), '5CLR');
    EXPECT_DOUBLE_EQ(mix->GetOpacity(4), 0.3);
    EXPECT_DOUBLE_EQ(mix->GetCurveCorrection(4), 0.2);
    EXPECT_EQ(mix->GetInk(4).curveType, 1);
    KvVector amounts(5, '5CLR', 0.0);
    amounts[4] = 100.0;
    const KvVector solid = KvColorConversion('Lab ', mix->Transform(amounts));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(solid[k], kSpotLab[k], 0.5) << k;
    const KvVector process =
        KvColorConversion('Lab ', mix->Transform(KvVector(5, '5CLR', 50.0, 0.0, 50.0, 0.0)));
    const KvVector expected = base->Transform(KvVector(4, 'CMYK', 50, 0, 50, 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(process[k], expected[k], 0.5) << k;
    // The defaults this kind stores.
    const KvDataBase& o = *job.p.GetOptions();
    EXPECT_EQ(quilltest::Str(o.GetString("MixInkMode", "x")), "0");
    EXPECT_FALSE(job.p.HasOption("DLQuality"));
}

// A spot channel needs its solid in the chart, whatever the method: the ink-mixing
// method (0) names one place, the workflow method (1) another; a solid
// of 99.5 does not count, one of 99.9 does and stands as the spot's full tone. A method
// that is no number is refused before any work.
TEST(QuillMergedLink, SpotWithoutSolidIsNotFound)
{
    struct Case
    {
        const char* method;
        std::vector<double> ramp;
        int line; // 0: no error
    } cases[] = {{"0", {50.0}, 4243},       {"1", {50.0, 99.5}, 4536},
                 {"1", {}, 4536},           {"1", {0.0, 99.5}, 4536}, {"1", {0.0, 99.89}, 4536},
                 {"1", {0.0, 99.9}, 0}};
    for (const Case& c : cases)
    {
        MergeJob job(c.ramp, c.method);
        int line = 0;
        EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }, &line), c.line != 0 ? 9u : 0u)
            << c.method;
        EXPECT_EQ(line, c.line) << c.method;
        EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false) != nullptr, c.line == 0) << c.method;
    }
    // A method that is no number, or none of the two (it used to be the workflow method),
    // is refused before any work.
    for (const char* method : {"abc", "-2", "7"})
    {
        MergeJob job({50.0}, method);
        EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }), 3u) << method;
        EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr) << method;
    }
    // The ink-mixing method takes a solid within 0.1 of the primary.
    for (double solid : {99.95, 99.895})
    {
        MergeJob job({solid});
        const unsigned long error = ErrorOf(
            [&] { KvSmartPtr<KvMergeInk2ColorTrafo>(job.p.NewAddSpotColors2Trafo(nullptr), true); });
        EXPECT_EQ(error, solid > 99.9 ? 0u : 9u) << solid;
    }
    // Without a base model no process ink can stand in for a missing solid either.
    MergeJob job({}, "0", true);
    EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvMergeInk2ColorTrafo>(job.p.NewAddSpotColors2Trafo(nullptr), true); }), 0u);
    MergeJob noSolids({}, "0", false);
    EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvMergeInk2ColorTrafo>(noSolids.p.NewAddSpotColors2Trafo(nullptr), true); }), 9u);
}

// The workflow method needs the source as a profile.
TEST(QuillMergedLink, WorkflowWithoutSourceProfileFails)
{
    MergeJob job({0.0, 100.0}, "1");
    job.p.SetOptionProfile("SrcProfile", nullptr);
    EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }), 20u);
}

// Ink mixing: a link from CMYK plus spot to CMYK with a colorant table of the five
// inks; more spot asks for more magenta and yellow; lcms2 and iccdump read it.
TEST(QuillMergedLink, InkMixingLink)
{
    MergeJob job({50.0, 100.0});
    job.p.SetOption("DLType", "0"); // through the destination's own tables: fast
    job.p.CalcProfile(nullptr);
    KvICCProfile& link = *job.p.GetProfile();
    EXPECT_EQ(link.GetDeviceClass(), 'link');
    EXPECT_EQ(link.GetDCS(), '5CLR');
    EXPECT_EQ(link.GetPCS(), 'CMYK');
    auto* a2b0 = dynamic_cast<KvICCLutTag*>(link.GetTag('A2B0', false));
    ASSERT_NE(a2b0, nullptr);
    EXPECT_EQ(a2b0->GetGridSize(), 3);
    EXPECT_EQ(a2b0->GetInLutLen(), 256);
    EXPECT_EQ(a2b0->GetOutLutLen(), 256);
    EXPECT_NE(link.GetTag('pseq', false), nullptr);
    auto* clrt = dynamic_cast<KvColorantTableTag*>(link.GetTag('clrt', false));
    ASSERT_NE(clrt, nullptr);
    ASSERT_EQ(clrt->GetColorantCount(), 5);
    const KvVector spot = clrt->GetColorantValue(4, 'Lab ');
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(spot[k], kSpotLab[k], 1.0) << k;
    EXPECT_EQ(link.GetTag('clot', false), nullptr); // CMYK gets none

    const std::string bytes = Bytes(link);
    ExpectReferees(bytes, "inkmix");
    const auto none = ThroughLcms(bytes, {20, 20, 20, 0, 0}, 4);
    const auto half = ThroughLcms(bytes, {20, 20, 20, 0, 50}, 4);
    const auto full = ThroughLcms(bytes, {20, 20, 20, 0, 100}, 4);
    EXPECT_LT(none[1] + none[2] + 10, half[1] + half[2]);
    EXPECT_LT(half[1] + half[2] + 10, full[1] + full[2]);
}

// Process data alone: every ink is a measured primary or the source's; a plain link.
TEST(QuillMergedLink, InkMixingWithProcessChannelsOnly)
{
    MergeJob job({}, "0", true);
    job.p.SetOption("DLQuality", "5"); // quality -1: no baked tables, fast
    job.p.CalcProfile(nullptr);
    EXPECT_EQ(job.p.GetProfile()->GetDCS(), 'CMYK');
    EXPECT_EQ(job.p.GetProfile()->GetPCS(), 'CMYK');
    EXPECT_EQ(job.p.GetProfile()->GetTag('clrt', false), nullptr);
}

// The workflow method: the spot ramp as a spot record; paper and solid alone take the
// reference's black tone curve, which bends the mid tone but not the ends.
TEST(QuillMergedLink, WorkflowLink)
{
    MergeJob job({0.0, 50.0, 100.0}, "1");
    job.p.CalcProfile(nullptr);
    KvICCProfile& link = *job.p.GetProfile();
    EXPECT_EQ(link.GetDeviceClass(), 'link');
    EXPECT_EQ(link.GetDCS(), '5CLR');
    EXPECT_EQ(link.GetPCS(), 'CMYK');
    EXPECT_NE(link.GetTag('pseq', false), nullptr);
    auto* a2b0 = dynamic_cast<KvICCLutTag*>(link.GetTag('A2B0', false));
    ASSERT_NE(a2b0, nullptr);
    EXPECT_EQ(a2b0->GetGridSize(), 3);
    EXPECT_EQ(a2b0->GetInLutLen(), 256);
    EXPECT_EQ(a2b0->GetOutLutLen(), 256);
    const std::string bytes = Bytes(link);
    ExpectReferees(bytes, "workflow");
    const auto none = ThroughLcms(bytes, {20, 20, 20, 0, 0}, 4);
    const auto full = ThroughLcms(bytes, {20, 20, 20, 0, 100}, 4);
    EXPECT_LT(none[1] + none[2] + 20, full[1] + full[2]);

    // Paper and solid only, with and without a CMYK reference.
    MergeJob plain({0.0, 100.0}, "1");
    plain.p.CalcProfile(nullptr);
    MergeJob curved({0.0, 100.0}, "1");
    ASSERT_EQ(curved.p.SetOptionProfile("RefProfile", SteepBlackPrinter().Get()), 0);
    curved.p.CalcProfile(nullptr);
    const std::string a = Bytes(*plain.p.GetProfile()), b = Bytes(*curved.p.GetProfile());
    for (double t : {0.0, 100.0})
    {
        const auto x = ThroughLcms(a, {0, 0, 0, 0, t}, 4), y = ThroughLcms(b, {0, 0, 0, 0, t}, 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(x[static_cast<size_t>(k)], y[static_cast<size_t>(k)], 0.5) << t << " " << k;
    }
    const auto x = ThroughLcms(a, {0, 0, 0, 0, 50}, 4), y = ThroughLcms(b, {0, 0, 0, 0, 50}, 4);
    EXPECT_GT(std::fabs(x[1] - y[1]) + std::fabs(x[2] - y[2]), 2.0);

    // A measured mid tone keeps its own tone scale: the reference changes nothing.
    MergeJob measuredMid({0.0, 50.0, 100.0}, "1");
    ASSERT_EQ(measuredMid.p.SetOptionProfile("RefProfile", SteepBlackPrinter().Get()), 0);
    measuredMid.p.CalcProfile(nullptr);
    const auto m = ThroughLcms(Bytes(*measuredMid.p.GetProfile()), {0, 0, 0, 0, 50}, 4);
    const auto n = ThroughLcms(bytes, {0, 0, 0, 0, 50}, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(m[static_cast<size_t>(k)], n[static_cast<size_t>(k)], 0.5) << k;
}

// An RGB source: the chart's device values are CMY percent plus the spot, the link is
// filled on CMY and its input tables are inverted, so that it takes RGB (white = 100 %
// of every channel) with the spot behind; by either method white stays without ink and
// black takes much.
TEST(QuillMergedLink, RGBSourceTakesRGBValues)
{
    for (const char* method : {"0", "1"})
    {
        KvSmartPtr<KvICCProfile> rgb(new KvICCProfile(quilltest::RGBPrinter()), true);
        KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter('CMYK', 5, true);
        KvSmartPtr<KvTrafo> model(rgb->NewDCS2PCSTrafo(1, -3, nullptr), true);
        VectorSource device, measured;
        for (int i = 0; i < 8; ++i)
        {
            const double cmy[3] = {100.0 * (i % 2), 100.0 * (i / 2 % 2), 100.0 * (i / 4)};
            const KvVector lab = model->Transform(KvVector(3, 'RGB ', 255.0 - 2.55 * cmy[0],
                                                           255.0 - 2.55 * cmy[1],
                                                           255.0 - 2.55 * cmy[2]));
            device.patches.push_back({cmy[0], cmy[1], cmy[2], 0.0});
            measured.patches.push_back({lab[0], lab[1], lab[2]});
        }
        device.patches.push_back({0.0, 0.0, 0.0, 100.0});
        measured.patches.push_back({kSpotLab[0], kSpotLab[1], kSpotLab[2]});
        QuillProfiler p;
        p.SetOption("ProfileType", "MergeDeviceLink");
        p.SetOption("MergeMethod", method);
        p.SetOption("GridA2B0", "3");
        p.SetOption("DLQuality", "5");
        p.SetOption("DLType", "0");
        ASSERT_EQ(p.SetOptionProfile("SrcProfile", rgb.Get()), 0);
        ASSERT_EQ(p.SetOptionProfile("DstProfile", dst.Get()), 0);
        KvVectorDataSet d = DataSet('CMYK', device);
        KvVectorDataSet m = DataSet('Lab ', measured);
        p.SetDCSData(static_cast<int>(device.patches.size()), &d);
        p.SetPCSData(static_cast<int>(measured.patches.size()), &m);
        p.CalcProfile(nullptr);
        const std::string bytes = Bytes(*p.GetProfile());
        ExpectReferees(bytes, std::string("rgb") + method);
        const auto white = ThroughLcms(bytes, {100, 100, 100, 0}, 4);
        const auto black = ThroughLcms(bytes, {0, 0, 0, 0}, 4);
        EXPECT_LT(white[0] + white[1] + white[2] + white[3], 5.0) << method;
        EXPECT_GT(black[0] + black[1] + black[2] + black[3], 150.0) << method;
    }
}

// Same-profile exceptions by abstract profile, source space and link mode; different
// profiles get none.
TEST(QuillMergedLink, SameProfileExceptions)
{
    struct Case
    {
        bool same, abst;
        unsigned long space;
        int mode;
        unsigned long exc, opt; // as 32-bit words
    } cases[] = {
        {true, false, 'CMYK', 1, 0x8000B1F0, 0x82200}, {true, false, 'CMYK', 2, 0x8000B1F0, 0x82200},
        {true, false, 'CMYK', 14, 0x8000B1F0, 0x82200}, {true, false, 'CMYK', 0, 0x800010F0, 0},
        {true, false, 'CMYK', 9, 0x800010F0, 0},        {true, false, 'RGB ', 1, 0x800010F0, 0},
        {true, true, 'CMYK', 1, 0x80000000, 0},         {true, true, 'RGB ', 0, 0x80000000, 0},
        {false, false, 'CMYK', 1, 0, 0},                {false, true, 'RGB ', 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        const QuillMergedLinkExceptions e =
            QuillMergedLinkExceptions::ForLink(c.same, c.abst, c.space, c.mode);
        EXPECT_EQ(static_cast<unsigned long>(e.exceptions) & 0xffffffffu, c.exc) << c.mode;
        EXPECT_EQ(e.optimizeExceptions, static_cast<long>(c.opt)) << c.mode;
        // "NoLinearization" is the sign bit of the word, sign-extended.
        EXPECT_EQ(e.exceptions < 0, c.exc != 0) << c.mode;
    }
}

// A cancel from the progress callback passes through both methods; the result profile
// stays as it was.
TEST(QuillMergedLink, CancelPassesThrough)
{
    for (const char* method : {"0", "1"})
    {
        MergeJob job({0.0, 100.0}, method);
        job.p.SetOption("DLType", "0");
        CancelAtOnce cancel;
        EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(&cancel); }), 56u) << method;
        EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr) << method;
    }
}

} // namespace file_QuillMergedLinkTest
