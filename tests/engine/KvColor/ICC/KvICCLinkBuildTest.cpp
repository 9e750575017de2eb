// Links baked from profile transforms hold exactly the tables they held before the
// link build was made faster: a checksum of every table (input curves, 8-bit input
// tables, grid, output curves, 8-bit output curves) of links built from fixed profile
// chains is pinned. The chains cover an sRGB display (lcms2's, parametric curves)
// into a CMYK printer's "mft2" B2A0, the printer's "mft2" A2B0 to Lab, and an "mft1"
// A2B0 of 8-bit tables. A press profile made by lcms2 from an analytic model (the one
// the link-build benchmark uses, with curves in front of and behind its tables) is
// pinned at grids 33 and 17, in both directions against sRGB.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_KvICCLinkBuildTest
{

namespace
{
// FNV-1a over the words (bytes) of every table.
uint64_t TableChecksum(const KvLinkGenericTrafo& link)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](unsigned value)
    {
        h ^= value;
        h *= 1099511628211ull;
    };
    const unsigned long in = static_cast<unsigned long>(link.GetInDim());
    const unsigned long out = static_cast<unsigned long>(link.GetOutDim());
    for (unsigned long i = 0; i < in * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetInCurves()[i]);
    for (unsigned long i = 0; i < in * KvLinkGeneric::kByteTableSize; ++i)
        add(link.GetInByteTables()[i]);
    for (unsigned long i = 0; i < link.GetNodeCount() * out; ++i)
        add(link.GetGrid()[i]);
    for (unsigned long i = 0; i < out * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetOutCurves()[i]);
    for (unsigned long i = 0; i < out * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetOutByteCurves()[i]);
    return h;
}

// Reads the profile lcms2 holds and closes it.
KvSmartPtr<KvICCProfile> FromLcms(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    KvSmartPtr<KvBuffer> in(new KvBuffer(bytes.data(), size), true);
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadStream(*in, KvICCProfileBasic::kReadAll);
    return profile;
}

KvSmartPtr<KvICCProfile> LcmsSRGB()
{
    return FromLcms(cmsCreate_sRGBProfile());
}

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The press: dot gain, subtractive mixing of the inks' densities, black over all.
int SamplePressA2B(const cmsFloat32Number in[], cmsFloat32Number out[], void*)
{
    const double c = in[0], m = in[1], y = in[2], k = in[3];
    const double r = std::pow(10.0, -(1.45 * c + 0.25 * m + 0.05 * y));
    const double g = std::pow(10.0, -(0.35 * c + 1.35 * m + 0.12 * y));
    const double b = std::pow(10.0, -(0.18 * c + 0.55 * m + 1.05 * y));
    const double kd = std::pow(10.0, -1.7 * k);
    cmsCIEXYZ xyz = {kd * (0.43 * 0.92 * r + 0.39 * 0.93 * g + 0.14 * 0.88 * b),
                     kd * (0.22 * 0.92 * r + 0.72 * 0.93 * g + 0.06 * 0.88 * b),
                     kd * (0.01 * 0.92 * r + 0.10 * 0.93 * g + 0.72 * 0.88 * b)};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    out[0] = static_cast<cmsFloat32Number>(Clamp01(lab.L / 100.0));
    out[1] = static_cast<cmsFloat32Number>(Clamp01((lab.a + 128.0) / 255.0));
    out[2] = static_cast<cmsFloat32Number>(Clamp01((lab.b + 128.0) / 255.0));
    return 1;
}

// Its rough inverse: grey replaced by black from mid-tones on, 300 % ink at most.
int SamplePressB2A(const cmsFloat32Number in[], cmsFloat32Number out[], void*)
{
    const double L = in[0] * 100.0, a = in[1] * 255.0 - 128.0, b = in[2] * 255.0 - 128.0;
    const double grey = Clamp01(1.0 - L / 100.0);
    double c = Clamp01(grey - 0.006 * a - 0.002 * b);
    double m = Clamp01(grey + 0.007 * a - 0.001 * b);
    double y = Clamp01(grey + 0.001 * a + 0.008 * b);
    const double under = std::min(c, std::min(m, y));
    double k = under > 0.35 ? (under - 0.35) / 0.65 : 0.0;
    k = k * k * (3 - 2 * k);
    c -= 0.8 * k * under;
    m -= 0.8 * k * under;
    y -= 0.8 * k * under;
    if (c + m + y + k > 3.0)
    {
        const double s = (3.0 - k) / (c + m + y);
        c *= s;
        m *= s;
        y *= s;
    }
    const double ink[4] = {c, m, y, k};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<cmsFloat32Number>(Clamp01(ink[i]));
    return 1;
}

cmsStage* GammaCurves(int n, double gamma)
{
    std::vector<cmsToneCurve*> curves(n);
    for (auto& c : curves)
        c = cmsBuildGamma(nullptr, gamma);
    cmsStage* stage = cmsStageAllocToneCurves(nullptr, n, curves.data());
    for (auto& c : curves)
        cmsFreeToneCurve(c);
    return stage;
}

