// Profile linking through the C interface: option profiles of a profiler, device links
// as transform handles and as written device-link profiles (checked with lcms2), and
// the links fitted to measured prints.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <lcms2.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvLinkFunctions.h"
#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

namespace file_KvLinkFunctionsTest
{


namespace
{

std::string LastError()
{
    char text[2048] = "";
    KvKaleidonGetInfo("Error", text, sizeof(text));
    return text;
}

std::string TempPath(const std::string& name)
{
    return ProcessTempPath("orvik_link_" + std::to_string(getpid()) + "_" + name);
}

// A file handle for a path, freed with the scope; the file is removed too.
struct File
{
    explicit File(const std::string& p, bool temporary = true) : path(p), remove(temporary)
    {
        if (remove) std::remove(path.c_str());
        handle = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    }
    ~File()
    {
        KvFreeFileSpecRef(handle);
        if (remove) std::remove(path.c_str());
    }
    std::string path;
    bool remove;
    KvFileSpec* handle;
};

const std::string kRGB = TestData("icc/compatibleWithAdobeRGB1998.icc");
const std::string kLStarRGB = TestData("icc/LStar-RGB.icc");

const std::string kGray = TestData("icc/Gray.icc");

// A CMYK printer profile made with lcms2 from a simple ink model (RGB = (1 - C)(1 - K)
// ... read as sRGB; half of the grey component as black), written once per run.
cmsHTRANSFORM gRGB2Lab = nullptr;
cmsHTRANSFORM gLab2RGB = nullptr;

int SampleCMYK2Lab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
    cmsCIELab lab;
    cmsDoTransform(gRGB2Lab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return 1;
}

int SampleLab2CMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    double rgb[3];
    cmsDoTransform(gLab2RGB, &lab, rgb, 1);
    double maxRGB = 0;
    for (double& v : rgb)
        maxRGB = std::max(maxRGB, v = std::clamp(v, 0.0, 1.0));
    const double k = 0.5 * (1 - maxRGB);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<cmsUInt16Number>(
            std::lround(std::clamp(1 - rgb[i] / (1 - k), 0.0, 1.0) * 65535));
    out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535));
    return 1;
}

void WriteLut(cmsHPROFILE profile, cmsTagSignature sig, int grid, int in, int out,
              cmsSAMPLER16 sampler)
{
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, in, out, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsWriteTag(profile, sig, lut);
    cmsPipelineFree(lut);
}

const std::string& PrinterProfile()
{
    static const std::string path = []
    {
        const std::string p = TempPath("printer.icc");
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        gRGB2Lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, 1, 0);
        gLab2RGB = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, 1, 0);
        cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(profile, 2.4);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", "Ink model CMYK");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        WriteLut(profile, cmsSigAToB0Tag, 5, 4, 3, SampleCMYK2Lab);
        WriteLut(profile, cmsSigBToA0Tag, 17, 3, 4, SampleLab2CMYK);
        if (!cmsSaveProfileToFile(profile, p.c_str())) ADD_FAILURE() << "cannot write " << p;
        cmsCloseProfile(profile);
        cmsDeleteTransform(gRGB2Lab);
        cmsDeleteTransform(gLab2RGB);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
        std::atexit([] { std::remove(TempPath("printer.icc").c_str()); });
        return p;
    }();
    return path;
}

// The 'A2B0' tag of an ICC file as a 16-bit LUT: its grid points and curve entries;
// false when the file has no such tag.
bool LutShape(const std::string& path, int& grid, int& inEntries, int& outEntries)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<unsigned char> b(1 << 20);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    auto u32 = [&](size_t at) {
        return at + 4 <= b.size() ? (unsigned long)b[at] << 24 | (unsigned long)b[at + 1] << 16 |
                                        (unsigned long)b[at + 2] << 8 | b[at + 3]
                                  : 0ul;
    };
    const unsigned long tags = u32(128);
    for (unsigned long t = 0; t < tags && t < 100; ++t)
    {
        const size_t entry = 132 + 12 * t;
        if (u32(entry) != 0x41324230ul) continue; // 'A2B0'
        const size_t at = u32(entry + 4);
        if (u32(at) != 0x6D667432ul || at + 52 > b.size()) return false; // 'mft2'
        grid = b[at + 10];
        inEntries = b[at + 48] << 8 | b[at + 49];
        outEntries = b[at + 50] << 8 | b[at + 51];
        return true;
    }
    return false;
}

struct Progress
{
    std::vector<long> done;
    long badTotal = 0;
    unsigned long answer = 0;
    static unsigned long Report(long d, long total, void* user)
    {
        Progress* p = static_cast<Progress*>(user);
        p->done.push_back(d);
        if (total != 1000) ++p->badTotal;
        return p->answer;
    }
};
} // namespace

