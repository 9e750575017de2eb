// Outside referee for the transforms over ICC LUT tags: the engine's chain over the
// A2B/B2A tags of the LUT profiles of icc-profiles-free and argyll-ref, and of version 2
// ('mft2') and version 4 ('mAB '/'mBA ') RGB and CMYK profiles that lcms2 writes, agrees
// with lcms2's own evaluation (no optimisation) on a grid of inputs. Profiles that are
// not installed are skipped.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCLutRefereeTest
{

using namespace icctest;

namespace
{
// The tag's chain from normalised source values to normalised destination values.
// Simplex interpolation over every axis, as lcms2 interpolates grids of 3 inputs (and
// grids of 4 inputs whose first input lies on a node).
KvSmartPtr<KvTrafoList> TagChain(KvICCProfileBasic& profile, icTagSignature sig)
{
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    KvICCTag* tag = profile.GetTag(sig, true);
    const bool aToB = sig == 'A2B0' || sig == 'A2B1' || sig == 'A2B2';
    const unsigned long src = aToB ? profile.GetDCS() : profile.GetPCS();
    const unsigned long dst = aToB ? profile.GetPCS() : profile.GetDCS();
    const int method = KvHyperSquareWeights::kTriangle;
    if (auto* v2 = dynamic_cast<KvICCLutTag*>(tag))
    {
        chain->AddBack(v2->GetLutInputTrafo(src), true);
        if (src == 'XYZ ') chain->AddBack(v2->GetLutMatrixTrafo(), true);
        chain->AddBack(v2->GetLutLutTrafo(method), true);
        chain->AddBack(v2->GetLutOutputTrafo(dst), true);
    }
    else if (auto* v4 = dynamic_cast<KvICC4LutTag*>(tag))
    {
        if (src == 'Lab ') chain->AddBack(new KvAdaptICC4LabNorm(true), true);
        v4->AddTrafos(chain.Get(), method);
        if (dst == 'Lab ') chain->AddBack(new KvAdaptICC4LabNorm(false), true);
    }
    return chain;
}

cmsUInt32Number DoubleFormat(cmsColorSpaceSignature space)
{
    return COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(cmsChannelsOf(space)) |
           BYTES_SH(0) | FLOAT_SH(1);
}

// A colour as lcms2's double format holds it: Lab as it is, XYZ on the scale 0..1.99997,
// ink spaces in percent, other device values 0..1.
double ToLcms(const KvVector& colour, const KvVector& norm, int c)
{
    switch (colour.GetType())
    {
    case 'Lab ':
        return colour[c];
    case 'XYZ ':
        return colour[c] / 100.0;
    case 'CMYK':
    case 'CMY ':
        return norm[c] * 100.0;
    default:
        return norm[c];
    }
}

// The normalised value of channel c of an lcms2 double-format colour of the type.
double FromLcms(unsigned long type, const double* v, int c)
{
    switch (type)
    {
    case 'CMYK':
    case 'CMY ':
        return v[c] / 100.0;
    default:
        return v[c];
    }
}

cmsCIELab AsLab(unsigned long type, const double* v)
{
    cmsCIELab lab;
    if (type == 'XYZ ')
    {
        cmsCIEXYZ xyz = {v[0] / 100.0, v[1] / 100.0, v[2] / 100.0};
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    }
    else
    {
        lab.L = v[0];
        lab.a = v[1];
        lab.b = v[2];
    }
    return lab;
}

struct Agreement
{
    int points = 0;
    double worst = 0.0;
};

// Compares the engine's chain over the tag with lcms2 on a grid of source values (the
// first channel held on the given grid positions when gridOfFirst > 1).
Agreement Compare(const std::string& path, icTagSignature sig, int steps, int gridOfFirst,
                  int intent = INTENT_PERCEPTUAL)
{
    Agreement result;
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    const bool aToB = sig == 'A2B0';
    const unsigned long src = aToB ? profile->GetDCS() : profile->GetPCS();
    const unsigned long dst = aToB ? profile->GetPCS() : profile->GetDCS();
    KvSmartPtr<KvTrafoList> chain = TagChain(*profile, sig);
    if (chain->Size() == 0) return result;

    cmsHPROFILE device = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHPROFILE pcs =
        profile->GetPCS() == 'XYZ ' ? cmsCreateXYZProfile() : cmsCreateLab4Profile(nullptr);
    const cmsColorSpaceSignature pcsSpace = cmsGetPCS(device);
    cmsHTRANSFORM t = aToB ? cmsCreateTransform(device, DoubleFormat(cmsGetColorSpace(device)), pcs,
                                                DoubleFormat(pcsSpace), intent,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                           : cmsCreateTransform(pcs, DoubleFormat(pcsSpace), device,
                                                DoubleFormat(cmsGetColorSpace(device)), intent,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr) << path;
    const int in = KvColorType::GetDim(src);
    const int out = KvColorType::GetDim(dst);
    long total = 1;
    for (int c = 0; c < in; ++c)
        total *= (c == 0 && gridOfFirst > 1) ? gridOfFirst : steps;
    for (long k = 0; t != nullptr && k < total; ++k)
    {
        // Normalised input, then the source type's values.
        KvVector n(in, KvColorType::Dim2NormSpace(in));
        long rest = k;
        for (int c = in - 1; c >= 0; --c)
        {
            const int count = (c == 0 && gridOfFirst > 1) ? gridOfFirst : steps;
            n[c] = static_cast<double>(rest % count) / (count - 1);
            rest /= count;
        }
        KvVector colour = KvColorTrafo::Norm2Any(n, src);
        // lcms2 works on the same colour, as its double format wants it.
        double lin[8] = {0}, lout[8] = {0};
        for (int c = 0; c < in; ++c)
            lin[c] = ToLcms(colour, n, c);
        cmsDoTransform(t, lin, lout, 1);
        const KvVector mineNorm = chain->Transform(KvColorTrafo::Any2Norm(colour));
        double diff = 0.0;
        if (dst == 'Lab ' || dst == 'XYZ ')
        {
            const KvVector mine = KvColorTrafo::Norm2Any(mineNorm, dst);
            double theirs[3] = {lout[0], lout[1], lout[2]};
            if (dst == 'XYZ ')
                for (double& v : theirs)
                    v *= 100.0;
            cmsCIELab a = AsLab(dst, mine.Buffer());
            cmsCIELab b = AsLab(dst, theirs);
            diff = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
        }
        else
        {
            // Device values: the largest difference in percent of the range.
            for (int c = 0; c < out; ++c)
                diff = std::max(diff, 100.0 * std::fabs(mineNorm[c] - FromLcms(dst, lout, c)));
        }
        if (diff > result.worst) result.worst = diff;
        ++result.points;
    }
    if (t != nullptr) cmsDeleteTransform(t);
    cmsCloseProfile(pcs);
    cmsCloseProfile(device);
    return result;
}

// A smooth stand-in for measured printer data: 16-bit outputs of a CLUT node.
cmsInt32Number Sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const int inputs = *static_cast<int*>(cargo);
    double s = 0.0, w = 0.0;
    for (int c = 0; c < inputs; ++c)
    {
        s += in[c] / 65535.0 * (1.0 + 0.3 * c);
        w += 1.0 + 0.3 * c;
    }
    const double x = in[0] / 65535.0, y = in[1] / 65535.0;
    const double L = 1.0 - 0.85 * std::pow(s / w, 0.8);
    out[0] = static_cast<cmsUInt16Number>(std::lround(L * 65280.0));
    out[1] =
        static_cast<cmsUInt16Number>(std::lround((0.5 + 0.3 * (y - x) * (1 - s / w)) * 65535.0));
    out[2] =
        static_cast<cmsUInt16Number>(std::lround((0.5 + 0.25 * std::sin(3.0 * x * y)) * 65535.0));
    return 1;
}

cmsStage* Curves(int n, double gamma)
{
    std::vector<cmsToneCurve*> curves(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        curves[c] = cmsBuildGamma(nullptr, gamma + 0.1 * c);
    cmsStage* s = cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(n), curves.data());
    for (cmsToneCurve* c : curves)
        cmsFreeToneCurve(c);
    return s;
}

// Three identity curves.
// A colour cast of a* + 0.3 and b* + 0.2 on the version 4 Lab encoding (L* 0..100 and
// a*, b* -128..127 over 0..65535): it moves the neutrals, so a lost Lab adapter shows.
int ShiftSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double step = 65535.0 / 255.0;
    out[0] = in[0];
    out[1] = static_cast<cmsUInt16Number>(std::clamp(in[1] + 0.3 * step + 0.5, 0.0, 65535.0));
    out[2] = static_cast<cmsUInt16Number>(std::clamp(in[2] + 0.2 * step + 0.5, 0.0, 65535.0));
    return 1;
}

cmsStage* IdentityCurves()
{
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {one, one, one};
    cmsStage* s = cmsStageAllocToneCurves(nullptr, 3, curves);
    cmsFreeToneCurve(one);
    return s;
}

// The same smooth data as an engine transform on normalised values (for the LUT fill).
class SamplerTrafo : public KvTrafo
{
public:
    explicit SamplerTrafo(int inputs) : fInputs(inputs) {}
    int GetSrcDim() const override { return fInputs; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& x) override
    {
        cmsUInt16Number in[8] = {0}, out[3];
        for (int c = 0; c < fInputs; ++c)
            in[c] = static_cast<cmsUInt16Number>(std::lround(x[c] * 65535.0));
        int inputs = fInputs;
        Sampler(in, out, &inputs);
        return KvVector(3, 'nm03', out[0] / 65535.0, out[1] / 65535.0, out[2] / 65535.0);
    }

private:
    int fInputs;
};

// A gamma per channel on normalised values.
class GammaTrafo : public KvTrafo
{
public:
    GammaTrafo(int n, double gamma) : fN(n), fGamma(gamma) {}
    KvVector Transform(const KvVector& x) override
    {
        KvVector r(x);
        for (int c = 0; c < fN; ++c)
            r[c] = std::pow(x[c], fGamma + 0.1 * c);
        return r;
    }

private:
    int fN;
    double fGamma;
};

// A version 2 printer profile that the engine writes: 'mft2' A2B0 (and B2A0 for three
// channels) filled through the tag's own fill operations.
bool WriteEngineLutProfile(const std::string& path, unsigned long space, int grid)
{
    const int inputs = KvColorType::GetDim(space);
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = 'Lab ';
    p->AddDescriptionTag(KvString("LUT referee"), 0);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    KvSmartPtr<KvICCLutTag> a2b(new KvICCLutTag('mft2', 'A2B0'), true);
    a2b->NewLut16Data(inputs, 3, 1024, 256, grid);
    a2b->InitLut(space, 'Lab ');
    GammaTrafo inCurves(inputs, inputs == 4 ? 1.0 : 1.8);
    if (inputs != 4) a2b->FillInLut(&inCurves, space, 'Lab ');
    SamplerTrafo core(inputs);
    a2b->FillLutLut(&core, nullptr);
    p->AddTag(a2b.Get(), false);
    if (inputs == 3)
    {
        KvSmartPtr<KvICCLutTag> b2a(new KvICCLutTag('mft2', 'B2A0'), true);
        b2a->NewLut16Data(3, 3, 256, 1024, grid);
        b2a->InitLut('Lab ', space);
        b2a->FillLutLut(&core, nullptr);
        GammaTrafo outCurves(3, 1.4);
        b2a->FillOutLut(&outCurves, 'Lab ', space);
        p->AddTag(b2a.Get(), false);
    }
    p->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
    return true;
}

// An output profile with LUT tags A2B0 (and for 3 channels B2A0): version 2 gives
// 'mft2', version 4 'mAB '/'mBA ' with curves, a CLUT and (B2A0) a matrix.
bool WriteLutProfile(const std::string& path, cmsColorSpaceSignature space, double version,
                     int grid)
{
    int inputs = static_cast<int>(cmsChannelsOf(space));
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(inputs), 3);
    // CMYK keeps linear input curves so that its first input can sit on grid nodes.
    cmsPipelineInsertStage(a2b, cmsAT_END, Curves(inputs, inputs == 4 ? 1.0 : 1.8));
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid),
                                            static_cast<cmsUInt32Number>(inputs), 3, nullptr);
    cmsStageSampleCLut16bit(clut, Sampler, &inputs, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clut);
    cmsPipelineInsertStage(a2b, cmsAT_END, Curves(3, 1.0));
    bool ok = cmsWriteTag(h, cmsSigAToB0Tag, a2b) != 0;
    cmsPipelineFree(a2b);

    if (inputs == 3)
    {
        cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(b2a, cmsAT_END, Curves(3, 1.0));
        if (version >= 4)
        {
            const cmsFloat64Number m[9] = {0.9, 0.05, 0.0, 0.0, 1.0, 0.1, 0.02, 0.0, 0.95};
            const cmsFloat64Number off[3] = {0.01, -0.02, 0.0};
            cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, off));
            cmsPipelineInsertStage(b2a, cmsAT_END, Curves(3, 1.2));
        }
        cmsStage* back =
            cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), 3, 3, nullptr);
        cmsStageSampleCLut16bit(back, Sampler, &inputs, 0);
        cmsPipelineInsertStage(b2a, cmsAT_END, back);
        cmsPipelineInsertStage(b2a, cmsAT_END, Curves(3, 1.4));
        ok = ok && cmsWriteTag(h, cmsSigBToA0Tag, b2a) != 0;
        cmsPipelineFree(b2a);
    }
    ok = ok && cmsSaveProfileToFile(h, path.c_str()) != 0;
    cmsCloseProfile(h);
    return ok;
}
// Writes a version 4 abstract Lab profile whose A2B0 and A2B1 hold the CLUT stage
// (taken over) between identity A and B curves, as 'mAB ' holds a CLUT.
bool WriteAbstractLab4Profile(cmsStage* clut, const std::string& path)
{
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, IdentityCurves());
    cmsPipelineInsertStage(table, cmsAT_END, clut);
    cmsPipelineInsertStage(table, cmsAT_END, IdentityCurves());
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigAbstractClass);
    cmsSetColorSpace(h, cmsSigLabData);
    cmsSetPCS(h, cmsSigLabData);
    const bool written = cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
                         cmsWriteTag(h, cmsSigAToB0Tag, table) &&
                         cmsWriteTag(h, cmsSigAToB1Tag, table) &&
                         cmsSaveProfileToFile(h, path.c_str());
    cmsPipelineFree(table);
    cmsCloseProfile(h);
    return written;
}

} // namespace

