// Multi-channel link handles of the C interface: filling them from transform handles
// and from device-link profile files, and converting through them.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvColor/Separation/KvMCMergeTrafo.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

namespace file_KvMCLinkFunctionsTest
{

namespace
{
// CMYK to CMYK: every ink at 90 %.
unsigned long Reduce(const double* in, double* out, void*)
{
    for (int c = 0; c < 4; ++c)
        out[c] = 0.9 * in[c];
    return 0;
}

// CMYK plus one spot (in percent) to CMYK: the spot adds to the inks of its pattern.
unsigned long AddSpot(const double* in, double* out, void* user)
{
    const double* pattern = static_cast<const double*>(user);
    for (int c = 0; c < 4; ++c)
        out[c] = std::min(100.0, in[c] + pattern[c] * in[4]);
    return 0;
}

unsigned long ToRGB(const double* in, double* out, void*)
{
    for (int c = 0; c < 3; ++c)
        out[c] = 255 - 2.55 * in[c];
    return 0;
}

unsigned long Separate(const double* in, double* out, void*)
{
    for (int c = 0; c < 3; ++c)
        out[c] = 100 - in[c] / 2.55;
    out[3] = 0;
    return 0;
}

const double kOrange[4] = {0, 0.6, 0.9, 0};
const double kBlue[4] = {0.9, 0.5, 0, 0.1};

KvMCMergeLinkGenericTrafo* Merge(void* handle)
{
    return static_cast<KvMCMergeLinkGenericTrafo*>(
        KvKDNTrafo::GetTrafo(handle, "KvMCMergeLinkGenericTrafo"));
}

std::vector<double> Convert(void* trafo, std::vector<double> in)
{
    std::vector<double> out(4, -1);
    EXPECT_EQ(KvDoTrafo(trafo, in.data(), out.data()), 0);
    return out;
}

// The three transforms of a CMYK + orange + blue job, the first as a baked link handle.
struct Job
{
    Job()
    {
        void* reduce = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', Reduce, nullptr);
        process = KvNewKvLink16Ref();
        EXPECT_EQ(KvColorTrafo2Link16(process, reduce, 3), 0);
        KvFreeKvTrafoRef(reduce);
        orange = KvNewCustomTrafoRef(0, 0, '5CLR', 'CMYK', AddSpot, const_cast<double*>(kOrange));
        blue = KvNewCustomTrafoRef(0, 0, '5CLR', 'CMYK', AddSpot, const_cast<double*>(kBlue));
        mc = KvNewKvMCLink16Ref();
    }
    ~Job()
    {
        for (void* h : {process, orange, blue})
            KvFreeKvTrafoRef(h);
        KvFreeKvLink16Ref(mc);
    }
    void* process;
    void* orange;
    void* blue;
    void* mc;
};

// A device-link profile file of lcms2: CMYK + one channel to CMYK (a 5-input CLUT of
// 5 points), or the lcms2 ink limit (CMYK to CMYK).
int SampleSpot(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<cmsUInt16Number>(std::min(65535.0, in[c] + kOrange[c] * in[4]));
    return 1;
}

std::string WriteDeviceLink(bool spot, const std::string& name)
{
    const std::string path = ProcessTempPath(name + std::to_string(getpid()) + ".icc");
    cmsHPROFILE p;
    if (spot)
    {
        p = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(p, 2.1);
        cmsSetDeviceClass(p, cmsSigLinkClass);
        cmsSetColorSpace(p, cmsSigMCH5Data);
        cmsSetPCS(p, cmsSigCmykData);
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 5, 4);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 5, 5, 4, nullptr);
        cmsStageSampleCLut16bit(clut, SampleSpot, nullptr, 0);
        cmsPipelineInsertStage(lut, cmsAT_END, clut);
        cmsWriteTag(p, cmsSigAToB0Tag, lut);
        cmsPipelineFree(lut);
    }
    else
        p = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 250);
    EXPECT_TRUE(cmsSaveProfileToFile(p, path.c_str()));
    cmsCloseProfile(p);
    return path;
}
} // namespace

