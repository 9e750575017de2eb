// A profile's white and black points, colorants and TRC models, and its transforms per
// rendering intent: which tag each intent code reaches, absolute scaling, out-of-gamut
// marking, the grid of the baked link and the PCS adapters of version 4 tags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kaleidon/Model/KvMergeClipTrafos.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"

namespace file_KvICCProfileTrafosTest
{

using namespace iccfixtures;

namespace
{
void ExpectXYZ(const KvVector& v, double x, double y, double z, double tol = 2e-3)
{
    ASSERT_EQ(v.GetDim(), 3);
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

KvSmartPtr<KvTrafo> Dcs2Pcs(const KvICCProfile& p, int intent, int grid = -3, int* used = nullptr)
{
    return KvSmartPtr<KvTrafo>(p.NewDCS2PCSTrafo(intent, grid, used), true);
}

KvSmartPtr<KvTrafo> Pcs2Dcs(const KvICCProfile& p, int intent, int grid = -3, int* used = nullptr)
{
    return KvSmartPtr<KvTrafo>(p.NewPCS2DCSTrafo(intent, grid, used), true);
}

const KvVector kSomeCMYK(4, 'CMYK', 30.0, 50.0, 10.0, 20.0);
const KvVector kSomeLab(3, 'Lab ', 60.0, 10.0, -20.0);
} // namespace

// ---- Points -------------------------------------------------------------------------

TEST(KvICCProfilePoints, WhitePointsFollowClassTagAndLuminance)
{
    // A display answers D50 when asked to; its tag otherwise.
    KvSmartPtr<KvICCProfile> display = NewProfile('mntr', 'RGB ', 'XYZ ');
    display->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 95.0, 100.0, 109.0));
    ExpectXYZ(display->GetWhitePoint(true), 96.42, 100.0, 82.49);
    ExpectXYZ(display->GetWhitePoint(false), 95.0, 100.0, 109.0);

    // No 'wtpt', or one without data: D50 either way.
    KvSmartPtr<KvICCProfile> bare = NewProfile('prtr', 'CMYK', 'Lab ');
    ExpectXYZ(bare->GetWhitePoint(false), 96.42, 100.0, 82.49);
    bare->AddTag(new KvICCXYZTag('wtpt'), true);
    ExpectXYZ(bare->GetWhitePoint(true), 96.42, 100.0, 82.49);
    ExpectXYZ(bare->GetAbsWhitePoint(), 96.42, 100.0, 82.49);

    // 'lumi' with X and Z: as it is, in cd/m2; with only Y: the media white scaled to it.
    struct Case
    {
        double lumi[3];
        double expected[3];
    } cases[] = {
        {{0.0, 160.0, 0.0}, {154.272, 160.0, 131.984}},
        {{150.0, 160.0, 120.0}, {150.0, 160.0, 120.0}},
        {{80.0, 90.0, 0.0}, {86.778, 90.0, 74.241}},
        {{0.0, 160.0, 120.0}, {154.272, 160.0, 131.984}},
    };
    for (const Case& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewProfile('mntr', 'RGB ', 'XYZ ');
        p->AddColorantTag('wtpt', D50XYZ());
        KvSmartPtr<KvICCXYZTag> lumi(new KvICCXYZTag('lumi'), true);
        lumi->SetColor(KvVector(3, 'XYZ ', c.lumi[0], c.lumi[1], c.lumi[2]));
        p->AddTag(lumi.Get(), false);
        ExpectXYZ(p->GetAbsWhitePoint(), c.expected[0], c.expected[1], c.expected[2], 2e-3);
    }

    // A white without luminance cannot carry one: a clear error, not infinity.
    KvSmartPtr<KvICCProfile> dark = NewProfile('mntr', 'RGB ', 'XYZ ');
    dark->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 0.0, 0.0, 0.0));
    KvSmartPtr<KvICCXYZTag> lumi(new KvICCXYZTag('lumi'), true);
    lumi->SetColor(KvVector(3, 'XYZ ', 0.0, 160.0, 0.0));
    dark->AddTag(lumi.Get(), false);
    EXPECT_EQ(ErrorOf([&] { dark->GetAbsWhitePoint(); }), 31u);
}

