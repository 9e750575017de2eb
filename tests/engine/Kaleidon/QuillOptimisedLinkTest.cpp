// The "OptimizeDeviceLink" profile kind: a poor CMYK link corrected from the measured
// print of a chart made through it, its exceptions and data tag, and its errors.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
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

namespace file_QuillOptimisedLinkTest
{

namespace
{
using quilltest::DataSet;
using quilltest::VectorSource;

KvVector Cmyk(const std::vector<double>& v)
{
    return KvVector(4, 'CMYK', v[0], v[1], v[2], v[3]);
}

// The job: a source printer, a destination printer with flat shadows and a link that
// takes 24 % off every channel; the chart (0, 50, 100 per channel) printed through the
// link on the destination.
struct OptimiseJob
{
    QuillProfiler p;
    KvSmartPtr<KvICCProfile> src = manipfixtures::NewPrinter('CMYK', 5, false);
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter('CMYK', 5, true);
    KvSmartPtr<KvICCProfile> link = manipfixtures::NewLink('CMYK', 5);
    VectorSource device, measured;

    OptimiseJob()
    {
        p.SetOption("ProfileType", "OptimizeDeviceLink");
        p.SetOption("GridA2B0", "5");
        p.SetOption("Rendering", "3");
        EXPECT_EQ(p.SetOptionProfile("SrcProfile", src.Get()), 0);
        EXPECT_EQ(p.SetOptionProfile("DstProfile", dst.Get()), 0);
        EXPECT_EQ(p.SetOptionProfile("Src2DstProfile", link.Get()), 0);
        KvSmartPtr<KvTrafo> oldLink(link->NewDCS2PCSTrafo(0, -3, nullptr), true);
        KvSmartPtr<KvTrafo> printer(dst->NewDCS2PCSTrafo(3, -3, nullptr), true);
        for (int i = 0; i < 81; ++i)
        {
            const std::vector<double> d = {50.0 * (i % 3), 50.0 * (i / 3 % 3), 50.0 * (i / 9 % 3),
                                           50.0 * (i / 27)};
            const KvVector lab = printer->Transform(oldLink->Transform(Cmyk(d)));
            device.patches.push_back(d);
            measured.patches.push_back({lab[0], lab[1], lab[2]});
        }
        KvVectorDataSet ds = DataSet('CMYK', device);
        KvVectorDataSet ms = DataSet('Lab ', measured);
        p.SetDCSData(static_cast<int>(device.patches.size()), &ds);
        p.SetPCSData(static_cast<int>(measured.patches.size()), &ms);
    }

    // Mean Delta E 1976 between what the destination prints through the link and what
    // the source gives, over the chart.
    double MeanError(KvTrafo* through)
    {
        KvSmartPtr<KvTrafo> source(src->NewDCS2PCSTrafo(3, -3, nullptr), true);
        KvSmartPtr<KvTrafo> printer(dst->NewDCS2PCSTrafo(3, -3, nullptr), true);
        const KvColorDifference de76(KvColorDifference::kDeltaE76);
        double sum = 0.0;
        for (const auto& d : device.patches)
            sum += de76.Delta(printer->Transform(through->Transform(Cmyk(d))),
                              source->Transform(Cmyk(d)));
        return sum / static_cast<double>(device.patches.size());
    }
};

std::string Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    return std::string(static_cast<const char*>(bytes), size);
}
} // namespace

// Without any of the three transforms: error 3 before the data are touched; the result
// profile stays as it was.
TEST(QuillOptimisedLink, MissingTransformIsAnArgumentError)
{
    for (const char* key : {"SrcProfile", "DstProfile", "Src2DstProfile"})
    {
        OptimiseJob job;
        job.p.SetOptionProfile(key, nullptr);
        int line = 0;
        EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }, &line), 3u) << key;
        EXPECT_EQ(line, 4747) << key;
        EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr) << key;
    }
}

// The link corrected takes the source's device values to the destination's: a printer
// profile given as the link failed deep in the correction with 23 naming neither the option
// nor the profile, a link of other device values alike. Each is refused up front naming
// the option and the types; the result profile stays as it was.
TEST(QuillOptimisedLink, TheLinkIsADeviceLinkBetweenTheSides)
{
    const struct
    {
        KvSmartPtr<KvICCProfile> link;
        unsigned long code;
        const char* types;
    } cases[] = {
        {manipfixtures::NewPrinter('CMYK', 5, false), 36, "from 'CMYK' to 'Lab'"},
        {manipfixtures::NewLink('RGB ', 5), 10, "from 'RGB' to 'RGB'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.types);
        OptimiseJob job;
        ASSERT_EQ(job.p.SetOptionProfile("Src2DstProfile", c.link.Get()), 0);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }, &message), c.code) << message;
        EXPECT_EQ(message.find(std::string("\"Src2DstProfile\": a profile ") + c.types), 0u)
            << message;
        EXPECT_NE(message.find("no device link from the source's 'CMYK' to the destination's "
                               "'CMYK' values"),
                  std::string::npos)
            << message;
        EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
}