TEST(KvMCLinkFunctions, MergesLinksAndBakesTransforms)
{
    Job job;
    void* list[4] = {job.process, job.orange, nullptr, job.blue};
    int grids[4] = {0, 3, 0, 2};
    ASSERT_EQ(KvDLTrafos2MCLink8(job.mc, 4, list, grids), 0);
    EXPECT_EQ(KvGetTrafoSrcDim(job.mc), 6);
    EXPECT_EQ(KvGetTrafoDstDim(job.mc), 4);
    KvMCMergeLinkGenericTrafo* merge = Merge(job.mc);
    ASSERT_EQ(merge->GetTrafoCount(), 3);
    EXPECT_TRUE(merge->GetSkipZeroData());
    // The link handle is shared; the others are baked with the grid of their entry.
    EXPECT_EQ(merge->GetTrafo(0), KvKDNTrafo::GetTrafo(job.process, nullptr));
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(merge->GetTrafo(1))->GetLinkGridPoints(), 9);
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(merge->GetTrafo(2))->GetLinkGridPoints(), 5);

    // Spots at 0: the first member alone.
    EXPECT_EQ(Convert(job.mc, {20, 40, 60, 10, 0, 0}), Convert(job.process, {20, 40, 60, 10}));
    // The orange spot adds to magenta and yellow.
    const std::vector<double> withOrange = Convert(job.mc, {20, 40, 30, 10, 50, 0});
    EXPECT_NEAR(withOrange[0], 18, 0.5);
    EXPECT_NEAR(withOrange[1], 36 + 30, 0.5);
    EXPECT_NEAR(withOrange[2], 27 + 45, 0.5);

    // Images convert through the multi-channel link handle in both widths.
    unsigned char in8[2 * 6] = {51, 102, 153, 26, 0, 0, 51, 102, 153, 26, 128, 0};
    unsigned char out8[2 * 4] = {};
    ASSERT_EQ(KvLink8Match(job.mc, 2, in8, out8, 0, 0, nullptr, nullptr), 0);
    EXPECT_NEAR(out8[1], 0.9 * 102, 2);
    EXPECT_NEAR(out8[5], 0.9 * 102 + 0.6 * 128, 2);
    unsigned short in16[6] = {0, 0, 0, 0, 0, 65535}, out16[4] = {};
    ASSERT_EQ(KvLink16Match(job.mc, 1, in16, out16, 0, 0, nullptr, nullptr), 0);
    EXPECT_NEAR(out16[0], 0.9 * 65535, 300);

    // Loading another record into the shared link handle changes the merged link too.
    void* other = KvNewKvLink16Ref();
    void* same = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', nullptr, nullptr);
    ASSERT_EQ(KvColorTrafo2Link16(other, same, 2), 0);
    long size = 0;
    ASSERT_EQ(KvSaveLink16ToMemory(other, nullptr, 0, &size), 0);
    std::vector<unsigned char> record(static_cast<size_t>(size));
    ASSERT_EQ(KvSaveLink16ToMemory(other, record.data(), size, &size), 0);
    ASSERT_EQ(KvLoadLink16FromMemory(job.process, record.data(), size), 0);
    const std::vector<double> unchanged = Convert(job.mc, {20, 40, 60, 10, 0, 0});
    const double wanted[4] = {20, 40, 60, 10};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(unchanged[c], wanted[c], 0.2) << c;
    for (void* h : {other, same})
        KvFreeKvTrafoRef(h);
}

// A shared member built again to other channels after the merge: the multi-channel link
// checks its members' channels before every conversion and refuses with 34 naming the link
// (it used to trust the old counts and write past the destination planes).
TEST(KvMCLinkFunctions, AMemberBuiltAgainToOtherChannelsIsRefusedAtTheMatch)
{
    Job job;
    void* list[2] = {job.process, job.orange};
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 2, list, nullptr), 0);
    ASSERT_EQ(KvGetTrafoSrcDim(job.mc), 5);
    void* rgb = KvNewCustomTrafoRef(3, 3, 'RGB ', 'RGB ', nullptr, nullptr);
    ASSERT_EQ(KvColorTrafo2Link16(job.process, rgb, 2), 0);
    unsigned short in[5] = {1000, 2000, 3000, 4000, 5000}, out[8] = {};
    EXPECT_EQ(KvLink16Match(job.mc, 1, in, out, 0, 0, nullptr, nullptr), 34);
    const KvError refused = KvGetLastError();
    const char* named = refused.GetMessage();
    EXPECT_NE(std::string(named != nullptr ? named : "")
                  .find("multi-channel link: link 1 gives 4 channels from 5, but the first "
                        "link gives 3"),
              std::string::npos)
        << (named != nullptr ? named : "");
    unsigned short* inPlanes[5] = {&in[0], &in[1], &in[2], &in[3], &in[4]};
    unsigned short* outPlanes[4] = {&out[0], &out[1], &out[2], &out[3]};
    EXPECT_NE(KvLink16MatchPlanes(job.mc, 1, inPlanes, outPlanes, 1, 1, nullptr, nullptr), 0);
    double colour[5] = {10, 20, 30, 40, 50}, result[8] = {};
    EXPECT_NE(KvDoTrafo(job.mc, colour, result), 0);
    // Built again from the members as they are now: they chain no more, refused alike.
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 2, list, nullptr), 34);
    KvFreeKvTrafoRef(rgb);
}

