// The named-colour profile kinds: "NamedColors" from the calculator's patches (a missing
// half through the reference profile) and "OptimizeColors", which corrects the device
// values of a named-colour profile from a print of its colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "engine/Kaleidon/QuillNamedColorsTest.h"

namespace file_QuillNamedColorsTest
{

using namedtest::ExpectRefereesRead;
using namedtest::MaxDiff;
using namedtest::NamedColors;
using namedtest::Profiler;

namespace
{
KvMatrix Columns(unsigned long type, std::initializer_list<KvVector> columns)
{
    KvMatrix m(KvColorType::GetDim(type), static_cast<int>(columns.size()), type);
    int j = 0;
    for (const KvVector& c : columns)
        m.SetColVector(j++, c);
    return m;
}

KvMatrix Patches()
{
    return Columns('CMYK', {KvVector(4, 'CMYK', 100.0, 0.0, 0.0, 0.0),
                            KvVector(4, 'CMYK', 0.0, 100.0, 100.0, 0.0),
                            KvVector(4, 'CMYK', 20.0, 30.0, 40.0, 10.0)});
}

// The fixture printer with a yellowish paper white, so that its absolute colorimetric
// tables differ from the others.
KvSmartPtr<KvICCProfile> Printer()
{
    KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter('CMYK', 5);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 90.0, 93.0, 70.0));
    return p;
}

KvMatrix Through(KvICCProfile& profile, bool forward, const KvMatrix& m)
{
    KvSmartPtr<KvTrafo> t(forward ? profile.NewDCS2PCSTrafo(3, kGridKeep, nullptr)
                                  : profile.NewPCS2DCSTrafo(3, kGridKeep, nullptr),
                          true);
    return t->TransformMatrix(KvColorConversionMatrix(t->GetSrcType(), m), nullptr);
}
} // namespace

// With both halves nothing is recomputed: the device values stay, the measured XYZ
// become Lab, the names come from the "DCSData" chart text.
TEST(QuillNamedColors, BothHalvesKeptColoursInLabNamesFromTheChartText)
{
    const KvMatrix d = Patches();
    const KvMatrix xyz = Columns('XYZ ', {KvVector(3, 'XYZ ', 20.0, 25.0, 50.0),
                                          KvVector(3, 'XYZ ', 30.0, 18.0, 8.0),
                                          KvVector(3, 'XYZ ', 45.0, 44.0, 35.0)});
    KvColorChart named(d, KvMatrix(), nullptr);
    const char* names[] = {"Cyan", "Red", "Skin"};
    for (int i = 0; i < 3; ++i)
        named.SetIndexedInfo(KvColorChart::kSampleName, i, names[i]);

    Profiler p;
    p.SetOption("ProfileType", "NamedColors");
    p.SetOption("DCSData", named.WriteToString());
    p.mPCSData = xyz;
    p.CalcProfile(nullptr);

    KvICCProfile& result = *p.GetProfile();
    EXPECT_EQ(result.GetDeviceClass(), 'nmcl');
    const KvColorChart back = NamedColors(result);
    EXPECT_LT(MaxDiff(back.GetMatrix('CMYK'), d), 0.002);
    EXPECT_LT(MaxDiff(back.GetMatrix('Lab '), KvColorConversionMatrix('Lab ', xyz)), 0.01);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(back.GetIndexedInfo(KvColorChart::kSampleName, i, "").c_str()),
                  names[i]);
    EXPECT_LT(MaxDiff(p.mPCSData, xyz), 1e-12);
    EXPECT_FALSE(p.HasOption("CalculateDCSMode"));
    ExpectRefereesRead(result, 3, 4);
}