// A version 2 CMYK output profile of 'mft2' tables: A2B0 a 17-point CLUT behind dot
// gain curves, B2A0 a 33-point CLUT in front of output curves.
KvSmartPtr<KvICCProfile> LcmsPress()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.4);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(a2b, cmsAT_END, GammaCurves(4, 0.8));
    cmsStage* clutA = cmsStageAllocCLutFloat(nullptr, 17, 4, 3, nullptr);
    cmsStageSampleCLutFloat(clutA, SamplePressA2B, nullptr, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clutA);
    cmsPipelineInsertStage(a2b, cmsAT_END, GammaCurves(3, 1.0));
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsPipelineInsertStage(b2a, cmsAT_END, GammaCurves(3, 1.0));
    cmsStage* clutB = cmsStageAllocCLutFloat(nullptr, 33, 3, 4, nullptr);
    cmsStageSampleCLutFloat(clutB, SamplePressB2A, nullptr, 0);
    cmsPipelineInsertStage(b2a, cmsAT_END, clutB);
    cmsPipelineInsertStage(b2a, cmsAT_END, GammaCurves(4, 1.1));
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(b2a);
    return FromLcms(p);
}

// source -> destination through the PCS, perceptual.
KvSmartPtr<KvTrafoList> ProfileChain(const KvICCProfile& source, const KvICCProfile& destination)
{
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(source.NewDCS2PCSTrafo(0, kGridKeep, nullptr), true);
    chain->AddBack(new KvDefaultColorTrafo(source.GetPCS(), destination.GetPCS()), true);
    chain->AddBack(destination.NewPCS2DCSTrafo(0, kGridKeep, nullptr), true);
    return chain;
}

// A CMYK printer whose A2B0 is an "mft1" tag (8-bit tables) of the fixture's content.
KvSmartPtr<KvICCProfile> Lut8Printer()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = KvSig("prtr");
    p->Header().colorSpace = KvSig("CMYK");
    p->Header().pcs = KvSig("Lab ");
    manipfixtures::DeviceToLab forward(4, true);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag(KvSig("mft1"), KvSig("A2B0")), true);
    tag->NewLut8Data(4, 3, 9);
    tag->InitLut(KvSig("CMYK"), KvSig("Lab "));
    tag->FillLutLut(&forward, nullptr);
    p->AddTag(tag.Get(), false);
    return p;
}

// The checksum of a profile transform that must be a baked link.
uint64_t LinkChecksum(KvTrafo* trafo)
{
    auto* link = static_cast<KvLinkGenericTrafo*>(trafo->Cast("KvLinkGenericTrafo"));
    EXPECT_NE(link, nullptr);
    return link != nullptr ? TableChecksum(*link) : 0;
}

uint64_t BuildChecksum(KvTrafo* chain, int grid)
{
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(chain, grid, 0, nullptr);
    return TableChecksum(*link);
}
} // namespace

TEST(KvICCLinkBuild, TablesOfFixedChainsArePinned)
{
    KvSmartPtr<KvICCProfile> srgb = LcmsSRGB();
    KvSmartPtr<KvICCProfile> printer = manipfixtures::NewPrinter(KvSig("CMYK"), 9, true);
    KvSmartPtr<KvICCProfile> printer8 = Lut8Printer();

    // sRGB -> CMYK through the PCS, perceptual.
    KvSmartPtr<KvTrafoList> toPrinter(new KvTrafoList(), true);
    toPrinter->AddBack(srgb->NewDCS2PCSTrafo(0, kGridKeep, nullptr), true);
    toPrinter->AddBack(new KvDefaultColorTrafo(srgb->GetPCS(), printer->GetPCS()), true);
    toPrinter->AddBack(printer->NewPCS2DCSTrafo(0, kGridKeep, nullptr), true);
    EXPECT_EQ(BuildChecksum(toPrinter.Get(), 17), 0x745566419509C0C4ull);
    EXPECT_EQ(BuildChecksum(ProfileChain(*srgb, *printer).Get(), 33), 0x0DC39AAD9EF2A67Full);

    // The printer's own links, as the profile bakes them (CMYK -> Lab, Lab -> CMYK).
    KvSmartPtr<KvTrafo> a2b(printer->NewDCS2PCSTrafo(0, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(a2b.Get()), 0x8DF2C49F138176C7ull);
    KvSmartPtr<KvTrafo> b2a(printer->NewPCS2DCSTrafo(1, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(b2a.Get()), 0x265924685D0BF19Full);

    // 8-bit tables.
    KvSmartPtr<KvTrafo> a2b8(printer8->NewDCS2PCSTrafo(0, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(a2b8.Get()), 0x5BF65626F47A5ACFull);
}

TEST(KvICCLinkBuild, TablesOfPressLinksArePinned)
{
    KvSmartPtr<KvICCProfile> srgb = LcmsSRGB();
    KvSmartPtr<KvICCProfile> press = LcmsPress();
    KvSmartPtr<KvTrafoList> toPress = ProfileChain(*srgb, *press);
    EXPECT_EQ(BuildChecksum(toPress.Get(), 33), 0x4A2B35A159830943ull);
    EXPECT_EQ(BuildChecksum(toPress.Get(), 17), 0x1EF3794E7A2BDD83ull);
    KvSmartPtr<KvTrafoList> fromPress = ProfileChain(*press, *srgb);
    EXPECT_EQ(BuildChecksum(fromPress.Get(), 17), 0x65B9D5FFBA19B37Cull);
}

} // namespace file_KvICCLinkBuildTest
