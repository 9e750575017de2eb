// Profiles built in memory for the tests of profile points and transforms: a bare
// header, an sRGB-like matrix/TRC display, 'mft2' LUT tags whose content tells which
// tag a transform reached, and a version 4 profile that lcms2 writes.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace iccfixtures
{
inline KvSmartPtr<KvICCProfile> NewProfile(unsigned long deviceClass, unsigned long space,
                                           unsigned long pcs)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = static_cast<unsigned int>(deviceClass);
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = static_cast<unsigned int>(pcs);
    return p;
}

// A display with the D50 colorants of sRGB and a gamma of 2.2 on every channel.
inline KvSmartPtr<KvICCProfile> NewMatrixTRCProfile()
{
    KvSmartPtr<KvICCProfile> p = NewProfile('mntr', 'RGB ', 'XYZ ');
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    p->AddColorantTag('rXYZ', KvVector(3, 'XYZ ', 43.61, 22.25, 1.39));
    p->AddColorantTag('gXYZ', KvVector(3, 'XYZ ', 38.51, 71.69, 9.71));
    p->AddColorantTag('bXYZ', KvVector(3, 'XYZ ', 14.31, 6.06, 71.39));
    for (icTagSignature sig : {'rTRC', 'gTRC', 'bTRC'})
        p->AddCurveTag(sig, KvVector(1, 0, 2.2));
    return p;
}

// A 'para' tag of the function type with its parameters (file order).
inline KvICCTag* NewParametricTag(icTagSignature sig, int type, std::vector<double> params)
{
    icctest::Bytes b(4 + 4 * params.size(), 0);
    b[0] = 0;
    b[1] = static_cast<unsigned char>(type);
    for (size_t i = 0; i < params.size(); ++i)
        icctest::Put32(
            b, 4 + 4 * i,
            static_cast<uint32_t>(static_cast<int32_t>(std::lround(params[i] * 65536.0))));
    KvICCTag* tag = new KvICCParametricCurveTag(sig);
    tag->SetData(b.data(), static_cast<unsigned long>(b.size()), kBigEndian);
    return tag;
}

inline KvICCTag* NewTextTag(icTagSignature sig, const char* text)
{
    KvICCTextTag* tag = new KvICCTextTag(sig);
    tag->SetText(KvString(text));
    return tag;
}

// The CLUT content of tag number k: normalised outputs that depend smoothly on the
// input and mark the tag: L* near 10 (k + 1) for a Lab output, the first channel near
// 10 (k + 1) % for a device output.
class MarkedCore : public KvTrafo
{
public:
    MarkedCore(int in, unsigned long dstType, int k) : fIn(in), fDst(dstType), fK(k) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return KvColorType::GetDim(fDst); }
    KvVector Transform(const KvVector& x) override
    {
        const int out = KvColorType::GetDim(fDst);
        KvVector y(out, KvColorType::Dim2NormSpace(out));
        const double x0 = x[0], x1 = fIn > 1 ? x[1] : 0.0, x2 = fIn > 2 ? x[2] : 0.0;
        if (fDst == 'Lab ')
        {
            y[0] = 0.1 * (fK + 1) + 0.03 * x0 - 0.02 * x1;
            y[1] = 0.5 + 0.1 * (x0 - x1);
            y[2] = 0.5 + 0.1 * (x2 - 0.5);
        }
        else if (fDst == 'XYZ ')
        {
            y[0] = 0.1 + 0.2 * x0 + 0.05 * x1;
            y[1] = 0.1 + 0.2 * x1 + 0.05 * x2;
            y[2] = 0.1 + 0.15 * x2 + 0.05 * x0;
        }
        else
        {
            y[0] = 0.1 * (fK + 1) + 0.03 * x0;
            for (int c = 1; c < out; ++c)
                y[c] = 0.2 + 0.5 * x[c % fIn] + 0.1 * x0;
        }
        return y;
    }

private:
    int fIn;
    unsigned long fDst;
    int fK;
};

// An 'mft2' tag from src to dst with the marked content of tag k.
inline KvICCLutTag* NewLut(icTagSignature sig, unsigned long src, unsigned long dst, int grid,
                           int k)
{
    const int in = KvColorType::GetDim(src), out = KvColorType::GetDim(dst);
    KvICCLutTag* tag = new KvICCLutTag('mft2', sig);
    tag->NewLut16Data(in, out, 256, 256, grid);
    tag->InitLut(src, dst);
    MarkedCore core(in, dst, k);
    tag->FillLutLut(&core, nullptr);
    return tag;
}

// A CMYK printer profile with the A2Bk and B2Ak tags of the listed numbers.
inline KvSmartPtr<KvICCProfile> NewTaggedCMYKProfile(std::initializer_list<int> tags, int grid)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    for (int k : tags)
    {
        p->AddTag(NewLut('A2B0' + k, 'CMYK', 'Lab ', grid, k), true);
        p->AddTag(NewLut('B2A0' + k, 'Lab ', 'CMYK', 3, k), true);
    }
    return p;
}

// Which marked tag a Lab result came from.
inline int TagOfLab(const KvVector& lab)
{
    return static_cast<int>(std::lround(lab[0] / 10.0)) - 1;
}

// Which marked tag a CMYK result (percent) came from.
inline int TagOfCMYK(const KvVector& cmyk)
{
    return static_cast<int>(std::lround(cmyk[0] / 10.0)) - 1;
}

namespace detail
{
// Outputs rising with a* and b* of the version 4 encoding: RGB white is reached only
// when Lab white is read in that encoding (a* = b* = 128/255).
inline cmsInt32Number V4Sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double L = in[0] / 65535.0, a = in[1] / 65535.0, b = in[2] / 65535.0;
    const double v = std::min(1.0, L * (a + b) * 0.99);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<cmsUInt16Number>(std::lround(v * 65535.0));
    return 1;
}

inline cmsInt32Number V4ForwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    out[0] = static_cast<cmsUInt16Number>(std::lround((0.1 + 0.8 * (r + g + b) / 3) * 65535.0));
    out[1] = static_cast<cmsUInt16Number>(std::lround((0.5 + 0.1 * (r - g)) * 65535.0));
    out[2] = static_cast<cmsUInt16Number>(std::lround((0.5 + 0.1 * (g - b)) * 65535.0));
    return 1;
}

inline cmsPipeline* Pipeline(cmsSAMPLER16 sampler, int grid)
{
    cmsPipeline* p = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut =
        cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    return p;
}
} // namespace detail

// A version 4.3 RGB printer profile with 'mAB ' A2B0 and A2B1 and an 'mBA ' B2A0.
inline bool WriteVersion4Profile(const std::string& path, int grid = 9)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* fwd = detail::Pipeline(detail::V4ForwardSampler, grid);
    cmsPipeline* back = detail::Pipeline(detail::V4Sampler, grid);
    bool ok = cmsWriteTag(h, cmsSigAToB0Tag, fwd) && cmsWriteTag(h, cmsSigAToB1Tag, fwd) &&
              cmsWriteTag(h, cmsSigBToA0Tag, back);
    cmsPipelineFree(fwd);
    cmsPipelineFree(back);
    ok = ok && cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return ok;
}
} // namespace iccfixtures