TEST(KvLinkProfiles, ArgumentsAreCheckedInOrder)
{
    File src(kRGB, false), dst(kRGB, false), out(TempPath("args.icc"));
    EXPECT_EQ(KvLinkProfiles(out.handle, nullptr, dst.handle, 0, 0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvLinkProfiles(out.handle, src.handle, nullptr, 0, 0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvLinkProfiles(nullptr, src.handle, dst.handle, 0, 0, 0, nullptr, nullptr), 3);
    // Intent 0 for the measured link: refused before either profile is read (the
    // files do not even exist).
    File missing1(TempPath("missing1.icc")), missing2(TempPath("missing2.icc"));
    EXPECT_EQ(KvLinkProfilesEx(out.handle, missing1.handle, missing2.handle, 0, nullptr, nullptr,
                               nullptr, 0, 0, nullptr, nullptr),
              3);
    EXPECT_EQ(KvLinkProfilesEx(out.handle, nullptr, missing2.handle, 0, nullptr, nullptr, nullptr, 0,
                               3, nullptr, nullptr),
              3);
    EXPECT_EQ(KvGetLastError().GetErr(), 3ul);
    // Grids a table cannot hold, grid types below -6 or keeping a table's grid, intents and link
    // modes outside their lists: refused before either profile is read, naming the call, the
    // argument and its value (a negative grid used to be blamed on an inner function).
    struct Refused
    {
        int grid, intent, type;
        const char* named;
    };
    for (const Refused& row :
         std::vector<Refused>{{1, 0, 0, "KvLinkProfiles: grid 1 is neither"},
                              {256, 0, 0, "KvLinkProfiles: grid 256 is neither"},
                              {100000, 0, 0, "KvLinkProfiles: grid 100000 is neither"},
                              {-7, 0, 0, "KvLinkProfiles: grid -7 is neither"},
                              // The type that keeps an existing table's grid: a new link
                              // has none (refused by the table writer once the link was
                              // built).
                              {-3, 0, 0, "KvLinkProfiles: grid -3 is neither"},
                              {INT_MIN, 0, 0, "KvLinkProfiles: grid -2147483648 is neither"},
                              {0, 99, 0, "KvLinkProfiles: intent 99 is no rendering intent"},
                              {0, -1, 0, "KvLinkProfiles: intent -1 is no rendering intent"},
                              {0, 0, 19, "KvLinkProfiles: type 19 is no link mode (0 to 18)"},
                              {0, 0, -1, "KvLinkProfiles: type -1 is no link mode"}})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(KvLinkProfiles(out.handle, missing1.handle, missing2.handle, row.grid, row.intent,
                                 row.type, nullptr, nullptr),
                  3)
            << row.named;
        EXPECT_NE(std::string(KvGetLastError().what()).find(row.named), std::string::npos)
            << KvGetLastError().what();
        if (row.intent != 0 || row.type != 0) continue;
        const std::string ex =
            std::string("KvLinkProfilesEx") + (row.named + std::strlen("KvLinkProfiles"));
        EXPECT_EQ(KvLinkProfilesEx(out.handle, missing1.handle, missing2.handle, 0, nullptr,
                                   nullptr, nullptr, row.grid, 3, nullptr, nullptr),
                  3)
            << ex;
        EXPECT_NE(std::string(KvGetLastError().what()).find(ex), std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(KvLinkProfilesEx(out.handle, missing1.handle, missing2.handle, 0, nullptr, nullptr,
                               nullptr, 0, 1, nullptr, nullptr),
              3);
    EXPECT_NE(std::string(KvGetLastError().what()).find("KvLinkProfilesEx: intent 1 is not"),
              std::string::npos)
        << KvGetLastError().what();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvLinkProfilesToTrafoHandle(&none, missing1.handle, missing2.handle, 0, 19), 3);
    EXPECT_NE(std::string(KvGetLastError().what()).find("KvLinkProfiles2Trafo: type 19 is no"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));
    // A grid the tag holds but no user waits for on the link's input channels (255 points
    // on three channels ran past two minutes): refused before any table is built, and
    // the message names the nodes.
    File lstar(kLStarRGB, false);
    EXPECT_EQ(KvLinkProfiles(out.handle, src.handle, lstar.handle, 255, 0, 0, nullptr, nullptr), 3);
    const KvError gridError = KvGetLastError();
    const std::string gridText = gridError.GetMessage() != nullptr ? gridError.GetMessage() : "";
    EXPECT_NE(gridText.find("16581375 table nodes"), std::string::npos) << gridText;
    EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));

    void* link = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvLinkProfilesToTrafoHandle(&link, nullptr, dst.handle, 0, 0), 3);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(KvLinkProfilesToTrafoHandle(nullptr, src.handle, dst.handle, 0, 0), 3);
    // A missing file: the reader's code, no handle.
    link = reinterpret_cast<void*>(1);
    const long r = KvLinkProfilesToTrafoHandle(&link, missing1.handle, dst.handle, 0, 0);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 3);
    EXPECT_EQ(link, nullptr);
}