TEST(KvICCProfilePoints, BlackPointAndColorants)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    ExpectXYZ(p->GetBlackPoint(false), 0.0, 0.0, 0.0);
    p->AddColorantTag('bkpt', KvVector(3, 'XYZ ', 0.3, 0.31, 0.25));
    ExpectXYZ(p->GetBlackPoint(false), 0.3, 0.31, 0.25);
    ExpectXYZ(p->GetBlackPoint(true), 0.3, 0.31, 0.25);

    // Colorants: all three or an error before any output changes.
    KvSmartPtr<KvICCProfile> rgb = NewMatrixTRCProfile();
    KvVector r, g, b;
    rgb->GetColorants(r, g, b);
    ExpectXYZ(r, 43.61, 22.25, 1.39);
    ExpectXYZ(b, 14.31, 6.06, 71.39);
    rgb->DeleteTag('bXYZ');
    KvVector r2(3, 'XYZ ', 1.0, 2.0, 3.0), g2(r2), b2(r2);
    EXPECT_EQ(ErrorOf([&] { rgb->GetColorants(r2, g2, b2); }), 32u);
    ExpectXYZ(r2, 1.0, 2.0, 3.0);
    ExpectXYZ(g2, 1.0, 2.0, 3.0);
    ExpectXYZ(b2, 1.0, 2.0, 3.0);
}

TEST(KvICCProfilePoints, ToneCurvesFromCurveAndParametricTags)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('mntr', 'RGB ', 'XYZ ');
    p->AddCurveTag('rTRC', KvVector(1, 0, 2.2));
    p->AddCurveTag('gTRC', KvVector());
    p->AddCurveTag('aarg', KvVector(3, 0, 0.0, 0.25, 1.0));
    // Type 3 (sRGB-like): Y = (a X + b)^g above d, c X below; g 2.4.
    p->AddTag(NewParametricTag('bTRC', 3, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}),
              true);
    p->AddTag(NewTextTag('kTRC', "not a curve"), true);

    KvCurveLinearization gamma, identity, para, none;
    p->InitCurveLinearizationFromTag(gamma, 'rTRC');
    EXPECT_EQ(gamma.GetDim(), 1);
    EXPECT_NEAR(gamma.Linearize(0.5), std::pow(0.5, 2.2), 1e-3);
    p->InitCurveLinearizationFromTag(identity, 'gTRC');
    EXPECT_TRUE(identity.isUnit());
    KvCurveLinearization sampled;
    p->InitCurveLinearizationFromTag(sampled, 'aarg');
    EXPECT_EQ(sampled.GetDim(), 3);
    EXPECT_NEAR(sampled.Linearize(0.5), 0.25, 1e-4);
    EXPECT_NEAR(sampled.Linearize(0.75), 0.625, 1e-4);
    p->InitCurveLinearizationFromTag(para, 'bTRC');
    EXPECT_EQ(para.GetDim(), 32768);
    EXPECT_NEAR(para.Linearize(0.5), std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-4);
    EXPECT_NEAR(para.Linearize(0.02), 0.02 / 12.92, 1e-5);
    // A tag of another class and a missing tag alike: error 32.
    EXPECT_EQ(ErrorOf([&] { p->InitCurveLinearizationFromTag(none, 'kTRC'); }), 32u);
    EXPECT_EQ(ErrorOf([&] { p->InitCurveLinearizationFromTag(none, 'bkpt'); }), 32u);

    KvColorLinearization lin;
    p->InitRGBTRCTrafo(lin);
    EXPECT_EQ(lin.GetDim(), 3);
    EXPECT_EQ(ErrorOf([&] { p->InitGrayTRCTrafo(lin); }), 32u);
}

