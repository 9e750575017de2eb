// Device-link profiles from a link transform and from paired device data: data that
// per-channel curves explain give a curves-only link; other data a fitted CLUT; a link
// written to file gives lcms2 the colours of its transform.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/KvColorTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace file_KvICCDeviceProfileLinkTest
{

namespace
{
// The cast gives null for a tag of another class as well as for no tag, so the tests assert on the
// result before reading it.
KvICCLutTag* A2B0(const KvICCProfile& p)
{
    return dynamic_cast<KvICCLutTag*>(p.GetTag('A2B0', false));
}

// Fills a second tag of the same channels, table lengths and grid through InitLut and compares the
// CLUT bytes. There is no tolerance: one node off by a single step already gives false.
bool ClutIsIdentity(KvICCLutTag* tag)
{
    KvICCLutTag ref('mft2', 'A2B0');
    ref.NewLut16Data(tag->GetInDim(), tag->GetOutDim(), tag->GetInLutLen(), tag->GetOutLutLen(),
                     tag->GetGridSize());
    ref.InitLut('CMYK', 'CMYK');
    int out = 0, bytes = 0;
    long nodes = 0, refNodes = 0;
    const unsigned char* a = tag->GetLutValues(out, nodes, bytes);
    const unsigned char* b = ref.GetLutValues(out, refNodes, bytes);
    return a != nullptr && nodes == refNodes &&
           std::memcmp(a, b, size_t(nodes) * size_t(out) * size_t(bytes)) == 0;
}

// CMYK patches on a grid of steps per channel (0..100).
KvMatrix DeviceGrid(int steps)
{
    // steps must be at least 2, since the spacing divides by steps - 1. Five steps give 625
    // patches, three give 81.
    const int n = steps * steps * steps * steps;
    KvMatrix d(4, n, 'CMYK');
    for (int i = 0; i < n; ++i)
    {
        // The digits of i in base steps pick the ink levels, channel 0 changing fastest. With 3
        // steps, i = 5 has the digits 2, 1, 0, 0 and becomes 100, 50, 0, 0.
        int k = i;
        for (int r = 0; r < 4; ++r, k /= steps)
            d(r, i) = 100.0 * (k % steps) / (steps - 1);
    }
    return d;
}
} // namespace

TEST(KvICCDeviceProfileLink, PerChannelCurvesGiveACurvesOnlyLink)
{
    const KvMatrix d = DeviceGrid(5);
    KvMatrix m = d;
    for (int i = 0; i < m.Width(); ++i)
        for (int r = 0; r < 4; ++r)
            m(r, i) = 100.0 * std::pow(d(r, i) / 100.0, r == 0 ? 1.6 : 1.0);
    KvICCDeviceProfileLink link;
    link.Fill(d, m, nullptr, 16, 256, 9, true, nullptr);
    EXPECT_EQ(link.GetDeviceClass(), 'link');
    EXPECT_EQ(link.GetDCS(), 'CMYK');
    EXPECT_EQ(link.GetPCS(), 'CMYK');
    KvICCLutTag* tag = A2B0(link);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetGridSize(), 9);
    EXPECT_TRUE(ClutIsIdentity(tag));
    // The cyan output curve follows x^1.6 (entry 128 of 256 is x = 0.502).
    unsigned short v[4];
    tag->GetSetOutWords(128, v, false);
    // An unbent curve would give 0.502 here instead of about 0.332, so a tolerance of 0.01 tells
    // the two apart.
    EXPECT_NEAR(v[0] / 65535.0, std::pow(128 / 255.0, 1.6), 0.01);
    EXPECT_NEAR(v[1] / 65535.0, 128 / 255.0, 0.01);
}

TEST(KvICCDeviceProfileLink, CrossChannelDataGiveAFittedClut)
{
    const KvMatrix d = DeviceGrid(3);
    KvMatrix m = d;
    for (int i = 0; i < m.Width(); ++i)
    {
        // Both mixes read d, not m, so magenta is mixed from the unchanged cyan. Cyan 100 becomes
        // 70 with no magenta but stays 100 with magenta 100, which no curve of cyan alone can
        // express.
        m(0, i) = 0.7 * d(0, i) + 0.3 * d(1, i);
        m(1, i) = 0.7 * d(1, i) + 0.3 * d(0, i);
    }
    KvICCDeviceProfileLink link;
    link.Fill(d, m, nullptr, 16, 16, 5, true, nullptr);
    KvICCLutTag* tag = A2B0(link);
    ASSERT_NE(tag, nullptr);
    EXPECT_FALSE(ClutIsIdentity(tag));
}

TEST(KvICCDeviceProfileLink, LinkTransformWrittenGivesItsColoursInLcms)
{
    // A channel-wise curve, a cross-channel step and another curve.
    KvSmartPtr<KvColorLinearization> pre(new KvColorLinearization('CMYK'), true);
    pre->GetCurve(0).SetCurve(0.8);
    KvSmartPtr<KvDefaultColorTrafo> toRgb(new KvDefaultColorTrafo('CMYK', 'RGB '), true);
    KvSmartPtr<KvDefaultColorTrafo> toCmyk(new KvDefaultColorTrafo('RGB ', 'CMYK'), true);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    // The three steps are declared before the chain and so are destroyed after it; the pointers
    // handed over here stay valid as long as the chain exists.
    chain->AddBack(pre.Get(), false);
    chain->AddBack(toRgb.Get(), false);
    chain->AddBack(toCmyk.Get(), false);
    KvSmartPtr<KvTrafo> null;
    for (bool linearize : {false, true})
    {
        KvICCDeviceProfileLink link;
        // Filling without a transform must leave the link empty, and the same object must still
        // accept a real transform afterwards. The count is checked before the description is
        // added.
        link.Fill(nullptr, 256, 256, 9, linearize, nullptr);
        EXPECT_EQ(link.GetTagCount(), 0);
        link.AddDescriptionTag("CMYK link", 'enUS');
        link.Fill(chain.Get(), 256, 256, 9, linearize, nullptr);
        KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
        link.WriteStream(*buf, 2, true, true);
        unsigned long size = 0;
        const void* data = buf->GetBuffer(&size);
        cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
        ASSERT_NE(h, nullptr);
        // The output profile is null because a device link already holds both sides of the
        // conversion. TYPE_CMYK_DBL takes inks as 0 to 100, the scale of KvVector, so the values
        // go in and are compared without conversion.
        cmsHTRANSFORM x =
            cmsCreateTransform(h, TYPE_CMYK_DBL, nullptr, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, 0);
        ASSERT_NE(x, nullptr);
        const double cmyk[][4] = {{10, 20, 30, 0}, {80, 5, 40, 20}, {50, 50, 50, 50}};
        for (const auto& c : cmyk)
        {
            double in[4] = {c[0], c[1], c[2], c[3]}, out[4];
            cmsDoTransform(x, in, out, 1);
            KvVector v(4, 'CMYK', c[0], c[1], c[2], c[3]);
            const KvVector want = chain->Transform(v);
            // The chain itself is the reference. Nine evenly spaced nodes lie 12.5 apart, so inks
            // such as 10 or 20 fall between them, and the limit of 3 ink percent leaves room for
            // interpolation.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(out[i], want[i], 3.0) << linearize << " " << c[0] << " " << i;
        }
        cmsDeleteTransform(x);
        cmsCloseProfile(h);
    }
}

} // namespace file_KvICCDeviceProfileLinkTest