TEST(KvLinkProfiles, RGBLinkWrittenAndReadByLcms)
{
    File src(kRGB, false), dst(kLStarRGB, false), out(TempPath("rgb link.icc"));
    Progress progress;
    ASSERT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, 9, 1, 0, &Progress::Report, &progress), 0);
    EXPECT_FALSE(progress.done.empty());
    EXPECT_EQ(progress.badTotal, 0);
    EXPECT_TRUE(std::is_sorted(progress.done.begin(), progress.done.end()));
    EXPECT_EQ(progress.done.back(), 1000);
    // One 16-bit table: 9 grid points, curves of 256 entries.
    int grid = 0, inEntries = 0, outEntries = 0;
    ASSERT_TRUE(LutShape(out.path, grid, inEntries, outEntries));
    EXPECT_EQ(grid, 9);
    EXPECT_EQ(inEntries, 256);
    EXPECT_EQ(outEntries, 256);

    // The same link as a transform handle.
    void* link = nullptr;
    ASSERT_EQ(KvLinkProfilesToTrafoHandle(&link, src.handle, dst.handle, 1, 0), 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(KvGetTrafoSrcType(link), static_cast<long>('RGB '));
    EXPECT_EQ(KvGetTrafoDstType(link), static_cast<long>('RGB '));

    cmsHPROFILE p = cmsOpenProfileFromFile(out.path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(p), cmsSigLinkClass);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(p), 1u);
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_EQ(text, out.path.substr(out.path.rfind('/') + 1));
    EXPECT_NE(std::string(text).find("rgb link.icc"), std::string::npos);
    EXPECT_TRUE(cmsIsTag(p, cmsSigProfileSequenceDescTag));
    cmsGetProfileInfoASCII(p, cmsInfoCopyright, "en", "US", text, sizeof(text));
    EXPECT_NE(std::string(text).find("Orvik"), std::string::npos);
    cmsHTRANSFORM t = cmsCreateTransform(p, TYPE_RGB_DBL, nullptr, TYPE_RGB_DBL, 0, 0);
    ASSERT_NE(t, nullptr);
    double worst = 0;
    for (double r : {0.0, 0.3, 1.0})
        for (double g : {0.0, 0.6, 1.0})
            for (double b : {0.0, 0.5, 1.0})
            {
                // The engine's RGB runs from 0 to 255.
                const double in[3] = {r * 255, g * 255, b * 255};
                double ours[3] = {};
                ASSERT_EQ(KvDoTrafo(link, in, ours), 0);
                // lcms2 takes floating-point RGB on 0..1.
                const double unit[3] = {r, g, b};
                double theirs[3] = {};
                cmsDoTransform(t, unit, theirs, 1);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(ours[c] - 255 * theirs[c]));
            }
    std::printf("[ referee  ] written RGB link (grid 9) read by lcms2 vs the link: max %.2f of 255\n",
                worst);
    EXPECT_LT(worst, 2.0);
    cmsDeleteTransform(t);
    cmsCloseProfile(p);
    KvFreeKvTrafoRef(link);
}

TEST(KvLinkProfiles, GridTypesSelectTheGridOfTheSourceChannels)
{
    File src(kGray, false), dst(kGray, false), out(TempPath("grid.icc"));
    // 0 the default size and -4 the mini size for one channel (65 and 17 points).
    const int types[][2] = {{0, 65}, {-4, 17}, {2, 2}};
    for (const auto& t : types)
    {
        ASSERT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, t[0], 0, 0, nullptr, nullptr), 0)
            << t[0];
        int grid = 0, inEntries = 0, outEntries = 0;
        ASSERT_TRUE(LutShape(out.path, grid, inEntries, outEntries)) << t[0];
        EXPECT_EQ(grid, t[1]) << t[0];
    }
    // No such grid type: 3, nothing written.
    std::remove(out.path.c_str());
    EXPECT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, -50, 0, 0, nullptr, nullptr), 3);
    EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));
}

TEST(KvLinkProfiles, CMYKSourceIsRemodelledInTheFirstHalf)
{
    File src(PrinterProfile(), false), dst(kRGB, false), out(TempPath("cmyk.icc"));
    Progress progress;
    ASSERT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, 5, 1, 1, &Progress::Report, &progress),
              0);
    ASSERT_FALSE(progress.done.empty());
    EXPECT_EQ(progress.badTotal, 0);
    EXPECT_TRUE(std::is_sorted(progress.done.begin(), progress.done.end()));
    // The re-modelling runs the progress from 0 to 500 of 1000 before the table is
    // filled, which ends it at 1000.
    EXPECT_EQ(progress.done.front(), 0);
    EXPECT_NE(std::find(progress.done.begin(), progress.done.end(), 500), progress.done.end());
    EXPECT_EQ(progress.done.back(), 1000);
    cmsHPROFILE p = cmsOpenProfileFromFile(out.path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(p), cmsSigRgbData);
    cmsCloseProfile(p);

    // Link mode 0 keeps the link itself. (Its table fill reports the hundredths of the
    // whole range, 500 among them, so 500 alone no longer tells the two apart.)
    Progress plain;
    File out0(TempPath("cmyk0.icc"));
    ASSERT_EQ(KvLinkProfiles(out0.handle, src.handle, dst.handle, 5, 1, 0, &Progress::Report, &plain), 0);
    EXPECT_FALSE(plain.done.empty());
    EXPECT_TRUE(std::is_sorted(plain.done.begin(), plain.done.end()));
    EXPECT_EQ(plain.done.back(), 1000);
}

TEST(KvLinkProfiles, CancelAndFailuresReturnTheirCodes)
{
    File src(kGray, false), dst(kGray, false), out(TempPath("cancel.icc"));
    Progress cancel;
    cancel.answer = 56;
    EXPECT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, 9, 1, 0, &Progress::Report, &cancel), 56);
    EXPECT_EQ(cancel.done.size(), 1u);
    Progress seven;
    seven.answer = 7;
    EXPECT_EQ(KvLinkProfiles(out.handle, src.handle, dst.handle, 9, 1, 0, &Progress::Report, &seven), 7);
    EXPECT_EQ(KvGetLastError().GetErr(), 7ul);
    // A source file that is no profile: the reader's code.
    File missing(TempPath("missing.icc"));
    const long r = KvLinkProfiles(out.handle, missing.handle, dst.handle, 9, 1, 0, nullptr, nullptr);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 3);
}