TEST(KvICCProfilePoints, MatrixTRCModelsGoThereAndBack)
{
    KvSmartPtr<KvICCProfile> p = NewMatrixTRCProfile();
    KvSmartPtr<KvTrafoList> fwd(p->NewColorantsRGBToXYZ(1), true);
    KvSmartPtr<KvTrafoList> back(p->NewColorantsXYZToRGB(1), true);
    ASSERT_EQ(fwd->Size(), 4);
    ASSERT_EQ(back->Size(), 4);
    EXPECT_EQ(fwd->GetDstType(0), 'XYZ ');
    EXPECT_EQ(back->GetDstType(0), 'RGB ');
    EXPECT_NE(dynamic_cast<KvRGBXYZMatrixTrafo*>(fwd->GetTrafo(2)), nullptr);
    EXPECT_EQ(fwd->GetTrafo(1)->GetProperty(KvTrafo::kPropChannelWise), 0);
    // The model in the middle of both chains converts by the type of what it is given.
    KvRGBXYZMatrixTrafo model(0, 0);
    EXPECT_EQ(model.Transform(KvVector(3, 'RGB ', 255.0, 0.0, 0.0)).GetType(), 'XYZ ');
    EXPECT_EQ(model.Transform(KvVector(3, 'XYZ ', 40.0, 30.0, 20.0)).GetType(), 'RGB ');

    // White, the primaries and a mid grey (gamma 2.2 on every channel).
    ExpectXYZ(fwd->Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0)), 96.42, 100.0, 82.49, 0.02);
    ExpectXYZ(fwd->Transform(KvVector(3, 'RGB ', 255.0, 0.0, 0.0)), 43.61, 22.25, 1.39, 0.01);
    const double g = std::pow(128.0 / 255.0, 2.2);
    ExpectXYZ(fwd->Transform(KvVector(3, 'RGB ', 128.0, 128.0, 128.0)), 96.42 * g, 100.0 * g,
              82.49 * g, 0.02);
    const double rgb[][3] = {{10, 200, 40}, {128, 128, 128}, {250, 5, 90}, {0, 0, 0}};
    for (const auto& c : rgb)
    {
        const KvVector there = fwd->Transform(KvVector(3, 'RGB ', c[0], c[1], c[2]));
        const KvVector again = back->Transform(there);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(again[i], c[i], 0.1);
    }

    // Codes 17 to 19 put the profile's black under the model; the codes around them do not.
    p->AddColorantTag('bkpt', KvVector(3, 'XYZ ', 0.5, 0.52, 0.43));
    for (int code : {16, 17, 18, 19, 20})
    {
        const double k = code >= 17 && code <= 19 ? 1.0 : 0.0;
        KvSmartPtr<KvTrafoList> withBlack(p->NewColorantsRGBToXYZ(code), true);
        SCOPED_TRACE(code);
        ExpectXYZ(withBlack->Transform(KvVector(3, 'RGB ', 0.0, 0.0, 0.0)), 0.5 * k, 0.52 * k,
                  0.43 * k, 0.01);
    }
    ExpectXYZ(fwd->Transform(KvVector(3, 'RGB ', 0.0, 0.0, 0.0)), 0.0, 0.0, 0.0, 0.01);
}

TEST(KvICCProfilePoints, GrayTRCModels)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('mntr', 'GRAY', 'Lab ');
    p->AddCurveTag('kTRC', KvVector(1, 0, 1.0));
    KvSmartPtr<KvColorLinearization> lin(p->NewGrayTRCTrafo(), true);
    EXPECT_EQ(lin->GetDim(), 1);
    KvSmartPtr<KvGrayTRCTrafo> toPCS(p->NewGrayPCSTrafo(true), true);
    KvSmartPtr<KvGrayTRCTrafo> toGray(p->NewGrayPCSTrafo(false), true);
    EXPECT_EQ(toPCS->GetSrcType(), 'GRAY');
    EXPECT_EQ(toPCS->GetDstType(0), 'Lab ');
    EXPECT_EQ(toGray->GetSrcType(), 'Lab ');
    EXPECT_EQ(toGray->GetDstType(0), 'GRAY');
    // Routed through the intent: gray has no LUT tag, so every intent reaches the TRC.
    KvSmartPtr<KvTrafo> t = Dcs2Pcs(*p, 1);
    EXPECT_NE(dynamic_cast<KvGrayTRCTrafo*>(t.Get()), nullptr);
}

// ---- Routing ----------------------------------------------------------------------------