// One chart text may bring names, device values and colours: without a measured set its
// colours are the named colours' own (they were written as the least Lab codes, "no
// colour"); RGB charts alike. A reference profile makes no colours for them: nothing is
// missing (its colours of the device values replaced the measured ones, answered 0).
TEST(QuillNamedColors, ColoursOfTheDeviceChartTextStayWithoutAMeasuredSet)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix lab = Columns('Lab ', {KvVector(3, 'Lab ', 68.18, 6.55, -15.42),
                                          KvVector(3, 'Lab ', 25.33, 17.49, -41.25),
                                          KvVector(3, 'Lab ', 83.3, -9.71, 7.95)});
    const KvMatrix rgb = Columns('RGB ', {KvVector(3, 'RGB ', 180.0, 190.0, 230.0),
                                          KvVector(3, 'RGB ', 30.0, 40.0, 120.0),
                                          KvVector(3, 'RGB ', 200.0, 220.0, 190.0)});
    for (const bool withRef : {false, true})
        for (const KvMatrix& d : {Patches(), rgb})
        {
            if (withRef && d.GetType() != 'CMYK') continue;
            SCOPED_TRACE(testing::Message() << KvColorType::GetName(d.GetType()).c_str() << " "
                                            << (withRef ? "with" : "without") << " RefProfile");
            KvColorChart both(d, lab, nullptr);
            const char* names[] = {"Spot31", "Spot81", "Spot181"};
            for (int i = 0; i < 3; ++i)
                both.SetIndexedInfo(KvColorChart::kSampleName, i, names[i]);
            Profiler p;
            p.SetOption("ProfileType", "NamedColors");
            p.SetOption("DCSData", both.WriteToString());
            if (withRef)
            {
                ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
                ASSERT_GT(MaxDiff(Through(*ref, true, d), lab), 5.0);
            }
            p.CalcProfile(nullptr);
            const KvColorChart back = NamedColors(*p.GetProfile());
            EXPECT_LT(MaxDiff(back.GetMatrix(d.GetType()), d), 0.01);
            EXPECT_LT(MaxDiff(back.GetMatrix('Lab '), lab), 0.01);
            EXPECT_EQ(std::string(back.GetIndexedInfo(KvColorChart::kSampleName, 1, "").c_str()),
                      "Spot81");
        }
}

// Chart text of device values and XYZ writes a tag of XYZ codes: the promise holds it to
// the XYZ it encoded (read as Lab the codes lay up to 0.0064 from the text's colours and a
// sound chart was refused), v2 and v4, with or without a reference; a moved colour is
// still named.
TEST(QuillNamedColors, XyzColoursOfTheChartTextHoldInTheirOwnCodes)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix d = Columns(
        'CMYK',
        {KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0), KvVector(4, 'CMYK', 10.0, 100.0, 0.0, 0.0),
         KvVector(4, 'CMYK', 70.0, 0.0, 0.0, 0.0), KvVector(4, 'CMYK', 10.0, 10.0, 10.0, 0.0),
         KvVector(4, 'CMYK', 55.0, 20.0, 10.0, 0.0), KvVector(4, 'CMYK', 0.0, 30.0, 20.0, 0.0),
         KvVector(4, 'CMYK', 100.0, 55.0, 20.0, 0.0)});
    const KvMatrix xyz = Columns(
        'XYZ ', {KvVector(3, 'XYZ ', 86.21, 89.84, 69.76), KvVector(3, 'XYZ ', 31.16, 19.33, 15.53),
                 KvVector(3, 'XYZ ', 30.41, 38.04, 55.34), KvVector(3, 'XYZ ', 67.48, 69.56, 52.42),
                 KvVector(3, 'XYZ ', 31.72, 35.92, 41.14), KvVector(3, 'XYZ ', 61.82, 56.35, 36.14),
                 KvVector(3, 'XYZ ', 12.64, 14.49, 21.31)});
    for (const char* format : {"2", "4"})
        for (const bool withRef : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << "v" << format << (withRef ? " with" : " without") << " RefProfile");
            Profiler p;
            p.SetOption("ProfileType", "NamedColors");
            p.SetOption("ProfileFormat", format);
            p.SetOption("DCSData", KvColorChart(d, xyz, nullptr).WriteToString());
            if (withRef)
            {
                ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
            }
            ASSERT_NO_THROW(p.CalcProfile(nullptr));
            const KvICCProfile& result = *p.GetProfile();
            const KvColorChart back = NamedColors(result);
            EXPECT_LT(MaxDiff(back.GetMatrix('CMYK'), d), 0.002);
            EXPECT_LT(MaxDiff(back.GetMatrix('XYZ '), xyz), 0.01);

            KvMatrix moved = xyz;
            moved(1, 1) += 0.05;
            try
            {
                QuillCheckNamedColoursPromise(result, d, moved);
                ADD_FAILURE() << "kept";
            }
            catch (const KvError& e)
            {
                EXPECT_EQ(e.GetErr(), 2u);
                const std::string why = e.GetMessage() != nullptr ? e.GetMessage() : "";
                EXPECT_NE(why.find("colour 2 holds XYZ "), std::string::npos) << why;
            }
        }
}