namespace
{
// A matrix handed out as a data set.
struct Source
{
    KvMatrix m;
    KvVectorDataSet set{};
    explicit Source(const KvMatrix& matrix) : m(matrix)
    {
        KvInitVectorDataSet(&set, static_cast<long>(m.GetType()), &Source::Patch, this);
    }
    static unsigned long Patch(int index, double* values, void* user)
    {
        const KvMatrix& m = static_cast<Source*>(user)->m;
        for (int r = 0; r < m.Height(); ++r)
            values[r] = m(r, index);
        return 0;
    }
};

KvMatrix RGBGrid(int n)
{
    KvMatrix m(3, n * n * n, 'RGB ');
    int j = 0;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, ++j)
            {
                m(0, j) = 255.0 * r / (n - 1);
                m(1, j) = 255.0 * g / (n - 1);
                m(2, j) = 255.0 * b / (n - 1);
            }
    return m;
}
} // namespace

TEST(KvLinkProfilesEx, LinkFittedToAMeasuredPrint)
{
    File src(kRGB, false), dst(kLStarRGB, false), out(TempPath("measured link.icc"));
    // The print: the destination device values of the grid itself, measured as the
    // destination profile says they print.
    KvICCProfile dstProfile;
    dstProfile.ReadFile(KvFileSpec(kLStarRGB.c_str(), kFolderNone), KvICCProfileBasic::kReadAll);
    KvSmartPtr<KvTrafo> print(dstProfile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix grid = RGBGrid(4);
    Source set1(grid), set2(grid), set3(print->TransformMatrix(grid, nullptr));
    Progress progress;
    ASSERT_EQ(KvLinkProfilesEx(out.handle, src.handle, dst.handle, grid.Width(), &set1.set, &set2.set,
                               &set3.set, 9, 3, &Progress::Report, &progress),
              0);
    // The iteration covers the progress from 0 to 700 of 1000, the table the rest.
    ASSERT_FALSE(progress.done.empty());
    EXPECT_EQ(progress.badTotal, 0);
    EXPECT_TRUE(std::is_sorted(progress.done.begin(), progress.done.end()));
    EXPECT_EQ(progress.done.front(), 0);
    EXPECT_NE(std::find(progress.done.begin(), progress.done.end(), 700), progress.done.end());
    EXPECT_EQ(progress.done.back(), 1000);

    cmsHPROFILE p = cmsOpenProfileFromFile(out.path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(p), cmsSigLinkClass);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(p), 3u);
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_EQ(text, out.path.substr(out.path.rfind('/') + 1));
    // The link prints the source colours: its result on the destination side has the
    // colour the source profile gives the input (absolute colorimetric).
    cmsHTRANSFORM t = cmsCreateTransform(p, TYPE_RGB_DBL, nullptr, TYPE_RGB_DBL, 0, 0);
    ASSERT_NE(t, nullptr);
    KvICCProfile srcProfile;
    srcProfile.ReadFile(KvFileSpec(kRGB.c_str(), kFolderNone), KvICCProfileBasic::kReadAll);
    KvSmartPtr<KvTrafo> source(srcProfile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    double worst = 0;
    for (double v : {0.25, 0.5, 0.75})
    {
        const double in[3] = {v, v * 0.8, v * 0.6};
        double res[3] = {};
        cmsDoTransform(t, in, res, 1);
        const KvVector want = source->Transform(KvVector(3, 'RGB ', 255 * in[0], 255 * in[1], 255 * in[2]));
        const KvVector got = print->Transform(KvVector(3, 'RGB ', 255 * res[0], 255 * res[1], 255 * res[2]));
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(want[c] - got[c]));
    }
    std::printf("[ referee  ] measured link printed vs source colour: max %.2f (XYZ)\n", worst);
    EXPECT_LT(worst, 4.0);
    cmsDeleteTransform(t);
    cmsCloseProfile(p);
}

