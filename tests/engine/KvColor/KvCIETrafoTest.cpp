#include "KvColor/KvCIETrafo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvCIETrafoTest
{

namespace
{
std::string Name(unsigned long type) { return KvColorType::GetName(type).c_str(); }

const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kLabX = KvSig("LabX");
const unsigned long kLCh = KvSig("LCh ");
const unsigned long kRefl = KvSig("refl");
const unsigned long kTran = KvSig("tran");
const unsigned long kEmis = KvSig("emis");
const unsigned long kDens = KvSig("dens");
const unsigned long kDENS = KvSig("DENS");
const unsigned long kKelv = KvSig("kelv");
const unsigned long kLcs = KvSig("Lcs ");

KvVector XYZ(double x, double y, double z) { return KvVector(3, kXYZ, x, y, z); }

double MaxDiff(const KvVector& a, const KvVector& b)
{
    EXPECT_EQ(a.GetDim(), b.GetDim());
    double d = 0.0;
    for (int i = 0; i < std::min(a.GetDim(), b.GetDim()); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// The largest difference relative to the larger magnitude of each pair of values.
double MaxRelDiff(const KvVector& a, const KvVector& b)
{
    double d = 0.0;
    for (int i = 0; i < std::min(a.GetDim(), b.GetDim()); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]) / std::max(1.0, std::max(std::fabs(a[i]), std::fabs(b[i]))));
    return d;
}

// Equal values and equal type.
void ExpectSame(const KvVector& a, const KvVector& b)
{
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a, b);
}

bool Contains(std::initializer_list<unsigned long> set, unsigned long type)
{
    return std::find(set.begin(), set.end(), type) != set.end();
}

// A transform that answers every conversion with a fixed colour, to see which
// operation Transform goes through.
class FixedConvertTrafo : public KvCIETrafo
{
public:
    using KvCIETrafo::KvCIETrafo;
    KvVector Convert(unsigned long type, const KvVector&) const override
    {
        return KvVector(1, type, 42.0);
    }
};
} // namespace

TEST(KvCIETrafo, DefaultWhiteAndPerfectReflector)
{
    KvCIETrafo trafo(0, 0);
    EXPECT_LT(MaxDiff(trafo.GetRefXYZ(), XYZ(96.42, 100, 82.49)), 1e-9);
    EXPECT_EQ(trafo.GetRefXYZ().GetType(), kXYZ);
    EXPECT_EQ(trafo.GetWhiteBase().GetType(), kEmis);
    EXPECT_EQ(trafo.GetObserver().Height(), 3);
    EXPECT_EQ(trafo.GetObserver().Width(), 36);

    const KvVector reflector = EqualSpectrum(kRefl, 1.0);
    const KvVector xyz = trafo.Convert(kXYZ, reflector);
    EXPECT_EQ(xyz.GetType(), kXYZ);
    EXPECT_LT(MaxDiff(xyz, XYZ(96.42, 100, 82.49)), 1e-9);
    const KvVector lab = trafo.Convert(kLab, reflector);
    EXPECT_EQ(lab.GetType(), kLab);
    EXPECT_LT(MaxDiff(lab, KvVector(3, kLab, 100, 0, 0)), 1e-9);

    // Measured spectrally: a remission of 0.1 everywhere is density 1 in every channel.
    const KvVector dens = trafo.Convert(kDENS, EqualSpectrum(kRefl, 0.1));
    EXPECT_EQ(dens.GetType(), kDENS);
    EXPECT_LT(MaxDiff(dens, KvVector(4, kDENS, 1, 1, 1, 1)), 1e-3);
}

TEST(KvCIETrafo, OwnTypeIsCopied)
{
    const KvCIETrafo trafo(0, 0);
    const KvVector cmyk(4, KvSig("CMYK"), 10, 20, 30, 40);
    ExpectSame(trafo.Convert(KvSig("CMYK"), cmyk), cmyk);
    const KvVector untyped(2, 0, 1, 2);
    ExpectSame(trafo.Convert(0, untyped), untyped);
    ExpectSame(KvCIEConversion(KvSig("CMYK"), cmyk), cmyk);
}