// A missing half is computed through "RefProfile" (absolute colorimetric, the profile's
// own tables) and becomes the calculator's data; without the profile, or with
// "CalculateDCSMode" 0, it stays missing.
TEST(QuillNamedColors, MissingHalfThroughTheReferenceProfile)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix d = Patches();
    const KvMatrix lab = Through(*ref, true, d);
    {
        // The fixture tells the absolute colorimetric table from the relative one.
        KvSmartPtr<KvTrafo> relative(ref->NewDCS2PCSTrafo(1, kGridKeep, nullptr), true);
        EXPECT_GT(MaxDiff(relative->TransformMatrix(d, nullptr), lab), 1.0);
    }
    struct Case
    {
        bool device, colours, withRef;
        const char* mode;
        bool wantDevice;
    } cases[] = {
        {true, false, true, "", true},   {false, true, true, "1", true},
        {false, true, true, "0", false}, {false, true, false, "1", false},
        {true, false, false, "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.device << c.colours << c.withRef << c.mode);
        Profiler p;
        p.SetOption("ProfileType", "NamedColors");
        if (c.device) p.mDCSData = d;
        if (c.colours) p.mPCSData = lab;
        if (c.withRef)
        {
            ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
        }
        if (*c.mode != 0) p.SetOption("CalculateDCSMode", c.mode);
        p.CalcProfile(nullptr);

        const KvColorChart back = NamedColors(*p.GetProfile());
        const KvMatrix device = back.GetMatrix('CMYK');
        EXPECT_EQ(device.Width(), c.wantDevice ? 3 : 0);
        if (c.device && c.withRef)
        {
            EXPECT_LT(MaxDiff(p.mPCSData, lab), 1e-9);
            EXPECT_LT(MaxDiff(back.GetMatrix('Lab '), lab), 0.01);
        }
        if (c.colours && c.withRef && c.wantDevice)
        {
            const KvMatrix want = Through(*ref, false, lab);
            EXPECT_LT(MaxDiff(p.mDCSData, want), 1e-9);
            EXPECT_LT(MaxDiff(device, want), 0.002);
        }
        if (c.colours)
        {
            EXPECT_LT(MaxDiff(back.GetMatrix('Lab '), lab), 0.01);
        }
        // Device values without a reference have no colours (the least Lab codes), none
        // made up from them: magenta 100 % was written as Lab 62.8 86 -56.
        if (!c.colours && !c.withRef)
        {
            const KvMatrix none = back.GetMatrix('Lab ');
            ASSERT_EQ(none.Width(), 3);
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(none(0, j) == 0.0 && none(1, j) == -128.0 && none(2, j) == -128.0) << j;
        }
        ExpectRefereesRead(*p.GetProfile(), 3, c.wantDevice ? 4 : 0);
    }
}