TEST(KvSetOptionProfile, ProfilerKeepsItsOwnReference)
{
    void* profiler = KvNewKvProfilerRef();
    ASSERT_NE(profiler, nullptr);
    char value[KV_PROFILER_OPTION_BUFFER] = {};
    EXPECT_EQ(KvSetOptionProfile(profiler, "SrcProfile", nullptr), 0);
    ASSERT_EQ(KvGetProfilerOption(profiler, "SrcProfile", value), 0);
    EXPECT_STREQ(value, "KvICCProfileRef");

    void* profile = KvNewICCProfileRef();
    File rgb(kRGB, false);
    ASSERT_EQ(KvReadProfile(profile, rgb.handle), 0);
    ASSERT_EQ(KvSetOptionProfile(profiler, "DstProfile", profile), 0);
    KvFreeICCProfileRef(profile);
    // The profile lives on in the profiler.
    KvSmartPtr<KvICCProfile> held(static_cast<QuillProfiler*>(profiler)->GetOptionProfile("DstProfile"),
                                  true);
    ASSERT_FALSE(held.IsNull());
    EXPECT_EQ(held->GetDCS(), static_cast<unsigned long>('RGB '));

    // Keys are exact; another key changes nothing.
    KvSetLastError(KvError());
    EXPECT_EQ(KvSetOptionProfile(profiler, "dstprofile", nullptr), 3);
    EXPECT_EQ(KvSetOptionProfile(profiler, "Description", nullptr), 3);
    KvSmartPtr<KvICCProfile> still(static_cast<QuillProfiler*>(profiler)->GetOptionProfile("DstProfile"),
                                   true);
    EXPECT_FALSE(still.IsNull());
    EXPECT_EQ(KvSetOptionProfile(nullptr, "SrcProfile", nullptr), 3);
    for (const char* key : {"SrcProfile", "DstProfile", "AbstProfile", "RefProfile", "Src2DstProfile",
                            "Dst2DstProfile", "DLMergeProfile", "RefGamutProfile"})
        EXPECT_EQ(KvSetOptionProfile(profiler, key, nullptr), 0) << key;
    KvFreeKvProfilerRef(profiler);
}

TEST(KvMixProfilerRef, BaseProfileFromAFile)
{
    void* mix = KvNewMixProfilerRef();
    ASSERT_NE(mix, nullptr);
    QuillMixProfiler* profiler = static_cast<QuillMixProfiler*>(mix);
    EXPECT_EQ(profiler->GetBaseTrafo(), nullptr);
    File rgb(kRGB, false), lstar(kLStarRGB, false), missing(TempPath("no base.icc"));
    EXPECT_EQ(KvSetMixProfilerProfile(nullptr, rgb.handle), 3);
    EXPECT_EQ(KvSetMixProfilerProfile(mix, nullptr), 3);
    EXPECT_EQ(profiler->GetBaseTrafo(), nullptr);
    // A plain profiler has no base profile to set.
    void* plain = KvNewKvProfilerRef();
    EXPECT_EQ(KvSetMixProfilerProfile(plain, rgb.handle), 3);
    KvFreeKvProfilerRef(plain);

    File printer(PrinterProfile(), false);
    ASSERT_EQ(KvSetMixProfilerProfile(mix, printer.handle), 0);
    KvTrafo* base = profiler->GetBaseTrafo();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetSrcType(), static_cast<unsigned long>('CMYK'));
    // The profile's absolute colorimetric transform.
    const KvVector cyan(4, 'CMYK', 100.0, 0.0, 0.0, 0.0);
    const KvVector white = base->Transform(cyan);
    KvICCProfile file;
    file.ReadFile(KvFileSpec(PrinterProfile().c_str(), kFolderNone), KvICCProfileBasic::kReadAll);
    KvSmartPtr<KvTrafo> absolute(file.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvVector expected = absolute->Transform(cyan);
    ASSERT_EQ(white.GetDim(), expected.GetDim());
    for (int c = 0; c < white.GetDim(); ++c)
        EXPECT_NEAR(white[c], expected[c], 1e-9) << c;

    // A file that cannot be read keeps the base; another profile replaces it.
    EXPECT_NE(KvSetMixProfilerProfile(mix, missing.handle), 0);
    EXPECT_EQ(profiler->GetBaseTrafo(), base);
    ASSERT_EQ(KvSetMixProfilerProfile(mix, printer.handle), 0);
    EXPECT_NE(profiler->GetBaseTrafo(), nullptr);
    EXPECT_NE(profiler->GetBaseTrafo(), base);

    // A profiler in every other respect.
    char value[KV_PROFILER_OPTION_BUFFER] = {};
    EXPECT_EQ(KvSetOptionProfile(mix, "RefProfile", nullptr), 0);
    ASSERT_EQ(KvGetProfilerOption(mix, "RefProfile", value), 0);
    EXPECT_STREQ(value, "KvICCProfileRef");
    KvFreeKvProfilerRef(mix);
}