TEST(KvMCLinkFunctions, RefusalsKeepOrDropMembersAsDocumented)
{
    Job job;
    void* list[2] = {job.process, job.orange};
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 2, list, nullptr), 0);
    // Without grid orders the default policy: 7 points for five inputs.
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(Merge(job.mc)->GetTrafo(1))->GetLinkGridPoints(), 7);
    // No array or no multi-channel link: 3 whatever the count, nothing changed.
    KvSetLastError(KvError());
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
    EXPECT_EQ(KvDLTrafos2MCLink16(job.process, 2, list, nullptr), 3);
    EXPECT_EQ(KvDLTrafos2MCLink16(nullptr, 2, list, nullptr), 3);
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 2);
    // A count below 0 is none: it emptied the link with 0. 3 naming it, the link kept.
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, -1, list, nullptr), 3);
    {
        const KvError last = KvGetLastError();
        EXPECT_NE(std::string(last.GetMessage() != nullptr ? last.GetMessage() : "")
                      .find("KvDLTrafos2MCLink: a count of -1 entries is below 0"),
                  std::string::npos);
    }
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 2);
    // A second member with three outputs: 34 naming the entry, the multi-channel link as
    // it was (it used to keep the first member alone and convert as that one).
    void* rgb = KvNewCustomTrafoRef(0, 0, 'CMYK', 'RGB ', ToRGB, nullptr);
    void* wrong[3] = {job.process, rgb, job.orange};
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 3, wrong, nullptr), 34);
    const KvError refused = KvGetLastError();
    const char* named = refused.GetMessage();
    EXPECT_NE(std::string(named != nullptr ? named : "")
                  .find("KvDLTrafos2MCLink: entry 1 gives 3 channels from 4, but the first "
                        "entry gives 4"),
              std::string::npos)
        << (named != nullptr ? named : "");
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 2);
    EXPECT_EQ(KvGetTrafoSrcDim(job.mc), 5);
    // Fewer inputs than the first member's outputs: 34 as well.
    void* separation = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', Separate, nullptr);
    void* small[2] = {job.process, separation};
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 2, small, nullptr), 34);
    // No input beyond them: the link would run only where its own channels (none) are
    // not all zero, so never. 34 naming the entry (it was taken with 0).
    void* again = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', Reduce, nullptr);
    void* noFurther[3] = {job.process, job.orange, again};
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 3, noFurther, nullptr), 34);
    {
        const KvError last = KvGetLastError();
        EXPECT_NE(std::string(last.GetMessage() != nullptr ? last.GetMessage() : "")
                      .find("KvDLTrafos2MCLink: entry 2 takes no channel beyond the first "
                            "entry's 4"),
                  std::string::npos);
    }
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 2);
    KvFreeKvTrafoRef(again);
    KvFreeKvTrafoRef(separation);
    KvFreeKvTrafoRef(rgb);
    // Handles without a transform are skipped, and so is a fresh transform handle (a
    // plain transform of no channels; it used to be 7 without a message); count 0
    // empties the merge link.
    void* empty = KvNewKvTrafoRef();
    KvKDNTrafo::SetTrafo(empty, nullptr, false);
    void* plain = KvNewKvTrafoRef();
    void* skipped[4] = {nullptr, plain, job.process, empty};
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 4, skipped, nullptr), 0);
    EXPECT_EQ(KvGetTrafoSrcDim(job.mc), 4);
    void* onlyPlain[1] = {plain};
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 1, onlyPlain, nullptr), 0);
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 0);
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 4, skipped, nullptr), 0);
    KvFreeKvTrafoRef(plain);
    // A link handle never baked would be a member of no channels: refused by name (3)
    // before the merge link changes (it used to be 34 with the members before it kept).
    void* unbaked = KvNewKvLink16Ref();
    void* withUnbaked[2] = {job.process, unbaked};
    const int before = Merge(job.mc)->GetTrafoCount();
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 2, withUnbaked, nullptr), 3);
    EXPECT_NE(std::string(KvGetLastError().what()).find("KvDLTrafos2MCLink: entry 1"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), before);
    KvFreeKvLink16Ref(unbaked);
    EXPECT_EQ(KvDLTrafos2MCLink16(job.mc, 0, skipped, nullptr), 0);
    EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 0);
    KvFreeKvLink16Ref(empty);
}

