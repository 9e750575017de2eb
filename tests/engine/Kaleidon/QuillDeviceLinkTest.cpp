// The "DeviceLink" profile kind: the settings read from the options (quality from the
// grid, chroma factor, percentages, same-profile exceptions, the colour difference of
// a destination from one creator) and a link built between two CMYK printer profiles.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Kaleidon/QuillDeviceLink.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_QuillDeviceLinkTest
{

namespace
{
// Builds the string from pointer and length, so that EXPECT_EQ compares the characters and can
// print both sides on a mismatch.
std::string Text(const KvString& s)
{
    return std::string(s.c_str(), s.length());
}
} // namespace

// With "0" the quality comes from the grid: 7 and 17 give 1, 6 gives 2, 5 and 4 give 3, and 3
// gives 0. With another number the grid has no say and the quality is 4 minus the option.
TEST(QuillDeviceLinkSettings, QualityFollowsTheGridOrTheOption)
{
    struct Case
    {
        const char* q;
        // The last four rows pin the subtraction: "1" gives 4 - 1 = 3 on grid 17 and on grid 3
        // alike, "5" gives -1 and "-1" gives 5, so the result is not clamped at either end.
        int grid, quality;
    } cases[] = {{"0", 17, 1}, {"0", 7, 1}, {"0", 6, 2}, {"0", 5, 3}, {"0", 4, 3},
                 {"0", 3, 0}, {"1", 17, 3}, {"1", 3, 3}, {"5", 17, -1}, {"-1", 9, 5}};
    for (const Case& c : cases)
    {
        // A fresh profiler per case, because Read writes some defaults back into the option store
        // and they would carry over to the next row.
        QuillProfiler p;
        p.SetOption("DLQuality", c.q);
        QuillDeviceLinkSettings s;
        // The arguments after the profiler are the grid size, the creator of the destination (0
        // for none) and whether source and destination are the same profile.
        s.Read(p, c.grid, 0, false);
        EXPECT_EQ(s.quality, c.quality) << c.q << " grid " << c.grid;
    }
}

TEST(QuillDeviceLinkSettings, NumbersAndDefaults)
{
    QuillProfiler p;
    // Positive values give (100 + 50) / 100 = 1.5; the second half of the test covers the negative
    // side.
    p.SetOption("ChromaCompression", "50");
    p.SetOption("DLExceptionRange", "5");
    // The word is matched whatever its case and is stored as -1, which keeps it apart from a
    // percentage.
    p.SetOption("DLBypassBlack", "AUTO");
    // Set but empty is not the same as missing: the empty text gives 1.0 here, the missing option
    // gives 0.2 below.
    p.SetOption("DLOptimizeInkRange", "");
    p.SetOption("DLReplaceCMY", "30");
    p.SetOption("DLExceptionList", "0 0 0 100");
    p.SetOption("DLType", "13");
    p.SetOption("PreferBlackTAC", "1");
    QuillDeviceLinkSettings s;
    s.Read(p, 17, 0, false);
    EXPECT_DOUBLE_EQ(s.chromaFactor, 1.5);
    EXPECT_DOUBLE_EQ(s.exceptionRange, 0.05);
    EXPECT_DOUBLE_EQ(s.bypassBlack, -1.0);
    EXPECT_DOUBLE_EQ(s.inkRange, 1.0);
    EXPECT_DOUBLE_EQ(s.replaceCMY, 0.3);
    // The list gets a header line with the grid passed to Read; without a list the text stays
    // empty, header included.
    EXPECT_EQ(Text(s.exceptionColors), "GridSize 17\n0 0 0 100");
    EXPECT_EQ(s.linkMode, 13);
    EXPECT_EQ(s.blackPointMode, 4);
    EXPECT_EQ(s.preferBlack, 2);

    QuillProfiler q;
    q.SetOption("ChromaCompression", "-50");
    QuillDeviceLinkSettings d;
    d.Read(q, 17, 0, false);
    // A negative value gives the reciprocal, 100 / (100 + 50) = 0.667, so 50 and -50 undo each
    // other.
    EXPECT_DOUBLE_EQ(d.chromaFactor, 100.0 / 150.0);
    EXPECT_DOUBLE_EQ(d.exceptionRange, 0.01);
    EXPECT_DOUBLE_EQ(d.bypassBlack, 100.0);
    EXPECT_DOUBLE_EQ(d.inkRange, 0.2);
    EXPECT_EQ(d.linkMode, 1);
    EXPECT_EQ(d.blackPointMode, 0);
    EXPECT_EQ(d.colorDifference, -1);
    EXPECT_TRUE(d.exceptionColors.isEmpty());
    // Stored defaults reach the store; the others do not.
    EXPECT_EQ(Text(q.GetOptions()->GetString("DLBypassBlack", "x")), "100");
    EXPECT_EQ(Text(q.GetOptions()->GetString("DLOptimizeInkRange", "x")), "0.2");
    // The quality depends on the grid of the call, so it must not be stored: a later Read with
    // another grid would take it for a user's choice.
    EXPECT_FALSE(q.HasOption("DLQuality"));
}

// The fourth argument of Read is true here, which turns on exceptions the user did not ask for.
// They depend on the link mode, and both masks drop to 0 when clipping is off or an abstract
// profile is set.
TEST(QuillDeviceLinkSettings, SameProfileExceptionsByMode)
{
    struct Case
    {
        const char* mode;
        const char* addCMY;
        const char* clipping;
        const char* abst;
        // Adding CMY takes the bit 0x2000 out of both masks: 0xb1f0 becomes 0x91f0 and 0x82200
        // becomes 0x80200.
        long exc, opt;
    } cases[] = {
        {"1", "0", "1", "", 0xb1f0, 0x82200},  {"", "0", "1", "", 0xb1f0, 0x82200},
        {"14", "0", "1", "", 0xb1f0, 0x82200}, {"8", "0", "1", "", 0xb1f0, 0x82200},
        {"8", "10", "1", "", 0x91f0, 0x80200}, {"0", "0", "1", "", 0x10f0, 0},
        {"1", "0", "0", "", 0, 0},             {"1", "0", "1", "abst.icc", 0, 0},
    };
    for (const Case& c : cases)
    {
        QuillProfiler p;
        p.SetOption("DLType", c.mode);
        p.SetOption("DLAddCMY", c.addCMY);
        p.SetOption("DLOptimizeInkRangeClipping", c.clipping);
        p.SetOption("AbstProfile", c.abst);
        p.SetOption("DLExceptions", "1");
        QuillDeviceLinkSettings s;
        s.Read(p, 17, 0, true);
        // The user's own "DLExceptions" value is merged, not replaced: 0xb1f0 | 1 gives 0xb1f1,
        // and where the automatic mask is 0 the user's 1 remains.
        EXPECT_EQ(s.exceptions, c.exc | 1) << c.mode << " " << c.addCMY << " " << c.clipping;
        EXPECT_EQ(s.optimizeExceptions, c.opt) << c.mode;
        // The same-profile case sets this in each row, even where no exceptions are added.
        EXPECT_EQ(s.colorDifference, 2);
    }
}

// Both conditions must hold, rendering 0 and the one creator; if either is missing, the difference
// keeps its default of -1.
TEST(QuillDeviceLinkSettings, PerceptualLinkToThatCreatorUsesOOGv1)
{
    struct Case
    {
        const char* rendering;
        const char* oog;
        unsigned long creator;
        int difference;
    } cases[] = {{"0", nullptr, 'HDM ', 20}, {"1", nullptr, 'HDM ', -1},
                 {"0", nullptr, 'ORVK', -1}, {"0", nullptr, 0, -1}};
    for (const Case& c : cases)
    {
        QuillProfiler p;
        p.SetOption("Rendering", c.rendering);
        QuillDeviceLinkSettings s;
        s.Read(p, 17, c.creator, false);
        EXPECT_EQ(s.colorDifference, c.difference) << c.rendering << " " << c.creator;
    }
}

// A link between two CMYK printers of the same tables (one with flat shadows) written
// to files: a 'link' profile with the A2B0 grid asked for, one 'pseq', a 'psid' of both
// profiles and, with "SaveProfiles" 2, only the destination file embedded.
TEST(QuillDeviceLink, LinkBetweenTwoCMYKPrinters)
{
    icctest::TempDir dir;
    // An empty path would send the files below to an unintended place, so the test stops here.
    ASSERT_FALSE(dir.Path().empty());
    const std::string srcPath = dir.File("src.icc"), dstPath = dir.File("dst.icc");
    manipfixtures::NewPrinter('CMYK', 5, false)->WriteFile(KvFileSpec(KvString(srcPath.c_str())), 2, true, true);
    manipfixtures::NewPrinter('CMYK', 5, true)->WriteFile(KvFileSpec(KvString(dstPath.c_str())), 2, true, true);

    QuillProfiler p;
    // The odd spelling is deliberate: the profile kind must be recognised whatever its case.
    p.SetOption("ProfileType", "dEVICElINK");
    p.SetOption("SrcProfile", srcPath.c_str());
    p.SetOption("DstProfile", dstPath.c_str());
    p.SetOption("GridA2B0", "5");
    p.SetOption("Rendering", "1");
    p.SetOption("DLType", "0");
    p.SetOption("SaveProfiles", "2");
    p.CalcProfile(nullptr);
    const KvICCProfile& link = *p.GetProfile();
    EXPECT_EQ(link.GetDeviceClass(), 'link');
    EXPECT_EQ(link.GetDCS(), 'CMYK');
    // In a device link the PCS field of the header holds the destination's device space, hence
    // CMYK and not Lab.
    EXPECT_EQ(link.GetPCS(), 'CMYK');
    // The cast gives null both for a missing tag and for one of another type; the assertion must
    // precede the grid check.
    auto* a2b0 = dynamic_cast<KvICCLutTag*>(link.GetTag('A2B0', false));
    ASSERT_NE(a2b0, nullptr);
    EXPECT_EQ(a2b0->GetGridSize(), 5);
    EXPECT_NE(link.GetTag('pseq', false), nullptr);
    auto* psid = dynamic_cast<KvICCSequenceIdentifierTag*>(link.GetTag('psid', false));
    ASSERT_NE(psid, nullptr);
    EXPECT_EQ(psid->GetProfileCount(), 2);
    EXPECT_EQ(link.GetTag('PSRC', false), nullptr);
    EXPECT_NE(link.GetTag('PDST', false), nullptr);
}

// Markers and folders are never embedded, and a refused file leaves the link built.
TEST(QuillDeviceLink, OnlyProfileFilesAreEmbedded)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string srcPath = dir.File("src.icc");
    manipfixtures::NewPrinter('CMYK', 5, false)->WriteFile(KvFileSpec(KvString(srcPath.c_str())), 2, true, true);
    // Kept in memory and never written, so there is no destination file to embed. It is declared
    // before the profiler and therefore outlives it.
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter('CMYK', 5, true);
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOption("SrcProfile", srcPath.c_str());
    ASSERT_EQ(p.SetOptionProfile("DstProfile", dst.Get()), 0);
    p.SetOption("GridA2B0", "3");
    p.SetOption("DLType", "0");
    // Asks for both profiles; only the source, given by path, can be embedded.
    p.SetOption("SaveProfiles", "3");
    p.CalcProfile(nullptr);
    EXPECT_NE(p.GetProfile()->GetTag('PSRC', false), nullptr);
    EXPECT_EQ(p.GetProfile()->GetTag('PDST', false), nullptr);
}

