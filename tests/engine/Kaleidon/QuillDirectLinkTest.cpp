// The "DirectLink" kind: device data give a device link with curves, CIE data an
// abstract profile, a ready transform is written as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace file_QuillDirectLinkTest
{

namespace
{
KvICCLutTag* A2B0(QuillProfiler& p)
{
    return dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
}

// Builds a second tag of the same dimensions, fills it with InitLut and compares the input tables
// entry by entry, so one differing word in one channel is enough to return false.
bool InputCurvesAreIdentity(KvICCLutTag* tag)
{
    KvICCLutTag ref('mft2', 'A2B0');
    ref.NewLut16Data(tag->GetInDim(), tag->GetOutDim(), tag->GetInLutLen(), tag->GetOutLutLen(),
                     tag->GetGridSize());
    ref.InitLut('CMYK', 'CMYK');
    for (int e = 0; e < tag->GetInLutLen(); ++e)
    {
        // Room for 15 channels; a tag with more inputs would overrun both arrays. The compare
        // covers just the first GetInDim() words because the rest are left uninitialised.
        unsigned short a[15], b[15];
        tag->GetSetInWords(e, a, false);
        ref.GetSetInWords(e, b, false);
        if (std::memcmp(a, b, sizeof(unsigned short) * size_t(tag->GetInDim())) != 0)
            return false;
    }
    return true;
}

// Three steps per channel; the destination mixes cyan and magenta.
printertest::Chart CMYKPairs(unsigned long dstType)
{
    printertest::Chart c;
    c.dcs = KvMatrix(4, 81, 'CMYK');
    c.pcs = KvMatrix(dstType == 'CMYK' ? 4 : 3, 81, dstType);
    for (int i = 0; i < 81; ++i)
    {
        // The base-3 digits of i are the channel steps, cyan running fastest, so 81 patches cover
        // all 3^4 combinations. Patch 5 has digits 2 1 0 0: cyan 100, magenta 50, no yellow or
        // black.
        int k = i;
        for (int r = 0; r < 4; ++r, k /= 3)
            c.dcs(r, i) = 50.0 * (k % 3);
        // The weights add up to 1, which keeps the mix within 0..100: patch 5 gives cyan 0.7 * 100
        // + 0.3 * 50 = 85 and magenta 65. Another destination gets light from 255 down to 0, where
        // ink plus black is capped at 100.
        if (dstType == 'CMYK')
        {
            c.pcs(0, i) = 0.7 * c.dcs(0, i) + 0.3 * c.dcs(1, i);
            c.pcs(1, i) = 0.7 * c.dcs(1, i) + 0.3 * c.dcs(0, i);
            c.pcs(2, i) = c.dcs(2, i);
            c.pcs(3, i) = c.dcs(3, i);
        }
        else
            for (int r = 0; r < 3; ++r)
                c.pcs(r, i) = 255.0 * (1 - std::min(1.0, (c.dcs(r, i) + c.dcs(3, i)) / 100.0));
    }
    return c;
}
} // namespace

TEST(QuillDirectLink, DeviceDataGiveALink)
{
    // One pair only: the model fit dominates the run time.
    for (unsigned long dst : {static_cast<unsigned long>('CMYK')})
    {
        QuillProfiler p;
        printertest::SetData(p, CMYKPairs(dst));
        p.SetOption("ProfileType", "DirectLink");
        p.SetOption("GridA2B0", "5");
        p.CalcProfile(nullptr);
        EXPECT_EQ(p.GetProfile()->GetDeviceClass(), 'link');
        EXPECT_EQ(p.GetProfile()->GetDCS(), 'CMYK');
        EXPECT_EQ(p.GetProfile()->GetPCS(), dst);
        KvICCLutTag* tag = A2B0(p);
        // The helper's cast yields null for a missing tag or one of another class, so this must
        // stop the test before the tag is used.
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->GetGridSize(), 5);
        EXPECT_EQ(tag->GetInLutLen(), 256);
        // The input curves place the nodes on the printed steps.
        EXPECT_FALSE(InputCurvesAreIdentity(tag));
        EXPECT_NE(p.GetProfile()->GetTag('pseq', false), nullptr);
    }
}

TEST(QuillDirectLink, LabDataGiveAnAbstractProfile)
{
    printertest::Chart c;
    c.dcs = KvMatrix(3, 27, 'Lab ');
    for (int i = 0; i < 27; ++i)
    {
        // Same digit scheme with 27 = 3^3 patches: patch 14 is L 100, a 0, b 0.
        c.dcs(0, i) = 50.0 * (i % 3);
        c.dcs(1, i) = -60.0 + 60.0 * ((i / 3) % 3);
        c.dcs(2, i) = -60.0 + 60.0 * (i / 9);
    }
    c.pcs = c.dcs;
    // Just the first channel changes, from 0..100 to 5..95, so the data stay in range and differ
    // from an identity.
    for (int i = 0; i < 27; ++i)
        c.pcs(0, i) = 0.9 * c.dcs(0, i) + 5;
    QuillProfiler p;
    printertest::SetData(p, c);
    p.SetOption("ProfileType", "DirectLink");
    p.SetOption("GridA2B0", "5");
    p.CalcProfile(nullptr);
    EXPECT_EQ(p.GetProfile()->GetDeviceClass(), 'abst');
    EXPECT_EQ(p.GetProfile()->GetDCS(), 'Lab ');
    EXPECT_EQ(p.GetProfile()->GetPCS(), 'Lab ');
    EXPECT_EQ(p.GetProfile()->GetTag('pseq', false), nullptr);
    ASSERT_NE(A2B0(p), nullptr);
}

TEST(QuillDirectLink, ReadyTransformIsWritten)
{
    // Declared before the profiler, which receives the raw pointer, so it is destroyed after it.
    KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization('CMYK'), true);
    curves->GetCurve(1).SetCurve(2.0);
    QuillProfiler p;
    p.SetDCS2PCSTrafo(curves.Get());
    p.SetOption("ProfileType", "DirectLink");
    p.SetOption("GridA2B0", "3");
    p.CalcProfile(nullptr);
    KvICCLutTag* tag = A2B0(p);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetGridSize(), 3);
    unsigned short v[4];
    tag->GetSetOutWords(128, v, false);
    // The squared curve belongs to channel 1 alone: entry 128 gives about 0.252 there and 0.502 on
    // channel 0, far more apart than the tolerance.
    EXPECT_NEAR(v[1] / 65535.0, (128 / 255.0) * (128 / 255.0), 0.005);
    EXPECT_NEAR(v[0] / 65535.0, 128 / 255.0, 0.005);
    EXPECT_TRUE(InputCurvesAreIdentity(tag));

    QuillProfiler none;
    try
    {
        // Called directly on a profiler with neither data nor transform. ADD_FAILURE does not
        // throw, so a missing error is recorded and not caught below.
        none.CalcTrafoToDirectLinkProfile(nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        EXPECT_EQ(e.GetLine(), 3423);
    }
}

} // namespace file_QuillDirectLinkTest