TEST(KvICCProfileTrafos, IntentCodesReachTheirTags)
{
    // Every A2B tag n gives L* near 10 (n + 1); every B2A tag n gives C near 10 (n + 1) %.
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1, 2}, 3);
    p->Header().renderingIntent = 2;
    struct Case
    {
        int intent;
        int tag;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {20, 2}, {0x41, 1}, {0x40, 0}, {0x54, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(TagOfLab(Dcs2Pcs(*p, c.intent)->Transform(kSomeCMYK)), c.tag);
        KvSmartPtr<KvTrafo> back = Pcs2Dcs(*p, c.intent);
        EXPECT_EQ(dynamic_cast<KvMarkOOGTrafo*>(back.Get()) != nullptr, (c.intent & 0x40) != 0);
        if ((c.intent & 0x40) == 0)
        {
            EXPECT_EQ(TagOfCMYK(back->Transform(kSomeLab)), c.tag);
        }
    }
    // The DCS-to-PCS transform of a flagged code is the plain chain.
    EXPECT_NE(dynamic_cast<KvTrafoList*>(Dcs2Pcs(*p, 0x41).Get()), nullptr);

    // Only A2B0/B2A0: intents 1 and 2 fall back on them.
    KvSmartPtr<KvICCProfile> perc = NewTaggedCMYKProfile({0}, 3);
    for (int intent : {0, 1, 2})
    {
        EXPECT_EQ(TagOfLab(Dcs2Pcs(*perc, intent)->Transform(kSomeCMYK)), 0);
        EXPECT_EQ(TagOfCMYK(Pcs2Dcs(*perc, intent)->Transform(kSomeLab)), 0);
    }
}

TEST(KvICCProfileTrafos, TagChoiceFollowsTheA2BTags)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 2}, 3);
    // 'B2A1' alone does not make intent 1 reach it: the A2B side decides.
    p->AddTag(NewLut('B2A1', 'Lab ', 'CMYK', 3, 1), true);
    p->Header().renderingIntent = 2;
    struct Case
    {
        int intent;
        icTagSignature dcs2pcs, pcs2dcs;
    } cases[] = {{0, 'A2B0', 'B2A0'}, {11, 'A2B0', 'B2A0'}, {1, 'A2B0', 'B2A0'},
                 {2, 'A2B2', 'B2A2'}, {20, 'A2B2', 'B2A2'}, {3, 'A2B0', 'B2A0'},
                 {9, 'A2B0', 'B2A0'}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(p->GetDCS2PCSTag(c.intent), c.dcs2pcs);
        EXPECT_EQ(p->GetPCS2DCSTag(c.intent), c.pcs2dcs);
    }
    p->AddTag(NewLut('A2B1', 'CMYK', 'Lab ', 3, 1), true);
    for (int intent : {0, 11})
        EXPECT_EQ(p->GetDCS2PCSTag(intent), 'A2B0');
    for (int intent : {1, 3, 12})
        EXPECT_EQ(p->GetDCS2PCSTag(intent), 'A2B1');
    EXPECT_EQ(p->GetDCS2PCSTag(10), 'A2B1');
    EXPECT_EQ(p->GetPCS2DCSTag(10), 'B2A1');
    EXPECT_EQ(p->GetTagGridSize('A2B1'), 3);
    EXPECT_EQ(p->GetTagGridSize('B2A1'), 3);
    EXPECT_EQ(p->GetTagGridSize('wtpt'), 0);
    EXPECT_EQ(p->GetTagGridSize('B2A2' + 1), 0);
}

TEST(KvICCProfileTrafos, GridInterpolationFollowsTheSpaces)
{
    // Simplex with a linear black axis for ink inputs, device-to-device tags and the
    // device side of printers; simplex for XYZ inputs; multilinear otherwise.
    struct Case
    {
        unsigned long deviceClass, space, pcs;
        icTagSignature sig;
        int method;
    } cases[] = {
        {'prtr', 'CMYK', 'Lab ', 'A2B0', KvHyperSquareWeights::kTriangleLinearForBlack},
        {'scnr', 'CMYK', 'Lab ', 'A2B0', KvHyperSquareWeights::kTriangleLinearForBlack},
        {'prtr', 'RGB ', 'Lab ', 'A2B0', KvHyperSquareWeights::kTriangleLinearForBlack},
        {'mntr', 'RGB ', 'Lab ', 'A2B0', KvHyperSquareWeights::kNeugebauer},
        {'link', 'RGB ', 'CMYK', 'A2B0', KvHyperSquareWeights::kTriangleLinearForBlack},
        {'prtr', 'RGB ', 'Lab ', 'B2A0', KvHyperSquareWeights::kNeugebauer},
        {'prtr', 'RGB ', 'XYZ ', 'B2A0', KvHyperSquareWeights::kTriangle},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(icctest::Str(KvString().FromSig(c.deviceClass)) + " " +
                     icctest::Str(KvString().FromSig(c.space)) + " " +
                     icctest::Str(KvString().FromSig(c.sig)));
        KvSmartPtr<KvICCProfile> p = NewProfile(c.deviceClass, c.space, c.pcs);
        const bool aToB = c.sig == 'A2B0';
        p->AddTag(NewLut(c.sig, aToB ? c.space : c.pcs, aToB ? c.pcs : c.space, 3, 0), true);
        KvSmartPtr<KvTrafoList> chain(p->NewLutTrafo(c.sig), true);
        int found = -1;
        for (int i = 0; i < chain->Size(); ++i)
            if (auto* lut = dynamic_cast<KvICCLutLutTrafo*>(chain->GetTrafo(i)))
                found = lut->GetWeightTrafo()->GetMethod();
        EXPECT_EQ(found, c.method);
    }
}