// Later links take the first link's result as their leading ink channels: links whose
// colour types do not chain are refused with 3 naming the entry, before the merge link
// changes. Two CMYK -> Lab links used to merge with 0 and read Lab as ink.
TEST(KvMCLinkFunctions, RefusesLinksWhoseColourTypesDoNotChain)
{
    Job job;
    void* list[2] = {job.process, job.orange};
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 2, list, nullptr), 0);
    const auto toLab = [](const double* in, double* out, void*) -> unsigned long
    {
        out[0] = 100 - in[3];
        out[1] = in[1] - in[0];
        out[2] = in[2] - in[1];
        return 0;
    };
    const auto fromLab = [](const double* in, double* out, void*) -> unsigned long
    {
        for (int c = 0; c < 4; ++c)
            out[c] = c < 3 ? std::clamp(100 - in[0] + in[c] * 0.1, 0.0, 100.0) : 0.0;
        return 0;
    };
    void* lab = KvNewCustomTrafoRef(0, 0, 'CMYK', 'Lab ', toLab, nullptr);
    void* separation = KvNewCustomTrafoRef(0, 0, 'Lab ', 'CMYK', fromLab, nullptr);
    void* baked = KvNewKvLink16Ref();
    ASSERT_EQ(KvColorTrafo2Link16(baked, lab, 3), 0);
    void* rgb = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', Separate, nullptr);
    const struct
    {
        std::vector<void*> links;
        const char* named;
    } cases[] = {
        {{lab, lab}, "link 0 gives 'Lab"},
        {{nullptr, baked, baked}, "link 1 gives 'Lab"},
        {{separation, job.orange}, "link 0 takes 'Lab"},
        // With a further member the merged source is typed as inks, and a baked merge
        // fed the RGB link ink ranges (R 255 gave cyan 60.8 % instead of 0).
        {{rgb, job.orange}, "link 0 takes 'RGB' values, but the merged link takes ink values"},
    };
    for (const auto& c : cases)
    {
        std::vector<void*> links = c.links;
        KvSetLastError(KvError());
        EXPECT_EQ(
            KvDLTrafos2MCLink16(job.mc, static_cast<int>(links.size()), links.data(), nullptr), 3)
            << c.named;
        const KvError error = KvGetLastError();
        const std::string message = error.what() != nullptr ? error.what() : "";
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        // The merge link keeps its members.
        EXPECT_EQ(Merge(job.mc)->GetTrafoCount(), 2) << c.named;
    }
    // The engine's own check names the place among the members.
    KvMCMergeLinkGenericTrafo merge;
    merge.AddTrafo(static_cast<KvLinkGenericTrafo*>(KvKDNTrafo::GetTrafo(baked, nullptr)), false);
    try
    {
        merge.AddTrafo(static_cast<KvLinkGenericTrafo*>(KvKDNTrafo::GetTrafo(baked, nullptr)),
                       false);
        ADD_FAILURE() << "a second CMYK -> Lab member was added";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        EXPECT_NE(std::string(e.what()).find("link 0 gives 'Lab"), std::string::npos) << e.what();
    }
    EXPECT_EQ(merge.GetTrafoCount(), 1);
    // Alone, the RGB link is the merged link, of its own type.
    void* alone[1] = {rgb};
    ASSERT_EQ(KvDLTrafos2MCLink16(job.mc, 1, alone, nullptr), 0);
    EXPECT_EQ(KvGetTrafoSrcType(job.mc), static_cast<long>('RGB '));
    const std::vector<double> red = Convert(job.mc, {255, 0, 0});
    EXPECT_NEAR(red[0], 0, 0.5);
    EXPECT_NEAR(red[1], 100, 0.5);
    KvFreeKvTrafoRef(rgb);
    KvFreeKvLink16Ref(baked);
    KvFreeKvTrafoRef(separation);
    KvFreeKvTrafoRef(lab);
}

