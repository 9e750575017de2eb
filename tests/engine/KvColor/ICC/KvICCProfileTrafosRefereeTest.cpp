// Outside referee for the transforms per rendering intent: a profile's device-to-PCS
// transform (the tag chain, grid -3) for intents 0 to 3 agrees with lcms2's transform
// from the same profile to Lab (no optimisation) on a grid of device values. The
// profiles are those of icc-profiles-free and argyll-ref that are installed (skipped
// when absent) and CMYK printer profiles with three intent tags written by the engine
// (version 2) and by lcms2 (version 4).
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCProfileTrafosRefereeTest
{

using namespace iccfixtures;

namespace
{
struct Result
{
    int points = 0;
    double worst = 0.0;
};

std::vector<std::string> InstalledProfiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"/usr/share/color/icc", "/usr/share/color/argyll/ref"})
    {
        DIR* d = opendir(folder);
        if (d == nullptr) continue;
        while (dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name.size() > 4 &&
                (name.substr(name.size() - 4) == ".icc" || name.substr(name.size() - 4) == ".icm" ||
                 name.substr(name.size() - 4) == ".ICM"))
                files.push_back(std::string(folder) + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

cmsUInt32Number InputFormat(unsigned long space)
{
    switch (space)
    {
    case 'RGB ':
        return TYPE_RGB_DBL;
    case 'CMYK':
        return TYPE_CMYK_DBL;
    case 'GRAY':
        return TYPE_GRAY_DBL;
    case 'Lab ':
        return TYPE_Lab_DBL;
    default:
        return 0;
    }
}

// A device colour of the engine from normalised values, and the same colour in
// lcms2's double format.
void DeviceColour(unsigned long space, const KvVector& norm, KvVector& mine, double* theirs)
{
    mine = KvColorTrafo::Norm2Any(norm, space);
    for (int c = 0; c < norm.GetDim(); ++c)
    {
        switch (space)
        {
        case 'CMYK':
            theirs[c] = norm[c] * 100.0;
            break;
        case 'GRAY':
            // The engine's gray is a tone (0 white); the profile's a light value.
            theirs[c] = 1.0 - norm[c];
            break;
        case 'Lab ':
            theirs[c] = mine[c];
            break;
        default:
            theirs[c] = norm[c];
        }
    }
}

// The engine's device-to-PCS transform of the intent against lcms2 on a grid: steps
// per channel; with nodes > 1 the first and fourth channel held on that many grid points.
Result Compare(const std::string& path, int intent, int steps, int nodes = 0)
{
    Result r;
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    const unsigned long space = profile->GetDCS();
    const cmsUInt32Number format = InputFormat(space);
    if (format == 0) return r;
    KvSmartPtr<KvTrafo> mine(profile->NewDCS2PCSTrafo(intent, -3, nullptr), true);

    cmsHPROFILE device = cmsOpenProfileFromFile(path.c_str(), "r");
    // The Lab profile of the same version: lcms2 adds black point scaling between
    // perceptual tags of version 2 and 4 profiles.
    cmsHPROFILE lab = profile->Header().version >= 0x04000000 ? cmsCreateLab4Profile(nullptr)
                                                              : cmsCreateLab2Profile(nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(device, format, lab, TYPE_Lab_DBL, static_cast<cmsUInt32Number>(intent),
                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    const int n = KvColorType::GetDim(space);
    auto count = [&](int c) { return (nodes > 1 && (c == 0 || c == 3)) ? nodes : steps; };
    long total = 1;
    for (int c = 0; c < n; ++c)
        total *= count(c);
    for (long k = 0; t != nullptr && k < total; ++k)
    {
        KvVector norm(n, KvColorType::Dim2NormSpace(n));
        long rest = k;
        for (int c = n - 1; c >= 0; --c)
        {
            norm[c] = static_cast<double>(rest % count(c)) / (count(c) - 1);
            rest /= count(c);
        }
        KvVector colour;
        double in[4] = {0}, out[3] = {0};
        DeviceColour(space, norm, colour, in);
        cmsDoTransform(t, in, out, 1);
        const KvVector ours = KvColorConversion('Lab ', mine->Transform(colour));
        cmsCIELab a = {ours[0], ours[1], ours[2]};
        cmsCIELab b = {out[0], out[1], out[2]};
        r.worst = std::max(r.worst, cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
        ++r.points;
    }
    if (t != nullptr) cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(device);
    return r;
}

// A version 4.3 CMYK printer profile that lcms2 writes, with A2B0, A2B1 and A2B2 of
// different content.
cmsInt32Number CMYKSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const double k = *static_cast<double*>(cargo);
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, b = in[3] / 65535.0;
    const double L = (1.0 - 0.3 * c - 0.35 * m - 0.1 * y) * (1.0 - 0.85 * b) * (1.0 - 0.1 * k);
    out[0] = static_cast<cmsUInt16Number>(std::lround(std::clamp(L, 0.0, 1.0) * 65535.0));
    out[1] = static_cast<cmsUInt16Number>(std::lround((0.5 + 0.3 * (m - c) * (1 - b)) * 65535.0));
    out[2] = static_cast<cmsUInt16Number>(
        std::lround((0.5 + 0.3 * (y - 0.5 * (c + m)) * (1 - b) + 0.02 * k) * 65535.0));
    return 1;
}

bool WriteCMYKVersion4(const std::string& path, int grid)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    bool ok = true;
    const cmsTagSignature sigs[3] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag};
    for (int i = 0; i < 3; ++i)
    {
        double k = i;
        cmsPipeline* p = cmsPipelineAlloc(nullptr, 4, 3);
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
        cmsStage* clut =
            cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), 4, 3, nullptr);
        cmsStageSampleCLut16bit(clut, CMYKSampler, &k, 0);
        cmsPipelineInsertStage(p, cmsAT_END, clut);
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        ok = ok && cmsWriteTag(h, sigs[i], p);
        cmsPipelineFree(p);
    }
    ok = ok && cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return ok;
}
} // namespace