// The promise reads the written tag back: the colours and device values it was made from
// hold within a code of the tag's encoding, a colour beyond the encoding at the end it is
// held at; a colour or a device value moved by more is named.
TEST(QuillNamedColors, PromiseHoldsTheTagToItsColours)
{
    const KvMatrix d = Patches();
    KvMatrix lab = Columns('Lab ', {KvVector(3, 'Lab ', 68.18, 6.55, -15.42),
                                    KvVector(3, 'Lab ', 55.0, 140.0, 20.0),
                                    KvVector(3, 'Lab ', 83.3, -9.71, 7.95)});
    Profiler p;
    p.SetOption("ProfileType", "NamedColors");
    p.mDCSData = d;
    p.mPCSData = lab;
    p.CalcProfile(nullptr);
    const KvICCProfile& result = *p.GetProfile();
    EXPECT_NO_THROW(QuillCheckNamedColoursPromise(result, d, lab));
    EXPECT_NO_THROW(QuillCheckNamedColoursPromise(result, KvMatrix(), lab));

    struct Row
    {
        int channel; // 0..2 Lab, 3.. device
        double by;
        const char* named;
    } rows[] = {
        {1, 0.05, "colour 1 holds Lab 6.5508 on channel 2 where it was made with 6.6000"},
        {0, -0.01, "colour 1 holds Lab 68.1801 on channel 1 where it was made with 68.1700"},
        {4, 0.01, "colour 1 holds device values 0.0000 on channel 2 where it was made with 0.0100"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.named);
        KvMatrix wantLab = lab, wantDevice = d;
        if (row.channel < 3)
            wantLab(row.channel, 0) += row.by;
        else
            wantDevice(row.channel - 3, 0) += row.by;
        try
        {
            QuillCheckNamedColoursPromise(result, wantDevice, wantLab);
            ADD_FAILURE() << "kept";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            const std::string why = e.GetMessage() != nullptr ? e.GetMessage() : "";
            EXPECT_NE(why.find("promise broken: the named colours keep the colours they were "
                               "made from: "),
                      std::string::npos)
                << why;
            EXPECT_NE(why.find(row.named), std::string::npos) << why;
        }
    }
}

// One patch is enough for either half; device values of another channel count than
// the reference profile are refused, not read past their rows.
TEST(QuillNamedColors, OnePatchAndAChannelCountMismatch)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix d = Columns('CMYK', {Patches().GetColVector(2)});
    const KvMatrix lab = Through(*ref, true, d);
    for (const bool device : {true, false})
    {
        Profiler p;
        p.SetOption("ProfileType", "NamedColors");
        p.SetOption("CalculateDCSMode", "1");
        ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
        (device ? p.mDCSData : p.mPCSData) = device ? d : lab;
        p.CalcProfile(nullptr);
        EXPECT_EQ(p.mDCSData.Width(), 1);
        EXPECT_LT(MaxDiff(NamedColors(*p.GetProfile()).GetMatrix('Lab '), lab), device ? 0.01 : 1.0);
    }
    Profiler p;
    p.SetOption("ProfileType", "NamedColors");
    ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
    p.mDCSData = Columns('RGB ', {KvVector(3, 'RGB ', 255.0, 0.0, 0.0)});
    // Refused before any work, naming the option and both channel counts.
    std::string message;
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u);
    EXPECT_NE(message.find("RefProfile: a 'CMYK' profile of 4 device channels, the device set "
                           "(DCSData) has 3 ('RGB ')"),
              std::string::npos);
    EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
}

// Mode 2: the spot-colour optimiser finds device values that reproduce each colour on
// the reference within its tolerances; "MaxChannels" above 3 means no limit (0).
TEST(QuillNamedColors, SpotColourOptimiserMeetsTheColours)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix lab = Through(*ref, true, Patches());
    const std::string before = namedtest::Bytes(*ref);
    KvMatrix found[2];
    const char* maxChannels[] = {"0", "4"};
    for (int k = 0; k < 2; ++k)
    {
        Profiler p;
        p.SetOption("ProfileType", "NamedColors");
        p.SetOption("CalculateDCSMode", "2");
        p.SetOption("MaxChannels", maxChannels[k]);
        p.mPCSData = lab;
        ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
        p.CalcProfile(nullptr);
        found[k] = p.mDCSData;
        ASSERT_EQ(found[k].Width(), 3);
        EXPECT_EQ(p.GetOption("OOGMethod", "", false), "dE00");
        EXPECT_EQ(p.GetOption("ClipAbsTolerance", "", false), "2");
        EXPECT_EQ(p.GetOption("ClipRelTolerance", "", false), "0.1");
    }
    EXPECT_LT(MaxDiff(found[0], found[1]), 1e-12);
    EXPECT_EQ(namedtest::Bytes(*ref), before); // the caller's handle is left alone
    const KvMatrix reached = Through(*ref, true, found[0]);
    const KvColorDifference de00(8);
    for (int j = 0; j < 3; ++j)
        EXPECT_LT(de00.Delta(lab.GetColVector(j), reached.GetColVector(j)), 2.5) << j;
}