TEST(KvMCLinkFunctions, FromDeviceLinkProfiles)
{
    const std::string limit = WriteDeviceLink(false, "kv_mc_limit_");
    const std::string spot = WriteDeviceLink(true, "kv_mc_spot_");
    KvFileSpec* a = KvNewFileSpecRef();
    KvFileSpec* b = KvNewFileSpecRef();
    KvFileSpec* missing = KvNewFileSpecRef();
    KvName2FileSpec(a, limit.c_str());
    KvName2FileSpec(b, spot.c_str());
    KvName2FileSpec(missing, (limit + ".gone").c_str());
    void* mc = KvNewKvMCLink8Ref();
    KvFileSpec* files[3] = {a, nullptr, b};
    int grids[3] = {3, 2, 0};
    ASSERT_EQ(KvDLProfiles2MCLink8(mc, 3, files, grids), 0);
    ASSERT_EQ(Merge(mc)->GetTrafoCount(), 2);
    EXPECT_EQ(KvGetTrafoSrcDim(mc), 5);
    EXPECT_EQ(KvGetTrafoDstDim(mc), 4);
    // The k-th file read takes entry k of the grid orders.
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(Merge(mc)->GetTrafo(0))->GetLinkGridPoints(), 9);
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(Merge(mc)->GetTrafo(1))->GetLinkGridPoints(), 5);
    // Below the ink limit the colour passes; the spot adds to magenta.
    const std::vector<double> out = Convert(mc, {10, 20, 30, 0, 50});
    EXPECT_NEAR(out[0], 10, 1.5);
    EXPECT_NEAR(out[1], 20 + 30, 1.5);

    // Nothing read, or a file that cannot be read: the merge link keeps its members.
    KvFileSpec* none[2] = {nullptr, nullptr};
    EXPECT_EQ(KvDLProfiles2MCLink16(mc, 2, none, nullptr), 3);
    EXPECT_EQ(KvDLProfiles2MCLink16(mc, 0, files, nullptr), 3);
    KvFileSpec* bad[2] = {a, missing};
    EXPECT_NE(KvDLProfiles2MCLink16(mc, 2, bad, nullptr), 0);
    EXPECT_EQ(Merge(mc)->GetTrafoCount(), 2);
    EXPECT_EQ(KvDLProfiles2MCLink16(nullptr, 3, files, nullptr), 3);
    EXPECT_EQ(KvDLProfiles2MCLink16(mc, 3, nullptr, nullptr), 3);
    // A handle that is no multi-channel link: 3 after the files were read.
    void* link = KvNewKvLink16Ref();
    EXPECT_EQ(KvDLProfiles2MCLink16(link, 3, files, nullptr), 3);
    KvFreeKvLink16Ref(link);

    KvFreeKvTrafoRef(mc);
    for (KvFileSpec* f : {a, b, missing})
        KvFreeFileSpecRef(f);
    std::remove(limit.c_str());
    std::remove(spot.c_str());
}