// Compares the engine's chain over a version 4 'mBA ' tag with lcms2's evaluation of
// the same tag (its pipeline as read, no transform around it) on a grid of Lab values:
// lcms2 takes the Lab of the version 4 encoding (L*/100, (a* + 128)/255).
Agreement CompareV4Pipeline(const std::string& path, icTagSignature sig, int steps)
{
    Agreement result;
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    KvSmartPtr<KvTrafoList> chain = TagChain(*profile, sig);
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsPipeline* pipeline =
        static_cast<cmsPipeline*>(cmsReadTag(h, sig == 'B2A0' ? cmsSigBToA0Tag : cmsSigAToB0Tag));
    EXPECT_NE(pipeline, nullptr);
    const int out = KvColorType::GetDim(profile->GetDCS());
    for (long k = 0; pipeline != nullptr && k < steps * steps * steps; ++k)
    {
        // a* and b* from -128 to 127, the range of the version 4 encoding.
        const double ab = 255.0 / 256.0;
        KvVector n(3, 'nm03', (k / (steps * steps)) / double(steps - 1),
                   ab * (k / steps % steps) / double(steps - 1),
                   ab * (k % steps) / double(steps - 1));
        const KvVector lab = KvColorTrafo::Norm2Any(n, 'Lab ');
        cmsFloat32Number in[3] = {static_cast<cmsFloat32Number>(lab[0] / 100.0),
                                  static_cast<cmsFloat32Number>((lab[1] + 128.0) / 255.0),
                                  static_cast<cmsFloat32Number>((lab[2] + 128.0) / 255.0)};
        cmsFloat32Number theirs[16] = {0};
        cmsPipelineEvalFloat(in, theirs, pipeline);
        const KvVector mine = chain->Transform(n);
        for (int c = 0; c < out; ++c)
            result.worst = std::max(result.worst, 100.0 * std::fabs(mine[c] - theirs[c]));
        ++result.points;
    }
    cmsCloseProfile(h);
    return result;
}