// A "CalculateDCSMode" outside 0..2 is an argument error when it would be used, and
// leaves no named-colour result; without a reference profile it is never read.
TEST(QuillNamedColors, UnknownCalculateDCSModeIsAnArgumentError)
{
    KvSmartPtr<KvICCProfile> ref = Printer();
    const KvMatrix lab = Through(*ref, true, Patches());
    Profiler p;
    p.SetOption("ProfileType", "NamedColors");
    p.SetOption("CalculateDCSMode", "3");
    p.mPCSData = lab;
    // Refused before any work, also where no reference profile would read the mode.
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 3u);
    EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
    ASSERT_EQ(p.SetOptionProfile("RefProfile", ref.Get()), 0);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u);
    EXPECT_NE(message.find("CalculateDCSMode"), std::string::npos) << message;
    EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
}

namespace
{
// Named colours on the destination printer: the device values E and, as their
// colours, what the printer gives for E shifted a little (so the optimiser has to move).
struct NamedSet
{
    KvSmartPtr<KvICCProfile> dst = Printer();
    KvMatrix e = Columns('CMYK', {KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0),
                                  KvVector(4, 'CMYK', 60.0, 10.0, 0.0, 0.0),
                                  KvVector(4, 'CMYK', 10.0, 50.0, 40.0, 0.0),
                                  KvVector(4, 'CMYK', 30.0, 30.0, 30.0, 20.0)});
    KvMatrix c;
    KvICCProfileAuto source;

    NamedSet()
    {
        KvMatrix shifted = e;
        for (int j = 1; j < shifted.Width(); ++j)
            for (int i = 0; i < 3; ++i)
                shifted(i, j) += 8.0;
        c = Through(*dst, true, shifted);
        KvColorChart chart(e, c, nullptr);
        source.SetColors(chart);
    }
    void Set(Profiler& p)
    {
        p.SetOption("ProfileType", "OptimizeColors");
        ASSERT_EQ(p.SetOptionProfile("SrcProfile", &source), 0);
        ASSERT_EQ(p.SetOptionProfile("DstProfile", dst.Get()), 0);
    }
};

// The measurement data the result recorded ('targ': the named device values and the
// colours taken as measured).
KvColorChart Recorded(const KvICCProfile& profile)
{
    return KvColorChart(profile.GetText('targ'));
}
} // namespace

// Printed as the profile predicts, the corrected device values reproduce the named
// colours on the destination; names and colours stay, the caller's source profile is
// unchanged byte for byte.
TEST(QuillOptimizeColors, CorrectedValuesReachTheNamedColours)
{
    NamedSet set;
    const std::string before = namedtest::Bytes(set.source);
    Profiler p;
    set.Set(p);
    p.SetOption("Rendering", "3");
    p.mDCSData = set.e;
    p.mPCSData = Through(*set.dst, true, set.e);
    p.CalcProfile(nullptr);

    KvICCProfile& result = *p.GetProfile();
    EXPECT_EQ(namedtest::Bytes(set.source), before);
    const KvColorChart back = NamedColors(result);
    const KvMatrix o = back.GetMatrix('CMYK');
    ASSERT_EQ(o.Width(), 4);
    EXPECT_LT(MaxDiff(back.GetMatrix('Lab '), set.c), 0.01);
    // One correction step aims halfway (the measured colours are the predicted ones):
    // each colour now lies near the middle between its old print and its target.
    const KvMatrix reached = Through(*set.dst, true, o);
    const KvColorDifference de76(2);
    for (int j = 1; j < o.Width(); ++j)
    {
        const KvVector old = p.mPCSData.GetColVector(j), target = set.c.GetColVector(j);
        const double before = de76.Delta(target, old);
        EXPECT_GT(before, 3.0) << j;
        EXPECT_LT(de76.Delta((old + target) * 0.5, reached.GetColVector(j)), 0.5) << j;
    }
    // The paper needs no correction.
    EXPECT_LT(MaxDiff(Columns('CMYK', {o.GetColVector(0)}), Columns('CMYK', {set.e.GetColVector(0)})),
              0.01);
    EXPECT_EQ(result.GetTag('targ', false), nullptr);
    ExpectRefereesRead(result, 4, 4);
}

