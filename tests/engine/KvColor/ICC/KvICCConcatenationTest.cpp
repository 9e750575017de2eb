// Profile concatenation: the direction each profile is taken in, the adapters at the
// seams, the media white of absolute joins, the second pass through device profiles,
// profile files, and a chain of two installed display profiles against lcms2.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/ICC/KvICCConcatenation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvICCConcatenationTest
{

using namespace iccfixtures;

namespace
{
// The chain's members as "source>destination" colour types.
std::vector<std::string> Seams(const KvTrafoList& list)
{
    std::vector<std::string> seams;
    for (int i = 0; i < list.Size(); ++i)
    {
        KvTrafo* t = list.GetTrafo(i);
        seams.push_back(icctest::Str(KvColorType::GetName(t->GetSrcType())) + ">" +
                        icctest::Str(KvColorType::GetName(t->GetDstType(t->GetSrcType()))));
    }
    return seams;
}

KvTrafoList* StartingIn(unsigned long type)
{
    KvTrafoList* list = new KvTrafoList();
    list->AddBack(new KvDefaultColorTrafo(type, type), true);
    return list;
}

// A device link from RGB to CMYK with one 'A2B0' table.
KvSmartPtr<KvICCProfile> NewRGBToCMYKLink()
{
    KvSmartPtr<KvICCProfile> p = NewProfile('link', 'RGB ', 'CMYK');
    p->AddTag(NewLut('A2B0', 'RGB ', 'CMYK', 3, 0), true);
    return p;
}

using Cat = KvICCConcatenation;
} // namespace

TEST(KvICCConcatenation, OneProfile)
{
    EXPECT_TRUE(Cat::CatProfile(nullptr, nullptr, 0, true));
    EXPECT_FALSE(Cat::CatProfile(nullptr, nullptr, 0, false));
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    KvSmartPtr<KvICCProfile> display = NewMatrixTRCProfile();
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfile(list.Get(), nullptr, 0, true); }), 3u);
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfile(nullptr, display.Get(), 0, true); }), 3u);

    // An empty chain: the display's device-to-PCS transform alone.
    EXPECT_FALSE(Cat::CatProfile(list.Get(), display.Get(), 0, true));
    EXPECT_EQ(Seams(*list), std::vector<std::string>{"RGB>XYZ"});

    // Backwards from an empty chain: PCS to device.
    KvSmartPtr<KvTrafoList> back(new KvTrafoList(), true);
    EXPECT_TRUE(Cat::CatProfile(back.Get(), display.Get(), 0, false));
    EXPECT_EQ(Seams(*back), std::vector<std::string>{"XYZ>RGB"});

    // A chain in Lab fits the display's PCS: adapter, then PCS to device.
    KvSmartPtr<KvTrafoList> lab(StartingIn('Lab '), true);
    EXPECT_TRUE(Cat::CatProfile(lab.Get(), display.Get(), 0, true));
    EXPECT_EQ(Seams(*lab), (std::vector<std::string>{"Lab>Lab", "Lab>XYZ", "XYZ>RGB"}));

    // A chain in CMYK fits neither side of an RGB profile; nothing is appended.
    KvSmartPtr<KvTrafoList> cmyk(StartingIn('CMYK'), true);
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfile(cmyk.Get(), display.Get(), 0, true); }), 10u);
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfile(cmyk.Get(), display.Get(), 0, false); }), 10u);
    EXPECT_EQ(cmyk->Size(), 1);

    // A device link goes on in its output space: the next profile is read from there.
    KvSmartPtr<KvICCProfile> link = NewRGBToCMYKLink();
    KvSmartPtr<KvICCProfile> printer = NewTaggedCMYKProfile({0, 1, 2}, 3);
    KvSmartPtr<KvTrafoList> rgb(StartingIn('RGB '), true);
    EXPECT_TRUE(Cat::CatProfile(rgb.Get(), link.Get(), 0, false));
    EXPECT_FALSE(Cat::CatProfile(rgb.Get(), printer.Get(), 0, true));
    EXPECT_EQ(Seams(*rgb), (std::vector<std::string>{"RGB>RGB", "RGB>CMYK", "CMYK>Lab"}));
}