TEST(KvICCProfileTrafos, MatrixTRCAndMissingTags)
{
    KvSmartPtr<KvICCProfile> rgb = NewMatrixTRCProfile();
    KvSmartPtr<KvTrafo> t = Dcs2Pcs(*rgb, 1);
    auto* list = dynamic_cast<KvTrafoList*>(t.Get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Size(), 4);
    EXPECT_EQ(list->GetDstType(0), 'XYZ ');
    EXPECT_NE(dynamic_cast<KvRGBXYZMatrixTrafo*>(list->GetTrafo(2)), nullptr);
    ExpectXYZ(t->Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0)), 96.42, 100.0, 82.49, 0.02);

    // A CMYK profile without LUT tags has nothing to fall back on, either way.
    KvSmartPtr<KvICCProfile> cmyk = NewProfile('prtr', 'CMYK', 'Lab ');
    for (int intent : {0, 1, 2, 3, 11})
    {
        SCOPED_TRACE(intent);
        EXPECT_EQ(ErrorOf([&] { Dcs2Pcs(*cmyk, intent); }), 32u);
        EXPECT_EQ(ErrorOf([&] { Pcs2Dcs(*cmyk, intent, 0); }), 32u);
    }
    // A LUT signature holding another tag class.
    cmyk->AddTag(NewTextTag('A2B0', "text"), true);
    EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvTrafoList>(cmyk->NewLutTrafo('A2B0'), true); }), 32u);
}

// A header whose device space has another channel count than the LUT tags (an RGB
// profile patched to 'GRAY', 'CMYK' or 'FCLR'): both directions refuse it with 23 instead of
// typing three values as four or fifteen, for version 2 and version 4 tags.
TEST(KvICCProfileTrafos, TagChannelsMustMatchTheHeaderSpaces)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("v4.icc");
    ASSERT_TRUE(WriteVersion4Profile(path));
    KvSmartPtr<KvICCProfile> v4(new KvICCProfile(), true);
    v4->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    KvSmartPtr<KvICCProfile> v2 = NewProfile('prtr', 'RGB ', 'Lab ');
    v2->AddTag(NewLut('A2B0', 'RGB ', 'Lab ', 5, 0), true);
    v2->AddTag(NewLut('B2A0', 'Lab ', 'RGB ', 5, 0), true);
    for (KvICCProfile* p : {v2.Get(), v4.Get()})
    {
        // As written, both directions work and give three channels.
        EXPECT_EQ(Pcs2Dcs(*p, 0)->Transform(kSomeLab).GetDim(), 3);
        for (unsigned long space : {'GRAY', 'CMYK', 'FCLR'})
        {
            SCOPED_TRACE(space);
            p->Header().colorSpace = static_cast<unsigned int>(space);
            EXPECT_EQ(ErrorOf([&] { Pcs2Dcs(*p, 0); }), 23u);
            EXPECT_EQ(ErrorOf([&] { Pcs2Dcs(*p, 1, 0); }), 23u);
            EXPECT_EQ(ErrorOf([&] { Dcs2Pcs(*p, 0); }), 23u);
        }
        p->Header().colorSpace = 'RGB ';
    }
}

