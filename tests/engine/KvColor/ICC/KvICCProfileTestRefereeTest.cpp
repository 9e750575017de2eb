// The round-trip grade of the installed device profiles (icc-profiles-free, argyll-ref)
// beside the same round trip through lcms2: the PCS colours the suite compares are taken
// to the device and back by lcms2's relative colorimetric transforms.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvTestResult.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCProfileTestRefereeTest
{

namespace
{
std::vector<std::string> InstalledProfiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"/usr/share/color/icc", "/usr/share/color/argyll/ref"})
    {
        DIR* d = opendir(folder);
        if (d == nullptr) continue;
        while (dirent* e = readdir(d))
        {
            std::string name = e->d_name;
            std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".icc" || ext == ".icm") files.push_back(std::string(folder) + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

cmsUInt32Number DeviceFormat(unsigned long space)
{
    switch (space)
    {
    case 'RGB ':
        return TYPE_RGB_DBL;
    case 'CMYK':
        return TYPE_CMYK_DBL;
    case 'GRAY':
        return TYPE_GRAY_DBL;
    default:
        return 0;
    }
}

struct Figures
{
    double avg = 0.0, max = 0.0;
};

// Lab -> device -> Lab through lcms2 (relative colorimetric) for every column of lab.
Figures LcmsRoundTrip(const std::string& path, const KvMatrix& lab, cmsUInt32Number format)
{
    Figures f;
    cmsHPROFILE device = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM back = cmsCreateTransform(labProfile, TYPE_Lab_DBL, device, format,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM forth = cmsCreateTransform(device, format, labProfile, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (back != nullptr && forth != nullptr)
    {
        for (int i = 0; i < lab.Width(); ++i)
        {
            double in[3] = {lab.Value(0, i), lab.Value(1, i), lab.Value(2, i)}, dev[4] = {0},
                   out[3] = {0};
            cmsDoTransform(back, in, dev, 1);
            cmsDoTransform(forth, dev, out, 1);
            const double de = std::sqrt((in[0] - out[0]) * (in[0] - out[0]) +
                                        (in[1] - out[1]) * (in[1] - out[1]) +
                                        (in[2] - out[2]) * (in[2] - out[2]));
            f.avg += de / lab.Width();
            f.max = std::max(f.max, de);
        }
    }
    if (back != nullptr) cmsDeleteTransform(back);
    if (forth != nullptr) cmsDeleteTransform(forth);
    cmsCloseProfile(labProfile);
    cmsCloseProfile(device);
    return f;
}

// Test 1 at the relative intent on the profile file at path, beside lcms2.
void Grade(const std::string& path, bool print)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    const cmsUInt32Number format = DeviceFormat(p->GetDCS());
    ASSERT_NE(format, 0u);
    KvICCProfileTest suite(*p, false);
    suite.SetRendering(1);
    const bool passed = suite.DoTest(1);
    KvTestResult r;
    suite.GetResult(r);
    const KvString entry("Tests/IntegrityPCSRelativeColorimetric/");
    ASSERT_TRUE(passed) << r.GetString(entry + "ErrorText", "").c_str();
    const double avg = r.GetDouble(entry + "Values/Average", -1.0);
    const double max = r.GetDouble(entry + "Values/Maximum", -1.0);
    const Figures lcms = LcmsRoundTrip(path, suite.GetRefData(), format);
    if (print)
        std::printf("grade %-48s %-24s lcms2 %.2f/%.2f\n", path.c_str(),
                    r.GetString(entry + "ResultText", "").c_str(), lcms.avg, lcms.max);
    // The same colours, the same round trip: the two engines agree within what their
    // interpolation and number encodings may differ by.
    EXPECT_NEAR(avg, lcms.avg, 0.2 + 0.1 * lcms.avg);
    EXPECT_NEAR(max, lcms.max, 1.0 + 0.2 * lcms.max);
}
cmsInt32Number SameCodes(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
    return TRUE;
}

// An RGB printer as lcms2 writes one in version 2: its tables are bare CLUTs (here the
// identity on the 16-bit codes), which lcms2 stores with two-entry identity input and
// output tables.
void WriteLcmsVersion2Printer(const std::string& path)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "lcms2 RGB printer");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, SameCodes, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    for (cmsTagSignature sig : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigBToA0Tag, cmsSigBToA1Tag})
        cmsWriteTag(h, sig, lut);
    cmsSaveProfileToFile(h, path.c_str());
    cmsPipelineFree(lut);
    cmsCloseProfile(h);
}

std::vector<unsigned short> InputCodes(KvICCLutTag& tag)
{
    std::vector<unsigned short> codes(static_cast<size_t>(tag.GetInDim() * tag.GetInLutLen()));
    for (int k = 0; k < tag.GetInLutLen(); ++k)
        tag.GetSetInWords(k, codes.data() + k * tag.GetInDim(), false);
    return codes;
}
} // namespace

// L* = 100 (0xFF00) reads short of the end of lcms2's two-entry input tables, but two
// entries cannot hold the stretch that would repair it: the white-point repair leaves
// the table as it was, and so it reports no repair.
TEST(KvICCProfileTestReferee, NoRepairReportedForLcmsTwoEntryTables)
{
    icctest::TempDir dir;
    const std::string path = dir.File("lcms2-printer.icc");
    WriteLcmsVersion2Printer(path);
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    auto* tag = dynamic_cast<KvICCLutTag*>(p->GetTag('B2A1', true));
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->GetType(), static_cast<unsigned long>('mft2'));
    ASSERT_EQ(tag->GetInLutLen(), 2);
    const std::vector<unsigned short> before = InputCodes(*tag);

    const KvString key("WhitePointPCS2DCSRelativeColorimetric");
    KvICCProfileTest plain(*p, false);
    plain.DoTest(12);
    KvTestResult r;
    plain.GetResult(r);
    const std::string text = r.GetResultText(key).c_str();
    KvICCProfileTest repair(*p, false);
    repair.SetRepair(true);
    repair.DoTest(12);
    repair.GetResult(r);
    EXPECT_EQ(std::string(r.GetResultText(key).c_str()), text);
    EXPECT_EQ(text.find("REPAIRED"), std::string::npos) << text;
    EXPECT_EQ(InputCodes(*tag), before);
}

// A CMYK printer whose tables are far from inverse to each other: the grade is large, and
// lcms2 finds the same.
TEST(KvICCProfileTestReferee, IntegrityGradeOfLutPrinterBesideLcms)
{
    icctest::TempDir dir;
    const std::string path = dir.File("cmyk.icc");
    KvSmartPtr<KvICCProfile> p = iccfixtures::NewTaggedCMYKProfile({0, 1, 2}, 9);
    p->AddDescriptionTag("CMYK test printer", 0);
    p->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
    Grade(path, true);
}

TEST(KvICCProfileTestReferee, IntegrityGradeOfInstalledDeviceProfiles)
{
    int graded = 0;
    for (const std::string& path : InstalledProfiles())
    {
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
        const unsigned long cls = p->GetDeviceClass();
        const cmsUInt32Number format = DeviceFormat(p->GetDCS());
        if (format == 0 || (cls != 'prtr' && cls != 'mntr' && cls != 'scnr')) continue;
        SCOPED_TRACE(path);
        Grade(path, true);
        ++graded;
    }
    if (graded == 0) GTEST_SKIP() << "icc-profiles-free and argyll-ref are not installed";
}

} // namespace file_KvICCProfileTestRefereeTest