// A curves-only link written with a lut16 A2B0 of no grid points (clutPoints 0) failed
// with 7 "CLUT node out of range", naming neither the option, the file nor the tag. It is
// refused with 10 when the option is read, before any work; the result stays as it was.
TEST(QuillOptimisedLink, ALinkTableWithoutAGridIsRefusedNamingOptionFileAndTag)
{
    // A 'CMYK' to 'CMYK' link: header, one tag, the lut16 of 2-entry curves and no grid.
    icctest::Bytes b = icctest::ProfileImage({{'A2B0', 144, 84}}, 228);
    icctest::Put32(b, 8, 0x02100000);
    icctest::Put32(b, 12, 'link');
    icctest::Put32(b, 16, 'CMYK');
    icctest::Put32(b, 20, 'CMYK');
    icctest::Put32(b, 144, 'mft2');
    b[152] = b[153] = 4;
    b[154] = 0; // clutPoints
    for (const size_t at : {156, 172, 188})
        b[at + 1] = 1;   // the identity matrix
    b[193] = b[195] = 2; // 2 entries in and out
    for (size_t c = 0; c < 8; ++c)
        b[196 + 4 * c + 2] = b[196 + 4 * c + 3] = 0xFF; // each curve 0 .. 65535
    icctest::TempDir dir;
    const std::string path = dir.File("nogrid.icc");
    icctest::WriteAll(path, b);

    OptimiseJob job;
    job.p.SetOption("Src2DstProfile", path.c_str());
    std::string message;
    EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(nullptr); }, &message), 10u) << message;
    EXPECT_EQ(message.find("\"Src2DstProfile\": " + path +
                           ": 'A2B0': a lut16 with no grid "
                           "points (clutPoints 0)"),
              0u)
        << message;
    EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr);
}

// The corrected link prints closer to the source than the old one; the written link
// carries the prepared chart data as asked (bit 3 of "SaveProfilerData") and reads in
// lcms2 and iccdump.
TEST(QuillOptimisedLink, CorrectedLinkPrintsCloserToTheSource)
{
    OptimiseJob job;
    job.p.SetOption("SaveProfilerData", "8"); // the prepared data only ('trg2')
    job.p.CalcProfile(nullptr);
    KvICCProfile& result = *job.p.GetProfile();
    EXPECT_EQ(result.GetDeviceClass(), 'link');
    EXPECT_EQ(result.GetDCS(), 'CMYK');
    EXPECT_EQ(result.GetPCS(), 'CMYK');
    auto* a2b0 = dynamic_cast<KvICCLutTag*>(result.GetTag('A2B0', false));
    ASSERT_NE(a2b0, nullptr);
    EXPECT_EQ(a2b0->GetGridSize(), 5);
    EXPECT_EQ(a2b0->GetInLutLen(), 256);
    EXPECT_EQ(a2b0->GetOutLutLen(), 256);
    EXPECT_NE(result.GetTag('pseq', false), nullptr);
    EXPECT_NE(result.GetTag('trg2', false), nullptr);
    EXPECT_EQ(result.GetTag('targ', false), nullptr);
    EXPECT_EQ(quilltest::Str(job.p.GetOptions()->GetString("OOGMethod", "x")), "Perceptual");

    KvSmartPtr<KvTrafo> before(job.link->NewDCS2PCSTrafo(0, -3, nullptr), true);
    KvSmartPtr<KvTrafo> after(result.NewDCS2PCSTrafo(0, -3, nullptr), true);
    const double oldError = job.MeanError(before.Get()), newError = job.MeanError(after.Get());
    std::printf("optimised link: mean dE76 %.2f before, %.2f after\n", oldError, newError);
    EXPECT_LT(newError, 0.6 * oldError);

    const std::string bytes = Bytes(result);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    EXPECT_NE(h, nullptr);
    if (h != nullptr) cmsCloseProfile(h);
    if (!HaveTool("iccdump")) return;
    icctest::TempDir dir;
    const std::string path = dir.File("optimised.icc");
    quilltest::WriteFile(path, bytes);
    std::string out;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}