TEST(KvLinkProfilesEx, MissingOrMismatchedDataIsAnError)
{
    File src(kRGB, false), dst(kLStarRGB, false), out(TempPath("bad data.icc"));
    const KvMatrix grid = RGBGrid(3);
    KvMatrix cmyk(4, grid.Width(), 'CMYK');
    // Measurements of the grid: lighter with more of R, G and B.
    KvMatrix lab(3, grid.Width(), 'Lab ');
    for (int i = 0; i < grid.Width(); ++i)
        lab(0, i) = 20.0 + 60.0 * (grid(0, i) + grid(1, i) + grid(2, i)) / 765.0;
    KvMatrix notANumber = lab;
    notANumber(1, 2) = std::nan("");
    Source rgb(grid), wrong(cmyk), nan(notANumber), measured(lab);
    struct Case
    {
        int count;
        KvVectorDataSet *a, *b, *c;
    };
    const Case cases[] = {
        {0, &rgb.set, &rgb.set, &measured.set},              // no patches
        {grid.Width(), nullptr, nullptr, nullptr},           // no sets
        {grid.Width(), &wrong.set, &rgb.set, &measured.set}, // CMYK for an RGB source
        {grid.Width(), &rgb.set, &wrong.set, &measured.set}, // CMYK for an RGB destination
        {grid.Width(), &rgb.set, &rgb.set, &nan.set},        // a value that is no number
        // Measurements typed as device values: an identity link used to be written for
        // 'RGB ', and paper 0 0 0 0 linked to 5.4 4.4 1.2 0 for 'CMYK'.
        {grid.Width(), &rgb.set, &rgb.set, &rgb.set},
        {grid.Width(), &rgb.set, &rgb.set, &wrong.set},
        // Too few patches to fit a link of three channels to: one, or three, answered 0
        // with the identity link, the data passed over.
        {1, &rgb.set, &rgb.set, &measured.set},
        {3, &rgb.set, &rgb.set, &measured.set},
    };
    const long expected[] = {3, 3, 23, 23, 23, 10, 10, 3, 3};
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(KvLinkProfilesEx(out.handle, src.handle, dst.handle, c.count, c.a, c.b, c.c, 9, 3,
                                   nullptr, nullptr),
                  expected[i])
            << i;
    }
    EXPECT_NE(LastError().find("KvLinkProfilesEx: 3 patches, fewer than the 4 a link of 3 device "
                               "channels is fitted to"),
              std::string::npos)
        << LastError();
    // Enough patches, but some channel never away from the paper: four copies of the
    // paper, or five varying red alone, answered 0 with that channel never fitted.
    KvMatrix paper(3, 4, 'RGB '), redOnly(3, 5, 'RGB ');
    for (int i = 0; i < 4; ++i)
        paper.SetColVector(i, KvVector(3, 'RGB ', 255.0, 255.0, 255.0));
    for (int i = 0; i < 5; ++i)
        redOnly.SetColVector(i, KvVector(3, 'RGB ', 255.0 - 50 * i, 255.0, 255.0));
    Source same(paper), oneChannel(redOnly);
    const struct
    {
        Source* device;
        int count;
        const char* named;
    } flat[] = {
        {&same, 4,
         "KvLinkProfilesEx: source device set: channel 1 holds 255 in every one of the 4 "
         "patches"},
        {&oneChannel, 5,
         "KvLinkProfilesEx: source device set: channel 2 holds 255 in every one "
         "of the 5 patches"},
    };
    for (const auto& f : flat)
    {
        EXPECT_EQ(KvLinkProfilesEx(out.handle, src.handle, dst.handle, f.count, &f.device->set,
                                   &f.device->set, &measured.set, 9, 3, nullptr, nullptr),
                  3)
            << f.named;
        EXPECT_NE(LastError().find(f.named), std::string::npos) << LastError();
    }
    EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));
}

// Codes outside their sets are refused at the entry, before a profile is read and
// before a file is written: intent 1000 or link mode 19 used to write a link.
TEST(KvLinkProfiles, IntentAndLinkModeOutsideTheirCodesAreRefused)
{
    File printer(PrinterProfile(), false), out(TempPath("code.icc"));
    struct Case
    {
        int intent, mode;
    } cases[] = {{1000, 0}, {-1, 0}, {-5, 0}, {0, 1000}, {0, -1}, {0, -5}, {0, 19}, {31, 0}};
    for (const Case& c : cases)
    {
        std::remove(out.path.c_str());
        EXPECT_EQ(KvLinkProfiles(out.handle, printer.handle, printer.handle, 5, c.intent, c.mode,
                                 nullptr, nullptr),
                  3)
            << c.intent << " " << c.mode;
        EXPECT_NE(access(out.path.c_str(), F_OK), 0) << c.intent << " " << c.mode;
        void* link = reinterpret_cast<void*>(1);
        EXPECT_EQ(KvLinkProfilesToTrafoHandle(&link, printer.handle, printer.handle, c.intent, c.mode), 3);
        EXPECT_EQ(link, nullptr);
    }
    // The ends of the sets still link: the last link mode, and an intent with the
    // out-of-gamut marking flag.
    EXPECT_EQ(KvLinkProfiles(out.handle, printer.handle, printer.handle, 5, 1, 18, nullptr, nullptr),
              0);
    void* link = nullptr;
    ASSERT_EQ(KvLinkProfilesToTrafoHandle(&link, printer.handle, printer.handle, 0x40 | 1, 0), 0);
    KvFreeKvTrafoRef(link);
}

// The mix base must be a printer profile of inks: a CMYK device link, an RGB display or
// printer profile and a Lab profile are 10 (the five-ink profile over a link had cyan
// at L* 90.5 instead of 62.3), and the base stays unset.
TEST(KvMixProfilerRef, BaseOfAnotherKindIsTheWrongDataType)
{
    File printer(PrinterProfile(), false), link(TempPath("mix base link.icc")),
        lab(TempPath("mix base lab.icc")), rgb(kRGB, false), lstar(kLStarRGB, false);
    ASSERT_EQ(KvLinkProfiles(link.handle, printer.handle, printer.handle, 5, 1, 1, nullptr, nullptr),
              0);
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(cmsSaveProfileToFile(labProfile, lab.path.c_str()));
    cmsCloseProfile(labProfile);

    void* mix = KvNewMixProfilerRef();
    ASSERT_NE(mix, nullptr);
    for (File* base : {&link, &lab, &rgb, &lstar})
    {
        EXPECT_EQ(KvSetMixProfilerProfile(mix, base->handle), 10) << base->path;
        EXPECT_EQ(static_cast<QuillMixProfiler*>(mix)->GetBaseTrafo(), nullptr) << base->path;
    }
    EXPECT_EQ(KvSetMixProfilerProfile(mix, printer.handle), 0);
    KvFreeKvProfilerRef(mix);
}

