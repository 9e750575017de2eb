// The correction profile kinds: the white-point and primary correction matrix, the
// chroma scaling, the adaptation between two whites and the edited profile, whose
// source handed over as a handle stays byte for byte as it was.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/Kaleidon/QuillRefereeChecks.h"

namespace file_QuillCorrectionProfilesTest
{

namespace
{
using Options = std::initializer_list<std::pair<const char*, const char*>>;

void Calc(QuillProfiler& p, const char* type, Options options)
{
    p.SetOption("ProfileType", type);
    for (const auto& [key, value] : options)
        p.SetOption(key, value);
    p.CalcProfile(nullptr);
}

// The 3 x 3 matrix of an abstract XYZ profile's A2B0 tag.
KvMatrix MatrixOf(QuillProfiler& p)
{
    auto* tag = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    KvMatrix m(3, 3);
    if (tag == nullptr)
    {
        ADD_FAILURE() << "no A2B0 table";
        return m;
    }
    EXPECT_EQ(tag->GetGridSize(), 2);
    long fixed[9];
    tag->GetFixedMatrix(fixed);
    for (int k = 0; k < 9; ++k)
        m(k / 3, k % 3) = static_cast<double>(fixed[k]) / 65536.0;
    return m;
}

KvMatrix CorrectionMatrix(Options options)
{
    QuillProfiler p;
    Calc(p, "Correction", options);
    return MatrixOf(p);
}

void ExpectMatrixNear(const KvMatrix& a, const KvMatrix& b, double tolerance, const char* what)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << what << " at " << r << "," << c;
}

KvMatrix Unit()
{
    KvMatrix u(3, 3);
    u.Unit();
    return u;
}

KvVector Daylight(double kelvin)
{
    return KvSpectralConversion::Temperatur2XYZ(kelvin, Observer2Deg());
}

// Chromaticity of the CIE daylight locus at a colour temperature (4000 to 7000 K).
void DaylightLocus(double t, double& x, double& y)
{
    x = -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063;
    y = -3.0 * x * x + 2.87 * x - 0.275;
}

// An XYZ data set of patches that are the white scaled by 1, 0.5 and 0.2.
printertest::Chart WhiteSet(const KvVector& a, const KvVector& b)
{
    printertest::Chart c;
    c.dcs = KvMatrix(3, 3, 'XYZ ');
    c.pcs = KvMatrix(3, 3, 'XYZ ');
    const double scale[] = {0.5, 1.0, 0.2};
    for (int j = 0; j < 3; ++j)
    {
        c.dcs.SetColVector(j, a * scale[j]);
        c.pcs.SetColVector(j, b * scale[j]);
    }
    return c;
}

void ExpectReferees(QuillProfiler& p)
{
    const std::string bytes = refereetest::Bytes(*p.GetProfile());
    EXPECT_TRUE(refereetest::LcmsLoads(bytes));
    std::string out;
    const int rc = refereetest::Iccdump(bytes, out);
    if (rc == -2) return;
    EXPECT_EQ(rc, 0) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}
} // namespace

// No change asked for: the primaries and whites before and after are the same.
TEST(QuillCorrectionProfile, NoCorrectionIsTheIdentity)
{
    QuillProfiler p;
    Calc(p, "Correction", {});
    ExpectMatrixNear(MatrixOf(p), Unit(), 2e-5, "identity");
    KvICCProfile* profile = p.GetProfile();
    EXPECT_EQ(profile->GetDeviceClass(), 'abst');
    EXPECT_EQ(profile->GetDCS(), 'XYZ ');
    EXPECT_EQ(profile->GetPCS(), 'XYZ ');
    EXPECT_NE(profile->GetTag('wtpt', false), nullptr);
    // The correction values are recorded, the flags and the matrix text are not.
    EXPECT_EQ(quilltest::Str(p.GetOption("CorrectionTemperature", "x", false)), "0");
    EXPECT_EQ(quilltest::Str(p.GetOption("CorrectionBlueChroma", "x", false)), "0");
    EXPECT_FALSE(p.HasOption("CorrectionOptions"));
    EXPECT_FALSE(p.HasOption("CorrectionXYZMatrix"));
    ExpectReferees(p);
}