TEST(KvICCProfileTrafos, AbsoluteScalesByTheMediaWhite)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1}, 3);
    const KvVector white(3, 'XYZ ', 90.0, 95.0, 70.0);
    p->AddColorantTag('wtpt', white);
    const KvVector rel = KvColorConversion('XYZ ', Dcs2Pcs(*p, 1)->Transform(kSomeCMYK));
    const KvVector D50 = D50XYZ();
    const KvVector media = p->GetWhitePoint(true);
    for (int code : {3, 19})
    {
        SCOPED_TRACE(code);
        KvSmartPtr<KvTrafo> abs = Dcs2Pcs(*p, code);
        EXPECT_EQ(abs->GetDstType(0), 'Lab ');
        const KvVector a = KvColorConversion('XYZ ', abs->Transform(kSomeCMYK));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], rel[i] * media[i] / D50[i], 1e-9);
        // PCS to DCS undoes the scaling before the relative tag.
        KvVector absLab = KvColorConversion('Lab ', a);
        const KvVector viaAbs = Pcs2Dcs(*p, code)->Transform(absLab);
        const KvVector viaRel = Pcs2Dcs(*p, 1)->Transform(KvColorConversion('Lab ', rel));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(viaAbs[i], viaRel[i], 1e-6);
    }

    // A display keeps D50 as its media white: absolute equals relative.
    KvSmartPtr<KvICCProfile> display = NewMatrixTRCProfile();
    display->AddColorantTag('wtpt', white);
    const KvVector grey(3, 'RGB ', 100.0, 120.0, 140.0);
    ExpectXYZ(Dcs2Pcs(*display, 3)->Transform(grey), Dcs2Pcs(*display, 1)->Transform(grey)[0],
              Dcs2Pcs(*display, 1)->Transform(grey)[1], Dcs2Pcs(*display, 1)->Transform(grey)[2],
              1e-9);
}