// A multi-channel link without members, like a plain link never baked, has nothing to
// convert with: refused at the call with 3 naming it, for the 8-bit and 16-bit matches
// (interleaved and planar) and KvDoTrafo, and nothing is written. They used to answer 0,
// and then 20 from the first conversion.
TEST(KvMCLinkFunctions, ALinkWithoutMembersRefusesToConvert)
{
    void* mc = KvNewKvMCLink16Ref();
    void* link = KvNewKvLink16Ref();
    ASSERT_NE(mc, nullptr);
    for (void* handle : {mc, link})
    {
        SCOPED_TRACE(handle == mc ? "multi-channel link" : "plain link");
        unsigned short in16[4] = {30000, 20000, 10000, 0}, out16[4] = {1, 1, 1, 1};
        KvSetLastError(KvError());
        EXPECT_EQ(KvLink16Match(handle, 1, in16, out16, 0, 0, nullptr, nullptr), 3);
        EXPECT_EQ(KvGetLastError().GetErr(), 3u);
        EXPECT_NE(std::string(KvGetLastError().what()).find("KvLink16Match: the transform handle holds"),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_EQ(out16[0], 1);
        unsigned char in8[4] = {80, 50, 20, 0}, out8[4] = {7, 7, 7, 7};
        EXPECT_EQ(KvLink8Match(handle, 1, in8, out8, 0, 0, nullptr, nullptr), 3);
        EXPECT_EQ(out8[0], 7);
        unsigned char* inPlanes[4] = {&in8[0], &in8[1], &in8[2], &in8[3]};
        unsigned char* outPlanes[4] = {&out8[0], &out8[1], &out8[2], &out8[3]};
        EXPECT_EQ(KvLink8MatchPlanes(handle, 1, inPlanes, outPlanes, 1, 1, nullptr, nullptr), 3);
        EXPECT_EQ(out8[0], 7);
    }
    const double in[4] = {30, 20, 10, 0};
    double out[4] = {-9, -9, -9, -9};
    EXPECT_EQ(KvDoTrafo(mc, in, out), 3);
    EXPECT_EQ(out[0], -9);
    KvFreeKvLink16Ref(link);
    KvFreeKvTrafoRef(mc);
}

// Files of another profile class give colours, not device values: a CMYK printer profile
// (whose Lab used to be taken as inks, with 0), an abstract Lab profile (cyan 100 became
// 200 200 200), a display and a grey profile are refused with 36 naming the entry, the
// file and its class, alone or after a device link, before the multi-channel link changes.
TEST(KvMCLinkFunctions, FilesThatAreNoDeviceLinksAreRefused)
{
    const std::string limit = WriteDeviceLink(false, "kv_mc_class_limit_");
    const std::string printer =
        ProcessTempPath("kv_mc_class_printer_" + std::to_string(getpid()) + ".icc");
    const std::string abstract =
        ProcessTempPath("kv_mc_class_abstract_" + std::to_string(getpid()) + ".icc");
    {
        cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(p, 2.1);
        cmsSetDeviceClass(p, cmsSigOutputClass);
        cmsSetColorSpace(p, cmsSigCmykData);
        cmsSetPCS(p, cmsSigLabData);
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr));
        cmsWriteTag(p, cmsSigAToB0Tag, lut);
        cmsPipelineFree(lut);
        ASSERT_TRUE(cmsSaveProfileToFile(p, printer.c_str()));
        cmsCloseProfile(p);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        ASSERT_TRUE(cmsSaveProfileToFile(lab, abstract.c_str()));
        cmsCloseProfile(lab);
    }
    KvFileSpec* good = KvNewFileSpecRef();
    KvName2FileSpec(good, limit.c_str());
    void* mc = KvNewKvMCLink16Ref();
    KvFileSpec* first[1] = {good};
    ASSERT_EQ(KvDLProfiles2MCLink16(mc, 1, first, nullptr), 0);
    for (const auto& [path, named] :
         {std::pair<std::string, const char*>{printer, "of the profile class 'prtr'"},
          {abstract, "of the profile class 'abst'"},
          {TestData("icc/compatibleWithAdobeRGB1998.icc"),
           "of the profile class 'mntr'"},
          {TestData("icc/Gray.icc"), "of the profile class"}})
    {
        KvFileSpec* file = KvNewFileSpecRef();
        KvName2FileSpec(file, path.c_str());
        for (int entry : {0, 1})
        {
            KvFileSpec* files[2] = {entry == 0 ? file : good, file};
            EXPECT_EQ(KvDLProfiles2MCLink16(mc, entry + 1, files, nullptr), 36) << path;
            const KvError error = KvGetLastError();
            const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
            EXPECT_NE(message.find("entry " + std::to_string(entry) + ", \""), std::string::npos)
                << message;
            EXPECT_NE(message.find(named), std::string::npos) << message;
            EXPECT_NE(message.find("not a device link"), std::string::npos) << message;
            // The link keeps its one member.
            EXPECT_EQ(Merge(mc)->GetTrafoCount(), 1) << path;
        }
        KvFreeFileSpecRef(file);
    }
    KvFreeKvTrafoRef(mc);
    KvFreeFileSpecRef(good);
    for (const std::string& path : {limit, printer, abstract})
        std::remove(path.c_str());
}

} // namespace file_KvMCLinkFunctionsTest