// The data's first channels are the base's inks: 'CMY ' data over a CMYK base used to
// end in 7 "vector index out of range" from the base; it is refused with 3 naming both
// colour spaces before any work, as RGB data are.
TEST(KvMixProfilerRef, DataOfFewerChannelsThanTheBaseIsRefused)
{
    File printer(PrinterProfile(), false), out(TempPath("mix cmy.icc"));
    for (const unsigned long type : {static_cast<unsigned long>('CMY '),
                                     static_cast<unsigned long>('RGB ')})
    {
        KvMatrix device(3, 8, type), lab(3, 8, 'Lab ');
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c)
            {
                const bool on = (i >> c & 1) != 0;
                device(c, i) = type == 'RGB ' ? (on ? 0.0 : 255.0) : (on ? 100.0 : 0.0);
                lab(0, i) = 95.0 - 25.0 * ((i & 1) + (i >> 1 & 1) + (i >> 2 & 1));
            }
        Source d(device), m(lab);
        void* mix = KvNewMixProfilerRef();
        ASSERT_EQ(KvSetMixProfilerProfile(mix, printer.handle), 0);
        ASSERT_EQ(KvSetProfilerData(mix, 8, &d.set, &m.set), 0);
        ASSERT_EQ(KvSetProfilerOption(mix, "ProfileType", "Printer"), 0);
        EXPECT_EQ(KvSaveProfile(mix, out.handle, nullptr, nullptr), 3) << type;
        const KvError error = KvGetLastError();
        const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
        EXPECT_NE(message.find("ink channel outside the model: the data's 3 channels"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("the base's 4 inks ('CMYK')"), std::string::npos) << message;
        EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));
        KvFreeKvProfilerRef(mix);
    }
}

// A handle of another kind is refused with 3 by every use, never taken for the object
// it is not: a transform handle given as a profiler, a profiler as a transform, and a
// transform handle freed before.
TEST(KvHandles, AHandleOfAnotherKindIsRefused)
{
    void* trafo = KvNewKvTrafoRef();
    void* lin = KvNewKvLinearizationRef();
    void* profiler = KvNewKvProfilerRef();
    ASSERT_NE(trafo, nullptr);
    ASSERT_NE(profiler, nullptr);
    File printer(PrinterProfile(), false);
    EXPECT_EQ(KvSetProfilerOption(trafo, "InkTotal", "300"), 3);
    EXPECT_EQ(KvSetMixProfilerProfile(trafo, printer.handle), 3);
    EXPECT_EQ(KvSetOptionProfile(trafo, "SrcProfile", nullptr), 3);
    EXPECT_EQ(KvGetProfilerSeparation(lin), nullptr);
    EXPECT_EQ(KvLimitSlope(profiler, 0, 100), 3);
    const double in[4] = {10, 20, 30, 40};
    double out[4] = {};
    EXPECT_EQ(KvDoTrafo(profiler, in, out), 3);
    // Freeing with the wrong kind's function frees nothing.
    KvFreeKvTrafoRef(profiler);
    KvFreeKvProfilerRef(trafo);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
    KvFreeKvTrafoRef(trafo);
    EXPECT_EQ(KvDoTrafo(trafo, in, out), 3);
    KvFreeKvTrafoRef(trafo);
    KvFreeKvLinearizationRef(lin);
    KvFreeKvProfilerRef(profiler);
}

namespace
{
// A Lab to Lab abstract profile (lighter by 5) and a named-colour profile of two RGB
// colours, both written by lcms2.
void WriteAbstractProfile(const std::string& p)
{
    cmsHPROFILE a = cmsCreateBCHSWabstractProfile(9, 5.0, 0.0, 0.0, 0.0, 5000, 5000);
    if (!cmsSaveProfileToFile(a, p.c_str())) ADD_FAILURE() << "cannot write " << p;
    cmsCloseProfile(a);
}

void WriteNamedColourProfile(const std::string& p)
{
    cmsHPROFILE n = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(n, 2.4);
    cmsSetDeviceClass(n, cmsSigNamedColorClass);
    cmsSetColorSpace(n, cmsSigRgbData);
    cmsSetPCS(n, cmsSigLabData);
    cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, 2, 3, "", "");
    cmsUInt16Number red[3] = {0x7fff, 0xc000, 0xb000}, grey[3] = {0x8000, 0x8080, 0x8080};
    cmsUInt16Number redRGB[cmsMAXCHANNELS] = {0xffff, 0, 0};
    cmsUInt16Number greyRGB[cmsMAXCHANNELS] = {0x8000, 0x8000, 0x8000};
    cmsAppendNamedColor(list, "red", red, redRGB);
    cmsAppendNamedColor(list, "grey", grey, greyRGB);
    cmsWriteTag(n, cmsSigNamedColor2Tag, list);
    cmsFreeNamedColorList(list);
    if (!cmsSaveProfileToFile(n, p.c_str())) ADD_FAILURE() << "cannot write " << p;
    cmsCloseProfile(n);
}
} // namespace