// The example sequence: display, printer, display with intents 0, 1, 1 from RGB. The
// printer's PCS-to-device table is that of intent 0 (the chain was in the PCS), its
// second pass that of intent 1.
TEST(KvICCConcatenation, ProofSequence)
{
    KvSmartPtr<KvICCProfile> display = NewMatrixTRCProfile();
    KvSmartPtr<KvICCProfile> printer = NewTaggedCMYKProfile({0, 1, 2}, 3);
    KvSmartPtr<KvICCProfile> monitor = NewMatrixTRCProfile();
    KvICCProfile* profiles[] = {display.Get(), printer.Get(), monitor.Get()};
    icRenderingIntent intents[] = {0, 1, 1};
    KvSmartPtr<KvTrafoList> list(StartingIn('RGB '), true);
    Cat::CatProfileList(list.Get(), 3, profiles, intents, 0);
    ASSERT_EQ(Seams(*list), (std::vector<std::string>{"RGB>RGB", "RGB>XYZ", "XYZ>Lab", "Lab>CMYK",
                                                      "CMYK>Lab", "Lab>XYZ", "XYZ>RGB"}));
    const KvVector cmyk = list->GetTrafo(3)->Transform(KvVector(3, 'Lab ', 50, 0, 0));
    EXPECT_EQ(TagOfCMYK(cmyk), 0);
    const KvVector lab = list->GetTrafo(4)->Transform(KvVector(4, 'CMYK', 10, 10, 10, 10));
    EXPECT_EQ(TagOfLab(lab), 1);

    // Intent 20 is each profile's header intent.
    printer->Header().renderingIntent = 2;
    icRenderingIntent header[] = {20, 20, 20};
    KvSmartPtr<KvTrafoList> again(StartingIn('RGB '), true);
    Cat::CatProfileList(again.Get(), 3, profiles, header, 0);
    EXPECT_EQ(TagOfLab(again->GetTrafo(4)->Transform(KvVector(4, 'CMYK', 10, 10, 10, 10))), 2);
}

// A printer alone or before an empty entry: it ends in the PCS only when asked and only
// when the list holds at least two entries.
TEST(KvICCConcatenation, EndInPCS)
{
    KvSmartPtr<KvICCProfile> printer = NewTaggedCMYKProfile({0, 1, 2}, 3);
    struct Case
    {
        int count;
        int endInPCS;
        std::vector<std::string> seams;
    } const kCases[] = {
        {2, 1, {"Lab>Lab", "Lab>CMYK", "CMYK>Lab"}},
        {2, 0, {"Lab>Lab", "Lab>CMYK"}},
        {1, 1, {"Lab>Lab", "Lab>CMYK"}},
    };
    for (const Case& c : kCases)
    {
        KvICCProfile* profiles[] = {printer.Get(), nullptr};
        KvSmartPtr<KvTrafoList> list(StartingIn('Lab '), true);
        Cat::CatProfileList(list.Get(), c.count, profiles, nullptr, c.endInPCS);
        EXPECT_EQ(Seams(*list), c.seams) << c.count << " " << c.endInPCS;
    }
    // Arguments.
    KvICCProfile* profiles[] = {printer.Get()};
    Cat::CatProfileList(nullptr, 0, profiles, nullptr, 0);
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfileList(nullptr, 1, profiles, nullptr, 0); }), 3u);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    EXPECT_EQ(ErrorOf([&] { Cat::CatProfileList(list.Get(), 1, nullptr, nullptr, 0); }), 3u);
    Cat::CatProfileList(list.Get(), 0, profiles, nullptr, 0);
    EXPECT_EQ(list->Size(), 0);
}

// Absolute joins (code 19) between CIE connection spaces get the media-white scaling
// after every profile that has a successor, the first included; other intents none.
TEST(KvICCConcatenation, MediaWhiteOfAbsoluteJoins)
{
    KvSmartPtr<KvICCProfile> a = NewMatrixTRCProfile();
    KvSmartPtr<KvICCProfile> b = NewMatrixTRCProfile();
    KvSmartPtr<KvICCProfile> c = NewMatrixTRCProfile();
    // A bluish media white for the middle one, so that the scaling does something.
    b->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 90.0, 100.0, 95.0));
    KvICCProfile* pair[] = {a.Get(), b.Get()};
    icRenderingIntent absolute[] = {19, 19, 19};
    KvSmartPtr<KvTrafoList> two(new KvTrafoList(), true);
    Cat::CatProfileList(two.Get(), 2, pair, absolute, 0);
    EXPECT_EQ(Seams(*two), (std::vector<std::string>{"RGB>XYZ", "XYZ>XYZ", "XYZ>RGB"}));

    KvICCProfile* gap[] = {a.Get(), nullptr, b.Get()};
    KvSmartPtr<KvTrafoList> skipped(new KvTrafoList(), true);
    Cat::CatProfileList(skipped.Get(), 3, gap, absolute, 0);
    EXPECT_EQ(skipped->Size(), 3);

    KvICCProfile* three[] = {a.Get(), b.Get(), c.Get()};
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    Cat::CatProfileList(chain.Get(), 3, three, absolute, 0);
    EXPECT_EQ(Seams(*chain), (std::vector<std::string>{"RGB>XYZ", "XYZ>XYZ", "XYZ>RGB", "RGB>XYZ",
                                                       "XYZ>XYZ", "XYZ>RGB"}));

    icRenderingIntent relative[] = {1, 1, 1};
    KvSmartPtr<KvTrafoList> plain(new KvTrafoList(), true);
    Cat::CatProfileList(plain.Get(), 3, three, relative, 0);
    EXPECT_EQ(plain->Size(), 4);
}