// The corrected white: 5000 + 1500 K is the 6500 K daylight white (checked against the
// CIE daylight locus), and the green-purple shift 100 scales its X and Z by 1.016.
TEST(QuillCorrectionProfile, TheWhiteMovesToTheCorrectedWhite)
{
    const KvVector w0 = Daylight(5000.0);
    const KvMatrix warm = CorrectionMatrix({{"CorrectionTemperature", "1500"}});
    const KvVector w1 = warm * w0;
    const KvVector want = Daylight(6500.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(w1[i], want[i], 0.01) << i;
    double x = 0, y = 0;
    DaylightLocus(6500.0, x, y);
    const double sum = w1[0] + w1[1] + w1[2];
    EXPECT_NEAR(w1[0] / sum, x, 0.001);
    EXPECT_NEAR(w1[1] / sum, y, 0.001);

    const KvMatrix shifted = CorrectionMatrix({{"CorrectionGreenPurple", "100"}});
    const KvVector w2 = shifted * w0;
    EXPECT_NEAR(w2[0], w0[0] * 1.016, 0.01);
    EXPECT_NEAR(w2[1], w0[1], 0.01);
    EXPECT_NEAR(w2[2], w0[2] * 1.016, 0.01);
}

// Hue and chroma of the primaries change the matrix but keep the white where it is;
// "CorrectionOptions" 1 gives the inverse of the same correction.
TEST(QuillCorrectionProfile, PrimariesKeepTheWhiteAndTheFlagInverts)
{
    const Options primaries = {{"CorrectionRedHue", "10"},
                               {"CorrectionGreenChroma", "-20"},
                               {"CorrectionBlueChroma", "15"},
                               {"CorrectionTemperature", "800"}};
    const KvMatrix forward = CorrectionMatrix(primaries);
    QuillProfiler p;
    p.SetOption("CorrectionOptions", "1");
    Calc(p, "Correction", primaries);
    const KvMatrix inverse = MatrixOf(p);
    ExpectMatrixNear(forward * inverse, Unit(), 2e-4, "forward x inverse");
    EXPECT_GT(std::fabs((forward - Unit()).AbsMax()), 0.02);

    const KvMatrix hueOnly = CorrectionMatrix({{"CorrectionRedHue", "10"}});
    const KvVector w0 = Daylight(5000.0), w = hueOnly * w0;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(w[i], w0[i], 0.01) << i;
    // The red primary itself moves.
    const KvVector red = KvColorConversion('XYZ ', RedRGB());
    EXPECT_GT((hueOnly * red - red).AbsMax(), 0.5);
}

// The corrected matrix takes each primary to its moved self: red of hue + 10 and chroma
// x 1.5 in 'Lcsh' (the same chromaticity, the brightness follows the white).
TEST(QuillCorrectionProfile, PrimaryMovesByHueAndChroma)
{
    const KvMatrix u =
        CorrectionMatrix({{"CorrectionRedHue", "10"}, {"CorrectionRedChroma", "50"}});
    KvVector lcsh = KvColorConversion('Lcsh', RedRGB());
    lcsh[2] = lcsh[2] + 10.0;
    lcsh[1] = lcsh[1] * 1.5;
    const KvVector want = KvColorConversion('XYZ ', lcsh);
    const KvVector got = u * KvColorConversion('XYZ ', RedRGB());
    const double sw = want[0] + want[1] + want[2], sg = got[0] + got[1] + got[2];
    EXPECT_NEAR(got[0] / sg, want[0] / sw, 2e-4);
    EXPECT_NEAR(got[1] / sg, want[1] / sw, 2e-4);
    // Green and blue keep their chromaticities.
    for (const KvVector& rgb : {GreenRGB(), BlueRGB()})
    {
        const KvVector before = KvColorConversion('XYZ ', rgb), after = u * before;
        const double sb = before[0] + before[1] + before[2], sa = after[0] + after[1] + after[2];
        EXPECT_NEAR(after[0] / sa, before[0] / sb, 2e-4);
        EXPECT_NEAR(after[1] / sa, before[1] / sb, 2e-4);
    }
}

// The matrix text is applied first (values only); a short text is refused by its row (3,
// naming the option) before any work.
TEST(QuillCorrectionProfile, MatrixTextIsAppliedBeforeTheCorrection)
{
    const KvMatrix m = CorrectionMatrix({{"CorrectionXYZMatrix", "1.5 0 0.25 0 1 0 0 0.1 0.5"}});
    KvMatrix want(3, 3);
    want.SetValues(3, 3, 1.5, 0.0, 0.25, 0.0, 1.0, 0.0, 0.0, 0.1, 0.5);
    ExpectMatrixNear(m, want, 2e-5, "text");

    const KvMatrix both = CorrectionMatrix(
        {{"CorrectionXYZMatrix", "1.5 0 0.25 0 1 0 0 0.1 0.5"}, {"CorrectionTemperature", "1500"}});
    ExpectMatrixNear(both, CorrectionMatrix({{"CorrectionTemperature", "1500"}}) * want, 2e-4,
                     "correction after text");

    QuillProfiler p;
    EXPECT_EQ(ErrorOf([&] { Calc(p, "Correction", {{"CorrectionXYZMatrix", "1 0 0 0 1"}}); }), 3u);
    EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    // A value that is not finite would be written as 0.
    for (const char* text : {"1 0 0 0 nan 0 0 0 1", "1 0 0 0 1 0 0 0 inf"})
    {
        EXPECT_EQ(ErrorOf([&] { Calc(p, "Correction", {{"CorrectionXYZMatrix", text}}); }), 3u)
            << text;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
    // A singular matrix cannot be inverted: an error, not a profile of garbage.
    QuillProfiler q;
    EXPECT_NE(
        ErrorOf(
            [&]
            {
                Calc(q, "Correction",
                     {{"CorrectionXYZMatrix", "1 0 0 1 0 0 0 0 1"}, {"CorrectionOptions", "1"}});
            }),
        0u);
}

// A primary whose chroma change takes all its chroma (-100) would make the white of that
// primary alone: a singular matrix that took every colour to black (Lab 50 -50 30 to
// 0 0 0), and whose inverse took the white to 0 431 0. Refused with 3 naming the option,
// with or without the inversion; -50 still gives a correction whose inverse undoes it.
TEST(QuillCorrectionProfile, AChromaChangeThatLeavesAPrimaryGreyIsRefused)
{
    for (const char* key : {"CorrectionRedChroma", "CorrectionGreenChroma", "CorrectionBlueChroma"})
        for (const char* flags : {"0", "1"})
        {
            QuillProfiler p;
            p.SetOption("CorrectionOptions", flags);
            std::string message;
            EXPECT_EQ(ErrorOf([&] { Calc(p, "Correction", {{key, "-100"}}); }, &message), 3u)
                << key << " " << flags;
            EXPECT_NE(message.find(key), std::string::npos) << message;
            EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr) << key;
        }
    const KvMatrix forward = CorrectionMatrix({{"CorrectionRedChroma", "-50"}});
    QuillProfiler q;
    q.SetOption("CorrectionOptions", "1");
    Calc(q, "Correction", {{"CorrectionRedChroma", "-50"}});
    ExpectMatrixNear(forward * MatrixOf(q), Unit(), 2e-4, "-50 and its inverse");
}

// The chroma factor s: +c gives (100 + c) / 100, -c gives 100 / (100 + c); seen through
// lcms2 on the written profile with the plain scaling (mode 0) in Lab.
TEST(QuillChromaCorrectionProfile, ChromaIsScaledByTheFactor)
{
    const struct
    {
        const char* c;
        double s;
    } cases[] = {
        {"0", 1.0}, {"20", 1.2}, {"-20", 100.0 / 120.0}, {"50", 1.5}, {"-50", 100.0 / 150.0}};
    for (const auto& k : cases)
    {
        QuillProfiler p;
        Calc(p, "ChromaCorrection",
             {{"ChromaCompression", k.c},
              {"ChromaCompressionMode", "0"},
              {"ChromaCompressionSpace", "Lab"},
              {"ProfileSize", "-1"},
              {"GridA2B0", "17"}});
        KvICCProfile* profile = p.GetProfile();
        EXPECT_EQ(profile->GetDeviceClass(), 'abst');
        EXPECT_EQ(profile->GetDCS(), 'Lab ');
        EXPECT_EQ(profile->GetPCS(), 'Lab ');
        const std::string bytes = refereetest::Bytes(*profile);
        cmsHPROFILE h =
            cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        ASSERT_NE(h, nullptr) << k.c;
        cmsHTRANSFORM t = cmsCreateMultiprofileTransform(&h, 1, TYPE_Lab_DBL, TYPE_Lab_DBL,
                                                         INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(t, nullptr) << k.c;
        const double in[][3] = {{50, 20, -10}, {70, -30, 25}, {40, 8, 8}};
        for (const auto& lab : in)
        {
            cmsCIELab o;
            cmsDoTransform(t, lab, &o, 1);
            EXPECT_NEAR(o.L, lab[0], 0.2) << k.c;
            EXPECT_NEAR(o.a, lab[1] * k.s, 0.2) << k.c;
            EXPECT_NEAR(o.b, lab[2] * k.s, 0.2) << k.c;
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(h);
    }
}

// The default mode and space are recorded; a space the scaling does not know is its
// error 10 and leaves no table.
TEST(QuillChromaCorrectionProfile, DefaultsAreRecordedAndUnknownSpacesFail)
{
    QuillProfiler p;
    Calc(p, "ChromaCorrection", {{"ChromaCompression", "20"}, {"ProfileSize", "-1"}});
    EXPECT_EQ(quilltest::Str(p.GetOption("ChromaCompressionMode", "x", false)), "1");
    EXPECT_EQ(quilltest::Str(p.GetOption("ChromaCompressionSpace", "x", false)), "Lcs");
    ExpectReferees(p);

    // A space the chroma scaling does not work in is refused by the option's row before
    // any work, naming the option.
    QuillProfiler q;
    std::string why;
    EXPECT_EQ(ErrorOf(
                  [&] {
                      Calc(q, "ChromaCorrection",
                           {{"ChromaCompressionSpace", "CMYK"}, {"ProfileSize", "-1"}});
                  },
                  &why),
              3u);
    EXPECT_NE(why.find("ChromaCompressionSpace: \"CMYK\""), std::string::npos) << why;
    EXPECT_EQ(q.GetProfile()->GetTag('A2B0', false), nullptr);
}

// Equal whites give the identity; otherwise the Bradford adaptation between the data
// whites, between scalings from and to D50, worked out here from the cone matrix, for
// XYZ and for Lab data.
TEST(QuillAdaptationProfile, MatrixAdaptsBetweenTheDataWhites)
{
    const KvVector d65(3, 'XYZ ', 95.047, 100.0, 108.883), a(3, 'XYZ ', 109.85, 100.0, 35.585);
    QuillProfiler same;
    printertest::SetData(same, WhiteSet(d65, d65));
    Calc(same, "Adaptation", {});
    ExpectMatrixNear(MatrixOf(same), Unit(), 2e-5, "equal whites");
    EXPECT_FALSE(same.HasOption("AdaptationType"));
    ExpectReferees(same);

    // One colour per data set is enough.
    QuillProfiler single;
    printertest::Chart one;
    one.dcs = KvMatrix(d65);
    one.pcs = KvMatrix(d65 * 0.5);
    printertest::SetData(single, one);
    Calc(single, "Adaptation", {});
    ExpectMatrixNear(MatrixOf(single), Unit(), 2e-5, "one colour each");

    QuillProfiler p;
    printertest::SetData(p, WhiteSet(d65, a));
    Calc(p, "Adaptation", {});
    KvMatrix cone(3, 3);
    cone.SetValues(3, 3, 0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
    const KvVector d50 = D50XYZ(), cs = cone * d65, cd = cone * a;
    KvMatrix ratio(3, 3), g(3, 3), e(3, 3);
    for (int i = 0; i < 3; ++i)
    {
        ratio(i, i) = cd[i] / cs[i];
        g(i, i) = d65[i] / d50[i];
        e(i, i) = d50[i] / a[i];
    }
    const KvMatrix want = e * (cone.Inv(true) * ratio * cone) * g;
    ExpectMatrixNear(MatrixOf(p), want, 1e-4, "Bradford");

    // Data sets of Lab colours give their whites as XYZ: the same matrix.
    printertest::Chart lab = WhiteSet(d65, a);
    lab.dcs = KvColorConversionMatrix('Lab ', lab.dcs);
    lab.pcs = KvColorConversionMatrix('Lab ', lab.pcs);
    QuillProfiler q;
    printertest::SetData(q, lab);
    Calc(q, "Adaptation", {});
    ExpectMatrixNear(MatrixOf(q), want, 1e-4, "Lab data");
}

TEST(QuillAdaptationProfile, DataWithoutColoursIsAnIndexError)
{
    QuillProfiler p;
    EXPECT_EQ(ErrorOf([&] { Calc(p, "Adaptation", {}); }), 7u);
    EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
}

namespace
{
// A fresh RGB printer profile of its own tags (never shared with another test).
KvSmartPtr<KvICCProfile> NewSourceProfile()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(quilltest::RGBPrinter()), true);
    p->DeleteAllTags();
    const quilltest::Map toLab = [](const KvVector& x)
    { return KvVector(3, 0, x[0], 0.25 + 0.25 * x[1], 0.25 + 0.25 * x[2]); };
    const quilltest::Map toRGB = [](const KvVector& x)
    {
        return KvVector(3, 0, x[0], quilltest::Clamp01(4.0 * x[1] - 1.0),
                        quilltest::Clamp01(4.0 * x[2] - 1.0));
    };
    p->AddTag(quilltest::NewTable('A2B0', 'RGB ', 'Lab ', 5, toLab), true);
    p->AddTag(quilltest::NewTable('B2A0', 'Lab ', 'RGB ', 5, toRGB), true);
    p->AddColorantTag('wtpt', D50XYZ());
    return p;
}

// Device values and the values that print as they should (a correction of the device,
// one column per patch): RGB on a 3^3 grid and its darker tone curve.
printertest::Chart DeviceCorrection()
{
    printertest::Chart c;
    c.dcs = KvGetColorGrid('RGB ', 3);
    c.pcs = c.dcs;
    for (int j = 0; j < c.pcs.Width(); ++j)
        for (int i = 0; i < 3; ++i)
            c.pcs(i, j) = 255.0 * std::pow(c.dcs(i, j) / 255.0, 1.2);
    return c;
}

std::string TagBytes(KvICCProfile& profile, icTagSignature sig)
{
    KvICCTag* tag = profile.GetTag(sig, false);
    if (tag == nullptr) return std::string();
    unsigned long size = 0;
    const unsigned char* data = tag->GetData(size, kBigEndian);
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string InTables(KvICCLutTag& t)
{
    std::string s;
    for (int k = 0; k < t.GetInLutLen(); ++k)
    {
        unsigned short v[3];
        t.GetSetInWords(k, v, false);
        s.append(reinterpret_cast<const char*>(v), sizeof v);
    }
    return s;
}

std::string OutTables(KvICCLutTag& t)
{
    std::string s;
    for (int k = 0; k < t.GetOutLutLen(); ++k)
    {
        unsigned short v[3];
        t.GetSetOutWords(k, v, false);
        s.append(reinterpret_cast<const char*>(v), sizeof v);
    }
    return s;
}
} // namespace

TEST(QuillEditedProfile, WithoutASourceProfileIsAnArgumentError)
{
    QuillProfiler p;
    std::string why;
    try
    {
        Calc(p, "EditProfile", {});
        ADD_FAILURE() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        why = e.GetMessage() != nullptr ? e.GetMessage() : "";
    }
    // Refused with the kind's profiles before the work, naming the option.
    EXPECT_NE(why.find("EditProfile: no source profile (\"SrcProfile\")"), std::string::npos)
        << why;
}

// The edits, the data tag and the manipulations of the result land in the result; the
// caller's profile, handed over as a handle, serialises to the same bytes before and
// after.
TEST(QuillEditedProfile, HandleProfileIsNeverEditedInPlace)
{
    KvSmartPtr<KvICCProfile> source = NewSourceProfile();
    const std::string before = refereetest::Bytes(*source);
    QuillProfiler p;
    printertest::SetData(p, DeviceCorrection());
    ASSERT_EQ(p.SetOptionProfile("SrcProfile", source.Get()), 0);
    // The device correction re-computes the device side of each table: the inputs of
    // A2B0, the outputs and grid of B2A0.
    Calc(p, "EditProfile",
         {{"A2B0EditMode", "1"}, {"B2A0EditMode", "6"}, {"SaveProfilerData", "12"}});
    EXPECT_EQ(refereetest::Bytes(*source), before);
    EXPECT_EQ(source->GetTag('targ', false), nullptr);

    KvICCProfile* result = p.GetProfile();
    EXPECT_NE(result->GetTag('targ', false), nullptr);
    EXPECT_NE(TagBytes(*result, 'A2B0'), TagBytes(*source, 'A2B0'));
    EXPECT_NE(TagBytes(*result, 'B2A0'), TagBytes(*source, 'B2A0'));
    ExpectReferees(p);

    // The edits of the finished result (here smoothing) reach the copy only, also when
    // no table is re-computed.
    QuillProfiler q;
    q.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticRGBModel(), true).Get());
    q.SetOptionProfile("SrcProfile", source.Get());
    Calc(q, "EditProfile", {{"SmoothB2A0", "1"}});
    EXPECT_NE(TagBytes(*q.GetProfile(), 'B2A0'), TagBytes(*source, 'B2A0'));
    EXPECT_EQ(refereetest::Bytes(*source), before);
}

// Edit mode 5 re-computes the input tables and the grid and keeps the output tables;
// 0 everywhere keeps every table, and no data tag comes without data (a set model).
TEST(QuillEditedProfile, EditModesChooseTheTables)
{
    KvSmartPtr<KvICCProfile> source = NewSourceProfile();
    QuillProfiler p;
    // A set model: fitted data take one side of a table only (the grid re-computes the
    // Lab outputs, the input tables the RGB inputs).
    p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticRGBModel(), true).Get());
    p.SetOptionProfile("SrcProfile", source.Get());
    Calc(p, "EditProfile", {{"A2B0EditMode", "5"}});
    auto* edited = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    auto* original = dynamic_cast<KvICCLutTag*>(source->GetTag('A2B0', false));
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(original, nullptr);
    EXPECT_NE(InTables(*edited), InTables(*original));
    EXPECT_EQ(OutTables(*edited), OutTables(*original));
    EXPECT_NE(TagBytes(*p.GetProfile(), 'A2B0'), TagBytes(*source, 'A2B0'));
    EXPECT_EQ(TagBytes(*p.GetProfile(), 'B2A0'), TagBytes(*source, 'B2A0'));
    EXPECT_EQ(p.GetProfile()->GetTag('targ', false), nullptr); // "SaveProfilerData" 0

    // Only bits 2 and 3 of "SaveProfilerData" ask for the data tag.
    QuillProfiler r;
    printertest::SetData(r, DeviceCorrection());
    r.SetOptionProfile("SrcProfile", source.Get());
    Calc(r, "EditProfile", {{"SaveProfilerData", "3"}});
    EXPECT_EQ(r.GetProfile()->GetTag('targ', false), nullptr);
    EXPECT_EQ(r.GetProfile()->GetTag('trg2', false), nullptr);

    QuillProfiler q;
    q.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticRGBModel(), true).Get());
    q.SetOptionProfile("SrcProfile", source.Get());
    Calc(q, "EditProfile", {{"SaveProfilerData", "12"}});
    for (icTagSignature sig : {icTagSignature('A2B0'), icTagSignature('B2A0')})
        EXPECT_EQ(TagBytes(*q.GetProfile(), sig), TagBytes(*source, sig));
    EXPECT_EQ(q.GetProfile()->GetTag('targ', false), nullptr);
    EXPECT_EQ(q.GetProfile()->GetDeviceClass(), 'prtr');
}