TEST(KvCIETrafo, StepsAndRoutes)
{
    const KvCIETrafo trafo(0, 0);
    const KvVector lab(3, kLab, 50, 20, -30);

    const KvVector labx = trafo.Convert(kLabX, lab);
    ExpectSame(labx, KvVector(4, kLabX, 50, 20, -30, 0));
    ExpectSame(trafo.Convert(kLab, KvVector(4, kLabX, 50, 20, -30, 77)), lab);
    ExpectSame(trafo.Convert(kLCh, KvVector(4, kLabX, 50, 20, -30, 77)),
               KvCIEBaseConversion::Lab2LCh(lab));

    const KvVector r = EqualSpectrum(kRefl, 0.25);
    const KvVector t = trafo.Convert(kTran, r);
    EXPECT_EQ(t.GetType(), kTran);
    EXPECT_LT(MaxDiff(t, r), 1e-15);
    EXPECT_EQ(trafo.Convert(kRefl, t).GetType(), kRefl);
    ExpectSame(trafo.Convert(kDens, t), KvSpectralConversion::Remission2Density(r));

    // A CIE colour asked for density uses the colorimetric estimate.
    EXPECT_EQ(trafo.Convert(kDENS, lab),
              KvCIEBaseConversion::XYZ2DensityCMYK(trafo.Convert(kXYZ, lab), trafo.GetRefXYZ()));

    // A temperature is the daylight of that temperature.
    const KvVector kelvin(1, kKelv, 6500);
    EXPECT_LT(MaxDiff(trafo.Convert(kEmis, kelvin),
                      KvSpectralConversion::DaylightEmission(6500, trafo.GetObserver())),
              1e-12);

    const KvVector cct = trafo.Convert(kKelv, XYZ(96.42, 100, 82.49));
    ASSERT_EQ(cct.GetDim(), 1);
    EXPECT_EQ(cct.GetType(), kKelv);
    EXPECT_NEAR(cct[0], 5000.7, 0.1);
}