TEST(KvICCConcatenation, ProfileFiles)
{
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    EXPECT_EQ(ErrorOf([&] { Cat::CatICCFileList(list.Get(), 1, nullptr, nullptr, 0); }), 3u);
    // Eleven files are refused before any is opened (none of these exists).
    std::vector<KvFileSpec> files(11, KvFileSpec("/nonexistent/profile.icc"));
    std::vector<KvFileSpec*> fileSpecs;
    for (KvFileSpec& f : files)
        fileSpecs.push_back(&f);
    EXPECT_EQ(ErrorOf([&] { Cat::CatICCFileList(list.Get(), 11, fileSpecs.data(), nullptr, 0); }),
              6u);
    const unsigned long missing =
        ErrorOf([&] { Cat::CatICCFileList(list.Get(), 10, fileSpecs.data(), nullptr, 0); });
    EXPECT_NE(missing, 0u);
    EXPECT_NE(missing, 6u);

    // Two packaged profiles, the second an empty entry: RGB to XYZ, then the second
    // display's way back to its RGB.
    KvFileSpec adobe(TestData("icc/compatibleWithAdobeRGB1998.icc").c_str());
    KvFileSpec lstar(TestData("icc/LStar-RGB.icc").c_str());
    KvFileSpec* pair[] = {&adobe, nullptr, &lstar};
    Cat::CatICCFileList(list.Get(), 3, pair, nullptr, 0);
    EXPECT_EQ(Seams(*list), (std::vector<std::string>{"RGB>XYZ", "XYZ>RGB"}));
    // A reading error passes on; the profiles read before are released.
    KvFileSpec truncated(TestData("icc/README.md").c_str());
    KvFileSpec* bad[] = {&adobe, &truncated};
    EXPECT_EQ(ErrorOf([&] { Cat::CatICCFileList(list.Get(), 2, bad, nullptr, 0); }), 19u);
}

// The installed sRGB and Rec. 2020 profiles chained: the same colours as lcms2's
// two-profile transform, compared by CIEDE2000 in Rec. 2020's Lab.
TEST(KvICCConcatenation, TwoDisplaysAgreeWithLcms)
{
    const char* srgbPath = "/usr/share/color/icc/sRGB.icc";
    const char* rec2020Path = "/usr/share/color/argyll/ref/Rec2020.icm";
    if (!icctest::FileExists(srgbPath) || !icctest::FileExists(rec2020Path))
        GTEST_SKIP() << "sRGB.icc or Rec2020.icm not installed";
    KvFileSpec srgb(srgbPath), rec2020(rec2020Path);
    KvFileSpec* fileSpecs[] = {&srgb, &rec2020};
    icRenderingIntent intents[] = {1, 1};
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    KvICCConcatenation::CatICCFileList(list.Get(), 2, fileSpecs, intents, 0);
    ASSERT_EQ(list->GetSrcType(), 'RGB ');
    ASSERT_EQ(list->GetDstType(0), 'RGB ');

    const int n = 9, count = n * n * n;
    KvMatrix in(3, count, 'RGB ');
    std::vector<double> theirsIn(3 * count);
    for (int i = 0; i < count; ++i)
    {
        const int v[3] = {i / (n * n), i / n % n, i % n};
        for (int c = 0; c < 3; ++c)
        {
            theirsIn[3 * i + c] = static_cast<double>(v[c]) / (n - 1);
            in.Value(c, i) = 255.0 * theirsIn[3 * i + c];
        }
    }
    const KvMatrix mine = list->TransformMatrix(in, nullptr);

    cmsHPROFILE hs = cmsOpenProfileFromFile(srgbPath, "r");
    cmsHPROFILE hr = cmsOpenProfileFromFile(rec2020Path, "r");
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM chain =
        cmsCreateTransform(hs, TYPE_RGB_DBL, hr, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHTRANSFORM toLab = cmsCreateTransform(hr, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, flags);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(toLab, nullptr);
    std::vector<double> theirs(3 * count), mineNorm(3 * count);
    cmsDoTransform(chain, theirsIn.data(), theirs.data(), count);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            mineNorm[3 * i + c] = mine.Value(c, i) / 255.0;
    std::vector<cmsCIELab> labTheirs(count), labMine(count);
    cmsDoTransform(toLab, theirs.data(), labTheirs.data(), count);
    cmsDoTransform(toLab, mineNorm.data(), labMine.data(), count);
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, cmsCIE2000DeltaE(&labTheirs[i], &labMine[i], 1, 1, 1));
    EXPECT_LT(worst, 0.05);
    cmsDeleteTransform(chain);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(hs);
    cmsCloseProfile(hr);
    cmsCloseProfile(lab);
}

} // namespace file_KvICCConcatenationTest