// Exceptions wrap the corrected link: "PureBlack" (from the optimisation flags, OR-ed
// into the exception flags) sends the source black to the destination black, which the
// corrected link alone misses; "SaveProfilerData" 1 writes no prepared data ('trg2').
TEST(QuillOptimisedLink, ExceptionsWrapTheCorrectedLink)
{
    OptimiseJob job;
    job.p.SetOption("Rendering", "1"); // targets moved to the destination's white and black
    job.p.SetOption("DLExceptions", "0");
    job.p.SetOption("DLOptimizeExceptions", "1");
    job.p.SetOption("SaveProfilerData", "1");
    job.p.CalcProfile(nullptr);
    EXPECT_EQ(job.p.GetProfile()->GetTag('trg2', false), nullptr);
    KvSmartPtr<KvTrafo> with(job.p.GetProfile()->NewDCS2PCSTrafo(0, -3, nullptr), true);
    const KvVector k = with->Transform(Cmyk({0, 0, 0, 100}));
    EXPECT_NEAR(k[0] + k[1] + k[2], 0.0, 0.5);
    EXPECT_NEAR(k[3], 100.0, 0.5);

    OptimiseJob plain;
    plain.p.SetOption("Rendering", "1");
    plain.p.CalcProfile(nullptr);
    KvSmartPtr<KvTrafo> without(plain.p.GetProfile()->NewDCS2PCSTrafo(0, -3, nullptr), true);
    EXPECT_LT(without->Transform(Cmyk({0, 0, 0, 100}))[3], 95.0);

    // The paper asked with it is kept as no ink, and held so on the written table.
    OptimiseJob paper;
    paper.p.SetOption("Rendering", "1");
    paper.p.SetOption("DLOptimizeExceptions", "129");
    paper.p.CalcProfile(nullptr);
    KvSmartPtr<KvTrafo> kept(paper.p.GetProfile()->NewDCS2PCSTrafo(0, -3, nullptr), true);
    const KvVector white = kept->Transform(Cmyk({0, 0, 0, 0}));
    EXPECT_NEAR(white[0] + white[1] + white[2] + white[3], 0.0, 0.05);
}

// Keeping the tone value increase puts one more exception in front; the link is built.
TEST(QuillOptimisedLink, PreserveTVIExceptionRuns)
{
    OptimiseJob job;
    job.p.SetOption("DLExceptions", "1073741824"); // 0x40000000
    job.p.CalcProfile(nullptr);
    EXPECT_NE(job.p.GetProfile()->GetTag('A2B0', false), nullptr);
    KvSmartPtr<KvTrafo> link(job.p.GetProfile()->NewDCS2PCSTrafo(0, -3, nullptr), true);
    const KvVector white = link->Transform(Cmyk({0, 0, 0, 0}));
    EXPECT_NEAR(white[0] + white[1] + white[2] + white[3], 0.0, 0.5);
}

// A cancel from the progress callback passes through; the result stays as it was.
TEST(QuillOptimisedLink, CancelPassesThrough)
{
    CancelAtOnce cancel;
    OptimiseJob job;
    EXPECT_EQ(ErrorOf([&] { job.p.CalcProfile(&cancel); }), 56u);
    EXPECT_EQ(job.p.GetProfile()->GetTag('A2B0', false), nullptr);
}

// Relative renderings move the targets to the destination's white, which a measured
// paper patch gives: a paper darker than the media white darkens every target, so the
// link puts more ink on light colours. Renderings 3 and 18 keep the targets.
TEST(QuillOptimisedLink, RelativeRenderingFollowsTheMeasuredPaper)
{
    auto cyanOf = [](const char* rendering)
    {
        OptimiseJob job;
        job.measured.patches[0] = {85.0, 0.0, 0.0}; // the paper, device 0 0 0 0
        KvVectorDataSet ms = DataSet('Lab ', job.measured);
        job.p.SetPCSData(static_cast<int>(job.measured.patches.size()), &ms);
        job.p.SetOption("Rendering", rendering);
        job.p.CalcProfile(nullptr);
        KvSmartPtr<KvTrafo> link(job.p.GetProfile()->NewDCS2PCSTrafo(0, -3, nullptr), true);
        return link->Transform(Cmyk({50, 0, 0, 0}))[0];
    };
    const double absolute = cyanOf("3"), kept = cyanOf("18"), relative = cyanOf("1");
    EXPECT_NEAR(kept, absolute, 0.5);
    EXPECT_GT(relative, absolute + 2.0);
}

} // namespace file_QuillOptimisedLinkTest