// A device link converts device values to device values: linked as a source its CMYK
// output was read as the connection space (cyan 100 became a colour of 38.9 7.3 18.2 2.7).
// An abstract profile changes colours into colours and a named-colour profile lists
// colours: neither converts a device's values. Before, they failed deep in the work naming
// neither the side nor the class (59 from a grey balance for an abstract source, 32 "no
// PCS-to-device tag" for an abstract destination, 32 "tone curve tag missing" for a
// named-colour one, 23 on the device data's type in KvLinkProfilesEx). Each side of each
// call, for each class, is refused with 36 naming the class before a table is built; a
// chain of profiles keeps taking an abstract profile between its devices.
TEST(KvLinkProfiles, ADeviceLinkIsNoDeviceProfile)
{
    File rgb(kRGB, false), printer(PrinterProfile(), false), link(TempPath("a link.icc"));
    ASSERT_EQ(KvLinkProfiles(link.handle, rgb.handle, printer.handle, 5, 1, 0, nullptr, nullptr), 0);
    File abstract(TempPath("lighter.icc")), named(TempPath("named.icc"));
    WriteAbstractProfile(abstract.path);
    WriteNamedColourProfile(named.path);
    File out(TempPath("link of another class.icc"));
    const KvMatrix grid = RGBGrid(3);
    KvMatrix lab(3, grid.Width(), 'Lab ');
    for (int i = 0; i < grid.Width(); ++i)
    {
        lab(0, i) = 20 + 70 * (grid(0, i) + grid(1, i) + grid(2, i)) / 765;
        lab(1, i) = 0.1 * (grid(0, i) - grid(1, i));
        lab(2, i) = 0.1 * (grid(1, i) - grid(2, i));
    }
    Source data(grid), measured(lab);

    const struct
    {
        const char* name;
        File* profile;
    } classes[] = {{"link", &link}, {"abstract", &abstract}, {"named", &named}};
    enum Entry
    {
        kLink,
        kLink2Trafo,
        kLinkEx
    };
    for (const auto& c : classes)
        for (Entry entry : {kLink, kLink2Trafo, kLinkEx})
            for (bool source : {true, false})
            {
                SCOPED_TRACE(std::string(c.name) + (source ? " as source of " : " as destination of ") +
                             std::to_string(entry));
                KvFileSpec* src = source ? c.profile->handle : rgb.handle;
                KvFileSpec* dst = source ? rgb.handle : c.profile->handle;
                void* trafo = nullptr;
                long code = -1;
                switch (entry)
                {
                case kLink:
                    code = KvLinkProfiles(out.handle, src, dst, 5, 1, 0, nullptr, nullptr);
                    break;
                case kLink2Trafo:
                    code = KvLinkProfilesToTrafoHandle(&trafo, src, dst, 1, 0);
                    break;
                case kLinkEx:
                    code = KvLinkProfilesEx(out.handle, src, dst, grid.Width(), &data.set,
                                            &data.set, &measured.set, 9, 3, nullptr, nullptr);
                    break;
                }
                EXPECT_EQ(code, 36);
                EXPECT_EQ(trafo, nullptr);
                if (trafo != nullptr) KvFreeKvTrafoRef(trafo);
                char message[1000] = {};
                KvKaleidonGetInfo("Error", message, sizeof(message));
                const std::string kind = c.profile == &link       ? "a device link"
                                         : c.profile == &abstract ? "an abstract profile ('abst'"
                                                                  : "a named-colour profile ('nmcl'";
                EXPECT_NE(std::string(message).find(kind), std::string::npos) << message;
                EXPECT_FALSE(std::fopen(out.path.c_str(), "rb"));
            }

    // A chain may pass through an abstract profile: display, lighter, display.
    KvFileSpec* chain[] = {rgb.handle, abstract.handle, rgb.handle};
    void* concatenated = nullptr;
    EXPECT_EQ(KvConcatICCProfiles(&concatenated, 3, chain, nullptr), 0);
    KvFreeKvTrafoRef(concatenated);
}

// A chart file as the destination of a link that has no search into its device values
// ended in an internal consistency failure: 2, "UnexpectedErr", no words. It is refused
// with 3, saying that the destination is no ICC profile; the chart as the source works.
TEST(KvLinkProfiles, AChartIsNoDestinationProfile)
{
    File chart(TestData("press/FOGRA28L.ti3"), false), rgb(kRGB, false);
    File out(TempPath("link into a chart.icc"));
    for (KvFileSpec* src : {rgb.handle, chart.handle})
    {
        SCOPED_TRACE(src == rgb.handle ? "from a profile" : "from a chart");
        EXPECT_EQ(KvLinkProfiles(out.handle, src, chart.handle, 5, 1, 0, nullptr, nullptr), 3);
        char message[1000] = {};
        KvKaleidonGetInfo("Error", message, sizeof(message));
        EXPECT_NE(std::string(message).find("destination is no ICC profile (a chart file"),
                  std::string::npos)
            << message;
        void* trafo = nullptr;
        EXPECT_EQ(KvLinkProfilesToTrafoHandle(&trafo, src, chart.handle, 1, 0), 3);
        EXPECT_EQ(trafo, nullptr);
    }
}

} // namespace file_KvLinkFunctionsTest