// Tables that share one element in the source share it in the result while unedited (the
// file holds it once); an edit of one gives it its own data and leaves the other alone.
TEST(QuillEditedProfile, SharedTablesStaySharedUntilEdited)
{
    KvSmartPtr<KvICCProfile> source = NewSourceProfile();
    KvICCTag* a2b0 = source->GetTag('A2B0', false);
    KvSmartPtr<KvICCTag> a2b1(KvICCTag::New(a2b0->GetType(), 'A2B1'), true);
    a2b1->ShareElement(*a2b0);
    source->AddTag(a2b1.Get(), false);
    const std::string before = refereetest::Bytes(*source);

    QuillProfiler plain;
    plain.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticRGBModel(), true).Get());
    plain.SetOptionProfile("SrcProfile", source.Get());
    Calc(plain, "EditProfile", {});
    KvICCTag* r0 = plain.GetProfile()->GetTag('A2B0', false);
    KvICCTag* r1 = plain.GetProfile()->GetTag('A2B1', false);
    ASSERT_TRUE(r0 != nullptr && r1 != nullptr);
    EXPECT_NE(r0, a2b0);
    EXPECT_TRUE(r1->SharesElement(*r0));

    QuillProfiler edit;
    printertest::SetData(edit, DeviceCorrection());
    edit.SetOptionProfile("SrcProfile", source.Get());
    Calc(edit, "EditProfile", {{"A2B0EditMode", "1"}});
    EXPECT_NE(TagBytes(*edit.GetProfile(), 'A2B0'), TagBytes(*source, 'A2B0'));
    EXPECT_EQ(TagBytes(*edit.GetProfile(), 'A2B1'), TagBytes(*source, 'A2B1'));
    EXPECT_EQ(refereetest::Bytes(*source), before);
    ExpectReferees(edit);
}