TEST(KvICCLutReferee, InstalledLutProfilesAgreeWithLcms)
{
    struct Case
    {
        const char* path;
        icTagSignature sig;
    } cases[] = {
        {"/usr/share/color/argyll/ref/lab2lab.icm", 'A2B0'},
        {"/usr/share/color/icc/CineLogCurve.icc", 'A2B0'},
        {"/usr/share/color/icc/ITULab.icc", 'A2B0'},
        {"/usr/share/color/icc/ITULab.icc", 'B2A0'},
        {"/usr/share/color/icc/LCMSLABI.ICM", 'A2B0'},
        {"/usr/share/color/icc/LCMSLABI.ICM", 'B2A0'},
        {"/usr/share/color/icc/LCMSXYZI.ICM", 'A2B0'},
        {"/usr/share/color/icc/LCMSXYZI.ICM", 'B2A0'},
    };
    int compared = 0;
    for (const Case& c : cases)
    {
        if (!FileExists(c.path)) continue;
        SCOPED_TRACE(std::string(c.path) + " " + Str(KvString().FromSig(c.sig)));
        const Agreement a = Compare(c.path, c.sig, 9, 0);
        if (a.points == 0) continue;
        ++compared;
        EXPECT_LT(a.worst, 0.01);
    }
    if (compared == 0)
        GTEST_SKIP() << "no LUT profile of icc-profiles-free or argyll-ref installed";
}