// Which colours count as measured: without device data and with one measurement per
// named colour, the measurements in order; otherwise the measurement of a printed
// patch within a distance below 1 of the named device values, else the named colour.
TEST(QuillOptimizeColors, MeasuredColoursByOrderOrByNearestPatch)
{
    NamedSet set;
    KvMatrix measured = set.c;
    for (int j = 0; j < measured.Width(); ++j)
        measured(0, j) -= 3.0;

    {
        Profiler p;
        set.Set(p);
        p.SetOption("SaveProfilerData", "4");
        p.mPCSData = measured;
        p.CalcProfile(nullptr);
        const KvColorChart targ = Recorded(*p.GetProfile());
        EXPECT_LT(MaxDiff(targ.GetMatrix('CIE '), measured), 0.01);
        EXPECT_LT(MaxDiff(targ.GetMatrix('DCS '), set.e), 0.01);
    }
    {
        // Off the named device values as the profile holds them: patch 1 printed 0.5
        // off, patch 2 exactly 1 off (in its black, 0 there), patch 3 1.5 off; the
        // paper not printed.
        const KvMatrix held = NamedColors(set.source).GetMatrix('CMYK');
        KvMatrix printed =
            Columns('CMYK', {held.GetColVector(1), held.GetColVector(2), held.GetColVector(3)});
        printed(3, 0) += 0.5;
        printed(3, 1) += 1.0;
        printed(0, 2) += 1.5;
        Profiler p;
        set.Set(p);
        p.SetOption("SaveProfilerData", "4");
        p.mDCSData = printed;
        p.mPCSData = Columns('XYZ ', {KvColorConversion('XYZ ', measured.GetColVector(1)),
                                      KvColorConversion('XYZ ', measured.GetColVector(2)),
                                      KvColorConversion('XYZ ', measured.GetColVector(3))});
        p.CalcProfile(nullptr);
        const KvMatrix f = Recorded(*p.GetProfile()).GetMatrix('CIE ');
        ASSERT_EQ(f.Width(), 4);
        for (int j : {0, 2, 3})
            EXPECT_LT(MaxDiff(Columns('Lab ', {f.GetColVector(j)}),
                              Columns('Lab ', {set.c.GetColVector(j)})),
                      0.01)
                << j;
        EXPECT_LT(MaxDiff(Columns('Lab ', {f.GetColVector(1)}),
                          Columns('Lab ', {measured.GetColVector(1)})),
                  0.01);
    }
    for (const int count : {3, 5})
    {
        // Without device values the measurements are taken by order: a set of another
        // count than the named colours fits none of them (it fell back to the named
        // colours' own, the values unchanged), refused naming both counts.
        Profiler p;
        set.Set(p);
        KvMatrix some(3, count, measured.GetType());
        for (int j = 0; j < count; ++j)
            some.SetColVector(j, measured.GetColVector(j % measured.Width()));
        p.mPCSData = some;
        std::string why;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u) << count;
        EXPECT_NE(why.find(KvString::printf("the measured set (PCSData) holds %d patches, the "
                                            "source's named colours %d",
                                            count, measured.Width())
                               .c_str()),
                  std::string::npos)
            << why;
        EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
    }
    {
        // A device set no named colour can be found in (another channel count, or no
        // patch within a distance below 1 of any named colour's device values) left
        // every colour its own, the measurements unread: refused naming the set.
        const KvMatrix three = Columns(
            'Lab ', {measured.GetColVector(1), measured.GetColVector(2), measured.GetColVector(3)});
        const struct
        {
            KvMatrix device;
            const char* why;
        } sets[] = {
            {Columns('RGB ', {KvVector(3, 'RGB ', 77.0, 153.0, 153.0),
                              KvVector(3, 'RGB ', 153.0, 153.0, 0.0),
                              KvVector(3, 'RGB ', 153.0, 0.0, 153.0)}),
             "the device set (DCSData) is RGB of 3 channels, the source's named colours CMYK "
             "of 4"},
            {Columns('CMYK', {KvVector(4, 'CMYK', 10.0, 10.0, 10.0, 10.0),
                              KvVector(4, 'CMYK', 20.0, 20.0, 20.0, 20.0),
                              KvVector(4, 'CMYK', 5.0, 5.0, 5.0, 5.0)}),
             "no patch of the device set (DCSData, 3 patches) lies within a distance below 1"},
        };
        for (const auto& s : sets)
        {
            Profiler p;
            set.Set(p);
            p.mDCSData = s.device;
            p.mPCSData = three;
            std::string why;
            EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u) << s.why;
            EXPECT_NE(why.find(s.why), std::string::npos) << why;
            EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
        }
    }
    {
        // Only bits 2 and 3 of "SaveProfilerData" ask for the corrected data (bits 0
        // and 1 ask the standard tags for the calculator's, here none).
        Profiler p;
        set.Set(p);
        p.SetOption("SaveProfilerData", "3");
        p.CalcProfile(nullptr);
        EXPECT_EQ(p.GetProfile()->GetTag('targ', false), nullptr);
        EXPECT_EQ(p.GetProfile()->GetTag('trg2', false), nullptr);
    }
}