TEST(KvICCProfileTrafos, RenderingCodesAroundTheTags)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1}, 3);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 90.0, 95.0, 70.0));
    // Codes 11 and 12: the tag of their route with an XYZ rendering behind it, whose
    // destination white is the media white; the result stays in the PCS.
    struct Case
    {
        int code;
        int tag;
    } cases[] = {{11, 0}, {12, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        KvSmartPtr<KvTrafo> t = Dcs2Pcs(*p, c.code);
        auto* list = dynamic_cast<KvTrafoList*>(t.Get());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Size(), 3);
        auto* r = dynamic_cast<KvXYZTrafoBase*>(list->GetTrafo(1));
        ASSERT_NE(r, nullptr);
        ExpectXYZ(r->GetDstWhite(), 90.0, 95.0, 70.0, 2e-3);
        ExpectXYZ(r->GetSrcWhite(), 96.42, 100.0, 82.49);
        EXPECT_EQ(list->GetDstType(0), 'Lab ');
        EXPECT_EQ(TagOfLab(list->GetTrafo(0)->Transform(kSomeCMYK)), c.tag);
        KvSmartPtr<KvTrafo> back = Pcs2Dcs(*p, c.code);
        auto* backList = dynamic_cast<KvTrafoList*>(back.Get());
        ASSERT_NE(backList, nullptr);
        auto* rb = dynamic_cast<KvXYZTrafoBase*>(backList->GetTrafo(0));
        ASSERT_NE(rb, nullptr);
        ExpectXYZ(rb->GetSrcWhite(), 90.0, 95.0, 70.0, 2e-3);
    }

    // Codes with black points: those the black-point detection finds through the
    // profile's own tags, handed to the rendering on the side of the device.
    const KvVector srcBPC0 = p->CalcSrcBlackPointBPC(0, nullptr, true);
    const KvVector srcBPC1 = p->CalcSrcBlackPointBPC(1, nullptr, true);
    const KvVector dstBPC1 = p->CalcDstBlackPointBPC(1, nullptr, true);
    const KvVector pcsBlack = p->CalcPCSBlackPoint(0, 3);
    const KvVector media = p->GetWhitePoint(true);
    struct BlackCase
    {
        int code;
        int tag;
        KvVector srcBlack, srcWhite; // device to PCS
    } blackCases[] = {
        {9, 0, srcBPC0, D50XYZ()}, {10, 1, srcBPC1, D50XYZ()}, {5, 1, pcsBlack, media}};
    auto same = [](const KvVector& a, const KvVector& b)
    {
        const KvVector x = KvColorConversion('XYZ ', a), y = KvColorConversion('XYZ ', b);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-9);
    };
    for (const BlackCase& c : blackCases)
    {
        SCOPED_TRACE(c.code);
        KvSmartPtr<KvTrafo> t = Dcs2Pcs(*p, c.code);
        auto* list = dynamic_cast<KvTrafoList*>(t.Get());
        ASSERT_NE(list, nullptr);
        auto* r = dynamic_cast<KvXYZTrafoBase*>(list->GetTrafo(1));
        ASSERT_NE(r, nullptr);
        same(r->GetSrcBlack(), c.srcBlack);
        same(r->GetSrcWhite(), c.srcWhite);
        same(r->GetDstWhite(), D50XYZ());
        EXPECT_EQ(TagOfLab(KvColorConversion('Lab ', list->GetTrafo(0)->Transform(kSomeCMYK))),
                  c.tag);
    }
    KvSmartPtr<KvTrafo> back10 = Pcs2Dcs(*p, 10);
    auto* r10 = dynamic_cast<KvXYZTrafoBase*>(dynamic_cast<KvTrafoList&>(*back10).GetTrafo(0));
    ASSERT_NE(r10, nullptr);
    same(r10->GetDstBlack(), dstBPC1);
    KvSmartPtr<KvTrafo> back5 = Pcs2Dcs(*p, 5);
    auto* r5 = dynamic_cast<KvXYZTrafoBase*>(dynamic_cast<KvTrafoList&>(*back5).GetTrafo(0));
    ASSERT_NE(r5, nullptr);
    same(r5->GetDstBlack(), pcsBlack);
    same(r5->GetDstWhite(), media);

    // A device link has no CIE side: a rendering code takes the perceptual tag as it is.
    KvSmartPtr<KvICCProfile> link = NewProfile('link', 'CMYK', 'CMYK');
    link->AddTag(NewLut('A2B0', 'CMYK', 'CMYK', 3, 0), true);
    KvSmartPtr<KvTrafo> nine = Dcs2Pcs(*link, 9);
    KvSmartPtr<KvTrafo> zero = Dcs2Pcs(*link, 0);
    const KvVector a = nine->Transform(kSomeCMYK), b = zero->Transform(kSomeCMYK);
    ASSERT_EQ(a.GetDim(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(a[i], b[i]);
}

// ---- Baked links --------------------------------------------------------------------------

TEST(KvICCProfileTrafos, LinkGridIsCappedAtTheTagGrid)
{
    struct Case
    {
        unsigned long space;
        int tagGrid;
        int grid;
        int used;     // what usedGrid reports
        int linkGrid; // grid points of the link built
    } cases[] = {
        {'CMYK', 9, 0, 9, 9},   // policy 11 for 4 channels: the coarser tag grid wins
        {'CMYK', 9, -2, 9, 9},  // large (17)
        {'CMYK', 17, 0, 0, 17}, // finer tag grid: the type is passed on, the build widens it
        {'CMYK', 5, 5, 5, 5},   // equal sizes stay
        {'RGB ', 33, 0, 0, 33}, // 3 channels, policy 17
        {'RGB ', 9, 0, 9, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tagGrid * 100 + c.grid);
        KvSmartPtr<KvICCProfile> p = NewProfile('prtr', c.space, 'Lab ');
        p->AddTag(NewLut('A2B0', c.space, 'Lab ', c.tagGrid, 0), true);
        p->AddTag(NewLut('B2A0', 'Lab ', c.space, 3, 0), true);
        int used = -99;
        KvSmartPtr<KvTrafo> t = Dcs2Pcs(*p, 0, c.grid, &used);
        EXPECT_EQ(used, c.used);
        auto* link = dynamic_cast<KvLinkGenericTrafo*>(t.Get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetGridSize(0), c.linkGrid);
        // The PCS-to-DCS link measures the same device-to-PCS tag.
        used = -99;
        Pcs2Dcs(*p, 0, c.grid, &used);
        EXPECT_EQ(used, c.used);
    }

    // Grid -3 with a usedGrid pointer: the tag chain itself, reported as 0.
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0}, 9);
    int used = -99;
    KvSmartPtr<KvTrafo> chain = Dcs2Pcs(*p, 0, -3, &used);
    EXPECT_EQ(used, 0);
    EXPECT_NE(dynamic_cast<KvTrafoList*>(chain.Get()), nullptr);
    // A grid type the policy does not know passes its error on.
    EXPECT_EQ(ErrorOf([&] { Dcs2Pcs(*p, 0, -7, &used); }), 3u);
}