// Installed profiles whose transforms differ from lcms2's by more than 0.01, with the
// bound they keep and why.
struct KnownDifference
{
    const char* name;
    double bound;
    const char* why;
} const kKnownDifferences[] = {
    // The red colorant has a negative Z; the matrix model clips XYZ at 0 (lcms2 does
    // not), which lowers b* of saturated reds.
    {"ACES_P3.icm", 0.6, "XYZ clipping of a colorant with Z < 0"},
    {"DisplayP3.icm", 0.7, "XYZ clipping of a colorant with Z < 0"},
    {"Rec2020.icm", 1.1, "XYZ clipping of a colorant with Z < 0"},
    {"SMPTE431_P3.icm", 0.6, "XYZ clipping of a colorant with Z < 0"},
    // A version 2 Lab-to-Lab 'mft2' tag: its tables are read as plain 0..1 values, not
    // in the L* encoding that puts 100 at 0xFF00; a strongly curved table shows it.
    {"CineLogCurve.icc", 0.35, "Lab-to-Lab tables read without the L* encoding"},
    // Below L* 3: lcms2 evaluates sampled TRCs in 16 bits, a step of 8 % of Y there.
    {"CineonLog_M.icc", 0.015, "16-bit TRC evaluation of lcms2 near black"},
    {"CineonLog_M_Knee_10.icc", 0.015, "16-bit TRC evaluation of lcms2 near black"},
    {"CineonLog_M_Knee_20.icc", 0.015, "16-bit TRC evaluation of lcms2 near black"},
    {"CineonLog_M_Knee_30.icc", 0.015, "16-bit TRC evaluation of lcms2 near black"},
    {"CineonLog_M_Knee_60.icc", 0.015, "16-bit TRC evaluation of lcms2 near black"},
};

double BoundFor(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const KnownDifference& k : kKnownDifferences)
        if (name == k.name) return k.bound;
    return 0.01;
}

TEST(KvICCProfileTrafosReferee, InstalledProfilesAgreeWithLcmsPerIntent)
{
    int compared = 0;
    for (const std::string& path : InstalledProfiles())
    {
        for (int intent = 0; intent <= 3; ++intent)
        {
            SCOPED_TRACE(path + " intent " + std::to_string(intent));
            const Result r = Compare(path, intent, 9);
            if (r.points == 0) continue;
            ++compared;
            EXPECT_LT(r.worst, BoundFor(path));
        }
    }
    if (compared == 0) GTEST_SKIP() << "icc-profiles-free and argyll-ref are not installed";
}

TEST(KvICCProfileTrafosReferee, CMYKPrinterProfilesAgreeWithLcmsPerIntent)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const int grid = 9;
    // Version 2: the engine's own 'mft2' tags, a media white other than D50.
    const std::string v2 = dir.File("cmyk2.icc");
    {
        KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1, 2}, grid);
        p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 93.0, 96.5, 75.0));
        p->WriteFile(KvFileSpec(KvString(v2.c_str())), 2, true, true);
    }
    const std::string v4 = dir.File("cmyk4.icc");
    ASSERT_TRUE(WriteCMYKVersion4(v4, grid));
    for (const std::string& path : {v2, v4})
        for (int intent = 0; intent <= 3; ++intent)
        {
            SCOPED_TRACE(path + " intent " + std::to_string(intent));
            // lcms2 interpolates linearly along C and ours along K: both held on nodes.
            const Result r = Compare(path, intent, 7, grid);
            EXPECT_GT(r.points, 3000);
            EXPECT_LT(r.worst, 0.01);
        }
}

} // namespace file_KvICCProfileTrafosRefereeTest
