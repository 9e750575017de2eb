// The profile builders of links and abstract profiles: the three-transform fill, the
// class chosen from the colour types, the sequence tags, and written profiles read by
// lcms2 and Argyll's iccdump.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "TestSupport.h"

namespace file_KvICCProfileLinksTest
{

using namespace icctest;

namespace
{
// The cast gives null for a tag of another class as well, so callers assert on the result before
// they use it.
KvICCLutTag* A2B0(const KvICCProfile& p)
{
    return dynamic_cast<KvICCLutTag*>(p.GetTag('A2B0', false));
}

// Walks the tags by index because a lookup by signature returns one pointer and could not reveal a
// duplicate.
int CountTags(const KvICCProfile& p, unsigned long sig)
{
    int n = 0;
    for (int i = 0; i < p.GetTagCount(); ++i)
        if (p.GetIndexedTag(i)->GetSignature() == sig) ++n;
    return n;
}

// CMYK curves: gamma 2 on cyan, identity elsewhere.
KvSmartPtr<KvColorLinearization> CyanGamma2()
{
    KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization('CMYK'), true);
    // Curve 0 is cyan, the first channel of 'CMYK'. An exponent of 2 takes 0.5 to 0.25, which
    // tells cyan apart from the three untouched channels.
    lin->GetCurve(0).SetCurve(2.0);
    return lin;
}
} // namespace

TEST(KvICCProfileAuto, OutputCurvesAloneGiveAnIdentityClutAndALink)
{
    auto curves = CyanGamma2();
    KvICCProfileAuto p;
    // Only the third slot, the output side, is set, so both colour types have to come from the
    // curves. The sizes 5, 16 and 33 are grid points, input entries and output entries; they all
    // differ, so a mix-up of two of them would show below.
    p.Fill(nullptr, nullptr, curves.Get(), 5, 16, 33, nullptr);
    EXPECT_EQ(p.GetDeviceClass(), 'link');
    EXPECT_EQ(p.GetDCS(), 'CMYK');
    EXPECT_EQ(p.GetPCS(), 'CMYK');
    EXPECT_EQ(CountTags(p, 'pseq'), 1);
    KvICCLutTag* tag = A2B0(p);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetInDim(), 4);
    EXPECT_EQ(tag->GetOutDim(), 4);
    EXPECT_EQ(tag->GetGridSize(), 5);
    EXPECT_EQ(tag->GetInLutLen(), 16);
    EXPECT_EQ(tag->GetOutLutLen(), 33);

    // The reference is a tag of the same dimensions that has only been through InitLut.
    // NewLut16Data takes the grid size last, whereas Fill takes it first.
    KvICCLutTag ref('mft2', 'A2B0');
    ref.NewLut16Data(4, 4, 16, 33, 5);
    ref.InitLut('CMYK', 'CMYK');
    int out = 0, bytes = 0, refOut = 0, refBytes = 0;
    long nodes = 0, refNodes = 0;
    const unsigned char* clut = tag->GetLutValues(out, nodes, bytes);
    const unsigned char* refClut = ref.GetLutValues(refOut, refNodes, refBytes);
    ASSERT_NE(clut, nullptr);
    // This has to stop the test on a mismatch, since the node count sets how many bytes of both
    // tables the next comparison reads.
    ASSERT_EQ(nodes, refNodes);
    // Each node holds four 16-bit outputs. Five grid points on four inputs make 625 nodes, so 5000
    // bytes are compared.
    EXPECT_EQ(std::memcmp(clut, refClut, size_t(nodes) * 4 * 2), 0);
    // The input tables must equal the reference exactly: the curves were given for the output side
    // and may not leak into the input side.
    for (int e = 0; e < 16; ++e)
    {
        unsigned short v[4], w[4];
        tag->GetSetInWords(e, v, false);
        ref.GetSetInWords(e, w, false);
        EXPECT_EQ(std::memcmp(v, w, sizeof v), 0) << e;
    }
    // Output entry 16 of 33 is x = 0.5: cyan 0.25, the others 0.5.
    unsigned short mid[4];
    tag->GetSetOutWords(16, mid, false);
    // The exact values, 16383.75 and 32767.5, are no whole numbers, so the tolerance of 2 leaves
    // room for rounding.
    EXPECT_NEAR(mid[0], 0.25 * 65535, 2);
    EXPECT_NEAR(mid[1], 0.5 * 65535, 2);
    EXPECT_NEAR(mid[3], 0.5 * 65535, 2);
}