// Unless the rendering is absolute, the targets follow the measured paper: with a
// yellowish paper the corrected values differ from those of "Rendering" 3.
TEST(QuillOptimizeColors, TargetsFollowTheMeasuredPaperUnlessAbsolute)
{
    NamedSet set;
    KvMatrix measured = Through(*set.dst, true, set.e);
    measured(2, 0) += 6.0; // the paper (named colour 0) prints yellowish
    KvMatrix o[2];
    const char* renderings[] = {"3", ""};
    for (int k = 0; k < 2; ++k)
    {
        Profiler p;
        set.Set(p);
        if (*renderings[k] != 0) p.SetOption("Rendering", renderings[k]);
        p.mDCSData = set.e;
        p.mPCSData = measured;
        p.CalcProfile(nullptr);
        o[k] = NamedColors(*p.GetProfile()).GetMatrix('CMYK');
    }
    EXPECT_GT(MaxDiff(o[0], o[1]), 0.5);
}

// Without a destination, or without a named-colour source with colours, no result.
TEST(QuillOptimizeColors, NeedsADestinationAndANamedColourSource)
{
    NamedSet set;
    KvICCProfileAuto noTag;
    noTag.Header().deviceClass = 'nmcl';
    KvICCProfileAuto onlyColours;
    onlyColours.SetColors(KvColorChart(KvMatrix(), set.c, nullptr));
    KvICCProfile* sources[] = {nullptr, set.dst.Get(), &noTag, &onlyColours, &set.source};
    for (KvICCProfile* source : sources)
        for (bool withDst : {false, true})
        {
            if (source == &set.source && withDst) continue;
            SCOPED_TRACE(testing::Message() << (source != nullptr) << withDst);
            Profiler p;
            p.SetOption("ProfileType", "OptimizeColors");
            if (source != nullptr)
            {
                ASSERT_EQ(p.SetOptionProfile("SrcProfile", source), 0);
            }
            if (withDst)
            {
                ASSERT_EQ(p.SetOptionProfile("DstProfile", set.dst.Get()), 0);
            }
            p.mDCSData = set.e;
            p.mPCSData = set.c;
            long line = 0;
            std::string why;
            // A profile the kind is made of not given: refused before the work, naming it.
            if (source == nullptr || !withDst)
            {
                EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u);
                EXPECT_NE(why.find(source == nullptr
                                       ? "OptimizeColors: no source profile (\"SrcProfile\")"
                                       : "OptimizeColors: no destination profile (\"DstProfile\")"),
                          std::string::npos)
                    << why;
            }
            // A handle that holds no profile is refused where option profiles are read,
            // naming the option.
            else if (source == &noTag)
            {
                EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u);
                EXPECT_NE(why.find("SrcProfile: the profile handle given holds no profile"),
                          std::string::npos)
                    << why;
            }
            else
            {
                EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &line), 3u);
                EXPECT_EQ(line, 4887);
            }
            EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
        }
    // One named colour is enough.
    KvICCProfileAuto one;
    one.SetColors(KvColorChart(Columns('CMYK', {set.e.GetColVector(2)}),
                               Columns('Lab ', {set.c.GetColVector(2)}), nullptr));
    Profiler p;
    p.SetOption("ProfileType", "OptimizeColors");
    ASSERT_EQ(p.SetOptionProfile("SrcProfile", &one), 0);
    ASSERT_EQ(p.SetOptionProfile("DstProfile", set.dst.Get()), 0);
    p.CalcProfile(nullptr);
    EXPECT_EQ(NamedColors(*p.GetProfile()).GetMatrix('CMYK').Width(), 1);
}