// Referee: a relative colorimetric plain link without exceptions agrees with the link
// lcms2 makes of the same pair; both results are compared in Lab through the
// destination's A2B1 (Delta E 2000).
TEST(QuillDeviceLinkReferee, PlainLinkAgreesWithLcms)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string srcPath = dir.File("src.icc"), dstPath = dir.File("dst.icc");
    manipfixtures::NewPrinter('CMYK', 9, false)
        ->WriteFile(KvFileSpec(KvString(srcPath.c_str())), 2, true, true);
    manipfixtures::NewPrinter('CMYK', 9, true)
        ->WriteFile(KvFileSpec(KvString(dstPath.c_str())), 2, true, true);
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOption("SrcProfile", srcPath.c_str());
    p.SetOption("DstProfile", dstPath.c_str());
    p.SetOption("GridA2B0", "9");
    // Rendering 1 is relative colorimetric, the intent the lcms2 transforms below use too;
    // otherwise the two links would not be comparable.
    p.SetOption("Rendering", "1");
    p.SetOption("DLType", "0");
    p.CalcProfile(nullptr);
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    p.GetProfile()->WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);

    cmsHPROFILE ours = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    cmsHPROFILE src = cmsOpenProfileFromFile(srcPath.c_str(), "r");
    cmsHPROFILE dst = cmsOpenProfileFromFile(dstPath.c_str(), "r");
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(ours && src && dst && lab);
    // A device link holds both ends, so no output profile is given.
    cmsHTRANSFORM viaOurs =
        cmsCreateTransform(ours, TYPE_CMYK_DBL, nullptr, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM viaLcms =
        cmsCreateTransform(src, TYPE_CMYK_DBL, dst, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // The two CMYK results are not compared directly, since different ink mixes can give the same
    // colour.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(dst, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(viaOurs && viaLcms && toLab);
    double sum = 0, worst = 0;
    int n = 0;
    // Off the link's grid nodes.
    for (int c = 3; c <= 100; c += 19)
        for (int m = 3; m <= 100; m += 19)
            for (int y = 3; y <= 100; y += 19)
                for (int k = 0; k <= 100; k += 37)
                {
                    // lcms2 takes CMYK doubles as ink percentages from 0 to 100. C, M and Y run
                    // over 3, 22, 41, 60, 79 and 98, K over 0, 37 and 74: 648 colours.
                    double in[4] = {double(c), double(m), double(y), double(k)}, a[4], b[4];
                    cmsDoTransform(viaOurs, in, a, 1);
                    cmsDoTransform(viaLcms, in, b, 1);
                    cmsCIELab la, lb;
                    cmsDoTransform(toLab, a, &la, 1);
                    cmsDoTransform(toLab, b, &lb, 1);
                    const double de = cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
                    sum += de;
                    worst = std::max(worst, de);
                    ++n;
                }
    std::printf("plain link against lcms2: dE00 avg %.2f max %.2f over %d colours\n", sum / n,
                worst, n);
    // The mean bounds the general agreement, the maximum below catches a single bad region that an
    // average would hide.
    EXPECT_LT(sum / n, 0.5);
    EXPECT_LT(worst, 2.0);
    for (cmsHTRANSFORM t : {viaOurs, viaLcms, toLab})
        cmsDeleteTransform(t);
    for (cmsHPROFILE h : {ours, src, dst, lab})
        cmsCloseProfile(h);
}

// The function is static and needs no options; Read agrees with it in NumbersAndDefaults, where
// mode 13 gives 4 and the default mode 1 gives 0.
TEST(QuillDeviceLinkSettings, BlackPointModeOfEveryLinkMode)
{
    // Modes 7, 8, 9 and 13 ask for equal CMY; the others, and values outside the
    // modes, for the automatic search.
    for (int mode = -2; mode <= 20; ++mode)
    {
        const bool equalCMY = mode == 7 || mode == 8 || mode == 9 || mode == 13;
        EXPECT_EQ(QuillDeviceLinkSettings::BlackPointMode(mode), equalCMY ? 4 : 0) << mode;
    }
}

} // namespace file_QuillDeviceLinkTest