TEST(KvICCProfileAuto, SizesBelowTwoBecomeTwo)
{
    auto curves = CyanGamma2();
    for (int size : {0, 1})
    {
        KvICCProfileAuto p;
        // The curves sit in the middle slot this time, and one value serves for all three sizes,
        // so each size is checked at 0 and at 1. Two is the least that can hold both ends of a
        // range.
        p.Fill(nullptr, curves.Get(), nullptr, size, size, size, nullptr);
        KvICCLutTag* tag = A2B0(p);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->GetGridSize(), 2) << size;
        EXPECT_EQ(tag->GetInLutLen(), 2) << size;
        EXPECT_EQ(tag->GetOutLutLen(), 2) << size;
    }
}

TEST(KvICCProfileAuto, NoColourTypeIsAnArgumentErrorAndLeavesTheProfile)
{
    // A transform that exists but has colour type 0 on both sides must be refused just like a null
    // pointer.
    KvSmartPtr<KvDefaultColorTrafo> untyped(new KvDefaultColorTrafo(0, 0), true);
    // The casts give both list elements the same type, without which the loop's list could not be
    // deduced.
    for (KvTrafo* t : {static_cast<KvTrafo*>(nullptr), static_cast<KvTrafo*>(untyped.Get())})
    {
        KvICCProfileAuto p;
        try
        {
            p.Fill(t, t, t, 9, 16, 16, nullptr);
            ADD_FAILURE() << "no error";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u);
            // The line carried by the error is compared too, so a change to that number on the
            // throwing side has to be repeated here.
            EXPECT_EQ(e.GetLine(), 30);
        }
        // Checked after the error was caught: Fill has to refuse before it adds a tag or sets the
        // class, which is still 'mntr' here.
        EXPECT_EQ(p.GetTagCount(), 0);
        EXPECT_EQ(p.GetDeviceClass(), 'mntr');
    }
}

TEST(KvICCProfileAuto, ClassFollowsTheColourTypes)
{
    // Lab and XYZ on both sides give an abstract profile without 'pseq'. One device space is
    // enough for a link, as Lab to CMYK shows, and a link carries exactly one 'pseq'.
    struct Case
    {
        unsigned long src, dst, cls;
        int pseq;
    } cases[] = {
        {'Lab ', 'XYZ ', 'abst', 0},
        {'XYZ ', 'Lab ', 'abst', 0},
        {'RGB ', 'CMYK', 'link', 1},
        {'Lab ', 'CMYK', 'link', 1},
    };
    for (const Case& c : cases)
    {
        KvSmartPtr<KvDefaultColorTrafo> t(new KvDefaultColorTrafo(c.src, c.dst), true);
        KvICCProfileAuto p;
        p.Fill(t.Get(), 5, 16, 16, nullptr);
        p.Fill(t.Get(), 5, 16, 16, nullptr); // a second fill replaces, adds no 'pseq'
        EXPECT_EQ(p.GetDeviceClass(), c.cls) << c.src;
        EXPECT_EQ(p.GetDCS(), c.src);
        EXPECT_EQ(p.GetPCS(), c.dst);
        EXPECT_EQ(CountTags(p, 'pseq'), c.pseq) << c.src;
        EXPECT_EQ(CountTags(p, 'A2B0'), 1);
        ASSERT_NE(A2B0(p), nullptr);
        EXPECT_EQ(A2B0(p)->GetGridSize(), 5);
    }
    KvICCProfileAuto p;
    // With a null transform this overload returns quietly and adds nothing, unlike the
    // three-transform one, which raises an error.
    p.Fill(nullptr, 5, 16, 16, nullptr);
    EXPECT_EQ(p.GetTagCount(), 0);
}

TEST(KvICCProfileLink, SequenceIdentifiersNameGivenProfilesAndExistingFiles)
{
    KvICCProfileLink link;
    EXPECT_EQ(link.GetDeviceClass(), 'link');
    // Null profiles, empty names and paths that do not exist must leave no tag behind, not an
    // empty one.
    link.AddProfileSequenceIdentifierTag(nullptr, nullptr, nullptr);
    link.AddProfileSequenceIdentifierTagNames("/nonexistent/a.icc", "", "/nonexistent/b.icc");
    EXPECT_EQ(link.GetTagCount(), 0);

    KvICCProfileAbst a, b;
    // The null in the middle is skipped and takes no place in the sequence, hence two entries and
    // not three.
    link.AddProfileSequenceIdentifierTag(&a, nullptr, &b);
    auto* psid = dynamic_cast<KvICCSequenceIdentifierTag*>(link.GetTag('psid', false));
    ASSERT_NE(psid, nullptr);
    EXPECT_EQ(psid->GetProfileCount(), 2);

    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir.File("src.icc");
    a.WriteFile(KvFileSpec(KvString(file.c_str())), 2, true, true);
    link.AddProfileSequenceIdentifierTagNames("/nonexistent/a.icc", file.c_str(), "");
    // Looked up again because the call above replaces the sequence: the count drops from 2 to 1,
    // and the old pointer may no longer be valid.
    psid = dynamic_cast<KvICCSequenceIdentifierTag*>(link.GetTag('psid', false));
    ASSERT_NE(psid, nullptr);
    EXPECT_EQ(psid->GetProfileCount(), 1);
    unsigned char id[16], zero[16] = {};
    psid->GetProfileID(0, id);
    EXPECT_EQ(std::memcmp(id, zero, 16), 0);
    EXPECT_EQ(CountTags(link, 'psid'), 1);
}