TEST(KvCIETrafo, MissingRoutesFailWithWrongDataType)
{
    const KvCIETrafo trafo(0, 0);
    const KvVector lab(3, kLab, 50, 0, 0);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(KvSig("RGB "), lab); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(KvSig("CMYK"), EqualSpectrum(kRefl, 0.5)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(KvSig("GRAY"), KvVector(1, kKelv, 5000)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(kLab, KvVector(4, kDENS, 1, 1, 1, 1)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(kLab, KvVector(3, KvSig("RGB "), 1, 1, 1)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { trafo.Convert(kLab, KvVector(3, 0, 1, 1, 1)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { KvCIEConversion(KvSig("HSV "), lab); }), 10ul);
}

// Every type of the CIE class converts to every other and back. Conversions between
// the colorimetric types and between spectra are exact; CIECAM02 inverts with
// five-digit coefficients; a spectrum made for an XYZ value and the XYZ of a spectrum
// agree in XYZ; a temperature is the daylight of its temperature.
TEST(KvCIETrafo, EveryCIETypeToEveryOtherAndBack)
{
    const KvCIETrafo trafo(0, 0);
    const unsigned long types[] = {
        kXYZ,        kLab,        kLabX,       KvSig("Luv "), KvSig("Yxy "), kLCh,
        KvSig("LChu"), KvSig("JCh "), KvSig("Jab "), KvSig("Yuv "), KvSig("XYZN"), kLcs,
        KvSig("Lcsh"), kRefl,      kEmis,       kTran,        kDens,        kKelv,
    };
    const auto exact = {kXYZ, kLab, kLabX, KvSig("Luv "), KvSig("Yxy "), kLCh, KvSig("LChu"),
                        KvSig("Yuv "), KvSig("XYZN"), kLcs, KvSig("Lcsh")};
    const auto appearance = {KvSig("JCh "), KvSig("Jab ")};
    const auto spectra = {kRefl, kEmis, kTran, kDens};

    const KvVector base = XYZ(45, 40, 30);
    for (unsigned long src : types)
    {
        const KvVector start = trafo.Convert(src, base);
        ASSERT_EQ(start.GetType(), src);
        ASSERT_EQ(start.GetDim(), KvColorType::GetDim(src)) << Name(src);
        const KvVector startXYZ = trafo.Convert(kXYZ, start);

        for (unsigned long dst : types)
        {
            SCOPED_TRACE(Name(src) + " -> " + Name(dst));
            KvVector there, back;
            ASSERT_NO_THROW(there = trafo.Convert(dst, start));
            ASSERT_EQ(there.GetType(), dst);
            ASSERT_EQ(there.GetDim(), KvColorType::GetDim(dst));
            ASSERT_NO_THROW(back = trafo.Convert(src, there));
            ASSERT_EQ(back.GetType(), src);

            const bool srcExact = Contains(exact, src), dstExact = Contains(exact, dst);
            const bool srcSpectral = Contains(spectra, src), dstSpectral = Contains(spectra, dst);
            if (src == kKelv)
                EXPECT_NEAR(back[0], start[0], start[0] * 0.005); // daylight vs. Planckian
            else if (dst == kKelv)
                EXPECT_GT(there[0], 1000.0); // a projection onto daylight: not invertible
            else if ((srcExact && dstExact) || (srcSpectral && dstSpectral))
                EXPECT_LT(MaxDiff(back, start), 1e-6);
            else if (Contains(appearance, src) || Contains(appearance, dst))
                EXPECT_LT(MaxRelDiff(trafo.Convert(kXYZ, back), startXYZ), 1e-3);
            else // a spectrum made for an XYZ value, or the XYZ of a spectrum
                EXPECT_LT(MaxDiff(trafo.Convert(kXYZ, back), startXYZ), 2e-3);
        }

        // Status density is a destination only.
        const KvVector density = trafo.Convert(kDENS, start);
        EXPECT_EQ(density.GetDim(), 4) << Name(src);
        EXPECT_EQ(ErrorOf([&] { trafo.Convert(src, density); }), 10ul) << Name(src);
    }
}

TEST(KvCIETrafo, WhiteBase)
{
    KvCIETrafo trafo(0, 0);
    trafo.SetWhiteBase(D65Emission(), 100);
    EXPECT_NEAR(trafo.GetRefXYZ()[1], 100.0, 1e-9);
    EXPECT_NEAR(trafo.GetRefXYZ()[0], 95.0, 0.2);
    EXPECT_LT(MaxDiff(trafo.Convert(kLab, EqualSpectrum(kRefl, 1.0)), KvVector(3, kLab, 100, 0, 0)),
              1e-9);

    // An unscaled light keeps its own level; a reflector under it is its XYZ.
    KvCIETrafo dim(0, 0);
    const KvVector f2 = F2Emission();
    dim.SetWhiteBase(f2, 0);
    EXPECT_LT(MaxDiff(dim.GetRefXYZ(), KvSpectralConversion::Emission2XYZ(f2, dim.GetObserver())),
              1e-12);
    EXPECT_LT(MaxDiff(dim.GetWhiteBase(), f2), 1e-15);

    // Only emissions are accepted, and a refused call changes nothing.
    const KvVector before = trafo.GetRefXYZ();
    EXPECT_EQ(ErrorOf([&] { trafo.SetWhiteBase(EqualSpectrum(kRefl, 1.0), 100); }), 10ul);
    EXPECT_EQ(trafo.GetRefXYZ(), before);
    EXPECT_EQ(ErrorOf([&] { trafo.SetRefXYZ(KvVector(3, kLab, 100, 0, 0), false); }), 10ul);
    EXPECT_EQ(trafo.GetRefXYZ(), before);
}

TEST(KvCIETrafo, RefXYZAndLcsWhite)
{
    KvCIETrafo trafo(0, 0);
    // The first Lcs conversion is made for the D50 reference white.
    const KvVector d50Lcs = trafo.Convert(kLcs, XYZ(96.42, 100, 82.49));
    EXPECT_NEAR(d50Lcs[0], 100.0, 1e-9);

    // Set directly, the reference white is used as it is and the Lcs conversion follows.
    const KvVector d65 = XYZ(95.047, 100, 108.883);
    trafo.SetRefXYZ(d65, false);
    EXPECT_EQ(trafo.GetRefXYZ(), d65);
    const KvVector lcs = trafo.Convert(kLcs, d65);
    EXPECT_NEAR(lcs[0], 100.0, 1e-9);
    EXPECT_NEAR(lcs[1], 0.0, 0.003);
    EXPECT_NEAR(lcs[2], 0.0, 0.003);
    EXPECT_LT(MaxDiff(trafo.Convert(kLab, d65), KvVector(3, kLab, 100, 0, 0)), 1e-9);
    // The white emission stays D50 unless it is asked to follow.
    EXPECT_LT(MaxDiff(trafo.GetWhiteBase(), D50Emission()), 1e-12);

    // With deriveEmission the white emission is made for the XYZ value (a dimmer D50
    // here: the reconstruction never exceeds the D50 emission).
    const KvVector dimD50 = XYZ(96.42 * 0.8, 80, 82.49 * 0.8);
    trafo.SetRefXYZ(dimD50, true);
    EXPECT_EQ(trafo.GetRefXYZ(), dimD50);
    EXPECT_EQ(trafo.GetWhiteBase().GetType(), kEmis);
    EXPECT_LT(MaxDiff(KvSpectralConversion::Emission2XYZ(trafo.GetWhiteBase(), trafo.GetObserver()),
                      dimD50),
              2e-3);
    EXPECT_LT(MaxDiff(trafo.Convert(kXYZ, EqualSpectrum(kRefl, 1.0)), dimD50), 2e-3);

    // A white with too few channels is refused and changes nothing.
    KvVector shortWhite(2, kXYZ);
    EXPECT_EQ(ErrorOf([&] { trafo.SetRefXYZ(shortWhite, false); }), 7u);
    EXPECT_EQ(ErrorOf([&] { trafo.SetRefXYZ(shortWhite, true); }), 7u);
    EXPECT_EQ(trafo.GetRefXYZ(), dimD50);
    EXPECT_NEAR(trafo.Convert(kLcs, dimD50)[0], 100.0, 1e-9);

    // A white every white-relative formula would divide by zero with (or carry NaN
    // into) is refused the same way, whichever setter brings it.
    const double nan = std::nan("");
    for (const KvVector& bad : {XYZ(0, 100, 82.49), XYZ(96.42, 0, 82.49), XYZ(96.42, 100, -1),
                                XYZ(nan, 100, 82.49), XYZ(96.42, HUGE_VAL, 82.49)})
    {
        EXPECT_EQ(ErrorOf([&] { trafo.SetRefXYZ(bad, false); }), 22u) << bad[0] << " " << bad[2];
        EXPECT_EQ(ErrorOf([&] { trafo.SetRefXYZ(bad, true); }), 22u);
    }
    const KvVector whiteBefore = trafo.GetWhiteBase();
    EXPECT_EQ(ErrorOf([&] { trafo.SetWhiteBase(ZeroEmission(), 0); }), 22u);
    EXPECT_EQ(trafo.GetRefXYZ(), dimD50);
    EXPECT_EQ(trafo.GetWhiteBase(), whiteBefore);
    EXPECT_TRUE(std::isfinite(trafo.Convert(kLab, dimD50)[0]));
}

TEST(KvCIETrafo, Observer)
{
    KvCIETrafo trafo(0, 0);
    const KvMatrix before = trafo.GetObserver();
    EXPECT_EQ(ErrorOf([&] { trafo.SetObserver(KvMatrix(3, 35, kXYZ)); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { trafo.SetObserver(KvMatrix(4, 36, kXYZ)); }), 3ul);
    EXPECT_EQ(trafo.GetObserver(), before);

    // The 10-degree observer is scaled to the same D50 white; under D65 it differs.
    trafo.SetWhiteBase(D65Emission(), 100);
    const KvVector refl = EqualSpectrum(kRefl, 1.0);
    const KvVector xyz2 = trafo.Convert(kXYZ, refl);
    trafo.SetObserver(Observer10Deg());
    EXPECT_EQ(trafo.GetObserver(), Observer10Deg());
    EXPECT_LT(MaxDiff(trafo.GetRefXYZ(),
                      KvSpectralConversion::Emission2XYZ(trafo.GetWhiteBase(), Observer10Deg())),
              1e-12);
    EXPECT_GT(MaxDiff(trafo.Convert(kXYZ, refl), xyz2), 0.1);
    EXPECT_LT(MaxDiff(trafo.Convert(kXYZ, refl), trafo.GetRefXYZ()), 1e-9);
}

TEST(KvCIETrafo, CIECAM02Parameters)
{
    KvCIETrafo trafo(0, 0);
    const KvVector xyz = XYZ(19.31, 23.93, 10.14);
    const KvVector params(2, 0, 200.0, 18.0);
    trafo.SetCIECAM02Param(params);
    EXPECT_EQ(trafo.Convert(KvSig("JCh "), xyz),
              KvCIEBaseConversion::XYZToCIECAM02(xyz, trafo.GetRefXYZ(), params));
    EXPECT_NE(trafo.Convert(KvSig("JCh "), xyz), KvCIETrafo(0, 0).Convert(KvSig("JCh "), xyz));

    // Viewing conditions outside the model's ranges gave NaN or infinities; they are
    // error 3 and leave the parameters as they were. The bounds themselves are taken.
    struct Case
    {
        std::initializer_list<double> values;
        unsigned long error;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{0.0}, 3},
        {{-1.0}, 3},
        {{nan}, 3},
        {{HUGE_VAL}, 3},
        {{4, 0}, 3},
        {{4, -20}, 3},
        {{4, 20, 0.79}, 3},
        {{4, 20, 1.01}, 3},
        {{4, 20, 1, 0.52}, 3},
        {{4, 20, 1, 0.7}, 3},
        {{4, 20, 1, 0.69, 0.79}, 3},
        {{4, 20, 1, 0.69, 1.01}, 3},
        {{4, 20, 1, 0.69, nan}, 3},
        {{1e-3, 1e-3, 0.8, 0.525, 0.8}, 0},
        {{1e4, 100, 1, 0.69, 1, 12345}, 0}, // values beyond the fifth are not used
    };
    for (const Case& c : cases)
    {
        KvVector p(static_cast<int>(c.values.size()), 0);
        int i = 0;
        for (double v : c.values)
            p[i++] = v;
        EXPECT_EQ(ErrorOf([&] { trafo.SetCIECAM02Param(p); }), c.error) << *c.values.begin();
        EXPECT_EQ(trafo.GetCIECAM02Param(), c.error == 0 ? p : params);
        if (c.error == 0)
        {
            const KvVector jch = trafo.Convert(KvSig("JCh "), xyz);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(std::isfinite(jch[k])) << *c.values.begin();
            trafo.SetCIECAM02Param(params);
        }
    }
}

TEST(KvCIETrafo, ConvertMatrix)
{
    const KvCIETrafo trafo(0, 0);
    const KvMatrix empty = trafo.ConvertMatrix(kLab, KvMatrix(0, 0, kXYZ));
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.GetType(), kLab);

    KvMatrix spectra(36, 3, kRefl);
    for (int i = 0; i < 3; ++i)
        spectra.SetColVector(i, EqualSpectrum(kRefl, 0.2 * (i + 1)));
    const KvMatrix lab = trafo.ConvertMatrix(kLab, spectra);
    ASSERT_EQ(lab.Height(), 3);
    ASSERT_EQ(lab.Width(), 3);
    EXPECT_EQ(lab.GetType(), kLab);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lab.GetColVector(i), trafo.Convert(kLab, spectra.GetColVector(i)));

    EXPECT_EQ(KvCIEConversionMatrix(kLab, spectra), lab);
    EXPECT_EQ(KvCIEConversionMatrix(kRefl, spectra), spectra);
}

TEST(KvCIETrafo, TypesAndDimensions)
{
    KvCIETrafo trafo(kRefl, kLab);
    EXPECT_EQ(trafo.GetSrcType(), kRefl);
    EXPECT_EQ(trafo.GetDstType(0), kLab);
    EXPECT_EQ(trafo.GetSrcDim(), 36);
    EXPECT_EQ(trafo.GetDstDim(0), 3);

    trafo.SetDstType(0);
    EXPECT_EQ(trafo.GetDstType(kXYZ), kXYZ);
    EXPECT_EQ(trafo.GetDstDim(7), 36); // same as the source type
    trafo.SetSrcType(0);
    EXPECT_EQ(trafo.GetSrcDim(), 0);
    EXPECT_EQ(trafo.GetDstDim(7), 7);

    EXPECT_NE(trafo.Cast("KvCIETrafo"), nullptr);
    EXPECT_NE(trafo.Cast("KvTrafo"), nullptr);
    EXPECT_EQ(trafo.Cast("KvColorTrafo"), nullptr);
    EXPECT_STREQ(trafo.GetTypeName(), "KvCIETrafo");

    KvDataBase* db = new KvDataBase();
    trafo.Save(*db);
    EXPECT_STREQ(db->GetString("Type", "").c_str(), "KvCIETrafo");
    db->Delete();
}

TEST(KvCIETrafo, TransformWithSameAsSourceDestination)
{
    // Destination 0 and source 0: a colour stays in its own type.
    KvCIETrafo any(0, 0);
    const KvVector lab(3, kLab, 50, 10, 20);
    ExpectSame(any.Transform(lab), lab);
    const KvVector untyped(2, 0, 1, 2);
    ExpectSame(any.Transform(untyped), untyped);

    // Destination 0 means the source type.
    KvCIETrafo toLab(kLab, 0);
    const KvVector xyz = XYZ(40, 35, 30);
    ExpectSame(toLab.Transform(xyz), toLab.Convert(kLab, xyz));
    ExpectSame(toLab.Transform(lab), lab);

    KvCIETrafo toXYZ(kLab, kXYZ);
    EXPECT_EQ(toXYZ.Transform(lab), toXYZ.Convert(kXYZ, lab));

    // Transform goes through the virtual Convert.
    FixedConvertTrafo fixed(0, kLab);
    const KvVector out = fixed.Transform(xyz);
    ExpectSame(out, KvVector(1, kLab, 42.0));

    // And so does TransformMatrix of the base.
    KvMatrix m(3, 2, kXYZ);
    m.SetColVector(0, xyz);
    m.SetColVector(1, XYZ(20, 20, 20));
    const KvMatrix lm = toXYZ.TransformMatrix(KvMatrix(toLab.ConvertMatrix(kLab, m)), nullptr);
    EXPECT_LT(MaxDiff(lm.GetColVector(0), xyz), 1e-9);
}

TEST(KvCIETrafo, CopyKeepsSettings)
{
    KvCIETrafo trafo(kRefl, kLab);
    trafo.SetWhiteBase(D65Emission(), 100);
    trafo.Convert(kLcs, XYZ(50, 50, 50)); // makes the Lcs conversion
    const KvCIETrafo copy(trafo);
    EXPECT_EQ(copy.GetSrcType(), kRefl);
    EXPECT_EQ(copy.GetDstType(0), kLab);
    EXPECT_EQ(copy.GetRefXYZ(), trafo.GetRefXYZ());
    EXPECT_EQ(copy.Convert(kLcs, XYZ(50, 50, 50)), trafo.Convert(kLcs, XYZ(50, 50, 50)));
}

TEST(KvCIETrafo, SharedDefault)
{
    KvCIETrafo& shared = DefaultCIEConversion();
    EXPECT_EQ(&shared, &DefaultCIEConversion());
    EXPECT_EQ(shared.GetSrcType(), 0ul);
    EXPECT_EQ(shared.GetDstType(0), 0ul);
    const KvVector lab = KvCIEConversion(kLab, EqualSpectrum(kRefl, 1.0));
    EXPECT_LT(MaxDiff(lab, KvVector(3, kLab, 100, 0, 0)), 1e-9);
}

} // namespace file_KvCIETrafoTest