// Named colours that hold no colour (the tag's no-colour codes, which "NamedColors" and
// "TestchartColors" write for colours nobody measured) were taken as targets of L* 0:
// all of them are refused before any work, naming them; some of them keep their device
// values while the others are optimised, and the caller is warned (76) which.
TEST(QuillOptimizeColors, ColoursWithoutAColourAreNoTargets)
{
    NamedSet set;
    const KvVector none(3, 'Lab ', 0.0, -128.0, -128.0);
    KvMatrix allNone = set.c, oneNone = set.c;
    for (int j = 0; j < allNone.Width(); ++j)
        allNone.SetColVector(j, none);
    oneNone.SetColVector(2, none);
    KvICCProfileAuto noColours, oneWithout;
    noColours.SetColors(KvColorChart(set.e, allNone, nullptr));
    oneWithout.SetColors(KvColorChart(set.e, oneNone, nullptr));
    const auto run = [&](KvICCProfile& source, std::string& why)
    {
        Profiler p;
        set.Set(p);
        EXPECT_EQ(p.SetOptionProfile("SrcProfile", &source), 0);
        p.SetOption("Rendering", "3");
        p.mDCSData = set.e;
        p.mPCSData = Through(*set.dst, true, set.e);
        long line = 0;
        const unsigned long code = ErrorOf([&] { p.CalcProfile(nullptr); }, &line);
        const KvError last = KvGetLastError();
        why = last.GetMessage() != nullptr ? last.GetMessage() : "";
        if (code != 0)
        {
            EXPECT_EQ(line, 4887);
            EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
            return std::pair{code, KvMatrix()};
        }
        return std::pair{last.GetErr(), NamedColors(*p.GetProfile()).GetMatrix('CMYK')};
    };
    std::string why;
    EXPECT_EQ(run(noColours, why).first, 3u);
    EXPECT_NE(why.find("the source's named colours hold no colour"), std::string::npos) << why;

    const auto [warning, o] = run(oneWithout, why);
    EXPECT_EQ(warning, 76u) << why;
    EXPECT_NE(why.find("1 of the 4 named colours hold no colour"), std::string::npos) << why;
    ASSERT_EQ(o.Width(), 4);
    const KvMatrix before = NamedColors(oneWithout).GetMatrix('CMYK');
    EXPECT_LT(
        MaxDiff(Columns('CMYK', {o.GetColVector(2)}), Columns('CMYK', {before.GetColVector(2)})),
        1e-9);
    for (int j : {1, 3})
        EXPECT_GT(
            MaxDiff(Columns('CMYK', {o.GetColVector(j)}), Columns('CMYK', {set.e.GetColVector(j)})),
            0.5)
            << j;
}

} // namespace file_QuillNamedColorsTest