TEST(KvICCLutReferee, LcmsWrittenLutProfilesAgree)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    struct Case
    {
        const char* name;
        cmsColorSpaceSignature space;
        double version;
        int grid;
        unsigned long a2bType;
    } cases[] = {
        {"rgb2.icc", cmsSigRgbData, 2.4, 9, 'mft2'},
        {"rgb4.icc", cmsSigRgbData, 4.3, 9, 'mAB '},
        {"cmyk2.icc", cmsSigCmykData, 2.4, 6, 'mft2'},
        {"cmyk4.icc", cmsSigCmykData, 4.3, 6, 'mAB '},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // Version 2 'mft2' profiles come from the engine's writer, version 4 ones from lcms2.
        if (c.version < 4)
            ASSERT_TRUE(
                WriteEngineLutProfile(path, c.space == cmsSigRgbData ? 'RGB ' : 'CMYK', c.grid));
        else
            ASSERT_TRUE(WriteLutProfile(path, c.space, c.version, c.grid));
        KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
        profile->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
        ASSERT_NE(profile->GetTag('A2B0', true), nullptr);
        EXPECT_EQ(profile->GetTag('A2B0', true)->GetType(), c.a2bType);
        const bool cmyk = c.space == cmsSigCmykData;
        // CMYK: lcms2 interpolates linearly along its first input, so C sits on nodes.
        // Relative colorimetric: lcms2 falls back on A2B0/B2A0 and adds no black point
        // scaling, which it does for perceptual transforms of version 4 profiles.
        const Agreement a2b =
            Compare(path, 'A2B0', cmyk ? 5 : 11, cmyk ? c.grid : 0, INTENT_RELATIVE_COLORIMETRIC);
        EXPECT_GT(a2b.points, 100);
        EXPECT_LT(a2b.worst, 0.01) << "A2B0";
        if (!cmyk)
        {
            if (c.version >= 4)
            {
                EXPECT_EQ(profile->GetTag('B2A0', true)->GetType(), 'mBA ');
            }
            // Version 2: the whole lcms2 transform. Version 4: the tag's own pipeline;
            // lcms2's transform around it departs from the tag for colours far outside
            // the device gamut (L* = 100, a* = 96, b* = -96 by 0.8 %).
            const Agreement b2a = c.version < 4
                                      ? Compare(path, 'B2A0', 9, 0, INTENT_RELATIVE_COLORIMETRIC)
                                      : CompareV4Pipeline(path, 'B2A0', 9);
            EXPECT_GT(b2a.points, 100);
            EXPECT_LT(b2a.worst, 0.01) << "B2A0 (device percent)";
        }
    }
}