namespace
{
// Lab to Lab, 3 lighter.
class Lighter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& in) override
    {
        KvVector lab = KvColorConversion('Lab ', in);
        lab[0] = lab[0] + 3.0;
        return lab;
    }
};
} // namespace

// A model whose channels do not fit the tables it should re-compute (CMYK to Lab for a
// CMYK profile's device-side tables) is error 23, and the result stays empty.
TEST(QuillEditedProfile, ModelOfOtherChannelsIsAnError)
{
    const char* const modes[][2] = {
        {"A2B0EditMode", "1"}, {"A2B0EditMode", "4"}, {"B2A0EditMode", "2"}, {"B2A0EditMode", "4"}};
    for (const auto& mode : modes)
    {
        QuillProfiler p;
        KvSmartPtr<KvICCProfile> source = manipfixtures::NewPrinter('CMYK', 3);
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get());
        p.SetOptionProfile("SrcProfile", source.Get());
        std::string message;
        const unsigned long error = ErrorOf(
            [&] {
                Calc(p, "EditProfile", {{mode[0], mode[1]}});
            },
            &message);
        EXPECT_EQ(error, 23u) << mode[0] << " " << mode[1] << ": " << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }

    // Data fitted into a model are held to the side each edit re-computes before the fit:
    // CMY data have the channel count of the A2B0 grid's Lab outputs and ruined the
    // table (paper at a* -260); CMYK data fit its inputs only.
    {
        printertest::Chart cmy;
        cmy.dcs = KvGetColorGrid('CMY ', 3);
        cmy.pcs = KvMatrix(3, cmy.dcs.Width(), 'Lab ');
        for (int j = 0; j < cmy.pcs.Width(); ++j)
            cmy.pcs(0, j) = 95.0 - 0.25 * (cmy.dcs(0, j) + cmy.dcs(1, j) + cmy.dcs(2, j));
        const struct
        {
            const char* key;
            const char* mode;
            const char* named;
        } dataCases[] = {
            {"A2B0EditMode", "4",
             "A2B0EditMode 4: the table A2B0 is re-computed on its output side, colours of "
             "'Lab' (3 channels); the device set (DCSData) holds 'CMY' values of 3 channels"},
            {"B2A0EditMode", "1", "the table B2A0 is re-computed on its input side"},
            {"B2A0EditMode", "2", "the device set (DCSData) holds 'CMY' values of 3 channels"},
        };
        for (const auto& c : dataCases)
        {
            QuillProfiler p;
            KvSmartPtr<KvICCProfile> source = manipfixtures::NewPrinter('CMYK', 3);
            printertest::SetData(p, cmy);
            p.SetOptionProfile("SrcProfile", source.Get());
            std::string message;
            EXPECT_EQ(ErrorOf(
                          [&] {
                              Calc(p, "EditProfile", {{c.key, c.mode}});
                          },
                          &message),
                      10u)
                << c.key << " " << c.mode;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
        }
    }

    // A correction of the colours (Lab to Lab, lighter by 3) fits the A2B0 grid.
    KvSmartPtr<KvICCProfile> source = manipfixtures::NewPrinter('CMYK', 3);
    QuillProfiler p;
    p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new Lighter(), true).Get());
    p.SetOptionProfile("SrcProfile", source.Get());
    Calc(p, "EditProfile", {{"A2B0EditMode", "4"}});
    auto* edited = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    auto* original = dynamic_cast<KvICCLutTag*>(source->GetTag('A2B0', false));
    ASSERT_TRUE(edited != nullptr && original != nullptr);
    for (long node : {40L, 80L}) // not the white, whose L* is at the top already
    {
        const KvVector a = original->GetLutVector(node), b = edited->GetLutVector(node);
        EXPECT_NEAR(b[0] - a[0], 0.03, 0.001) << node; // L* / 100
        EXPECT_NEAR(b[1], a[1], 0.001) << node;
    }
}

} // namespace file_QuillCorrectionProfilesTest
