#include "KvColor/KvColorTrafo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvColorTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kGRAY = KvSig("GRAY");
const unsigned long kHSV = KvSig("HSV ");
const unsigned long kHLS = KvSig("HLS ");
const unsigned long kDENS = KvSig("DENS");
const unsigned long kNm03 = KvSig("nm03");
const unsigned long kNm04 = KvSig("nm04");

KvVector V(unsigned long type, std::initializer_list<double> values)
{
    KvVector v(static_cast<int>(values.size()), type);
    int i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

// Largest channel difference; a different channel count fails the test.
double MaxDiff(const KvVector& a, const KvVector& b)
{
    EXPECT_EQ(a.GetDim(), b.GetDim());
    double d = 0.0;
    for (int i = 0; i < std::min(a.GetDim(), b.GetDim()); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

void ExpectNear(const KvVector& actual, const KvVector& expected, double tol)
{
    EXPECT_EQ(KvColorType::GetName(actual.GetType()).c_str(),
              std::string(KvColorType::GetName(expected.GetType()).c_str()));
    EXPECT_LE(MaxDiff(actual, expected), tol)
        << actual.GetString().c_str() << " vs " << expected.GetString().c_str();
}
} // namespace

TEST(KvColorTrafo, CopiesAndMissingRoutes)
{
    const KvVector lab = V(kLab, {50, 10, -20});
    const KvVector same = KvColorConversion(kLab, lab);
    EXPECT_EQ(same, lab);
    EXPECT_EQ(same.GetType(), kLab);
    // Target 0 on the shared transform (types 0, 0): a copy whatever the type.
    EXPECT_EQ(KvColorConversion(0, lab), lab);
    EXPECT_EQ(KvColorConversion(0, lab).GetType(), kLab);

    // An untyped colour takes the source type, which is 0 for the shared transform.
    EXPECT_EQ(ErrorOf([] { KvColorConversion(kLab, KvVector(3, 0, 1.0, 2.0, 3.0)); }), 10ul);
    // ... but a transform with a source type reads it as that type.
    const KvColorTrafo rgbIn(kRGB, kLab);
    const KvVector untyped(3, 0, 255.0, 255.0, 255.0);
    ExpectNear(rgbIn.Convert(0, untyped), V(kLab, {100, 0, 0}), 1e-9);
    // A target no rule reaches ends after the step limit.
    EXPECT_EQ(ErrorOf([&] { KvColorConversion(KvSig("ABCD"), lab); }), 10ul);
    // A missing channel fails in the vector.
    EXPECT_EQ(ErrorOf([] { KvColorConversion(kXYZ, V(kRGB, {1, 2})); }), 7ul);
}

TEST(KvColorTrafo, RGBModelMeetsTheReferenceWhite)
{
    const KvColorTrafo trafo(0, 0);
    const KvVector white = trafo.RGB2XYZ(V(kRGB, {255, 255, 255}));
    EXPECT_EQ(white.GetType(), kXYZ);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(white[i], trafo.GetRefXYZ()[i]) << i; // exactly
    ExpectNear(trafo.RGB2XYZ(V(kRGB, {0, 0, 0})), V(kXYZ, {0, 0, 0}), 0.0);
    ExpectNear(trafo.XYZ2RGB(trafo.GetRefXYZ()), V(kRGB, {255, 255, 255}), 1e-9);

    // The model's rows sum to the D50 white.
    const KvMatrix& m = KvColorTrafo::RGBNorm2D50XYZ();
    EXPECT_NEAR(m(0, 0) + m(0, 1) + m(0, 2), 96.42, 1e-12);
    EXPECT_NEAR(m(2, 0) + m(2, 1) + m(2, 2), 82.49, 1e-12);
    EXPECT_DOUBLE_EQ(m(1, 1), 68.66);

    // Squared channels: mid grey is a quarter of the white.
    const KvVector mid = trafo.RGB2XYZ(V(kRGB, {127.5, 127.5, 127.5}));
    EXPECT_NEAR(mid[1], 25.0 * trafo.GetRefXYZ()[1] / 100.0, 1e-9);

    // Under another reference white the RGB white follows it.
    KvColorTrafo d65(0, 0);
    d65.SetRefXYZ(V(kXYZ, {95.047, 100, 108.883}), false);
    ExpectNear(d65.RGB2XYZ(V(kRGB, {255, 255, 255})), V(kXYZ, {95.047, 100, 108.883}), 1e-12);

    for (const KvVector& rgb : {V(kRGB, {10, 200, 30}), V(kRGB, {255, 0, 128}),
                                V(kRGB, {1, 2, 3})})
        ExpectNear(trafo.XYZ2RGB(trafo.RGB2XYZ(rgb)), rgb, 1e-9);
    // Negative values are not squared and not clipped.
    ExpectNear(trafo.XYZ2RGB(trafo.RGB2XYZ(V(kRGB, {-20, 100, 300}))), V(kRGB, {-20, 100, 300}),
               1e-9);
}

TEST(KvColorTrafo, RoutesThroughTheDeviceSteps)
{
    const KvColorTrafo& shared = DefaultColorConversion();
    const KvColorTrafo trafo(0, 0);

    // CMYK -> CMY -> RGB -> XYZ -> Lab, step by step.
    const KvVector cmyk = V(kCMYK, {20, 40, 60, 10});
    const KvVector byHand = KvCIEBaseConversion::XYZ2Lab(
        trafo.RGB2XYZ(trafo.CMY2RGB(trafo.CMYK2CMY(cmyk))), trafo.GetRefXYZ());
    const KvVector lab = KvColorConversion(kLab, cmyk);
    ExpectNear(lab, byHand, 0.0);

    // Lab -> XYZ -> RGB -> CMY -> CMYK and back again returns the colour.
    const KvVector labIn = V(kLab, {60, 20, -30});
    const KvVector ink = KvColorConversion(kCMYK, labIn);
    EXPECT_EQ(ink.GetType(), kCMYK);
    ExpectNear(KvColorConversion(kLab, ink), labIn, 1e-9);
    // HSV -> RGB -> HLS.
    const KvVector hsv = V(kHSV, {200, 50, 80});
    ExpectNear(KvColorConversion(kHLS, hsv), KvColorTrafo::RGB2HLS(KvColorTrafo::HSV2RGB(hsv)),
               1e-12);
    // Densities become ink first: (1, 1, 1, 1) is CMY (50, 50, 50), and beyond 2 full ink.
    ExpectNear(KvColorConversion(kCMY, V(kDENS, {1, 1, 1, 1})), V(kCMY, {50, 50, 50}), 0.0);
    ExpectNear(KvColorConversion(kCMY, V(kDENS, {3, -1, 0.5, 2})), V(kCMY, {100, 0, 25}), 0.0);
    ExpectNear(KvColorConversion(kXYZ, V(kDENS, {1, 1, 1, 1})),
               trafo.RGB2XYZ(V(kRGB, {127.5, 127.5, 127.5})), 1e-12);
    // A CIE colour asked for density stays colorimetric.
    EXPECT_EQ(KvColorConversion(kDENS, lab).GetType(), kDENS);

    // Matrices convert column by column.
    KvMatrix m(3, 2, kRGB);
    m.SetColVector(0, V(kRGB, {255, 0, 0}));
    m.SetColVector(1, V(kRGB, {0, 0, 255}));
    const KvMatrix labs = KvColorConversionMatrix(kLab, m);
    EXPECT_EQ(labs.GetType(), kLab);
    ExpectNear(labs.GetColVector(1), shared.Convert(kLab, V(kRGB, {0, 0, 255})), 0.0);
}

// Every colour type reaches every other through the shared transform: the result has the
// target's type and channel count and only finite values. A norm target gives the norm
// space of the colour's own channel count.
TEST(KvColorTrafo, EveryTypeReachesEveryOther)
{
    const char* const codes[] = {"refl", "emis", "tran", "dens", "kelv", "XYZ ", "XYZN", "Lab ",
                                 "LabX", "Luv ", "Yxy ", "Yuv ", "LCh ", "LChu", "Jab ", "JCh ",
                                 "Lcs ", "Lcsh", "RGB ", "GRAY", "HSV ", "HLS ", "CMY ", "CMYK",
                                 "1CLR", "3CLR", "6CLR", "FCLR", "mc0G", "DENS", "nm03"};
    auto code = [](const char* c) {
        return (static_cast<unsigned long>(static_cast<unsigned char>(c[0])) << 24) |
               (static_cast<unsigned long>(static_cast<unsigned char>(c[1])) << 16) |
               (static_cast<unsigned long>(static_cast<unsigned char>(c[2])) << 8) |
               static_cast<unsigned long>(static_cast<unsigned char>(c[3]));
    };
    for (const char* from : codes)
    {
        const unsigned long src = code(from);
        const int dim = KvColorType::GetDim(src);
        KvVector colour(dim, src);
        for (int i = 0; i < dim; ++i)
        {
            const double lo = KvColorType::GetMinValue(src, i);
            colour[i] = lo + 0.4 * (KvColorType::GetMaxValue(src, i) - lo);
        }
        if (src == KvSig("kelv"))
            colour[0] = 5000.0;
        for (const char* to : codes)
        {
            const unsigned long dst = code(to);
            SCOPED_TRACE(std::string(from) + " -> " + to);
            KvVector out;
            ASSERT_NO_THROW(out = KvColorConversion(dst, colour));
            const unsigned long expected =
                KvColorType::IsNormColorSpace(dst) ? KvColorType::Dim2NormSpace(dim) : dst;
            EXPECT_EQ(out.GetType(), expected);
            EXPECT_EQ(out.GetDim(), KvColorType::GetDim(expected));
            for (int i = 0; i < out.GetDim(); ++i)
                EXPECT_TRUE(std::isfinite(out[i])) << "channel " << i;
        }
    }
}

TEST(KvColorTrafo, DeviceAndInkSetSteps)
{
    struct Case
    {
        KvVector in;
        unsigned long target;
        KvVector expected;
    };
    const Case cases[] = {
        {V(kCMY, {10, 20, 30}), KvSig("2CLR"), V(KvSig("2CLR"), {10, 20})},
        {V(kCMY, {10, 20, 30}), KvSig("3CLR"), V(KvSig("3CLR"), {10, 20, 30})},
        {V(kCMY, {10, 20, 30}), KvSig("5CLR"), V(KvSig("5CLR"), {10, 20, 30, 0, 0})},
        {V(kCMY, {10, 20, 30}), kGRAY, V(kGRAY, {(30.0 + 80.0 + 30.0) / 8.0})},
        {V(kCMY, {10, 20, 30}), KvSig("1CLR"), V(KvSig("1CLR"), {(30.0 + 80.0 + 30.0) / 8.0})},
        {V(kGRAY, {40}), kCMY, V(kCMY, {40, 40, 40})},
        {V(kRGB, {255, 51, 0}), kCMY, V(kCMY, {0, 80, 100})},
        {V(kCMY, {0, 80, 100}), kRGB, V(kRGB, {255, 51, 0})},
        {V(KvSig("6CLR"), {1, 2, 3, 4, 5, 6}), KvSig("4CLR"), V(KvSig("4CLR"), {1, 2, 3, 4})},
        {V(kCMYK, {1, 2, 3, 4}), KvSig("6CLR"), V(KvSig("6CLR"), {1, 2, 3, 4, 0, 0})},
        {V(kCMYK, {1, 2, 3, 4}), KvSig("mc0G"),
         V(KvSig("mc0G"), {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        // Fixed channel roles: 4 is red (M + Y), 5 green (C + Y), 6 blue (C + M).
        {V(KvSig("7CLR"), {0, 0, 0, 0, 100, 0, 0}), kCMYK, V(kCMYK, {0, 100, 100, 0})},
        {V(KvSig("7CLR"), {0, 0, 0, 0, 0, 50, 0}), kCMYK, V(kCMYK, {50, 0, 50, 0})},
        {V(KvSig("9CLR"), {50, 0, 0, 0, 0, 0, 50, 0, 50}), kCMYK, V(kCMYK, {75, 50, 0, 50})},
        // Without black, black and every further ink fall on C, M and Y.
        {V(KvSig("9CLR"), {0, 0, 0, 50, 0, 0, 0, 0, 50}), kCMYK, V(kCMYK, {0, 0, 0, 75})},
        {V(KvSig("9CLR"), {0, 0, 0, 50, 0, 0, 0, 0, 50}), kRGB,
         DefaultColorConversion().CMY2RGB(
             DefaultColorConversion().CMYK2CMY(V(kCMYK, {75, 75, 75, 0})))},
        // '1CLR' without a channel colour is grey.
        {V(KvSig("1CLR"), {100}), kCMY, V(kCMY, {100, 100, 100})},
        {V(KvSig("1CLR"), {30}), kGRAY, V(kGRAY, {30})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(KvColorType::GetName(c.in.GetType()).c_str()) + " -> " +
                     KvColorType::GetName(c.target).c_str());
        ExpectNear(KvColorConversion(c.target, c.in), c.expected, 1e-12);
    }
}

TEST(KvColorTrafo, ChannelColoursMixInk)
{
    KvColorTrafo trafo(0, 0);
    // Ink 0 is a magenta, ink 1 a dark green given in CMY (converted to CMYK).
    trafo.SetMCColor(0, V(kCMYK, {0, 100, 0, 0}));
    trafo.SetMCColor(1, V(kCMYK, {80, 0, 60, 50}));
    trafo.SetMCColor(7, V(kCMYK, {100, 100, 100, 100})); // out of range: ignored
    trafo.SetMCColor(2, KvVector(4, 0, 1.0, 1.0, 1.0, 1.0)); // untyped: ignored
    EXPECT_EQ(trafo.GetMCColor(0).GetType(), kCMYK);
    EXPECT_EQ(trafo.GetMCColor(2).GetDim(), 0);
    EXPECT_EQ(trafo.GetMCColor(7).GetDim(), 0);
    trafo.SetMCColor(3, V(kCMY, {0, 0, 50}));
    ExpectNear(trafo.GetMCColor(3), KvColorConversion(kCMYK, V(kCMY, {0, 0, 50})), 0.0);

    // A '1CLR' with channel colour 0 goes through MultiColor2CMY and stops at CMYK with
    // black 0.
    ExpectNear(trafo.Convert(kCMYK, V(KvSig("1CLR"), {100})), V(kCMYK, {0, 100, 0, 0}), 1e-12);
    ExpectNear(trafo.Convert(kCMYK, V(KvSig("1CLR"), {50})), V(kCMYK, {0, 50, 0, 0}), 1e-12);

    const KvVector two = V(KvSig("2CLR"), {100, 50});
    // Ink mixing in CMYK: 1 - (1 - a)(1 - b) per channel, amounts scaled by the ink.
    ExpectNear(trafo.MultiColor2CMYK(two), V(kCMYK, {40, 100, 30, 25}), 1e-12);
    // In CMY the ink's black is folded into its three inks first:
    // p = (90, 50, 80) for the green, taken at half amount.
    ExpectNear(trafo.MultiColor2CMY(two), V(kCMYK, {45, 100, 40, 0}), 1e-12);
}

TEST(KvColorTrafo, HSVAndHLS)
{
    struct Case
    {
        KvVector rgb, hsv, hls;
    };
    const Case cases[] = {
        {V(kRGB, {255, 0, 0}), V(kHSV, {0, 100, 100}), V(kHLS, {0, 50, 100})},
        {V(kRGB, {0, 255, 0}), V(kHSV, {120, 100, 100}), V(kHLS, {120, 50, 100})},
        {V(kRGB, {0, 0, 255}), V(kHSV, {240, 100, 100}), V(kHLS, {240, 50, 100})},
        {V(kRGB, {255, 0, 255}), V(kHSV, {300, 100, 100}), V(kHLS, {300, 50, 100})},
        {V(kRGB, {51, 102, 153}), V(kHSV, {210, 200.0 / 3.0, 60}), V(kHLS, {210, 40, 50})},
        {V(kRGB, {255, 255, 255}), V(kHSV, {0, 0, 100}), V(kHLS, {0, 100, 0})},
        {V(kRGB, {0, 0, 0}), V(kHSV, {0, 0, 0}), V(kHLS, {0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rgb.GetString().c_str());
        ExpectNear(KvColorTrafo::RGB2HSV(c.rgb), c.hsv, 1e-9);
        ExpectNear(KvColorTrafo::RGB2HLS(c.rgb), c.hls, 1e-9);
        ExpectNear(KvColorTrafo::HSV2RGB(c.hsv), c.rgb, 1e-9);
        ExpectNear(KvColorTrafo::HLS2RGB(c.hls), c.rgb, 1e-9);
    }
    // A full turn is the same hue: 360 is red, not the last sector's magenta.
    ExpectNear(KvColorTrafo::HSV2RGB(V(kHSV, {360, 100, 100})), V(kRGB, {255, 0, 0}), 1e-9);
    ExpectNear(KvColorTrafo::HSV2RGB(V(kHSV, {-60, 100, 100})), V(kRGB, {255, 0, 255}), 1e-9);
    ExpectNear(KvColorTrafo::HLS2RGB(V(kHLS, {480, 50, 100})), V(kRGB, {0, 255, 0}), 1e-9);
    // A hue that is not a number gives some colour, without undefined behaviour.
    const KvVector odd = KvColorTrafo::HSV2RGB(V(kHSV, {NAN, 100, 100}));
    EXPECT_EQ(odd.GetDim(), 3);
}

TEST(KvColorTrafo, NormSpaces)
{
    KvColor2NormTrafo toNorm(kLab);
    const KvVector n = toNorm.Transform(V(kLab, {50, 0, 0}));
    ExpectNear(n, V(kNm03, {0.5, 0.5, 0.5}), 0.0);
    EXPECT_EQ(toNorm.GetSrcType(), kLab);
    EXPECT_EQ(toNorm.GetDstType(0), kNm03);
    EXPECT_EQ(toNorm.GetProperty(1), 1);
    EXPECT_STREQ(toNorm.GetTypeName(), "KvTrafo");

    KvNorm2ColorTrafo fromNorm(kLab);
    EXPECT_EQ(fromNorm.GetSrcType(), kNm03);
    EXPECT_EQ(fromNorm.GetDstType(0), kLab);
    ExpectNear(fromNorm.Transform(V(kNm03, {0.5, 0.5, 0.5})), V(kLab, {50, 0, 0}), 0.0);
    ExpectNear(fromNorm.Transform(V(kNm03, {1, 0, 0.25})), V(kLab, {100, -128, -64}), 0.0);
    // Too many channels for the type: an index error, not a read past the ranges.
    EXPECT_EQ(ErrorOf([&] { toNorm.Transform(V(kLab, {1, 2, 3, 4})); }), 7ul);

    // The same ranges in the step loop; norm colours leave the loop at once.
    ExpectNear(KvColorConversion(kNm03, V(kRGB, {0, 51, 255})), V(kNm03, {0, 0.2, 1}), 1e-15);
    ExpectNear(KvColorConversion(kCMYK, V(kNm03, {0.1, 0.2, 0.3})),
               V(kCMYK, {10, 20, 30, 0}), 1e-12);
    ExpectNear(KvColorConversion(kNm04, V(kNm03, {0.1, 0.2, 0.3})),
               V(kNm04, {0.1, 0.2, 0.3, 0}), 0.0);
    // The norm space follows the colour's channel count.
    ExpectNear(KvColorConversion(kNm03, V(kCMYK, {0, 50, 100, 25})),
               V(kNm04, {0, 0.5, 1, 0.25}), 0.0);

    // Changing the type re-derives the ranges; the same type keeps them.
    toNorm.SetColorType(kRGB);
    ExpectNear(toNorm.Transform(V(kRGB, {0, 51, 255})), V(kNm03, {0, 0.2, 1}), 1e-15);
}

TEST(KvColorTrafo, NormTrafoListWrapsColourEnds)
{
    KvTrafoList list;
    list.AddBack(new KvColorTrafo(kLab, kCMYK), true);
    KvColor2NormTrafoList(&list);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.GetSrcType(), kNm03);
    EXPECT_EQ(list.GetDstType(kNm03), kNm04);
    const KvVector out = list.Transform(V(kNm03, {0.5, 0.5, 0.5}));
    ExpectNear(out, KvColorTrafo::Any2Norm(KvColorConversion(kCMYK, V(kLab, {50, 0, 0}))), 1e-12);

    // Norm ends and empty chains stay as they are.
    KvTrafoList normList;
    normList.AddBack(new KvColor2NormTrafo(kRGB), true);
    KvColor2NormTrafoList(&normList);
    EXPECT_EQ(normList.Size(), 2); // a front for 'RGB ', no end for 'nm03'
    EXPECT_EQ(normList.GetSrcType(), kNm03);
    KvTrafoList empty;
    KvColor2NormTrafoList(&empty);
    EXPECT_EQ(empty.Size(), 0);
    KvColor2NormTrafoList(nullptr);
}

TEST(KvColorTrafo, SaveAndLoadKeepTheTypes)
{
    // Every type must come back, also those whose display name is not their code.
    const unsigned long types[] = {kLab,          kCMYK,         kRGB,          KvSig("5CLR"),
                                   KvSig("refl"), KvSig("emis"), KvSig("tran"), KvSig("dens"),
                                   kDENS,         KvSig("LChu"), KvSig("Yuv "), KvSig("kelv"),
                                   KvSig("LabX"), KvSig("mc0G"), KvSig("nm10"), kNm03,
                                   KvSig("CIE "), kKvNormClass,  0};
    for (unsigned long src : types)
    {
        SCOPED_TRACE(KvColorType::GetName(src).c_str());
        KvColorTrafo saved(src, kXYZ);
        KvDataBase db;
        saved.Save(db);
        EXPECT_EQ(std::string(db.GetString("Type", KvString()).c_str()), "KvCIETrafo");
        EXPECT_EQ(std::string(db.GetString("SrcType", KvString()).c_str()),
                  KvColorType::GetName(src).c_str());

        KvColorTrafo loaded(kHSV, kHLS);
        loaded.Load(db);
        EXPECT_EQ(loaded.GetSrcType(), src);
        EXPECT_EQ(loaded.GetDstType(0), kXYZ);
    }

    // Plain codes read as their first four characters; missing keys give 0.
    KvDataBase db;
    db.SetString("SrcType", "CMYK");
    db.SetString("DstType", "Lab");
    KvColorTrafo loaded(kHSV, kHLS);
    loaded.Load(db);
    EXPECT_EQ(loaded.GetSrcType(), kCMYK);
    EXPECT_EQ(loaded.GetDstType(0), kLab);
    KvDataBase none;
    loaded.Load(none);
    EXPECT_EQ(loaded.GetSrcType(), 0ul);
    EXPECT_EQ(loaded.GetDstType(0), 0ul);
}

TEST(KvColorTrafo, ChannelWiseProperty)
{
    struct Case
    {
        bool isDefault;
        unsigned long src, dst;
        int expected;
    };
    const Case cases[] = {
        {false, kNm03, kLab, 1}, {false, kLab, kNm03, 1}, {false, kLab, kCMYK, 0},
        {false, kRGB, kRGB, 0},  {true, kRGB, kRGB, 1},   {true, 0, 0, 0},
        {true, kRGB, kCMY, 0},   {true, kNm03, kLab, 0},
    };
    for (const Case& c : cases)
    {
        KvColorTrafo* t =
            c.isDefault ? new KvDefaultColorTrafo(c.src, c.dst) : new KvColorTrafo(c.src, c.dst);
        EXPECT_EQ(t->GetProperty(1), c.expected)
            << KvColorType::GetName(c.src).c_str() << " " << c.isDefault;
        // Answered once, then kept.
        t->SetDstType(KvSig("nm05"));
        EXPECT_EQ(t->GetProperty(1), c.expected);
        EXPECT_STREQ(t->GetTypeName(), "KvCIETrafo");
        EXPECT_NE(t->Cast("KvCIETrafo"), nullptr);
        t->Delete();
    }
}

namespace
{
// A derived conversion that changes every colour: never judged unchanged.
class ShiftedDefault : public KvDefaultColorTrafo
{
public:
    ShiftedDefault() : KvDefaultColorTrafo(KvSig("Lab "), KvSig("Lab ")) {}
    KvVector Transform(const KvVector& in) override
    {
        KvVector r(in);
        r[0] += 1.0;
        return r;
    }
};
} // namespace

// Chains pass over a default conversion only where Transform would return the colour
// as it is: each answer is checked against Transform itself, and a chain with such
// members gives what its members give one after another.
TEST(KvDefaultColorTrafo, PassesUnchangedOnlyWhatTransformKeeps)
{
    struct Case
    {
        unsigned long src, dst, colour;
        bool unchanged;
    };
    const Case cases[] = {
        {KvSig("Lab "), KvSig("Lab "), KvSig("Lab "), true}, {0, KvSig("XYZ "), KvSig("XYZ "), true},  {KvSig("XYZ "), KvSig("Lab "), KvSig("XYZ "), false},
        {KvSig("XYZ "), KvSig("Lab "), KvSig("Lab "), true}, {0, 0, KvSig("RGB "), true},        {0, 0, 0, true},
        {KvSig("RGB "), 0, KvSig("RGB "), true},      {KvSig("RGB "), 0, KvSig("CMYK"), false},  {KvSig("Lab "), KvSig("Lab "), 0, false},
        {0, KvSig("CMYK"), 'nm\0\4', false},
    };
    for (const Case& c : cases)
    {
        KvDefaultColorTrafo t(c.src, c.dst);
        const int dim = c.colour == 0 ? 3 : KvColorType::GetDim(c.colour);
        KvVector x(dim, c.colour, 0.25, 0.5, 0.75, 0.125);
        if (c.colour == KvSig("XYZ ") || c.colour == KvSig("Lab ")) x = KvVector(3, c.colour, 40.0, 20.0, 10.0);
        EXPECT_EQ(t.PassesUnchanged(x), c.unchanged) << std::hex << c.src << " " << c.dst;
        if (!t.PassesUnchanged(x)) continue;
        const KvVector y = t.Transform(x);
        EXPECT_EQ(y.GetType(), x.GetType());
        ASSERT_EQ(y.GetDim(), x.GetDim());
        for (int i = 0; i < x.GetDim(); ++i)
            EXPECT_EQ(y[i], x[i]);
    }
    ShiftedDefault shifted;
    const KvVector lab(3, KvSig("Lab "), 50.0, 10.0, -10.0);
    EXPECT_FALSE(shifted.PassesUnchanged(lab));

    KvTrafoList chain;
    chain.AddBack(new KvDefaultColorTrafo(KvSig("Lab "), KvSig("Lab ")), true);
    chain.AddBack(new ShiftedDefault(), true);
    chain.AddBack(new KvDefaultColorTrafo(0, KvSig("Lab ")), true);
    chain.AddBack(new KvDefaultColorTrafo(KvSig("Lab "), KvSig("XYZ ")), true);
    const KvVector viaChain = chain.Transform(lab);
    KvDefaultColorTrafo toXYZ(KvSig("Lab "), KvSig("XYZ "));
    const KvVector stepwise = toXYZ.Transform(ShiftedDefault().Transform(lab));
    EXPECT_EQ(viaChain.GetType(), KvSig("XYZ "));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viaChain[i], stepwise[i]);
}

} // namespace file_KvColorTrafoTest