// Version 4 Lab to Lab chains: lcms2's Lab identity profile ('mAB ' of identity curves)
// and a BCHSW abstract profile (curves and a CLUT). The engine's profile transform must
// give what lcms2's transform over the same profile gives; the identity leaves every
// colour as it is (Lab 50, 0, 0 stays neutral).
TEST(KvICCLutReferee, Version4LabProfilesAgreeWithLcms)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string identityPath = dir.File("lab4.icc");
    const std::string abstractPath = dir.File("bchsw4.icc");
    const std::string shiftPath = dir.File("cast4.icc");
    {
        cmsHPROFILE h = cmsCreateLab4Profile(nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(cmsSaveProfileToFile(h, identityPath.c_str()));
        cmsCloseProfile(h);
        // Brightness, contrast and a hue turn (lcms2's BCHSW table, which keeps
        // neutrals neutral) in a version 4 abstract profile; the table also serves as A2B1, so that
        // the relative intent compares the table without the perceptual black of version 4.
        cmsHPROFILE bchsw = cmsCreateBCHSWabstractProfile(9, 2.0, 0.95, 20.0, 0.0, 6500, 6500);
        ASSERT_NE(bchsw, nullptr);
        auto* bchswTable = static_cast<cmsPipeline*>(cmsReadTag(bchsw, cmsSigAToB0Tag));
        ASSERT_NE(bchswTable, nullptr);
        const bool written = WriteAbstractLab4Profile(
            cmsStageDup(cmsPipelineGetPtrToFirstStage(bchswTable)), abstractPath);
        cmsCloseProfile(bchsw);
        ASSERT_TRUE(written);

        // The same frame around a table that shifts every colour, neutrals included.
        cmsStage* cast = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
        ASSERT_TRUE(cmsStageSampleCLut16bit(cast, ShiftSampler, nullptr, 0));
        ASSERT_TRUE(WriteAbstractLab4Profile(cast, shiftPath));
    }

    struct Case
    {
        const std::string& path;
        int intent;
    } cases[] = {{identityPath, 0}, {identityPath, 1}, {abstractPath, 1}, {shiftPath, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + " intent " + std::to_string(c.intent));
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->ReadFile(KvFileSpec(KvString(c.path.c_str())), KvICCProfileBasic::kReadAll);
        ASSERT_GE(p->Header().version, 0x04000000u);
        ASSERT_EQ(p->GetDCS(), 'Lab ');
        ASSERT_EQ(p->GetTag('A2B0', true)->GetType(), 'mAB ');
        KvSmartPtr<KvTrafo> mine(p->NewDCS2PCSTrafo(c.intent, -3, nullptr), true);

        cmsHPROFILE h = cmsOpenProfileFromFile(c.path.c_str(), "r");
        cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_Lab_DBL, nullptr, TYPE_Lab_DBL,
                                             static_cast<cmsUInt32Number>(c.intent),
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr);
        double worst = 0.0;
        for (double L : {0.0, 10.0, 50.0, 75.0, 100.0})
            for (double a : {-100.0, -20.0, 0.0, 30.0, 100.0})
                for (double b : {-100.0, 0.0, 40.0, 100.0})
                {
                    const cmsCIELab in = {L, a, b};
                    cmsCIELab theirs;
                    cmsDoTransform(t, &in, &theirs, 1);
                    const KvVector v = mine->Transform(KvVector(3, 'Lab ', L, a, b));
                    const cmsCIELab ours = {v[0], v[1], v[2]};
                    worst = std::max(worst, cmsDeltaE(&ours, &theirs));
                    // The identity, up to the 16-bit curve tables (half a step of a*
                    // is 0.002) and for intent 0 the round trip through the perceptual
                    // black of version 4.
                    if (c.path == identityPath)
                    {
                        const double tol = c.intent == 0 ? 0.01 : 0.005;
                        EXPECT_NEAR(v[0], L, tol);
                        EXPECT_NEAR(v[1], a, tol);
                        EXPECT_NEAR(v[2], b, tol);
                    }
                }
        EXPECT_LT(worst, 0.05);
        if (c.path == shiftPath)
        {
            // Worked: Lab 50/0/0 comes out with the cast, 50/0.3/0.2 (half a 16-bit step
            // of a*, b* is 0.002).
            const KvVector grey = mine->Transform(KvVector(3, 'Lab ', 50.0, 0.0, 0.0));
            EXPECT_NEAR(grey[0], 50.0, 0.005);
            EXPECT_NEAR(grey[1], 0.3, 0.005);
            EXPECT_NEAR(grey[2], 0.2, 0.005);
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(h);
    }
}

} // namespace file_KvICCLutRefereeTest