TEST(KvICCProfileAbst, MatrixProfileScalesXYZ)
{
    KvICCProfileAbst p;
    KvMatrix m(3, 3);
    // Only the diagonal is set; the check of fixed[1] below counts on a new matrix starting out as
    // zero.
    for (int i = 0; i < 3; ++i)
        m(i, i) = 0.5;
    p.FillXYZMatrix(m);
    KvICCLutTag* tag = A2B0(p);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetGridSize(), 2);
    long fixed[9];
    tag->GetFixedMatrix(fixed);
    // The entries are fixed-point numbers with 16 fraction bits, so 0.5 is 0.5 * 65536 = 32768, or
    // 0x8000. Indices 0 and 8 are the ends of the diagonal.
    EXPECT_EQ(fixed[0], 0x8000);
    EXPECT_EQ(fixed[1], 0);
    EXPECT_EQ(fixed[8], 0x8000);
    EXPECT_EQ(p.GetDeviceClass(), 'abst');
}

// A link and an abstract profile written to file: lcms2 opens them and its transform
// matches the engine's, and iccdump reads them without complaint.
TEST(KvICCProfileLinksReferee, WrittenProfilesLoadInLcmsAndIccdump)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    KvSmartPtr<KvDefaultColorTrafo> rgbToCmyk(new KvDefaultColorTrafo('RGB ', 'CMYK'), true);
    KvICCProfileAuto link;
    link.AddDescriptionTag("RGB to CMYK", 'enUS');
    link.Fill(rgbToCmyk.Get(), 9, 256, 256, nullptr);
    const std::string linkPath = dir.File("link.icc");
    link.WriteFile(KvFileSpec(KvString(linkPath.c_str())), 2, true, true);

    KvSmartPtr<KvDefaultColorTrafo> labToXyz(new KvDefaultColorTrafo('Lab ', 'XYZ '), true);
    KvICCProfileAbst abst;
    abst.AddDescriptionTag("Lab to XYZ", 'enUS');
    abst.Fill(labToXyz.Get(), 9, nullptr);
    const std::string abstPath = dir.File("abst.icc");
    abst.WriteFile(KvFileSpec(KvString(abstPath.c_str())), 2, true, true);

    cmsHPROFILE h = cmsOpenProfileFromFile(linkPath.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigLinkClass);
    // A device link already contains both ends of the conversion, so no output profile is passed.
    cmsHTRANSFORM x =
        cmsCreateTransform(h, TYPE_RGB_DBL, nullptr, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(x, nullptr);
    const double rgb[][3] = {{255, 0, 0}, {40, 200, 90}, {128, 128, 128}, {0, 0, 0}};
    for (const auto& c : rgb)
    {
        // The scales differ: lcms2 takes RGB doubles from 0 to 1, the engine from 0 to 255, so 40
        // goes in as about 0.157. Both return CMYK in percent, which makes the tolerance below one
        // percent of ink, to cover interpolation in the 9-point grid.
        double in[3] = {c[0] / 255, c[1] / 255, c[2] / 255}, out[4];
        cmsDoTransform(x, in, out, 1);
        KvVector v(3, 'RGB ');
        for (int i = 0; i < 3; ++i)
            v(i) = c[i];
        const KvVector want = rgbToCmyk->Transform(v);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], want[i], 1.0) << c[0] << " " << c[1] << " " << i;
    }
    cmsDeleteTransform(x);
    cmsCloseProfile(h);
    // The abstract profile is only opened and its class checked; no colours are run through it.
    h = cmsOpenProfileFromFile(abstPath.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigAbstractClass);
    cmsCloseProfile(h);

    // The skip ends the test, so it stands after the lcms2 checks, which run even where the tool
    // is absent.
    if (!HaveTool("iccdump")) GTEST_SKIP() << "Argyll's iccdump is not installed";
    for (const std::string& path : {linkPath, abstPath})
    {
        std::string out;
        // Error output is merged into the captured text, so the search for "Error" also sees
        // messages that leave the exit status at 0.
        ASSERT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        EXPECT_NE(out.find("'A2B0'"), std::string::npos) << out;
    }
}

} // namespace file_KvICCProfileLinksTest