TEST(KvICCProfileTrafos, BakedLinksAreLabOnTheirCIESide)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'RGB ', 'XYZ ');
    p->AddTag(NewLut('A2B0', 'RGB ', 'XYZ ', 9, 0), true);
    p->AddTag(NewLut('B2A0', 'XYZ ', 'RGB ', 9, 0), true);
    KvSmartPtr<KvTrafo> chain = Dcs2Pcs(*p, 0);
    KvSmartPtr<KvTrafo> link = Dcs2Pcs(*p, 0, 0);
    EXPECT_EQ(chain->GetDstType(0), 'XYZ ');
    EXPECT_EQ(link->GetDstType(0), 'Lab ');
    const KvVector rgb(3, 'RGB ', 40.0, 150.0, 220.0);
    const KvVector expected = KvColorConversion('Lab ', chain->Transform(rgb));
    const KvVector got = link->Transform(rgb);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 0.3);

    KvSmartPtr<KvTrafo> back = Pcs2Dcs(*p, 0, 0);
    EXPECT_EQ(back->GetSrcType(), 'Lab ');
    EXPECT_EQ(back->GetDstType(0), 'RGB ');
    const KvVector lab(3, 'Lab ', 55.0, 5.0, 10.0);
    const KvVector viaChain = Pcs2Dcs(*p, 0)->Transform(KvColorConversion('XYZ ', lab));
    const KvVector viaLink = back->Transform(lab);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(viaLink[i], viaChain[i], 0.6);
}

TEST(KvICCProfileTrafos, Version4ChainsGetTheirAdapters)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("v4.icc");
    ASSERT_TRUE(WriteVersion4Profile(path));
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);

    auto count = [](KvTrafoList& list, auto probe)
    {
        int n = 0;
        for (int i = 0; i < list.Size(); ++i)
            if (probe(list.GetTrafo(i))) ++n;
        return n;
    };
    auto isToZero = [](KvTrafo* t)
    { return dynamic_cast<KvICC4ToZeroPerceptualBlackPointTrafo*>(t) != nullptr; };
    auto isFromZero = [](KvTrafo* t)
    { return dynamic_cast<KvZeroToICC4PerceptualBlackPointTrafo*>(t) != nullptr; };
    auto adapter = [](bool toICC4)
    {
        return [toICC4](KvTrafo* t)
        {
            auto* a = dynamic_cast<KvAdaptICC4LabNorm*>(t);
            return a != nullptr && (a->GetFactor() > 1.0) == toICC4;
        };
    };

    EXPECT_EQ(p->GetTagGridSize('A2B0'), 9);
    EXPECT_EQ(p->GetTagGridSize('B2A0'), 9);
    KvSmartPtr<KvTrafoList> a2b0(p->NewLutTrafo('A2B0'), true);
    KvSmartPtr<KvTrafoList> a2b1(p->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafoList> b2a0(p->NewLutTrafo('B2A0'), true);
    // Perceptual: the version 4 black is taken out behind the tag and put in before it.
    EXPECT_EQ(count(*a2b0, isToZero), 1);
    EXPECT_TRUE(isToZero(a2b0->GetTrafo(a2b0->Size() - 2)));
    EXPECT_EQ(count(*b2a0, isFromZero), 1);
    EXPECT_TRUE(isFromZero(b2a0->GetTrafo(1)));
    // Relative colorimetric has no black-point adapters.
    EXPECT_EQ(count(*a2b1, isToZero) + count(*a2b1, isFromZero), 0);
    // Lab output always ends with the adapter back; the Lab input of this 'mBA ' tag
    // lands nearer the device white with the version 4 encoding, so it gets one too.
    EXPECT_EQ(count(*a2b0, adapter(false)), 1);
    EXPECT_EQ(count(*b2a0, adapter(true)), 1);

    // Every version from 4.0 on has the perceptual black; version 2 has none.
    p->Header().version = 0x04000000;
    KvSmartPtr<KvTrafoList> early(p->NewLutTrafo('A2B0'), true);
    EXPECT_EQ(count(*early, isToZero), 1);
    p->Header().version = KvICCProfileBasic::kVersion2;
    KvSmartPtr<KvTrafoList> v2(p->NewLutTrafo('A2B0'), true);
    EXPECT_EQ(count(*v2, isToZero), 0);
}

} // namespace file_KvICCProfileTrafosTest
